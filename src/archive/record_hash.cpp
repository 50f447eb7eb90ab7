#include "archive/record_hash.h"

#include "platform/machine_number.h"

#include <QCryptographicHash>

namespace viloris {

CanonicalRecord &CanonicalRecord::text(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    bytes_ += QByteArray::number(utf8.size());
    bytes_ += ':';
    bytes_ += utf8;
    bytes_ += ';';
    return *this;
}

CanonicalRecord &CanonicalRecord::optional_text(const std::optional<QString> &value)
{
    if (!value) {
        bytes_ += "-;";
        return *this;
    }
    return text(*value);
}

CanonicalRecord &CanonicalRecord::integer(qint64 value)
{
    return text(machine_integer(value));
}

CanonicalRecord &CanonicalRecord::real(double value)
{
    return text(machine_general(value));
}

// A record written from the queue ends with the field "drained_at" and the
// time; one written when made ends as records did before schema 4, so that
// their hashes stay what they were. The name before the time keeps the two
// forms apart whatever the fields before hold.
static void queued_mark(CanonicalRecord &record, const std::optional<QString> &drained_at)
{
    if (drained_at)
        record.text(u"drained_at"_s).text(*drained_at);
}

// A record of schema 5 or later ends with the field "stamped" and the
// archive's stamp (time, database user, client); older records end as they
// did, so that their hashes stay what they were.
static void stamp_mark(CanonicalRecord &record, const std::optional<RecordStamp> &stamp)
{
    if (stamp)
        record.text(u"stamped"_s).text(stamp->at).text(stamp->db_user).text(stamp->client);
}

QByteArray run_canonical_form(const StoredRun &run, const QString &blob_sha256)
{
    const RunSummary &summary = run.summary;
    CanonicalRecord record;
    record.text(u"run"_s)
        .integer(summary.id)
        .text(summary.recorded_at)
        .text(summary.workstation)
        .text(summary.os_user)
        .text(run.program_version)
        .text(summary.export_name)
        .text(run.export_path)
        .text(run.export_sha256)
        .text(blob_sha256)
        .optional_text(summary.instrument)
        .integer(summary.last_error);
    record.integer(run.targets.size());
    for (const StoredTarget &target : run.targets)
        record.text(target.target).integer(target.status);
    record.integer(run.wells.size());
    for (const StoredWell &well : run.wells) {
        record.text(well.well)
            .text(well.target)
            .text(well.sample)
            .real(well.fam_rfu)
            .real(well.hex_rfu)
            .real(well.fam_cq)
            .real(well.hex_cq)
            .text(well.call)
            .optional_text(well.deciding_rule.isEmpty() ? std::nullopt
                                                        : std::optional<QString>(well.deciding_rule));
    }
    record.text(run.previous_hash);
    queued_mark(record, run.drained_at);
    stamp_mark(record, run.stamp);
    return record.bytes();
}

QByteArray protocol_canonical_form(const StoredProtocol &protocol)
{
    CanonicalRecord record;
    record.text(u"protocol"_s)
        .integer(protocol.id)
        .integer(protocol.run_id)
        .text(protocol_kind_id(protocol.protocol.kind))
        .text(protocol.protocol.path)
        .text(protocol.protocol.operator_name)
        .text(protocol.protocol.study_date)
        .text(protocol.protocol.pdf_sha256)
        .text(protocol.recorded_at)
        .text(protocol.previous_hash);
    queued_mark(record, protocol.drained_at);
    stamp_mark(record, protocol.stamp);
    return record.bytes();
}

QByteArray baseline_canonical_form(const ChainedBaseline &baseline)
{
    CanonicalRecord record;
    const auto optional_real = [&record](const std::optional<double> &value) {
        if (value)
            record.real(*value);
        else
            record.optional_text(std::nullopt);
    };
    record.text(u"baseline"_s)
        .integer(baseline.chain_id)
        .text(baseline.target)
        .text(baseline.control)
        .text(baseline.metric)
        .text(baseline.source)
        .optional_text(baseline.date_from)
        .optional_text(baseline.date_to);
    optional_real(baseline.mean);
    optional_real(baseline.sd);
    record.text(baseline.set_at)
        .text(baseline.workstation)
        .text(baseline.os_user)
        .text(baseline.previous_hash);
    stamp_mark(record, baseline.stamp);
    return record.bytes();
}

QString sha256_hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace viloris
