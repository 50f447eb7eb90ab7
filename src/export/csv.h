#pragma once

// The pieces every CSV of the program is made of (the results CSV, the
// trend CSV, the results view's copy as tab-separated text): RFC 4180
// quoting, CRLF line ends, and the bytes of a file a spreadsheet opens.
// Qt has no CSV writer; these few lines are the whole of RFC 4180's writing
// side.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

// One field of a line whose fields `delimiter` separates: as it is, or, when
// it holds the delimiter, a quote or a line break, in quotes with the quotes
// inside doubled (RFC 4180), so that a spreadsheet reads it back as one cell.
QString delimited_field(const QString &text, QChar delimiter);

// One line of a CSV: the fields quoted as delimited_field does for a comma,
// joined by commas, ended by CRLF.
QString csv_line(const QStringList &fields);

// The bytes of a CSV file: UTF-8 after a byte-order mark, which a
// spreadsheet on Windows needs to read Cyrillic names as UTF-8 rather than
// in the system's 8-bit code page.
QByteArray csv_file_bytes(const QString &csv);

} // namespace viloris
