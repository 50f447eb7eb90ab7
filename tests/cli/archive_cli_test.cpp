// viloris-cli's archive: recording only when asked, the same output either
// way, two processes writing at once, and verify's exit status; the same
// commands on a real PostgreSQL server, with two processes writing to it at
// once and the server stopped while one imports.
#include "archive/archive_fixtures.h"
#include "archive/run_archive.h"
#include "archive/test_postgres_server.h"
#include "interpretation/interpretation.h"
#include "platform/user_account.h"
#include "small_knowledge_base.h"

#include <gtest/gtest.h>

#include <functional>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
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

// Who made a record is the account the program runs as, whatever the
// environment says: USER and USERNAME set to another name change nothing.
TEST(CliArchive, TheRecordsUserIsTheAccountNotTheEnvironment)
{
    QTemporaryDir home;
    const QString archive = home.filePath(u"archive.sqlite"_s);
    QProcess p;
    p.setProgram(QStringLiteral(VILORIS_CLI_PATH));
    p.setArguments({u"archive"_s, u"import"_s, fixture("cli_passing.txt"), u"--archive"_s, archive});
    QProcessEnvironment env = environment_with_home(home.path());
    env.insert(u"USER"_s, u"mallory"_s);
    env.insert(u"USERNAME"_s, u"mallory"_s);
    env.insert(u"LOGNAME"_s, u"mallory"_s);
    p.setProcessEnvironment(env);
    p.start();
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    viloris::Result<viloris::RunArchive> opened = viloris::RunArchive::open(archive);
    ASSERT_TRUE(opened.has_value()) << opened.error().text.toStdString();
    const QList<viloris::RunSummary> runs = opened->list_runs().value();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_NE(runs[0].os_user, u"mallory"_s);
    EXPECT_FALSE(runs[0].os_user.isEmpty());
    EXPECT_EQ(runs[0].os_user, viloris::operating_system_user());
#ifndef _WIN32
    // The password database's name for this process's user, read here
    // without the program's help.
    const passwd *account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(runs[0].os_user, QString::fromLocal8Bit(account->pw_name));
#endif
}

// Records taken off the end of a chain leave it whole in itself; the
// workstation that saw the newer records says so, on every command that
// records into, verifies or reads the head of the archive.
struct Rewinding {
    const char *name;
    // What is done to the archive after the workstation saw its record 3;
    // `backup` is a copy made when it held records 1 and 2.
    std::function<void(const QString &archive, const QString &backup)> act;
    bool rewound;
};

class CliSeenHead : public testing::TestWithParam<Rewinding> {};

