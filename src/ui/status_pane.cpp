#include "ui/status_pane.h"

#include "ui/window_texts.h"

#include <QFontMetrics>
#include <QTextCursor>
#include <QTextDocument>

namespace viloris {

StatusPaneText::StatusPaneText(const QString &object_name, QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(object_name);
    setFont(QFont(FONTTEXT, FONTTEXTSIZE, QFont::Normal, false));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Word wrap; a word longer than the line (a long file path) is broken
    // rather than pushed out of sight.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setUndoRedoEnabled(false);
    // Nobody types into a pane, so Tab goes on to the next part of the window.
    setTabChangesFocus(true);
}

void StatusPaneText::append_at_end(const QString &text)
{
    // A cursor of its own inserts without touching the widget's cursor, so
    // nothing asks the view to follow the new text.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

QSize StatusPaneText::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), height_of_lines(NATURAL_LINES)};
}

QSize StatusPaneText::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), height_of_lines(LEAST_LINES)};
}

int StatusPaneText::height_of_lines(int lines) const
{
    const QFontMetrics metrics(font());
    const int margins = 2 * (frameWidth() + qRound(document()->documentMargin()));
    return lines * metrics.lineSpacing() + margins;
}

} // namespace viloris
