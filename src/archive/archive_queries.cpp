// The archive's reads: lists, one run, a sample's history, the chain's
// check. Every value reaches SQL as a bound parameter.
#include "archive/archive_sql.h"
#include "archive/archive_texts.h"
#include "archive/record_hash.h"
#include "archive/run_archive.h"
#include "archive/server_deadline.h"
#include "platform/local_days.h"
#include "protocol/results_table.h"

#include <QDate>

namespace viloris {

QString run_columns()
{
    return u"id, recorded_at, export_name, instrument, last_error, workstation, os_user"_s;
}

RunSummary run_summary_of(const QSqlQuery &query)
{
    RunSummary summary;
    summary.id = query.value(0).toLongLong();
    summary.recorded_at = query.value(1).toString();
    summary.export_name = query.value(2).toString();
    if (!query.value(3).isNull())
        summary.instrument = query.value(3).toString();
    summary.last_error = query.value(4).toInt();
    summary.workstation = query.value(5).toString();
    summary.os_user = query.value(6).toString();
    return summary;
}

namespace {

Result<QList<StoredTarget>> targets_of(const QSqlDatabase &database, qint64 run_id)
{
    QSqlQuery query(database);
    if (Result<void> ran = run_query(
            query, u"SELECT target, status FROM run_targets WHERE run_id = ? ORDER BY target"_s, {run_id});
        !ran)
        return tl::unexpected(ran.error());
    QList<StoredTarget> targets;
    while (query.next())
        targets.append(StoredTarget{query.value(0).toString(), query.value(1).toInt()});
    return targets;
}

Result<QList<StoredWell>> wells_of(const QSqlDatabase &database, qint64 run_id)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (Result<void> ran =
            run_query(query,
                      u"SELECT well, target, sample, fam_rfu, hex_rfu, fam_cq, hex_cq, call_text, "
                      u"deciding_rule, call_code FROM wells WHERE run_id = ? ORDER BY walk_order"_s,
                      {run_id});
        !ran)
        return tl::unexpected(ran.error());
    QList<StoredWell> wells;
    while (query.next()) {
        wells.append(
            StoredWell{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                       query.value(3).toDouble(), query.value(4).toDouble(), query.value(5).toDouble(),
                       query.value(6).toDouble(), query.value(7).toString(), query.value(8).toString(),
                       call_of_stored(query.value(9), query.value(1).toString(), query.value(7).toString())});
    }
    return wells;
}

// The archive's stamp in the three columns from `first` on; absent for a
// record written before there were any.
std::optional<RecordStamp> stamp_of(const QSqlQuery &query, int first)
{
    if (query.value(first).isNull())
        return std::nullopt;
    return RecordStamp{query.value(first).toString(), query.value(first + 1).toString(),
                       query.value(first + 2).toString()};
}

// A run with everything stored, and the export BLOB as it is stored.
struct RunRow {
    StoredRun run;
    QByteArray blob;
};

// The run's interpretation, and whether it was recorded before the archive
// stored them.
Result<void> read_interpretation(const QSqlDatabase &database, StoredRun &run)
{
    QSqlQuery query(database);
    if (Result<void> ran = run_query(query,
                                     u"SELECT knowledge_base, interpretation, interpretation_sha256 "
                                     u"FROM run_interpretations WHERE run_id = ? AND run_record_hash = ?"_s,
                                     {run.summary.id, run.record_hash});
        !ran)
        return ran;
    if (query.next())
        run.interpretation = StoredInterpretation{query.value(0).toString(), query.value(1).toByteArray(),
                                                  query.value(2).toString()};
    QSqlQuery since(database);
    if (Result<void> ran = run_query(since, u"SELECT first_run FROM interpretations_since"_s); !ran)
        return ran;
    // Without its row nothing says the run is older: it is taken as one
    // that should have an interpretation.
    run.recorded_before_interpretations = since.next() && run.summary.id < since.value(0).toLongLong();
    return {};
}

Result<std::optional<RunRow>> run_row(const QSqlDatabase &database, qint64 id)
{
    QSqlQuery query(database);
    if (Result<void> ran = run_query(
            query,
            u"SELECT "_s + run_columns() +
                u", program_version, export_path, export_sha256, export_bytes, "
                u"previous_hash, record_hash, drained_at, stamped_at, db_user, client_addr FROM runs "
                u"WHERE id = ?"_s,
            {id});
        !ran)
        return tl::unexpected(ran.error());
    if (!query.next())
        return std::optional<RunRow>();
    RunRow row;
    row.run.summary = run_summary_of(query);
    row.run.program_version = query.value(7).toString();
    row.run.export_path = query.value(8).toString();
    row.run.export_sha256 = query.value(9).toString();
    row.blob = query.value(10).toByteArray();
    row.run.previous_hash = query.value(11).toString();
    row.run.record_hash = query.value(12).toString();
    if (!query.value(13).isNull())
        row.run.drained_at = query.value(13).toString();
    row.run.stamp = stamp_of(query, 14);
    query.finish();
    Result<QList<StoredTarget>> targets = targets_of(database, id);
    if (!targets)
        return tl::unexpected(targets.error());
    row.run.targets = std::move(*targets);
    Result<QList<StoredWell>> wells = wells_of(database, id);
    if (!wells)
        return tl::unexpected(wells.error());
    row.run.wells = std::move(*wells);
    return std::optional<RunRow>(std::move(row));
}

StoredProtocol protocol_of(const QSqlQuery &query)
{
    StoredProtocol stored;
    stored.id = query.value(0).toLongLong();
    stored.run_id = query.value(1).toLongLong();
    stored.protocol.kind =
        query.value(2).toString() == u"per-sample"_s ? ProtocolKind::PerSample : ProtocolKind::AllSamples;
    stored.protocol.path = query.value(3).toString();
    stored.protocol.operator_name = query.value(4).toString();
    stored.protocol.study_date = query.value(5).toString();
    stored.protocol.pdf_sha256 = query.value(6).toString();
    stored.recorded_at = query.value(7).toString();
    stored.previous_hash = query.value(8).toString();
    stored.record_hash = query.value(9).toString();
    if (!query.value(10).isNull())
        stored.drained_at = query.value(10).toString();
    stored.stamp = stamp_of(query, 11);
    return stored;
}

const QString kProtocolColumns =
    u"id, run_id, kind, path, operator_name, study_date, pdf_sha256, recorded_at, "
    u"previous_hash, record_hash, drained_at, stamped_at, db_user, client_addr"_s;

// One record of the chain as found: its stored hashes and the hash its
// fields give now.
struct ChainLink {
    QString kind; // "анализ" or "протокол", for the message
    QString previous_hash;
    QString record_hash;
    QString computed_hash;
};

Result<ChainLink> run_link(const QSqlDatabase &database, qint64 id)
{
    Result<std::optional<RunRow>> row = run_row(database, id);
    if (!row)
        return tl::unexpected(row.error());
    // The id came from the table a moment ago, in the same read.
    Q_ASSERT(row->has_value());
    const StoredRun &run = (*row)->run;
    return ChainLink{u"анализ"_s, run.previous_hash, run.record_hash,
                     sha256_hex(run_canonical_form(run, sha256_hex((*row)->blob)))};
}

Result<ChainLink> protocol_link(const QSqlDatabase &database, qint64 id)
{
    QSqlQuery query(database);
    if (Result<void> ran =
            run_query(query, u"SELECT "_s + kProtocolColumns + u" FROM protocols WHERE id = ?"_s, {id});
        !ran)
        return tl::unexpected(ran.error());
    if (!query.next())
        return sql_failure(query.lastError());
    const StoredProtocol stored = protocol_of(query);
    return ChainLink{u"протокол"_s, stored.previous_hash, stored.record_hash,
                     sha256_hex(protocol_canonical_form(stored))};
}

Result<ChainLink> baseline_link(const QSqlDatabase &database, qint64 chain_id)
{
    QSqlQuery query(database);
    if (Result<void> ran = run_query(query,
                                     u"SELECT target, control, metric, source, date_from, date_to, mean, sd, "
                                     u"set_at, workstation, os_user, previous_hash, record_hash, stamped_at, "
                                     u"db_user, client_addr FROM control_baselines WHERE chain_id = ?"_s,
                                     {chain_id});
        !ran)
        return tl::unexpected(ran.error());
    if (!query.next())
        return sql_failure(query.lastError());
    const auto text = [&](int column) {
        return query.value(column).isNull() ? std::nullopt
                                            : std::optional<QString>(query.value(column).toString());
    };
    const auto real = [&](int column) {
        return query.value(column).isNull() ? std::nullopt
                                            : std::optional<double>(query.value(column).toDouble());
    };
    ChainedBaseline baseline{chain_id,
                             query.value(0).toString(),
                             query.value(1).toString(),
                             query.value(2).toString(),
                             query.value(3).toString(),
                             text(4),
                             text(5),
                             real(6),
                             real(7),
                             query.value(8).toString(),
                             query.value(9).toString(),
                             query.value(10).toString(),
                             query.value(11).toString(),
                             query.value(12).toString(),
                             stamp_of(query, 13)};
    return ChainLink{u"базовые значения"_s, baseline.previous_hash, baseline.record_hash,
                     sha256_hex(baseline_canonical_form(baseline))};
}

// The numbers between the record before (`previous_id`) and this one that
// no record holds, or this record's number held twice.
void check_number(ChainReport &report, qint64 previous_id, qint64 id, ChainTable table, const QString &kind)
{
    if (id == previous_id) {
        report.breaks.append(ChainBreak{table, id, CHAIN_NUMBER_TWICE.arg(QString::number(id), kind)});
        return;
    }
    if (id == previous_id + 2) {
        report.gaps.append(
            ChainGap{id - 1, id - 1,
                     CHAIN_NUMBER_MISSING.arg(QString::number(id - 1), QString::number(previous_id),
                                              QString::number(id))});
        return;
    }
    if (id > previous_id + 2) {
        report.gaps.append(
            ChainGap{previous_id + 1, id - 1,
                     CHAIN_NUMBERS_MISSING.arg(QString::number(previous_id + 1), QString::number(id - 1),
                                               QString::number(previous_id), QString::number(id))});
    }
}

} // namespace

