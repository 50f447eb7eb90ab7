// The queue of HL7 v2 messages the LIS did not take: kept whole across
// programs, sent in order once the listener is back, each exactly once.
#include "session/mllp_queue.h"
#include "session/mllp_worker.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

TEST(MllpQueue, KeepsMessagesWholeAndInOrder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"mllp-queue"_s);
    const QByteArray first = "MSH|^~\\&|Viloris|Lab|LIS||20270104||ORU^R01|1|P|2.5.1\r"_ba;
    const QByteArray second = "MSH|^~\\&|Viloris|Lab|LIS||20270104||ORU^R01|2|P|2.5.1\r"_ba;
    ASSERT_TRUE(queue_message(folder, u"lis.local"_s, 2575, u"run-1.hl7"_s, first).has_value());
    ASSERT_TRUE(queue_message(folder, u"lis.local"_s, 2575, u"run-2.hl7"_s, second).has_value());
    // A file another hand left, or one cut short: passed over, kept.
    {
        QFile stray(QDir(folder).filePath(u"00000000.json"_s));
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.write("{\"format\": 1, \"host\"");
    }
    QStringList unreadable;
    const QList<QueuedMessage> waiting = queued_messages(folder, &unreadable);
    ASSERT_EQ(waiting.size(), 2);
    EXPECT_EQ(unreadable, QStringList{u"00000000.json"_s});
    EXPECT_EQ(waiting[0].message, first);
    EXPECT_EQ(waiting[0].file_name, u"run-1.hl7"_s);
    EXPECT_EQ(waiting[0].host, u"lis.local"_s);
    EXPECT_EQ(waiting[0].port, 2575);
    EXPECT_EQ(waiting[0].sha256, u"%1"_s.arg(QString::fromLatin1(
                                     QCryptographicHash::hash(first, QCryptographicHash::Sha256).toHex())));
    EXPECT_EQ(waiting[1].message, second);
}

// The listener down, then up: nothing is lost while it is down, the first
// failure stops the round, and once it is up each message goes once.
TEST(MllpQueue, SendsEachWaitingMessageOnceTheListenerIsBack)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"mllp-queue"_s);
    // Queued within the same millisecond: the order is still the order queued.
    QList<QByteArray> queued;
    for (int id = 1; id <= 12; ++id) {
        queued.append("MSH|" + QByteArray::number(id));
        ASSERT_TRUE(queue_message(folder, u"127.0.0.1"_s, 2575, u"run.hl7"_s, queued.last()).has_value());
    }
    QList<QByteArray> delivered;
    bool up = false;
    const MessageSender send = [&](const QueuedMessage &entry) -> Result<QString> {
        if (!up)
            return failure(ErrorKind::Unreachable, u"Connection refused"_s);
        delivered.append(entry.message);
        return u"AA"_s;
    };
    const QueueSendReport down = send_queued_messages(folder, send);
    EXPECT_TRUE(down.sent.isEmpty());
    EXPECT_EQ(down.waiting, 12);
    ASSERT_TRUE(down.failure.has_value());
    EXPECT_EQ(down.failure->kind, ErrorKind::Unreachable);

    up = true;
    const QueueSendReport back = send_queued_messages(folder, send);
    EXPECT_EQ(back.sent.size(), 12);
    EXPECT_EQ(back.waiting, 0);
    EXPECT_FALSE(back.failure.has_value());
    EXPECT_EQ(delivered, queued);
    // Nothing twice: the queue is empty now.
    EXPECT_EQ(send_queued_messages(folder, send).sent.size(), 0);
    EXPECT_EQ(delivered.size(), 12);
}

// The sends run off the asking thread and answer on it.
TEST(MllpWorker, SendsOffTheAskingThreadAndAnswersOnIt)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"mllp-queue"_s);
    ASSERT_TRUE(queue_message(folder, u"127.0.0.1"_s, 2575, u"run.hl7"_s, "MSH|1"_ba).has_value());
    QThread *sent_on = nullptr;
    std::optional<QueueSendReport> answer;
    QThread *answered_on = nullptr;
    QObject receiver;
    {
        MllpWorker worker(folder, [&](const QueuedMessage &) -> Result<QString> {
            sent_on = QThread::currentThread();
            return u"AA"_s;
        });
        worker.send_waiting(&receiver, [&](QueueSendReport report) {
            answered_on = QThread::currentThread();
            answer = std::move(report);
        });
        for (int i = 0; i < 500 && worker.pending() > 0; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        EXPECT_EQ(worker.pending(), 0);
    }
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->sent.size(), 1);
    EXPECT_NE(sent_on, QThread::currentThread());
    EXPECT_EQ(answered_on, QThread::currentThread());
}

} // namespace
