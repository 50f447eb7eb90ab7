// viloris-cli's archive: recording only when asked, the same output either
// way, two processes writing at once, and verify's exit status.
#include "archive/run_archive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

struct CliRun {
    int status = -1;
    QByteArray out;
    QString err;
};

// The environment points the user's data folder at `home`, so that a
// default archive could only appear there.
QProcessEnvironment environment_with_home(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C"_s);
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    return env;
}

CliRun run_cli(const QStringList &args, const QString &home)
{
    QProcess p;
    p.setProgram(QStringLiteral(VILORIS_CLI_PATH));
    p.setArguments(args);
    p.setProcessEnvironment(environment_with_home(home));
    p.start();
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
}

QString fixture(const char *name)
{
    return QStringLiteral(VILORIS_TEST_DATA_DIR) + u'/' + QString::fromUtf8(name);
}

QStringList files_under(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

TEST(CliArchive, WithoutTheOptionNothingIsRecordedAnywhere)
{
    QTemporaryDir home;
    const QString out_dir = home.filePath(u"out"_s);
    QDir().mkpath(out_dir);
    const CliRun analyzed = run_cli({u"analyze"_s, fixture("cli_passing.txt"), u"--json"_s}, home.path());
    EXPECT_EQ(analyzed.status, 0);
    const CliRun reported = run_cli({u"report"_s, fixture("cli_passing.txt"), u"--operator"_s, u"Иванова"_s,
                                     u"--date"_s, u"2026-12-15"_s, u"--out-dir"_s, out_dir},
                                    home.path());
    EXPECT_EQ(reported.status, 0) << reported.err.toStdString();
    // Only the two protocols, no archive in the data folder or anywhere.
    EXPECT_EQ(files_under(home.path()).size(), 2) << files_under(home.path()).join(u' ').toStdString();
}

struct Recorded {
    const char *name;
    QStringList args;
};

class CliRecording : public testing::TestWithParam<Recorded> {};

// The archive changes nothing a script reads: the same standard output and
// exit status with and without --archive, and with an archive that cannot
// be opened one more line on standard error.
TEST_P(CliRecording, LeavesOutputAndStatusAsTheyWere)
{
    QTemporaryDir home;
    const QString archive = home.filePath(u"a.sqlite"_s);
    const auto args = [&](const QString &folder) {
        QStringList list = GetParam().args;
        list.replaceInStrings(u"@OUT@"_s, folder);
        return list;
    };
    QDir().mkpath(home.filePath(u"plain"_s));
    QDir().mkpath(home.filePath(u"kept"_s));
    QDir().mkpath(home.filePath(u"lost"_s));
    const CliRun plain = run_cli(args(home.filePath(u"plain"_s)), home.path());
    const CliRun kept = run_cli(args(home.filePath(u"kept"_s)) << u"--archive"_s << archive, home.path());
    const CliRun lost = run_cli(
        args(home.filePath(u"lost"_s)) << u"--archive"_s << home.filePath(u"none/a.sqlite"_s), home.path());
    const auto without_folder = [&](const QByteArray &out, const char *folder) {
        return QString::fromUtf8(out).replace(home.filePath(QString::fromUtf8(folder)), u"@OUT@"_s);
    };
    EXPECT_EQ(without_folder(kept.out, "kept"), without_folder(plain.out, "plain"));
    EXPECT_EQ(without_folder(lost.out, "lost"), without_folder(plain.out, "plain"));
    EXPECT_EQ(kept.status, plain.status);
    EXPECT_EQ(lost.status, plain.status);
    EXPECT_EQ(kept.err, plain.err);
    const QString line = fixture("cli_passing.txt") + u": анализ не записан в архив: Архив «"_s +
                         home.filePath(u"none/a.sqlite"_s) + u"» не открыт: нет такой папки\n"_s;
    EXPECT_EQ(lost.err, plain.err + line);

    viloris::Result<viloris::RunArchive> opened = viloris::RunArchive::open(archive);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->list_runs()->size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliRecording,
    testing::Values(Recorded{"analyze_text", {u"analyze"_s, fixture("cli_passing.txt")}},
                    Recorded{"analyze_json", {u"analyze"_s, fixture("cli_passing.txt"), u"--json"_s}},
                    Recorded{"report_files",
                             {u"report"_s, fixture("cli_passing.txt"), u"--operator"_s, u"Иванова А.А."_s,
                              u"--date"_s, u"2026-12-15"_s, u"--all-samples"_s, u"@OUT@/all.pdf"_s}}),
    [](const testing::TestParamInfo<Recorded> &param_info) { return std::string(param_info.param.name); });

TEST(CliArchive, ReportRecordsEachProtocolWithItsHash)
{
    QTemporaryDir home;
    const QString archive = home.filePath(u"a.sqlite"_s);
    const CliRun reported =
        run_cli({u"report"_s, fixture("cli_passing.txt"), u"--operator"_s, u"Иванова А.А."_s, u"--date"_s,
                 u"2026-12-15"_s, u"--out-dir"_s, home.path(), u"--archive"_s, archive},
                home.path());
    ASSERT_EQ(reported.status, 0) << reported.err.toStdString();
    const CliRun shown =
        run_cli({u"archive"_s, u"--archive"_s, archive, u"show"_s, u"1"_s, u"--json"_s}, home.path());
    ASSERT_EQ(shown.status, 0) << shown.err.toStdString();
    const QJsonObject run = QJsonDocument::fromJson(shown.out).object();
    const QJsonArray protocols = run[u"protocols"_s].toArray();
    ASSERT_EQ(protocols.size(), 2);
    EXPECT_EQ(protocols[0][u"kind"_s].toString(), u"all-samples"_s);
    EXPECT_EQ(protocols[1][u"kind"_s].toString(), u"per-sample"_s);
    EXPECT_EQ(protocols[0][u"operator"_s].toString(), u"Иванова А.А."_s);
    EXPECT_EQ(protocols[0][u"path"_s].toString(), home.filePath(u"cli_passing.all-samples.pdf"_s));
    EXPECT_TRUE(protocols[0][u"file_matches"_s].toBool());
    EXPECT_EQ(run[u"wells"_s].toArray().size(), 16); // A01-A12, B01-B04
    EXPECT_EQ(run[u"last_error"_s].toInt(), 0);
}

TEST(CliArchive, TwoProcessesImportingAtOnceKeepTheChainWhole)
{
    QTemporaryDir home;
    const QString archive = home.filePath(u"a.sqlite"_s);
    // 25 distinct exports per process, copies of real ones.
    QStringList first{u"archive"_s, u"--archive"_s, archive, u"import"_s};
    QStringList second = first;
    const char *sources[] = {"cli_passing.txt", "cli_failing.txt", "abi7500_run.csv", "cli_partial.txt"};
    for (int index = 0; index < 50; ++index) {
        const QString source = fixture(sources[index % 4]);
        const QString copy =
            home.filePath(u"run%1.%2"_s.arg(index).arg(source.endsWith(u".csv"_s) ? u"csv"_s : u"txt"_s));
        ASSERT_TRUE(QFile::copy(source, copy));
        (index % 2 == 0 ? first : second).append(copy);
    }
    QProcess a;
    QProcess b;
    for (QProcess *p : {&a, &b})
        p->setProcessEnvironment(environment_with_home(home.path()));
    a.start(QStringLiteral(VILORIS_CLI_PATH), first);
    b.start(QStringLiteral(VILORIS_CLI_PATH), second);
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    viloris::Result<viloris::RunArchive> opened = viloris::RunArchive::open(archive);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->list_runs()->size(), 50);
    const viloris::Result<viloris::ChainReport> chain = opened->verify_chain();
    ASSERT_TRUE(chain.has_value());
    EXPECT_EQ(chain->records, 50);
    EXPECT_FALSE(chain->first_break.has_value()) << chain->first_break->text.toStdString();
    const CliRun verified = run_cli({u"archive"_s, u"--archive"_s, archive, u"verify"_s}, home.path());
    EXPECT_EQ(verified.status, 0) << verified.out.toStdString();
}

