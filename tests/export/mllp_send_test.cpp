// Sending the run's message over MLLP to a real receiver: python3-hl7's MLLP
// server in a child process on 127.0.0.1 (tests/export/mllp_listener.py),
// answering, refusing, hanging up or keeping silent.

#include "hl7_test_support.h"

#include "export/mllp.h"
#include "platform/file_io.h"

#include <QElapsedTimer>

#include <cerrno>

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

class MllpSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (test::debian_python().isEmpty())
            GTEST_SKIP() << "python3-hl7 runs on Linux only";
        const QList<ExchangeDocument> documents = hl7v2_documents(analysed_.run());
        ASSERT_EQ(documents.size(), 1);
        message_ = documents[0].bytes;
    }

    test::AnalysedFixture analysed_{u"conclusion_run.txt"_s};
    QByteArray message_;
};

TEST_F(MllpSend, ListenerReceivesExactlyTheMessageAndAcknowledgesIt)
{
    test::MllpListener listener(u"accept"_s);
    ASSERT_NE(listener.port(), 0);
    const Result<MllpAcknowledgement> ack = send_over_mllp(u"127.0.0.1"_s, listener.port(), message_, 10s);
    ASSERT_TRUE(ack.has_value()) << ack.error().text.toStdString();
    EXPECT_EQ(ack->code, u"AA"_s);
    EXPECT_EQ(ack->control_id, message_control_id(message_));
    EXPECT_EQ(listener.received(), message_);
}

TEST_F(MllpSend, ReceiversErrorTextSurfaces)
{
    test::MllpListener listener(u"error"_s);
    ASSERT_NE(listener.port(), 0);
    const Result<MllpAcknowledgement> ack = send_over_mllp(u"127.0.0.1"_s, listener.port(), message_, 10s);
    ASSERT_FALSE(ack.has_value());
    EXPECT_EQ(ack.error().kind, ErrorKind::Refused);
    EXPECT_EQ(ack.error().text, u"127.0.0.1:%1 не принял сообщение (AE): Образец не найден в ЛИС | код 17; "
                                u"Повторите позже"_s.arg(listener.port()));
}

TEST_F(MllpSend, ListenerThatHangsUpWithoutAnswering)
{
    test::MllpListener listener(u"close"_s);
    ASSERT_NE(listener.port(), 0);
    const Result<MllpAcknowledgement> ack = send_over_mllp(u"127.0.0.1"_s, listener.port(), message_, 10s);
    ASSERT_FALSE(ack.has_value());
    EXPECT_EQ(ack.error().kind, ErrorKind::NoAnswer);
    EXPECT_EQ(ack.error().text,
              u"127.0.0.1:%1 закрыл соединение, не ответив на сообщение"_s.arg(listener.port()));
    EXPECT_EQ(listener.received(), message_);
}

TEST_F(MllpSend, ListenerThatNeverAnswersEndsAtTheDeadline)
{
    test::MllpListener listener(u"silent"_s);
    ASSERT_NE(listener.port(), 0);
    QElapsedTimer waited;
    waited.start();
    const Result<MllpAcknowledgement> ack = send_over_mllp(u"127.0.0.1"_s, listener.port(), message_, 1500ms);
    ASSERT_FALSE(ack.has_value());
    EXPECT_EQ(ack.error().kind, ErrorKind::NoAnswer);
    EXPECT_EQ(ack.error().text, u"127.0.0.1:%1 не ответил на сообщение за 1,5 с"_s.arg(listener.port()));
    // The deadline held: not returned before it, nor long after.
    EXPECT_GE(waited.elapsed(), 1400);
    EXPECT_LT(waited.elapsed(), 10000);
    EXPECT_EQ(listener.received(), message_);
}

TEST_F(MllpSend, NobodyListening)
{
    // A port that was free a moment ago: the listener's, once it is gone.
    quint16 port = 0;
    {
        test::MllpListener listener(u"accept"_s);
        port = listener.port();
    }
    ASSERT_NE(port, 0);
    const Result<MllpAcknowledgement> ack = send_over_mllp(u"127.0.0.1"_s, port, message_, 5s);
    ASSERT_FALSE(ack.has_value());
    EXPECT_EQ(ack.error().kind, ErrorKind::Unreachable);
    EXPECT_EQ(ack.error().number, ECONNREFUSED);
    EXPECT_EQ(ack.error().text,
              u"нет соединения с 127.0.0.1:%1: %2"_s.arg(port).arg(system_error_text(ECONNREFUSED)));
}

TEST(MllpSendName, UnknownHost)
{
    const Result<MllpAcknowledgement> ack =
        send_over_mllp(u"no-such-host.invalid"_s, 2575, "MSH|^~\\&|\r", 5s);
    ASSERT_FALSE(ack.has_value());
    EXPECT_EQ(ack.error().kind, ErrorKind::Unreachable);
    EXPECT_TRUE(
        ack.error().text.startsWith(u"нет соединения с no-such-host.invalid:2575: узел не найден ("_s))
        << ack.error().text.toStdString();
}

} // namespace
} // namespace viloris
