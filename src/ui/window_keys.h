#pragma once

// The keys that close a window of its own (the plot, the results view): the
// platform's close keys (Ctrl+W; Ctrl+F4 on Windows) and Escape, so that a
// keyboard user gets back to the main window.
//
// Escape is no shortcut: it closes the window only when it reaches the
// window unused. A widget that uses Escape itself (the plot letting go of a
// point) accepts it while it does. An Escape that closes an open drop-down
// (a combo box's list) goes no further: Qt's list closes when the key is
// offered to it as a shortcut override, and then hands the key press on to
// the combo box, which does not use it, so that without the guard below it
// reached the window and closed it too.

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QObject>
#include <QShortcut>
#include <QWidget>

namespace viloris {

inline bool is_plain_escape(const QEvent *event)
{
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
}

// For the whole application, once: an Escape pressed while a drop-down is
// open closes the drop-down and nothing else.
class DropDownEscape final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride && is_plain_escape(event) &&
            QApplication::activePopupWidget())
            closing_drop_down_ = true;
        if (event->type() != QEvent::KeyPress || !is_plain_escape(event) || !closing_drop_down_)
            return false;
        closing_drop_down_ = false;
        // A drop-down that waited for the press itself closes now.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        return true;
    }

private:
    bool closing_drop_down_ = false;
};

// Closes `window` on an Escape that reached it unused.
class EscapeCloses final : public QObject {
public:
    explicit EscapeCloses(QWidget *window)
        : QObject(window)
        , window_(window)
    {
        window->installEventFilter(this);
        static DropDownEscape *const drop_downs = [] {
            auto *filter = new DropDownEscape(qApp);
            qApp->installEventFilter(filter);
            return filter;
        }();
        Q_UNUSED(drop_downs);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window_ || event->type() != QEvent::KeyPress || !is_plain_escape(event))
            return false;
        window_->close();
        return true;
    }

private:
    QWidget *window_;
};

inline void add_close_keys(QWidget *window)
{
    for (const QKeySequence &keys : QKeySequence::keyBindings(QKeySequence::Close))
        new QShortcut(keys, window, window, &QWidget::close);
    new EscapeCloses(window);
}

} // namespace viloris
