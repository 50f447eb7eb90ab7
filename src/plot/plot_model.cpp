#include "plot/plot_model.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_vocabulary.h"
#include "catalogue/unicode_text.h"
#include "plot/plot_texts.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <set>

namespace viloris {

namespace {

// Room around the outermost point or boundary start, as a share of the span.
constexpr double RANGE_MARGIN = 0.06;

PlotPoint point_of(const CallExplanation &e)
{
    PlotPoint p;
    p.well = e.well;
    // Shown, never compared: a name's hidden characters show as their codes,
    // so that two samples that differ only in them do not look alike.
    p.sample = visible_text(e.sample);
    p.fam_rfu = e.signal.fam_rfu;
    p.hex_rfu = e.signal.hex_rfu;
    p.fam_cq = e.signal.fam_cq;
    p.hex_cq = e.signal.hex_cq;
    p.call = call_text(e.call, e.target);
    p.call_class = e.call;
    if (e.ntc)
        p.control = NTC;
    else if (is_control_sample(e.sample))
        p.control = e.sample;
    p.hollow = failed_only_on_cq(e);
    p.explanation = explanation_lines(e, NumberStyle::Rounded);
    return p;
}

// Where each ratio boundary starts: on the RFU floor that bounds its rule's
// region. The heterozygote needs both channels at 200, so its sides start
// where they cross the other channel's floor; a homozygote needs only its
// own channel at 200.
QPointF ratio_line_start(BoundaryKind kind, int f)
{
    switch (kind) {
    case BoundaryKind::HetLower:
        return {RATIO_MAX_INCLUSIVE * RFU_FLOOR, RFU_FLOOR};
    case BoundaryKind::HetUpper:
        return {RFU_FLOOR, RFU_FLOOR / RATIO_MIN_EXCLUSIVE};
    case BoundaryKind::Allele1Limit:
        return {RFU_FLOOR, RFU_FLOOR / f};
    case BoundaryKind::Allele2Limit:
        return {RFU_FLOOR / f, RFU_FLOOR};
    case BoundaryKind::FamFloor:
    case BoundaryKind::HexFloor:
        break;
    }
    Q_UNREACHABLE();
}

struct Extent {
    double lo = 0.0;
    double hi = 0.0;
    void take(double v)
    {
        // A value the export could not hold as a number has no place on the
        // plot and must not stretch the axes.
        if (!std::isfinite(v))
            return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    AxisRange with_margin() const
    {
        const double m = (hi - lo) * RANGE_MARGIN;
        return {lo - m, hi + m};
    }
};

QList<BoundaryLine> boundary_lines(int f, const AxisRange &x, const AxisRange &y)
{
    QList<BoundaryLine> lines = {
        {BoundaryKind::FamFloor, {RFU_FLOOR, y.min}, {RFU_FLOOR, y.max}, PLOT_LINE_FAM_FLOOR},
        {BoundaryKind::HexFloor, {x.min, RFU_FLOOR}, {x.max, RFU_FLOOR}, PLOT_LINE_HEX_FLOOR},
    };
    const struct {
        BoundaryKind kind;
        QString label;
    } rays[] = {
        {BoundaryKind::HetLower, PLOT_LINE_HET_LOWER},
        {BoundaryKind::HetUpper, PLOT_LINE_HET_UPPER},
        {BoundaryKind::Allele1Limit, PLOT_LINE_ALLELE_1_LIMIT.arg(f)},
        {BoundaryKind::Allele2Limit, PLOT_LINE_ALLELE_2_LIMIT.arg(f)},
    };
    for (const auto &ray : rays) {
        // Every ratio boundary runs through the origin: HEX = slope · FAM.
        const QPointF start = ratio_line_start(ray.kind, f);
        const double slope = start.y() / start.x();
        if (start.x() > x.max || start.y() > y.max)
            continue;
        const double end_x = std::min(x.max, y.max / slope);
        lines.append({ray.kind, start, {end_x, end_x * slope}, ray.label});
    }
    return lines;
}

} // namespace

QStringList plottable_targets(const CallExplanations &explanations)
{
    std::set<QString> called;
    for (const auto &[well, explanation] : explanations)
        called.insert(explanation.target);
    return get_sorted_target_list(called).value_or(QStringList());
}

PlotModel build_plot_model(const CallExplanations &explanations, const QString &target)
{
    PlotModel model;
    model.target = target;
    model.title = targets_names_for_qc_table().value(target, target);
    model.rfu_fraction = targets_param_dict().value(target);
    model.x_label = PLOT_X_LABEL;
    model.y_label = PLOT_Y_LABEL;
    for (const auto &[well, explanation] : explanations) {
        if (explanation.target == target)
            model.points.append(point_of(explanation));
    }

    Extent x;
    Extent y;
    // The het wedge's lower side starts furthest out on FAM, its upper side
    // on HEX: the ranges reach both, so every boundary shows even on a plate
    // where nothing amplified.
    x.take(RATIO_MAX_INCLUSIVE * RFU_FLOOR);
    y.take(RFU_FLOOR / RATIO_MIN_EXCLUSIVE);
    for (const PlotPoint &p : model.points) {
        x.take(p.fam_rfu);
        y.take(p.hex_rfu);
    }
    model.x_range = x.with_margin();
    model.y_range = y.with_margin();
    model.lines = boundary_lines(model.rfu_fraction, model.x_range, model.y_range);

    for (const GenotypeCall call : {GenotypeCall::Allele1, GenotypeCall::Heterozygote, GenotypeCall::Allele2,
                                    GenotypeCall::NoCall, GenotypeCall::NtcGenotype})
        model.legend.append({call, call_text(call, target)});
    return model;
}

QList<PlotModel> build_plot_models(const RunState &state, const CallExplanations &explanations,
                                   const QDateTime &analysed_at)
{
    QList<PlotModel> models;
    for (const QString &target : plottable_targets(explanations)) {
        models.append(build_plot_model(explanations, target));
        models.last().caption = plot_caption(state, target, analysed_at);
    }
    return models;
}

QList<CaptionPart> plot_caption(const RunState &state, const QString &target, const QDateTime &analysed_at)
{
    QList<CaptionPart> caption;
    const QString name = QFileInfo(state.export_path).fileName();
    if (!name.isEmpty())
        caption.append({PLOT_CAPTION_EXPORT.arg(visible_text(name)), false});
    if (target_status(state, target) == TARGET_SUCCESS)
        caption.append({PLOT_CAPTION_QC_PASSED, false});
    else
        caption.append({PLOT_CAPTION_QC_FAILED, true});
    if (analysed_at.isValid())
        caption.append(
            {PLOT_CAPTION_ANALYSED.arg(analysed_at.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s)), false});
    return caption;
}

QString caption_text(const QList<CaptionPart> &caption)
{
    QStringList parts;
    for (const CaptionPart &part : caption)
        parts.append(part.text);
    return parts.join(PLOT_CAPTION_SEPARATOR);
}

QStringList point_details(const PlotPoint &point)
{
    QStringList lines = {
        PLOT_DETAILS_WELL.arg(point.well, point.sample),
        PLOT_DETAILS_RFU.arg(reading_text(point.fam_rfu, ReadingKind::Rfu),
                             reading_text(point.hex_rfu, ReadingKind::Rfu)),
        PLOT_DETAILS_CQ.arg(reading_text(point.fam_cq, ReadingKind::Cq),
                            reading_text(point.hex_cq, ReadingKind::Cq)),
        PLOT_DETAILS_CALL.arg(point.call),
    };
    lines.append(point.explanation);
    return lines;
}

QString points_details_text(const PlotModel &model, const QList<int> &points)
{
    QStringList blocks;
    for (const int point : points)
        blocks.append(point_details(model.points[point]).join(u'\n'));
    return blocks.join(u"\n\n"_s);
}

QString plot_file_stem(const QString &target)
{
    QString stem = targets_names_for_qc_table().value(target, target);
    static const QString forbidden = u"<>:\"/\\|?*"_s;
    for (QChar &c : stem) {
        if (c.isSpace() || c.category() == QChar::Other_Control || forbidden.contains(c))
            c = u'_';
    }
    return stem;
}

} // namespace viloris
