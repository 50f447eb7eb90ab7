#include "cli/cli_app.h"

#include "archive/archive_location.h"
#include "catalogue/unicode_text.h"
#include "cli/analysis_output.h"
#include "cli/archive_command.h"
#include "cli/command_help.h"
#include "cli/exchange_command.h"
#include "cli/trend_command.h"
#include "cli/verify_command.h"
#include "export/results_csv.h"
#include "export/run_json.h"
#include "genotyping/call_explanation.h"
#include "import/load_notice.h"
#include "interpretation/interpretation.h"
#include "platform/file_io.h"
#include "platform/standard_streams.h"
#include "plot/plot_image.h"
#include "plot/plot_model.h"
#include "protocol/save_rules.h"
#include "report/conclusion_writer.h"
#include "report/protocol_writer.h"
#include "report/report_fonts.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <optional>

namespace viloris {

namespace {

// The documents a batch writes for each export (--kind).
struct DocumentKinds {
    bool all_samples = true;
    bool per_sample = true;
    bool conclusion = false;
};

struct Options {
    QString command;
    QStringList exports;
    bool json = false;
    bool explain = false;
    bool interpretation = false;
    QString results_csv;
    QString operator_name;
    QString date;
    QString all_samples;
    QString per_sample;
    QString conclusion;
    QString out_dir;
    DocumentKinds kinds;
    bool overwrite = false;
    bool strict = false;
    QString format = u"png"_s;
    // export's --format, report's --exchange: the exchange documents to write.
    QList<ExchangeFormat> exchange;
    // analyze and report record into this archive; absent: nothing is
    // recorded anywhere.
    std::optional<QString> archive_url;
};

// The message for an export the system could not read, as the window's
// "Открытие файла" box says it.
QString read_failure_message(const RunOutcome &outcome)
{
    return read_failure_text(*outcome.read_failure);
}

// The notices `report` prints for an export and that --strict refuses it
// for: the load notices, in line order, then, for a run that can be
// signed off, the names (the operator's too) that its protocols print with
// codes. Whatever else should stop an unattended batch from signing off a
// run goes here too.
QStringList report_notices(const RunOutcome &outcome, const QString &operator_text)
{
    QStringList texts = notice_texts(outcome.notices);
    if (outcome.state.LAST_ERROR == SUCCESS)
        texts += names_printed_with_codes(outcome.state, trimmed(operator_text));
    return texts;
}

const QString kHistoryNotChecked = u"не сверено с архивом: "_s;

const QString kStrictRefusal = u"в выгрузке есть замечания, а задан --strict"_s;

// One line per notice, led by the export's path like every other message
// about an export.
void print_notices(const QString &path, const QStringList &texts, QTextStream &err)
{
    for (const QString &text : texts)
        err << visible_text(path) << u": "_s << text << u'\n';
    err.flush();
}

// "выгрузка N из M" on a terminal's standard error, rewritten in place, and
// wiped before any other message so that the two never share a line.
class Progress {
public:
    Progress(qsizetype total, QTextStream &err)
        : total_(total)
        , err_(err)
        , shown_(total > 3 && standard_error_is_terminal())
    {
    }
    ~Progress() { clear(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void step(qsizetype index)
    {
        if (!shown_)
            return;
        line_ = u"выгрузка %1 из %2"_s.arg(QString::number(index + 1), QString::number(total_));
        err_ << u'\r' << line_;
        err_.flush();
    }
    // Called before anything else is written to standard error.
    void clear()
    {
        if (!shown_ || line_.isEmpty())
            return;
        err_ << u'\r' << QString(line_.size(), u' ') << u'\r';
        err_.flush();
        line_.clear();
    }

private:
    qsizetype total_;
    QTextStream &err_;
    bool shown_;
    QString line_;
};

// Records a batch's run when --archive was given (and checks it across
// runs with `check`); the progress line is wiped first, since a failure to
// record is said on standard error.
CliRecording::Recorded record_run(CliRecording &recording, Progress &progress, const RunOutcome &outcome,
                                  const QString &path, ArchiveCheck check, QTextStream &err)
{
    if (!recording.active())
        return {};
    progress.clear();
    return recording.record(outcome, path, check, err);
}

// The results CSV with its byte-order mark, whole or not at all; says why on
// `err` when it cannot be written.
bool write_results_csv(const QString &path, const QString &csv, QTextStream &err)
{
    const Result<void> written = write_file_atomically(path, results_csv_bytes(csv));
    if (!written)
        err << visible_text(path) << u": "_s << written.error().text << u'\n';
    return written.has_value();
}

// One export's output of analyze: its JSON object, or its text, after the
// line that names it in a batch.
void print_analysis(const RunOutcome &result, const Options &options, qsizetype index,
                    const std::optional<Result<CrossRunFindings>> &history, QTextStream &out)
{
    if (options.json) {
        const CallDetail detail = options.explain ? CallDetail::Explained : CallDetail::Omitted;
        std::optional<RunInterpretation> interpretation;
        if (options.interpretation)
            interpretation = interpret_run(result.state);
        out << QString::fromUtf8(analysis_json(result, detail, history ? &*history : nullptr,
                                               interpretation ? &*interpretation : nullptr));
    } else {
        if (options.exports.size() > 1)
            out << (index == 0 ? QString() : u"\n"_s) << u"==> "_s << visible_text(options.exports[index])
                << u" <==\n"_s;
        out << analysis_text(result);
    }
    // What a person reads goes out before a message about it.
    out.flush();
}

int analyze(const Options &options, QTextStream &out, QTextStream &err)
{
    const bool batch = options.exports.size() > 1;
    QString csv;
    int status = EXIT_PASSED;
    CliRecording recording(options.archive_url);
    Progress progress(options.exports.size(), err);
    for (qsizetype index = 0; index < options.exports.size(); ++index) {
        progress.step(index);
        const QString &path = options.exports[index];
        const RunOutcome result = RunSession::analyse(path);
        // Recorded, then checked against the runs before it, as the window
        // does after a load; the check is advice and changes no status.
        const std::optional<Result<CrossRunFindings>> history =
            record_run(recording, progress, result, path, ArchiveCheck::AcrossRuns, err).history;
        print_analysis(result, options, index, history, out);
        if (!result.notices.isEmpty()) {
            progress.clear();
            print_notices(path, notice_texts(result.notices), err);
        }
        if (history && !options.json) {
            progress.clear();
            print_notices(path,
                          *history ? finding_texts(**history)
                                   : QStringList{kHistoryNotChecked + history->error().text},
                          err);
        }
        int export_status = result.state.LAST_ERROR == SUCCESS ? EXIT_PASSED : EXIT_NOT_PASSED;
        if (result.read_failure) {
            progress.clear();
            err << read_failure_message(result) << u'\n';
            export_status = EXIT_USAGE;
        }
        if (!options.results_csv.isEmpty())
            csv += batch ? results_csv_rows_with_file(result.state, path) : results_csv(result.state);
        status = std::max(status, export_status);
    }
    progress.clear();
    if (options.results_csv.isEmpty())
        return status;
    if (batch)
        csv = results_csv_header_with_file() + csv;
    return write_results_csv(options.results_csv, csv, err) ? status : EXIT_WRITE_FAILED;
}

bool register_fonts_or_say(QTextStream &err)
{
    const Result<void> fonts = register_report_fonts();
    if (fonts)
        return true;
    err << fonts.error().text << u'\n';
    return false;
}

// The one-export form with named files, exactly as it always was.
int report_to_files(const Options &options, QTextStream &out, QTextStream &err)
{
    if (options.all_samples.isEmpty() && options.per_sample.isEmpty() && options.conclusion.isEmpty()) {
        err << u"viloris-cli: нужен --all-samples ФАЙЛ, --per-sample ФАЙЛ и (или) --conclusion ФАЙЛ либо "
               u"--out-dir "
               u"ПАПКА\n"_s
            << command_usage(u"report"_s);
        return EXIT_USAGE;
    }
    const QString &export_path = options.exports.first();
    const RunOutcome result = RunSession::analyse(export_path);
    if (result.read_failure) {
        err << read_failure_message(result) << u'\n';
        return EXIT_USAGE;
    }
    CliRecording recorder(options.archive_url);
    const CliRecording::Recorded recorded = recorder.record(result, export_path, ArchiveCheck::None, err);
    const std::optional<qint64> &run_id = recorded.run_id;
    const QStringList notices = report_notices(result, options.operator_name);
    print_notices(export_path, notices, err);
    const Result<SaveFields> fields = check_save_request(result.state, options.operator_name, options.date);
    if (!fields) {
        err << fields.error().text << u'\n';
        return result.state.LAST_ERROR != SUCCESS ? EXIT_NOT_PASSED : EXIT_USAGE;
    }
    if (options.strict && !notices.isEmpty()) {
        err << visible_text(export_path) << u": протоколы не записаны: "_s << kStrictRefusal << u'\n';
        return EXIT_NOT_PASSED;
    }
    if (!register_fonts_or_say(err))
        return EXIT_WRITE_FAILED;
    int status = EXIT_PASSED;
    // The conclusion is written as the protocols are but recorded as none:
    // the archive's protocol records know the two protocols only.
    const auto write = [&](const QString &path, std::optional<ProtocolKind> kind, ProtocolWriter writer) {
        if (path.isEmpty())
            return;
        const Result<void> outcome =
            writer(result.state, path, fields->name_oper, fields->date_exp, recorded.anchor);
        if (!outcome) {
            err << visible_text(path) << u": "_s << outcome.error().text << u'\n';
            status = EXIT_WRITE_FAILED;
            return;
        }
        out << visible_text(path) << u'\n';
        out.flush();
        if (kind)
            recorder.record_protocol(run_id, export_path,
                                     ProtocolRecord{*kind, path, fields->name_oper, fields->date_exp, {}},
                                     err);
    };
    write(options.all_samples, ProtocolKind::AllSamples, write_result_to_pdf);
    write(options.per_sample, ProtocolKind::PerSample, write_result_by_sample_to_pdf);
    write(options.conclusion, std::nullopt, write_conclusion_to_pdf);
    return status;
}

// Why an export of a batch gets no protocols, and its exit status.
struct BatchSkip {
    QString reason;
    int status;
};

// Absent when the export's protocols are to be written.
std::optional<BatchSkip> reason_to_skip(const RunOutcome &result, const Options &options,
                                        const QStringList &notices)
{
    if (result.read_failure)
        return BatchSkip{read_failure_message(result), EXIT_USAGE};
    if (!check_save_request(result.state, options.operator_name, options.date))
        return BatchSkip{SAVE_QC_NOT_PASSED, EXIT_NOT_PASSED};
    if (options.strict && !notices.isEmpty())
        return BatchSkip{kStrictRefusal, EXIT_NOT_PASSED};
    return std::nullopt;
}

// Why a protocol of the batch is not written at `target`, or absent when it
// is to be written.
std::optional<QString> reason_not_to_write(const QString &target, const QStringList &written_in_batch,
                                           const Options &options)
{
    // Names are compared as the file system would: without regard to case
    // on Windows, where RUN.txt and run.txt would make the same protocol.
    const Qt::CaseSensitivity case_sensitivity =
#ifdef Q_OS_WIN
        Qt::CaseInsensitive;
#else
        Qt::CaseSensitive;
#endif
    if (written_in_batch.contains(target, case_sensitivity))
        return u"не записан: протокол с этим именем уже записан для более ранней выгрузки этого пакета"_s;
    if (std::any_of(options.exports.begin(), options.exports.end(),
                    [&](const QString &input) { return same_file(input, target); }))
        return u"не записан: это файл одной из выгрузок пакета"_s;
    if (!options.overwrite && QFileInfo::exists(target))
        return u"не записан: файл уже есть (чтобы заменить его, задайте --overwrite)"_s;
    return std::nullopt;
}

// The batch form: protocols named after their exports in one folder.
int report_to_folder(const Options &options, QTextStream &out, QTextStream &err)
{
    // The operator and the date are the same for every export: a refusal
    // stops the batch before anything is loaded.
    RunState probe;
    probe.LAST_ERROR = SUCCESS;
    const Result<SaveFields> fields = check_save_request(probe, options.operator_name, options.date);
    if (!fields) {
        err << fields.error().text << u'\n';
        return EXIT_USAGE;
    }
    if (!QFileInfo(options.out_dir).isDir()) {
        err << visible_text(options.out_dir) << u": нет такой папки\n"_s;
        return EXIT_USAGE;
    }
    if (!register_fonts_or_say(err))
        return EXIT_WRITE_FAILED;

    struct Kind {
        bool asked;
        std::optional<ProtocolKind> archived_as; // the conclusion is recorded as no protocol
        QString suffix;
        ProtocolWriter writer;
    };
    const Kind kinds[] = {
        {options.kinds.all_samples, ProtocolKind::AllSamples, u".all-samples.pdf"_s, write_result_to_pdf},
        {options.kinds.per_sample, ProtocolKind::PerSample, u".per-sample.pdf"_s,
         write_result_by_sample_to_pdf},
        {options.kinds.conclusion, std::nullopt, u".conclusion.pdf"_s, write_conclusion_to_pdf}};
    CliRecording recorder(options.archive_url);
    const QDir folder(options.out_dir);
    QStringList written_in_batch;
    int status = EXIT_PASSED;
    Progress progress(options.exports.size(), err);
    for (qsizetype index = 0; index < options.exports.size(); ++index) {
        progress.step(index);
        const QString &path = options.exports[index];
        const RunOutcome result = RunSession::analyse(path);
        const CliRecording::Recorded recorded =
            record_run(recorder, progress, result, path, ArchiveCheck::None, err);
        const std::optional<qint64> &run_id = recorded.run_id;
        // An export that cannot be read has no notices.
        const QStringList notices = report_notices(result, options.operator_name);
        if (!notices.isEmpty()) {
            progress.clear();
            print_notices(path, notices, err);
        }
        if (const std::optional<BatchSkip> skip = reason_to_skip(result, options, notices)) {
            progress.clear();
            err << visible_text(path) << u": пропущена: "_s << skip->reason << u'\n';
            status = std::max(status, skip->status);
            continue;
        }
        const QString stem = QFileInfo(path).completeBaseName();
        for (const Kind &kind : kinds) {
            if (!kind.asked)
                continue;
            const QString target = folder.filePath(stem + kind.suffix);
            const auto say = [&](const QString &why) {
                progress.clear();
                err << visible_text(path) << u": "_s << visible_text(target) << u": "_s << why << u'\n';
                status = std::max(status, EXIT_WRITE_FAILED);
            };
            if (const std::optional<QString> why = reason_not_to_write(target, written_in_batch, options)) {
                say(*why);
                continue;
            }
            const Result<void> outcome =
                kind.writer(result.state, target, fields->name_oper, fields->date_exp, recorded.anchor);
            if (!outcome) {
                say(outcome.error().text);
                continue;
            }
            written_in_batch.append(target);
            out << visible_text(target) << u'\n';
            out.flush();
            if (kind.archived_as)
                recorder.record_protocol(
                    run_id, path,
                    ProtocolRecord{*kind.archived_as, target, fields->name_oper, fields->date_exp, {}}, err);
        }
        if (!options.exchange.isEmpty()) {
            progress.clear();
            status = std::max(status, write_exchange_documents(
                                          result, path, options.exchange, options.out_dir, fields->name_oper,
                                          fields->date_exp, out, err, [&](const DeliveryRecord &delivery) {
                                              recorder.record_delivery(recorded, path, delivery, err);
                                          }));
        }
    }
    return status;
}

// The exchange documents of each export into the folder --out-dir, by the
// rules of report's batch: the operator and the date checked once, an
// export that cannot be read or did not pass, or has notices under
// --strict, skipped with its reason.
int export_documents(const Options &options, QTextStream &out, QTextStream &err)
{
    RunState probe;
    probe.LAST_ERROR = SUCCESS;
    const Result<SaveFields> fields = check_save_request(probe, options.operator_name, options.date);
    if (!fields) {
        err << fields.error().text << u'\n';
        return EXIT_USAGE;
    }
    if (!QFileInfo(options.out_dir).isDir()) {
        err << visible_text(options.out_dir) << u": нет такой папки\n"_s;
        return EXIT_USAGE;
    }
    // Names print as the protocols print them, in the protocols' fonts.
    if (!register_fonts_or_say(err))
        return EXIT_WRITE_FAILED;
    CliRecording recorder(options.archive_url);
    int status = EXIT_PASSED;
    Progress progress(options.exports.size(), err);
    for (qsizetype index = 0; index < options.exports.size(); ++index) {
        progress.step(index);
        const QString &path = options.exports[index];
        const RunOutcome result = RunSession::analyse(path);
        const CliRecording::Recorded recorded =
            record_run(recorder, progress, result, path, ArchiveCheck::None, err);
        const QStringList notices = report_notices(result, options.operator_name);
        if (!notices.isEmpty()) {
            progress.clear();
            print_notices(path, notices, err);
        }
        if (const std::optional<BatchSkip> skip = reason_to_skip(result, options, notices)) {
            progress.clear();
            err << visible_text(path) << u": пропущена: "_s << skip->reason << u'\n';
            status = std::max(status, skip->status);
            continue;
        }
        progress.clear();
        status = std::max(status, write_exchange_documents(
                                      result, path, options.exchange, options.out_dir, fields->name_oper,
                                      fields->date_exp, out, err, [&](const DeliveryRecord &delivery) {
                                          recorder.record_delivery(recorded, path, delivery, err);
                                      }));
    }
    return status;
}

// One export (run_cli checked it) and the folder --out.
int plot(const Options &options, QTextStream &out, QTextStream &err)
{
    const std::optional<ImageFormat> format = image_format_for_path(u"plot."_s + options.format);
    if (!format || options.format != options.format.toLower()) {
        err << u"viloris-cli: --format — png, svg или pdf\n"_s;
        return EXIT_USAGE;
    }
    if (!QFileInfo(options.out_dir).isDir()) {
        err << visible_text(options.out_dir) << u": нет такой папки\n"_s;
        return EXIT_USAGE;
    }
    const RunOutcome result = RunSession::analyse(options.exports.first());
    if (result.read_failure) {
        err << read_failure_message(result) << u'\n';
        return EXIT_USAGE;
    }
    int status = result.state.LAST_ERROR == SUCCESS ? EXIT_PASSED : EXIT_NOT_PASSED;
    if (!run_was_genotyped(result.state)) {
        err << visible_text(options.exports.first())
            << u": графиков нет: загрузка остановилась до генотипирования\n"_s;
        return status;
    }
    // The images are set in the protocols' font, whatever the system has.
    if (!register_fonts_or_say(err))
        return EXIT_WRITE_FAILED;
    // The images say which export they show, its verdict and this analysis' time.
    const QList<PlotModel> models = build_plot_models(result.state, result.explanations, result.analysed_at);
    for (const PlotImageFile &file : save_plot_images(models, options.out_dir, *format, AxisScale::Linear)) {
        if (!file.outcome) {
            err << visible_text(file.path) << u": "_s << file.outcome.error().text << u'\n';
            status = EXIT_WRITE_FAILED;
            continue;
        }
        out << visible_text(file.path) << u'\n';
    }
    return status;
}

int report(const Options &options, QTextStream &out, QTextStream &err)
{
    return options.out_dir.isEmpty() ? report_to_files(options, out, err)
                                     : report_to_folder(options, out, err);
}

} // namespace

namespace {

// The command line's grammar: every option once (cli_options), and the
// parser over them.
struct CommandLine {
    QCommandLineParser parser;
    const QCommandLineOption help = cli_option(u"help"_s);
    const QCommandLineOption json = cli_option(u"json"_s);
    const QCommandLineOption explain = cli_option(u"explain"_s);
    const QCommandLineOption interpretation = cli_option(u"interpretation"_s);
    const QCommandLineOption results_csv = cli_option(u"results-csv"_s);
    const QCommandLineOption operator_name = cli_option(u"operator"_s);
    const QCommandLineOption date = cli_option(u"date"_s);
    const QCommandLineOption all_samples = cli_option(u"all-samples"_s);
    const QCommandLineOption per_sample = cli_option(u"per-sample"_s);
    const QCommandLineOption conclusion = cli_option(u"conclusion"_s);
    const QCommandLineOption out_dir = cli_option(u"out-dir"_s);
    const QCommandLineOption kind = cli_option(u"kind"_s);
    const QCommandLineOption plot_out = cli_option(u"out"_s);
    const QCommandLineOption format = cli_option(u"format"_s);
    const QCommandLineOption overwrite = cli_option(u"overwrite"_s);
    const QCommandLineOption archive = cli_option(u"archive"_s);
    const QCommandLineOption from = cli_option(u"from"_s);
    const QCommandLineOption to = cli_option(u"to"_s);
    const QCommandLineOption sample = cli_option(u"sample"_s);
    const QCommandLineOption target = cli_option(u"target"_s);
    const QCommandLineOption control = cli_option(u"control"_s);
    const QCommandLineOption metric = cli_option(u"metric"_s);
    const QCommandLineOption first_runs = cli_option(u"first-runs"_s);
    const QCommandLineOption mean = cli_option(u"mean"_s);
    const QCommandLineOption sd = cli_option(u"sd"_s);
    const QCommandLineOption strict = cli_option(u"strict"_s);
    const QCommandLineOption protocols = cli_option(u"protocols"_s);
    const QCommandLineOption exchange = cli_option(u"exchange"_s);

