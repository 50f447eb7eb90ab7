#include "export/mllp.h"

#include "platform/tcp_connection.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// The delimiters a message's MSH declares (MSH-1, MSH-2).
struct Delimiters {
    QChar field = u'|';
    QChar component = u'^';
    QChar repetition = u'~';
    QChar escape = u'\\';
    QChar subcomponent = u'&';
};

// A field's text with the escape sequences of chapter 2.7 undone: the five
// delimiters, hexadecimal data (\Xhh..\); the formatting sequences (\H\,
// \N\, \.br\ ...) carry no text and are dropped.
QString unescape(const QString &text, const Delimiters &d)
{
    QString plain;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        const qsizetype end = c == d.escape ? text.indexOf(d.escape, i + 1) : -1;
        if (end < 0) {
            plain += c;
            ++i;
            continue;
        }
        const QString sequence = text.mid(i + 1, end - i - 1);
        i = end + 1;
        if (sequence == u"F")
            plain += d.field;
        else if (sequence == u"S")
            plain += d.component;
        else if (sequence == u"T")
            plain += d.subcomponent;
        else if (sequence == u"R")
            plain += d.repetition;
        else if (sequence == u"E")
            plain += d.escape;
        else if (sequence.startsWith(u'X'))
            plain += QString::fromUtf8(QByteArray::fromHex(sequence.mid(1).toLatin1()));
    }
    return plain;
}

// The segments of a message, each split into its fields; MSH's fields
// numbered as the standard numbers them (fields[1] is MSH-1, the field
// separator itself), every other segment's with fields[n] as its field n.
struct Segment {
    QString name;
    QStringList fields;

    QString field(qsizetype n) const { return n < fields.size() ? fields[n] : QString(); }
};

std::optional<QList<Segment>> segments_of(const QString &text, Delimiters &d)
{
    const QStringList lines = text.split(QRegularExpression(u"[\r\n]+"_s), Qt::SkipEmptyParts);
    if (lines.isEmpty() || !lines.first().startsWith(u"MSH"_s) || lines.first().size() < 8)
        return std::nullopt;
    const QString &msh = lines.first();
    d = Delimiters{msh[3], msh[4], msh[5], msh[6], msh[7]};
    QList<Segment> segments;
    for (const QString &line : lines) {
        QStringList fields = line.split(d.field);
        if (fields.first() == u"MSH"_s)
            fields.insert(1, d.field); // MSH-1 is the separator that split it
        segments.append(Segment{fields.first(), fields});
    }
    return segments;
}

// The first repetition's component `n` (1-based) of a field.
QString component(const QString &field, qsizetype n, const Delimiters &d)
{
    const QStringList parts = field.section(d.repetition, 0, 0).split(d.component);
    return n <= parts.size() ? parts[n - 1] : QString();
}

QString seconds_text(std::chrono::milliseconds timeout)
{
    const double seconds = static_cast<double>(timeout.count()) / 1000.0;
    return QString::number(seconds, 'g', 3).replace(u'.', u',');
}

} // namespace

QByteArray mllp_frame(const QByteArray &message)
{
    Q_ASSERT_X(!message.contains(MLLP_START) && !message.contains(MLLP_END), "mllp_frame",
               "an HL7 message holds no MLLP control characters");
    QByteArray framed;
    framed.reserve(message.size() + 3);
    framed += MLLP_START;
    framed += message;
    framed += MLLP_END;
    framed += MLLP_TRAILER;
    return framed;
}

MllpReceived mllp_unframe(const QByteArray &received)
{
    using State = MllpReceived::State;
    if (received.isEmpty())
        return {};
    if (received.front() != MLLP_START)
        return {State::Malformed, {}};
    const qsizetype end = received.indexOf(QByteArrayView("\x1c\x0d"), 1);
    const QByteArrayView content = QByteArrayView(received).sliced(1, (end < 0 ? received.size() : end) - 1);
    if (content.contains(MLLP_START))
        return {State::Malformed, {}};
    if (end < 0)
        return {};
    return {State::Complete, content.toByteArray()};
}

