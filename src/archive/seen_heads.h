#pragma once

// What this workstation last saw of each archive's chain, kept outside the
// archive: a chain can prove that no record inside it was changed, but not
// that none was taken off its end (the newest records deleted, an older
// backup put back), since nothing after the last record points to it. A
// workstation that remembers the newest link it saw finds both: the chain
// is then shorter than that link, or does not hold it.
//
// The file (an INI file in the user's data folder) is the user's own and
// holds no patient data: for each archive, by the SHA-256 of its path or
// URL, where it is, and the record number and hash of the newest link seen.

#include "archive/run_archive.h"
#include "platform/result.h"

#include <QString>

#include <optional>

namespace viloris {

// The user's data folder (as default_archive_path()) + "/viloris/seen-heads.ini".
QString default_seen_heads_file();

// The chain no longer holds the link this workstation saw, said for a
// person: which link was seen, what the chain's head is now, and what it
// means. Its kind is ErrorKind::Rewound.
Error chain_rewound(const QString &where, const ChainHead &seen, const ChainHead &now);

class SeenHeads {
public:
    // Keeps nothing for an empty `file`.
    explicit SeenHeads(QString file);

    // The newest link seen of the archive at `where` (its path or URL);
    // absent when none was seen.
    std::optional<ChainHead> seen(const QString &where) const;

    // Compares `archive`'s chain with the link seen last: fails with
    // chain_rewound when the chain does not hold it (shorter, or another
    // chain), and then keeps the link seen, so that the next look says it
    // again; else notes the chain's head as the newest link seen.
    Result<void> check_and_note(const RunArchive &archive);

private:
    QString file_;
};

} // namespace viloris
