#include "cli/archive_command.h"

#include "archive/control_history.h"
#include "archive/seen_heads.h"

#include "archive/archive_location.h"
#include "archive/reanalysis.h"
#include "catalogue/run_state.h"
#include "catalogue/unicode_text.h"
#include "cli/cli_app.h"
#include "cli/command_help.h"
#include "import/target_matching.h"
#include "interpretation/interpretation.h"
#include "pdf/pdf_metadata.h"
#include "platform/machine_number.h"
#include "platform/ordered_json.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

QString or_dash(const std::optional<QString> &text)
{
    return text ? *text : u"—"_s;
}

Result<RunArchive> open_archive(const ArchiveOptions &options, ArchiveUse use)
{
    return open_named_archive(options.url, use);
}

int list_command(const RunArchive &archive, const ArchiveOptions &options, QTextStream &out, QTextStream &err)
{
    const Result<std::optional<QDate>> from = date_option(options.from, u"--from"_s);
    const Result<std::optional<QDate>> to = date_option(options.to, u"--to"_s);
    if (!from || !to) {
        err << (!from ? from.error().text : to.error().text);
        return EXIT_USAGE;
    }
    const Result<std::optional<QString>> target = target_option(options.target);
    if (!target) {
        err << target.error().text;
        return EXIT_USAGE;
    }
    const Result<QList<RunSummary>> runs = archive.list_runs(RunFilter{*from, *to, *target, options.sample});
    if (!runs) {
        err << runs.error().text << u'\n';
        return EXIT_USAGE;
    }
    out << u"№\tзаписан\tфайл\tприбор\tLAST_ERROR\tрабочее место\tпользователь\n"_s;
    for (const RunSummary &run : *runs) {
        out << run.id << u'\t' << run.recorded_at << u'\t' << visible_text(run.export_name) << u'\t'
            << visible_text(or_dash(run.instrument)) << u'\t' << run.last_error << u'\t'
            << visible_text(run.workstation) << u'\t' << visible_text(run.os_user) << u'\n';
    }
    return EXIT_PASSED;
}

// Whether a protocol file still is what was recorded, in words.
QString protocol_file_state(const StoredProtocol &stored)
{
    const Result<bool> matches = protocol_file_matches(stored.protocol);
    if (!matches)
        return u"файл не читается: "_s + matches.error().text;
    return *matches ? u"файл совпадает с записанным"_s : u"файл изменён после записи"_s;
}

