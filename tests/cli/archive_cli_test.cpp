// viloris-cli's archive: recording only when asked, the same output either
// way, two processes writing at once, and verify's exit status; the same
// commands on a real PostgreSQL server, with two processes writing to it at
// once and the server stopped while one imports.
#include "archive/run_archive.h"
#include "archive/test_postgres_server.h"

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
#include <QThread>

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
    // Why a program did not run or finish, where it once failed to start
    // under Wine.
    EXPECT_TRUE(p.waitForFinished(120000))
        << p.errorString().toStdString() << " (error " << int(p.error()) << ')';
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

// The JSON of analyze --archive without its last key, history, and that
// key's value; the output as it is when it has no such key.
std::pair<QString, QString> split_history(const QString &out)
{
    const qsizetype at = out.lastIndexOf(u",\"history\":"_s);
    if (at < 0)
        return {out, QString()};
    return {out.left(at) + u"}\n"_s, out.mid(at + 11).chopped(2)};
}

// The archive changes nothing a script reads: the same standard output and
// exit status with and without --archive, but for the check against the
// archive, which analyze adds as the last key of its JSON or as lines on
// standard error; with an archive that cannot be opened, the lines that
// say so on standard error.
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
    const bool analyze = GetParam().args.first() == u"analyze"_s;
    const bool json = GetParam().args.contains(u"--json"_s);
    const auto [kept_out, kept_history] = split_history(without_folder(kept.out, "kept"));
    const auto [lost_out, lost_history] = split_history(without_folder(lost.out, "lost"));
    EXPECT_EQ(kept_out, without_folder(plain.out, "plain"));
    EXPECT_EQ(lost_out, without_folder(plain.out, "plain"));
    EXPECT_EQ(kept.status, plain.status);
    EXPECT_EQ(lost.status, plain.status);
    // The first run of an archive has nothing to differ from.
    EXPECT_EQ(kept.err, plain.err);
    // What kind of failure it was, in words, before the archive's own text.
    const QString reason = u"архив недоступен: Архив «"_s + home.filePath(u"none/a.sqlite"_s) +
                           u"» не открыт: нет такой папки"_s;
    const QString line = fixture("cli_passing.txt") + u": анализ не записан в архив: "_s + reason + u'\n';
    const QString unchecked = fixture("cli_passing.txt") + u": не сверено с архивом: "_s + reason + u'\n';
    EXPECT_EQ(lost.err, plain.err + line + (analyze && !json ? unchecked : QString()));
    EXPECT_EQ(kept_history, json ? u"{\"identity\":[],\"controls\":[],\"texts\":[]}"_s : QString());
    EXPECT_EQ(lost_history, json ? u"{\"error\":\""_s + reason + u"\"}"_s : QString());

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

