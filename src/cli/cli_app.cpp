#include "cli/cli_app.h"

#include "cli/analysis_output.h"
#include "import/load_pipeline.h"
#include "platform/file_io.h"
#include "protocol/save_rules.h"
#include "report/protocol_writer.h"
#include "report/report_fonts.h"

#include <QCommandLineParser>

#include <memory>

namespace viloris {

namespace {

const QString kHelpText = uR"(Runs the analysis of the window's "Загрузить данные" on an instrument export
and, for 'report', writes the protocols of the window's save buttons.

Commands:
  analyze EXPORT [--json] [--results-csv FILE]
      Loads EXPORT (encoding, delimiter from the extension, header, rows,
      genotyping, control analysis). Prints the samples pane, the control
      table and the QC pane; with --json one JSON object instead.
      --results-csv writes research_set,sample,target,genotype rows for every
      test sample and passing target (UTF-8 with BOM, RFC 4180 quoting).
  report EXPORT --operator NAME --date DATE [--all-samples FILE] [--per-sample FILE]
      Loads EXPORT, checks the run, the operator and the date as the save
      buttons do, and writes the requested protocol(s). At least one of
      --all-samples and --per-sample is required.

Exit status:
  0  the run passed quality control for at least one target (and every
     requested file was written)
  1  the load ended with any other status (no protocol may be written)
  2  usage error, input/output failure on EXPORT, or an empty operator or
     date, or a malformed date
  3  a requested output file could not be written (nothing partial is left))"_s;

struct Options {
    QString command;
    QString export_path;
    bool json = false;
    QString results_csv;
    QString operator_name;
    QString date;
    bool operator_given = false;
    bool date_given = false;
    QString all_samples;
    QString per_sample;
};

std::unique_ptr<LoadResult> load(const QString &path)
{
    auto result = std::make_unique<LoadResult>();
    result->file = path;
    // The same reset and pipeline as the menu command after its dialog.
    load_chosen_file(path, result->state, result->panes, result->view);
    return result;
}

int analyze(const Options &options, QTextStream &out, QTextStream &err)
{
    const std::unique_ptr<LoadResult> result = load(options.export_path);
    if (options.json) {
        out.flush();
        out << QString::fromUtf8(analysis_json(*result));
    } else {
        out << analysis_text(*result);
    }
    if (result->view.io_error()) {
        err << result->view.io_error().value() << u'\n';
        return EXIT_USAGE;
    }
    if (!options.results_csv.isEmpty()) {
        const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + results_csv(result->state).toUtf8();
        const WriteOutcome outcome = write_file_atomically(options.results_csv, bytes);
        if (!outcome.ok) {
            err << options.results_csv << u": "_s << outcome.error << u'\n';
            return EXIT_WRITE_FAILED;
        }
    }
    return result->state.LAST_ERROR == SUCCESS ? EXIT_PASSED : EXIT_NOT_PASSED;
}

int report(const Options &options, QTextStream &out, QTextStream &err)
{
    if (options.all_samples.isEmpty() && options.per_sample.isEmpty()) {
        err << u"report: give --all-samples FILE and/or --per-sample FILE\n"_s;
        return EXIT_USAGE;
    }
    std::unique_ptr<LoadResult> result = load(options.export_path);
    if (result->view.io_error()) {
        err << result->view.io_error().value() << u'\n';
        return EXIT_USAGE;
    }
    const SaveRefusal refusal = check_save_request(result->state, options.operator_name, options.date);
    if (refusal != SaveRefusal::None) {
        err << save_refusal_text(refusal) << u'\n';
        return refusal == SaveRefusal::RunNotPassed ? EXIT_NOT_PASSED : EXIT_USAGE;
    }
    QString font_error;
    if (!register_report_fonts(&font_error)) {
        err << font_error << u'\n';
        return EXIT_WRITE_FAILED;
    }
    int status = EXIT_PASSED;
    const auto write = [&](const QString &path, auto writer) {
        if (path.isEmpty())
            return;
        const WriteOutcome outcome =
            writer(result->state, path, result->state.name_oper, result->state.date_exp);
        if (!outcome.ok) {
            err << path << u": "_s << outcome.error << u'\n';
            status = EXIT_WRITE_FAILED;
            return;
        }
        out << path << u'\n';
    };
    write(options.all_samples, write_result_to_pdf);
    write(options.per_sample, write_result_by_sample_to_pdf);
    return status;
}

} // namespace

int run_cli(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(kHelpText);
    parser.addPositionalArgument(u"command"_s, u"analyze or report"_s);
    parser.addPositionalArgument(u"EXPORT"_s, u"the instrument export file"_s);
    const QCommandLineOption help_option({u"h"_s, u"help"_s}, u"Shows this help."_s);
    const QCommandLineOption json_option(u"json"_s, u"analyze: print one JSON object."_s);
    const QCommandLineOption csv_option(u"results-csv"_s, u"analyze: write the results in long form."_s,
                                        u"FILE"_s);
    const QCommandLineOption operator_option(u"operator"_s, u"report: the operator's name."_s, u"NAME"_s);
    const QCommandLineOption date_option(u"date"_s, u"report: the study date, YYYY-MM-DD."_s, u"DATE"_s);
    const QCommandLineOption all_option(u"all-samples"_s, u"report: write the all-samples protocol."_s,
                                        u"FILE"_s);
    const QCommandLineOption per_option(u"per-sample"_s, u"report: write the per-sample protocol."_s,
                                        u"FILE"_s);
    parser.addOptions(
        {help_option, json_option, csv_option, operator_option, date_option, all_option, per_option});

    if (!parser.parse(arguments)) {
        err << parser.errorText() << u'\n';
        return EXIT_USAGE;
    }
    if (parser.isSet(help_option)) {
        out << parser.helpText();
        return EXIT_PASSED;
    }
    const QStringList positional = parser.positionalArguments();
    Options options;
    options.command = positional.value(0);
    if (positional.size() != 2 || (options.command != u"analyze"_s && options.command != u"report"_s)) {
        err << u"usage: viloris-cli analyze EXPORT [--json] [--results-csv FILE]\n"
               u"       viloris-cli report EXPORT --operator NAME --date DATE [--all-samples FILE] "
               u"[--per-sample FILE]\n"_s;
        return EXIT_USAGE;
    }
    options.export_path = positional.value(1);
    options.json = parser.isSet(json_option);
    options.results_csv = parser.value(csv_option);
    options.operator_name = parser.value(operator_option);
    options.date = parser.value(date_option);
    options.all_samples = parser.value(all_option);
    options.per_sample = parser.value(per_option);

    const bool analyze_only = options.json || parser.isSet(csv_option);
    const bool report_only = parser.isSet(operator_option) || parser.isSet(date_option) ||
                             parser.isSet(all_option) || parser.isSet(per_option);
    if ((options.command == u"analyze"_s && report_only) ||
        (options.command == u"report"_s && analyze_only)) {
        err << u"viloris-cli: an option does not belong to the command '"_s << options.command << u"'\n"_s;
        return EXIT_USAGE;
    }
    return options.command == u"analyze"_s ? analyze(options, out, err) : report(options, out, err);
}

} // namespace viloris
