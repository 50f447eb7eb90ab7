#pragma once

// The checks a save command makes before it asks for a file name, shared by
// the window's two save buttons and the command line.

#include "catalogue/run_state.h"

#include <QString>

#include <optional>

namespace viloris {

// Title of every refusal box.
inline const QString SAVE_TITLE = u"Сохранить результаты"_s;

// True when `date_str` is a calendar date written year-month-day: exactly
// four digits, a hyphen, the month as one digit or 01..12, a hyphen, the day
// as one digit, 01..31 or a space and one digit, nothing else; the date must
// exist (year 1..9999, 29 February only in leap years). Only ASCII digits.
bool valid_date(const QString &date_str);

// The folder part of a chosen save path: up to the last slash or backslash,
// without it unless the folder is the root ("/" or a drive root such as
// "C:\"); "./" when the path has no folder part.
QString save_dir_from_path(const QString &path);

// Steps 1-4 of a save command, in their order: the run must have passed
// quality control; the operator and date texts are trimmed and stored in
// name_oper and date_exp (also when a later check refuses); both must be
// non-empty; the date must be valid. Gives the refusal text, or nothing when
// the protocol may be written.
std::optional<QString> save_refusal(RunState &state, const QString &operator_text, const QString &date_text);

// Which check refused, for callers that map refusals to exit statuses.
enum class SaveRefusal { None, RunNotPassed, FieldsEmpty, DateMalformed };
SaveRefusal classify_save_refusal(const RunState &state, const QString &operator_text, const QString &date_text);

} // namespace viloris
