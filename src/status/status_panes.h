#pragma once

// The two read-only status panes of the main window, as the core sees them.
// The window implements this over its text widgets; MemoryPanes serves the
// tests and the command line.

#include <QString>

namespace viloris {

enum class Pane {
    Samples, // statusSamplesText: messages about the loaded data and the controls
    Qc,      // statusQcText: the verdict of the quality control
};

class StatusPanes {
public:
    virtual ~StatusPanes() = default;
    // The user can never type into a pane; the program switches it writable
    // only while it changes the text.
    virtual void set_read_only(Pane pane, bool read_only) = 0;
    // Appends at the end without moving the pane's view.
    virtual void append(Pane pane, const QString &text) = 0;
    virtual void clear(Pane pane) = 0;
};

class MemoryPanes final : public StatusPanes {
public:
    void set_read_only(Pane pane, bool read_only) override { slot(pane).read_only = read_only; }
    void append(Pane pane, const QString &text) override;
    void clear(Pane pane) override;

    const QString &text(Pane pane) const { return slot(pane).text; }
    bool read_only(Pane pane) const { return slot(pane).read_only; }
    // Number of writes attempted while a pane was read-only: a bug if non-zero.
    int writes_while_read_only() const { return writes_while_read_only_; }

private:
    struct Slot {
        QString text;
        bool read_only = true;
    };
    Slot &slot(Pane pane) { return pane == Pane::Samples ? samples_ : qc_; }
    const Slot &slot(Pane pane) const { return pane == Pane::Samples ? samples_ : qc_; }

    Slot samples_;
    Slot qc_;
    int writes_while_read_only_ = 0;
};

} // namespace viloris
