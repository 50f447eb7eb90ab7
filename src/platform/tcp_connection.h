#pragma once

// A TCP connection with deadlines, for protocols that send a message and
// wait for one answer (MLLP). QtNetwork would do this, but the static Qt the
// Windows package is built with has no QtNetwork, so the seam holds a small
// client on the systems' own sockets: POSIX sockets on Linux, Winsock on
// Windows (tcp_connection_posix.cpp, tcp_connection_windows.cpp). Every wait
// is bounded by the deadline given to it; nothing here blocks without one,
// apart from the name look-up of a host name (getaddrinfo has no timeout; a
// numeric address needs no look-up).

#include "platform/result.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <functional>

namespace viloris {

class TcpConnection {
public:
    // Connects to host:port (a name, an IPv4 or an IPv6 address), trying each
    // address the name has in turn, until `deadline`. Errors: the name not
    // found or every address refusing (ErrorKind::Unreachable, the system's
    // text and error number), no answer by the deadline (NoAnswer).
    static Result<TcpConnection> open(const QString &host, quint16 port, QDeadlineTimer deadline);

    TcpConnection(TcpConnection &&other) noexcept;
    TcpConnection &operator=(TcpConnection &&other) noexcept;
    TcpConnection(const TcpConnection &) = delete;
    TcpConnection &operator=(const TcpConnection &) = delete;
    ~TcpConnection(); // closes

    // Sends every byte, or fails: the connection broken (Unreachable) or the
    // peer not taking data by the deadline (NoAnswer).
    Result<void> send_all(const QByteArray &bytes, QDeadlineTimer deadline);

    // What arrived: everything read until `enough(received)` held, or until
    // the peer closed its side (then `closed`), whichever came first.
    struct Received {
        QByteArray bytes;
        bool closed = false;
    };
    // Reads until `enough` holds for what has arrived or the peer closes.
    // Errors: nothing that satisfied `enough` by the deadline (NoAnswer; the
    // bytes that did arrive are dropped), the connection broken (Unreachable).
    Result<Received> receive(const std::function<bool(const QByteArray &)> &enough, QDeadlineTimer deadline);

    // Closes the connection; the destructor does it too.
    void close();

private:
    explicit TcpConnection(qintptr socket)
        : socket_(socket)
    {
    }
    qintptr socket_;
};

} // namespace viloris
