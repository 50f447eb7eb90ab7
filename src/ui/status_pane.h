#pragma once

// One of the two status panes of the main window: read-only to the user,
// written only by the program, always with its vertical scroll bar.

#include <QPlainTextEdit>

namespace viloris {

class StatusPaneText final : public QPlainTextEdit {
public:
    // `object_name` is statusSamplesText or statusQcText.
    StatusPaneText(const QString &object_name, QWidget *parent = nullptr);

    // Appends at the very end of the text without moving the view: an
    // operator reading earlier messages keeps his place, and the view of a
    // fresh load stays at its first line.
    void append_at_end(const QString &text);

    // Natural size: five lines of the pane's font. Where the window lacks
    // the room (the notice area shown, a small screen), a pane gives up
    // height down to three lines before anything else is cut or the window's
    // content has to scroll; its text scrolls in it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int NATURAL_LINES = 5;
    static constexpr int LEAST_LINES = 3;

private:
    int height_of_lines(int lines) const;
};

} // namespace viloris
