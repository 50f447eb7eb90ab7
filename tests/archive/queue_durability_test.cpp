// The queue of a workstation under what happens to workstations: a program
// killed half-way through a drain, two programs of one user adding and
// draining at once, an export's bytes in files that others could read.
// Afterwards every record is in the archive exactly once.
#include "archive/archive_queue.h"
#include "archive_engines.h"
#include "archive_fixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;
using namespace viloris::testing_support;

namespace {

struct Place {
    QTemporaryDir dir;
    QString archive = dir.filePath(u"archive.sqlite"_s);
    QString queue = dir.filePath(u"queue"_s);
};

const QByteArray &passing_bytes()
{
    static const QByteArray bytes = file_bytes(fixture(u"cli_passing.txt"_s));
    return bytes;
}

// A queued run of the passing export under a name of its own, with one
// protocol written in `folder`; the names tell the runs apart in the
// archive, and each is queued at a moment of its own (the same export
// queued twice at one moment is a copy, which the drain holds).
QueueEntry queued_run(const QString &folder, const QString &name)
{
    QueueEntry entry;
    const qint64 moment = qint64(qHash(name) % 86400000U);
    entry.run = PendingRun{name, passing_bytes(), queued_context(moment)};
    entry.export_sha256 = fixture_sha256(u"cli_passing.txt"_s);
    entry.protocols.append(
        {protocol_file(folder + u'/' + name + u".pdf"_s, entry.export_sha256), queued_context(moment + 1)});
    return entry;
}

// How many runs and protocols of each export name the archive holds.
struct Census {
    QMap<QString, int> runs;
    QMap<QString, int> protocols;
    bool chain_whole = false;
};
Census census(const QString &archive_path)
{
    Census census;
    RunArchive archive = RunArchive::open(archive_path).value();
    const QList<RunSummary> runs = archive.list_runs().value();
    for (const RunSummary &run : runs) {
        ++census.runs[run.export_name];
        census.protocols[run.export_name] += int(archive.protocols_of_run(run.id)->size());
    }
    census.chain_whole = archive.verify_chain()->whole();
    return census;
}

void expect_each_once(const Census &found, const QStringList &names)
{
    EXPECT_TRUE(found.chain_whole);
    for (const QString &name : names) {
        EXPECT_EQ(found.runs.value(name), 1) << name.toStdString();
        EXPECT_EQ(found.protocols.value(name), 1) << name.toStdString();
    }
    EXPECT_EQ(found.runs.size(), names.size());
}

QStringList names(const QString &prefix, int count)
{
    QStringList list;
    for (int index = 0; index < count; ++index)
        list.append(u"%1-%2.txt"_s.arg(prefix).arg(index, 2, 10, QChar(u'0')));
    return list;
}

// The moment between the archive's commit and the entry's removal: the
// record is in the archive and its entry still waits. Draining again adds
// nothing.
// On both engines: a file on this PC, and a server another workstation
// shares.
class QueueDurabilityOn : public testing::TestWithParam<Engine> {};

// The archive of a new site of the test's engine, for the rounds that need
// one each; skips or fails the test as make_site does.
#define NEW_SITE(site)                                                                                       \
    ArchiveSite site;                                                                                        \
    make_site(site, GetParam());                                                                             \
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())                                      \
        return;                                                                                              \
    place.archive = site.url

TEST_P(QueueDurabilityOn, AnEntryWrittenButNotRemovedIsNotWrittenTwice)
{
    Place place;
    NEW_SITE(site);
    ArchiveQueue queue(place.queue);
    const QueueEntry entry = queued_run(place.dir.path(), u"run-a.txt"_s);
    queue.add(entry).value();
    {
        RunArchive archive = RunArchive::open(place.archive).value();
        const RunOutcome outcome = analyze_export_bytes(entry.run->export_name, entry.run->export_bytes);
        const qint64 id = archive.record_run(outcome, entry.run->context).value();
        archive.record_protocol(id, entry.protocols[0].protocol, entry.protocols[0].context).value();
    }
    ArchiveRecorder recorder(place.queue);
    const RecordingReport report = recorder.drain(place.archive);
    EXPECT_FALSE(report.not_recorded.has_value()) << report.not_recorded.value_or(Error{}).text.toStdString();
    EXPECT_EQ(report.drained, 1);
    EXPECT_EQ(recorder.queue().size(), 0);
    expect_each_once(census(place.archive), {u"run-a.txt"_s});
}

