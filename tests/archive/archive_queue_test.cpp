// The queue of records the archive could not take, and the recorder that
// writes it on the next connection that works: real faults (a missing
// folder, a damaged file, a newer schema, a read-only file), then a good
// archive that takes every waiting record in order before the new one.
#include "archive/archive_location.h"
#include "archive/archive_queue.h"
#include "archive/archive_settings.h"
#include "archive_fixtures.h"
#ifndef _WIN32
#include "import/without_root.h"
#endif

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;
using namespace viloris::testing_support;

namespace {

// A record queued on this workstation by this user at 09:MM.
RecordContext context_at(int minute)
{
    RecordContext context = current_record_context();
    context.recorded_at = QDateTime(QDate(2026, 12, 15), QTime(9, minute), Qt::UTC);
    return context;
}

ProtocolRecord protocol_at(const QString &path)
{
    return {ProtocolKind::AllSamples, path, u"Сидорова"_s, u"2026-12-15"_s, u"ab"_s.repeated(32)};
}

struct Place {
    QTemporaryDir dir;
    QString archive = dir.filePath(u"archive.sqlite"_s);
    QString queue = dir.filePath(u"queue"_s);
};

TEST(ArchiveQueue, KeepsEntriesInTheOrderMadeWithTheirOriginalContext)
{
    Place place;
    ArchiveQueue queue(place.queue);
    EXPECT_EQ(queue.size(), 0) << "a missing folder is an empty queue";

    QueueEntry run;
    run.run = PendingRun{u"/data/run 1.txt"_s, QByteArray("a\tb\n\0\xff", 6), context_at(1)};
    run.export_sha256 = u"11"_s;
    run.protocols.append({protocol_at(u"/out/p.pdf"_s), context_at(2)});
    QueueEntry protocols_only;
    protocols_only.run_id = 9007199254740993LL; // beyond a JSON number's exact range
    protocols_only.export_sha256 = u"22"_s;
    protocols_only.protocols.append(
        {{ProtocolKind::PerSample, u"/out/q.pdf"_s, u"Котов"_s, u"2026-12-16"_s, u"cd"_s}, context_at(3)});

    const QString first = queue.add(run).value();
    const QString second = queue.add(protocols_only).value();
    EXPECT_EQ(first, u"000000000001.json"_s);
    EXPECT_EQ(second, u"000000000002.json"_s);
    EXPECT_TRUE(QFile::exists(place.queue + u"/000000000001.json"_s));

    const QList<QueueEntry> entries = queue.entries().value();
    ASSERT_EQ(entries.size(), 2);
    ASSERT_TRUE(entries[0].run.has_value());
    EXPECT_EQ(entries[0].key, first);
    EXPECT_EQ(entries[0].run->export_name, u"/data/run 1.txt"_s);
    EXPECT_EQ(entries[0].run->export_bytes, QByteArray("a\tb\n\0\xff", 6));
    EXPECT_EQ(entries[0].run->context.recorded_at, context_at(1).recorded_at);
    EXPECT_EQ(entries[0].run->context.os_user, current_record_context().os_user);
    ASSERT_EQ(entries[0].protocols.size(), 1);
    EXPECT_EQ(entries[0].protocols[0].protocol.path, u"/out/p.pdf"_s);
    EXPECT_EQ(entries[0].protocols[0].context.recorded_at, context_at(2).recorded_at);
    EXPECT_FALSE(entries[1].run.has_value());
    EXPECT_EQ(entries[1].run_id, 9007199254740993LL);
    EXPECT_EQ(entries[1].protocols[0].protocol.kind, ProtocolKind::PerSample);
    EXPECT_EQ(entries[1].protocols[0].protocol.operator_name, u"Котов"_s);

    // A number is never taken twice, even after the last entry went.
    ASSERT_TRUE(queue.remove(second));
    EXPECT_EQ(queue.add(protocols_only).value(), u"000000000002.json"_s);
    ASSERT_TRUE(queue.remove(first));
    EXPECT_EQ(queue.size(), 1);
}

TEST(ArchiveQueue, AnEntryCutShortIsNamedAndNotPassedOver)
{
    Place place;
    ArchiveQueue queue(place.queue);
    QueueEntry entry;
    entry.run = PendingRun{u"x.txt"_s, "x", context_at(1)};
    const QString key = queue.add(entry).value();
    QFile file(place.queue + u'/' + key);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"format\": 1, \"run\":");
    file.close();
    const Result<QList<QueueEntry>> entries = queue.entries();
    ASSERT_FALSE(entries.has_value());
    EXPECT_TRUE(entries.error().text.startsWith(u"Отложенная запись «000000000001.json» не читается: "_s))
        << entries.error().text.toStdString();
}

