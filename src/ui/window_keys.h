#pragma once

// The keys that close a window of its own (the plot, the results view): the
// platform's close keys (Ctrl+W; Ctrl+F4 on Windows) and Escape, so that a
// keyboard user gets back to the main window. A widget that uses Escape
// itself accepts its shortcut override while it does.

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace viloris {

inline void add_close_keys(QWidget *window)
{
    for (const QKeySequence &keys : QKeySequence::keyBindings(QKeySequence::Close))
        new QShortcut(keys, window, window, &QWidget::close);
    new QShortcut(QKeySequence(Qt::Key_Escape), window, window, &QWidget::close);
}

} // namespace viloris
