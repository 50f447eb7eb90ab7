#include "session/mllp_worker.h"

#include <QMetaObject>
#include <QPointer>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

MllpWorker::MllpWorker(QString queue_folder, MessageSender send)
    : queue_folder_(std::move(queue_folder))
    , send_(std::move(send))
    , context_(new QObject)
{
    thread_.setObjectName(u"viloris-mllp"_s);
    context_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

MllpWorker::~MllpWorker()
{
    // Queued after every request, as ArchiveWorker's end is: a message
    // being sent is not cut off (it stays queued if it was).
    QMetaObject::invokeMethod(
        context_, [this] { thread_.quit(); }, Qt::QueuedConnection);
    thread_.wait();
}

void MllpWorker::send_waiting(QObject *receiver, std::function<void(QueueSendReport)> done)
{
    ++pending_;
    const QPointer<QObject> answer_to(receiver);
    QMetaObject::invokeMethod(
        context_,
        [this, answer_to, done = std::move(done)]() mutable {
            QueueSendReport report = send_queued_messages(queue_folder_, send_);
            if (!answer_to) {
                --pending_;
                return;
            }
            QMetaObject::invokeMethod(
                answer_to.data(),
                [this, done = std::move(done), report = std::move(report)]() mutable {
                    --pending_;
                    done(std::move(report));
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace viloris
