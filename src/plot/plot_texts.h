#pragma once

// The fixed texts of the allelic-discrimination plot: axis titles, boundary
// labels, the extra legend entries, the details of a point, the caption,
// and the error texts of saving an image. The window's own texts live with the window.

#include <QString>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

inline const QString PLOT_X_LABEL = u"RFU FAM (аллель 1)"_s;
inline const QString PLOT_Y_LABEL = u"RFU HEX (аллель 2)"_s;

// Boundary labels; %1 is the target's rfu_fraction.
inline const QString PLOT_LINE_FAM_FLOOR = u"RFU FAM = 200"_s;
inline const QString PLOT_LINE_HEX_FLOOR = u"RFU HEX = 200"_s;
inline const QString PLOT_LINE_HET_LOWER = u"HEX = FAM / 2"_s;
inline const QString PLOT_LINE_HET_UPPER = u"HEX = 2 · FAM"_s;
inline const QString PLOT_LINE_ALLELE_1_LIMIT = u"HEX = FAM / %1"_s;
inline const QString PLOT_LINE_ALLELE_2_LIMIT = u"FAM = HEX / %1"_s;

// Legend entries shown only when the plot has such points.
// The hollow marker: a no-call whose RFU lies in a genotype's region.
inline const QString PLOT_LEGEND_HOLLOW = u"Н/О по Cq"_s;
inline const QString PLOT_LEGEND_PKO = u"контроль PKO"_s;
inline const QString PLOT_LEGEND_NTC = u"контроль NTC"_s;

// The details of one point. %1 well, %2 sample; %1 FAM, %2 HEX.
inline const QString PLOT_DETAILS_WELL = u"Лунка %1 — %2"_s;
inline const QString PLOT_DETAILS_RFU = u"RFU FAM %1, RFU HEX %2"_s;
inline const QString PLOT_DETAILS_CQ = u"Cq FAM %1, Cq HEX %2"_s;
inline const QString PLOT_DETAILS_CALL = u"Результат: %1"_s;

// The caption under the title. %1 the export's file name; %1 the time of
// the analysis.
inline const QString PLOT_CAPTION_EXPORT = u"Файл данных: %1"_s;
inline const QString PLOT_CAPTION_QC_PASSED = u"Контроль качества по Мишени пройден"_s;
inline const QString PLOT_CAPTION_QC_FAILED = u"Контроль качества по Мишени не пройден"_s;
inline const QString PLOT_CAPTION_ANALYSED = u"Анализ: %1"_s;
inline const QString PLOT_CAPTION_SEPARATOR = u" · "_s;

// How many wells a marker holds when several lie on one spot. %1 the count.
inline const QString PLOT_COINCIDING_COUNT = u"×%1"_s;

// The program named as the creator of a PDF.
inline const QString PLOT_PDF_CREATOR = u"ПО Вилорис"_s;

// Saving. %1 the size as "W×H".
inline const QString PLOT_SIZE_REFUSED = u"Недопустимый размер изображения %1 точек."_s;
inline const QString PLOT_RENDER_FAILED = u"Изображение не удалось построить в памяти."_s;

} // namespace viloris