void write_run_json(OrderedJson &json, const StoredRun &run, const QList<StoredProtocol> &protocols,
                    const std::optional<RunInterpretation> &interpretation,
                    const QList<StoredDelivery> &deliveries)
{
    const RunSummary &summary = run.summary;
    json.begin_object();
    json.key(u"id"_s).value(machine_integer(summary.id));
    json.key(u"recorded_at"_s).value(summary.recorded_at);
    json.key(u"workstation"_s).value(summary.workstation);
    json.key(u"os_user"_s).value(summary.os_user);
    json.key(u"program_version"_s).value(run.program_version);
    json.key(u"export_name"_s).value(summary.export_name);
    json.key(u"export_path"_s).value(run.export_path);
    json.key(u"export_sha256"_s).value(run.export_sha256);
    json.key(u"export_bytes"_s).value(machine_integer(run.export_bytes.size()));
    json.key(u"instrument"_s);
    if (summary.instrument)
        json.value(*summary.instrument);
    else
        json.null();
    json.key(u"last_error"_s).value(summary.last_error);
    json.key(u"targets"_s).begin_object();
    for (const StoredTarget &target : run.targets)
        json.key(target.target).value(target.status);
    json.end_object();
    json.key(u"wells"_s).begin_array();
    for (const StoredWell &well : run.wells) {
        json.begin_object();
        json.key(u"well"_s).value(well.well);
        json.key(u"target"_s).value(well.target);
        json.key(u"sample"_s).value(well.sample);
        json.key(u"fam_rfu"_s).real(well.fam_rfu);
        json.key(u"hex_rfu"_s).real(well.hex_rfu);
        json.key(u"fam_cq"_s).real(well.fam_cq);
        json.key(u"hex_cq"_s).real(well.hex_cq);
        json.key(u"call"_s).value(well.call);
        json.key(u"deciding_rule"_s);
        if (well.deciding_rule.isEmpty())
            json.null();
        else
            json.value(well.deciding_rule);
        json.end_object();
    }
    json.end_array();
    json.key(u"protocols"_s).begin_array();
    for (const StoredProtocol &stored : protocols) {
        json.begin_object();
        json.key(u"id"_s).value(machine_integer(stored.id));
        json.key(u"kind"_s).value(protocol_kind_id(stored.protocol.kind));
        json.key(u"path"_s).value(stored.protocol.path);
        json.key(u"operator"_s).value(stored.protocol.operator_name);
        json.key(u"study_date"_s).value(stored.protocol.study_date);
        json.key(u"pdf_sha256"_s).value(stored.protocol.pdf_sha256);
        json.key(u"recorded_at"_s).value(stored.recorded_at);
        json.key(u"file_matches"_s);
        if (const Result<bool> matches = protocol_file_matches(stored.protocol); matches)
            json.boolean(*matches);
        else
            json.null();
        json.end_object();
    }
    json.end_array();
    json.key(u"previous_hash"_s).value(run.previous_hash);
    json.key(u"record_hash"_s).value(run.record_hash);
    json.key(u"stamp"_s);
    if (run.stamp) {
        json.begin_object();
        json.key(u"at"_s).value(run.stamp->at);
        json.key(u"db_user"_s).value(run.stamp->db_user);
        json.key(u"client"_s).value(run.stamp->client);
        json.end_object();
    } else {
        json.null();
    }
    json.key(u"drained_at"_s);
    if (run.drained_at)
        json.value(*run.drained_at);
    else
        json.null();
    // What was concluded when the run was recorded, in the form `analyze
    // --json` would give it; null for a run without one (recorded before the
    // archive stored interpretations) or whose stored form does not read.
    json.key(u"interpretation"_s);
    if (interpretation)
        json.raw(interpretation_json(*interpretation));
    else
        json.null();
    // What of the run was sent where (schema 7), in the order recorded.
    json.key(u"deliveries"_s).begin_array();
    for (const StoredDelivery &stored : deliveries) {
        const DeliveryRecord &delivery = stored.delivery;
        json.begin_object();
        json.key(u"id"_s).value(machine_integer(stored.id));
        json.key(u"format"_s).value(delivery.format);
        json.key(u"document"_s).value(delivery.document);
        json.key(u"channel"_s).value(delivery.channel);
        json.key(u"destination"_s).value(delivery.destination);
        json.key(u"sha256"_s).value(delivery.sha256);
        json.key(u"ack_code"_s);
        if (delivery.ack_code.isEmpty())
            json.null();
        else
            json.value(delivery.ack_code);
        json.key(u"stamp"_s).begin_object();
        json.key(u"at"_s).value(stored.stamp.at);
        json.key(u"db_user"_s).value(stored.stamp.db_user);
        json.key(u"client"_s).value(stored.stamp.client);
        json.end_object();
        json.end_object();
    }
    json.end_array();
    json.end_object();
}

// The deliveries of a run, after the rest of `archive show`; nothing for a
// run never sent, whose text stays as it was before deliveries were stored.
void write_deliveries_text(const QList<StoredDelivery> &deliveries, QTextStream &out)
{
    if (deliveries.isEmpty())
        return;
    out << u"Доставки:\n"_s;
    for (const StoredDelivery &stored : deliveries) {
        const DeliveryRecord &delivery = stored.delivery;
        out << u"  № "_s << stored.id << u' ' << delivery.format << u' ' << visible_text(delivery.document)
            << (delivery.channel == u"mllp"_s ? u" по MLLP на "_s : u" в папку "_s)
            << visible_text(delivery.destination) << u", SHA-256 "_s << delivery.sha256;
        if (!delivery.ack_code.isEmpty())
            out << u", подтверждение "_s << delivery.ack_code;
        out << u", "_s << stored.stamp.at << u", "_s << visible_text(stored.stamp.db_user) << u'@'
            << visible_text(stored.stamp.client) << u'\n';
    }
}

