#pragma once

// The texts of the checks across runs, in one place.

#include <QString>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

// %1 sample, %2 target's display name, %3 today's call, %4 earlier call,
// %5 earlier run's number, %6 its export's file name, %7 its date.
inline const QString IDENTITY_FLAG_TEXT =
    u"Образец «%1», %2: сейчас %3, а в анализе № %5 (%6, %7) — %4. Проверьте, не перепутаны ли "
    u"пробирки или лунки."_s;
// %1 rule, %2 target's display name, %3 control (or the controls), %4
// metric, %5 the values.
inline const QString CONTROL_FLAG_TEXT = u"Контроль качества по сериям, правило %1: %2, %3, %4 — %5."_s;
// %1 control, %2 value, %3 z, %4 run ("этот анализ" or "анализ № N").
inline const QString CONTROL_FLAG_POINT = u"%1 %2 (%3 SD, %4)"_s;
inline const QString CONTROL_FLAG_THIS_RUN = u"этот анализ"_s;
// %1 the run's number.
inline const QString CONTROL_FLAG_EARLIER_RUN = u"анализ № %1"_s;

} // namespace viloris
