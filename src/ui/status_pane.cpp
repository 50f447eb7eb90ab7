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
    const QFontMetrics metrics(font());
    const int margins = 2 * (frameWidth() + qRound(document()->documentMargin()));
    return {QPlainTextEdit::sizeHint().width(), NATURAL_LINES * metrics.lineSpacing() + margins};
}

QSize StatusPaneText::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), sizeHint().height()};
}

} // namespace viloris