// A stored Cq as a person reads it: "нет" for a channel that gave none,
// otherwise every stored digit, as the record holds it.
QString cq_text(double cq)
{
    return cq == NO_CQ ? u"нет"_s : machine_general(cq);
}

// A stored target status as its number and, for a known one, its name:
// "2 (TARGET_FAILED_ON_QC)".
QString status_text(int status)
{
    const QString name = target_status_name(status);
    return name.isEmpty() ? QString::number(status) : u"%1 (%2)"_s.arg(QString::number(status), name);
}

void write_run_text(const StoredRun &run, const QList<StoredProtocol> &protocols, QTextStream &out)
{
    const RunSummary &summary = run.summary;
    out << u"Анализ № "_s << summary.id << u'\n' << u"Записан: "_s << summary.recorded_at << u'\n'
        << u"Рабочее место: "_s << visible_text(summary.workstation) << u'\n' << u"Пользователь: "_s
        << visible_text(summary.os_user) << u'\n' << u"Версия программы: "_s
        << visible_text(run.program_version) << u'\n' << u"Файл: "_s << visible_text(summary.export_name)
        << u'\n' << u"Путь: "_s << visible_text(run.export_path) << u'\n' << u"SHA-256 файла: "_s
        << run.export_sha256 << u" ("_s << run.export_bytes.size() << u" байт)\n"_s << u"Прибор: "_s
        << visible_text(or_dash(summary.instrument)) << u'\n' << u"LAST_ERROR: "_s << summary.last_error
        << u'\n' << u"Мишени:\n"_s;
    for (const StoredTarget &target : run.targets)
        out << u"  "_s << visible_text(target.target) << u": "_s << status_text(target.status) << u'\n';
    out << u"Лунки (лунка, мишень, образец, RFU FAM, RFU HEX, Cq FAM, Cq HEX, генотип, правило):\n"_s;
    for (const StoredWell &well : run.wells) {
        out << u"  "_s << visible_text(well.well) << u'\t' << visible_text(well.target) << u'\t'
            << visible_text(well.sample) << u'\t' << machine_general(well.fam_rfu) << u'\t'
            << machine_general(well.hex_rfu) << u'\t' << cq_text(well.fam_cq) << u'\t' << cq_text(well.hex_cq)
            << u'\t' << well.call << u'\t' << (well.deciding_rule.isEmpty() ? u"—"_s : well.deciding_rule)
            << u'\n';
    }
    out << u"Протоколы:"_s << (protocols.isEmpty() ? u" нет\n"_s : u"\n"_s);
    for (const StoredProtocol &stored : protocols) {
        out << u"  № "_s << stored.id << u' ' << protocol_kind_id(stored.protocol.kind) << u' '
            << visible_text(stored.protocol.path) << u", оператор "_s
            << visible_text(stored.protocol.operator_name) << u", дата "_s
            << visible_text(stored.protocol.study_date) << u", SHA-256 "_s << stored.protocol.pdf_sha256
            << u": "_s << protocol_file_state(stored) << u'\n';
    }
    out << u"Хеш записи: "_s << run.record_hash << u'\n' << u"Хеш предыдущей записи: "_s
        << (run.previous_hash.isEmpty() ? u"— (первая запись)"_s : run.previous_hash) << u'\n';
    // What the archive itself stamped (a record of an older schema has no
    // stamp), and, for a record that waited in the queue, when it was written.
    if (run.stamp) {
        out << u"Отметка архива: "_s << run.stamp->at << u", пользователь базы "_s
            << visible_text(run.stamp->db_user) << u", откуда "_s << visible_text(run.stamp->client) << u'\n';
    }
    if (run.drained_at)
        out << u"Записан из очереди: "_s << *run.drained_at << u'\n';
}