Result<QList<RunSummary>> RunArchive::list_runs(const RunFilter &filter) const
{
    return within_server_limit(
        connection().database(), ARCHIVE_PG_READ_LIMIT, [&]() -> Result<QList<RunSummary>> {
            // The statement is built from fixed fragments only; the values are bound.
            // The last column counts the run's targets that did not pass.
            QString sql = u"SELECT "_s + run_columns() +
                          u", (SELECT COUNT(*) FROM run_targets WHERE run_targets.run_id = runs.id "
                          u"AND run_targets.status <> %1) FROM runs WHERE 1 = 1"_s.arg(int(TARGET_SUCCESS));
            QVariantList values;
            // recorded_at is UTC text, which sorts as the times do; the days are
            // local, so their bounds are the UTC stamps of their starts.
            if (filter.from) {
                sql += u" AND recorded_at >= ?"_s;
                values.append(local_day_start_stamp(*filter.from));
            }
            if (filter.to) {
                sql += u" AND recorded_at < ?"_s;
                values.append(local_day_start_stamp(filter.to->addDays(1)));
            }
            if (filter.target) {
                sql +=
                    u" AND EXISTS (SELECT 1 FROM run_targets t WHERE t.run_id = runs.id AND t.target = ?)"_s;
                values.append(*filter.target);
            }
            if (filter.sample) {
                sql += u" AND EXISTS (SELECT 1 FROM wells w WHERE w.run_id = runs.id AND w.sample = ?)"_s;
                values.append(*filter.sample);
            }
            sql += u" ORDER BY id"_s;
            QSqlQuery query(connection().database());
            query.setForwardOnly(true);
            if (!query.prepare(sql))
                return sql_failure(query.lastError());
            for (int index = 0; index < values.size(); ++index)
                query.bindValue(index, bindable(values[index]));
            if (!query.exec())
                return sql_failure(query.lastError());
            QList<RunSummary> runs;
            while (query.next()) {
                RunSummary summary = run_summary_of(query);
                summary.targets_not_passed = query.value(7).toInt();
                runs.append(summary);
            }
            return runs;
        });
}

