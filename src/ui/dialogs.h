#pragma once

// Every modal question and message of the window goes through Dialogs, so
// that the window can be driven without a person: WidgetDialogs shows the
// real Qt dialogs, the tests answer from a script.

#include <QString>

class QWidget;

namespace viloris {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A file-open dialog starting in `dir` with the single `filter` (Qt form,
    // "label (*.ext)"). Returns the chosen path, or an empty text when the
    // operator cancelled.
    virtual QString open_file(const QString &title, const QString &dir, const QString &filter) = 0;
    // A file-save dialog, the same way. The chosen name is returned exactly as
    // chosen: no extension is added.
    virtual QString save_file(const QString &title, const QString &dir, const QString &filter) = 0;
    virtual void information(const QString &title, const QString &text) = 0;
    virtual void error(const QString &title, const QString &text) = 0;
    // A question with the answers yes and no; true for yes. No is the
    // default, so a hasty Enter does not go on.
    virtual bool confirm(const QString &title, const QString &text) = 0;
};

// The real dialogs, modal to `parent`.
class WidgetDialogs final : public Dialogs {
public:
    explicit WidgetDialogs(QWidget *parent)
        : parent_(parent)
    {
    }

    QString open_file(const QString &title, const QString &dir, const QString &filter) override;
    QString save_file(const QString &title, const QString &dir, const QString &filter) override;
    void information(const QString &title, const QString &text) override;
    void error(const QString &title, const QString &text) override;
    bool confirm(const QString &title, const QString &text) override;

private:
    QWidget *parent_;
};

} // namespace viloris
