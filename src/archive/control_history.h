#pragma once

// The archive's history of the controls and of the test samples' calls:
// the series behind the Levey–Jennings charts, the laboratory's choice of
// baselines, and the check of a newly loaded run against what came before.
//
// A run is an export analysed: an export analysed again (the same bytes,
// by SHA-256) is the run it was the first time, so a second load never
// counts twice in a series, and is never compared with itself.

#include "analysis/run_outcome.h"
#include "archive/run_archive.h"
#include "platform/result.h"
#include "trends/cross_run_findings.h"
#include "trends/trend_chart.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace viloris {

// Every run with a control well of `target`, the first record of each
// export only, in the order recorded.
Result<QList<ControlRun>> control_history(const RunArchive &archive, const QString &target);

// The laboratory's baseline for a target, control and metric as last set
// (the default, the first BASELINE_RUNS accepted runs, where none was set).
Result<BaselineChoice> baseline_choice(const RunArchive &archive, const QString &target,
                                       const QString &control, ControlMetric metric);
// Sets it: a row added to the archive's baseline settings, with who and
// when; earlier settings stay, for the audit. Refuses an unknown target,
// control, a date range without both ends or with its ends reversed, and
// entered values that are not finite or with a standard deviation not
// above zero.
Result<void> set_baseline_choice(RunArchive &archive, const QString &target, const QString &control,
                                 ControlMetric metric, const BaselineChoice &choice,
                                 const RecordContext &context);

// The baseline a choice gives over `history` (one target's, as
// control_history returns it): the first BASELINE_RUNS accepted runs in
// which the control has a value, or the accepted runs of the date range,
// or the entered values.
Baseline resolve_baseline(const BaselineChoice &choice, const QList<ControlRun> &history, int control,
                          ControlMetric metric);

// The Levey–Jennings chart of one target, control and metric from the
// archive, with the laboratory's baselines, its points kept to the days
// from `from` to `to`.
Result<TrendChartModel> archive_trend_chart(const RunArchive &archive, const QString &target,
                                            const QString &control, ControlMetric metric,
                                            std::optional<QDate> from = std::nullopt,
                                            std::optional<QDate> to = std::nullopt);

// The run `outcome` against the archive's earlier runs (every run of
// another export, whether `outcome` itself was recorded or not):
//  - each test sample whose genotype for a target differs from a genotype
//    it got in an earlier run where that target passed its control checks
//    (no-calls and the NTC mark are no genotype, and compare with nothing);
//  - each rejection rule that the run's controls break, target by target
//    and metric by metric, the run taken as the newest of its series.
// An outcome that did not reach genotyping has no findings.
Result<CrossRunFindings> check_run_against_archive(const RunArchive &archive, const RunOutcome &outcome);

} // namespace viloris