    CommandLine() { parser.addOptions(cli_options()); }

    bool is_set(const QCommandLineOption &option) const { return parser.isSet(option); }
    QString value(const QCommandLineOption &option) const { return parser.value(option); }
};

// An option as it is typed: "-h", "--json".
QString typed_option(const QString &name)
{
    return (name.size() == 1 ? u"-"_s : u"--"_s) + name;
}

// Why the arguments do not parse, in one line of the program's own words
// (QCommandLineParser's are English): an unknown option, a value given to
// a switch ("--json=yes"), or a value missing after the last argument,
// the only place where the parser finds one missing.
QString parse_failure(const QCommandLineParser &parser, const QStringList &arguments)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList quoted;
        for (const QString &name : unknown)
            quoted.append(u"«"_s + typed_option(name) + u"»"_s);
        return (unknown.size() == 1 ? u"viloris-cli: неизвестный параметр %1\n"_s
                                    : u"viloris-cli: неизвестные параметры %1\n"_s)
            .arg(quoted.join(u", "_s));
    }
    for (const QString &argument : arguments.mid(1)) {
        if (argument == u"--"_s)
            break;
        if (!argument.startsWith(u"--"_s) || !argument.contains(u'='))
            continue;
        const QString name = argument.mid(2).section(u'=', 0, 0);
        if (cli_option(name).valueName().isEmpty())
            return u"viloris-cli: параметр «%1» не принимает значения\n"_s.arg(typed_option(name));
    }
    return u"viloris-cli: у параметра «%1» нет значения\n"_s.arg(arguments.last());
}

// The first option given that the command does not take; absent when it
// takes every option given. Every command takes --help.
std::optional<QString> foreign_option(const CommandLine &line, const CommandHelp &command)
{
    for (const QString &given : line.parser.optionNames()) {
        const QStringList names = cli_option(given).names();
        const bool own = names.contains(u"help"_s) ||
                         std::any_of(command.options.begin(), command.options.end(),
                                     [&](const auto &option) { return names.contains(option.first); });
        if (!own)
            return given;
    }
    return std::nullopt;
}

std::optional<QString> optional_value(const CommandLine &line, const QCommandLineOption &option)
{
    return line.is_set(option) ? std::optional<QString>(line.value(option)) : std::nullopt;
}

// The options of `archive`; which go with which subcommand is the archive
// command's own check.
ArchiveOptions archive_options(const CommandLine &line)
{
    return ArchiveOptions{optional_value(line, line.archive),  optional_value(line, line.from),
                          optional_value(line, line.to),       optional_value(line, line.sample),
                          optional_value(line, line.target),   line.is_set(line.json),
                          optional_value(line, line.protocols)};
}

// The options of trend and baseline.
TrendOptions trend_options(const CommandLine &line)
{
    TrendOptions options;
    options.url = optional_value(line, line.archive);
    options.target = line.value(line.target);
    options.control = line.value(line.control);
    options.metric = line.value(line.metric);
    options.from = optional_value(line, line.from);
    options.to = optional_value(line, line.to);
    options.format = optional_value(line, line.format);
    options.out = optional_value(line, line.plot_out);
    options.first_runs = line.is_set(line.first_runs);
    options.mean = optional_value(line, line.mean);
    options.sd = optional_value(line, line.sd);
    return options;
}

// "both" (the two protocols), or a comma-separated list of all-samples,
// per-sample and conclusion, each at most once.
Result<DocumentKinds> document_kinds(const QString &kind)
{
    if (kind == u"both"_s)
        return DocumentKinds{};
    const auto refused = [] {
        return failure(
            u"viloris-cli: --kind — both или через запятую all-samples, per-sample, conclusion\n"_s);
    };
    DocumentKinds kinds{false, false, false};
    for (const QString &name : kind.split(u',')) {
        bool *asked = name == u"all-samples"_s  ? &kinds.all_samples
                      : name == u"per-sample"_s ? &kinds.per_sample
                      : name == u"conclusion"_s ? &kinds.conclusion
                                                : nullptr;
        if (!asked || *asked)
            return refused();
        *asked = true;
    }
    return kinds;
}

// How report's options go together.
Result<void> check_report_options(const CommandLine &line, const Options &options)
{
    const bool to_files =
        line.is_set(line.all_samples) || line.is_set(line.per_sample) || line.is_set(line.conclusion);
    if (to_files && line.is_set(line.out_dir))
        return failure(
            u"viloris-cli: report пишет либо в названные файлы, либо в папку --out-dir, но не туда и туда\n"_s);
    if ((line.is_set(line.kind) || options.overwrite) && !line.is_set(line.out_dir))
        return failure(u"viloris-cli: --kind и --overwrite задаются только вместе с --out-dir\n"_s);
    if (options.out_dir.isEmpty() && options.exports.size() > 1)
        return failure(
            u"viloris-cli: протоколы нескольких выгрузок пишутся в папку: задайте --out-dir ПАПКА\n"_s);
    if (line.is_set(line.exchange) && !line.is_set(line.out_dir))
        return failure(u"viloris-cli: --exchange задаётся только вместе с --out-dir\n"_s);
    return {};
}

// A file the command reads or writes, with what names it in messages.
struct NamedFile {
    QString what; // "--all-samples", "выгрузка"
    QString path;
};

// Refuses, before anything is read or written, an output that is one of
// the command's inputs (the export, the SQLite archive it records into):
// the output would replace it. And two outputs to one file, of which the
// second would replace the first. Paths are compared as the files they
// name (same_file): "./run.txt" is "run.txt".
Result<void> check_output_paths(const Options &options)
{
    QList<NamedFile> outputs;
    for (const NamedFile &output :
         {NamedFile{u"--all-samples"_s, options.all_samples},
          NamedFile{u"--per-sample"_s, options.per_sample}, NamedFile{u"--conclusion"_s, options.conclusion},
          NamedFile{u"--results-csv"_s, options.results_csv}}) {
        if (!output.path.isEmpty())
            outputs.append(output);
    }
    QList<NamedFile> inputs;
    for (const QString &path : options.exports)
        inputs.append(NamedFile{u"выгрузка"_s, path});
    if (options.archive_url) {
        const Result<ArchiveLocation> archive = parse_archive_url(*options.archive_url);
        if (archive && archive->engine == ArchiveEngine::Sqlite)
            inputs.append(NamedFile{u"архив"_s, archive->path});
    }
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const NamedFile &output = outputs[i];
        for (const NamedFile &input : inputs) {
            if (same_file(output.path, input.path))
                return failure(u"viloris-cli: %1 «%2» — входной файл (%3 «%4»), он был бы заменён; ничего не "
                               u"записано\n"_s.arg(output.what, visible_text(output.path), input.what,
                                                   visible_text(input.path)));
        }
        for (qsizetype j = 0; j < i; ++j) {
            if (same_file(output.path, outputs[j].path))
                return failure(
                    u"viloris-cli: %1 и %2 указывают на один файл «%3»: второй заменил бы первый; "
                    u"ничего не записано\n"_s.arg(outputs[j].what, output.what, visible_text(output.path)));
        }
    }
    return {};
}

// The options of analyze, report and plot (each command's own, as
// foreign_option checked); fails with the reason.
Result<Options> export_command_options(const CommandLine &line, Options options)
{
    if (line.is_set(line.archive))
        options.archive_url = line.value(line.archive);
    options.json = line.is_set(line.json);
    options.explain = line.is_set(line.explain);
    if (options.explain && !options.json)
        return failure(u"viloris-cli: --explain задаётся только вместе с --json\n"_s);
    options.interpretation = line.is_set(line.interpretation);
    if (options.interpretation && !options.json)
        return failure(u"viloris-cli: --interpretation задаётся только вместе с --json\n"_s);
    options.results_csv = line.value(line.results_csv);
    options.operator_name = line.value(line.operator_name);
    options.date = line.value(line.date);
    options.all_samples = line.value(line.all_samples);
    options.per_sample = line.value(line.per_sample);
    options.conclusion = line.value(line.conclusion);
    options.out_dir = line.is_set(line.plot_out) ? line.value(line.plot_out) : line.value(line.out_dir);
    if (line.is_set(line.format))
        options.format = line.value(line.format);
    options.overwrite = line.is_set(line.overwrite);
    options.strict = line.is_set(line.strict);
    if (line.is_set(line.kind)) {
        const Result<DocumentKinds> kinds = document_kinds(line.value(line.kind));
        if (!kinds)
            return tl::unexpected(kinds.error());
        options.kinds = *kinds;
    }
    if (options.command == u"export"_s) {
        if (!line.is_set(line.format) || !line.is_set(line.out_dir))
            return failure(u"viloris-cli: export нужны --format ФОРМАТ и --out-dir ПАПКА\n"_s);
        Result<QList<ExchangeFormat>> formats = exchange_formats_option(u"--format"_s, options.format);
        if (!formats)
            return tl::unexpected(formats.error());
        options.exchange = *formats;
    }
    if (line.is_set(line.exchange)) {
        Result<QList<ExchangeFormat>> formats =
            exchange_formats_option(u"--exchange"_s, line.value(line.exchange));
        if (!formats)
            return tl::unexpected(formats.error());
        options.exchange = *formats;
    }
    if (options.command == u"report"_s) {
        if (Result<void> report_checked = check_report_options(line, options); !report_checked)
            return tl::unexpected(report_checked.error());
    }
    if (Result<void> paths_checked = check_output_paths(options); !paths_checked)
        return tl::unexpected(paths_checked.error());
    return options;
}

// How many operands the command takes (after its name); archive counts its
// own, after its subcommand.
bool operands_fit(const QString &command, const QStringList &operands)
{
    if (command == u"verify"_s)
        return operands.size() == 2;
    if (command == u"plot"_s)
        return operands.size() == 1;
    if (command == u"trend"_s || command == u"baseline"_s)
        return operands.isEmpty();
    return command == u"archive"_s || !operands.isEmpty();
}

} // namespace

