/*
 * Checks the controls of a run against their expected calls and derives the run's verdict. For
 * each target that is still successful, examine_target gathers the deviations and lowers the
 * target's status in the shared RunState, and report_target turns those findings into events. The
 * verdict is then counted from the same status dictionary, so it has to come after the loop over
 * the targets.
 */
#include "qc/control_analysis.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_call.h"
#include "catalogue/genotype_vocabulary.h"

#include <algorithm>

namespace viloris {

namespace {

// What one target's controls showed; lives for one target only.
struct TargetFindings {
    QStringList absent;         // controls without calls, in visiting order
    QStringList wrong_genotype; // positive controls with a genotype other than expected
    QStringList out_of_range;   // positive controls with a no-call
    QStringList ntc;            // the NTC, when it was not called "Н/О"
    // Both flags can be set for one target, when one control is missing and another deviates;
    // report_target then emits events for both.
    bool absent_flag = false;
    bool deviation_flag = false;
};

void add_once(QStringList &list, const QString &control)
{
    if (!list.contains(control))
        list.append(control);
}

// The result points into `state` and is null when the control, or this target under it, has no
// entry. It stays usable while examine_target writes statuses, which live in another container.
const GenotypeCalls *control_calls(const RunState &state, const QString &control, const QString &target)
{
    const auto sample = state.total_qc_sample_dict.find(control);
    if (sample == state.total_qc_sample_dict.end())
        return nullptr;
    const auto calls = sample->second.find(target);
    return calls == sample->second.end() ? nullptr : &calls->second;
}

TargetFindings examine_target(RunState &state, const QString &target)
{
    TargetFindings found;
    for (const QString &control : etalon_sample_set()) {
        const GenotypeCalls *calls = control_calls(state, control, target);
        if (!calls) {
            state.target_results_success_dict[target] = TARGET_FAILED_ON_QC;
            found.absent_flag = true;
            found.absent.append(control);
            continue;
        }
        const GenotypeCall expected = expected_control_call(control);
        for (const GenotypeCall call : *calls) {
            if (call == expected)
                continue;
            // One deviating call is enough to fail the target, even if the control's other calls
            // match. With calls {expected, NoCall, NoCall} a positive control fails it and is
            // listed once in out_of_range.
            state.target_results_success_dict[target] = TARGET_FAILED_ON_QC;
            found.deviation_flag = true;
            if (is_positive_control(control))
                add_once(call == GenotypeCall::NoCall ? found.out_of_range : found.wrong_genotype, control);
            else
                add_once(found.ntc, control);
        }
    }
    return found;
}

// Takes its own copy of the list, so sorting leaves the findings in visiting order.
QString sorted_and_quoted(QStringList controls)
{
    std::sort(controls.begin(), controls.end(), CodePointLess());
    return quote_and_join(controls, u", "_s);
}

void report_target(const TargetFindings &found, const QString &target, QList<StatusEvent> &events)
{
    const QString target_name = quote_and_join({targets_name_for_error_report().value(target)}, u", "_s);
    if (found.absent_flag) {
        // Absent controls keep their visiting order, so "NTC" comes last.
        events.append(StatusEvent{
            QC_SAMPLE_TARGET_ABSENT_ERROR, {}, {}, {}, quote_and_join(found.absent, u", "_s), target_name});
    }
    // A control with both a wrong genotype and a no-call among its wells is
    // reported for the wrong genotype only.
    QStringList out_of_range = found.out_of_range;
    // With wrong_genotype {A} and out_of_range {A, B}, only B stays here. The filter works on a
    // copy because `found` is const.
    out_of_range.removeIf([&](const QString &c) { return found.wrong_genotype.contains(c); });
    if (!found.deviation_flag)
        return;
    const std::pair<StatusCode, const QStringList *> lists[] = {
        {QC_PKO_SAMPLE_TARGET_DATA_ERROR, &found.wrong_genotype},
        {QC_PKO_RANGE_SAMPLE_TARGET_DATA_ERROR, &out_of_range},
        {QC_NTC_OKV_SAMPLE_TARGET_DATA_ERROR, &found.ntc},
    };
    // The order of `lists` is the order of the events, and an empty list produces none.
    for (const auto &[code, list] : lists) {
        if (!list->isEmpty())
            events.append(StatusEvent{code, {}, {}, {}, sorted_and_quoted(*list), target_name});
    }
}

} // namespace

ControlAnalysis analyze_control_template(RunState &state)
{
    ControlAnalysis analysis;
    for (const QString &target : get_sorted_target_list(state.target_set).value_or(QStringList())) {
        // A target that failed earlier keeps its status and gets no control events, but still
        // counts as failed below.
        if (target_status(state, target) != TARGET_SUCCESS)
            continue;
        report_target(examine_target(state, target), target, analysis.events);
    }

    // The verdict counts every target, those skipped above included.
    QStringList passed;
    QStringList failed;
    for (const auto &[target, status] : state.target_results_success_dict) {
        if (status == TARGET_SUCCESS)
            passed.append(target);
        else if (status == TARGET_FAILED_ON_QC || status == TARGET_FAILED_ON_LOAD)
            failed.append(target);
    }
    // A single passed target is enough for SUCCESS: with one passed and two failed, the
    // partial-failure event comes first, then the success event. With none passed, the failed
    // targets are not named in the summary.
    if (passed.isEmpty()) {
        analysis.events.append(StatusEvent{QC_SAMPLE_ALL_TARGET_ERROR});
        analysis.verdict = StatusEvent{QC_SAMPLE_ALL_TARGET_ERROR};
        return analysis;
    }
    if (!failed.isEmpty())
        analysis.events.append(StatusEvent{QC_PARTIALLY_UNSUCCESS, {}, {}, quoted_target_names(failed)});
    analysis.events.append(StatusEvent{QC_COMMON_SUCCESS, quoted_target_names(passed)});
    analysis.verdict = StatusEvent{SUCCESS};
    return analysis;
}

} // namespace viloris
