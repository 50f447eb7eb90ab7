#pragma once

// The windows' archive work on a thread of its own: the record of each
// load and its check across runs, and the record of each protocol, in the
// order asked, each answer delivered on the asking thread; and, for the
// archive window and the control charts, any look at the archive
// (with_archive). The window never
// waits on a lock, a disk or a server: it renders a load as soon as the
// analysis is done, and the archive's answer comes after.
//
// Qt's QtConcurrent is not part of the Windows build, and a run session's
// connection must stay on the thread that opened it: one QThread with one
// RunSession serves every request in turn.

#include "session/run_session.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace viloris {

class ArchiveWorker {
public:
    // Starts the thread; the session is made there, with `archive`'s queue
    // and policy.
    explicit ArchiveWorker(SessionArchive archive);
    // Finishes everything asked so far (a record is never dropped for the
    // program's end), then stops the thread.
    ~ArchiveWorker();
    ArchiveWorker(const ArchiveWorker &) = delete;
    ArchiveWorker &operator=(const ArchiveWorker &) = delete;

    // Records load number `load` in the archive of `url` and checks it
    // across runs; `done` runs in `receiver`'s thread once it is done, and
    // not at all when `receiver` is gone by then.
    void record_and_check(quint64 load, const RunOutcome &outcome, const RecordContext &context,
                          const QString &url, QObject *receiver, std::function<void(ArchiveOutcome)> done);
    // Records a protocol written from load `load`, after that load's own
    // record (wherever it went: the archive or the queue).
    void record_protocol(quint64 load, const ProtocolRecord &protocol, const RecordContext &context,
                         const QString &url, QObject *receiver, std::function<void(RecordingReport)> done);

    // Runs `work` on the archive of `url`, opened on the worker's thread for
    // `use` (a look at it, or a baseline set), after every request asked
    // before; `done` gets its result as record_and_check's does. An archive
    // that does not open gives `done` the reason.
    template <typename Value>
    void with_archive(const QString &url, ArchiveUse use, QObject *receiver,
                      std::function<Result<Value>(RunArchive &)> work,
                      std::function<void(Result<Value>)> done)
    {
        run<Result<Value>>(
            receiver,
            [url, use, work = std::move(work)](RunSession &) -> Result<Value> {
                Result<RunArchive> archive = RunArchive::open(url, use);
                if (!archive)
                    return tl::unexpected(archive.error());
                return work(*archive);
            },
            std::move(done));
    }

    // Requests whose answers have not been delivered yet.
    int pending() const { return pending_.load(); }

private:
    template <typename Answer>
    void run(QObject *receiver, std::function<Answer(RunSession &)> work, std::function<void(Answer)> done)
    {
        ++pending_;
        const QPointer<QObject> answer_to(receiver);
        QMetaObject::invokeMethod(
            context_,
            [this, answer_to, work = std::move(work), done = std::move(done)]() mutable {
                if (!session_)
                    session_ = std::make_unique<RunSession>(archive_);
                Answer answer = work(*session_);
                if (!answer_to) {
                    --pending_;
                    return;
                }
                QMetaObject::invokeMethod(
                    answer_to.data(),
                    [this, done = std::move(done), answer = std::move(answer)]() mutable {
                        --pending_;
                        done(std::move(answer));
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    SessionArchive archive_;
    QThread thread_;
    QObject *context_; // lives in thread_: the requests are its queued calls
    // Made, used and destroyed on thread_ only.
    std::unique_ptr<RunSession> session_;
    std::map<quint64, RunReference> runs_; // thread_ only: where each load's run went
    std::atomic<int> pending_{0};
};

} // namespace viloris
