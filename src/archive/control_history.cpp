// The control history and the checks across runs. Every value reaches SQL
// as a bound parameter; the statements are built from fixed fragments.
#include "archive/control_history.h"

#include "archive/archive_sql.h"
#include "archive/archive_texts.h"
#include "archive/record_hash.h"
#include "archive/server_deadline.h"
#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_call.h"
#include "catalogue/genotype_vocabulary.h"
#include "genotyping/call_explanation.h"
#include "platform/local_days.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

namespace viloris {

namespace {

// A run's first record of its export: an export analysed again is the run
// it was the first time.
const QString kFirstOfExport =
    u"NOT EXISTS (SELECT 1 FROM runs earlier WHERE earlier.export_sha256 = r.export_sha256 "
    u"AND earlier.id < r.id)"_s;

// Appends the rows of a query of control wells (run id, recorded_at,
// export_name, status, sample, the four readings; in run, then walk order)
// to `runs`.
void append_control_rows(QSqlQuery &query, QList<ControlRun> &runs)
{
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        if (runs.isEmpty() || runs.last().run_id != id) {
            ControlRun run;
            run.run_id = id;
            run.recorded_at = query.value(1).toString();
            run.export_name = query.value(2).toString();
            run.accepted = !query.value(3).isNull() && query.value(3).toInt() == TARGET_SUCCESS;
            runs.append(run);
        }
        const int control = control_index(query.value(4).toString());
        Q_ASSERT(control >= 0);
        runs.last().wells[static_cast<size_t>(control)].append(
            ControlReadings{query.value(5).toDouble(), query.value(6).toDouble(), query.value(7).toDouble(),
                            query.value(8).toDouble()});
    }
}

const QString kControlRows =
    u"SELECT r.id, r.recorded_at, r.export_name, t.status, w.sample, w.fam_rfu, w.hex_rfu, w.fam_cq, "
    u"w.hex_cq FROM runs r JOIN wells w ON w.run_id = r.id AND w.target = ? "
    u"LEFT JOIN run_targets t ON t.run_id = r.id AND t.target = w.target "
    u"WHERE w.sample IN (?, ?, ?, ?) AND "_s;

// The same rows for given runs. The runs are named first (CROSS JOIN, which
// SQLite takes as the order to join in, PostgreSQL as a plain join), so that
// each is found by its id and its controls' wells by (target, sample,
// run_id). Left to itself, SQLite with statistics (ANALYZE) reads a
// sample's few wells in a plate off the index and walks every control well
// of the target instead, all 100,000 runs of them: 42 ms a statement.
const QString kControlRowsOfRuns =
    u"SELECT r.id, r.recorded_at, r.export_name, t.status, w.sample, w.fam_rfu, w.hex_rfu, w.fam_cq, "
    u"w.hex_cq FROM runs r CROSS JOIN wells w "
    u"LEFT JOIN run_targets t ON t.run_id = r.id AND t.target = w.target "
    u"WHERE w.run_id = r.id AND w.target = ? AND w.sample IN (?, ?, ?, ?) AND "_s;

// The runs of `run_ids` (ascending) with the wells of the four controls for
// `target`. The ids go to the engine a few hundred at a time: both engines
// limit the values one statement may bind.
Result<QList<ControlRun>> control_runs_of(const QSqlDatabase &database, const QString &target,
                                          const QList<qint64> &run_ids)
{
    constexpr qsizetype kChunk = 500;
    QList<ControlRun> runs;
    for (qsizetype start = 0; start < run_ids.size(); start += kChunk) {
        const QList<qint64> chunk = run_ids.mid(start, kChunk);
        QStringList marks;
        for (qsizetype i = 0; i < chunk.size(); ++i)
            marks.append(u"?"_s);
        QSqlQuery query(database);
        query.setForwardOnly(true);
        if (!query.prepare(kControlRowsOfRuns + u"r.id IN ("_s + marks.join(u", "_s) +
                           u") ORDER BY r.id, w.walk_order"_s))
            return sql_failure(query.lastError());
        int index = 0;
        query.bindValue(index++, target);
        for (const QString &control : trend_controls())
            query.bindValue(index++, control);
        for (qint64 id : chunk)
            query.bindValue(index++, id);
        if (!query.exec())
            return sql_failure(query.lastError());
        append_control_rows(query, runs);
    }
    return runs;
}

// The ids a query gives in its first column.
Result<QList<qint64>> ids_from(QSqlQuery &query)
{
    QList<qint64> ids;
    while (query.next())
        ids.append(query.value(0).toLongLong());
    return ids;
}

// Runs in which `control` was tested for `target`, first record of each
// export, leaving out the export `except_sha256` (empty: none): the first
// `limit` in id order when `newest` is false, else the last `limit`.
// `accepted_only` keeps those where the target passed.
Result<QList<qint64>> tested_runs(const QSqlDatabase &database, const QString &target, const QString &control,
                                  const QString &except_sha256, bool accepted_only, bool newest, int limit)
{
    QString sql = u"SELECT DISTINCT w.run_id FROM wells w JOIN runs r ON r.id = w.run_id "_s;
    if (accepted_only)
        sql += u"JOIN run_targets t ON t.run_id = w.run_id AND t.target = w.target AND t.status = ? "_s;
    sql += u"WHERE w.target = ? AND w.sample = ? AND r.export_sha256 <> ? AND "_s + kFirstOfExport +
           (newest ? u" ORDER BY w.run_id DESC LIMIT ?"_s : u" ORDER BY w.run_id LIMIT ?"_s);
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return sql_failure(query.lastError());
    int index = 0;
    if (accepted_only)
        query.bindValue(index++, int(TARGET_SUCCESS));
    query.bindValue(index++, bindable(target));
    query.bindValue(index++, bindable(control));
    query.bindValue(index++, bindable(except_sha256));
    query.bindValue(index++, limit);
    if (!query.exec())
        return sql_failure(query.lastError());
    return ids_from(query);
}

// The accepted runs of `target` recorded on the local days from `from` to `to`.
Result<QList<qint64>> accepted_runs_between(const QSqlDatabase &database, const QString &target,
                                            const QString &except_sha256, const QDate &from, const QDate &to)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (Result<void> ran =
            run_query(query,
                      u"SELECT r.id FROM runs r JOIN run_targets t ON t.run_id = r.id AND t.target = ? AND "
                      u"t.status = ? "
                      u"WHERE r.recorded_at >= ? AND r.recorded_at < ? AND r.export_sha256 <> ? AND "_s +
                          kFirstOfExport + u" ORDER BY r.id"_s,
                      {target, int(TARGET_SUCCESS), local_day_start_stamp(from),
                       local_day_start_stamp(to.addDays(1)), except_sha256});
        !ran)
        return tl::unexpected(ran.error());
    return ids_from(query);
}