Result<StoredRun> RunArchive::run(qint64 id) const
{
    return within_server_limit(connection().database(), ARCHIVE_PG_READ_LIMIT, [&]() -> Result<StoredRun> {
        Result<std::optional<RunRow>> row = run_row(connection().database(), id);
        if (!row)
            return tl::unexpected(row.error());
        if (!row->has_value())
            return failure(ARCHIVE_NO_RUN.arg(QString::number(id)));
        StoredRun run = std::move((*row)->run);
        run.export_bytes = qUncompress((*row)->blob);
        if (Result<void> read = read_interpretation(connection().database(), run); !read)
            return tl::unexpected(read.error());
        return run;
    });
}

Result<QList<SampleCall>> RunArchive::sample_history(const QString &sample) const
{
    return within_server_limit(
        connection().database(), ARCHIVE_PG_READ_LIMIT, [&]() -> Result<QList<SampleCall>> {
            QSqlQuery query(connection().database());
            query.setForwardOnly(true);
            if (Result<void> ran = run_query(
                    query,
                    u"SELECT r.id, r.recorded_at, r.export_name, w.target, w.well, w.call_text, "
                    u"t.status, r.last_error, w.call_code FROM wells w JOIN runs r ON r.id = w.run_id "
                    u"LEFT JOIN run_targets t ON t.run_id = w.run_id AND t.target = w.target "
                    u"WHERE w.sample = ? ORDER BY r.id, w.walk_order"_s,
                    {sample});
                !ran)
                return tl::unexpected(ran.error());
            QList<SampleCall> calls;
            while (query.next()) {
                SampleCall call{query.value(0).toLongLong(), query.value(1).toString(),
                                query.value(2).toString(),   query.value(3).toString(),
                                query.value(4).toString(),   query.value(5).toString()};
                // Every called well's target has a status row; a file changed by
                // hand may lack it, and then nothing says the target passed.
                call.target_status = query.value(6).isNull()
                                         ? TARGET_NOT_ANALYZED
                                         : static_cast<TargetStatus>(query.value(6).toInt());
                call.last_error = query.value(7).toInt();
                call.reported = target_reported(call.target_status, call.last_error);
                call.call_code = call_of_stored(query.value(8), call.target, call.call);
                calls.append(call);
            }
            return calls;
        });
}