struct Fault {
    const char *name;
    // Makes the archive at the path unusable; gives the start of the reason.
    std::function<QString(const QString &path)> make;
};

class RecorderFaults : public testing::TestWithParam<Fault> {};

// Each fault keeps the records in the queue with the archive's reason; the
// archive made good takes them in order, before the new record, each with
// the time of its original load.
TEST_P(RecorderFaults, QueueTheRecordAndDrainInOrderOnceTheArchiveWorks)
{
    Place place;
    const QString reason_start = GetParam().make(place.archive);
    const QString url = GetParam().name == std::string("missing folder")
                            ? place.dir.filePath(u"gone/archive.sqlite"_s)
                            : place.archive;
    ArchiveRecorder recorder(place.queue);

    const RunOutcome passing = analyze_export(fixture(u"cli_passing.txt"_s));
    const RecordingReport first = recorder.record_run(url, passing, context_at(1));
    ASSERT_TRUE(first.not_recorded.has_value());
    EXPECT_TRUE(first.not_recorded->text.startsWith(reason_start)) << first.not_recorded->text.toStdString();
    EXPECT_FALSE(first.lost.has_value());
    EXPECT_FALSE(first.run.archive_id.has_value());
    EXPECT_EQ(first.run.queue_key, u"000000000001.json"_s);

    // A protocol of the queued run joins its entry.
    const ProtocolRecord written =
        protocol_file(place.dir.filePath(u"p.pdf"_s), fixture_sha256(u"cli_passing.txt"_s));
    const RecordingReport protocol = recorder.record_protocol(url, first.run, written, context_at(2));
    EXPECT_TRUE(protocol.not_recorded.has_value());
    EXPECT_FALSE(protocol.lost.has_value());
    const RunOutcome refused = analyze_export(fixture(u"cli_reader_stops.txt"_s));
    ASSERT_TRUE(recorder.record_run(url, refused, context_at(3)).not_recorded.has_value());
    EXPECT_EQ(recorder.queue().size(), 2);

    // The archive made good: a fresh file where the broken one was.
    QFile::remove(place.archive);
    const RunOutcome abi = analyze_export(fixture(u"abi7500_run.csv"_s));
    const RecordingReport drained = recorder.record_run(place.archive, abi, context_at(4));
    EXPECT_FALSE(drained.not_recorded.has_value())
        << drained.not_recorded.value_or(Error{}).text.toStdString();
    EXPECT_TRUE(drained.held.isEmpty()) << drained.held.value(0).reason.toStdString();
    EXPECT_EQ(drained.drained, 2);
    EXPECT_EQ(drained.run.archive_id, 4) << "runs 1 and 3, protocol 2, then the new run";
    EXPECT_EQ(recorder.queue().size(), 0);

    const RunArchive archive = RunArchive::open(place.archive).value();
    const QList<RunSummary> runs = archive.list_runs().value();
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].export_name, u"cli_passing.txt"_s);
    EXPECT_EQ(runs[0].recorded_at, u"2026-12-15T09:01:00.000Z"_s);
    EXPECT_EQ(runs[1].export_name, u"cli_reader_stops.txt"_s);
    EXPECT_EQ(runs[1].last_error, refused.state.LAST_ERROR);
    EXPECT_EQ(runs[1].recorded_at, u"2026-12-15T09:03:00.000Z"_s);
    EXPECT_EQ(runs[2].export_name, u"abi7500_run.csv"_s);
    const QList<StoredProtocol> protocols = archive.protocols_of_run(1).value();
    ASSERT_EQ(protocols.size(), 1);
    EXPECT_EQ(protocols[0].id, 2);
    EXPECT_EQ(protocols[0].protocol.path, written.path);
    EXPECT_EQ(protocols[0].recorded_at, u"2026-12-15T09:02:00.000Z"_s);
    // Each keeps the time of its queueing and says that it waited.
    EXPECT_TRUE(protocols[0].drained_at.has_value());
    EXPECT_TRUE(archive.run(1).value().drained_at.has_value());
    EXPECT_FALSE(archive.run(4).value().drained_at.has_value()) << "the new run was written when made";
    // A queued run is what its load made of the export: the same targets
    // and wells as the run recorded at once into another archive.
    QTemporaryDir other;
    RunArchive direct = RunArchive::open(other.filePath(u"a.sqlite"_s)).value();
    ASSERT_TRUE(direct.record_run(passing, context_at(1)));
    EXPECT_EQ(archive.run(1).value().wells, direct.run(1).value().wells);
    EXPECT_EQ(archive.run(1).value().targets, direct.run(1).value().targets);
    EXPECT_FALSE(archive.run(1).value().wells.isEmpty());
    EXPECT_EQ(archive.run(1).value().export_sha256, QString::fromLatin1(export_sha256(passing.state)));
    const ChainReport chain = archive.verify_chain().value();
    EXPECT_EQ(chain.records, 4);
    EXPECT_TRUE(chain.whole());
}

