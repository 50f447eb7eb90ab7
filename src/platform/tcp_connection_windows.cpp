#include "platform/tcp_connection.h"

#include "platform/file_io.h"

// winsock2.h before windows.h (which ws2tcpip.h pulls in), or the old
// winsock.h comes first and the two clash.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

constexpr qintptr NO_SOCKET = static_cast<qintptr>(INVALID_SOCKET);

// Waits with select (WSAPoll does not report a refused connection on older
// Windows) until the socket can be written (`write`) or read, the deadline
// passes (0) or select fails (SOCKET_ERROR). A refused connection shows in
// the exception set.
int wait_for(SOCKET socket, bool write, QDeadlineTimer deadline)
{
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket, &ready);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(socket, &failed);
    const qint64 remaining = deadline.remainingTime();
    timeval timeout{};
    timeval *limit = nullptr;
    if (remaining >= 0) {
        timeout.tv_sec = static_cast<long>(remaining / 1000);
        timeout.tv_usec = static_cast<long>((remaining % 1000) * 1000);
        limit = &timeout;
    }
    return ::select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, limit);
}

Error system_failure(int number)
{
    return Error{system_error_text(number), number, ErrorKind::Unreachable};
}

Result<SOCKET> connect_to(const addrinfo &address, QDeadlineTimer deadline)
{
    // Non-blocking, so that the wait is select's with the deadline, not the
    // system's own (about 20 s).
    const SOCKET socket = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (socket == INVALID_SOCKET)
        return tl::unexpected(system_failure(::WSAGetLastError()));
    u_long non_blocking = 1;
    if (::ioctlsocket(socket, FIONBIO, &non_blocking) != 0) {
        const int number = ::WSAGetLastError();
        ::closesocket(socket);
        return tl::unexpected(system_failure(number));
    }
    if (::connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0)
        return socket;
    if (::WSAGetLastError() != WSAEWOULDBLOCK) {
        const int number = ::WSAGetLastError();
        ::closesocket(socket);
        return tl::unexpected(system_failure(number));
    }
    const int ready = wait_for(socket, true, deadline);
    int number = ready == SOCKET_ERROR ? ::WSAGetLastError() : 0;
    if (ready > 0) {
        int length = sizeof number;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&number), &length) != 0)
            number = ::WSAGetLastError();
        if (number == 0)
            return socket;
    }
    ::closesocket(socket);
    if (ready == 0)
        return failure(ErrorKind::NoAnswer, u"узел не ответил на соединение"_s);
    return tl::unexpected(system_failure(number));
}

} // namespace

Result<TcpConnection> TcpConnection::open(const QString &host, quint16 port, QDeadlineTimer deadline)
{
    // Every connection starts Winsock for itself and ends it in close():
    // the system counts the calls, so there is no state of the program's.
    WSADATA data{};
    if (const int started = ::WSAStartup(MAKEWORD(2, 2), &data); started != 0)
        return tl::unexpected(system_failure(started));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const int looked_up =
        ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found);
    if (looked_up != 0) {
        ::WSACleanup();
        return failure(ErrorKind::Unreachable, u"узел не найден (%1)"_s.arg(system_error_text(looked_up)),
                       looked_up);
    }
    Error last{u"у узла нет адреса"_s, 0, ErrorKind::Unreachable};
    for (const addrinfo *address = found; address != nullptr; address = address->ai_next) {
        Result<SOCKET> socket = connect_to(*address, deadline);
        if (socket) {
            ::freeaddrinfo(found);
            return TcpConnection(static_cast<qintptr>(*socket));
        }
        last = socket.error();
        if (deadline.hasExpired())
            break;
    }
    ::freeaddrinfo(found);
    ::WSACleanup();
    return tl::unexpected(last);
}

TcpConnection::TcpConnection(TcpConnection &&other) noexcept
    : socket_(std::exchange(other.socket_, NO_SOCKET))
{
}

TcpConnection &TcpConnection::operator=(TcpConnection &&other) noexcept
{
    if (this != &other) {
        close();
        socket_ = std::exchange(other.socket_, NO_SOCKET);
    }
    return *this;
}

TcpConnection::~TcpConnection()
{
    close();
}

void TcpConnection::close()
{
    if (socket_ == NO_SOCKET)
        return;
    ::closesocket(static_cast<SOCKET>(std::exchange(socket_, NO_SOCKET)));
    ::WSACleanup();
}

Result<void> TcpConnection::send_all(const QByteArray &bytes, QDeadlineTimer deadline)
{
    const auto socket = static_cast<SOCKET>(socket_);
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const int chunk = static_cast<int>(qMin<qsizetype>(bytes.size() - sent, 1 << 20));
        const int n = ::send(socket, bytes.constData() + sent, chunk, 0);
        if (n != SOCKET_ERROR) {
            sent += n;
            continue;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK)
            return tl::unexpected(system_failure(::WSAGetLastError()));
        const int ready = wait_for(socket, true, deadline);
        if (ready == 0)
            return failure(ErrorKind::NoAnswer, u"узел не принимает данные"_s);
        if (ready == SOCKET_ERROR)
            return tl::unexpected(system_failure(::WSAGetLastError()));
    }
    return {};
}

Result<TcpConnection::Received> TcpConnection::receive(const std::function<bool(const QByteArray &)> &enough,
                                                       QDeadlineTimer deadline)
{
    const auto socket = static_cast<SOCKET>(socket_);
    Received received;
    char buffer[4096];
    while (!enough(received.bytes)) {
        const int n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n > 0) {
            received.bytes.append(buffer, n);
            continue;
        }
        if (n == 0) {
            received.closed = true;
            return received;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK)
            return tl::unexpected(system_failure(::WSAGetLastError()));
        const int ready = wait_for(socket, false, deadline);
        if (ready == 0)
            return failure(ErrorKind::NoAnswer, u"ответа нет"_s);
        if (ready == SOCKET_ERROR)
            return tl::unexpected(system_failure(::WSAGetLastError()));
    }
    return received;
}

} // namespace viloris
