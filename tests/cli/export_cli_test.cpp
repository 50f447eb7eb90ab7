// viloris-cli export and report --exchange: the exchange documents of a run
// written into a folder a laboratory information system watches, by the
// protocols' rules (a run that did not pass, notices under --strict), and
// never over a file already there.
#include "platform/file_io.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// Under a home of its own: the laboratory's settings ([exchange]) are the
// defaults, whatever the user running the suite configured.
CliRun run_cli(const QStringList &args)
{
    static QTemporaryDir home;
    QProcess p;
    p.setProgram(QStringLiteral(VILORIS_CLI_PATH));
    p.setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C"_s);
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    p.setProcessEnvironment(env);
    p.start();
    EXPECT_TRUE(p.waitForFinished(60000)) << p.errorString().toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString fixture(const QString &name)
{
    return QStringLiteral(VILORIS_TEST_DATA_DIR) + u'/' + name;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList export_args(const QString &path, const QString &format, const QString &folder)
{
    return {u"export"_s,        path,        u"--format"_s,  format, u"--out-dir"_s, folder, u"--operator"_s,
            u"Иванова А. А."_s, u"--date"_s, u"2026-12-01"_s};
}

// The names printed, one path a line, as the folder's files.
QStringList printed_names(const CliRun &run)
{
    QStringList names;
    for (const QString &line : run.out.split(u'\n', Qt::SkipEmptyParts))
        names.append(QFileInfo(line).fileName());
    names.sort();
    return names;
}

TEST(CliExport, WritesEachFormatIntoTheFolderAndNeverReplacesAFile)
{
    QTemporaryDir out;
    const CliRun first = run_cli(export_args(fixture(u"cli_passing.txt"_s), u"hl7v2,fhir,vcf"_s, out.path()));
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_TRUE(first.err.isEmpty()) << first.err.toStdString();
    const QStringList written = printed_names(first);
    ASSERT_FALSE(written.isEmpty());
    // Every line names a file in the folder, and the folder holds nothing
    // else: no temporary file is left.
    for (const QString &line : first.out.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(QFileInfo(line).isFile()) << line.toStdString();
    EXPECT_EQ(entries(out.path()), written);
    // One HL7 v2 message for the run.
    EXPECT_EQ(std::count_if(written.begin(), written.end(),
                            [](const QString &name) { return name.endsWith(u".hl7"_s); }),
              1)
        << written.join(u' ').toStdString();

    // A second export of the same run: the names are taken, nothing of it
    // is written, and the files there keep their bytes. (FHIR and VCF are
    // named by the export alone; an HL7 v2 message made in another second
    // is another message, under its own control id.)
    QMap<QString, QByteArray> before;
    for (const QString &name : written)
        before.insert(name, contents(out.filePath(name)));
    const CliRun again = run_cli(export_args(fixture(u"cli_passing.txt"_s), u"fhir,vcf"_s, out.path()));
    EXPECT_EQ(again.status, 3);
    EXPECT_TRUE(again.out.isEmpty()) << again.out.toStdString();
    EXPECT_TRUE(
        again.err.startsWith(fixture(u"cli_passing.txt"_s) +
                             u": В папке уже есть файлы с этими именами; они не заменяются, и ни один "
                             u"файл этого запуска не записан:\n"_s))
        << again.err.toStdString();
    EXPECT_EQ(entries(out.path()), written);
    for (const QString &name : written)
        EXPECT_EQ(contents(out.filePath(name)), before.value(name)) << name.toStdString();
}

// With --archive each file written is recorded once, under the run
// recorded just before it, with its format, name, folder and the SHA-256 of
// its bytes, and `archive show` lists them. An archive that cannot take the
// record changes neither the files nor the output nor the exit status.
TEST(CliExport, RecordsEachFileWrittenInTheArchive)
{
    QTemporaryDir out;
    QTemporaryDir store;
    const QString archive = store.filePath(u"archive.sqlite"_s);
    QStringList args = export_args(fixture(u"cli_passing.txt"_s), u"vcf,hl7v2"_s, out.path());
    args += {u"--archive"_s, archive};
    const CliRun run = run_cli(args);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    const QStringList written = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(written.isEmpty());

    const CliRun shown = run_cli({u"archive"_s, u"--archive"_s, archive, u"show"_s, u"1"_s, u"--json"_s});
    ASSERT_EQ(shown.status, 0) << shown.err.toStdString();
    const QJsonObject stored = QJsonDocument::fromJson(shown.out.toUtf8()).object();
    // The last key, after everything `archive show --json` gave before.
    EXPECT_GT(shown.out.indexOf(u"\"deliveries\":"_s), shown.out.lastIndexOf(u"\"interpretation\":"_s));
    const QJsonArray deliveries = stored[u"deliveries"_s].toArray();
    ASSERT_EQ(deliveries.size(), written.size());
    // As the archive keeps it: the folder in the system's own separators.
    const QString folder = QDir::toNativeSeparators(QFileInfo(out.path()).absoluteFilePath());
    for (qsizetype i = 0; i < written.size(); ++i) {
        const QJsonObject delivery = deliveries[i].toObject();
        const QString name = delivery[u"document"_s].toString();
        EXPECT_EQ(out.filePath(name), written[i]);
        EXPECT_EQ(delivery[u"format"_s].toString(), name.endsWith(u".hl7"_s) ? u"hl7v2"_s : u"vcf"_s);
        EXPECT_EQ(delivery[u"channel"_s].toString(), u"folder"_s);
        EXPECT_EQ(delivery[u"destination"_s].toString(), folder);
        EXPECT_EQ(delivery[u"sha256"_s].toString(),
                  QString::fromLatin1(
                      QCryptographicHash::hash(contents(written[i]), QCryptographicHash::Sha256).toHex()));
        EXPECT_TRUE(delivery[u"ack_code"_s].isNull());
    }
    const CliRun text = run_cli({u"archive"_s, u"--archive"_s, archive, u"show"_s, u"1"_s});
    const QString listed = text.out.section(u"Доставки:\n"_s, 1);
    EXPECT_EQ(listed.count(u" в папку "_s + folder), written.size()) << text.out.toStdString();

    // report --exchange records its files the same way, under its own run.
    QTemporaryDir second;
    const CliRun report = run_cli({u"report"_s, fixture(u"cli_passing.txt"_s), u"--out-dir"_s, second.path(),
                                   u"--operator"_s, u"Иванова А. А."_s, u"--date"_s, u"2026-12-01"_s,
                                   u"--exchange"_s, u"hl7v2"_s, u"--archive"_s, archive});
    ASSERT_EQ(report.status, 0) << report.err.toStdString();
    const CliRun again = run_cli({u"archive"_s, u"--archive"_s, archive, u"show"_s, u"2"_s, u"--json"_s});
    const QJsonArray reported =
        QJsonDocument::fromJson(again.out.toUtf8()).object()[u"deliveries"_s].toArray();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0][u"format"_s].toString(), u"hl7v2"_s);

    // An archive that cannot be opened: the same files and lines, the same
    // status, and one line saying the run was not recorded.
    QTemporaryDir third;
    QStringList unreachable = export_args(fixture(u"cli_passing.txt"_s), u"vcf,hl7v2"_s, third.path());
    unreachable += {u"--archive"_s, store.filePath(u"missing/archive.sqlite"_s)};
    const CliRun unrecorded = run_cli(unreachable);
    EXPECT_EQ(unrecorded.status, 0);
    EXPECT_EQ(unrecorded.out.count(u'\n'), written.size());
    EXPECT_EQ(entries(third.path()).size(), written.size());
    EXPECT_EQ(unrecorded.err.count(u'\n'), 1) << unrecorded.err.toStdString();
}

TEST(CliExport, OnlyWhatIsReportedLeaves)
{
    QTemporaryDir out;
    const CliRun failing = run_cli(export_args(fixture(u"cli_failing.txt"_s), u"fhir"_s, out.path()));
    EXPECT_EQ(failing.status, 1);
    EXPECT_EQ(failing.err, fixture(u"cli_failing.txt"_s) +
                               u": пропущена: Не прошел контроль качества ПЦР или не анализировались данные. "
                               u"Вывести результаты невозможно.\n"_s);
    EXPECT_TRUE(failing.out.isEmpty());
    EXPECT_TRUE(entries(out.path()).isEmpty());

    // An export with notices: refused under --strict, written without it.
    QTemporaryDir in;
    const QString noticed = in.filePath(u"noticed.txt"_s);
    {
        QFile file(noticed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents(fixture(u"cli_passing.txt"_s)) + "end of table\n");
    }
    const CliRun strict = run_cli(export_args(noticed, u"vcf"_s, out.path()) + QStringList{u"--strict"_s});
    EXPECT_EQ(strict.status, 1);
    EXPECT_TRUE(
        strict.err.endsWith(noticed + u": пропущена: в выгрузке есть замечания, а задан --strict\n"_s))
        << strict.err.toStdString();
    EXPECT_TRUE(entries(out.path()).isEmpty());
    const CliRun lenient = run_cli(export_args(noticed, u"vcf"_s, out.path()));
    EXPECT_EQ(lenient.status, 0) << lenient.err.toStdString();
    EXPECT_TRUE(lenient.err.startsWith(noticed + u": Строка "_s)) << lenient.err.toStdString();
    EXPECT_FALSE(printed_names(lenient).isEmpty());
    EXPECT_EQ(entries(out.path()), printed_names(lenient));
}

struct UsageCase {
    const char *name;
    QStringList args; // after "export EXPORT"
    QString first_line;
};

class CliExportUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliExportUsage, IsRefusedBeforeAnythingIsWritten)
{
    QTemporaryDir out;
    QStringList args{u"export"_s, fixture(u"cli_passing.txt"_s)};
    for (const QString &arg : GetParam().args)
        args.append(QString(arg).replace(u"DIR"_s, out.path()));
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.section(u'\n', 0, 0), QString(GetParam().first_line).replace(u"DIR"_s, out.path()));
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(entries(out.path()).isEmpty());
}