// A gene's interpretation, indented under its sample.
void write_gene_text(const GeneInterpretation &gene, QTextStream &out)
{
    out << u"    "_s << gene.gene << u": "_s << (gene.diplotype ? *gene.diplotype : u"—"_s) << u", "_s
        << gene.phenotype_ru << u" ("_s << gene.phenotype << u')';
    if (gene.activity_score)
        out << u", показатель активности "_s << machine_general(*gene.activity_score);
    out << u'\n';
    for (const TestedVariant &variant : gene.variants) {
        out << u"      "_s << variant.name << u" ("_s << variant.rsid << u", "_s << variant.change << u"): "_s
            << visible_text(variant.call) << u'\n';
    }
    out << u"      "_s << gene.text << u'\n';
    if (gene.reason)
        out << u"      Причина: "_s << *gene.reason << u'\n';
    for (const DrugImplication &drug : gene.drugs) {
        out << u"      "_s << drug.drug_ru << u" ("_s << drug.drug << u"): "_s << drug.text << u" ["_s
            << drug.source << (drug.strength ? u", "_s + *drug.strength : QString()) << u"]\n"_s;
    }
    for (const QString &limitation : gene.limitations)
        out << u"      Ограничение: "_s << limitation << u'\n';
}

// The stored interpretation after the record, or why there is none.
void write_interpretation_text(const StoredRun &run, const Result<std::optional<RunInterpretation>> &read,
                               QTextStream &out)
{
    if (!read) {
        out << u"Интерпретация: "_s << read.error().text << u'\n';
        return;
    }
    if (!*read) {
        out << (run.recorded_before_interpretations
                    ? u"Интерпретация: нет (анализ записан до того, как архив стал хранить интерпретации)\n"_s
                    : u"Интерпретация: нет в архиве\n"_s);
        return;
    }
    const RunInterpretation &interpretation = **read;
    out << u"Интерпретация (база знаний "_s << interpretation.knowledge_base << u" от "_s
        << interpretation.knowledge_base_date << u"):"_s
        << (interpretation.samples.isEmpty() ? u" исследуемых образцов нет\n"_s : u"\n"_s);
    for (const SampleInterpretation &sample : interpretation.samples) {
        out << u"  Образец "_s << visible_text(sample.sample) << u'\n';
        for (const GeneInterpretation &gene : sample.genes)
            write_gene_text(gene, out);
    }
    out << u"  "_s << interpretation.method << u'\n' << u"  "_s << interpretation.review << u'\n';
}

// The run's stored interpretation read back; absent when it has none.
Result<std::optional<RunInterpretation>> stored_interpretation(const StoredRun &run)
{
    if (!run.interpretation)
        return std::optional<RunInterpretation>();
    Result<RunInterpretation> read = interpretation_from_stored(run.interpretation->stored);
    if (!read)
        return tl::unexpected(read.error());
    return std::optional<RunInterpretation>(std::move(*read));
}

int show_command(const RunArchive &archive, const QString &id_text, bool json, QTextStream &out,
                 QTextStream &err)
{
    bool is_number = false;
    const qint64 id = id_text.toLongLong(&is_number);
    if (!is_number) {
        err << u"viloris-cli: НОМЕР — номер анализа в архиве\n"_s << command_usage(u"archive"_s);
        return EXIT_USAGE;
    }
    const Result<StoredRun> run = archive.run(id);
    if (!run) {
        err << run.error().text << u'\n';
        return EXIT_USAGE;
    }
    const Result<QList<StoredProtocol>> protocols = archive.protocols_of_run(id);
    if (!protocols) {
        err << protocols.error().text << u'\n';
        return EXIT_USAGE;
    }
    const Result<QList<StoredDelivery>> deliveries = archive.deliveries_of_run(id);
    if (!deliveries) {
        err << deliveries.error().text << u'\n';
        return EXIT_USAGE;
    }
    const Result<std::optional<RunInterpretation>> interpretation = stored_interpretation(*run);
    if (!json) {
        write_run_text(*run, *protocols, out);
        write_interpretation_text(*run, interpretation, out);
        write_deliveries_text(*deliveries, out);
        return EXIT_PASSED;
    }
    if (!interpretation)
        err << u"Интерпретация: "_s << interpretation.error().text << u'\n';
    OrderedJson writer;
    write_run_json(writer, *run, *protocols, interpretation ? *interpretation : std::nullopt, *deliveries);
    out << QString::fromUtf8(writer.bytes()) << u'\n';
    return EXIT_PASSED;
}

