#pragma once

// The rules of the save commands that need no window, shared by the window's
// two save buttons and the command line: the checks made before a file name
// is asked for, the form of the study date, and the folder remembered after
// a save.

#include "catalogue/run_state.h"
#include "platform/result.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace viloris {

// True when `date_str` is, as a whole, a Gregorian calendar date written
// year-month-day: exactly four ASCII digits for the year, '-', the month as
// one digit or 01..12, '-', the day as one digit, as 01..31, or as a space
// followed by one digit. Nothing may stand before or after it. The date must
// exist: year 1..9999, the day within its month, 29 February only in a leap
// year. Digits of other scripts are not accepted. The text is not
// normalised: 2018-1-5 stays 2018-1-5 in the protocol.
bool valid_date(QStringView date_str);

// Title of every refusal box of the save commands.
inline const QString SAVE_TITLE = u"Сохранить результаты"_s;
inline const QString SAVE_QC_NOT_PASSED =
    u"Не прошел контроль качества ПЦР или не анализировались данные. Вывести результаты невозможно."_s;
// One backslash joins "и" and "или".
inline const QString SAVE_FIELDS_EMPTY =
    u"Не заполнены поля \"Оператор\" и\\или \"Дата проведения исследования\""_s;
inline const QString SAVE_DATE_MALFORMED =
    u"Не верный формат поля \"Дата проведения исследования\"\nВведите дату в формате \"ГГГГ-ММ-ДД\""_s;

// The operator and the study date of a save, trimmed, as the protocol
// shows them.
struct SaveFields {
    QString name_oper;
    QString date_exp;
};

// Steps before the save dialog, in their order: the run must have passed
// quality control (SAVE_QC_NOT_PASSED); the operator and date texts,
// trimmed, must both be non-empty (SAVE_FIELDS_EMPTY); the date must be
// valid (SAVE_DATE_MALFORMED). The first failing check decides; the
// failure's text is the refusal box's text, its number 0.
Result<SaveFields> check_save_request(const RunState &state, const QString &operator_text,
                                      const QString &date_text);

} // namespace viloris
