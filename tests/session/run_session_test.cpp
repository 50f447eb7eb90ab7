#include "session/archive_worker.h"
#include "session/run_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(VILORIS_TEST_DATA_DIR) + u'/' + name;
}

struct Place {
    QTemporaryDir dir;
    QString archive = dir.filePath(u"archive.sqlite"_s);
    QString queue = dir.filePath(u"queue"_s);
    // A folder that is a file: no archive can be made under it.
    QString unreachable()
    {
        QFile blocker(dir.filePath(u"blocked"_s));
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        return dir.filePath(u"blocked/archive.sqlite"_s);
    }
};

qsizetype runs_in(const QString &archive)
{
    Result<RunArchive> opened = RunArchive::open(archive);
    return opened ? opened->list_runs()->size() : -1;
}

// What the two policies make of an archive that cannot take the record, and
// of one that can; which loads are checked across runs.
TEST(RunSession, RecordsThenChecksWhatWasGenotypedAndKeepsOrSaysWhatFailed)
{
    Place place;
    const RunOutcome passing = RunSession::analyse(fixture(u"cli_passing.txt"_s));
    const RunOutcome stops = RunSession::analyse(fixture(u"cli_reader_stops.txt"_s));
    const RunOutcome unread = RunSession::analyse(place.dir.filePath(u"no-such-export.txt"_s));

    // The command line: said and not kept; nothing checked for a run the
    // archive did not take.
    const QString unreachable = place.unreachable();
    RunSession command_line({unreachable, {}, UnrecordedPolicy::Report});
    const ArchiveOutcome said = command_line.record_and_check(passing, current_record_context());
    EXPECT_TRUE(said.recorded);
    EXPECT_TRUE(said.record.not_recorded.has_value());
    EXPECT_TRUE(said.record.run.queue_key.isEmpty());
    EXPECT_TRUE(said.check_skipped);
    EXPECT_FALSE(said.findings.has_value());
    EXPECT_FALSE(QDir(place.queue).exists()) << "no queue is made";

    // The window: kept in the queue, written before the next record.
    RunSession window({unreachable, place.queue, UnrecordedPolicy::Queue});
    const ArchiveOutcome queued = window.record_and_check(passing, current_record_context());
    EXPECT_FALSE(queued.record.run.queue_key.isEmpty());
    window.set_archive(place.archive);
    const ArchiveOutcome written = window.record_and_check(passing, current_record_context());
    EXPECT_EQ(written.record.drained, 1);
    EXPECT_EQ(written.record.run.archive_id, 2);
    ASSERT_TRUE(written.findings.has_value());
    EXPECT_TRUE(written.findings->has_value()) << written.findings->error().text.toStdString();
    EXPECT_FALSE(written.check_skipped);

    // A load that stopped before genotyping is recorded and not checked; an
    // export that could not be read is neither.
    const ArchiveOutcome stopped = window.record_and_check(stops, current_record_context());
    EXPECT_TRUE(stopped.recorded);
    EXPECT_FALSE(stopped.findings.has_value());
    const ArchiveOutcome nothing = window.record_and_check(unread, current_record_context());
    EXPECT_FALSE(nothing.recorded);
    EXPECT_EQ(runs_in(place.archive), 3);

    // No archive: nothing at all.
    RunSession none({});
    const ArchiveOutcome untouched = none.record_and_check(passing, current_record_context());
    EXPECT_FALSE(untouched.recorded);
    EXPECT_FALSE(untouched.findings.has_value());
}

// Waits, running the event loop, until `done` holds.
bool wait_until(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The archive thread: the answers come on the asking thread, in the order
// asked; a protocol lands on its load's run wherever that went; what was
// asked before the worker goes is done.
TEST(ArchiveWorker, AnswersOnTheAskingThreadInOrderAndFinishesBeforeItGoes)
{
    Place place;
    QObject receiver;
    const RunOutcome passing = RunSession::analyse(fixture(u"cli_passing.txt"_s));
    const RunOutcome failing = RunSession::analyse(fixture(u"cli_failing.txt"_s));
    QList<qint64> ids;
    QList<bool> on_this_thread;
    std::optional<RecordingReport> protocol;
    {
        ArchiveWorker worker({{}, place.queue, UnrecordedPolicy::Queue});
        for (int load = 1; load <= 3; ++load) {
            worker.record_and_check(quint64(load), load == 2 ? failing : passing, current_record_context(),
                                    place.archive, &receiver, [&](const ArchiveOutcome &done) {
                                        ids.append(done.record.run.archive_id.value_or(0));
                                        on_this_thread.append(QThread::currentThread() == receiver.thread());
                                    });
        }
        const ProtocolRecord record{ProtocolKind::AllSamples, place.dir.filePath(u"p.pdf"_s), u"Сидорова"_s,
                                    u"2018-10-10"_s, u"ab"_s.repeated(32)};
        worker.record_protocol(2, record, current_record_context(), place.archive, &receiver,
                               [&](const RecordingReport &report) { protocol = report; });
        EXPECT_GT(worker.pending(), 0);
        ASSERT_TRUE(wait_until([&] { return worker.pending() == 0; }));
        EXPECT_EQ(ids, (QList<qint64>{1, 2, 3}));
        EXPECT_EQ(on_this_thread, (QList<bool>{true, true, true}));
        ASSERT_TRUE(protocol.has_value());
        EXPECT_EQ(protocol->run.archive_id, 2) << "the protocol of load 2 is recorded with its run";

        // Asked, and the worker gone at once: the record is not dropped.
        worker.record_and_check(4, passing, current_record_context(), place.archive, &receiver,
                                [](const ArchiveOutcome &) {});
    }
    EXPECT_EQ(runs_in(place.archive), 4);
    RunArchive archive = RunArchive::open(place.archive).value();
    EXPECT_EQ(archive.protocols_of_run(2)->size(), 1);
    EXPECT_TRUE(archive.verify_chain()->whole());
}

} // namespace