// Runs `work` in a child process; its exit status, or -signal when killed.
int wait_for(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// A drain of twelve entries killed (SIGKILL) after a different time in each
// round, the next program draining what is left: every run and protocol is
// in the archive once, whatever step the kill met.
TEST_P(QueueDurabilityOn, ADrainKilledAtAnyStepLeavesEveryRecordOnce)
{
    for (const int after_ms : {0, 3, 8, 15, 25, 40, 70, 120}) {
        Place place;
        NEW_SITE(site);
        const QStringList runs = names(u"kill-%1"_s.arg(after_ms), 12);
        {
            ArchiveQueue queue(place.queue);
            for (const QString &name : runs)
                queue.add(queued_run(place.dir.path(), name)).value();
            // The archive exists before the child, which only writes.
            RunArchive::open(place.archive).value();
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ArchiveRecorder recorder(place.queue);
            const RecordingReport report = recorder.drain(place.archive);
            ::_exit(report.not_recorded ? 1 : 0);
        }
        ::usleep(useconds_t(after_ms) * 1000);
        ::kill(child, SIGKILL);
        const int status = wait_for(child);
        EXPECT_TRUE(status == -SIGKILL || status == 0) << "after " << after_ms << " ms: " << status;

        ArchiveRecorder recorder(place.queue);
        const RecordingReport report = recorder.drain(place.archive);
        EXPECT_FALSE(report.not_recorded.has_value())
            << after_ms << " ms: " << report.not_recorded.value_or(Error{}).text.toStdString();
        EXPECT_EQ(recorder.queue().size(), 0) << after_ms << " ms";
        SCOPED_TRACE(after_ms);
        expect_each_once(census(place.archive), runs);
    }
}

// Two programs of one user, each adding records to the one queue and
// draining it into the one archive after every record: no entry is taken
// twice or written over, none is lost.
TEST_P(QueueDurabilityOn, TwoProgramsAddingAndDrainingAtOnceLoseAndDoubleNothing)
{
    Place place;
    NEW_SITE(site);
    RunArchive::open(place.archive).value();
    const QStringList first = names(u"first"_s, 15);
    const QStringList second = names(u"second"_s, 15);
    const auto program = [&](const QStringList &mine) {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        ArchiveRecorder recorder(place.queue);
        for (const QString &name : mine) {
            if (!recorder.queue().add(queued_run(place.dir.path(), name)))
                ::_exit(2);
            recorder.drain(place.archive);
        }
        ::_exit(0);
    };
    const pid_t a = program(first);
    const pid_t b = program(second);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(wait_for(a), 0);
    EXPECT_EQ(wait_for(b), 0);

    ArchiveRecorder recorder(place.queue);
    recorder.drain(place.archive);
    EXPECT_EQ(recorder.queue().size(), 0);
    expect_each_once(census(place.archive), first + second);
}

INSTANTIATE_TEST_SUITE_P(Engines, QueueDurabilityOn, kEngines, engine_test_name);

// A program killed between making the queue's lock file and writing its
// pid into it leaves an empty lock file: it names no holder, and the next
// program takes the queue over instead of waiting for nobody.
TEST(QueueDurability, ALockFileThatNamesNoHolderIsTakenOver)
{
    Place place;
    ASSERT_TRUE(QDir().mkpath(place.queue));
    QFile torn(place.queue + u"/queue.lock"_s);
    ASSERT_TRUE(torn.open(QIODevice::WriteOnly));
    ASSERT_TRUE(
        torn.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
    torn.close();
    ArchiveQueue queue(place.queue);
    const Result<QString> key = queue.add(queued_run(place.dir.path(), u"run-a.txt"_s));
    ASSERT_TRUE(key.has_value()) << key.error().text.toStdString();
    EXPECT_EQ(queue.size(), 1);
}

// What holds an export or a patient's name is its user's alone: the queue's
// folder and entries, the archive and its -wal and -shm files; an archive
// whose companions an older version left open to others is narrowed.
TEST(QueueDurability, TheFilesThatHoldRecordsAreTheirUsersAlone)
{
    Place place;
    const QFileDevice::Permissions owner_rw =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    ArchiveQueue queue(place.queue);
    const QString key = queue.add(queued_run(place.dir.path(), u"run-a.txt"_s)).value();
    EXPECT_EQ(QFile::permissions(place.queue + u'/' + key), owner_rw);
    EXPECT_EQ(QFile::permissions(place.queue) & (QFileDevice::ReadOther | QFileDevice::ReadGroup |
                                                 QFileDevice::ExeOther | QFileDevice::ExeGroup),
              QFileDevice::Permissions());
    // A folder and an entry that others may read and write (a folder made by
    // hand, an entry copied in) are narrowed when the queue is next read:
    // what others may have changed meanwhile, the MAC and the check find.
    const QFileDevice::Permissions owner_folder = owner_rw | QFileDevice::ExeOwner | QFileDevice::ExeUser;
    const QFileDevice::Permissions everyone =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    ASSERT_TRUE(QFile::setPermissions(place.queue, owner_folder | everyone | QFileDevice::ExeGroup |
                                                       QFileDevice::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(place.queue + u'/' + key, owner_rw | everyone));
    ASSERT_TRUE(ArchiveQueue(place.queue).entries().has_value());
    EXPECT_EQ(QFile::permissions(place.queue), owner_folder);
    EXPECT_EQ(QFile::permissions(place.queue + u'/' + key), owner_rw);
    EXPECT_EQ(QFile::permissions(place.queue + u"/queue.key"_s), owner_rw);
    {
        RunArchive archive = RunArchive::open(place.archive).value();
        ArchiveRecorder recorder(place.queue);
        ASSERT_EQ(recorder.drain(place.archive).drained, 1);
        for (const QString &file :
             QStringList{place.archive, place.archive + u"-wal"_s, place.archive + u"-shm"_s}) {
            ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
            EXPECT_EQ(QFile::permissions(file), owner_rw) << file.toStdString();
        }
    }
    // As an older version left them: readable by everyone.
    RunArchive holder = RunArchive::open(place.archive).value();
    const QFileDevice::Permissions open_to_all = owner_rw | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(place.archive + u"-wal"_s, open_to_all));
    ASSERT_TRUE(QFile::setPermissions(place.archive + u"-shm"_s, open_to_all));
    RunArchive again = RunArchive::open(place.archive).value();
    EXPECT_EQ(QFile::permissions(place.archive + u"-wal"_s), owner_rw);
    EXPECT_EQ(QFile::permissions(place.archive + u"-shm"_s), owner_rw);
}

} // namespace
