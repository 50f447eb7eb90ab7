#include "report/save_rules.h"

#include "catalogue/unicode_text.h"

#include <QDate>

namespace viloris {

namespace {

bool is_ascii_digit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads one to `max_digits` ASCII digits at `pos`; -1 when none.
int read_number(const QString &s, qsizetype &pos, int min_digits, int max_digits)
{
    int value = 0;
    int digits = 0;
    while (pos < s.size() && digits < max_digits && is_ascii_digit(s[pos])) {
        value = value * 10 + (s[pos].unicode() - u'0');
        ++pos;
        ++digits;
    }
    return digits < min_digits ? -1 : value;
}

bool read_hyphen(const QString &s, qsizetype &pos)
{
    if (pos >= s.size() || s[pos] != u'-')
        return false;
    ++pos;
    return true;
}

const QString kNotPassed =
    u"Не прошел контроль качества ПЦР или не анализировались данные. Вывести результаты невозможно."_s;
// One backslash joins "и" and "или".
const QString kFieldsEmpty = u"Не заполнены поля \"Оператор\" и\\или \"Дата проведения исследования\""_s;
const QString kDateMalformed =
    u"Не верный формат поля \"Дата проведения исследования\"\nВведите дату в формате \"ГГГГ-ММ-ДД\""_s;

} // namespace

bool valid_date(const QString &s)
{
    qsizetype pos = 0;
    const int year = read_number(s, pos, 4, 4);
    if (year < 0 || !read_hyphen(s, pos))
        return false;
    const int month = read_number(s, pos, 1, 2);
    // Two-digit months are 01..12; one digit is 1..9.
    if (month < 1 || month > 12 || !read_hyphen(s, pos))
        return false;
    int day = -1;
    if (pos < s.size() && s[pos] == u' ') {
        // A space may stand in front of a single-digit day.
        ++pos;
        day = read_number(s, pos, 1, 1);
    } else {
        day = read_number(s, pos, 1, 2);
    }
    if (day < 1 || day > 31 || pos != s.size())
        return false;
    return year >= 1 && QDate(year, month, day).isValid();
}

QString save_dir_from_path(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    if (cut < 0)
        return u"./"_s;
    const QString folder = path.left(cut);
    if (folder.isEmpty())
        return path.left(1); // the root "/" keeps its separator
    // A drive root such as "C:" keeps its separator: "C:\".
    if (folder.size() == 2 && folder[1] == u':' && folder[0].isLetter())
        return path.left(cut + 1);
    return folder;
}

SaveRefusal classify_save_refusal(const RunState &state, const QString &operator_text, const QString &date_text)
{
    if (state.LAST_ERROR != SUCCESS)
        return SaveRefusal::RunNotPassed;
    const QString o = trimmed(operator_text);
    const QString d = trimmed(date_text);
    if (o.isEmpty() || d.isEmpty())
        return SaveRefusal::FieldsEmpty;
    if (!valid_date(d))
        return SaveRefusal::DateMalformed;
    return SaveRefusal::None;
}

std::optional<QString> save_refusal(RunState &state, const QString &operator_text, const QString &date_text)
{
    const SaveRefusal refusal = classify_save_refusal(state, operator_text, date_text);
    if (refusal == SaveRefusal::RunNotPassed)
        return kNotPassed;
    // Stored before the remaining checks, so they hold the last entered values
    // even when a check refuses.
    state.name_oper = trimmed(operator_text);
    state.date_exp = trimmed(date_text);
    switch (refusal) {
    case SaveRefusal::FieldsEmpty:
        return kFieldsEmpty;
    case SaveRefusal::DateMalformed:
        return kDateMalformed;
    default:
        return std::nullopt;
    }
}

} // namespace viloris
