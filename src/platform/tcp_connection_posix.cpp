#include "platform/tcp_connection.h"

#include "platform/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

constexpr qintptr NO_SOCKET = -1;

// Waits until the socket can be written (or read), the deadline passes (0)
// or poll fails (-1, errno set).
int wait_for(int fd, short events, QDeadlineTimer deadline)
{
    while (true) {
        pollfd entry{fd, events, 0};
        const qint64 remaining = deadline.remainingTime();
        const int timeout = remaining < 0 ? -1 : static_cast<int>(qMin<qint64>(remaining, 1 << 30));
        const int ready = ::poll(&entry, 1, timeout);
        if (ready >= 0)
            return ready;
        if (errno != EINTR)
            return -1;
    }
}

Error system_failure(int number)
{
    return Error{system_error_text(number), number, ErrorKind::Unreachable};
}

// One address, until the deadline: the socket, or the error.
Result<int> connect_to(const addrinfo &address, QDeadlineTimer deadline)
{
    // Non-blocking, so that the connection's wait is poll's with the
    // deadline, not the system's own (which can be minutes).
    const int fd =
        ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
    if (fd < 0)
        return tl::unexpected(system_failure(errno));
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0)
        return fd;
    if (errno != EINPROGRESS) {
        const int number = errno;
        ::close(fd);
        return tl::unexpected(system_failure(number));
    }
    const int ready = wait_for(fd, POLLOUT, deadline);
    int number = ready < 0 ? errno : 0;
    if (ready > 0) {
        socklen_t length = sizeof number;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &number, &length) != 0)
            number = errno;
        if (number == 0)
            return fd;
    }
    ::close(fd);
    if (ready == 0)
        return failure(ErrorKind::NoAnswer, u"узел не ответил на соединение"_s);
    return tl::unexpected(system_failure(number));
}

} // namespace

Result<TcpConnection> TcpConnection::open(const QString &host, quint16 port, QDeadlineTimer deadline)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const int looked_up =
        ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found);
    if (looked_up != 0) {
        const int number = looked_up == EAI_SYSTEM ? errno : looked_up;
        return failure(ErrorKind::Unreachable,
                       u"узел не найден (%1)"_s.arg(QString::fromLocal8Bit(::gai_strerror(looked_up))),
                       number);
    }
    Error last{u"у узла нет адреса"_s, 0, ErrorKind::Unreachable};
    for (const addrinfo *address = found; address != nullptr; address = address->ai_next) {
        Result<int> fd = connect_to(*address, deadline);
        if (fd) {
            ::freeaddrinfo(found);
            return TcpConnection(*fd);
        }
        last = fd.error();
        if (deadline.hasExpired())
            break;
    }
    ::freeaddrinfo(found);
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
    if (socket_ != NO_SOCKET)
        ::close(static_cast<int>(std::exchange(socket_, NO_SOCKET)));
}

Result<void> TcpConnection::send_all(const QByteArray &bytes, QDeadlineTimer deadline)
{
    const int fd = static_cast<int>(socket_);
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a peer that has gone gives EPIPE, not a signal that
        // would end the program.
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n >= 0) {
            sent += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return tl::unexpected(system_failure(errno));
        const int ready = wait_for(fd, POLLOUT, deadline);
        if (ready == 0)
            return failure(ErrorKind::NoAnswer, u"узел не принимает данные"_s);
        if (ready < 0)
            return tl::unexpected(system_failure(errno));
    }
    return {};
}

Result<TcpConnection::Received> TcpConnection::receive(const std::function<bool(const QByteArray &)> &enough,
                                                       QDeadlineTimer deadline)
{
    const int fd = static_cast<int>(socket_);
    Received received;
    char buffer[4096];
    while (!enough(received.bytes)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            received.bytes.append(buffer, n);
            continue;
        }
        if (n == 0) {
            received.closed = true;
            return received;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return tl::unexpected(system_failure(errno));
        const int ready = wait_for(fd, POLLIN, deadline);
        if (ready == 0)
            return failure(ErrorKind::NoAnswer, u"ответа нет"_s);
        if (ready < 0)
            return tl::unexpected(system_failure(errno));
    }
    return received;
}

} // namespace viloris