// Baseline settings are keyed by control and metric.
using ChoiceKey = std::pair<QString, QString>;
using Choices = std::map<ChoiceKey, BaselineChoice>;

// The last setting of each control and metric of `target`.
Result<Choices> baseline_choices(const QSqlDatabase &database, const QString &target)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (Result<void> ran =
            run_query(query,
                      u"SELECT control, metric, source, date_from, date_to, mean, sd FROM control_baselines "
                      u"WHERE target = ? ORDER BY id"_s,
                      {target});
        !ran)
        return tl::unexpected(ran.error());
    Choices choices;
    while (query.next()) {
        BaselineChoice choice;
        choice.source = baseline_source_for_id(query.value(2).toString()).value_or(BaselineSource::FirstRuns);
        if (!query.value(3).isNull())
            choice.from = QDate::fromString(query.value(3).toString(), Qt::ISODate);
        if (!query.value(4).isNull())
            choice.to = QDate::fromString(query.value(4).toString(), Qt::ISODate);
        choice.mean = query.value(5).toDouble();
        choice.sd = query.value(6).toDouble();
        choices[{query.value(0).toString(), query.value(1).toString()}] = choice;
    }
    return choices;
}

BaselineChoice choice_for(const Choices &choices, const QString &control, ControlMetric metric)
{
    const auto found = choices.find({control, metric_id(metric)});
    return found == choices.end() ? BaselineChoice{} : found->second;
}