int sample_command(const RunArchive &archive, const QString &sample, bool json, QTextStream &out,
                   QTextStream &err)
{
    const Result<QList<SampleCall>> calls = archive.sample_history(sample);
    if (!calls) {
        err << calls.error().text << u'\n';
        return EXIT_USAGE;
    }
    if (!json) {
        // The last column says whether the target passed quality control in
        // the run: a call of a target that did not was left out of its
        // protocols.
        out << u"№ анализа\tзаписан\tфайл\tмишень\tлунка\tгенотип\tКК мишени\n"_s;
        for (const SampleCall &call : *calls) {
            out << call.run_id << u'\t' << call.recorded_at << u'\t' << visible_text(call.export_name)
                << u'\t' << visible_text(call.target) << u'\t' << visible_text(call.well) << u'\t'
                << call.call << u'\t' << sample_call_qc_text(call) << u'\n';
        }
        return EXIT_PASSED;
    }
    OrderedJson writer;
    writer.begin_array();
    for (const SampleCall &call : *calls) {
        writer.begin_object();
        writer.key(u"run"_s).value(machine_integer(call.run_id));
        writer.key(u"recorded_at"_s).value(call.recorded_at);
        writer.key(u"file"_s).value(call.export_name);
        writer.key(u"target"_s).value(call.target);
        writer.key(u"well"_s).value(call.well);
        writer.key(u"call"_s).value(call.call);
        writer.key(u"target_status"_s).value(int(call.target_status));
        writer.key(u"reported"_s).boolean(call.reported);
        writer.end_object();
    }
    writer.end_array();
    out << QString::fromUtf8(writer.bytes()) << u'\n';
    return EXIT_PASSED;
}

int import_command(RunArchive &archive, const QStringList &exports, QTextStream &out, QTextStream &err)
{
    RecordContext context = current_record_context();
    int status = EXIT_PASSED;
    for (const QString &path : exports) {
        const RunOutcome outcome = analyze_export(path);
        if (outcome.read_failure) {
            err << visible_text(path) << u": "_s << read_failure_text(*outcome.read_failure) << u'\n';
            status = std::max(status, EXIT_USAGE);
            continue;
        }
        // Each export is a record of its own: a time and an identity of its own.
        context.recorded_at = QDateTime::currentDateTimeUtc();
        context.record_identity = new_record_identity();
        const Result<qint64> id = archive.record_run(outcome, context);
        if (!id) {
            err << visible_text(path) << u": не записано в архив: "_s << id.error().text << u'\n';
            status = std::max(status, EXIT_WRITE_FAILED);
            continue;
        }
        out << visible_text(path) << u": анализ № "_s << *id << u'\n';
    }
    return status;
}

// What one protocol's anchor came to against the chain.
enum class AnchorVerdict { Held, NoAnchor, NotHeld };

// One protocol file of the folder against the chain: the line said about
// it (none for an anchor the chain holds) and the verdict. An anchor that
// cannot be read, or a file that cannot, proves nothing and is not held.
std::pair<AnchorVerdict, QString> check_protocol_anchor(const RunArchive &archive, const QFileInfo &file)
{
    const QString lead = u"протокол «"_s + visible_text(file.fileName()) + u"»: "_s;
    QFile pdf(file.filePath());
    if (!pdf.open(QIODevice::ReadOnly))
        return {AnchorVerdict::NotHeld, lead + u"не читается: "_s + pdf.errorString()};
    const Result<std::optional<ArchiveAnchor>> anchor = read_pdf_archive_anchor(pdf.readAll());
    if (!anchor)
        return {AnchorVerdict::NotHeld, lead + anchor.error().text};
    if (!*anchor)
        return {AnchorVerdict::NoAnchor,
                lead + u"без привязки к архиву (выпущен без архива или до того, как анализ был записан)"_s};
    const ArchiveAnchor &link = **anchor;
    const Result<std::optional<ChainHead>> stored = archive.link_of(link.record);
    if (!stored)
        return {AnchorVerdict::NotHeld, lead + u"привязку проверить нельзя: "_s + stored.error().text};
    if (!*stored)
        return {AnchorVerdict::NotHeld,
                lead +
                    u"записи № %1, к которой он привязан, в архиве нет (удалены последние записи или архив "
                    u"восстановлен из старой резервной копии)"_s.arg(link.record)};
    if ((*stored)->hash != link.record_hash)
        return {AnchorVerdict::NotHeld,
                lead +
                    u"запись № %1, к которой он привязан, в архиве другая: при выпуске протокола её хеш был "
                    u"%2, теперь %3 (запись изменена, а цепочка пересчитана, или архив подменён)"_s.arg(
                        QString::number(link.record), link.record_hash, (*stored)->hash)};
    return {AnchorVerdict::Held, {}};
}

