#pragma once

// HL7 v2 over MLLP, the Minimal Lower Layer Protocol (HL7 v2.5.1
// Implementation Guide, appendix C "Lower layer protocols", C.4 MLLP): a
// message travels as <VT> message <FS><CR> over a TCP connection, and the
// receiver answers with an acknowledgement (ACK) framed the same way. The
// framing and the reading of the answer are pure functions; send_over_mllp
// is the one exchange over the network, through the platform seam's
// TcpConnection.

#include "platform/result.h"

#include <QByteArray>
#include <QString>

#include <chrono>

namespace viloris {

inline constexpr char MLLP_START = '\x0b';   // <VT>
inline constexpr char MLLP_END = '\x1c';     // <FS>
inline constexpr char MLLP_TRAILER = '\x0d'; // <CR> after <FS>

// <VT> message <FS><CR>. The message must not hold <VT> or <FS> (an HL7
// message never does: they are control characters no field may carry).
QByteArray mllp_frame(const QByteArray &message);

// What has arrived so far, read as one MLLP block.
struct MllpReceived {
    enum class State {
        Incomplete, // no <FS><CR> yet: keep reading
        Complete,   // `message` is the block's content
        Malformed,  // not an MLLP block: data before <VT>, or <VT> inside the block
    };
    State state = State::Incomplete;
    QByteArray message;

    friend bool operator==(const MllpReceived &, const MllpReceived &) = default;
};

// The first block in `received`; bytes after its <FS><CR> are ignored (an
// acknowledgement is one block, and the connection ends after it).
MllpReceived mllp_unframe(const QByteArray &received);

// MSA-1, HL7 table 0008: AA/CA accept (application / commit, the latter in
// enhanced mode); AE/CE error, AR/CR reject.
struct MllpAcknowledgement {
    QString code;       // MSA-1: "AA", "AE", ...
    QString control_id; // MSA-2: the MSH-10 of the message acknowledged
    // What the receiver says: MSA-3 and the ERR segments' texts (ERR-8 user
    // message, else ERR-7 diagnostic information, else ERR-3's text), joined
    // with "; ", unescaped; empty when it says nothing.
    QString text;

    bool accepted() const { return code == u"AA" || code == u"CA"; }
    friend bool operator==(const MllpAcknowledgement &, const MllpAcknowledgement &) = default;
};

// Reads an acknowledgement message (segments ending with CR or LF, the
// delimiters its own MSH declares). Refuses, with the reason in Russian,
// text that has no MSH, no MSA, or an MSA-1 that is not one of table 0008.
Result<MllpAcknowledgement> parse_acknowledgement(const QByteArray &message);

// The MSH-10 control ID of an HL7 v2 message, or empty when it has none.
QString message_control_id(const QByteArray &message);

// Sends `message` (an HL7 v2 message, its segments ending with CR) to
// host:port and waits for the acknowledgement, all within `timeout`. Gives
// the acknowledgement when the receiver accepted the message; otherwise an
// Error with its Russian text: no connection (ErrorKind::Unreachable), no
// answer or the connection closed before one (NoAnswer), an answer that is
// no acknowledgement or acknowledges another message (Other), rejected or
// in error, with the receiver's text (Refused; MSA-1 in Error::text only).
// Blocks the calling thread for as long as `timeout` at most, apart from
// the name look-up of a host name (an address does not need one): call it
// off the window's thread.
Result<MllpAcknowledgement> send_over_mllp(const QString &host, quint16 port, const QByteArray &message,
                                           std::chrono::milliseconds timeout);

} // namespace viloris
