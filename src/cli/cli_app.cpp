#include "cli/cli_app.h"

#include "catalogue/unicode_text.h"
#include "cli/analysis_output.h"
#include "cli/archive_command.h"
#include "cli/trend_command.h"
#include "cli/verify_command.h"
#include "genotyping/call_explanation.h"
#include "import/load_notice.h"
#include "platform/file_io.h"
#include "platform/standard_streams.h"
#include "plot/plot_image.h"
#include "plot/plot_model.h"
#include "protocol/results_csv.h"
#include "protocol/save_rules.h"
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

const QString kHelpText = uR"(Runs the analysis of the window's "Загрузить данные" on instrument exports
and, for 'report', writes the protocols of the window's save buttons.

Commands:
  analyze EXPORT... [--json [--explain]] [--results-csv FILE]
      Loads each EXPORT (encoding, delimiter from the extension, header,
      rows, genotyping, control analysis). Prints the samples pane, the
      control table and the QC pane; with --json one JSON object instead.
      --explain adds the key "calls" to the object: for every well the
      readings used, each rule tried with its conditions, and the call.
      --results-csv writes research_set,sample,target,genotype rows for every
      test sample and passing target (UTF-8 with BOM, RFC 4180 quoting).
      With several exports: each export's text follows a line "==> EXPORT
      <==" (a blank line between exports); --json prints JSON Lines, one
      object per export in the order given; --results-csv writes one file
      whose first column is the export's path, "file".
  report EXPORT --operator NAME --date DATE [--all-samples FILE] [--per-sample FILE]
      Loads EXPORT, checks the run, the operator and the date as the save
      buttons do, and writes the requested protocol(s). At least one of
      --all-samples and --per-sample is required.
  report EXPORT... --operator NAME --date DATE --out-dir DIR
         [--kind all-samples|per-sample|both] [--overwrite] [--strict]
      Checks the operator and the date, then for each EXPORT whose run
      passed writes its protocols into DIR as NAME.all-samples.pdf and
      NAME.per-sample.pdf (NAME: the export's file name without its last
      extension; --kind both is the default). An export whose run did not
      pass, or that cannot be read, is named on stderr with the reason and
      skipped; the others go on. An existing protocol is not replaced unless
      --overwrite is given, and two exports of one batch never write the
      same file.
      --strict (both forms): an export with notices (below) is refused
      (exit status 1, nothing written for it, the reason on stderr); in a
      batch the other exports go on.
  plot EXPORT --out DIR [--format png|svg|pdf]
      Loads EXPORT and writes one allelic-discrimination plot per loaded
      target into DIR (an existing folder), named after the target's display
      name (CYP2C19*2 -> CYP2C19_2.png); png is the default format. Plots are
      written whether or not the run passed quality control, and none when
      the load stopped before genotyping. An existing image of the same name
      is replaced. Exit status as for analyze.
  verify PROTOCOL.pdf EXPORT
      Says whether the protocol was made from EXPORT: protocols carry the
      SHA-256 of their export's bytes in their document information
      (Keywords). Exit status 0 yes, only for a protocol exactly as the
      program saved it; 1 no (another export, or the file was changed after
      it was saved); 2 cannot tell (a file cannot be read, the PDF is
      damaged or its document information names no checksum); the reason
      is printed.
  archive [--archive URL] list [--from DATE] [--to DATE] [--sample NAME] [--target T]
  archive [--archive URL] show RUN [--json]
  archive [--archive URL] sample NAME [--json]
  archive [--archive URL] import EXPORT...
  archive [--archive URL] verify
      The run archive: an append-only record of analyses and protocols,
      each record linked to the one before by its SHA-256. list: the runs
      (recorded between the UTC days given, with the sample or the target);
      show: one run with its wells and protocols; sample: every call the
      sample name ever got; import: analyses each EXPORT and records it;
      verify: checks the chain and analyses every stored export again with
      this version (exit status 0 all good, 1 a broken chain or a status or
      call that would change, listed; 2 usage or the archive cannot be
      opened). URL: a file path or sqlite:///PATH (PostgreSQL is not yet
      supported); without --archive the user's data folder's
      viloris/archive.sqlite.
  --archive URL (analyze, report): also record each analysis, and each
      protocol written, into the archive. Without it nothing is recorded.
      A failure to record changes no output and no exit status; it is one
      line on standard error. analyze also checks each run against the
      archive's earlier runs: a test sample whose genotype differs from an
      earlier one, and the controls' Westgard rules. Advice only: no call,
      status or exit status changes. --json adds the key "history" at the
      end of the object; otherwise each finding is a line on standard error.
  trend [--archive URL] --target T --control C --metric M [--from DATE]
        [--to DATE] [--format png|svg|pdf|csv] [--out FILE]
      The Levey–Jennings chart of control C (PKO-1, PKO-2, PKO-3, NTC) for
      target T (key or display name) and metric M (fam-rfu, hex-rfu,
      fam-cq, hex-cq, ratio): one point per run, the rules judged over the
      whole series, the points kept to the days given. CSV on standard
      output unless --out; an image needs --out (its format from --format
      or the file's suffix).
  baseline [--archive URL] --target T --control C --metric M
        [--first-runs | --from DATE --to DATE | --mean X --sd Y]
      Prints the baseline the rules use for C, T and M; with a setting,
      records it first (the first 20 accepted runs, the accepted runs of a
      range of days, or a mean and SD the laboratory gives).

Notices: rows the reader skipped or set aside without a message in the
panes, in a load that goes on to genotyping (a line with another number
of cells than the header, a row without a sample name, a well id used again
for the same dye, a well whose FAM and HEX rows name different samples); a
load that stops has none. For report also the names (the operator's too)
that the protocols print with codes: characters that do not show or that
the report font cannot draw print as "‹U+202E›". analyze (load notices) and
report print each on standard error as "EXPORT: text"; analyze --json adds
the key "notices" at the end of the object, only when there are any.

When standard error is a terminal, a batch of more than three exports shows
its progress there; in a pipe or a file nothing extra is printed.

Exit status (analyze, report):
  0  the run passed quality control for at least one target (and every
     requested file was written)
  1  the load ended with any other status (no protocol may be written), or
     report --strict refused an export with notices
  2  usage error, input/output failure on EXPORT, or an empty operator or
     date, or a malformed date
  3  a requested output file could not be written (nothing partial is left)
  With several exports, the highest status of any export: 3 over 2 over 1
  over 0.)"_s;

const QString kUsage = u"usage: viloris-cli analyze EXPORT [--json] [--results-csv FILE]\n"
                       u"       viloris-cli report EXPORT --operator NAME --date DATE [--all-samples FILE] "
                       u"[--per-sample FILE]\n"_s;

enum class ProtocolKinds { AllSamples, PerSample, Both };

struct Options {
    QString command;
    QStringList exports;
    bool json = false;
    bool explain = false;
    QString results_csv;
    QString operator_name;
    QString date;
    QString all_samples;
    QString per_sample;
    QString out_dir;
    ProtocolKinds kinds = ProtocolKinds::Both;
    bool overwrite = false;
    bool strict = false;
    QString format = u"png"_s;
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

const QString kStrictRefusal = u"the export has notices and --strict was given"_s;

// One line per notice, led by the export's path like every other message
// about an export.
void print_notices(const QString &path, const QStringList &texts, QTextStream &err)
{
    for (const QString &text : texts)
        err << path << u": "_s << text << u'\n';
    err.flush();
}

// "export N of M" on a terminal's standard error, rewritten in place, and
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
        line_ = u"export %1 of %2"_s.arg(QString::number(index + 1), QString::number(total_));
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
        err << path << u": "_s << written.error().text << u'\n';
    return written.has_value();
}

// One export's output of analyze: its JSON object, or its text, after the
// line that names it in a batch.
void print_analysis(const RunOutcome &result, const Options &options, qsizetype index,
                    const std::optional<Result<CrossRunFindings>> &history, QTextStream &out)
{
    if (options.json) {
        const CallDetail detail = options.explain ? CallDetail::Explained : CallDetail::Omitted;
        out << QString::fromUtf8(analysis_json(result, detail, history ? &*history : nullptr));
    } else {
        if (options.exports.size() > 1)
            out << (index == 0 ? QString() : u"\n"_s) << u"==> "_s << options.exports[index] << u" <==\n"_s;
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
    if (options.all_samples.isEmpty() && options.per_sample.isEmpty()) {
        err << u"report: give --all-samples FILE and/or --per-sample FILE, or --out-dir DIR\n"_s;
        return EXIT_USAGE;
    }
    const QString &export_path = options.exports.first();
    const RunOutcome result = RunSession::analyse(export_path);
    if (result.read_failure) {
        err << read_failure_message(result) << u'\n';
        return EXIT_USAGE;
    }
    CliRecording recorder(options.archive_url);
    const std::optional<qint64> run_id = recorder.record(result, export_path, ArchiveCheck::None, err).run_id;
    const QStringList notices = report_notices(result, options.operator_name);
    print_notices(export_path, notices, err);
    const Result<SaveFields> fields = check_save_request(result.state, options.operator_name, options.date);
    if (!fields) {
        err << fields.error().text << u'\n';
        return result.state.LAST_ERROR != SUCCESS ? EXIT_NOT_PASSED : EXIT_USAGE;
    }
    if (options.strict && !notices.isEmpty()) {
        err << export_path << u": not written: "_s << kStrictRefusal << u'\n';
        return EXIT_NOT_PASSED;
    }
    if (!register_fonts_or_say(err))
        return EXIT_WRITE_FAILED;
    int status = EXIT_PASSED;
    const auto write = [&](const QString &path, ProtocolKind kind, auto writer) {
        if (path.isEmpty())
            return;
        const Result<void> outcome = writer(result.state, path, fields->name_oper, fields->date_exp);
        if (!outcome) {
            err << path << u": "_s << outcome.error().text << u'\n';
            status = EXIT_WRITE_FAILED;
            return;
        }
        out << path << u'\n';
        out.flush();
        recorder.record_protocol(run_id, export_path,
                                 ProtocolRecord{kind, path, fields->name_oper, fields->date_exp, {}}, err);
    };
    write(options.all_samples, ProtocolKind::AllSamples, write_result_to_pdf);
    write(options.per_sample, ProtocolKind::PerSample, write_result_by_sample_to_pdf);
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
        err << options.out_dir << u": no such folder\n"_s;
        return EXIT_USAGE;
    }
    if (!register_fonts_or_say(err))
        return EXIT_WRITE_FAILED;

    struct Kind {
        ProtocolKinds kind;
        ProtocolKind archived_as;
        QString suffix;
        Result<void> (*writer)(const RunState &, const QString &, const QString &, const QString &);
    };
    const Kind kinds[] = {
        {ProtocolKinds::AllSamples, ProtocolKind::AllSamples, u".all-samples.pdf"_s, write_result_to_pdf},
        {ProtocolKinds::PerSample, ProtocolKind::PerSample, u".per-sample.pdf"_s,
         write_result_by_sample_to_pdf}};
    CliRecording recorder(options.archive_url);
    const QDir folder(options.out_dir);
    // Names are compared as the file system would: without regard to case
    // on Windows, where RUN.txt and run.txt would make the same protocol.
    const Qt::CaseSensitivity case_sensitivity =
#ifdef Q_OS_WIN
        Qt::CaseInsensitive;
#else
        Qt::CaseSensitive;
#endif
    QStringList written_in_batch;
    int status = EXIT_PASSED;
    Progress progress(options.exports.size(), err);
    for (qsizetype index = 0; index < options.exports.size(); ++index) {
        progress.step(index);
        const QString &path = options.exports[index];
        const RunOutcome result = RunSession::analyse(path);
        const std::optional<qint64> run_id =
            record_run(recorder, progress, result, path, ArchiveCheck::None, err).run_id;
        // An export that cannot be read has no notices.
        const QStringList notices = report_notices(result, options.operator_name);
        if (!notices.isEmpty()) {
            progress.clear();
            print_notices(path, notices, err);
        }
        if (const std::optional<BatchSkip> skip = reason_to_skip(result, options, notices)) {
            progress.clear();
            err << path << u": skipped: "_s << skip->reason << u'\n';
            status = std::max(status, skip->status);
            continue;
        }
        const QString stem = QFileInfo(path).completeBaseName();
        for (const Kind &kind : kinds) {
            if (options.kinds != ProtocolKinds::Both && options.kinds != kind.kind)
                continue;
            const QString target = folder.filePath(stem + kind.suffix);
            const auto say = [&](const QString &why) {
                progress.clear();
                err << path << u": "_s << target << u": "_s << why << u'\n';
                status = std::max(status, EXIT_WRITE_FAILED);
            };
            if (written_in_batch.contains(target, case_sensitivity)) {
                say(u"not written: an earlier export of this batch wrote a protocol of that name"_s);
                continue;
            }
            if (!options.overwrite && QFileInfo::exists(target)) {
                say(u"not written: the file exists (give --overwrite to replace it)"_s);
                continue;
            }
            const Result<void> outcome =
                kind.writer(result.state, target, fields->name_oper, fields->date_exp);
            if (!outcome) {
                say(outcome.error().text);
                continue;
            }
            written_in_batch.append(target);
            out << target << u'\n';
            out.flush();
            recorder.record_protocol(
                run_id, path,
                ProtocolRecord{kind.archived_as, target, fields->name_oper, fields->date_exp, {}}, err);
        }
    }
    return status;
}

int plot(const Options &options, QTextStream &out, QTextStream &err)
{
    if (options.exports.size() != 1) {
        err << u"usage: viloris-cli plot EXPORT --out DIR [--format png|svg|pdf]\n"_s;
        return EXIT_USAGE;
    }
    const std::optional<ImageFormat> format = image_format_for_path(u"plot."_s + options.format);
    if (!format || options.format != options.format.toLower()) {
        err << u"viloris-cli: --format is png, svg or pdf\n"_s;
        return EXIT_USAGE;
    }
    if (!QFileInfo(options.out_dir).isDir()) {
        err << options.out_dir << u": no such folder\n"_s;
        return EXIT_USAGE;
    }
    const RunOutcome result = RunSession::analyse(options.exports.first());
    if (result.read_failure) {
        err << read_failure_message(result) << u'\n';
        return EXIT_USAGE;
    }
    int status = result.state.LAST_ERROR == SUCCESS ? EXIT_PASSED : EXIT_NOT_PASSED;
    if (!run_was_genotyped(result.state)) {
        err << options.exports.first() << u": nothing to plot: the load stopped before genotyping\n"_s;
        return status;
    }
    // The images are set in the protocols' font, whatever the system has.
    if (!register_fonts_or_say(err))
        return EXIT_WRITE_FAILED;
    // The images say which export they show, its verdict and this analysis' time.
    const QList<PlotModel> models = build_plot_models(result.state, result.analysed_at);
    for (const PlotImageFile &file : save_plot_images(models, options.out_dir, *format, AxisScale::Linear)) {
        if (!file.outcome) {
            err << file.path << u": "_s << file.outcome.error().text << u'\n';
            status = EXIT_WRITE_FAILED;
            continue;
        }
        out << file.path << u'\n';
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

// The command line's grammar: every option once, and the parser over them.
struct CommandLine {
    QCommandLineParser parser;
    const QCommandLineOption help{{u"h"_s, u"help"_s}, u"Shows this help."_s};
    const QCommandLineOption json{u"json"_s, u"analyze: print one JSON object."_s};
    const QCommandLineOption explain{u"explain"_s, u"analyze --json: add why every well got its call."_s};
    const QCommandLineOption results_csv{u"results-csv"_s, u"analyze: write the results in long form."_s,
                                         u"FILE"_s};
    const QCommandLineOption operator_name{u"operator"_s, u"report: the operator's name."_s, u"NAME"_s};
    const QCommandLineOption date{u"date"_s, u"report: the study date, YYYY-MM-DD."_s, u"DATE"_s};
    const QCommandLineOption all_samples{u"all-samples"_s, u"report: write the all-samples protocol."_s,
                                         u"FILE"_s};
    const QCommandLineOption per_sample{u"per-sample"_s, u"report: write the per-sample protocol."_s,
                                        u"FILE"_s};
    const QCommandLineOption out_dir{u"out-dir"_s, u"report: write the protocols into this folder."_s,
                                     u"DIR"_s};
    const QCommandLineOption kind{u"kind"_s, u"report --out-dir: all-samples, per-sample or both."_s,
                                  u"KIND"_s};
    const QCommandLineOption plot_out{u"out"_s, u"plot: the folder for the images."_s, u"DIR"_s};
    const QCommandLineOption format{u"format"_s, u"plot: png, svg or pdf."_s, u"FORMAT"_s};
    const QCommandLineOption overwrite{u"overwrite"_s, u"report --out-dir: replace protocols that exist."_s};
    const QCommandLineOption archive{u"archive"_s, u"analyze, report, archive: the run archive."_s, u"URL"_s};
    const QCommandLineOption from{u"from"_s, u"archive list: runs recorded from this day on."_s, u"DATE"_s};
    const QCommandLineOption to{u"to"_s, u"archive list: runs recorded up to this day."_s, u"DATE"_s};
    const QCommandLineOption sample{u"sample"_s, u"archive list: runs with this sample."_s, u"NAME"_s};
    const QCommandLineOption target{u"target"_s, u"archive list: runs with this target."_s, u"TARGET"_s};
    const QCommandLineOption control{u"control"_s, u"trend, baseline: PKO-1, PKO-2, PKO-3 or NTC."_s,
                                     u"CONTROL"_s};
    const QCommandLineOption metric{
        u"metric"_s, u"trend, baseline: fam-rfu, hex-rfu, fam-cq, hex-cq or ratio."_s, u"METRIC"_s};
    const QCommandLineOption first_runs{u"first-runs"_s,
                                        u"baseline: the first 20 accepted runs (the default)."_s};
    const QCommandLineOption mean{u"mean"_s, u"baseline: the mean the laboratory gives."_s, u"X"_s};
    const QCommandLineOption sd{u"sd"_s, u"baseline: the standard deviation the laboratory gives."_s, u"Y"_s};
    const QCommandLineOption strict{
        u"strict"_s,
        u"report: refuse an export that has notices (skipped rows, names printed with codes)."_s};

    CommandLine()
    {
        parser.setApplicationDescription(kHelpText);
        parser.addPositionalArgument(u"command"_s, u"analyze or report"_s);
        parser.addPositionalArgument(u"EXPORT"_s, u"the instrument export file"_s);
        parser.addOptions({help,       json,    explain, results_csv, operator_name, date,     all_samples,
                           per_sample, out_dir, kind,    overwrite,   strict,        plot_out, format,
                           archive,    from,    to,      sample,      target,        control,  metric,
                           first_runs, mean,    sd});
    }

    bool is_set(const QCommandLineOption &option) const { return parser.isSet(option); }
    QString value(const QCommandLineOption &option) const { return parser.value(option); }
};

QString option_not_of_command(const QString &command)
{
    return u"viloris-cli: an option does not belong to the command '"_s + command + u"'\n"_s;
}

std::optional<QString> optional_value(const CommandLine &line, const QCommandLineOption &option)
{
    return line.is_set(option) ? std::optional<QString>(line.value(option)) : std::nullopt;
}

// The options of `archive`; which go with which subcommand is the archive
// command's own check. Options of the other commands make the usage error.
ArchiveOptions archive_options(const CommandLine &line)
{
    ArchiveOptions options{optional_value(line, line.archive), optional_value(line, line.from),
                           optional_value(line, line.to),      optional_value(line, line.sample),
                           optional_value(line, line.target),  line.is_set(line.json)};
    const QStringList own = {u"archive"_s, u"from"_s, u"to"_s, u"sample"_s, u"target"_s, u"json"_s};
    const QStringList given = line.parser.optionNames();
    options.foreign_option =
        !std::all_of(given.begin(), given.end(), [&](const QString &name) { return own.contains(name); });
    return options;
}

// The options of trend and baseline; fails when one of another command is
// given.
Result<TrendOptions> trend_options(const CommandLine &line, const QString &command)
{
    const QStringList own =
        command == u"trend"_s
            ? QStringList{u"archive"_s, u"target"_s, u"control"_s, u"metric"_s,
                          u"from"_s,    u"to"_s,     u"format"_s,  u"out"_s}
            : QStringList{u"archive"_s, u"target"_s,     u"control"_s, u"metric"_s, u"from"_s,
                          u"to"_s,      u"first-runs"_s, u"mean"_s,    u"sd"_s};
    const QStringList given = line.parser.optionNames();
    if (!std::all_of(given.begin(), given.end(), [&](const QString &name) { return own.contains(name); }))
        return failure(option_not_of_command(command));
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

// plot's own options; fails with the usage message.
Result<Options> plot_options(const CommandLine &line, Options options)
{
    const QStringList own = {u"out"_s, u"format"_s};
    const QStringList given = line.parser.optionNames();
    if (!std::all_of(given.begin(), given.end(), [&](const QString &name) { return own.contains(name); }))
        return failure(u"viloris-cli: an option does not belong to the command 'plot'\n"_s);
    if (!line.is_set(line.plot_out))
        return failure(u"usage: viloris-cli plot EXPORT --out DIR [--format png|svg|pdf]\n"_s);
    options.out_dir = line.value(line.plot_out);
    if (line.is_set(line.format))
        options.format = line.value(line.format);
    return options;
}

Result<ProtocolKinds> protocol_kinds(const QString &kind)
{
    if (kind == u"all-samples"_s)
        return ProtocolKinds::AllSamples;
    if (kind == u"per-sample"_s)
        return ProtocolKinds::PerSample;
    if (kind == u"both"_s)
        return ProtocolKinds::Both;
    return failure(u"viloris-cli: --kind is all-samples, per-sample or both\n"_s);
}

// How report's options go together.
Result<void> check_report_options(const CommandLine &line, const Options &options)
{
    const bool to_files = line.is_set(line.all_samples) || line.is_set(line.per_sample);
    if (to_files && line.is_set(line.out_dir))
        return failure(u"viloris-cli: report writes either named files or into --out-dir, not both\n"_s);
    if ((line.is_set(line.kind) || options.overwrite) && !line.is_set(line.out_dir))
        return failure(u"viloris-cli: --kind and --overwrite go with --out-dir\n"_s);
    if (options.out_dir.isEmpty() && options.exports.size() > 1)
        return failure(u"viloris-cli: several exports are reported into a folder: give --out-dir DIR\n"_s);
    return {};
}

// The options of analyze and report, each checked against its command;
// fails with the usage message.
Result<Options> analyze_or_report_options(const CommandLine &line, Options options)
{
    if (line.is_set(line.plot_out) || line.is_set(line.format) || line.is_set(line.from) ||
        line.is_set(line.to) || line.is_set(line.sample) || line.is_set(line.target))
        return failure(option_not_of_command(options.command));
    if (line.is_set(line.archive))
        options.archive_url = line.value(line.archive);
    options.json = line.is_set(line.json);
    options.explain = line.is_set(line.explain);
    if (options.explain && !options.json)
        return failure(u"viloris-cli: --explain goes with --json\n"_s);
    options.results_csv = line.value(line.results_csv);
    options.operator_name = line.value(line.operator_name);
    options.date = line.value(line.date);
    options.all_samples = line.value(line.all_samples);
    options.per_sample = line.value(line.per_sample);
    options.out_dir = line.value(line.out_dir);
    options.overwrite = line.is_set(line.overwrite);
    options.strict = line.is_set(line.strict);
    if (line.is_set(line.kind)) {
        const Result<ProtocolKinds> kinds = protocol_kinds(line.value(line.kind));
        if (!kinds)
            return tl::unexpected(kinds.error());
        options.kinds = *kinds;
    }

    const bool analyze_only = options.json || options.explain || line.is_set(line.results_csv);
    const bool report_only = line.is_set(line.operator_name) || line.is_set(line.date) ||
                             line.is_set(line.all_samples) || line.is_set(line.per_sample) ||
                             line.is_set(line.out_dir) || line.is_set(line.kind) ||
                             line.is_set(line.overwrite) || options.strict;
    if ((options.command == u"analyze"_s && report_only) || (options.command == u"report"_s && analyze_only))
        return failure(option_not_of_command(options.command));
    if (options.command == u"report"_s) {
        if (Result<void> report_checked = check_report_options(line, options); !report_checked)
            return tl::unexpected(report_checked.error());
    }
    return options;
}

} // namespace

int run_cli(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandLine line;
    if (!line.parser.parse(arguments)) {
        err << line.parser.errorText() << u'\n';
        return EXIT_USAGE;
    }
    if (line.is_set(line.help)) {
        out << line.parser.helpText();
        return EXIT_PASSED;
    }
    const QStringList positional = line.parser.positionalArguments();
    if (positional.value(0) == u"verify"_s) {
        if (positional.size() != 3 || !line.parser.optionNames().isEmpty()) {
            err << u"usage: viloris-cli verify PROTOCOL.pdf EXPORT\n"_s;
            return EXIT_USAGE;
        }
        return verify_protocol(positional[1], positional[2], out, err);
    }
    if (positional.value(0) == u"archive"_s)
        return archive_command(positional.mid(1), archive_options(line), out, err);
    if (positional.value(0) == u"trend"_s || positional.value(0) == u"baseline"_s) {
        const Result<TrendOptions> options = trend_options(line, positional.value(0));
        if (!options || positional.size() != 1) {
            err << (options ? option_not_of_command(positional.value(0)) : options.error().text);
            return EXIT_USAGE;
        }
        return positional.value(0) == u"trend"_s ? trend_command(*options, out, err)
                                                 : baseline_command(*options, out, err);
    }
    Options given;
    given.command = positional.value(0);
    given.exports = positional.mid(1);
    if (given.exports.isEmpty() ||
        (given.command != u"analyze"_s && given.command != u"report"_s && given.command != u"plot"_s)) {
        err << kUsage;
        return EXIT_USAGE;
    }
    const bool plotting = given.command == u"plot"_s;
    const Result<Options> options =
        plotting ? plot_options(line, std::move(given)) : analyze_or_report_options(line, std::move(given));
    if (!options) {
        err << options.error().text;
        return EXIT_USAGE;
    }
    if (plotting)
        return plot(*options, out, err);
    return options->command == u"analyze"_s ? analyze(*options, out, err) : report(*options, out, err);
}

} // namespace viloris