// show prints a channel without a Cq (stored as 255) as "нет" and each
// target's status as its number and name: cli_partial.txt's NTC amplified
// for SLCO1B1 (failed quality control), cli_reader_stops.txt has a SLCO1B1
// row without a sample name (failed on load). A number this version does
// not know, as a newer one might store, stays a bare number. The JSON keeps
// the stored numbers.
TEST(CliArchive, ShowNamesMissingCqAndTargetStatuses)
{
    QTemporaryDir home;
    const QString archive = home.filePath(u"a.sqlite"_s);
    ASSERT_EQ(run_cli({u"archive"_s, u"--archive"_s, archive, u"import"_s, fixture("cli_partial.txt"),
                       fixture("cli_reader_stops.txt")},
                      home.path())
                  .status,
              0);
    const auto shown_lines = [&](const QString &run) {
        const CliRun shown = run_cli({u"archive"_s, u"--archive"_s, archive, u"show"_s, run}, home.path());
        EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
        return QString::fromUtf8(shown.out).split(u'\n');
    };
    const QStringList partial = shown_lines(u"1"_s);
    const qsizetype targets = partial.indexOf(u"Мишени:"_s);
    ASSERT_GE(targets, 0);
    EXPECT_EQ(partial.mid(targets + 1, 2), (QStringList{u"  CYP2C19*2: 0 (TARGET_SUCCESS)"_s,
                                                        u"  SLCO1B1T521C: 2 (TARGET_FAILED_ON_QC)"_s}));
    // PKO-1 has no HEX Cq, PKO-2 no FAM Cq, the clean NTC neither.
    EXPECT_TRUE(partial.contains(
        u"  A01\tCYP2C19*2\tPKO-1\t2481.6\t118.2\t24.53\tнет\t*1/*1(GG)\tallele1_homozygote"_s));
    EXPECT_TRUE(partial.contains(
        u"  A02\tCYP2C19*2\tPKO-2\t86.4\t2317.9\tнет\t25.02\t*2/*2(AA)\tallele2_homozygote"_s));
    EXPECT_TRUE(
        partial.contains(u"  A04\tCYP2C19*2\tNTC\t34.1\t21.7\tнет\tнет\tН/О\tntc_no_amplification"_s));
    EXPECT_TRUE(partial.contains(
        u"  A03\tCYP2C19*2\tPKO-3\t1502.3\t1388.7\t25.11\t25.64\t*1/*2(GA)\theterozygote"_s));
    // No well's Cq prints as the stored number (the hashes and the time
    // may hold the digits, so only the wells' cells are looked at).
    for (const QString &line : partial) {
        if (line.startsWith(u"  "_s) && line.count(u'\t') == 8) {
            EXPECT_FALSE(line.split(u'\t').mid(5, 2).contains(u"255"_s)) << line.toStdString();
        }
    }

    const QStringList stopped = shown_lines(u"2"_s);
    EXPECT_TRUE(stopped.contains(u"  SLCO1B1T521C: 1 (TARGET_FAILED_ON_LOAD)"_s))
        << stopped.join(u'\n').toStdString();

    const CliRun json =
        run_cli({u"archive"_s, u"--archive"_s, archive, u"show"_s, u"1"_s, u"--json"_s}, home.path());
    const QJsonObject run = QJsonDocument::fromJson(json.out).object();
    EXPECT_EQ(run[u"targets"_s].toObject(), (QJsonObject{{u"CYP2C19*2"_s, 0}, {u"SLCO1B1T521C"_s, 2}}));
    EXPECT_EQ(run[u"wells"_s][0][u"hex_cq"_s].toDouble(), 255.0);

    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"newer"_s);
        database.setDatabaseName(archive);
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        ASSERT_TRUE(
            query.exec(u"UPDATE run_targets SET status = 7 WHERE target = 'SLCO1B1T521C' AND run_id = 1"_s));
        database.close();
    }
    QSqlDatabase::removeDatabase(u"newer"_s);
    EXPECT_TRUE(shown_lines(u"1"_s).contains(u"  SLCO1B1T521C: 7"_s));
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