TEST_P(CliSeenHead, AChainThatLostTheNewestLinkSeenIsSaid)
{
    QTemporaryDir home;
    const QString archive = home.filePath(u"archive.sqlite"_s);
    const QString backup = home.filePath(u"backup.sqlite"_s);
    const auto analyze = [&](const char *name) {
        return run_cli({u"analyze"_s, fixture(name), u"--archive"_s, archive}, home.path());
    };
    ASSERT_EQ(analyze("cli_passing.txt").status, 0);
    ASSERT_EQ(analyze("abi7500_run.csv").status, 0);
    ASSERT_TRUE(QFile::copy(archive, backup));
    const CliRun third = analyze("cfx96_en_run.txt");
    EXPECT_FALSE(third.err.contains(u"не содержит последней записи"_s)) << third.err.toStdString();
    GetParam().act(archive, backup);

    const QString said = u"не содержит последней записи, которую видело это рабочее место (№ 3"_s;
    const CliRun verified = run_cli({u"archive"_s, u"--archive"_s, archive, u"verify"_s}, home.path());
    const QString out = QString::fromUtf8(verified.out);
    EXPECT_EQ(verified.status, GetParam().rewound ? 1 : 0) << out.toStdString();
    EXPECT_EQ(out.contains(said), GetParam().rewound) << out.toStdString();
    // The chain in itself is whole either way.
    EXPECT_TRUE(out.startsWith(u"Цепочка записей цела"_s)) << out.toStdString();

    const CliRun head = run_cli({u"archive"_s, u"--archive"_s, archive, u"head"_s}, home.path());
    EXPECT_EQ(head.status, GetParam().rewound ? 1 : 0);
    EXPECT_TRUE(QString::fromUtf8(head.out).startsWith(GetParam().rewound ? u"Последняя запись: № 2, хеш "_s
                                                                          : u"Последняя запись: № 3, хеш "_s))
        << head.out.toStdString();

    // A record made now still goes in, and says it again.
    const CliRun fourth = analyze("cli_passing.txt");
    EXPECT_EQ(fourth.status, 0);
    EXPECT_EQ(fourth.err.contains(said), GetParam().rewound) << fourth.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rewindings, CliSeenHead,
    testing::Values(Rewinding{"nothing_changed", [](const QString &, const QString &) {}, false},
                    Rewinding{"newest_record_deleted",
                              [](const QString &archive, const QString &) {
                                  viloris::testing_support::raw_sql(
                                      archive, {u"DELETE FROM wells WHERE run_id = 3"_s,
                                                u"DELETE FROM run_targets WHERE run_id = 3"_s,
                                                u"DELETE FROM run_interpretations WHERE run_id = 3"_s,
                                                u"DELETE FROM runs WHERE id = 3"_s});
                              },
                              true},
                    Rewinding{"older_backup_put_back",
                              [](const QString &archive, const QString &backup) {
                                  for (const QString &suffix : {u""_s, u"-wal"_s, u"-shm"_s})
                                      QFile::remove(archive + suffix);
                                  ASSERT_TRUE(QFile::copy(backup, archive));
                              },
                              true}),
    [](const testing::TestParamInfo<Rewinding> &param_info) { return std::string(param_info.param.name); });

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
    // The archive's own stamp: on SQLite the account and the computer the
    // program runs on; not from the queue.
    const QJsonObject stamp = run[u"stamp"_s].toObject();
    EXPECT_EQ(stamp[u"db_user"_s].toString(), viloris::operating_system_user());
    EXPECT_FALSE(stamp[u"client"_s].toString().isEmpty());
    EXPECT_TRUE(QDateTime::fromString(stamp[u"at"_s].toString(), Qt::ISODateWithMs).isValid());
    EXPECT_TRUE(run[u"drained_at"_s].isNull());
    const CliRun text = run_cli({u"archive"_s, u"--archive"_s, archive, u"show"_s, u"1"_s}, home.path());
    EXPECT_TRUE(QString::fromUtf8(text.out).contains(u"Отметка архива: "_s + stamp[u"at"_s].toString() +
                                                     u", пользователь базы "_s +
                                                     viloris::operating_system_user()))
        << text.out.toStdString();
}

// show prints a channel without a Cq (stored as 255) as "нет" and each
// target's status as its number and name: cli_partial.txt's NTC amplified
// for SLCO1B1 (failed quality control), cli_reader_stops.txt has a SLCO1B1
// row without a sample name (failed on load). A number this version does
// not know, as a newer one might store, stays a bare number. The JSON keeps
// the stored numbers.
// The archive's protocol records know the two protocols: a conclusion
// written beside them is recorded as none, and the protocols as always.
TEST(CliArchive, ReportRecordsNoConclusion)
{
    QTemporaryDir home;
    const QString archive = home.filePath(u"a.sqlite"_s);
    const CliRun reported =
        run_cli({u"report"_s, fixture("cli_passing.txt"), u"--operator"_s, u"Иванова А.А."_s, u"--date"_s,
                 u"2026-12-15"_s, u"--out-dir"_s, home.path(), u"--kind"_s, u"all-samples,conclusion"_s,
                 u"--archive"_s, archive},
                home.path());
    ASSERT_EQ(reported.status, 0) << reported.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.filePath(u"cli_passing.conclusion.pdf"_s)));
    const CliRun shown =
        run_cli({u"archive"_s, u"--archive"_s, archive, u"show"_s, u"1"_s, u"--json"_s}, home.path());
    ASSERT_EQ(shown.status, 0) << shown.err.toStdString();
    const QJsonArray protocols = QJsonDocument::fromJson(shown.out).object()[u"protocols"_s].toArray();
    ASSERT_EQ(protocols.size(), 1);
    EXPECT_EQ(protocols[0][u"kind"_s].toString(), u"all-samples"_s);
}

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
    EXPECT_TRUE(chain->whole()) << chain->breaks.value(0).text.toStdString();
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

