#pragma once

// The texts of the checks across runs, in one place.

#include <QString>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

// %1 sample, %2 target's display name, %3 today's call, %4 where the other
// genotype was (IDENTITY_IN_ONE_RUN or IDENTITY_IN_RUNS), %5 that genotype.
inline const QString IDENTITY_FLAG_TEXT =
    u"Образец «%1», %2: сейчас %3, а в %4 — %5. Проверьте, не перепутаны ли пробирки или лунки."_s;
// %1 the run's number, %2 its export's file name, %3 its date.
inline const QString IDENTITY_EARLIER_RUN = u"№ %1 (%2, %3)"_s;
// %1 one IDENTITY_EARLIER_RUN, or several joined by ", ".
inline const QString IDENTITY_IN_ONE_RUN = u"анализе %1"_s;
inline const QString IDENTITY_IN_RUNS = u"анализах %1"_s;
// How many earlier runs a line names; %1 how many more there are.
inline constexpr qsizetype IDENTITY_RUNS_NAMED = 3;
inline const QString IDENTITY_IN_MORE_RUNS = u" и ещё в %1"_s;
// %1 rule, %2 target's display name, %3 control (or the controls), %4
// metric, %5 the values.
inline const QString CONTROL_FLAG_TEXT = u"Контроль качества по сериям, правило %1: %2, %3, %4 — %5."_s;
// %1 control, %2 value, %3 z, %4 run ("этот анализ" or "анализ № N").
inline const QString CONTROL_FLAG_POINT = u"%1 %2 (%3 SD, %4)"_s;
inline const QString CONTROL_FLAG_THIS_RUN = u"этот анализ"_s;
// %1 the run's number.
inline const QString CONTROL_FLAG_EARLIER_RUN = u"анализ № %1"_s;

} // namespace viloris
