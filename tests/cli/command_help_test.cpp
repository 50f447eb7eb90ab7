// How viloris-cli speaks about itself: the program's help, each command's
// help, and what it says (and how it exits) for no command, an unknown one,
// and a command with missing or wrong arguments. The expected usage texts
// are this file's own copies.
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs the program with a data folder of its own, so that nothing a case
// does could reach the user's default archive.
CliRun run_cli(const QStringList &args)
{
    static QTemporaryDir home;
    QProcess p;
    p.setProgram(QStringLiteral(VILORIS_CLI_PATH));
    p.setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C"_s);
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    p.setProcessEnvironment(env);
    p.start();
    EXPECT_TRUE(p.waitForFinished(60000)) << p.errorString().toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

const QString kAnalyzeUsage =
    u"использование: viloris-cli analyze ВЫГРУЗКА... [--json [--explain] [--interpretation]] [--results-csv ФАЙЛ] [--archive URL]\n"_s;
const QString kReportUsage =
    u"использование: viloris-cli report ВЫГРУЗКА --operator ИМЯ --date ДАТА [--all-samples ФАЙЛ] "
    u"[--per-sample ФАЙЛ] [--conclusion ФАЙЛ] [--strict] [--archive URL]\n"
    u"               viloris-cli report ВЫГРУЗКА... --operator ИМЯ --date ДАТА --out-dir ПАПКА "
    u"[--kind all-samples|per-sample|both|ВИД,ВИД...] [--overwrite] [--exchange ФОРМАТЫ] [--strict] "
    u"[--archive "
    u"URL]\n"_s;
const QString kExportUsage =
    u"использование: viloris-cli export ВЫГРУЗКА... --format ФОРМАТЫ --out-dir ПАПКА --operator ИМЯ --date "
    u"ДАТА [--strict] [--archive URL]\n"_s;
const QString kKindRefused =
    u"viloris-cli: --kind — both или через запятую all-samples, per-sample, conclusion\n"_s;
const QString kPlotUsage = u"использование: viloris-cli plot ВЫГРУЗКА --out ПАПКА [--format png|svg|pdf]\n"_s;
const QString kVerifyUsage = u"использование: viloris-cli verify ПРОТОКОЛ.pdf ВЫГРУЗКА [--archive URL]\n"_s;
const QString kArchiveUsage =
    u"использование: viloris-cli archive [--archive URL] list [--from ГГГГ-ММ-ДД] [--to ГГГГ-ММ-ДД] "
    u"[--sample ИМЯ] [--target МИШЕНЬ]\n"
    u"               viloris-cli archive [--archive URL] show НОМЕР [--json]\n"
    u"               viloris-cli archive [--archive URL] sample ИМЯ [--json]\n"
    u"               viloris-cli archive [--archive URL] import ВЫГРУЗКА...\n"
    u"               viloris-cli archive [--archive URL] verify [--protocols ПАПКА]\n"
    u"               viloris-cli archive [--archive URL] head\n"_s;
const QString kControlsAndMetrics =
    u"КОНТРОЛЬ: PKO-1, PKO-2, PKO-3, NTC; ПОКАЗАТЕЛЬ: fam-rfu, hex-rfu, fam-cq, hex-cq, ratio\n"_s;
const QString kTrendUsage =
    u"использование: viloris-cli trend [--archive URL] --target МИШЕНЬ --control КОНТРОЛЬ --metric "
    u"ПОКАЗАТЕЛЬ "
    u"[--from ГГГГ-ММ-ДД] [--to ГГГГ-ММ-ДД] [--format png|svg|pdf|csv] [--out ФАЙЛ]\n"_s +
    kControlsAndMetrics;
const QString kBaselineUsage =
    u"использование: viloris-cli baseline [--archive URL] --target МИШЕНЬ --control КОНТРОЛЬ --metric "
    u"ПОКАЗАТЕЛЬ [--first-runs | --from ГГГГ-ММ-ДД --to ГГГГ-ММ-ДД | --mean X --sd Y]\n"_s +
    kControlsAndMetrics;

// The synopsis lines of a usage text, without "использование: " and the
// continuation's indent.
QStringList forms_of(const QString &usage)
{
    QStringList forms;
    for (const QString &line : usage.split(u'\n', Qt::SkipEmptyParts)) {
        const QString form = line.startsWith(u"использование: "_s) ? line.mid(15) : line.trimmed();
        if (form.startsWith(u"viloris-cli "_s))
            forms.append(form);
    }
    return forms;
}

// The option headings under "Параметры:", one per line that starts with a
// dash.
QStringList option_headings(const QString &help)
{
    QStringList headings;
    const qsizetype at = help.indexOf(u"\nПараметры:\n"_s);
    if (at < 0)
        return headings;
    for (const QString &line : help.mid(at).split(u'\n')) {
        if (!line.startsWith(u"  -"_s))
            continue;
        const qsizetype gap = line.indexOf(u"  "_s, 2);
        headings.append((gap < 0 ? line.mid(2) : line.mid(2, gap - 2)).trimmed());
    }
    return headings;
}

struct HelpCase {
    const char *name;
    QString usage;
    QStringList options; // the headings its help lists, in order
};
VILORIS_PRINT_CASE_NAME(HelpCase)

const QList<HelpCase> kCommands = {
    {"analyze",
     kAnalyzeUsage,
     {u"--json"_s, u"--explain"_s, u"--interpretation"_s, u"--results-csv ФАЙЛ"_s, u"--archive URL"_s,
      u"-h, --help"_s}},
    {"report",
     kReportUsage,
     {u"--operator ИМЯ"_s, u"--date ДАТА"_s, u"--all-samples ФАЙЛ"_s, u"--per-sample ФАЙЛ"_s,
      u"--conclusion ФАЙЛ"_s, u"--out-dir ПАПКА"_s, u"--kind ВИД"_s, u"--overwrite"_s,
      u"--exchange ФОРМАТЫ"_s, u"--strict"_s, u"--archive URL"_s, u"-h, --help"_s}},
    {"export",
     kExportUsage,
     {u"--format ФОРМАТ"_s, u"--out-dir ПАПКА"_s, u"--operator ИМЯ"_s, u"--date ДАТА"_s, u"--strict"_s,
      u"--archive URL"_s, u"-h, --help"_s}},
    {"plot", kPlotUsage, {u"--out ПУТЬ"_s, u"--format ФОРМАТ"_s, u"-h, --help"_s}},
    {"verify", kVerifyUsage, {u"--archive URL"_s, u"-h, --help"_s}},
    {"archive",
     kArchiveUsage,
     {u"--archive URL"_s, u"--from ГГГГ-ММ-ДД"_s, u"--to ГГГГ-ММ-ДД"_s, u"--sample ИМЯ"_s,
      u"--target МИШЕНЬ"_s, u"--json"_s, u"--protocols ПАПКА"_s, u"-h, --help"_s}},
    {"trend",
     kTrendUsage,
     {u"--archive URL"_s, u"--target МИШЕНЬ"_s, u"--control КОНТРОЛЬ"_s, u"--metric ПОКАЗАТЕЛЬ"_s,
      u"--from ГГГГ-ММ-ДД"_s, u"--to ГГГГ-ММ-ДД"_s, u"--format ФОРМАТ"_s, u"--out ПУТЬ"_s, u"-h, --help"_s}},
    {"baseline",
     kBaselineUsage,
     {u"--archive URL"_s, u"--target МИШЕНЬ"_s, u"--control КОНТРОЛЬ"_s, u"--metric ПОКАЗАТЕЛЬ"_s,
      u"--first-runs"_s, u"--from ГГГГ-ММ-ДД"_s, u"--to ГГГГ-ММ-ДД"_s, u"--mean X"_s, u"--sd Y"_s,
      u"-h, --help"_s}},
};

class CliCommandHelp : public testing::TestWithParam<HelpCase> {};

// COMMAND --help is that command's help: its usage first, its own options
// and no other command's forms; -h and operands before it change nothing.
TEST_P(CliCommandHelp, PrintsTheCommandsOwnHelp)
{
    const HelpCase &c = GetParam();
    const QString command = QString::fromUtf8(c.name);
    const CliRun help = run_cli({command, u"--help"_s});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, QString());
    EXPECT_TRUE(help.out.startsWith(c.usage + u'\n')) << help.out.toStdString();
    EXPECT_EQ(option_headings(help.out), c.options);
    for (const HelpCase &other : kCommands) {
        if (other.usage == c.usage)
            continue;
        for (const QString &form : forms_of(other.usage))
            EXPECT_FALSE(help.out.contains(form)) << other.name;
    }
    const CliRun short_form = run_cli({command, u"x.txt"_s, u"-h"_s});
    EXPECT_EQ(short_form.status, 0);
    EXPECT_EQ(short_form.out, help.out);
}

