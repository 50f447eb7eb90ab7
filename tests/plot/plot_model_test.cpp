#include "plot/plot_model.h"

#include "plot_fixtures.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace viloris::test;

const QString kNoCall = u"\u041D/\u041E"_s;
const QString kNtcGenotype = u"\u041E/\u0413"_s;

PlotModel model_of(const QList<FixtureWell> &wells, const QString &target)
{
    return build_plot_model(explain_calls(genotyped_run(wells)), target);
}

const BoundaryLine &line_of(const PlotModel &model, BoundaryKind kind)
{
    for (const BoundaryLine &line : model.lines) {
        if (line.kind == kind)
            return line;
    }
    ADD_FAILURE() << "no boundary of kind " << int(kind);
    static const BoundaryLine none;
    return none;
}

TEST(PlotTargets, ColumnOrderNotWellOrderAndOnlyCalledTargets)
{
    const RunState state = genotyped_run(mixed_wells());
    EXPECT_EQ(plottable_targets(explain_calls(state)), (QStringList{C2, SL}));

    const QList<PlotModel> models = build_plot_models(state, explain_calls(state), QDateTime());
    ASSERT_EQ(models.size(), 2);
    EXPECT_EQ(models[0].target, C2);
    EXPECT_EQ(models[0].title, u"CYP2C19*2"_s);
    EXPECT_EQ(models[1].title, u"SLCO1B1 T521C"_s);

    // A load that stopped before genotyping leaves nothing to plot.
    RunState stopped;
    stopped.target_set.insert(C2);
    stopped.d_fam[u"A1"_s].append(ChannelReading{C2, u"S1"_s, 25, 900});
    EXPECT_TRUE(build_plot_models(stopped, explain_calls(stopped), QDateTime()).isEmpty());
}

TEST(PlotPoints, EachWellOfTheTargetWithItsClassControlAndOutline)
{
    const PlotModel model = model_of(mixed_wells(), C2);
    using Row = std::tuple<QString, double, double, QString, GenotypeCall, QString, bool>;
    QList<Row> rows;
    for (const PlotPoint &p : model.points)
        rows.append({p.well, p.fam_rfu, p.hex_rfu, p.call, p.call_class, p.control, p.hollow});
    const QList<Row> expected = {
        {u"B1"_s, 3120, 95, u"*1/*1(GG)"_s, GenotypeCall::Allele1, u"PKO-1"_s, false},
        {u"B2"_s, 60, 2870, u"*2/*2(AA)"_s, GenotypeCall::Allele2, u"PKO-2"_s, false},
        {u"B3"_s, 1510, 1390, u"*1/*2(GA)"_s, GenotypeCall::Heterozygote, u"PKO-3"_s, false},
        // The clean no-template control is a no-call, and marked as the NTC.
        {u"B4"_s, 12, 9, kNoCall, GenotypeCall::NoCall, u"NTC"_s, false},
        {u"B5"_s, 1620, 1480, u"*1/*2(GA)"_s, GenotypeCall::Heterozygote, QString(), false},
        {u"B6"_s, 2950, -35, u"*1/*1(GG)"_s, GenotypeCall::Allele1, QString(), false},
        // Right place, wrong Cq: inside the allele-1 region, FAM Cq 37.
        {u"B7"_s, 900, 100, kNoCall, GenotypeCall::NoCall, QString(), true},
        // Below both floors: a no-call that never reached a Cq condition.
        {u"B8"_s, 150, 140, kNoCall, GenotypeCall::NoCall, QString(), false},
        {u"B9"_s, 40, 2500, u"*2/*2(AA)"_s, GenotypeCall::Allele2, QString(), false},
    };
    EXPECT_EQ(rows, expected);
}

TEST(PlotPoints, AmplifiedNoTemplateControlIsItsOwnClass)
{
    const PlotModel model = model_of(mixed_wells(), SL);
    ASSERT_EQ(model.points.size(), 5);
    const PlotPoint &ntc = model.points[3];
    EXPECT_EQ(ntc.well, u"A4"_s);
    EXPECT_EQ(ntc.call, kNtcGenotype);
    EXPECT_EQ(ntc.call_class, GenotypeCall::NtcGenotype);
    EXPECT_EQ(ntc.control, u"NTC"_s);
    EXPECT_FALSE(ntc.hollow);
}

