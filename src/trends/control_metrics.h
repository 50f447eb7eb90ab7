#pragma once

// What is watched of the controls from run to run: the quantities the
// calling and control rules decide on, read off each control well. QtCore
// only; the archive supplies the wells of earlier runs, the analysis those
// of the run just loaded.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

// FAM and HEX end-point fluorescence, their threshold cycles, and the
// FAM/HEX ratio, which the heterozygote rule bounds and the homozygote
// rules compare with the target's fraction.
enum class ControlMetric { FamRfu, HexRfu, FamCq, HexCq, Ratio };
inline constexpr std::array ALL_CONTROL_METRICS{ControlMetric::FamRfu, ControlMetric::HexRfu,
                                                ControlMetric::FamCq, ControlMetric::HexCq,
                                                ControlMetric::Ratio};

// "fam-rfu", "hex-rfu", "fam-cq", "hex-cq", "ratio": the command line's and
// the JSON's name.
QString metric_id(ControlMetric metric);
std::optional<ControlMetric> metric_for_id(QStringView id);
// How a person reads it: "FAM, RFU", "HEX, RFU", "FAM, Cq", "HEX, Cq",
// "FAM/HEX".
QString metric_title(ControlMetric metric);

// The four controls in their fixed order (etalon_sample_set): the index of
// a control in every per-control array below.
inline constexpr int CONTROL_COUNT = 4;
const QStringList &trend_controls();
// -1 for a name that is no control.
int control_index(QStringView control);

// One well's readings, as calling took them (the first FAM and the first
// HEX reading of the well).
struct ControlReadings {
    double fam_rfu = 0.0;
    double hex_rfu = 0.0;
    double fam_cq = 0.0;
    double hex_cq = 0.0;
};

// The metric of one well; absent where the well has none: a Cq cell that
// gave no cycle (NO_CQ) has no Cq, and the ratio needs a positive HEX RFU.
// RFU values are always present (an empty RFU cell reads 0, as calling
// takes it).
std::optional<double> metric_value(ControlMetric metric, const ControlReadings &readings);

// A control's value in one run: the mean of its wells' values (replicate
// wells of one control are one measurement of the run); absent when no
// well has a value.
std::optional<double> run_metric_value(ControlMetric metric, const QList<ControlReadings> &wells);

} // namespace viloris