TEST(CliArchive, VerifySaysWhatChangedAndExitsOne)
{
    QTemporaryDir home;
    const QString archive = home.filePath(u"a.sqlite"_s);
    ASSERT_EQ(
        run_cli({u"archive"_s, u"--archive"_s, archive, u"import"_s, fixture("cli_passing.txt")}, home.path())
            .status,
        0);
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"tamper"_s);
        database.setDatabaseName(archive);
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        ASSERT_TRUE(query.exec(u"UPDATE wells SET call_text = 'CC' WHERE well = 'A10'"_s));
        database.close();
    }
    QSqlDatabase::removeDatabase(u"tamper"_s);
    const CliRun verified = run_cli({u"archive"_s, u"--archive"_s, archive, u"verify"_s}, home.path());
    EXPECT_EQ(verified.status, 1);
    EXPECT_EQ(QString::fromUtf8(verified.out),
              u"Цепочка записей нарушена: запись 1 (анализ) изменена: её хеш не сходится с её полями\n"
              u"Проанализировано заново этой версией (1.0): анализов 1.\n"
              u"анализ № 1, лунка A10, SLCO1B1T521C: CC → TC\n"_s);
}

struct UsageCase {
    const char *name;
    QStringList args;
};

class CliArchiveUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(CliArchiveUsage, ExitsTwoAndCreatesNothing)
{
    QTemporaryDir home;
    QStringList args = GetParam().args;
    args.replaceInStrings(u"@HOME@"_s, home.path());
    const CliRun run = run_cli(args, home.path());
    EXPECT_EQ(run.status, 2) << run.err.toStdString();
    EXPECT_FALSE(run.err.isEmpty());
    EXPECT_TRUE(files_under(home.path()).isEmpty()) << files_under(home.path()).join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliArchiveUsage,
    testing::Values(
        UsageCase{"no_subcommand", {u"archive"_s}},
        UsageCase{"unknown_subcommand", {u"archive"_s, u"--archive"_s, u"@HOME@/a"_s, u"drop"_s}},
        UsageCase{"show_without_run", {u"archive"_s, u"--archive"_s, u"@HOME@/a"_s, u"show"_s}},
        UsageCase{
            "filter_on_show",
            {u"archive"_s, u"--archive"_s, u"@HOME@/a"_s, u"show"_s, u"1"_s, u"--from"_s, u"2026-01-01"_s}},
        UsageCase{"option_of_report",
                  {u"archive"_s, u"--archive"_s, u"@HOME@/a"_s, u"list"_s, u"--operator"_s, u"x"_s}},
        UsageCase{"postgresql", {u"archive"_s, u"--archive"_s, u"postgresql://lab@db:5432/v"_s, u"list"_s}},
        UsageCase{"missing_folder", {u"archive"_s, u"--archive"_s, u"@HOME@/no/a.sqlite"_s, u"verify"_s}},
        UsageCase{"filter_on_analyze", {u"analyze"_s, fixture("cli_passing.txt"), u"--sample"_s, u"x"_s}}),
    [](const testing::TestParamInfo<UsageCase> &param_info) { return std::string(param_info.param.name); });

} // namespace