TEST(PlotPoints, DetailsNameTheWellReadingsCallAndWhy)
{
    const PlotModel model = model_of(mixed_wells(), C2);
    const QStringList details = point_details(model.points[6]);
    ASSERT_GT(details.size(), 4);
    EXPECT_EQ(details.mid(0, 4), (QStringList{u"Лунка B7 — Сидоров К.Л."_s, u"RFU FAM 900, RFU HEX 100"_s,
                                              u"Cq FAM 37, Cq HEX нет"_s, u"Результат: "_s + kNoCall}));
    // Then the explanation of the call, which names the failed Cq limit.
    EXPECT_EQ(details.mid(4), model.points[6].explanation);
    EXPECT_TRUE(details.contains(u"гомозигота по аллелю 1 — нет: Cq FAM 37 больше 36"_s));
    EXPECT_TRUE(details.last().startsWith(u"итог: "_s));
}

// The details read rounded, as the control table's tooltips do: RFU with
// one decimal, Cq with two, a missing Cq as "нет", the explanation's
// computed limits rounded too.
TEST(PlotPoints, DetailsAreRoundedForPeople)
{
    const PlotModel model = model_of({{u"A1"_s, C2, u"S1"_s, 2481.64, 118.23, 24.531, UNDETERMINED_CQ}}, C2);
    ASSERT_EQ(model.points.size(), 1);
    EXPECT_EQ(
        point_details(model.points[0]),
        (QStringList{u"Лунка A1 — S1"_s, u"RFU FAM 2481.6, RFU HEX 118.2"_s, u"Cq FAM 24.53, Cq HEX нет"_s,
                     u"Результат: *1/*1(GG)"_s, u"гетерозигота — нет: RFU HEX 118.2 меньше 200"_s,
                     u"гомозигота по аллелю 1 — да: RFU FAM 2481.6 больше RFU HEX 118.2, RFU FAM 2481.6 не "
                     u"меньше 200, RFU HEX 118.2 меньше RFU FAM / 5 = 496.3, Cq FAM 24.53 не меньше 19, "
                     u"Cq FAM 24.53 не больше 36"_s,
                     u"итог: *1/*1(GG) — гомозигота по аллелю 1"_s}));
}

TEST(PlotPoints, DetailsOfSeveralPointsWithABlankLineBetween)
{
    const PlotModel model = model_of(mixed_wells(), C2);
    EXPECT_EQ(points_details_text(model, {6, 2}), point_details(model.points[6]).join(u'\n') + u"\n\n"_s +
                                                      point_details(model.points[2]).join(u'\n'));
    EXPECT_EQ(points_details_text(model, {3}), point_details(model.points[3]).join(u'\n'));
    EXPECT_TRUE(points_details_text(model, {}).isEmpty());
}

// The caption says what run a plot comes from. The time is a local one, so
// these cases make it in local time; the UTC case shows it converted.
struct CaptionCase {
    const char *name;
    QString export_path;
    TargetStatus status; // of CYP2C19*2; absent from the run when TARGET_NOT_ANALYZED
    QDateTime analysed_at;
    QStringList texts;
    QList<bool> warnings;
};
VILORIS_PRINT_CASE_NAME(CaptionCase)

class PlotCaptionText : public testing::TestWithParam<CaptionCase> {};

