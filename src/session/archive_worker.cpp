#include "session/archive_worker.h"

#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace viloris {

ArchiveWorker::ArchiveWorker(SessionArchive archive)
    : archive_(std::move(archive))
    , context_(new QObject)
{
    thread_.setObjectName(u"viloris-archive"_s);
    context_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

ArchiveWorker::~ArchiveWorker()
{
    // After every request already queued, in the thread's own queue: a quit
    // asked from here ends the thread's event loop with requests still
    // waiting in it (Windows' event dispatcher drops them, and the records
    // with them). The session's connections are closed on the thread that
    // opened them.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            session_.reset();
            thread_.quit();
        },
        Qt::QueuedConnection);
    thread_.wait();
}

void ArchiveWorker::record_and_check(quint64 load, const RunOutcome &outcome, const RecordContext &context,
                                     const QString &url, QObject *receiver,
                                     std::function<void(ArchiveOutcome)> done)
{
    run<ArchiveOutcome>(
        receiver,
        [this, load, outcome, context, url](RunSession &session) {
            session.set_archive(url);
            ArchiveOutcome result = session.record_and_check(outcome, context);
            runs_[load] = result.record.run;
            return result;
        },
        std::move(done));
}

void ArchiveWorker::record_protocol(quint64 load, const ProtocolRecord &protocol,
                                    const RecordContext &context, const QString &url, QObject *receiver,
                                    std::function<void(RecordingReport)> done)
{
    run<RecordingReport>(
        receiver,
        [this, load, protocol, context, url](RunSession &session) {
            session.set_archive(url);
            RecordingReport report = session.record_protocol(runs_[load], protocol, context);
            runs_[load] = report.run;
            return report;
        },
        std::move(done));
}

} // namespace viloris
