#pragma once

// The inline mark-up of protocol paragraphs. Titles and header cells are
// written as mark-up so that target names can be set in italics and a cell
// can break its line; the reader turns such a text into runs of plain text.
//
// Understood: <i> and </i> (italic), <b> and </b> (accepted, but the report
// family has no bold face, so bold text prints in the regular or italic
// face), <br>, <br/> and <br /> (a line break, U+2028 in the run), and the
// entities &lt; &gt; &amp; &quot; &apos; and &#NNN; / &#xHHH;. Tags are read
// case-insensitively. Anything else is text: a bare "<" or ">" that starts
// no known tag, and an "&" that starts no known entity, print as they stand.
// Texts that must print exactly as typed (the operator name, the date) are
// escaped with QString::toHtmlEscaped before they are put into mark-up.

#include <QList>
#include <QString>
#include <QStringView>

namespace viloris {

struct MarkupRun {
    QString text;
    bool italic = false;

    friend bool operator==(const MarkupRun &, const MarkupRun &) = default;
};

// Adjacent text of the same face forms one run; no run is empty.
QList<MarkupRun> read_markup(QStringView markup);

// The text of the runs joined, as it prints.
QString markup_plain_text(QStringView markup);

} // namespace viloris