TEST_P(PlotCaptionText, NamesTheExportTheVerdictAndTheTime)
{
    const CaptionCase &c = GetParam();
    RunState state = genotyped_run(mixed_wells());
    state.export_path = c.export_path;
    if (c.status != TARGET_NOT_ANALYZED)
        state.target_results_success_dict[C2] = c.status;
    const QList<CaptionPart> caption = plot_caption(state, C2, c.analysed_at);
    QStringList texts;
    QList<bool> warnings;
    for (const CaptionPart &part : caption) {
        texts.append(part.text);
        warnings.append(part.warning);
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(caption_text(caption), c.texts.join(u" · "_s));

    // Every plot of the run carries its own target's caption.
    for (const PlotModel &model : build_plot_models(state, explain_calls(state), c.analysed_at))
        EXPECT_EQ(caption_text(model.caption),
                  caption_text(plot_caption(state, model.target, c.analysed_at)));
}

const QDateTime kLocal(QDate(2027, 1, 3), QTime(14, 5, 59), Qt::LocalTime);

INSTANTIATE_TEST_SUITE_P(
    Cases, PlotCaptionText,
    testing::Values(CaptionCase{"passed",
                                u"/runs/2027-01-03/plate 7.txt"_s,
                                TARGET_SUCCESS,
                                kLocal,
                                {u"Файл данных: plate 7.txt"_s, u"Контроль качества по Мишени пройден"_s,
                                 u"Анализ: 2027-01-03 14:05"_s},
                                {false, false, false}},
                    CaptionCase{"failed_on_qc",
                                u"C:/Прогоны/run.csv"_s,
                                TARGET_FAILED_ON_QC,
                                kLocal,
                                {u"Файл данных: run.csv"_s, u"Контроль качества по Мишени не пройден"_s,
                                 u"Анализ: 2027-01-03 14:05"_s},
                                {false, true, false}},
                    CaptionCase{"failed_on_load",
                                u"run.txt"_s,
                                TARGET_FAILED_ON_LOAD,
                                kLocal,
                                {u"Файл данных: run.txt"_s, u"Контроль качества по Мишени не пройден"_s,
                                 u"Анализ: 2027-01-03 14:05"_s},
                                {false, true, false}},
                    // Controls never analysed: no pass.
                    CaptionCase{"not_analysed",
                                u"run.txt"_s,
                                TARGET_NOT_ANALYZED,
                                kLocal,
                                {u"Файл данных: run.txt"_s, u"Контроль качества по Мишени не пройден"_s,
                                 u"Анализ: 2027-01-03 14:05"_s},
                                {false, true, false}},
                    CaptionCase{"utc_time_in_local_time",
                                u"run.txt"_s,
                                TARGET_SUCCESS,
                                kLocal.toUTC(),
                                {u"Файл данных: run.txt"_s, u"Контроль качества по Мишени пройден"_s,
                                 u"Анализ: 2027-01-03 14:05"_s},
                                {false, false, false}},
                    // A hidden character of the name shows as its code.
                    CaptionCase{"hidden_character_in_the_name",
                                u"/runs/run\u202Etxt.exe"_s,
                                TARGET_SUCCESS,
                                kLocal,
                                {u"Файл данных: run‹U+202E›txt.exe"_s,
                                 u"Контроль качества по Мишени пройден"_s, u"Анализ: 2027-01-03 14:05"_s},
                                {false, false, false}},
                    CaptionCase{"no_export_and_no_time",
                                QString(),
                                TARGET_FAILED_ON_QC,
                                QDateTime(),
                                {u"Контроль качества по Мишени не пройден"_s},
                                {true}}),
    [](const auto &p) { return std::string(p.param.name); });

struct BoundaryCase {
    const char *name;
    QString target;
    double f;
    QString allele_1_label;
    QString allele_2_label;
};
VILORIS_PRINT_CASE_NAME(BoundaryCase)

class PlotBoundaries : public testing::TestWithParam<BoundaryCase> {};

// Each boundary is the rule's own inequality turned into a line: the floors
// at 200 across the plot, the ratio lines through the origin from where
// they meet a floor to the edge of the plot.
TEST_P(PlotBoundaries, LinesOfTheTargetsRulesInDataCoordinates)
{
    const BoundaryCase &c = GetParam();
    const PlotModel model = model_of(mixed_wells(), c.target);
    const AxisRange &x = model.x_range;
    const AxisRange &y = model.y_range;
    EXPECT_EQ(model.rfu_fraction, int(c.f));

    const BoundaryLine &fam = line_of(model, BoundaryKind::FamFloor);
    EXPECT_EQ(fam.label, u"RFU FAM = 200"_s);
    EXPECT_EQ(fam.from, QPointF(200, y.min));
    EXPECT_EQ(fam.to, QPointF(200, y.max));
    const BoundaryLine &hex = line_of(model, BoundaryKind::HexFloor);
    EXPECT_EQ(hex.label, u"RFU HEX = 200"_s);
    EXPECT_EQ(hex.from, QPointF(x.min, 200));
    EXPECT_EQ(hex.to, QPointF(x.max, 200));

    const struct {
        BoundaryKind kind;
        QString label;
        QPointF start;
        double slope; // HEX / FAM along the line
    } rays[] = {
        {BoundaryKind::HetLower, u"HEX = FAM / 2"_s, {400, 200}, 0.5},
        {BoundaryKind::HetUpper, u"HEX = 2 · FAM"_s, {200, 400}, 2.0},
        {BoundaryKind::Allele1Limit, c.allele_1_label, {200, 200 / c.f}, 1 / c.f},
        {BoundaryKind::Allele2Limit, c.allele_2_label, {200 / c.f, 200}, c.f},
    };
    for (const auto &ray : rays) {
        SCOPED_TRACE(ray.label.toStdString());
        const BoundaryLine &line = line_of(model, ray.kind);
        EXPECT_EQ(line.label, ray.label);
        EXPECT_DOUBLE_EQ(line.from.x(), ray.start.x());
        EXPECT_DOUBLE_EQ(line.from.y(), ray.start.y());
        EXPECT_DOUBLE_EQ(line.to.y() / line.to.x(), ray.slope);
        // It ends on the plot's right or top edge, not short of it.
        EXPECT_TRUE(std::abs(line.to.x() - x.max) < 1e-9 || std::abs(line.to.y() - y.max) < 1e-9)
            << line.to.x() << ", " << line.to.y();
        EXPECT_LE(line.to.x(), x.max + 1e-9);
        EXPECT_LE(line.to.y(), y.max + 1e-9);
    }
    EXPECT_EQ(model.lines.size(), 6);
}

INSTANTIATE_TEST_SUITE_P(
    RfuFraction, PlotBoundaries,
    testing::Values(BoundaryCase{"f5_CYP2C19_2", C2, 5, u"HEX = FAM / 5"_s, u"FAM = HEX / 5"_s},
                    BoundaryCase{"f4_SLCO1B1_T521C", SL, 4, u"HEX = FAM / 4"_s, u"FAM = HEX / 4"_s}));

TEST(PlotRanges, ReachBelowZeroPastEveryPointAndPastEveryBoundaryStart)
{
    const PlotModel model = model_of(mixed_wells(), C2);
    // HEX -35 of B6 is on the plot, with room below it.
    EXPECT_LT(model.y_range.min, -35);
    EXPECT_LT(model.x_range.min, 0);
    EXPECT_GT(model.x_range.max, 3120);
    EXPECT_GT(model.y_range.max, 2870);

    // A weak plate: every reading under the floors. The wedge's starts at
    // (400, 200) and (200, 400) still show, so every boundary is drawn.
    const PlotModel weak = model_of({{u"A1"_s, C2, u"S1"_s, 120, 90, 33, 34}}, C2);
    EXPECT_LE(weak.x_range.min, 0);
    EXPECT_LE(weak.y_range.min, 0);
    EXPECT_GT(weak.x_range.max, 400);
    EXPECT_GT(weak.y_range.max, 400);
    EXPECT_EQ(weak.lines.size(), 6);
}

TEST(PlotRanges, NonFiniteReadingDoesNotStretchTheAxes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const PlotModel with =
        model_of({{u"A1"_s, C2, u"S1"_s, 1000, 900, 25, 26}, {u"A2"_s, C2, u"S2"_s, inf, 500, 25, 26}}, C2);
    const PlotModel without =
        model_of({{u"A1"_s, C2, u"S1"_s, 1000, 900, 25, 26}, {u"A2"_s, C2, u"S2"_s, 0, 500, 25, 26}}, C2);
    EXPECT_EQ(with.x_range.max, without.x_range.max);
    EXPECT_EQ(with.points.size(), 2);
}

TEST(PlotLegend, TheTargetsOwnGenotypeTextsThenTheTwoMarks)
{
    const PlotModel model = model_of(mixed_wells(), SL);
    QList<std::pair<GenotypeCall, QString>> legend;
    for (const LegendEntry &e : model.legend)
        legend.append({e.call_class, e.text});
    const QList<std::pair<GenotypeCall, QString>> expected = {
        {GenotypeCall::Allele1, u"TT"_s},          {GenotypeCall::Heterozygote, u"TC"_s},
        {GenotypeCall::Allele2, u"CC"_s},          {GenotypeCall::NoCall, kNoCall},
        {GenotypeCall::NtcGenotype, kNtcGenotype},
    };
    EXPECT_EQ(legend, expected);
    EXPECT_EQ(model.x_label, u"RFU FAM (аллель 1)"_s);
    EXPECT_EQ(model.y_label, u"RFU HEX (аллель 2)"_s);
}

TEST(PlotFileStem, EveryCatalogueTargetGivesADistinctPortableStem)
{
    const QList<std::pair<QString, QString>> expected = {
        {u"CYP2C19*2"_s, u"CYP2C19_2"_s},
        {u"CYP2C19*3"_s, u"CYP2C19_3"_s},
        {u"CYP2C19*17"_s, u"CYP2C19_17"_s},
        {u"CES1\u042133\u0410"_s, u"CES1_c(-33)a"_s},
        {u"F2G97A"_s, u"F2_G97A"_s},
        {u"F5G1601A"_s, u"F5_G1601A"_s},
        {u"CYP2C9*2"_s, u"CYP2C9_2"_s},
        {u"CYP2C9*3"_s, u"CYP2C9_3"_s},
        {u"VKORC1*2"_s, u"VKORC1_2"_s},
        {u"CYP4F2*3"_s, u"CYP4F2_3"_s},
        {u"SLCO1B1T521C"_s, u"SLCO1B1_T521C"_s},
    };
    for (const auto &[target, stem] : expected)
        EXPECT_EQ(plot_file_stem(target), stem) << target.toStdString();
    // An unknown key: every character Windows forbids in a name replaced.
    EXPECT_EQ(plot_file_stem(u"a<b>c:d\"e/f\\g|h?i*j\tk"_s), u"a_b_c_d_e_f_g_h_i_j_k"_s);
}

} // namespace
} // namespace viloris