// A sample's history says of every call whether its target passed quality
// control in that run; a target is named as a person names it.
TEST(CliArchive, SampleHistorySaysWhichCallsWereReportedAndTargetsAreNamedAsPeopleNameThem)
{
    QTemporaryDir home;
    const QString url = home.filePath(u"archive.sqlite"_s);
    // cli_partial.txt: CYP2C19*2 passes, SLCO1B1 T521C fails on its NTC.
    const CliRun imported = run_cli({u"archive"_s, u"--archive"_s, url, u"import"_s,
                                     fixture("cli_passing.txt"), fixture("cli_partial.txt")},
                                    home.path());
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();

    const CliRun text =
        run_cli({u"archive"_s, u"--archive"_s, url, u"sample"_s, u"Иванов И.И."_s}, home.path());
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    QStringList lines = QString::fromUtf8(text.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), u"№ анализа\tзаписан\tфайл\tмишень\tлунка\tгенотип\tКК мишени"_s);
    QStringList partial;
    for (const QString &line : lines) {
        if (line.contains(u"\tcli_partial.txt\t"_s))
            partial.append(line.section(u'\t', 3));
    }
    EXPECT_EQ(partial,
              (QStringList{u"CYP2C19*2\tA09\t*1/*1(GG)\tпройден"_s, u"SLCO1B1T521C\tA10\tTC\tне пройден"_s}));

    const CliRun json =
        run_cli({u"archive"_s, u"--archive"_s, url, u"sample"_s, u"Иванов И.И."_s, u"--json"_s}, home.path());
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    QStringList seen;
    for (const QJsonValue &call : QJsonDocument::fromJson(json.out).array()) {
        const QJsonObject object = call.toObject();
        if (object[u"file"_s].toString() != u"cli_partial.txt"_s)
            continue;
        seen.append(u"%1 %2 %3"_s.arg(object[u"target"_s].toString())
                        .arg(object[u"target_status"_s].toInt())
                        .arg(object[u"reported"_s].toBool() ? u"reported"_s : u"left out"_s));
    }
    EXPECT_EQ(seen, (QStringList{u"CYP2C19*2 0 reported"_s, u"SLCO1B1T521C 2 left out"_s}));

    // The display name, the key and the all-Latin match key, in any case.
    for (const QString &name : {u"SLCO1B1 T521C"_s, u"SLCO1B1T521C"_s, u"slco1b1 t521c"_s}) {
        const CliRun listed =
            run_cli({u"archive"_s, u"--archive"_s, url, u"list"_s, u"--target"_s, name}, home.path());
        EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(listed.out).count(u'\n'), 3)
            << name.toStdString() << listed.out.toStdString();
    }
    // A part of a name is no target: refused, not an empty list.
    const CliRun part =
        run_cli({u"archive"_s, u"--archive"_s, url, u"list"_s, u"--target"_s, u"SLCO"_s}, home.path());
    EXPECT_EQ(part.status, 2);
    EXPECT_TRUE(part.out.isEmpty());
    EXPECT_EQ(part.err, u"viloris-cli: мишень «SLCO» не входит в панель (название, например «F5 G1601A», или "
                        u"ключ, например «F5G1601A»)\n"_s);

    // The trend takes the same names.
    const QStringList trend = {u"trend"_s, u"--archive"_s, url,          u"--control"_s,
                               u"PKO-1"_s, u"--metric"_s,  u"fam-rfu"_s, u"--target"_s};
    const CliRun by_key = run_cli(trend + QStringList{u"CYP2C19*2"_s}, home.path());
    ASSERT_EQ(by_key.status, 0) << by_key.err.toStdString();
    const CliRun by_match_key = run_cli(trend + QStringList{u"cyp2c192"_s}, home.path());
    EXPECT_EQ(by_match_key.status, 0) << by_match_key.err.toStdString();
    EXPECT_EQ(by_match_key.out, by_key.out);
    const CliRun gene = run_cli(trend + QStringList{u"CYP2C19"_s}, home.path());
    EXPECT_EQ(gene.status, 2);
    EXPECT_TRUE(gene.err.startsWith(u"viloris-cli: мишень «CYP2C19» не входит в панель"_s))
        << gene.err.toStdString();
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
        ASSERT_TRUE(query.exec(u"UPDATE wells SET call_text = 'CC', call_code = 2 WHERE well = 'A10'"_s));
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

// An archive cut short (a copy that stopped half-way): `archive verify`
// checks the whole file first and says it is damaged; recording into it
// is refused where the record meets the damage, said in the same words, and
// the analysis is printed all the same. The file stays as it was.
TEST(CliArchive, ADamagedArchiveIsCalledDamagedByVerifyAndByARecord)
{
    QTemporaryDir home;
    const QString archive = home.filePath(u"a.sqlite"_s);
    QStringList import = {u"archive"_s, u"--archive"_s, archive, u"import"_s};
    for (int i = 0; i < 30; ++i)
        import.append(fixture("cli_passing.txt"));
    ASSERT_EQ(run_cli(import, home.path()).status, 0);
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 3));
    file.seek(0);
    const QByteArray cut = file.readAll();
    file.close();
    const QString damaged = u"Архив «%1» повреждён ("_s.arg(archive);

    const CliRun verified = run_cli({u"archive"_s, u"--archive"_s, archive, u"verify"_s}, home.path());
    EXPECT_EQ(verified.status, 2);
    EXPECT_TRUE(verified.err.startsWith(damaged)) << verified.err.toStdString();

    const CliRun plain = run_cli({u"analyze"_s, fixture("cli_passing.txt")}, home.path());
    const CliRun recorded =
        run_cli({u"analyze"_s, fixture("cli_passing.txt"), u"--archive"_s, archive}, home.path());
    EXPECT_EQ(recorded.status, plain.status);
    EXPECT_EQ(recorded.out, plain.out);
    EXPECT_TRUE(recorded.err.contains(u"анализ не записан в архив: "_s + damaged))
        << recorded.err.toStdString();

    QFile after(archive);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), cut);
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

