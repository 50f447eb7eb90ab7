#pragma once

// The two small rules of the save commands that need no window: the form of
// the study date and the folder remembered after a save.

#include <QString>
#include <QStringView>

namespace viloris {

// True when `date_str` is, as a whole, a Gregorian calendar date written
// year-month-day: exactly four ASCII digits for the year, '-', the month as
// one digit or 01..12, '-', the day as one digit, as 01..31, or as a space
// followed by one digit. Nothing may stand before or after it. The date must
// exist: year 1..9999, the day within its month, 29 February only in a leap
// year. Digits of other scripts are not accepted. The text is not
// normalised: 2018-1-5 stays 2018-1-5 in the protocol.
bool valid_date(QStringView date_str);

// The folder that the next save dialog opens in, taken from the chosen
// path: the text before its last separator ('/' or '\\'), with any run of
// separators before it dropped. A folder that is the root ("/", "C:\\",
// "C:/") keeps its separator. A path without a separator gives "./".
QString save_dir_of(const QString &path);

} // namespace viloris
