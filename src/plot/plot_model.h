#pragma once

// The allelic-discrimination plot of one target as data: every called well
// as a point at (FAM RFU, HEX RFU) with its call, the boundaries of the
// calling rules in data coordinates, the legend and the axis ranges. It is
// read from the per-well call explanations, so a point's class is the rule
// that made the call, never a second opinion drawn from the picture.

#include "catalogue/run_state.h"
#include "genotyping/call_explanation.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

namespace viloris {

struct PlotPoint {
    QString well;
    QString sample;
    double fam_rfu = 0.0; // x
    double hex_rfu = 0.0; // y
    double fam_cq = NO_CQ;
    double hex_cq = NO_CQ;
    QString call; // the call's display text
    GenotypeCall call_class = GenotypeCall::NoCall;
    // PKO_1, PKO_2, PKO_3 or NTC; empty for a test sample.
    QString control;
    // "Right place, wrong Cq": the readings lie in a genotype rule's RFU
    // region but a Cq condition of that rule failed. Drawn as an outline.
    bool hollow = false;
    QStringList explanation; // explanation_lines() of the call, rounded for people
};

enum class BoundaryKind {
    FamFloor,     // FAM RFU = 200
    HexFloor,     // HEX RFU = 200
    HetLower,     // HEX = FAM / 2, the heterozygote wedge's lower side
    HetUpper,     // HEX = 2 · FAM, its upper side
    Allele1Limit, // HEX = FAM / f, above which no allele-1 homozygote lies
    Allele2Limit  // FAM = HEX / f, likewise for allele 2
};

// One boundary as a segment in data coordinates, already cut to the axis
// ranges. The floors run across the whole plot; the ratio lines start where
// their rule's region starts (where they meet an RFU floor), since below
// the floors no ratio decides anything. A ratio line that starts outside
// the ranges is absent.
struct BoundaryLine {
    BoundaryKind kind = BoundaryKind::FamFloor;
    QPointF from;
    QPointF to;
    QString label;
};

struct LegendEntry {
    GenotypeCall call_class = GenotypeCall::NoCall;
    QString text;
};

// One statement of the line under the title, which says what run the plot
// comes from: an image saved from a failing run must not pass for one of a
// passing run.
struct CaptionPart {
    QString text;
    bool warning = false; // drawn to stand out: the target failed quality control
};

struct AxisRange {
    double min = 0.0;
    double max = 1.0;
};

struct PlotModel {
    QString target; // canonical key
    QString title;  // the target's display name
    // The export's file name, the target's verdict of quality control and
    // the time of the analysis; empty for a plot made from no run.
    QList<CaptionPart> caption;
    int rfu_fraction = 0;
    // In the walk order of the calls (code-point order of the wells).
    QList<PlotPoint> points;
    QList<BoundaryLine> lines;
    // The three genotype texts of the target, then "Н/О" and "О/Г".
    QList<LegendEntry> legend;
    QString x_label;
    QString y_label;
    // Each range starts at or below 0, so that a negative RFU (a baseline
    // drawn below zero by the instrument) shows, and reaches past every
    // point and past the start of every boundary, with a margin.
    AxisRange x_range;
    AxisRange y_range;
};

// The targets with at least one called well, in column order.
QStringList plottable_targets(const CallExplanations &explanations);

// The plot of `target` from the explanations of a run, without a caption.
// A target without a called well gives a plot without points (still with
// its lines, legend and ranges).
PlotModel build_plot_model(const CallExplanations &explanations, const QString &target);

// Every plottable target's plot, in column order, each with the caption of
// plot_caption; empty when the run was not genotyped.
QList<PlotModel> build_plot_models(const RunState &state, const CallExplanations &explanations,
                                   const QDateTime &analysed_at);

// The caption of `target`'s plot: "Файл данных: NAME" (the file name of the
// export without its folder, hidden characters shown as codes), then
// "Контроль качества по Мишени пройден" when its status is TARGET_SUCCESS
// and "Контроль качества по Мишени не пройден" (a warning) for any other,
// then "Анализ: 2027-01-03 14:05" in local time. A part without its datum
// (no export path, an invalid time) is left out; the verdict is always said.
QList<CaptionPart> plot_caption(const RunState &state, const QString &target, const QDateTime &analysed_at);

// The caption as one line, its parts joined by " · ".
QString caption_text(const QList<CaptionPart> &caption);

// The readable details of a point, one line each: well and sample, both RFU,
// both Cq ("нет" for an undetermined one), the call, then the explanation;
// the readings rounded as reading_text rounds them.
QStringList point_details(const PlotPoint &point);

// The details of several points (indices into model.points), each point's
// lines joined by line breaks, a blank line between points.
QString points_details_text(const PlotModel &model, const QList<int> &points);

// The display name of `target` made into a file name stem that both Windows
// and Linux accept once an extension follows: characters either system
// forbids or misreads (< > : " / \ | ? *, control characters) and white
// space become "_". "CYP2C19*2" gives "CYP2C19_2",
// "SLCO1B1 T521C" gives "SLCO1B1_T521C". The stems of the catalogue's
// targets are distinct. An unknown key is treated as its own display name.
QString plot_file_stem(const QString &target);

} // namespace viloris