// The archive commands on a PostgreSQL server, one per test suite.
class CliOnPostgres : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!viloris::test::TestPostgresServer::available())
            return;
        server_ = new viloris::test::TestPostgresServer;
        if (!server_->start(start_failure_)) {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        if (!viloris::test::TestPostgresServer::available())
            GTEST_SKIP() << viloris::test::TestPostgresServer::unavailable_reason().toStdString();
        ASSERT_NE(server_, nullptr) << start_failure_.toStdString();
        static int counter = 0;
        const QString name = u"cli_%1"_s.arg(++counter);
        QString why;
        ASSERT_TRUE(server_->sql(u"CREATE DATABASE "_s + name, why)) << why.toStdString();
        url = u"postgresql://%1@%2:%3/%4?application_name=viloris-test"_s
                  .arg(viloris::test::TestPostgresServer::SUPERUSER, server_->host())
                  .arg(server_->port())
                  .arg(name);
    }

    // `count` copies of real exports in `home`, cycling through four.
    static QStringList copies(const QTemporaryDir &home, const QString &prefix, int count)
    {
        const char *sources[] = {"cli_passing.txt", "cli_failing.txt", "abi7500_run.csv", "cli_partial.txt"};
        QStringList paths;
        for (int index = 0; index < count; ++index) {
            const QString source = fixture(sources[index % 4]);
            const QString copy = home.filePath(
                u"%1%2.%3"_s.arg(prefix).arg(index).arg(source.endsWith(u".csv"_s) ? u"csv"_s : u"txt"_s));
            EXPECT_TRUE(QFile::copy(source, copy));
            paths.append(copy);
        }
        return paths;
    }

    static inline viloris::test::TestPostgresServer *server_ = nullptr;
    static inline QString start_failure_;
    QString url;
};

