// MLLP's framing and the reading of an acknowledgement, as tables.

#include "export/mllp.h"

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using State = MllpReceived::State;

TEST(MllpFrame, WrapsTheMessageInVtAndFsCr)
{
    EXPECT_EQ(mllp_frame("MSH|^~\\&|A\r"), QByteArray("\x0bMSH|^~\\&|A\r\x1c\r"));
    EXPECT_EQ(mllp_unframe(mllp_frame("MSH|x\rMSA|AA|1\r")),
              (MllpReceived{State::Complete, "MSH|x\rMSA|AA|1\r"}));
}

struct UnframeCase {
    const char *received;
    qsizetype size;
    MllpReceived expected;
};

class MllpUnframe : public ::testing::TestWithParam<UnframeCase> {};

TEST_P(MllpUnframe, ReadsTheFirstBlock)
{
    EXPECT_EQ(mllp_unframe(QByteArray(GetParam().received, GetParam().size)), GetParam().expected);
}

#define BYTES(text) text, sizeof(text) - 1

INSTANTIATE_TEST_SUITE_P(Table, MllpUnframe,
                         ::testing::Values(
                             // Nothing yet, only the start, a block without its end: keep reading.
                             UnframeCase{BYTES(""), {State::Incomplete, {}}},
                             UnframeCase{BYTES("\x0b"), {State::Incomplete, {}}},
                             UnframeCase{BYTES("\x0bMSH|a\r"), {State::Incomplete, {}}},
                             // <FS> without its <CR> is not the end yet.
                             UnframeCase{BYTES("\x0bMSH|a\r\x1c"), {State::Incomplete, {}}},
                             // A whole block; an empty one; what follows the end is not read.
                             UnframeCase{BYTES("\x0bMSH|a\r\x1c\r"), {State::Complete, "MSH|a\r"}},
                             UnframeCase{BYTES("\x0b\x1c\r"), {State::Complete, ""}},
                             UnframeCase{BYTES("\x0b"
                                               "A\r\x1c\r\x0b"
                                               "B\r\x1c\r"),
                                         {State::Complete, "A\r"}},
                             // Bytes before <VT>, a second <VT> inside: not MLLP.
                             UnframeCase{BYTES("MSH|a\r\x1c\r"), {State::Malformed, {}}},
                             UnframeCase{BYTES("HTTP/1.1 400 Bad Request\r\n"), {State::Malformed, {}}},
                             UnframeCase{BYTES("\x0bMSH\x0bMSA\x1c\r"), {State::Malformed, {}}}));

struct AckCase {
    const char *message;
    // Absent: refused, with this text.
    std::optional<MllpAcknowledgement> expected;
    const char16_t *refusal = u"";
};

class AcknowledgementParse : public ::testing::TestWithParam<AckCase> {};

TEST_P(AcknowledgementParse, ReadsMsaAndErr)
{
    const Result<MllpAcknowledgement> ack = parse_acknowledgement(GetParam().message);
    if (GetParam().expected) {
        ASSERT_TRUE(ack.has_value()) << ack.error().text.toStdString();
        EXPECT_EQ(*ack, *GetParam().expected);
        EXPECT_EQ(ack->accepted(), ack->code == u"AA"_s || ack->code == u"CA"_s);
        return;
    }
    ASSERT_FALSE(ack.has_value());
    EXPECT_EQ(ack.error().text, QString::fromUtf16(GetParam().refusal));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcknowledgementParse,
    ::testing::Values(
        // Original mode accept, as python3-hl7's create_ack writes it.
        AckCase{"MSH|^~\\&|LIS||Viloris||20270104||ACK^R01^ACK|X1|P|2.5.1\rMSA|AA|0123456789abcdef0123\r",
                MllpAcknowledgement{u"AA"_s, u"0123456789abcdef0123"_s, {}}},
        // Enhanced mode commit accept, segments ending with LF.
        AckCase{"MSH|^~\\&|LIS||V||2027||ACK|X2|P|2.5.1\nMSA|CA|id-7\n",
                MllpAcknowledgement{u"CA"_s, u"id-7"_s, {}}},
        // An error with MSA-3 and an ERR's user message (ERR-8), escaped.
        AckCase{"MSH|^~\\&|LIS||V||2027||ACK|X3|P|2.5.1\rMSA|AE|id-8|Нет образца \\F\\ код 4\r"
                "ERR|||207^Application internal error^HL70357|E||||Повторите позже\r",
                MllpAcknowledgement{u"AE"_s, u"id-8"_s, u"Нет образца | код 4; Повторите позже"_s}},
        // A reject whose only text is ERR-3's.
        AckCase{"MSH|^~\\&|LIS||V||2027||ACK|X4|P|2.5.1\rMSA|AR|id-9\rERR|||203^Unsupported version "
                "id^HL70357|E\r",
                MllpAcknowledgement{u"AR"_s, u"id-9"_s, u"Unsupported version id"_s}},
        // Other delimiters, declared by the MSH itself.
        AckCase{"MSH#*~\\&#LIS##V##2027##ACK#X5#P#2.5.1\rMSA#CR#id-10#Отказ\r",
                MllpAcknowledgement{u"CR"_s, u"id-10"_s, u"Отказ"_s}},
        // Not acknowledgements.
        AckCase{"", std::nullopt, u"в ответе нет заголовка сообщения (MSH)"},
        AckCase{"PID|1||x\r", std::nullopt, u"в ответе нет заголовка сообщения (MSH)"},
        AckCase{"MSH|^~\\&|LIS||V||2027||ACK|X6|P|2.5.1\r", std::nullopt,
                u"в ответе нет подтверждения (MSA)"},
        AckCase{"MSH|^~\\&|LIS||V||2027||ACK|X7|P|2.5.1\rMSA|OK|id\r", std::nullopt,
                u"код подтверждения «OK» не из таблицы HL7 0008"}));

TEST(MessageControlId, IsMsh10)
{
    EXPECT_EQ(message_control_id("MSH|^~\\&|Viloris|L|LIS||2027||ORU^R01^ORU_R01|abc\\T\\1|P|2.5.1\rPID|1\r"),
              u"abc&1"_s);
    EXPECT_EQ(message_control_id("PID|1\r"), QString());
}

} // namespace
} // namespace viloris