// Every PDF file directly in `folder` (not in its subfolders), by name,
// against the chain; true when the chain holds every anchor found and every
// file could be read.
bool verify_protocol_anchors(const RunArchive &archive, const QString &folder, QTextStream &out)
{
    // Without QDir::CaseSensitive the filter takes ".PDF" too.
    const QFileInfoList files = QDir(folder).entryInfoList({u"*.pdf"_s}, QDir::Files, QDir::Name);
    int held = 0;
    int without = 0;
    QStringList lines;
    for (const QFileInfo &file : files) {
        const auto [verdict, line] = check_protocol_anchor(archive, file);
        held += verdict == AnchorVerdict::Held ? 1 : 0;
        without += verdict == AnchorVerdict::NoAnchor ? 1 : 0;
        if (!line.isEmpty())
            lines.append(line);
    }
    const qsizetype not_held = files.size() - held - without;
    out << u"Протоколы в папке «"_s << visible_text(folder) << u"»: файлов PDF "_s << files.size()
        << u", привязка к цепочке цела у "_s << held << u", не цела у "_s << not_held << u", без привязки "_s
        << without << u".\n"_s;
    for (const QString &line : lines)
        out << line << u'\n';
    return not_held == 0;
}

// The stored interpretations against those of the new analysis under this
// version's knowledge base: the runs that would now be interpreted otherwise
// (after an update of the knowledge base: a list to re-validate), then the
// faults (a stored interpretation missing, unreadable, or other than its own
// knowledge base's version gives).
void write_interpretation_report(const ReanalysisReport &report, QTextStream &out)
{
    out << u"Интерпретации сверены с базой знаний "_s << report.knowledge_base << u": записанных "_s
        << report.interpretations_checked << u", изменились бы "_s << report.interpretation_changes.size()
        << u"; анализов, записанных до того, как архив стал хранить интерпретации, "_s
        << report.runs_before_interpretations << u".\n"_s;
    for (const InterpretationChange &change : report.interpretation_changes) {
        out << u"анализ № "_s << change.run_id << u", интерпретация "_s
            << (change.same_knowledge_base()
                    ? QString(u"не та, что даёт та же версия базы знаний ("_s + change.stored_version + u')')
                    : QString(u"изменилась бы (база знаний "_s + change.stored_version + u" → "_s +
                              change.current_version + u')'))
            << u":\n"_s;
        for (const QString &line : change.changes)
            out << u"  "_s << visible_text(line) << u'\n';
    }
    for (const InterpretationFault &fault : report.interpretation_faults)
        out << u"нарушение: "_s << fault.text << u'\n';
}