TEST(CliArchive, VerifyNamesEveryBreakAndGapAndExitsOne)
{
    // Three runs; then a call of the first changed by hand and the second
    // deleted whole: both breaks and the missing number are listed.
    QTemporaryDir home;
    const QString archive = home.filePath(u"a.sqlite"_s);
    ASSERT_EQ(run_cli({u"archive"_s, u"--archive"_s, archive, u"import"_s, fixture("cli_passing.txt"),
                       fixture("abi7500_run.csv"), fixture("cli_failing.txt")},
                      home.path())
                  .status,
              0);
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"tamper"_s);
        database.setDatabaseName(archive);
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        for (const QString &sql :
             {u"UPDATE wells SET call_text = 'CC', call_code = 2 WHERE run_id = 1 AND well = 'A10'"_s,
              u"DELETE FROM wells WHERE run_id = 2"_s, u"DELETE FROM run_targets WHERE run_id = 2"_s,
              u"DELETE FROM run_interpretations WHERE run_id = 2"_s, u"DELETE FROM runs WHERE id = 2"_s})
            ASSERT_TRUE(query.exec(sql)) << sql.toStdString();
        database.close();
    }
    QSqlDatabase::removeDatabase(u"tamper"_s);
    const CliRun verified = run_cli({u"archive"_s, u"--archive"_s, archive, u"verify"_s}, home.path());
    EXPECT_EQ(verified.status, 1);
    EXPECT_EQ(
        QString::fromUtf8(verified.out),
        u"Цепочка записей нарушена: записей 2, нарушений 2, пропусков в нумерации 1.\n"
        u"нарушение: запись 1 (анализ) изменена: её хеш не сходится с её полями\n"
        u"нарушение: запись 3 (анализ): ссылка на предыдущую запись не сходится — запись перед ней "
        u"удалена, изменена или переставлена\n"
        u"пропуск: номера 2 нет ни у одной записи (между записями 1 и 3): запись удалена\n"
        u"Проанализировано заново этой версией (1.0): анализов 2.\n"
        u"анализ № 1, лунка A10, SLCO1B1T521C: CC → TC\n"
        u"Интерпретации сверены с базой знаний %1: записанных 2, изменились бы 0; анализов, записанных до "
        u"того, как архив стал хранить интерпретации, 0.\n"_s.arg(viloris::builtin_knowledge_base().version));
}