bool known_target(const QString &target)
{
    return targets_name_for_error_report().contains(target);
}

// The controls of `target` in the run just loaded, from the very
// explanation its calls came from.
std::optional<ControlRun> loaded_control_run(const RunOutcome &outcome, const CallExplanations &calls,
                                             const QString &target)
{
    ControlRun run;
    run.recorded_at = outcome.analysed_at.toUTC().toString(Qt::ISODateWithMs);
    run.export_name = QFileInfo(outcome.state.export_path).fileName();
    run.accepted = target_status(outcome.state, target) == TARGET_SUCCESS;
    bool any = false;
    for (const auto &[well, explanation] : calls) {
        const int control = control_index(explanation.sample);
        if (explanation.target != target || control < 0)
            continue;
        run.wells[static_cast<size_t>(control)].append(
            ControlReadings{explanation.signal.fam_rfu, explanation.signal.hex_rfu, explanation.signal.fam_cq,
                            explanation.signal.hex_cq});
        any = true;
    }
    if (!any)
        return std::nullopt;
    return run;
}

// The run's history of `target` that the check needs: for each control its
// last CHECK_LOOKBACK runs (newest first in the archive, here in id order)
// and the runs its baseline is drawn from.
constexpr int CHECK_LOOKBACK = 20;

struct CheckHistory {
    QList<ControlRun> recent;   // the series the rules look back over
    QList<ControlRun> baseline; // every run a baseline may be drawn from
};

Result<CheckHistory> check_history(const QSqlDatabase &database, const QString &target,
                                   const QString &except_sha256, const Choices &choices)
{
    QSet<qint64> recent_ids;
    QSet<qint64> baseline_ids;
    for (const QString &control : trend_controls()) {
        const Result<QList<qint64>> recent =
            tested_runs(database, target, control, except_sha256, false, true, CHECK_LOOKBACK);
        if (!recent)
            return tl::unexpected(recent.error());
        recent_ids.unite(QSet<qint64>(recent->begin(), recent->end()));
        bool first_runs = false;
        for (ControlMetric metric : ALL_CONTROL_METRICS) {
            const BaselineChoice choice = choice_for(choices, control, metric);
            if (choice.source == BaselineSource::FirstRuns)
                first_runs = true;
            if (choice.source != BaselineSource::DateRange || !choice.from || !choice.to)
                continue;
            const Result<QList<qint64>> range =
                accepted_runs_between(database, target, except_sha256, *choice.from, *choice.to);
            if (!range)
                return tl::unexpected(range.error());
            baseline_ids.unite(QSet<qint64>(range->begin(), range->end()));
        }
        if (!first_runs)
            continue;
        const Result<QList<qint64>> first =
            tested_runs(database, target, control, except_sha256, true, false, BASELINE_RUNS);
        if (!first)
            return tl::unexpected(first.error());
        baseline_ids.unite(QSet<qint64>(first->begin(), first->end()));
    }
    const auto sorted = [](const QSet<qint64> &ids) {
        QList<qint64> list(ids.begin(), ids.end());
        std::sort(list.begin(), list.end());
        return list;
    };
    CheckHistory history;
    Result<QList<ControlRun>> recent = control_runs_of(database, target, sorted(recent_ids));
    if (!recent)
        return tl::unexpected(recent.error());
    history.recent = std::move(*recent);
    Result<QList<ControlRun>> baseline = control_runs_of(database, target, sorted(baseline_ids));
    if (!baseline)
        return tl::unexpected(baseline.error());
    history.baseline = std::move(*baseline);
    return history;
}

// The findings of one target's rules: the rejection rules that the run
// just loaded (the series' last run) breaks.
void add_control_flags(QList<ControlFlag> &flags, const QString &target, ControlMetric metric,
                       const QList<TrendRun> &series, const std::array<Baseline, CONTROL_COUNT> &baselines)
{
    const int last = static_cast<int>(series.size()) - 1;
    for (const RuleBreak &found : westgard_breaks(series, baselines)) {
        if (found.run != last || !rule_info(found.rule).rejects)
            continue;
        ControlFlag flag{target,
                         found.control >= 0 ? trend_controls().at(found.control) : QString(),
                         metric,
                         found.rule,
                         {}};
        for (const RulePoint &point : found.points) {
            const TrendRun &run = series[point.run];
            const double value = *run.values[static_cast<size_t>(point.control)];
            flag.points.append(FlagPoint{run.run_id, run.recorded_at, run.export_name,
                                         trend_controls().at(point.control), value,
                                         z_score(value, baselines[static_cast<size_t>(point.control)])});
        }
        flags.append(flag);
    }
}