int run_cli(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandLine line;
    const bool parsed = line.parser.parse(arguments);
    const QStringList positional = line.parser.positionalArguments();
    const QString name = positional.value(0);
    const CommandHelp *command = find_command(name);
    if (!name.isEmpty() && !command) {
        err << unknown_command_message(name);
        return EXIT_USAGE;
    }
    // What is wrong, if anything can be said, then how the command is used.
    const auto usage_error = [&](const QString &why) {
        err << why;
        if (command)
            err << command_usage(command->name);
        return EXIT_USAGE;
    };
    if (!parsed)
        return usage_error(parse_failure(line.parser, arguments));
    if (line.is_set(line.help)) {
        out << (command ? command_help(command->name) : program_help());
        return EXIT_PASSED;
    }
    if (!command) {
        err << no_command_message();
        return EXIT_USAGE;
    }
    if (const std::optional<QString> foreign = foreign_option(line, *command)) {
        return usage_error(
            u"viloris-cli: параметр «%1» не относится к команде %2\n"_s.arg(typed_option(*foreign), name));
    }
    const QStringList operands = positional.mid(1);
    if (!operands_fit(name, operands) || (name == u"plot"_s && !line.is_set(line.plot_out)))
        return usage_error({});
    if (name == u"verify"_s)
        return verify_protocol(operands[0], operands[1], optional_value(line, line.archive), out, err);
    if (name == u"archive"_s)
        return archive_command(operands, archive_options(line), out, err);
    if (name == u"trend"_s)
        return trend_command(trend_options(line), out, err);
    if (name == u"baseline"_s)
        return baseline_command(trend_options(line), out, err);
    Options given;
    given.command = name;
    given.exports = operands;
    const Result<Options> options = export_command_options(line, std::move(given));
    if (!options)
        return usage_error(options.error().text);
    if (name == u"plot"_s)
        return plot(*options, out, err);
    if (name == u"analyze"_s)
        return analyze(*options, out, err);
    if (name == u"export"_s)
        return export_documents(*options, out, err);
    Q_ASSERT_X(name == u"report"_s, "run_cli", "a command of command_help.cpp that run_cli does not run");
    return report(*options, out, err);
}

} // namespace viloris
