#include "protocol/save_rules.h"

#include "catalogue/unicode_text.h"

#include <QDate>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

bool is_ascii_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int digit(QChar c)
{
    return c.unicode() - u'0';
}

// A month or day field: one digit, or two digits. Returns 0 when the text
// has no such form (0 is never a valid month or day, so it doubles as the
// refusal). A day may also be written as a space and one digit.
int small_number(QStringView field, bool space_padding_allowed)
{
    if (field.size() == 1 && is_ascii_digit(field[0]))
        return digit(field[0]);
    if (field.size() != 2 || !is_ascii_digit(field[1]))
        return 0;
    if (field[0] == u' ')
        return space_padding_allowed ? digit(field[1]) : 0;
    if (!is_ascii_digit(field[0]))
        return 0;
    return digit(field[0]) * 10 + digit(field[1]);
}

} // namespace

bool valid_date(QStringView date_str)
{
    if (date_str.size() < 8 || date_str[4] != u'-')
        return false;
    int year = 0;
    for (QChar c : date_str.first(4)) {
        if (!is_ascii_digit(c))
            return false;
        year = year * 10 + digit(c);
    }
    const QStringView rest = date_str.sliced(5);
    const qsizetype dash = rest.indexOf(u'-');
    if (dash < 0)
        return false;
    const int month = small_number(rest.first(dash), false);
    const int day = small_number(rest.sliced(dash + 1), true);
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    return QDate::isValid(year, month, day);
}

Result<SaveFields> check_save_request(const RunState &state, const QString &operator_text,
                                      const QString &date_text)
{
    if (state.LAST_ERROR != SUCCESS)
        return failure(SAVE_QC_NOT_PASSED);
    SaveFields fields{trimmed(operator_text), trimmed(date_text)};
    if (fields.name_oper.isEmpty() || fields.date_exp.isEmpty())
        return failure(SAVE_FIELDS_EMPTY);
    if (!valid_date(fields.date_exp))
        return failure(SAVE_DATE_MALFORMED);
    return fields;
}

} // namespace viloris