INSTANTIATE_TEST_SUITE_P(Commands, CliCommandHelp, testing::ValuesIn(kCommands),
                         [](const auto &p) { return std::string(p.param.name); });

// The program's help names every command with every form of it, and the
// archive's URL as it is: PostgreSQL included.
TEST(CliProgramHelp, ListsEveryCommandAndEveryForm)
{
    const CliRun help = run_cli({u"--help"_s});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, QString());
    const qsizetype list = help.out.indexOf(u"\nКоманды:\n"_s);
    ASSERT_GE(list, 0) << help.out.toStdString();
    QStringList listed;
    for (const QString &line : help.out.mid(list + 10).section(u"\n\n"_s, 0, 0).split(u'\n'))
        listed.append(line.section(u' ', 2, 2));
    QStringList names;
    for (const HelpCase &c : kCommands) {
        names.append(QString::fromUtf8(c.name));
        for (const QString &form : forms_of(c.usage))
            EXPECT_TRUE(help.out.contains(u"\n  "_s + form + u'\n')) << form.toStdString();
    }
    EXPECT_EQ(listed, names);
    EXPECT_TRUE(help.out.contains(u"postgresql://РОЛЬ@СЕРВЕР:ПОРТ/БАЗА"_s));
    EXPECT_FALSE(help.out.contains(u"not yet"_s));
    EXPECT_FALSE(help.out.contains(u"Usage:"_s));
}

