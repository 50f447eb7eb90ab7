// The protocols' anchors in the archive's chain, through the built
// viloris-cli: a protocol written by `report --archive` carries its run's
// record and hash, and `archive verify --protocols` finds, against an
// archive whose chain is whole in itself, what the chain alone cannot: the
// newest records deleted, and a record changed with the whole chain
// recomputed by the documented method. On SQLite and on a real PostgreSQL.
#include "archive/archive_fixtures.h"
#include "archive/record_hash.h"
#include "archive/run_archive.h"
#include "archive/test_postgres_server.h"
#include "pdf/pdf_metadata.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// viloris-cli with `home` as the user's home and data folder: a fresh home
// is another workstation, which has seen no head of the archive.
CliRun run_cli(const QStringList &args, const QString &home)
{
    QProcess p;
    p.setProgram(QStringLiteral(VILORIS_CLI_PATH));
    p.setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C"_s);
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    p.setProcessEnvironment(env);
    p.start();
    EXPECT_TRUE(p.waitForFinished(120000)) << p.errorString().toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

std::optional<ArchiveAnchor> anchor_of_file(const QString &path)
{
    const Result<std::optional<ArchiveAnchor>> anchor =
        read_pdf_archive_anchor(testing_support::file_bytes(path));
    EXPECT_TRUE(anchor) << (anchor ? "" : anchor.error().text.toStdString());
    return anchor ? *anchor : std::nullopt;
}

// Runs SQL statements on the archive under test, as its engine's superuser
// or the file's owner would.
using Execute = std::function<void(const QStringList &statements)>;

// What an insider recomputes after changing a record: every record's link
// and hash in id order, by the documented canonical form (the program's own
// functions for it), so that the chain verifies whole again. The export's
// stored BLOB is qCompress of its bytes, as the recorder makes it.
void recompute_chain(const QString &url, const Execute &execute)
{
    QStringList statements;
    {
        Result<RunArchive> archive = RunArchive::open(url, ArchiveUse::Read);
        ASSERT_TRUE(archive) << archive.error().text.toStdString();
        std::map<qint64, std::function<QString(const QString &previous)>> records;
        const QList<RunSummary> runs = archive->list_runs().value();
        for (const RunSummary &summary : runs) {
            StoredRun run = archive->run(summary.id).value();
            records[summary.id] = [run, &statements](const QString &previous) mutable -> QString {
                run.previous_hash = previous;
                const QString hash =
                    sha256_hex(run_canonical_form(run, sha256_hex(qCompress(run.export_bytes))));
                statements.append(
                    u"UPDATE runs SET previous_hash = '%1', record_hash = '%2' WHERE id = %3"_s.arg(
                        previous, hash, QString::number(run.summary.id)));
                // The run's interpretation belongs to its record by the
                // record's hash: a thorough forger moves it along.
                statements.append(
                    u"UPDATE run_interpretations SET run_record_hash = '%1' WHERE run_id = %2"_s.arg(
                        hash, QString::number(run.summary.id)));
                return hash;
            };
            const QList<StoredProtocol> protocols = archive->protocols_of_run(summary.id).value();
            for (const StoredProtocol &protocol : protocols) {
                records[protocol.id] = [protocol = StoredProtocol(protocol),
                                        &statements](const QString &previous) mutable -> QString {
                    protocol.previous_hash = previous;
                    const QString hash = sha256_hex(protocol_canonical_form(protocol));
                    statements.append(
                        u"UPDATE protocols SET previous_hash = '%1', record_hash = '%2' WHERE id = %3"_s.arg(
                            previous, hash, QString::number(protocol.id)));
                    return hash;
                };
            }
        }
        QString previous;
        for (auto &[id, rehash] : records)
            previous = rehash(previous);
    }
    execute(statements);
}

// One thing done to the archive after a second run was recorded and its two
// protocols written from it (records 2, 3 and 4; record 1 is an earlier run),
// and what `archive verify --protocols` must then say of those protocols.
struct Tampering {
    const char *name;
    std::function<void(const QString &url, const Execute &execute)> act;
    // The lines after the folder's summary, the protocol without an anchor
    // included; empty `said` for the two anchored protocols: they hold.
    QString said;
};
VILORIS_PRINT_CASE_NAME(Tampering)

const QString kNoAnchorLine =
    u"протокол «plain.pdf»: без привязки к архиву (выпущен без архива или до того, как анализ был записан)\n"_s;

const Tampering kTamperings[] = {
    // The genuine archive: both anchors hold.
    {"genuine", [](const QString &, const Execute &) {}, QString()},
    // The newest records taken off the end: record 1 alone is a whole chain.
    {"newest_records_deleted",
     [](const QString &, const Execute &execute) {
         execute({u"DELETE FROM protocols WHERE id >= 3"_s, u"DELETE FROM wells WHERE run_id = 2"_s,
                  u"DELETE FROM run_targets WHERE run_id = 2"_s,
                  u"DELETE FROM run_interpretations WHERE run_id = 2"_s, u"DELETE FROM runs WHERE id = 2"_s});
     },
     u"записи № 2, к которой он привязан, в архиве нет (удалены последние записи или архив восстановлен из "
     u"старой резервной копии)"_s},
    // The run back-dated by a day, and every link and hash recomputed.
    {"record_changed_and_chain_recomputed",
     [](const QString &url, const Execute &execute) {
         execute({u"UPDATE runs SET recorded_at = '2026-01-01T08:00:00.000Z' WHERE id = 2"_s});
         recompute_chain(url, execute);
     },
     u"запись № 2, к которой он привязан, в архиве другая: при выпуске протокола её хеш был %1, теперь %2 "
     u"(запись изменена, а цепочка пересчитана, или архив подменён)"_s},
};

// The case on the archive at `url`. `home` is the workstation that records.
void check_tampering(const Tampering &tampering, const QString &url, const Execute &execute,
                     const QTemporaryDir &home)
{
    const QString folder = home.filePath(u"protocols"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString export_file = home.filePath(u"run.txt"_s);
    ASSERT_TRUE(QFile::copy(testing_support::fixture(u"cli_passing.txt"_s), export_file));
    ASSERT_EQ(run_cli({u"archive"_s, u"--archive"_s, url, u"import"_s,
                       testing_support::fixture(u"abi7500_run.csv"_s)},
                      home.path())
                  .status,
              0);
    const QStringList report = {u"report"_s, export_file,     u"--operator"_s, u"Иванова А. А."_s,
                                u"--date"_s, u"2026-12-01"_s, u"--out-dir"_s,  folder};
    const CliRun reported = run_cli(report + QStringList{u"--archive"_s, url}, home.path());
    ASSERT_EQ(reported.status, 0) << reported.err.toStdString();
    // The same export's protocol written without the archive: no anchor.
    const CliRun plain = run_cli({u"report"_s, export_file, u"--operator"_s, u"Иванова А. А."_s, u"--date"_s,
                                  u"2026-12-01"_s, u"--all-samples"_s, folder + u"/plain.pdf"_s},
                                 home.path());
    ASSERT_EQ(plain.status, 0) << plain.err.toStdString();

    // Both protocols carry the run's record as the archive holds it.
    QString genuine_hash;
    {
        Result<RunArchive> archive = RunArchive::open(url, ArchiveUse::Read);
        ASSERT_TRUE(archive) << archive.error().text.toStdString();
        genuine_hash = archive->run(2).value().record_hash;
        ASSERT_EQ(archive->protocols_of_run(2).value().size(), 2);
    }
    for (const QString &name : {u"run.all-samples.pdf"_s, u"run.per-sample.pdf"_s})
        EXPECT_EQ(anchor_of_file(folder + u'/' + name), (ArchiveAnchor{2, genuine_hash}))
            << name.toStdString();
    EXPECT_EQ(anchor_of_file(folder + u"/plain.pdf"_s), std::nullopt);

    tampering.act(url, execute);
    if (testing::Test::HasFatalFailure())
        return;
    QString now_hash;
    {
        Result<RunArchive> archive = RunArchive::open(url, ArchiveUse::Read);
        ASSERT_TRUE(archive) << archive.error().text.toStdString();
        const Result<std::optional<ChainHead>> link = archive->link_of(2);
        ASSERT_TRUE(link);
        now_hash = *link ? (*link)->hash : QString();
    }

    // Another workstation, which never saw the archive's head: the chain
    // alone verifies whole, whatever was done. On Windows the user's data
    // folder is not under the HOME a test gives, so the programs of the test
    // are one workstation, which saw the head: it says that the chain lost
    // it (exit 1), as it should.
    QTemporaryDir elsewhere;
    const CliRun chain = run_cli({u"archive"_s, u"--archive"_s, url, u"verify"_s}, elsewhere.path());
#ifdef _WIN32
    EXPECT_EQ(chain.status, tampering.said.isEmpty() ? 0 : 1) << chain.out.toStdString();
#else
    EXPECT_EQ(chain.status, 0) << chain.out.toStdString() << chain.err.toStdString();
#endif
    EXPECT_TRUE(chain.out.startsWith(u"Цепочка записей цела"_s)) << chain.out.toStdString();

    const CliRun anchored =
        run_cli({u"archive"_s, u"--archive"_s, url, u"verify"_s, u"--protocols"_s, folder}, elsewhere.path());
    const bool held = tampering.said.isEmpty();
    EXPECT_EQ(anchored.status, held ? 0 : 1) << anchored.out.toStdString();
    QString expected =
        u"Протоколы в папке «%1»: файлов PDF 3, привязка к цепочке цела у %2, не цела у %3, без "
        u"привязки 1.\n"_s.arg(folder)
            .arg(held ? 2 : 0)
            .arg(held ? 0 : 2);
    expected += kNoAnchorLine;
    if (!held) {
        const QString line =
            tampering.said.contains(u"%1"_s) ? tampering.said.arg(genuine_hash, now_hash) : tampering.said;
        for (const QString &name : {u"run.all-samples.pdf"_s, u"run.per-sample.pdf"_s})
            expected += u"протокол «"_s + name + u"»: "_s + line + u'\n';
    }
    // The protocols' part is the end of verify's output, after the chain's
    // and the re-analysis' lines, which are as without --protocols.
    EXPECT_TRUE(anchored.out.startsWith(chain.out)) << anchored.out.toStdString();
    EXPECT_EQ(anchored.out.mid(chain.out.size()), expected);
}

class ProtocolAnchorsOnSqlite : public testing::TestWithParam<Tampering> {};

TEST_P(ProtocolAnchorsOnSqlite, VerifyFindsWhatTheChainAloneCannot)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString archive = home.filePath(u"archive.sqlite"_s);
    check_tampering(
        GetParam(), archive,
        [&archive](const QStringList &statements) { testing_support::raw_sql(archive, statements); }, home);
}

INSTANTIATE_TEST_SUITE_P(Tamperings, ProtocolAnchorsOnSqlite, testing::ValuesIn(kTamperings),
                         [](const auto &p) { return std::string(p.param.name); });

class ProtocolAnchorsOnPostgres : public testing::TestWithParam<Tampering> {
protected:
    static void SetUpTestSuite()
    {
        if (!test::TestPostgresServer::available())
            return;
        server_ = new test::TestPostgresServer;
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
    static inline test::TestPostgresServer *server_ = nullptr;
    static inline QString start_failure_;
};

TEST_P(ProtocolAnchorsOnPostgres, VerifyFindsWhatTheChainAloneCannot)
{
    if (!test::TestPostgresServer::available())
        GTEST_SKIP() << test::TestPostgresServer::unavailable_reason().toStdString();
    ASSERT_NE(server_, nullptr) << start_failure_.toStdString();
    static int counter = 0;
    const QString name = u"anchor_%1"_s.arg(++counter);
    QString why;
    ASSERT_TRUE(server_->sql(u"CREATE DATABASE "_s + name, why)) << why.toStdString();
    const QString url =
        u"postgresql://%1@%2:%3/%4"_s.arg(test::TestPostgresServer::SUPERUSER, server_->host())
            .arg(server_->port())
            .arg(name);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    check_tampering(
        GetParam(), url,
        [&](const QStringList &statements) {
            QString failed;
            ASSERT_TRUE(server_->sql(statements.join(u"; "_s), failed, name)) << failed.toStdString();
        },
        home);
}

INSTANTIATE_TEST_SUITE_P(Tamperings, ProtocolAnchorsOnPostgres, testing::ValuesIn(kTamperings),
                         [](const auto &p) { return std::string(p.param.name); });

// The form of report that names its protocols anchors them as the batch
// does: both files carry the run's record.
TEST(ProtocolAnchors, ReportNamingItsFilesAnchorsBoth)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString archive = home.filePath(u"archive.sqlite"_s);
    const QString all = home.filePath(u"все.pdf"_s);
    const QString each = home.filePath(u"по образцам.PDF"_s);
    const CliRun reported =
        run_cli({u"report"_s, testing_support::fixture(u"cli_passing.txt"_s), u"--operator"_s,
                 u"Иванова А. А."_s, u"--date"_s, u"2026-12-01"_s, u"--all-samples"_s, all, u"--per-sample"_s,
                 each, u"--archive"_s, archive},
                home.path());
    ASSERT_EQ(reported.status, 0) << reported.err.toStdString();
    Result<RunArchive> opened = RunArchive::open(archive, ArchiveUse::Read);
    ASSERT_TRUE(opened) << opened.error().text.toStdString();
    const ArchiveAnchor expected{1, opened->run(1).value().record_hash};
    EXPECT_EQ(anchor_of_file(all), std::optional(expected));
    EXPECT_EQ(anchor_of_file(each), std::optional(expected));
    // A file named in capitals is a protocol of the folder too.
    const CliRun verified = run_cli(
        {u"archive"_s, u"--archive"_s, archive, u"verify"_s, u"--protocols"_s, home.path()}, home.path());
    EXPECT_EQ(verified.status, 0) << verified.out.toStdString();
    EXPECT_TRUE(
        verified.out.endsWith(u"файлов PDF 2, привязка к цепочке цела у 2, не цела у 0, без привязки 0.\n"_s))
        << verified.out.toStdString();
}

// What verify --protocols refuses, and what it cannot read.
TEST(ProtocolAnchors, AFolderThatIsNotThereIsAUsageErrorAndAFileThatIsNoPdfIsNotHeld)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString archive = home.filePath(u"archive.sqlite"_s);
    ASSERT_EQ(run_cli({u"archive"_s, u"--archive"_s, archive, u"import"_s,
                       testing_support::fixture(u"cli_passing.txt"_s)},
                      home.path())
                  .status,
              0);
    const QString missing = home.filePath(u"missing"_s);
    const CliRun nowhere =
        run_cli({u"archive"_s, u"--archive"_s, archive, u"verify"_s, u"--protocols"_s, missing}, home.path());
    EXPECT_EQ(nowhere.status, 2);
    EXPECT_EQ(nowhere.err, missing + u": нет такой папки\n"_s);
    EXPECT_TRUE(nowhere.out.isEmpty());

    // Only verify takes the option.
    const CliRun listed = run_cli(
        {u"archive"_s, u"--archive"_s, archive, u"list"_s, u"--protocols"_s, home.path()}, home.path());
    EXPECT_EQ(listed.status, 2);
    EXPECT_TRUE(listed.err.startsWith(u"использование: viloris-cli archive"_s)) << listed.err.toStdString();

    // A file named like a protocol that is none proves nothing; a file in a
    // subfolder is not looked at.
    const QString folder = home.filePath(u"protocols"_s);
    ASSERT_TRUE(QDir().mkpath(folder + u"/older"_s));
    QFile notes(folder + u"/notes.pdf"_s);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a PDF at all\n");
    notes.close();
    ASSERT_TRUE(QFile::copy(testing_support::fixture(u"cli_passing.txt"_s), folder + u"/older/x.pdf"_s));
    const CliRun unreadable =
        run_cli({u"archive"_s, u"--archive"_s, archive, u"verify"_s, u"--protocols"_s, folder}, home.path());
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_TRUE(unreadable.out.endsWith(
        u"Протоколы в папке «%1»: файлов PDF 1, привязка к цепочке цела у 0, не цела у 1, без привязки 0.\n"
        u"протокол «notes.pdf»: это не файл PDF (нет заголовка %PDF-)\n"_s.arg(folder)))
        << unreadable.out.toStdString();
}

} // namespace
