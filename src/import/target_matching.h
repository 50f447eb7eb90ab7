#pragma once

// Mapping the target name an operator typed into the instrument software
// onto one of the eleven canonical targets.

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace viloris {

// The Cyrillic letters read as the Latin letters they look like: seventeen
// entries, no other character is replaced. Two small letters (а, к) give
// small Latin letters, every other entry a capital. The small Cyrillic ve
// and look-alikes such as Т or Н have no entry.
const QList<std::pair<QChar, QChar>> &repl_dict();

// The replacement of one character: its repl_dict entry, or the character
// itself when it has none.
QChar repl(QChar character);

// The name as it is compared with the match keys: look-alikes replaced,
// everything that is not a Unicode letter or digit removed (underscores and
// a byte-order mark included), then upper case. The replacement runs before
// the case conversion, so a small Cyrillic letter without an entry never
// turns into a Latin one.
QString clean_target_name(QStringView loaded_target);

// The canonical target whose match key begins with the cleaned name, when
// exactly one does. Absent for an empty cleaned name and when no key or more
// than one key begins with it (CYP2C19 alone names three targets). A cleaned
// name longer than every key matches nothing.
std::optional<QString> search_target(QStringView loaded_target);

// The canonical target a person names where a target is typed or chosen
// (the archive's filters, `viloris-cli archive list --target`, `trend
// --target`): its display name ("F5 G1601A"), its key ("F5G1601A"; the
// CES1 key with its Cyrillic letters) or its all-Latin match key
// ("CES1C33A"), in either case, with or without spaces and punctuation,
// and with Cyrillic look-alikes typed for Latin letters. The cleaned name
// must be a whole match key: unlike an export's column, a part of a name
// ("CYP2C19", "F5") names no target here. Absent for anything else.
std::optional<QString> target_named(QStringView typed);

} // namespace viloris