int verify_command(const RunArchive &archive, const std::optional<QString> &protocols, QTextStream &out,
                   QTextStream &err)
{
    // A folder that is not there is a usage error, found before the walk.
    if (protocols && !QFileInfo(*protocols).isDir()) {
        err << visible_text(*protocols) << u": нет такой папки\n"_s;
        return EXIT_USAGE;
    }
    const Result<ReanalysisReport> report = reanalyse_archive(archive);
    if (!report) {
        err << report.error().text << u'\n';
        return EXIT_USAGE;
    }
    const ChainReport &chain = report->chain;
    if (chain.whole()) {
        out << u"Цепочка записей цела: записей "_s << chain.records << u".\n"_s;
    } else {
        out << u"Цепочка записей нарушена: записей "_s << chain.records << u", нарушений "_s
            << chain.breaks.size() << u", пропусков в нумерации "_s << chain.gaps.size() << u".\n"_s;
        for (const ChainBreak &found : chain.breaks)
            out << u"нарушение: "_s << found.text << u'\n';
        for (const ChainGap &gap : chain.gaps)
            out << u"пропуск: "_s << gap.text << u'\n';
    }
    // The chain against the newest link this workstation saw of it: a
    // chain whole in itself may still have lost its newest records.
    const Result<void> seen = SeenHeads(default_seen_heads_file()).check_and_note(archive);
    if (!seen)
        out << seen.error().text << u'\n';
    out << u"Проанализировано заново этой версией ("_s << current_record_context().program_version
        << u"): анализов "_s << report->runs_checked << u".\n"_s;
    for (const StatusChange &change : report->status_changes) {
        out << u"анализ № "_s << change.run_id << u", "_s << change.what << u": было "_s << change.stored
            << u", теперь "_s << change.now << u'\n';
    }
    for (const CallChange &change : report->call_changes) {
        out << u"анализ № "_s << change.run_id << u", лунка "_s << change.well << u", "_s << change.target
            << u": "_s << (change.stored_call.isEmpty() ? u"—"_s : change.stored_call) << u" → "_s
            << (change.new_call.isEmpty() ? u"—"_s : change.new_call) << u'\n';
    }
    if (report->status_changes.isEmpty() && report->call_changes.isEmpty())
        out << u"Все статусы и генотипы совпадают с записанными.\n"_s;
    write_interpretation_report(*report, out);
    const bool anchors_held = !protocols || verify_protocol_anchors(archive, *protocols, out);
    return report->all_good() && seen && anchors_held ? EXIT_PASSED : EXIT_NOT_PASSED;
}

// The chain's newest link, for a laboratory's logbook: written down by hand
// or kept elsewhere, it shows later whether records were taken off the end.
int head_command(const RunArchive &archive, QTextStream &out, QTextStream &err)
{
    const Result<ChainHead> head = archive.head();
    if (!head) {
        err << head.error().text << u'\n';
        return EXIT_USAGE;
    }
    if (head->id == 0) {
        out << u"Архив пуст: записей нет.\n"_s;
        return EXIT_PASSED;
    }
    out << u"Последняя запись: № "_s << head->id << u", хеш "_s << head->hash << u'\n';
    const Result<void> seen = SeenHeads(default_seen_heads_file()).check_and_note(archive);
    if (!seen) {
        out << seen.error().text << u'\n';
        return EXIT_NOT_PASSED;
    }
    return EXIT_PASSED;
}

// Which options each subcommand takes, and how many operands.
bool usage_fits(const QString &command, qsizetype operands, const ArchiveOptions &options)
{
    const bool filters = options.from || options.to || options.sample || options.target;
    if (options.protocols && command != u"verify"_s)
        return false;
    if (command == u"list"_s)
        return operands == 0 && !options.json;
    if (command == u"show"_s || command == u"sample"_s)
        return operands == 1 && !filters;
    if (command == u"import"_s)
        return operands >= 1 && !filters && !options.json;
    if (command == u"verify"_s)
        return operands == 0 && !filters && !options.json;
    if (command == u"head"_s)
        return operands == 0 && !filters && !options.json && !options.protocols;
    return false;
}

} // namespace

Result<RunArchive> open_named_archive(const std::optional<QString> &url, ArchiveUse use)
{
    if (url)
        return RunArchive::open(*url, use);
    const QString path = default_archive_path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return RunArchive::open(path, use);
}

Result<std::optional<QDate>> date_option(const std::optional<QString> &text, const QString &name)
{
    if (!text)
        return std::optional<QDate>();
    const QDate date = QDate::fromString(*text, u"yyyy-MM-dd"_s);
    if (!date.isValid())
        return failure(u"viloris-cli: %1 — дата в виде ГГГГ-ММ-ДД\n"_s.arg(name));
    return std::optional<QDate>(date);
}

Result<std::optional<QString>> target_option(const std::optional<QString> &text)
{
    if (!text)
        return std::optional<QString>();
    if (const std::optional<QString> target = target_named(*text))
        return target;
    return failure(u"viloris-cli: мишень «%1» не входит в панель (название, например «F5 G1601A», или ключ, "
                   u"например «F5G1601A»)\n"_s.arg(*text));
}