const QStringList kWho{u"--operator"_s, u"Иванова"_s, u"--date"_s, u"2026-12-01"_s};

INSTANTIATE_TEST_SUITE_P(
    Refusals, CliExportUsage,
    ::testing::Values(
        // No format at all.
        UsageCase{"no_format", QStringList{u"--out-dir"_s, u"DIR"_s} + kWho,
                  u"viloris-cli: export нужны --format ФОРМАТ и --out-dir ПАПКА"_s},
        // A format that is none of the three, and one given twice.
        UsageCase{
            "unknown_format", QStringList{u"--format"_s, u"pdf"_s, u"--out-dir"_s, u"DIR"_s} + kWho,
            u"viloris-cli: --format — fhir, hl7v2 или vcf либо список через запятую, каждый один раз"_s},
        UsageCase{
            "format_twice", QStringList{u"--format"_s, u"vcf,vcf"_s, u"--out-dir"_s, u"DIR"_s} + kWho,
            u"viloris-cli: --format — fhir, hl7v2 или vcf либо список через запятую, каждый один раз"_s},
        // The folder must exist.
        UsageCase{"missing_folder",
                  QStringList{u"--format"_s, u"vcf"_s, u"--out-dir"_s, u"DIR/gone"_s} + kWho,
                  u"DIR/gone: нет такой папки"_s},
        // The identity needs an operator and a valid date.
        UsageCase{"no_operator",
                  {u"--format"_s, u"vcf"_s, u"--out-dir"_s, u"DIR"_s, u"--date"_s, u"2026-12-01"_s},
                  u"Не заполнены поля \"Оператор\" и\\или \"Дата проведения исследования\""_s},
        // A protocol's option is not export's.
        UsageCase{"foreign_option",
                  QStringList{u"--format"_s, u"vcf"_s, u"--out-dir"_s, u"DIR"_s, u"--kind"_s, u"both"_s} +
                      kWho,
                  u"viloris-cli: параметр «--kind» не относится к команде export"_s}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(CliReportExchange, WritesTheExchangeFilesBesideTheProtocols)
{
    QTemporaryDir out;
    const CliRun run =
        run_cli({u"report"_s, fixture(u"cli_passing.txt"_s), u"--out-dir"_s, out.path(), u"--operator"_s,
                 u"Иванова А. А."_s, u"--date"_s, u"2026-12-01"_s, u"--exchange"_s, u"hl7v2"_s});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList names = printed_names(run);
    EXPECT_TRUE(names.contains(u"cli_passing.all-samples.pdf"_s));
    EXPECT_TRUE(names.contains(u"cli_passing.per-sample.pdf"_s));
    EXPECT_EQ(names.size(), 3) << names.join(u' ').toStdString();
    EXPECT_EQ(entries(out.path()), names);

    const CliRun without_folder =
        run_cli({u"report"_s, fixture(u"cli_passing.txt"_s), u"--all-samples"_s, out.filePath(u"a.pdf"_s),
                 u"--operator"_s, u"Иванова"_s, u"--date"_s, u"2026-12-01"_s, u"--exchange"_s, u"fhir"_s});
    EXPECT_EQ(without_folder.status, 2);
    EXPECT_TRUE(
        without_folder.err.startsWith(u"viloris-cli: --exchange задаётся только вместе с --out-dir\n"_s))
        << without_folder.err.toStdString();
}

} // namespace