QString sample_call_qc_text(const SampleCall &call)
{
    switch (call.target_status) {
    case TARGET_SUCCESS:
        return call.reported ? SAMPLE_CALL_QC_PASSED : SAMPLE_CALL_QC_RUN_FAILED;
    case TARGET_FAILED_ON_QC:
        return SAMPLE_CALL_QC_FAILED;
    case TARGET_FAILED_ON_LOAD:
        return SAMPLE_CALL_QC_FAILED_ON_LOAD;
    case TARGET_NOT_ANALYZED:
        break;
    }
    return SAMPLE_CALL_QC_NOT_ANALYZED;
}

Result<QList<StoredProtocol>> RunArchive::protocols_of_run(qint64 run_id) const
{
    return within_server_limit(
        connection().database(), ARCHIVE_PG_READ_LIMIT, [&]() -> Result<QList<StoredProtocol>> {
            QSqlQuery query(connection().database());
            if (Result<void> ran = run_query(query,
                                             u"SELECT "_s + kProtocolColumns +
                                                 u" FROM protocols WHERE run_id = ? ORDER BY id"_s,
                                             {run_id});
                !ran)
                return tl::unexpected(ran.error());
            QList<StoredProtocol> protocols;
            while (query.next())
                protocols.append(protocol_of(query));
            return protocols;
        });
}

Result<QList<StoredDelivery>> RunArchive::deliveries_of_run(qint64 run_id) const
{
    return within_server_limit(
        connection().database(), ARCHIVE_PG_READ_LIMIT, [&]() -> Result<QList<StoredDelivery>> {
            QSqlQuery query(connection().database());
            if (Result<void> ran = run_query(
                    query,
                    u"SELECT id, run_id, run_record_hash, format, document, channel, destination, sha256, "
                    u"ack_code, stamped_at, db_user, client_addr FROM deliveries WHERE run_id = ? ORDER BY id"_s,
                    {run_id});
                !ran)
                return tl::unexpected(ran.error());
            QList<StoredDelivery> deliveries;
            while (query.next()) {
                StoredDelivery stored;
                stored.id = query.value(0).toLongLong();
                stored.run_id = query.value(1).toLongLong();
                stored.run_record_hash = query.value(2).toString();
                stored.delivery = DeliveryRecord{query.value(3).toString(), query.value(4).toString(),
                                                 query.value(5).toString(), query.value(6).toString(),
                                                 query.value(7).toString(), query.value(8).toString()};
                stored.stamp = RecordStamp{query.value(9).toString(), query.value(10).toString(),
                                           query.value(11).toString()};
                deliveries.append(std::move(stored));
            }
            return deliveries;
        });
}

