// The send queue against a real MLLP listener (python3-hl7's) over TCP on
// 127.0.0.1: the listener down first, then up on the same port; the queued
// message goes at the next attempt, and exactly once.
#include "session/mllp_queue.h"

#include "export/mllp.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// The listener in a process of its own, on `port` (0: a free one).
class CountingListener {
public:
    CountingListener(quint16 port, const QString &received_dir)
    {
        process_.setProgram(QStringLiteral(VILORIS_DEBIAN_PYTHON));
        process_.setArguments({QStringLiteral(VILORIS_SESSION_TEST_DIR "/mllp_count_listener.py"),
                               QString::number(port), received_dir});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000))
            return;
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        port_ = static_cast<quint16>(process_.readLine().trimmed().toUInt());
    }
    ~CountingListener()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }
    CountingListener(const CountingListener &) = delete;
    CountingListener &operator=(const CountingListener &) = delete;
    quint16 port() const { return port_; }

private:
    QProcess process_;
    quint16 port_ = 0;
};

const QByteArray kMessage = "MSH|^~\\&|Viloris|Lab|LIS|Hospital|20270104133000||ORU^R01|RUN-7|P|2.5.1\r"
                            "PID|1||S-01^^^Lab||S-01\r"_ba;

TEST(MllpRetry, AMessageQueuedWhileTheListenerIsDownGoesOnceWhenItIsUp)
{
    QTemporaryDir dir;
    const QString received = dir.filePath(u"received"_s);
    ASSERT_TRUE(QDir().mkdir(received));
    quint16 port = 0;
    {
        // A port that was just free and is closed again: nobody listens.
        const CountingListener probe(0, received);
        port = probe.port();
    }
    ASSERT_NE(port, 0);
    const QString queue = dir.filePath(u"mllp-queue"_s);
    ASSERT_TRUE(queue_message(queue, u"127.0.0.1"_s, port, u"run.hl7"_s, kMessage).has_value());
    const MessageSender send = [](const QueuedMessage &message) -> Result<QString> {
        const Result<MllpAcknowledgement> ack =
            send_over_mllp(message.host, message.port, message.message, std::chrono::seconds(10));
        if (!ack)
            return tl::unexpected(ack.error());
        return ack->code;
    };

    const QueueSendReport down = send_queued_messages(queue, send);
    ASSERT_TRUE(down.failure.has_value());
    EXPECT_EQ(down.failure->kind, ErrorKind::Unreachable) << down.failure->text.toStdString();
    EXPECT_EQ(down.waiting, 1);
    EXPECT_TRUE(QDir(received).isEmpty());

    const CountingListener listener(port, received);
    ASSERT_EQ(listener.port(), port);
    const QueueSendReport up = send_queued_messages(queue, send);
    EXPECT_FALSE(up.failure.has_value()) << up.failure->text.toStdString();
    ASSERT_EQ(up.sent.size(), 1);
    EXPECT_EQ(up.waiting, 0);
    // A later attempt finds nothing waiting: the listener holds one copy.
    EXPECT_TRUE(send_queued_messages(queue, send).sent.isEmpty());
    EXPECT_EQ(QDir(received).entryList(QDir::Files), QStringList{u"1.hl7"_s});
    QFile file(QDir(received).filePath(u"1.hl7"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kMessage);
}

} // namespace
