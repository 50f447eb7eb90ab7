#include "export/run_json.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_call.h"
#include "genotyping/call_explanation.h"
#include "platform/machine_number.h"
#include "platform/ordered_json.h"
#include "protocol/protocol_model.h"
#include "qc/control_table.h"

namespace viloris {

namespace {

void write_sample_calls(OrderedJson &json, const SampleCalls &store)
{
    json.begin_object();
    for (const auto &[sample, targets] : store) {
        json.key(sample).begin_object();
        // Targets in column order, whatever order the walk met them in.
        for (const QString &target : qc_table_columns_ordered_list()) {
            const auto calls = targets.find(target);
            if (calls == targets.end())
                continue;
            QStringList texts;
            for (const GenotypeCall call : calls->second)
                texts.append(call_text(call, target));
            json.key(target).string_array(texts);
        }
        json.end_object();
    }
    json.end_object();
}

void write_protocol(OrderedJson &json, const RunState &state)
{
    json.begin_array();
    if (state.LAST_ERROR == SUCCESS) {
        for (const ProtocolSection &section : protocol_sections(state)) {
            json.begin_object();
            json.key(u"research_set"_s).value(section.research_set);
            json.key(u"targets"_s).string_array(section.targets);
            json.key(u"rows"_s).begin_array();
            for (const QStringList &row : section.rows)
                json.string_array(row);
            json.end_array();
            json.end_object();
        }
    }
    json.end_array();
}

void write_explanation(OrderedJson &json, const CallExplanation &explanation)
{
    json.begin_object();
    json.key(u"target"_s).value(explanation.target);
    json.key(u"sample"_s).value(explanation.sample);
    json.key(u"ntc"_s).boolean(explanation.ntc);
    json.key(u"fam_rfu"_s).real(explanation.signal.fam_rfu);
    json.key(u"hex_rfu"_s).real(explanation.signal.hex_rfu);
    json.key(u"fam_cq"_s).real(explanation.signal.fam_cq);
    json.key(u"hex_cq"_s).real(explanation.signal.hex_cq);
    json.key(u"rfu_fraction"_s);
    if (explanation.ntc)
        json.null();
    else
        json.value(explanation.rfu_fraction);
    json.key(u"ratio"_s);
    if (explanation.ratio)
        json.real(*explanation.ratio);
    else
        json.null();
    json.key(u"cq_difference"_s).real(explanation.cq_difference);
    json.key(u"call"_s).value(call_text(explanation.call, explanation.target));
    json.key(u"rule"_s);
    if (explanation.deciding_rule)
        json.value(rule_id(*explanation.deciding_rule));
    else
        json.null();
    json.key(u"trials"_s).begin_array();
    for (const RuleTrial &trial : explanation.trials) {
        json.begin_object();
        json.key(u"rule"_s).value(rule_id(trial.rule));
        json.key(u"held"_s).boolean(trial.held);
        json.key(u"checks"_s).begin_array();
        for (const ConditionCheck &check : trial.checks) {
            json.begin_object();
            json.key(u"condition"_s).value(condition_id(check.condition));
            json.key(u"value"_s).real(check.value);
            json.key(u"relation"_s).value(relation_symbol(check.relation));
            json.key(u"limit"_s).real(check.limit);
            json.key(u"passed"_s).boolean(check.passed);
            json.end_object();
        }
        json.end_array();
        json.end_object();
    }
    json.end_array();
    json.key(u"text"_s).string_array(explanation_lines(explanation));
    json.end_object();
}

void write_notices(OrderedJson &json, const QList<LoadNotice> &notices)
{
    const auto text_or_null = [&](const QString &text) {
        if (text.isEmpty())
            json.null();
        else
            json.value(text);
    };
    json.begin_array();
    for (const LoadNotice &notice : notices) {
        json.begin_object();
        json.key(u"line"_s);
        if (notice.line > 0)
            json.value(static_cast<int>(notice.line));
        else
            json.null();
        json.key(u"well"_s);
        text_or_null(notice.well);
        json.key(u"sample"_s);
        text_or_null(notice.sample);
        json.key(u"kind"_s).value(notice_code(notice.kind));
        json.key(u"text"_s).value(notice_text(notice));
        json.end_object();
    }
    json.end_array();
}

// The checks across runs of an export, advice beside the analysis.
void write_history(OrderedJson &json, const Result<CrossRunFindings> &history)
{
    json.begin_object();
    if (!history) {
        json.key(u"error"_s).value(history.error().text);
        json.end_object();
        return;
    }
    json.key(u"identity"_s).begin_array();
    for (const IdentityFlag &flag : history->identity) {
        json.begin_object();
        json.key(u"sample"_s).value(flag.sample);
        json.key(u"target"_s).value(flag.target);
        json.key(u"call"_s).value(flag.call);
        json.key(u"earlier_call"_s).value(flag.earlier_call);
        json.key(u"earlier_run"_s).value(machine_integer(flag.earlier_run));
        json.key(u"earlier_file"_s).value(flag.earlier_file);
        json.key(u"earlier_recorded_at"_s).value(flag.earlier_recorded_at);
        json.end_object();
    }
    json.end_array();
    json.key(u"controls"_s).begin_array();
    for (const ControlFlag &flag : history->controls) {
        json.begin_object();
        json.key(u"target"_s).value(flag.target);
        json.key(u"control"_s);
        if (flag.control.isEmpty())
            json.null();
        else
            json.value(flag.control);
        json.key(u"metric"_s).value(metric_id(flag.metric));
        json.key(u"rule"_s).value(rule_info(flag.rule).name);
        json.key(u"points"_s).begin_array();
        for (const FlagPoint &point : flag.points) {
            json.begin_object();
            json.key(u"run"_s);
            // The run just analysed has no number of its own in the check.
            if (point.run_id == 0)
                json.null();
            else
                json.value(machine_integer(point.run_id));
            json.key(u"recorded_at"_s).value(point.recorded_at);
            json.key(u"file"_s).value(point.export_name);
            json.key(u"control"_s).value(point.control);
            json.key(u"value"_s).real(point.value);
            json.key(u"z"_s).real(point.z);
            json.end_object();
        }
        json.end_array();
        json.end_object();
    }
    json.end_array();
    json.key(u"texts"_s).string_array(finding_texts(*history));
    json.end_object();
}

} // namespace

QByteArray analysis_json(const RunOutcome &outcome, CallDetail detail,
                         const Result<CrossRunFindings> *history, const RunInterpretation *interpretation)
{
    const RunState &state = outcome.state;
    const PaneTexts panes = pane_texts(outcome);
    OrderedJson json;
    json.begin_object();
    json.key(u"file"_s).value(state.export_path);
    json.key(u"export_sha256"_s);
    if (const QByteArray sha256 = export_sha256(state); sha256.isEmpty())
        json.null();
    else
        json.value(QString::fromLatin1(sha256));
    json.key(u"last_error"_s).value(state.LAST_ERROR);
    json.key(u"io_error"_s);
    if (outcome.read_failure)
        json.value(read_failure_text(*outcome.read_failure));
    else
        json.null();
    json.key(u"samples_pane"_s).value(panes.samples);
    json.key(u"qc_pane"_s).value(panes.qc);

    json.key(u"targets"_s).begin_object();
    for (const QString &target : qc_table_columns_ordered_list()) {
        const auto status = state.target_results_success_dict.find(target);
        if (status != state.target_results_success_dict.end())
            json.key(target).value(status->second);
    }
    json.end_object();

    json.key(u"wells"_s).begin_object();
    for (const auto &[well, calls] : state.d_res) {
        // A well is called for the target of its first FAM reading.
        const auto fam = state.d_fam.find(well);
        if (!calls.isEmpty() && fam != state.d_fam.end() && !fam->second.isEmpty())
            json.key(well).value(call_text(calls.first(), fam->second.first().target));
    }
    json.end_object();

    json.key(u"samples"_s);
    write_sample_calls(json, state.total_sample_dict);
    json.key(u"controls"_s);
    write_sample_calls(json, state.total_qc_sample_dict);

    json.key(u"control_table"_s).begin_array();
    // The control table's cells as the window shows them.
    for (const QStringList &row : two_line_control_table_rows(control_table_rows(outcome)))
        json.string_array(row);
    json.end_array();

    json.key(u"protocol"_s);
    write_protocol(json, state);
    if (detail == CallDetail::Explained) {
        json.key(u"calls"_s).begin_object();
        for (const auto &[well, explanation] : outcome.explanations) {
            json.key(well);
            write_explanation(json, explanation);
        }
        json.end_object();
    }
    // Only an export with notices has the key, so that every other export's
    // object stays exactly as it always was.
    if (!outcome.notices.isEmpty()) {
        json.key(u"notices"_s);
        write_notices(json, outcome.notices);
    }
    if (history) {
        json.key(u"history"_s);
        write_history(json, *history);
    }
    if (interpretation)
        json.key(u"interpretation"_s).raw(interpretation_json(*interpretation));
    json.end_object();
    return json.bytes() + '\n';
}

} // namespace viloris
