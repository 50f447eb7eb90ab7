#pragma once

// viloris-cli verify PROTOCOL.pdf EXPORT [--archive URL]: whether a filed
// protocol was made from an export, by the export checksum that the
// protocol's document information carries; with an archive, whether the file
// is one the archive recorded.

#include <QString>
#include <QTextStream>

#include <optional>

namespace viloris {

// The verdicts, as exit statuses.
inline constexpr int VERIFY_MADE_FROM = 0;
inline constexpr int VERIFY_NOT_MADE_FROM = 1;
inline constexpr int VERIFY_CANNOT_TELL = 2;

// Prints one line to `out` for a verdict, or to `err` when it cannot tell,
// and returns the verdict. Without `archive_url` a yes says only what the
// file's form proves: it is saved as the program saves protocols and names
// the export, and its content is not proven (anyone can write such a file).
// With it, a file that passes those checks is looked up by its SHA-256
// among the archive's protocols: yes names the protocol's record, its run
// and when it was recorded; a file the archive did not record, or whose
// record does not hold, is a no. An archive that cannot be opened (or a
// file archive that does not exist) cannot tell.
int verify_protocol(const QString &protocol_path, const QString &export_path,
                    const std::optional<QString> &archive_url, QTextStream &out, QTextStream &err);

} // namespace viloris