TEST_F(CliOnPostgres, ListShowSampleAndVerify)
{
    QTemporaryDir home;
    const CliRun imported = run_cli({u"archive"_s, u"--archive"_s, url, u"import"_s,
                                     fixture("cli_passing.txt"), fixture("abi7500_run.csv")},
                                    home.path());
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();

    const CliRun listed = run_cli(
        {u"archive"_s, u"--archive"_s, url, u"list"_s, u"--target"_s, u"SLCO1B1T521C"_s}, home.path());
    EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
    const QStringList lines = QString::fromUtf8(listed.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << listed.out.toStdString();
    EXPECT_EQ(lines[0], u"№\tзаписан\tфайл\tприбор\tLAST_ERROR\tрабочее место\tпользователь"_s);
    EXPECT_TRUE(lines[1].startsWith(u"1\t"_s));
    EXPECT_TRUE(lines[1].contains(u"\tcli_passing.txt\tBio-Rad CFX96 (English)\t0\t"_s))
        << lines[1].toStdString();

    const CliRun shown =
        run_cli({u"archive"_s, u"--archive"_s, url, u"show"_s, u"1"_s, u"--json"_s}, home.path());
    EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
    const QJsonObject run = QJsonDocument::fromJson(shown.out).object();
    EXPECT_EQ(run[u"wells"_s].toArray().size(), 16);
    EXPECT_EQ(run[u"last_error"_s].toInt(), 0);

    const CliRun sample =
        run_cli({u"archive"_s, u"--archive"_s, url, u"sample"_s, u"Иванов И.И."_s}, home.path());
    EXPECT_EQ(sample.status, 0) << sample.err.toStdString();
    const QStringList calls = QString::fromUtf8(sample.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(calls.size(), 3) << sample.out.toStdString();
    EXPECT_EQ(calls[0], u"№ анализа\tзаписан\tфайл\tмишень\tлунка\tгенотип\tКК мишени"_s);
    EXPECT_TRUE(calls[1].endsWith(u"\tcli_passing.txt\tCYP2C19*2\tA09\t*1/*1(GG)\tпройден"_s))
        << calls[1].toStdString();

    const CliRun verified = run_cli({u"archive"_s, u"--archive"_s, url, u"verify"_s}, home.path());
    EXPECT_EQ(verified.status, 0) << verified.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(verified.out).startsWith(u"Цепочка записей цела: записей 2.\n"_s))
        << verified.out.toStdString();

    // A changed call on the server is found as on a file.
    QString why;
    ASSERT_TRUE(
        server_->sql(u"UPDATE wells SET call_text = 'CC', call_code = 2 WHERE run_id = 1 AND well = 'A10'"_s,
                     why, url.section(u'/', -1).section(u'?', 0, 0)))
        << why.toStdString();
    const CliRun broken = run_cli({u"archive"_s, u"--archive"_s, url, u"verify"_s}, home.path());
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(
        QString::fromUtf8(broken.out)
            .startsWith(u"Цепочка записей нарушена: запись 1 (анализ) изменена: её хеш не сходится с её "
                        u"полями\n"_s))
        << broken.out.toStdString();
}

TEST_F(CliOnPostgres, AnUnknownOptionIsRefusedWithExitTwo)
{
    QTemporaryDir home;
    const CliRun listed =
        run_cli({u"archive"_s, u"--archive"_s, url + u"&sslmod=require"_s, u"list"_s}, home.path());
    EXPECT_EQ(listed.status, 2);
    EXPECT_TRUE(listed.err.contains(u"Параметр «sslmod» в адресе архива не поддерживается"_s))
        << listed.err.toStdString();
}

TEST_F(CliOnPostgres, TwoProcessesImportingAHundredRunsEachKeepTheChainWhole)
{
    QTemporaryDir home;
    const QStringList command{u"archive"_s, u"--archive"_s, url, u"import"_s};
    QProcess a;
    QProcess b;
    for (QProcess *p : {&a, &b})
        p->setProcessEnvironment(environment_with_home(home.path()));
    a.start(QStringLiteral(VILORIS_CLI_PATH), command + copies(home, u"a"_s, 100));
    b.start(QStringLiteral(VILORIS_CLI_PATH), command + copies(home, u"b"_s, 100));
    ASSERT_TRUE(a.waitForFinished(240000));
    ASSERT_TRUE(b.waitForFinished(240000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    viloris::Result<viloris::RunArchive> opened = viloris::RunArchive::open(url);
    ASSERT_TRUE(opened.has_value()) << opened.error().text.toStdString();
    const QList<viloris::RunSummary> runs = opened->list_runs().value();
    ASSERT_EQ(runs.size(), 200);
    // Both processes' runs are there, interleaved or not, with ids 1..200.
    QStringList names;
    for (const viloris::RunSummary &run : runs)
        names.append(run.export_name);
    EXPECT_EQ(runs.back().id, 200);
    EXPECT_TRUE(names.contains(u"a99.txt"_s) && names.contains(u"b99.txt"_s));
    const CliRun verified = run_cli({u"archive"_s, u"--archive"_s, url, u"verify"_s}, home.path());
    EXPECT_EQ(verified.status, 0) << verified.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(verified.out).startsWith(u"Цепочка записей цела: записей 200.\n"_s));
}

TEST_F(CliOnPostgres, TheServerStoppedDuringAnImportLeavesOnlyWholeRuns)
{
    if (viloris::test::TestPostgresServer::server_is_given())
        GTEST_SKIP() << "stops and restarts the server, and the server in VILORIS_TEST_POSTGRESQL belongs to "
                        "the script that started it";
    QTemporaryDir home;
    QProcess importing;
    importing.setProcessEnvironment(environment_with_home(home.path()));
    importing.start(QStringLiteral(VILORIS_CLI_PATH),
                    QStringList{u"archive"_s, u"--archive"_s, url, u"import"_s} + copies(home, u"r"_s, 400));
    ASSERT_TRUE(importing.waitForStarted());
    // Stopped once a few runs are in, while the others are being recorded.
    const QString database = url.section(u'/', -1).section(u'?', 0, 0);
    for (int wait = 0; wait < 600; ++wait) {
        QString why;
        if (server_->sql(u"DO $$ BEGIN IF (SELECT count(*) FROM runs) < 5 THEN RAISE 'few'; END IF; END $$"_s,
                         why, database))
            break;
        QThread::msleep(50);
    }
    server_->stop();
    ASSERT_TRUE(importing.waitForFinished(120000));
    EXPECT_NE(importing.exitCode(), 0);
    const QString err = QString::fromUtf8(importing.readAllStandardError());
    EXPECT_TRUE(err.contains(u": не записано в архив: Ошибка архива: "_s)) << err.toStdString();

    QString why;
    ASSERT_TRUE(server_->resume(why)) << why.toStdString();
    viloris::Result<viloris::RunArchive> opened = viloris::RunArchive::open(url);
    ASSERT_TRUE(opened.has_value()) << opened.error().text.toStdString();
    const qsizetype recorded = opened->list_runs()->size();
    EXPECT_GE(recorded, 5);
    EXPECT_LT(recorded, 400);
    const viloris::ChainReport chain = opened->verify_chain().value();
    EXPECT_EQ(chain.records, recorded);
    EXPECT_FALSE(chain.first_break.has_value());
    // Each run that is there is whole: its wells and statuses are what its
    // export gives again.
    const CliRun verified = run_cli({u"archive"_s, u"--archive"_s, url, u"verify"_s}, home.path());
    EXPECT_EQ(verified.status, 0) << verified.out.toStdString();
}

} // namespace