Result<std::optional<StoredProtocol>> RunArchive::protocol_with_pdf_sha256(const QString &sha256) const
{
    // No index on pdf_sha256: a laboratory records one or two protocols a
    // run, and a verification is a person's question, not a hot path.
    QSqlQuery query(connection().database());
    if (Result<void> ran = run_query(
            query, u"SELECT "_s + kProtocolColumns + u" FROM protocols WHERE pdf_sha256 = ? ORDER BY id"_s,
            {sha256});
        !ran)
        return tl::unexpected(ran.error());
    if (!query.next())
        return std::optional<StoredProtocol>();
    return std::optional<StoredProtocol>(protocol_of(query));
}

bool protocol_record_holds(const StoredProtocol &protocol)
{
    return sha256_hex(protocol_canonical_form(protocol)) == protocol.record_hash;
}

Result<QList<RecordedRun>> RunArchive::runs_of_export(const QString &export_sha256,
                                                      const QString &record_identity) const
{
    return within_server_limit(
        connection().database(), ARCHIVE_PG_READ_LIMIT, [&]() -> Result<QList<RecordedRun>> {
            QSqlQuery query(connection().database());
            if (Result<void> ran = run_query(query,
                                             u"SELECT id, recorded_at, workstation, os_user, export_sha256, "
                                             u"record_identity FROM runs "
                                             u"WHERE export_sha256 = ? OR record_identity = ? ORDER BY id"_s,
                                             {export_sha256, record_identity});
                !ran)
                return tl::unexpected(ran.error());
            QList<RecordedRun> runs;
            while (query.next())
                runs.append(RecordedRun{query.value(0).toLongLong(), query.value(1).toString(),
                                        query.value(2).toString(), query.value(3).toString(),
                                        query.value(4).toString(), query.value(5).toString()});
            return runs;
        });
}

Result<ChainReport> RunArchive::verify_chain() const
{
    const QSqlDatabase database = connection().database();
    // One read transaction, so that a recording in between cannot make the
    // walk see half of it.
    if (Result<void> begun = begin_read(database); !begun)
        return tl::unexpected(begun.error());
    const auto done = [&](Result<ChainReport> report) {
        roll_back(database);
        return report;
    };
    // Every record of the chain by its number: runs, protocols, and the
    // baselines set since they joined it (schema 5).
    QList<std::pair<qint64, ChainTable>> records;
    for (const auto &[sql, table] :
         {std::pair{u"SELECT id FROM protocols ORDER BY id"_s, ChainTable::Protocols},
          std::pair{u"SELECT id FROM runs ORDER BY id"_s, ChainTable::Runs},
          std::pair{u"SELECT chain_id FROM control_baselines WHERE chain_id IS NOT NULL ORDER BY chain_id"_s,
                    ChainTable::Baselines}}) {
        QSqlQuery query(database);
        query.setForwardOnly(true);
        if (Result<void> ran = run_query(query, sql); !ran)
            return done(tl::unexpected(ran.error()));
        while (query.next())
            records.append({query.value(0).toLongLong(), table});
    }
    // Stable: a number two records hold comes out twice, side by side (a
    // protocol's first, so that the run is the one named as its second
    // holder).
    std::stable_sort(records.begin(), records.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    ChainReport report;
    QString expected_previous;
    std::optional<qint64> previous_id;
    for (const auto &[id, table] : records) {
        const Result<ChainLink> link = table == ChainTable::Runs        ? run_link(database, id)
                                       : table == ChainTable::Protocols ? protocol_link(database, id)
                                                                        : baseline_link(database, id);
        if (!link)
            return done(tl::unexpected(link.error()));
        ++report.records;
        if (previous_id)
            check_number(report, *previous_id, id, table, link->kind);
        if (link->computed_hash != link->record_hash)
            report.breaks.append(
                ChainBreak{table, id, CHAIN_RECORD_CHANGED.arg(QString::number(id), link->kind)});
        if (link->previous_hash != expected_previous)
            report.breaks.append(
                ChainBreak{table, id, CHAIN_LINK_BROKEN.arg(QString::number(id), link->kind)});
        // The next link is checked against what this record stores, not
        // against what its fields give now: a changed record breaks itself,
        // and the record after it only if it was made to point elsewhere.
        expected_previous = link->record_hash;
        previous_id = id;
    }
    return done(report);
}

} // namespace viloris