Result<MllpAcknowledgement> parse_acknowledgement(const QByteArray &message)
{
    Delimiters d;
    const std::optional<QList<Segment>> segments = segments_of(QString::fromUtf8(message), d);
    if (!segments)
        return failure(u"в ответе нет заголовка сообщения (MSH)"_s);
    const auto msa = std::find_if(segments->begin(), segments->end(),
                                  [](const Segment &segment) { return segment.name == u"MSA"_s; });
    if (msa == segments->end())
        return failure(u"в ответе нет подтверждения (MSA)"_s);
    MllpAcknowledgement ack;
    ack.code = msa->field(1);
    static const QStringList codes{u"AA"_s, u"AE"_s, u"AR"_s, u"CA"_s, u"CE"_s, u"CR"_s};
    if (!codes.contains(ack.code))
        return failure(u"код подтверждения «%1» не из таблицы HL7 0008"_s.arg(ack.code));
    ack.control_id = unescape(msa->field(2), d);
    QStringList texts;
    if (const QString text = unescape(msa->field(3), d).trimmed(); !text.isEmpty())
        texts.append(text);
    for (const Segment &segment : *segments) {
        if (segment.name != u"ERR"_s)
            continue;
        // ERR-8 user message, ERR-7 diagnostic information, ERR-3 the HL7
        // error code's text (chapter 2.15.5).
        for (const QString &text : {unescape(segment.field(8), d), unescape(segment.field(7), d),
                                    unescape(component(segment.field(3), 2, d), d)}) {
            if (!text.trimmed().isEmpty()) {
                if (!texts.contains(text.trimmed()))
                    texts.append(text.trimmed());
                break;
            }
        }
    }
    ack.text = texts.join(u"; "_s);
    return ack;
}

QString message_control_id(const QByteArray &message)
{
    Delimiters d;
    const std::optional<QList<Segment>> segments = segments_of(QString::fromUtf8(message), d);
    return segments ? unescape(segments->first().field(10), d) : QString();
}

Result<MllpAcknowledgement> send_over_mllp(const QString &host, quint16 port, const QByteArray &message,
                                           std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    const QString peer = u"%1:%2"_s.arg(host).arg(port);
    const QString seconds = seconds_text(timeout);
    Result<TcpConnection> connection = TcpConnection::open(host, port, deadline);
    if (!connection) {
        if (connection.error().kind == ErrorKind::NoAnswer)
            return failure(ErrorKind::NoAnswer,
                           u"нет соединения с %1: узел не ответил за %2 с"_s.arg(peer, seconds));
        return failure(ErrorKind::Unreachable,
                       u"нет соединения с %1: %2"_s.arg(peer, connection.error().text),
                       connection.error().number);
    }
    if (Result<void> sent = connection->send_all(mllp_frame(message), deadline); !sent) {
        if (sent.error().kind == ErrorKind::NoAnswer)
            return failure(ErrorKind::NoAnswer,
                           u"сообщение не отправлено на %1: узел не принял его за %2 с"_s.arg(peer, seconds));
        return failure(ErrorKind::Unreachable,
                       u"сообщение не отправлено на %1: %2"_s.arg(peer, sent.error().text),
                       sent.error().number);
    }
    const Result<TcpConnection::Received> received = connection->receive(
        [](const QByteArray &bytes) { return mllp_unframe(bytes).state != MllpReceived::State::Incomplete; },
        deadline);
    connection->close();
    if (!received) {
        if (received.error().kind == ErrorKind::NoAnswer)
            return failure(ErrorKind::NoAnswer, u"%1 не ответил на сообщение за %2 с"_s.arg(peer, seconds));
        return failure(ErrorKind::Unreachable,
                       u"связь с %1 прервалась до ответа: %2"_s.arg(peer, received.error().text),
                       received.error().number);
    }
    const MllpReceived answer = mllp_unframe(received->bytes);
    if (answer.state == MllpReceived::State::Incomplete)
        return failure(ErrorKind::NoAnswer, u"%1 закрыл соединение, не ответив на сообщение"_s.arg(peer));
    if (answer.state == MllpReceived::State::Malformed)
        return failure(u"%1 ответил не по протоколу MLLP"_s.arg(peer));
    Result<MllpAcknowledgement> ack = parse_acknowledgement(answer.message);
    if (!ack)
        return failure(u"%1 ответил не подтверждением HL7: %2"_s.arg(peer, ack.error().text));
    const QString sent_id = message_control_id(message);
    if (ack->control_id != sent_id)
        return failure(
            u"%1 подтвердил другое сообщение («%2» вместо «%3»)"_s.arg(peer, ack->control_id, sent_id));
    if (ack->accepted())
        return ack;
    if (ack->text.isEmpty())
        return failure(ErrorKind::Refused,
                       u"%1 не принял сообщение (%2), не сказав почему"_s.arg(peer, ack->code));
    return failure(ErrorKind::Refused, u"%1 не принял сообщение (%2): %3"_s.arg(peer, ack->code, ack->text));
}

} // namespace viloris