// The earlier genotypes of the run's test samples, a few hundred names to
// a statement: one round trip for a plate, which counts on a server. The
// target's status is looked up for each well found, by its key (run and
// target): with run_targets joined instead, PostgreSQL, guessing more wells
// for a plate's names than there are, hashed the whole table or started
// parallel workers, 12 to 28 ms at 100,000 runs instead of 1.
Result<QList<EarlierCall>> earlier_calls(const QSqlDatabase &database, const RunState &state,
                                         const QString &except_sha256)
{
    constexpr qsizetype kChunk = 500;
    QStringList samples;
    for (const auto &[sample, targets] : state.total_sample_dict)
        samples.append(sample);
    QList<EarlierCall> calls;
    for (qsizetype start = 0; start < samples.size(); start += kChunk) {
        const QStringList chunk = samples.mid(start, kChunk);
        QSqlQuery query(database);
        query.setForwardOnly(true);
        if (!query.prepare(
                u"SELECT w.sample, w.target, w.call_text, r.id, r.recorded_at, r.export_name, w.call_code "
                u"FROM wells w JOIN runs r ON r.id = w.run_id "
                u"WHERE (SELECT t.status FROM run_targets t WHERE t.run_id = w.run_id AND t.target = "
                u"w.target) = ? "
                u"AND w.sample IN ("_s +
                QStringList(chunk.size(), u"?"_s).join(u", "_s) + u") AND r.export_sha256 <> ? AND "_s +
                kFirstOfExport + u" ORDER BY r.id, w.walk_order"_s))
            return sql_failure(query.lastError());
        int index = 0;
        query.bindValue(index++, int(TARGET_SUCCESS));
        for (const QString &sample : chunk)
            query.bindValue(index++, bindable(sample));
        query.bindValue(index++, bindable(except_sha256));
        if (!query.exec())
            return sql_failure(query.lastError());
        while (query.next()) {
            calls.append(EarlierCall{
                query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                query.value(3).toLongLong(), query.value(4).toString(), query.value(5).toString(),
                call_of_stored(query.value(6), query.value(1).toString(), query.value(2).toString())});
        }
    }
    return calls;
}

} // namespace

Result<QList<ControlRun>> control_history(const RunArchive &archive, const QString &target)
{
    return within_server_limit(
        archive.connection().database(), ARCHIVE_PG_READ_LIMIT, [&]() -> Result<QList<ControlRun>> {
            QSqlQuery query(archive.connection().database());
            query.setForwardOnly(true);
            if (Result<void> ran =
                    run_query(query, kControlRows + kFirstOfExport + u" ORDER BY r.id, w.walk_order"_s,
                              {target, trend_controls()[0], trend_controls()[1], trend_controls()[2],
                               trend_controls()[3]});
                !ran)
                return tl::unexpected(ran.error());
            QList<ControlRun> runs;
            append_control_rows(query, runs);
            return runs;
        });
}

Result<BaselineChoice> baseline_choice(const RunArchive &archive, const QString &target,
                                       const QString &control, ControlMetric metric)
{
    return within_server_limit(
        archive.connection().database(), ARCHIVE_PG_READ_LIMIT, [&]() -> Result<BaselineChoice> {
            const Result<Choices> choices = baseline_choices(archive.connection().database(), target);
            if (!choices)
                return tl::unexpected(choices.error());
            return choice_for(*choices, control, metric);
        });
}

