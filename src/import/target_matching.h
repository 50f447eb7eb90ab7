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

} // namespace viloris
