#include "import/target_matching.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/unicode_text.h"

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

std::optional<QString> search_target(QStringView loaded_target)
{
    const QString cleaned = clean_target_name(loaded_target);
    if (cleaned.isEmpty())
        return std::nullopt;
    std::optional<QString> found;
    int matches = 0;
    for (const auto &[match_key, target] : research_targets_dict()) {
        if (match_key.startsWith(cleaned)) {
            ++matches;
            found = target;
        }
    }
    if (matches != 1)
        return std::nullopt;
    return found;
}

std::optional<QString> target_named(QStringView typed)
{
    // Every key and display name cleans to its target's match key, so one
    // comparison admits all three forms.
    const QString cleaned = clean_target_name(typed);
    for (const auto &[match_key, target] : research_targets_dict()) {
        if (match_key == cleaned)
            return target;
    }
    return std::nullopt;
}

} // namespace viloris