Result<void> set_baseline_choice(RunArchive &archive, const QString &target, const QString &control,
                                 ControlMetric metric, const BaselineChoice &choice,
                                 const RecordContext &context)
{
    if (!known_target(target))
        return failure(BASELINE_UNKNOWN_TARGET.arg(target));
    if (control_index(control) < 0)
        return failure(BASELINE_UNKNOWN_CONTROL.arg(control));
    if (choice.source == BaselineSource::DateRange &&
        (!choice.from || !choice.to || *choice.from > *choice.to))
        return failure(BASELINE_BAD_RANGE);
    if (choice.source == BaselineSource::Entered &&
        (!std::isfinite(choice.mean) || !std::isfinite(choice.sd) || !(choice.sd > 0.0)))
        return failure(BASELINE_BAD_VALUES);
    return within_server_limit(
        archive.connection().database(), ARCHIVE_PG_RECORD_LIMIT, [&]() -> Result<void> {
            const QSqlDatabase database = archive.connection().database();
            if (Result<void> begun = begin_write(database); !begun)
                return begun;
            const auto failed = [&](const Error &error) {
                roll_back(database);
                return tl::unexpected(error);
            };
            QSqlQuery next(database);
            if (Result<void> ran = run_query(next, u"SELECT COALESCE(MAX(id), 0) FROM control_baselines"_s);
                !ran)
                return failed(ran.error());
            next.next();
            const qint64 id = next.value(0).toLongLong() + 1;
            next.finish();
            // The baseline is the chain's next link, stamped as every
            // record is.
            const Result<ChainHead> head = chain_head(database);
            if (!head)
                return failed(head.error());
            const Result<RecordStamp> stamp = stamp_now(database);
            if (!stamp)
                return failed(stamp.error());
            ChainedBaseline link;
            link.chain_id = head->id + 1;
            link.target = target;
            link.control = control;
            link.metric = metric_id(metric);
            link.source = baseline_source_id(choice.source);
            if (choice.source == BaselineSource::DateRange) {
                link.date_from = choice.from->toString(Qt::ISODate);
                link.date_to = choice.to->toString(Qt::ISODate);
            }
            if (choice.source == BaselineSource::Entered) {
                link.mean = choice.mean;
                link.sd = choice.sd;
            }
            link.set_at = iso_time(context.recorded_at);
            link.workstation = context.workstation;
            link.os_user = context.os_user;
            link.previous_hash = head->hash;
            link.stamp = *stamp;
            link.record_hash = sha256_hex(baseline_canonical_form(link));
            const auto optional = [](const auto &value) { return value ? QVariant(*value) : QVariant(); };
            QSqlQuery insert(database);
            if (Result<void> ran = run_query(
                    insert,
                    u"INSERT INTO control_baselines (id, target, control, metric, source, date_from, "
                    u"date_to, mean, sd, set_at, workstation, os_user, chain_id, previous_hash, record_hash, "
                    u"stamped_at, db_user, client_addr) "
                    u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                    {id, target, control, link.metric, link.source, optional(link.date_from),
                     optional(link.date_to), optional(link.mean), optional(link.sd), link.set_at,
                     link.workstation, link.os_user, link.chain_id, link.previous_hash, link.record_hash,
                     link.stamp->at, link.stamp->db_user, link.stamp->client});
                !ran)
                return failed(ran.error());
            return commit(database);
        });
}

Baseline resolve_baseline(const BaselineChoice &choice, const QList<ControlRun> &history, int control,
                          ControlMetric metric)
{
    if (choice.source == BaselineSource::Entered)
        return entered_baseline(choice.mean, choice.sd);
    QList<double> values;
    int runs = 0;
    for (const ControlRun &run : history) {
        const QList<ControlReadings> &wells = run.wells[static_cast<size_t>(control)];
        if (!run.accepted || wells.isEmpty())
            continue;
        if (choice.source == BaselineSource::DateRange) {
            const QDate day = local_day_of(run.recorded_at);
            if (!choice.from || !choice.to || day < *choice.from || day > *choice.to)
                continue;
        } else if (runs == BASELINE_RUNS) {
            break;
        }
        // The first runs are counted by the control's being tested, so that
        // every metric of a control has the same runs behind it; a run
        // without a value of this metric leaves the baseline a value short.
        ++runs;
        if (const std::optional<double> value = run_metric_value(metric, wells))
            values.append(*value);
    }
    Baseline baseline = baseline_of(values, choice.source);
    if (choice.source == BaselineSource::DateRange) {
        baseline.from = choice.from;
        baseline.to = choice.to;
    }
    return baseline;
}