int archive_command(const QStringList &arguments, const ArchiveOptions &options, QTextStream &out,
                    QTextStream &err)
{
    const QString command = arguments.value(0);
    const QStringList operands = arguments.mid(1);
    if (!usage_fits(command, operands.size(), options)) {
        err << command_usage(u"archive"_s);
        return EXIT_USAGE;
    }
    // Looking needs no whole-file check; verifying and importing have it.
    const bool looks =
        command == u"list"_s || command == u"show"_s || command == u"sample"_s || command == u"head"_s;
    Result<RunArchive> archive = open_archive(options, looks ? ArchiveUse::Read : ArchiveUse::Verify);
    if (!archive) {
        err << archive.error().text << u'\n';
        return EXIT_USAGE;
    }
    if (command == u"list"_s)
        return list_command(*archive, options, out, err);
    if (command == u"show"_s)
        return show_command(*archive, operands.first(), options.json, out, err);
    if (command == u"sample"_s)
        return sample_command(*archive, operands.first(), options.json, out, err);
    if (command == u"import"_s)
        return import_command(*archive, operands, out, err);
    if (command == u"head"_s)
        return head_command(*archive, out, err);
    return verify_command(*archive, options.protocols, out, err);
}

CliRecording::CliRecording(std::optional<QString> url)
{
    if (url)
        session_.emplace(SessionArchive{*url, {}, UnrecordedPolicy::Report, default_seen_heads_file()});
}

CliRecording::Recorded CliRecording::record(const RunOutcome &outcome, const QString &export_path,
                                            ArchiveCheck check, QTextStream &err)
{
    // An export that could not be read was not analysed: there is nothing
    // to record or check, and its failure is already said.
    if (!session_ || outcome.read_failure)
        return {};
    const ArchiveOutcome done = session_->record_and_check(outcome, current_record_context(), check);
    Recorded recorded;
    recorded.run_id = done.record.run.archive_id;
    if (recorded.run_id && !done.record.run.record_hash.isEmpty())
        recorded.anchor = ArchiveAnchor{*recorded.run_id, done.record.run.record_hash};
    if (done.record.not_recorded) {
        err << visible_text(export_path) << u": анализ не записан в архив: "_s
            << archive_failure_text(*done.record.not_recorded) << u'\n';
        err.flush();
    }
    if (done.record.rewound) {
        err << visible_text(export_path) << u": "_s << done.record.rewound->text << u'\n';
        err.flush();
    }
    if (done.findings)
        recorded.history = *done.findings;
    else if (check == ArchiveCheck::AcrossRuns && done.check_skipped && done.record.not_recorded)
        recorded.history =
            tl::unexpected(Error{archive_failure_text(*done.record.not_recorded),
                                 done.record.not_recorded->number, done.record.not_recorded->kind});
    return recorded;
}

void CliRecording::record_protocol(std::optional<qint64> run_id, const QString &export_path,
                                   ProtocolRecord protocol, QTextStream &err)
{
    if (!session_ || !run_id)
        return;
    // The hash is of the file as it lies on disk now, just after writing.
    const Result<QString> sha256 = file_sha256(protocol.path);
    std::optional<QString> why = sha256 ? std::nullopt : std::optional(sha256.error().text);
    if (sha256) {
        protocol.pdf_sha256 = *sha256;
        RunReference run;
        run.archive_id = run_id;
        const RecordingReport report = session_->record_protocol(run, protocol, current_record_context());
        why = report.not_recorded ? std::optional(archive_failure_text(*report.not_recorded)) : std::nullopt;
        if (report.rewound) {
            err << visible_text(export_path) << u": "_s << report.rewound->text << u'\n';
            err.flush();
        }
    }
    if (why) {
        err << visible_text(export_path) << u": протокол "_s << visible_text(protocol.path)
            << u" не записан в архив: "_s << *why << u'\n';
        err.flush();
    }
}

void CliRecording::record_delivery(const Recorded &recorded, const QString &export_path,
                                   const DeliveryRecord &delivery, QTextStream &err)
{
    if (!session_ || !recorded.anchor)
        return;
    const Result<qint64> done =
        session_->record_delivery(recorded.anchor->record, recorded.anchor->record_hash, delivery);
    if (done)
        return;
    err << visible_text(export_path) << u": доставка "_s << visible_text(delivery.document)
        << u" не записана в архив: "_s << archive_failure_text(done.error()) << u'\n';
    err.flush();
}

} // namespace viloris