// Runs recorded under another knowledge base: verify lists each run and
// gene the compiled-in one would conclude otherwise and exits 0; show prints
// what was concluded then, and its JSON has it as the last key (null for a
// run recorded before the archive stored interpretations).
TEST(CliArchive, VerifyListsTheRunsANewerKnowledgeBaseWouldInterpretOtherwise)
{
    QTemporaryDir home;
    const QString archive = home.filePath(u"a.sqlite"_s);
    const viloris::KnowledgeBase older =
        viloris::test::small_knowledge_base(u"0.0.1"_s, u"Old"_s, u"тогда"_s);
    const viloris::RunOutcome outcome = viloris::analyze_export(fixture("cli_passing.txt"));
    {
        viloris::RunArchive opened = viloris::RunArchive::open(archive).value();
        ASSERT_EQ(opened.record_run(outcome, viloris::current_record_context(), older).value(), 1);
    }
    const CliRun verified = run_cli({u"archive"_s, u"--archive"_s, archive, u"verify"_s}, home.path());
    EXPECT_EQ(verified.status, 0) << verified.out.toStdString();
    const QString out = QString::fromUtf8(verified.out);
    EXPECT_TRUE(
        out.contains(u"Интерпретации сверены с базой знаний %1: записанных 1, изменились бы 1; "_s.arg(
            viloris::builtin_knowledge_base().version)))
        << out.toStdString();
    EXPECT_TRUE(
        out.contains(u"анализ № 1, интерпретация изменилась бы (база знаний 0.0.1 → %1):\n  образец «"_s.arg(
            viloris::builtin_knowledge_base().version)))
        << out.toStdString();

    const CliRun json =
        run_cli({u"archive"_s, u"--archive"_s, archive, u"show"_s, u"1"_s, u"--json"_s}, home.path());
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    const QJsonDocument document = QJsonDocument::fromJson(json.out);
    EXPECT_EQ(
        document[u"interpretation"_s].toObject(),
        QJsonDocument::fromJson(viloris::interpretation_json(viloris::interpret_run(outcome.state, older)))
            .object());
    // The interpretation, then the deliveries (none) as the last key.
    EXPECT_TRUE(json.out.trimmed().endsWith(QByteArray(
        viloris::interpretation_json(viloris::interpret_run(outcome.state, older)) + ",\"deliveries\":[]}")))
        << "the last keys";

    const CliRun text = run_cli({u"archive"_s, u"--archive"_s, archive, u"show"_s, u"1"_s}, home.path());
    EXPECT_TRUE(QString::fromUtf8(text.out).contains(u"Интерпретация (база знаний 0.0.1 от 2027-01-01):\n"_s))
        << text.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(text.out).contains(u"Текст для *1/*1, тогда."_s)) << text.out.toStdString();

    // A stored interpretation changed by hand is a fault: exit 1, named.
    viloris::testing_support::raw_sql(
        archive, {u"UPDATE run_interpretations SET interpretation_sha256 = '00' WHERE run_id = 1"_s});
    const CliRun faulty = run_cli({u"archive"_s, u"--archive"_s, archive, u"verify"_s}, home.path());
    EXPECT_EQ(faulty.status, 1);
    EXPECT_TRUE(QString::fromUtf8(faulty.out)
                    .contains(u"\nнарушение: интерпретация анализа № 1 изменена: её SHA-256 "_s))
        << faulty.out.toStdString();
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
// Two results of one font and glyph count that read like calls ("*1/*2(GA)":
// nine glyphs, the same first, third and fourth) swapped inside a page's
// content stream, glyph by glyph, and the stream compressed again into its
// old length (the rest padded): every object stays where it was, so the
// file is still in the form in which the program saves protocols, and only
// its pages say otherwise. Empty when no such pair fits.
QByteArray with_swapped_calls(const QByteArray &pdf)
{
    static const QRegularExpression stream_start(
        u"\n(\\d+) 0 obj\n<<\n/Length (\\d+) 0 R\n/Filter /FlateDecode\n>>\nstream\n"_s);
    static const QRegularExpression text_block(u"BT\n/(F\\d+) [\\d.]+ Tf(.*?)ET"_s,
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression glyph(u"(<[0-9A-F]+>) Tj"_s);
    const QString latin = QString::fromLatin1(pdf);
    for (const QRegularExpressionMatch &stream : stream_start.globalMatch(latin)) {
        const QRegularExpressionMatch length_object =
            QRegularExpression(u"\n%1 0 obj\n(\\d+)"_s.arg(stream.captured(2))).match(latin);
        if (!length_object.hasMatch())
            continue;
        const qsizetype start = stream.capturedEnd();
        const qsizetype length = length_object.captured(1).toLongLong();
        const QByteArray content = qUncompress(QByteArray("\x00\x10\x00\x00", 4) + pdf.mid(start, length));
        struct Block {
            QString font;
            QList<std::pair<qsizetype, QString>> glyphs; // where in the content, and the glyph
        };
        QList<Block> blocks;
        const QString text = QString::fromLatin1(content);
        for (const QRegularExpressionMatch &block : text_block.globalMatch(text)) {
            Block found{block.captured(1), {}};
            for (const QRegularExpressionMatch &g : glyph.globalMatch(block.captured(2)))
                found.glyphs.append({block.capturedStart(2) + g.capturedStart(1), g.captured(1)});
            blocks.append(found);
        }
        const auto call_like = [](const Block &a, const Block &b) {
            if (a.font != b.font || a.glyphs.size() != 9 || b.glyphs.size() != 9)
                return false;
            bool differ = false;
            for (int k = 0; k < 9; ++k)
                differ = differ || a.glyphs[k].second != b.glyphs[k].second;
            return differ && a.glyphs[0].second == b.glyphs[0].second &&
                   a.glyphs[2].second == b.glyphs[2].second && a.glyphs[3].second == b.glyphs[3].second;
        };
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            for (qsizetype j = i + 1; j < blocks.size(); ++j) {
                if (!call_like(blocks[i], blocks[j]))
                    continue;
                QByteArray swapped = content;
                for (int k = 0; k < 9; ++k) {
                    const auto &[at_a, a] = blocks[i].glyphs[k];
                    const auto &[at_b, b] = blocks[j].glyphs[k];
                    swapped.replace(at_a, a.size(), b.toLatin1());
                    swapped.replace(at_b, b.size(), a.toLatin1());
                }
                for (const int level : {6, 9, 8, 7, 5, 4, 3, 2, 1}) {
                    const QByteArray packed = qCompress(swapped, level).mid(4);
                    if (packed.size() > length)
                        continue;
                    QByteArray out = pdf;
                    out.replace(start, length, QByteArray(packed + QByteArray(length - packed.size(), '\0')));
                    return out;
                }
            }
        }
    }
    return {};
}

