#pragma once

// viloris-cli verify PROTOCOL.pdf EXPORT: whether a filed protocol was made
// from an export, by the export checksum that the protocol's document
// information carries.

#include <QString>
#include <QTextStream>

namespace viloris {

// The verdicts, as exit statuses.
inline constexpr int VERIFY_MADE_FROM = 0;
inline constexpr int VERIFY_NOT_MADE_FROM = 1;
inline constexpr int VERIFY_CANNOT_TELL = 2;

// Prints one line to `out` for a verdict, or to `err` when it cannot tell,
// and returns the verdict.
int verify_protocol(const QString &protocol_path, const QString &export_path, QTextStream &out,
                    QTextStream &err);

} // namespace viloris
