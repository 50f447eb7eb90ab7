#pragma once

// The fixed texts of the Levey–Jennings chart of a control: the limits'
// labels, why the rules are not applied, the caption, the legend and a
// point's hover text.

#include <QString>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

// The labels at the right end of the centre line and the limits. The mean
// is x with a combining macron; the minus is typographic.
inline const QString TREND_LINE_MEAN = u"x\u0304"_s;
inline const QString TREND_LINE_ABOVE = u"+%1 SD"_s;
inline const QString TREND_LINE_BELOW = u"\u2212%1 SD"_s;

// In the plot area when the baseline cannot be used. %1 how many values the
// baseline has, %2 how many it needs.
inline const QString TREND_BASELINE_TOO_FEW =
    u"Базовый период не установлен: %1 из %2 значений — правила не применяются"_s;
inline const QString TREND_BASELINE_NO_SPREAD =
    u"Разброс базового периода равен нулю — правила не применяются"_s;
// In the plot area of a chart without a single value.
inline const QString TREND_NO_VALUES = u"Нет значений"_s;

// The title: the target's display name, the control, the metric.
inline const QString TREND_TITLE_SEPARATOR = u" — "_s;

// The caption under the title. %1 how many values the baseline was taken
// from; %1 the mean and %2 the standard deviation; %1 how many runs the
// chart shows.
inline const QString TREND_CAPTION_FIRST_RUNS = u"Базовый период: первые принятые серии, n = %1"_s;
inline const QString TREND_CAPTION_DATE_RANGE = u"Базовый период: принятые серии за выбранные дни, n = %1"_s;
// %1 and %2 the first and the last day, %3 how many values.
inline const QString TREND_CAPTION_DAYS = u"Базовый период: принятые серии с %1 по %2, n = %3"_s;
inline const QString TREND_CAPTION_ENTERED = u"Базовый период: значения заданы лабораторией"_s;
inline const QString TREND_CAPTION_MEAN_SD = u"x\u0304 = %1; SD = %2"_s;
inline const QString TREND_CAPTION_SHOWN = u"Серий на графике: %1"_s;
inline const QString TREND_CAPTION_PART_SEPARATOR = u"; "_s;
inline const QString TREND_CAPTION_SEPARATOR = u" · "_s;

// The legend under the dates, each entry only when the chart has such a
// point.
inline const QString TREND_LEGEND_IN_CONTROL = u"в пределах правил"_s;
inline const QString TREND_LEGEND_WARNING = u"1-2s: предупреждение"_s;
inline const QString TREND_LEGEND_REJECTION = u"нарушено правило отбраковки"_s;
inline const QString TREND_LEGEND_NOT_ACCEPTED = u"Мишень в серии не прошла контроль"_s;

// A point's hover text, its parts joined by TREND_CAPTION_SEPARATOR: the
// run (%1 its number in the archive, or the run being analysed), when it was
// recorded, the export's file name, the value, z (%1) when there is one,
// the rules it takes part in breaking, and whether the run was accepted.
inline const QString TREND_POINT_RUN = u"Анализ № %1"_s;
inline const QString TREND_POINT_CURRENT_RUN = u"Текущий анализ"_s;
inline const QString TREND_POINT_Z = u"z = %1"_s;
inline const QString TREND_POINT_NOT_ACCEPTED = u"Мишень не прошла контроль"_s;

} // namespace viloris