// What pdftotext reads on the pages; empty without pdftotext.
QString page_text(const QString &pdf)
{
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (pdftotext.isEmpty())
        return {};
    QProcess p;
    p.start(pdftotext, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString sha256_hex_of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A protocol recorded into the archive at `url`, then verified against it:
// the file itself gets the yes that names its record; the same file with
// two calls swapped on its page is still in the saved form, so without the
// archive its yes says that the content is not proven, and with the archive
// it is no recorded protocol.
void verify_against_archive(const QString &url, const QTemporaryDir &home)
{
    const QString export_file = home.filePath(u"run.txt"_s);
    ASSERT_TRUE(QFile::copy(fixture("cli_passing.txt"), export_file));
    const QString protocol = home.filePath(u"protocol.pdf"_s);
    const CliRun reported =
        run_cli({u"report"_s, export_file, u"--archive"_s, url, u"--operator"_s, u"Иванова А. А."_s,
                 u"--date"_s, u"2026-12-01"_s, u"--all-samples"_s, protocol},
                home.path());
    ASSERT_EQ(reported.status, 0) << reported.err.toStdString();
    QString recorded_at;
    {
        viloris::Result<viloris::RunArchive> archive =
            viloris::RunArchive::open(url, viloris::ArchiveUse::Read);
        ASSERT_TRUE(archive) << archive.error().text.toStdString();
        const QList<viloris::StoredProtocol> protocols = archive->protocols_of_run(1).value();
        ASSERT_EQ(protocols.size(), 1);
        ASSERT_EQ(protocols[0].id, 2);
        recorded_at = protocols[0].recorded_at;
    }
    const CliRun genuine = run_cli({u"verify"_s, protocol, export_file, u"--archive"_s, url}, home.path());
    EXPECT_EQ(genuine.status, 0) << genuine.err.toStdString();
    EXPECT_EQ(
        QString::fromUtf8(genuine.out),
        u"да: протокол %1 — протокол № 2 анализа № 1, записан в архив %2\n"_s.arg(protocol, recorded_at));

    QFile original(protocol);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray swapped = with_swapped_calls(original.readAll());
    ASSERT_FALSE(swapped.isEmpty()) << "no two calls to swap in the protocol";
    const QString doctored = home.filePath(u"doctored.pdf"_s);
    write_bytes(doctored, swapped);
    const QString before = page_text(protocol);
    if (!before.isEmpty()) {
        const QString after = page_text(doctored);
        EXPECT_NE(after, before);
        EXPECT_EQ(after.size(), before.size()); // the same texts, in other places
    }
    QFile export_read(export_file);
    ASSERT_TRUE(export_read.open(QIODevice::ReadOnly));
    const QString export_sha256 = sha256_hex_of(export_read.readAll());
    const CliRun plain = run_cli({u"verify"_s, doctored, export_file}, home.path());
    EXPECT_EQ(plain.status, 0) << plain.err.toStdString();
    EXPECT_EQ(
        QString::fromUtf8(plain.out),
        u"да: протокол %1 сохранён так, как программа сохраняет протоколы, и в нём записана выгрузка %2 "
        u"(SHA-256 %3); содержание протокола этим не доказано\n"_s.arg(doctored, export_file, export_sha256));
    const CliRun against = run_cli({u"verify"_s, doctored, export_file, u"--archive"_s, url}, home.path());
    EXPECT_EQ(against.status, 1) << against.err.toStdString();
    EXPECT_EQ(
        QString::fromUtf8(against.out),
        u"нет: протокол %1 — не записанный протокол: среди протоколов архива нет файла с его SHA-256 (%2)\n"_s
            .arg(doctored, sha256_hex_of(swapped)));
}

TEST(CliArchive, VerifyWithTheArchiveAnswersWhetherTheFileIsARecordedProtocol)
{
    QTemporaryDir home;
    const QString archive = home.filePath(u"a.sqlite"_s);
    verify_against_archive(archive, home);
    if (testing::Test::HasFatalFailure())
        return;
    const QString protocol = home.filePath(u"protocol.pdf"_s);
    const QString export_file = home.filePath(u"run.txt"_s);

    // A file archive that is not there cannot tell, and is not made.
    const QString missing = home.filePath(u"missing.sqlite"_s);
    const CliRun nowhere =
        run_cli({u"verify"_s, protocol, export_file, u"--archive"_s, missing}, home.path());
    EXPECT_EQ(nowhere.status, 2);
    EXPECT_EQ(nowhere.err, u"ответить нельзя: архива «%1» нет\n"_s.arg(missing));
    EXPECT_TRUE(nowhere.out.isEmpty());
    EXPECT_FALSE(QFile::exists(missing));

    // The protocol's record changed by hand: the file is found, but its
    // record does not hold.
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"tamper"_s);
        database.setDatabaseName(archive);
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        ASSERT_TRUE(query.exec(u"UPDATE protocols SET operator_name = 'Петров' WHERE id = 2"_s));
        database.close();
    }
    QSqlDatabase::removeDatabase(u"tamper"_s);
    const CliRun changed =
        run_cli({u"verify"_s, protocol, export_file, u"--archive"_s, archive}, home.path());
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(
        QString::fromUtf8(changed.out),
        u"нет: протокол %1: запись протокола № 2 в архиве изменена (её хеш не сходится с её полями)\n"_s.arg(
            protocol));
}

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
            .startsWith(u"Цепочка записей нарушена: записей 2, нарушений 1, пропусков в нумерации 0.\n"
                        u"нарушение: запись 1 (анализ) изменена: её хеш не сходится с её полями\n"_s))
        << broken.out.toStdString();
}

TEST_F(CliOnPostgres, VerifyWithTheArchiveAnswersWhetherTheFileIsARecordedProtocol)
{
    QTemporaryDir home;
    verify_against_archive(url, home);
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
    EXPECT_TRUE(chain.whole());
    // Each run that is there is whole: its wells and statuses are what its
    // export gives again.
    const CliRun verified = run_cli({u"archive"_s, u"--archive"_s, url, u"verify"_s}, home.path());
    EXPECT_EQ(verified.status, 0) << verified.out.toStdString();
}

} // namespace
