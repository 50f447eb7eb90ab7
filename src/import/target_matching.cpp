#include "import/target_matching.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/unicode_text.h"

#include <QVarLengthArray>

#include <algorithm>

namespace viloris {

const QList<std::pair<QChar, QChar>> &repl_dict()
{
    static const QList<std::pair<QChar, QChar>> table = {
        {QChar(u'А'), QChar(u'A')}, {QChar(u'а'), QChar(u'a')}, {QChar(u'В'), QChar(u'B')},
        {QChar(u'К'), QChar(u'K')}, {QChar(u'к'), QChar(u'k')}, {QChar(u'Е'), QChar(u'E')},
        {QChar(u'е'), QChar(u'E')}, {QChar(u'Х'), QChar(u'X')}, {QChar(u'х'), QChar(u'X')},
        {QChar(u'О'), QChar(u'O')}, {QChar(u'о'), QChar(u'O')}, {QChar(u'С'), QChar(u'C')},
        {QChar(u'с'), QChar(u'C')}, {QChar(u'М'), QChar(u'M')}, {QChar(u'м'), QChar(u'M')},
        {QChar(u'Р'), QChar(u'P')}, {QChar(u'р'), QChar(u'P')},
    };
    return table;
}

QChar repl(QChar character)
{
    for (const auto &[cyrillic, latin] : repl_dict()) {
        if (character == cyrillic)
            return latin;
    }
    return character;
}

QString clean_target_name(QStringView loaded_target)
{
    // Look-alikes first. All seventeen letters are in the Basic Multilingual
    // Plane, so a surrogate unit never equals one and passes unchanged.
    QString replaced;
    replaced.reserve(loaded_target.size());
    for (const QChar c : loaded_target)
        replaced.append(repl(c));
    // Letters and digits of any script only; the underscore is a
    // connector punctuation and goes with the rest.
    const QString alphanumeric = keep_alphanumerics(replaced);
    // Upper case last, after the replacement.
    return to_upper(alphanumeric);
}

namespace {

// The canonical key of the one match key that begins with `cleaned`; null
// when the cleaned name is empty or begins no key or several.
const QString *unique_key_beginning_with(QStringView cleaned)
{
    if (cleaned.isEmpty())
        return nullptr;
    const QString *found = nullptr;
    int matches = 0;
    for (const auto &[match_key, target] : research_targets_dict()) {
        if (match_key.startsWith(cleaned, Qt::CaseSensitive)) {
            ++matches;
            found = &target;
        }
    }
    return matches == 1 ? found : nullptr;
}

qsizetype longest_match_key()
{
    static const qsizetype longest = [] {
        qsizetype size = 0;
        for (const auto &entry : research_targets_dict())
            size = std::max(size, entry.first.size());
        return size;
    }();
    return longest;
}

} // namespace

const QString *find_target(QStringView loaded_target)
{
    if (!is_ascii(loaded_target))
        return unique_key_beginning_with(clean_target_name(loaded_target));
    // An ASCII name: no look-alike to replace (they are all Cyrillic), the
    // letters and digits are A-Z, a-z and 0-9, and upper case touches a-z
    // only. A cleaned name longer than every key begins none, so cleaning
    // stops there.
    QVarLengthArray<char16_t, 32> cleaned;
    for (const QChar c : loaded_target) {
        const char16_t u = c.unicode();
        const bool digit = u >= u'0' && u <= u'9';
        const bool upper = u >= u'A' && u <= u'Z';
        const bool lower = u >= u'a' && u <= u'z';
        if (!digit && !upper && !lower)
            continue;
        if (cleaned.size() == longest_match_key())
            return nullptr;
        cleaned.append(lower ? char16_t(u - (u'a' - u'A')) : u);
    }
    return unique_key_beginning_with(QStringView(cleaned.constData(), cleaned.size()));
}

std::optional<QString> search_target(QStringView loaded_target)
{
    if (const QString *target = find_target(loaded_target))
        return *target;
    return std::nullopt;
}

} // namespace viloris