struct OneLineCase {
    const char *name;
    QStringList args;
    QString said;
};
VILORIS_PRINT_CASE_NAME(OneLineCase)

class CliNoCommand : public testing::TestWithParam<OneLineCase> {};

// Without a command there is no usage to print: one line says what is
// wrong and where the list of commands is.
TEST_P(CliNoCommand, SaysSoInOneLineAndExitsTwo)
{
    const CliRun run = run_cli(GetParam().args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, GetParam().said);
    EXPECT_EQ(run.out, QString());
}

const QString kNoCommand = u"viloris-cli: не указана команда; список команд: viloris-cli --help\n"_s;

INSTANTIATE_TEST_SUITE_P(
    Cases, CliNoCommand,
    testing::Values(
        OneLineCase{"nothing", {}, kNoCommand},
        // An option of a command is no command.
        OneLineCase{"only_an_option", {u"--json"_s}, kNoCommand},
        OneLineCase{"unknown",
                    {u"print"_s, u"x.txt"_s},
                    u"viloris-cli: неизвестная команда «print»; список команд: viloris-cli --help\n"_s},
        // Commands are spelled in lower case only.
        OneLineCase{"capitalised",
                    {u"Analyze"_s, u"x.txt"_s},
                    u"viloris-cli: неизвестная команда «Analyze»; список команд: viloris-cli --help\n"_s},
        // An unknown command has no help, and an unknown option on it is
        // not what is wrong first.
        OneLineCase{"unknown_with_help",
                    {u"print"_s, u"--help"_s},
                    u"viloris-cli: неизвестная команда «print»; список команд: viloris-cli --help\n"_s},
        OneLineCase{"unknown_with_unknown_option",
                    {u"print"_s, u"--xml"_s},
                    u"viloris-cli: неизвестная команда «print»; список команд: viloris-cli --help\n"_s},
        OneLineCase{"unknown_option_alone", {u"--xml"_s}, u"viloris-cli: неизвестный параметр «--xml»\n"_s}),
    [](const auto &p) { return std::string(p.param.name); });