INSTANTIATE_TEST_SUITE_P(Archives, RecorderFaults,
                         testing::Values(
                             // Unreachable: its folder is not there (a network folder not mounted).
                             Fault{"missing folder",
                                   [](const QString &path) {
                                       return u"Архив «%1» не открыт: нет такой папки"_s.arg(
                                           QFileInfo(path).absolutePath() + u"/gone/archive.sqlite"_s);
                                   }},
                             // Damaged: not an SQLite file at all.
                             Fault{"damaged",
                                   [](const QString &path) {
                                       QFile file(path);
                                       EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                                       file.write(QByteArray(8192, 'x'));
                                       return u"Файл «%1» не является архивом"_s.arg(path);
                                   }},
                             // Written by a newer version of the program.
                             Fault{"newer schema",
                                   [](const QString &path) {
                                       raw_sql(path,
                                               {u"CREATE TABLE schema_version (version INTEGER NOT NULL)"_s,
                                                u"INSERT INTO schema_version VALUES (8)"_s});
                                       return u"Архив создан более новой версией программы (схема 8)"_s;
                                   }}),
                         [](const testing::TestParamInfo<Fault> &param_info) {
                             std::string name = param_info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Permission bits: the read-only archive is a Linux case (the Windows
// test programs run as a user whom no bit stops under Wine).
#ifndef _WIN32
TEST(RecorderFaults, AReadOnlyArchiveKeepsTheRecordQueuedAndTheFileAsItWas)
{
    // A folder "nobody" may enter, with an archive and a queue folder it may
    // write to but an archive file it may only read.
    QTemporaryDir dir;
    const QFileDevice::Permissions everyone_reads =
        QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions everyone_enters =
        everyone_reads | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QFile::setPermissions(dir.path(), everyone_enters | QFileDevice::WriteOwner);
    const QString folder = dir.filePath(u"shared"_s);
    QDir().mkpath(folder);
    const QString path = folder + u"/archive.sqlite"_s;
    {
        RunArchive archive = RunArchive::open(path).value();
        record_fixture(archive, u"cli_passing.txt"_s);
    }
    raw_sql(path, {u"PRAGMA journal_mode=DELETE"_s});
    const QString queue = folder + u"/queue"_s;
    QDir().mkpath(queue);
    QFile::setPermissions(queue, everyone_enters | QFileDevice::WriteOther | QFileDevice::WriteOwner);
    ASSERT_TRUE(QFile::setPermissions(path, everyone_reads));
    ASSERT_TRUE(QFile::setPermissions(folder, everyone_enters));
    const QByteArray before = file_bytes(path);
    const RunOutcome outcome = analyze_export(fixture(u"abi7500_run.csv"_s));

    const std::optional<QByteArray> result = run_without_root([&] {
        ArchiveRecorder recorder(queue);
        const RecordingReport report = recorder.record_run(path, outcome, context_at(5));
        if (!report.not_recorded || report.lost)
            return QByteArray("recorded or lost");
        return QByteArray::number(recorder.queue().size());
    });
    QFile::setPermissions(folder, everyone_enters | QFileDevice::WriteOwner);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QByteArray("1"));
    EXPECT_EQ(file_bytes(path), before);
}
#endif

// An entry the archive, reachable, would take but should not (here a
// protocol waiting for run 1 of another archive: this one's run 1 is
// another export) is held and no longer holds back the new record.
TEST(RecorderFaults, AnEntryNamingAnotherArchivesRunIsHeldAndTheNewRecordWritten)
{
    Place place;
    ArchiveRecorder recorder(place.queue);
    {
        RunArchive archive = RunArchive::open(place.archive).value();
        record_fixture(archive, u"cli_passing.txt"_s);
    }
    QueueEntry stray;
    stray.run_id = 1;
    stray.export_sha256 = u"00"_s.repeated(32);
    stray.protocols.append(
        {protocol_file(place.dir.filePath(u"other.pdf"_s), stray.export_sha256), context_at(1)});
    const QString key = recorder.queue().add(stray).value();

    const RecordingReport report =
        recorder.record_run(place.archive, analyze_export(fixture(u"abi7500_run.csv"_s)), context_at(2));
    EXPECT_FALSE(report.not_recorded.has_value()) << report.not_recorded.value_or(Error{}).text.toStdString();
    EXPECT_EQ(report.drained, 0);
    ASSERT_EQ(report.held.size(), 1);
    EXPECT_EQ(report.held[0].key, key);
    EXPECT_EQ(report.held[0].reason, u"в архиве нет анализа № 1 с выгрузкой, указанной в записи"_s);
    EXPECT_EQ(report.held[0].held_path, place.queue + u"/held/"_s + key);
    EXPECT_TRUE(QFile::exists(report.held[0].held_path)) << "nothing is lost";
    EXPECT_EQ(recorder.queue().size(), 0);
    EXPECT_EQ(RunArchive::open(place.archive).value().list_runs().value().size(), 2);
}

TEST(ArchiveSettings, ChooseTheSharedArchiveOnlyWhenItIsGiven)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.ini"_s);
    EXPECT_EQ(read_archive_settings(file), ArchiveSettings{});
    EXPECT_TRUE(write_archive_settings(file, {true, u"/srv/lab/archive.sqlite"_s}));
    EXPECT_EQ(read_archive_settings(file), (ArchiveSettings{true, u"/srv/lab/archive.sqlite"_s}));

    struct Case {
        ArchiveSettings settings;
        QString url;
    };
    const QList<Case> cases = {
        {{false, {}}, default_archive_path()},
        // The URL is kept for the next switch, but this PC records locally.
        {{false, u"/srv/lab/archive.sqlite"_s}, default_archive_path()},
        {{true, u" /srv/lab/archive.sqlite "_s}, u"/srv/lab/archive.sqlite"_s},
        {{true, u"postgresql://lab@db:5432/viloris"_s}, u"postgresql://lab@db:5432/viloris"_s},
        // Shared but not given: the local archive rather than none.
        {{true, u"  "_s}, default_archive_path()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(archive_url_of(c.settings), c.url) << c.settings.url.toStdString();
}

} // namespace
