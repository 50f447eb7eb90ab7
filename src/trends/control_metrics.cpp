#include "trends/control_metrics.h"

#include "catalogue/genotype_vocabulary.h"
#include "catalogue/run_state.h"

namespace viloris {

QString metric_id(ControlMetric metric)
{
    switch (metric) {
    case ControlMetric::FamRfu:
        return u"fam-rfu"_s;
    case ControlMetric::HexRfu:
        return u"hex-rfu"_s;
    case ControlMetric::FamCq:
        return u"fam-cq"_s;
    case ControlMetric::HexCq:
        return u"hex-cq"_s;
    case ControlMetric::Ratio:
        return u"ratio"_s;
    }
    Q_UNREACHABLE();
}

std::optional<ControlMetric> metric_for_id(QStringView id)
{
    for (ControlMetric metric : ALL_CONTROL_METRICS) {
        if (metric_id(metric) == id)
            return metric;
    }
    return std::nullopt;
}

QString metric_title(ControlMetric metric)
{
    switch (metric) {
    case ControlMetric::FamRfu:
        return u"FAM, RFU"_s;
    case ControlMetric::HexRfu:
        return u"HEX, RFU"_s;
    case ControlMetric::FamCq:
        return u"FAM, Cq"_s;
    case ControlMetric::HexCq:
        return u"HEX, Cq"_s;
    case ControlMetric::Ratio:
        return u"FAM/HEX"_s;
    }
    Q_UNREACHABLE();
}

const QStringList &trend_controls()
{
    return etalon_sample_set();
}

int control_index(QStringView control)
{
    const QStringList &controls = trend_controls();
    for (int index = 0; index < controls.size(); ++index) {
        if (controls[index] == control)
            return index;
    }
    return -1;
}

std::optional<double> metric_value(ControlMetric metric, const ControlReadings &readings)
{
    switch (metric) {
    case ControlMetric::FamRfu:
        return readings.fam_rfu;
    case ControlMetric::HexRfu:
        return readings.hex_rfu;
    case ControlMetric::FamCq:
        return readings.fam_cq == NO_CQ ? std::nullopt : std::optional(readings.fam_cq);
    case ControlMetric::HexCq:
        return readings.hex_cq == NO_CQ ? std::nullopt : std::optional(readings.hex_cq);
    case ControlMetric::Ratio:
        // A HEX reading at or below zero (an empty cell, a baseline drawn
        // below zero) gives no ratio that means anything.
        if (readings.hex_rfu <= 0.0)
            return std::nullopt;
        return readings.fam_rfu / readings.hex_rfu;
    }
    Q_UNREACHABLE();
}

std::optional<double> run_metric_value(ControlMetric metric, const QList<ControlReadings> &wells)
{
    double sum = 0.0;
    int count = 0;
    for (const ControlReadings &well : wells) {
        if (const std::optional<double> value = metric_value(metric, well)) {
            sum += *value;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

} // namespace viloris
