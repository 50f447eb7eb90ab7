#include "cli/trend_command.h"

#include "archive/archive_location.h"
#include "archive/control_history.h"
#include "catalogue/assay_catalogue.h"
#include "catalogue/unicode_text.h"
#include "cli/archive_command.h"
#include "cli/cli_app.h"
#include "cli/command_help.h"
#include "export/trend_csv.h"
#include "platform/file_io.h"
#include "platform/machine_number.h"
#include "plot/plot_image.h"
#include "plot/trend_scene.h"
#include "report/report_fonts.h"

#include <QFileInfo>
#include <QLocale>

namespace viloris {

namespace {

// What a chart is of, and the days the command names.
struct Subject {
    QString target;
    QString control;
    ControlMetric metric;
    std::optional<QDate> from;
    std::optional<QDate> to;
};

// Fails with the reason and `usage`, the usage of the command asking.
Result<Subject> subject_of(const TrendOptions &options, const QString &usage)
{
    if (options.target.isEmpty() || options.control.isEmpty() || options.metric.isEmpty())
        return failure(usage);
    const Result<std::optional<QString>> target = target_option(options.target);
    if (!target)
        return failure(target.error().text + usage);
    if (control_index(options.control) < 0)
        return failure(u"viloris-cli: «%1» — не контрольный образец\n"_s.arg(options.control) + usage);
    const std::optional<ControlMetric> metric = metric_for_id(options.metric);
    if (!metric)
        return failure(u"viloris-cli: неизвестный показатель «%1»\n"_s.arg(options.metric) + usage);
    const Result<std::optional<QDate>> from = date_option(options.from, u"--from"_s);
    if (!from)
        return tl::unexpected(from.error());
    const Result<std::optional<QDate>> to = date_option(options.to, u"--to"_s);
    if (!to)
        return tl::unexpected(to.error());
    return Subject{**target, options.control, *metric, *from, *to};
}

// The baseline in one line: where it comes from, its centre and spread,
// whether the rules use it.
QString baseline_line(const Baseline &baseline)
{
    QString line = baseline_source_id(baseline.source);
    if (baseline.source != BaselineSource::Entered)
        line += u" values=%1"_s.arg(baseline.values);
    line += u" mean="_s + machine_general(baseline.mean) + u" sd="_s + machine_general(baseline.sd);
    line += baseline.usable() ? u" (правила применяются)"_s : u" (правила не применяются)"_s;
    return line;
}

} // namespace

int trend_command(const TrendOptions &options, QTextStream &out, QTextStream &err)
{
    const Result<Subject> subject = subject_of(options, command_usage(u"trend"_s));
    if (!subject) {
        err << subject.error().text;
        return EXIT_USAGE;
    }
    const std::optional<QDate> from = subject->from;
    const std::optional<QDate> to = subject->to;
    // The format: given, else the file's suffix, else CSV.
    QString format = options.format.value_or(QString());
    if (format.isEmpty() && options.out)
        format = QFileInfo(*options.out).suffix().toLower();
    if (format.isEmpty())
        format = u"csv"_s;
    const std::optional<ImageFormat> image =
        format == u"csv"_s ? std::nullopt : image_format_for_path(u"chart."_s + format);
    if (format != u"csv"_s && !image) {
        err << u"viloris-cli: --format — png, svg, pdf или csv\n"_s;
        return EXIT_USAGE;
    }
    if (image && !options.out) {
        err << u"viloris-cli: для изображения нужен --out ФАЙЛ\n"_s;
        return EXIT_USAGE;
    }

    if (options.out) {
        // The chart written over the archive it is drawn from.
        const Result<ArchiveLocation> location =
            parse_archive_url(options.url.value_or(default_archive_path()));
        if (location && location->engine == ArchiveEngine::Sqlite &&
            same_file(*options.out, location->path)) {
            err << u"viloris-cli: --out «%1» — входной файл (архив «%2»), он был бы заменён; ничего не записано\n"_s
                       .arg(visible_text(*options.out), visible_text(location->path));
            return EXIT_USAGE;
        }
    }
    const Result<RunArchive> archive = open_named_archive(options.url, ArchiveUse::Read);
    if (!archive) {
        err << archive.error().text << u'\n';
        return EXIT_USAGE;
    }
    const Result<TrendChartModel> chart =
        archive_trend_chart(*archive, subject->target, subject->control, subject->metric, from, to);
    if (!chart) {
        err << chart.error().text << u'\n';
        return EXIT_USAGE;
    }
    if (!image) {
        // The same bytes as the window's "Сохранить CSV…", on standard output
        // as in a file.
        const QByteArray csv = trend_csv_bytes(*chart);
        if (!options.out) {
            // Written as bytes: text through the stream would lose the
            // byte-order mark (QString::fromUtf8 drops it).
            Q_ASSERT_X(out.device(), "trend_command", "standard output is a device");
            out.flush();
            out.device()->write(csv);
            return EXIT_PASSED;
        }
        const Result<void> written = write_file_atomically(*options.out, csv);
        if (!written) {
            err << visible_text(*options.out) << u": "_s << written.error().text << u'\n';
            return EXIT_WRITE_FAILED;
        }
        return EXIT_PASSED;
    }
    if (const Result<void> fonts = register_report_fonts(); !fonts) {
        err << fonts.error().text << u'\n';
        return EXIT_WRITE_FAILED;
    }
    const Result<void> saved = save_trend_image(*chart, *options.out, *image);
    if (!saved) {
        err << visible_text(*options.out) << u": "_s << saved.error().text << u'\n';
        return EXIT_WRITE_FAILED;
    }
    return EXIT_PASSED;
}

int baseline_command(const TrendOptions &options, QTextStream &out, QTextStream &err)
{
    const Result<Subject> subject = subject_of(options, command_usage(u"baseline"_s));
    if (!subject) {
        err << subject.error().text;
        return EXIT_USAGE;
    }
    const std::optional<QDate> from = subject->from;
    const std::optional<QDate> to = subject->to;
    const bool range = options.from || options.to;
    const bool entered = options.mean || options.sd;
    if (int(options.first_runs) + int(range) + int(entered) > 1) {
        err << u"viloris-cli: базовый период — либо --first-runs, либо --from и --to, либо --mean и --sd\n"_s;
        return EXIT_USAGE;
    }
    std::optional<BaselineChoice> choice;
    if (options.first_runs)
        choice = BaselineChoice{};
    if (range)
        choice = BaselineChoice{BaselineSource::DateRange, from, to, 0.0, 0.0};
    if (entered) {
        bool mean_ok = false;
        bool sd_ok = false;
        const double mean = QLocale::c().toDouble(options.mean.value_or(QString()), &mean_ok);
        const double sd = QLocale::c().toDouble(options.sd.value_or(QString()), &sd_ok);
        // A number that does not read is as bad as a spread of zero.
        choice = BaselineChoice{BaselineSource::Entered, std::nullopt, std::nullopt, mean_ok ? mean : NAN,
                                sd_ok ? sd : NAN};
    }
    Result<RunArchive> opened =
        open_named_archive(options.url, choice ? ArchiveUse::Record : ArchiveUse::Read);
    if (!opened) {
        err << opened.error().text << u'\n';
        return EXIT_USAGE;
    }
    RunArchive &archive = *opened;
    if (choice) {
        const Result<void> set = set_baseline_choice(archive, subject->target, subject->control,
                                                     subject->metric, *choice, current_record_context());
        if (!set) {
            err << set.error().text << u'\n';
            return EXIT_USAGE;
        }
    }
    const Result<TrendChartModel> chart =
        archive_trend_chart(archive, subject->target, subject->control, subject->metric);
    if (!chart) {
        err << chart.error().text << u'\n';
        return EXIT_USAGE;
    }
    out << baseline_line(chart->baseline) << u'\n';
    return EXIT_PASSED;
}

} // namespace viloris