class CliCommandUsage : public testing::TestWithParam<OneLineCase> {};

// A command with missing or wrong arguments prints the reason, when there
// is more to say than the usage, then its own usage, and exits 2 before
// reading or writing anything.
TEST_P(CliCommandUsage, PrintsItsOwnUsageAndExitsTwo)
{
    QTemporaryDir dir;
    QStringList args = GetParam().args;
    args.replaceInStrings(u"DIR"_s, dir.path());
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, GetParam().said);
    EXPECT_EQ(run.out, QString());
}

INSTANTIATE_TEST_SUITE_P(
    MissingOperands, CliCommandUsage,
    testing::Values(OneLineCase{"analyze", {u"analyze"_s}, kAnalyzeUsage},
                    OneLineCase{"report",
                                {u"report"_s, u"--operator"_s, u"А"_s, u"--date"_s, u"2026-12-01"_s},
                                kReportUsage},
                    OneLineCase{"plot", {u"plot"_s}, kPlotUsage},
                    OneLineCase{"plot_without_folder", {u"plot"_s, u"x.txt"_s}, kPlotUsage},
                    OneLineCase{"plot_two_exports",
                                {u"plot"_s, u"a.txt"_s, u"b.txt"_s, u"--out"_s, u"DIR"_s},
                                kPlotUsage},
                    OneLineCase{"verify", {u"verify"_s}, kVerifyUsage},
                    OneLineCase{"verify_without_export", {u"verify"_s, u"p.pdf"_s}, kVerifyUsage},
                    OneLineCase{"archive", {u"archive"_s}, kArchiveUsage},
                    OneLineCase{"archive_show", {u"archive"_s, u"show"_s}, kArchiveUsage},
                    OneLineCase{"archive_unknown_subcommand", {u"archive"_s, u"drop"_s}, kArchiveUsage},
                    OneLineCase{"trend", {u"trend"_s}, kTrendUsage},
                    OneLineCase{"trend_with_an_operand",
                                {u"trend"_s, u"x.txt"_s, u"--target"_s, u"CYP2C19*2"_s, u"--control"_s,
                                 u"NTC"_s, u"--metric"_s, u"ratio"_s},
                                kTrendUsage},
                    OneLineCase{"baseline_without_metric",
                                {u"baseline"_s, u"--target"_s, u"CYP2C19*2"_s, u"--control"_s, u"NTC"_s},
                                kBaselineUsage}),
    [](const auto &p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    WrongOptions, CliCommandUsage,
    testing::Values(
        OneLineCase{"unknown_option",
                    {u"analyze"_s, u"x.txt"_s, u"--xml"_s},
                    u"viloris-cli: неизвестный параметр «--xml»\n"_s + kAnalyzeUsage},
        OneLineCase{"unknown_options",
                    {u"plot"_s, u"x.txt"_s, u"--xml"_s, u"-q"_s},
                    u"viloris-cli: неизвестные параметры «--xml», «-q»\n"_s + kPlotUsage},
        // The parser asks for a value only after the last argument.
        OneLineCase{"value_missing",
                    {u"analyze"_s, u"x.txt"_s, u"--results-csv"_s},
                    u"viloris-cli: у параметра «--results-csv» нет значения\n"_s + kAnalyzeUsage},
        OneLineCase{"value_given_to_a_switch",
                    {u"analyze"_s, u"x.txt"_s, u"--json=yes"_s},
                    u"viloris-cli: параметр «--json» не принимает значения\n"_s + kAnalyzeUsage},
        OneLineCase{
            "option_of_analyze_on_report",
            {u"report"_s, u"x.txt"_s, u"--operator"_s, u"А"_s, u"--date"_s, u"2026-12-01"_s, u"--json"_s},
            u"viloris-cli: параметр «--json» не относится к команде report\n"_s + kReportUsage},
        OneLineCase{"option_of_report_on_verify",
                    {u"verify"_s, u"p.pdf"_s, u"x.txt"_s, u"--strict"_s},
                    u"viloris-cli: параметр «--strict» не относится к команде verify\n"_s + kVerifyUsage},
        OneLineCase{"option_of_plot_on_archive",
                    {u"archive"_s, u"list"_s, u"--format"_s, u"png"_s},
                    u"viloris-cli: параметр «--format» не относится к команде archive\n"_s + kArchiveUsage},
        OneLineCase{"explain_without_json",
                    {u"analyze"_s, u"x.txt"_s, u"--explain"_s},
                    u"viloris-cli: --explain задаётся только вместе с --json\n"_s + kAnalyzeUsage},
        OneLineCase{
            "report_without_a_protocol",
            {u"report"_s, u"x.txt"_s, u"--operator"_s, u"А"_s, u"--date"_s, u"2026-12-01"_s},
            u"viloris-cli: нужен --all-samples ФАЙЛ, --per-sample ФАЙЛ и (или) --conclusion ФАЙЛ либо "
            u"--out-dir ПАПКА\n"_s +
                kReportUsage},
        OneLineCase{"unknown_kind",
                    {u"report"_s, u"x.txt"_s, u"--operator"_s, u"А"_s, u"--date"_s, u"2026-12-01"_s,
                     u"--out-dir"_s, u"DIR"_s, u"--kind"_s, u"summary"_s},
                    kKindRefused + kReportUsage},
        // A list names each document once, with no empty item; "both"
        // stands alone.
        OneLineCase{"kind_twice_in_a_list",
                    {u"report"_s, u"x.txt"_s, u"--operator"_s, u"А"_s, u"--date"_s, u"2026-12-01"_s,
                     u"--out-dir"_s, u"DIR"_s, u"--kind"_s, u"conclusion,per-sample,conclusion"_s},
                    kKindRefused + kReportUsage},
        OneLineCase{"kind_list_with_an_empty_item",
                    {u"report"_s, u"x.txt"_s, u"--operator"_s, u"А"_s, u"--date"_s, u"2026-12-01"_s,
                     u"--out-dir"_s, u"DIR"_s, u"--kind"_s, u"all-samples,,conclusion"_s},
                    kKindRefused + kReportUsage},
        OneLineCase{"both_in_a_list",
                    {u"report"_s, u"x.txt"_s, u"--operator"_s, u"А"_s, u"--date"_s, u"2026-12-01"_s,
                     u"--out-dir"_s, u"DIR"_s, u"--kind"_s, u"both,conclusion"_s},
                    kKindRefused + kReportUsage},
        OneLineCase{"kind_list_in_upper_case",
                    {u"report"_s, u"x.txt"_s, u"--operator"_s, u"А"_s, u"--date"_s, u"2026-12-01"_s,
                     u"--out-dir"_s, u"DIR"_s, u"--kind"_s, u"Conclusion"_s},
                    kKindRefused + kReportUsage},
        OneLineCase{"conclusion_and_folder",
                    {u"report"_s, u"x.txt"_s, u"--operator"_s, u"А"_s, u"--date"_s, u"2026-12-01"_s,
                     u"--out-dir"_s, u"DIR"_s, u"--conclusion"_s, u"c.pdf"_s},
                    u"viloris-cli: report пишет либо в названные файлы, либо в папку --out-dir, но не туда и "
                    u"туда\n"_s +
                        kReportUsage},
        OneLineCase{"archive_run_not_a_number",
                    {u"archive"_s, u"--archive"_s, u"DIR/a.sqlite"_s, u"show"_s, u"first"_s},
                    u"viloris-cli: НОМЕР — номер анализа в архиве\n"_s + kArchiveUsage}),
    [](const auto &p) { return std::string(p.param.name); });

} // namespace
