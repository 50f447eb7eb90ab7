#pragma once

// The window's MLLP sends on a thread of their own: a send may wait on a
// name look-up, a connection and the listener's acknowledgement, and the
// window never waits on a network. Each request sends whatever waits in the
// queue folder (mllp_queue.h), oldest first, in the order asked; its
// answer is delivered on the asking thread, as ArchiveWorker's are.

#include "session/mllp_queue.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>

namespace viloris {

class MllpWorker {
public:
    // `send` is called on the worker's thread only.
    MllpWorker(QString queue_folder, MessageSender send);
    // Finishes the sends asked so far, then stops the thread.
    ~MllpWorker();
    MllpWorker(const MllpWorker &) = delete;
    MllpWorker &operator=(const MllpWorker &) = delete;

    const QString &queue_folder() const { return queue_folder_; }

    // Sends what waits in the queue; `done` runs in `receiver`'s thread with
    // the report, and not at all when `receiver` is gone by then.
    void send_waiting(QObject *receiver, std::function<void(QueueSendReport)> done);

    int pending() const { return pending_.load(); }

private:
    QString queue_folder_;
    MessageSender send_;
    QThread thread_;
    QObject *context_; // lives in thread_
    std::atomic<int> pending_{0};
};

} // namespace viloris
