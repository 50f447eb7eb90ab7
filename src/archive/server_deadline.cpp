#include "archive/server_deadline.h"

#include "archive/archive_texts.h"
#include "platform/connection_socket.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

namespace viloris {

namespace {

// The socket of a PostgreSQL connection, from the handle Qt's driver gives
// (a PGconn*, named pg_conn*); absent for another driver or a connection without one.
std::optional<qintptr> postgresql_socket(const QSqlDatabase &database)
{
    if (database.driverName() != QStringLiteral("QPSQL") || !database.isOpen())
        return std::nullopt;
    const QVariant handle = database.driver()->handle();
    // Qt's driver names the type by libpq's struct (PGconn is a typedef).
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return std::nullopt;
    auto *connection = *static_cast<PGconn *const *>(handle.data());
    if (connection == nullptr)
        return std::nullopt;
    const int socket = PQsocket(connection);
    if (socket < 0)
        return std::nullopt;
    return socket;
}

} // namespace

ServerDeadline::ServerDeadline(const QSqlDatabase &database, std::chrono::milliseconds limit)
{
    const std::optional<qintptr> socket = postgresql_socket(database);
    if (!socket)
        return;
    watch_ = std::thread([this, socket = *socket, limit] {
        std::unique_lock lock(mutex_);
        if (ended_.wait_for(lock, limit, [this] { return done_; }))
            return;
        expired_ = true;
        shut_down_socket(socket);
    });
}

ServerDeadline::~ServerDeadline()
{
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    ended_.notify_one();
    if (watch_.joinable())
        watch_.join();
}

bool ServerDeadline::expired() const
{
    const std::lock_guard lock(mutex_);
    return expired_;
}

tl::unexpected<Error> server_no_answer(std::chrono::milliseconds limit)
{
    return failure(ErrorKind::NoAnswer,
                   ARCHIVE_PG_NO_ANSWER.arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
}

} // namespace viloris