Result<TrendChartModel> archive_trend_chart(const RunArchive &archive, const QString &target,
                                            const QString &control, ControlMetric metric,
                                            std::optional<QDate> from, std::optional<QDate> to)
{
    return within_server_limit(
        archive.connection().database(), ARCHIVE_PG_READ_LIMIT, [&]() -> Result<TrendChartModel> {
            const int index = control_index(control);
            if (!known_target(target))
                return failure(BASELINE_UNKNOWN_TARGET.arg(target));
            if (index < 0)
                return failure(BASELINE_UNKNOWN_CONTROL.arg(control));
            const Result<QList<ControlRun>> history = control_history(archive, target);
            if (!history)
                return tl::unexpected(history.error());
            const Result<Choices> choices = baseline_choices(archive.connection().database(), target);
            if (!choices)
                return tl::unexpected(choices.error());
            std::array<Baseline, CONTROL_COUNT> baselines;
            for (int each = 0; each < CONTROL_COUNT; ++each) {
                baselines[static_cast<size_t>(each)] = resolve_baseline(
                    choice_for(*choices, trend_controls().at(each), metric), *history, each, metric);
            }
            return trend_chart_model(target, index, metric, trend_runs(*history, metric), baselines, from,
                                     to);
        });
}

namespace {

// The Westgard findings of the loaded run's controls of one target, over
// each metric, against the target's history and baselines.
void add_target_flags(CrossRunFindings &findings, const QString &target, const ControlRun &loaded,
                      const Choices &choices, const CheckHistory &history)
{
    QList<ControlRun> recent = history.recent;
    recent.append(loaded);
    for (ControlMetric metric : ALL_CONTROL_METRICS) {
        std::array<Baseline, CONTROL_COUNT> baselines;
        for (int control = 0; control < CONTROL_COUNT; ++control) {
            baselines[static_cast<size_t>(control)] = resolve_baseline(
                choice_for(choices, trend_controls().at(control), metric), history.baseline, control, metric);
        }
        const QList<TrendRun> series = trend_runs(recent, metric);
        // The loaded run is the series' last only when it has a value of
        // this metric.
        if (series.isEmpty() || series.last().run_id != 0)
            continue;
        add_control_flags(findings.controls, target, metric, series, baselines);
    }
}

} // namespace

Result<CrossRunFindings> check_run_against_archive(const RunArchive &archive, const RunOutcome &outcome)
{
    return within_server_limit(
        archive.connection().database(), ARCHIVE_PG_READ_LIMIT, [&]() -> Result<CrossRunFindings> {
            CrossRunFindings findings;
            if (!run_was_genotyped(outcome.state))
                return findings;
            const QSqlDatabase database = archive.connection().database();
            const QString sha256 = QString::fromLatin1(export_sha256(outcome.state));
            // One state of the archive for the whole check.
            if (Result<void> begun = begin_read(database); !begun)
                return tl::unexpected(begun.error());
            const auto done = [&](Result<CrossRunFindings> result) {
                roll_back(database);
                return result;
            };

            const Result<QList<EarlierCall>> earlier = earlier_calls(database, outcome.state, sha256);
            if (!earlier)
                return done(tl::unexpected(earlier.error()));
            findings.identity = identity_flags(outcome.state, *earlier);

            const CallExplanations &calls = outcome.explanations;
            for (const QString &target : outcome.state.target_set) {
                const std::optional<ControlRun> loaded = loaded_control_run(outcome, calls, target);
                if (!loaded)
                    continue;
                const Result<Choices> choices = baseline_choices(database, target);
                if (!choices)
                    return done(tl::unexpected(choices.error()));
                const Result<CheckHistory> history = check_history(database, target, sha256, *choices);
                if (!history)
                    return done(tl::unexpected(history.error()));
                add_target_flags(findings, target, *loaded, *choices, *history);
            }
            return done(findings);
        });
}

} // namespace viloris
