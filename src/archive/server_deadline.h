#pragma once

// How long the archive's server may take to answer.
//
// libpq waits as long as a server takes. A server whose processes hang (its
// machine stopped, a process frozen) keeps its connections open and answers
// nothing, and nothing on the server's side ends that wait: its own
// statement_timeout runs in the process that hangs, and the kernel answers
// TCP keepalives for it. So the watch is on this side: a thread of its own
// waits beside the operation and, when the operation has not ended in time,
// shuts the connection's socket (platform/connection_socket.h), which ends
// libpq's wait with a broken connection. libpq has no call that bounds a
// statement's wait (PQcancel needs the same hanging server to answer).
//
// SQLite's waits are bounded by its busy timeout; for an SQLite connection
// the watch does nothing.

#include "platform/result.h"

#include <QSqlDatabase>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace viloris {

// How long an operation on a PostgreSQL archive may wait for the server: a
// record (with its wait for the write lock, which the server itself limits
// to a few seconds first), and a look (a list, a run, a history, a check
// across runs). Whole-archive walks (verify, re-analysis) have no limit:
// they are asked for explicitly and take as long as the archive is large.
inline constexpr std::chrono::milliseconds ARCHIVE_PG_RECORD_LIMIT{10000};
inline constexpr std::chrono::milliseconds ARCHIVE_PG_READ_LIMIT{30000};

class ServerDeadline {
public:
    // Starts the watch over `database`'s connection; nothing for SQLite or a
    // connection that is not open.
    ServerDeadline(const QSqlDatabase &database, std::chrono::milliseconds limit);
    // Ends the watch; the connection is left as it is if the time was not up.
    ~ServerDeadline();
    ServerDeadline(const ServerDeadline &) = delete;
    ServerDeadline &operator=(const ServerDeadline &) = delete;

    // Whether the time ran out and the connection was shut.
    bool expired() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool expired_ = false;
    std::thread watch_;
};

// The failure of an operation whose server did not answer within `limit`.
tl::unexpected<Error> server_no_answer(std::chrono::milliseconds limit);

// Runs `work` (which returns a Result) under a ServerDeadline of `limit`:
// its result, or, when the time ran out, the failure that says so instead of
// libpq's text about a closed connection.
template <typename Work>
auto within_server_limit(const QSqlDatabase &database, std::chrono::milliseconds limit, Work &&work)
    -> decltype(work())
{
    const ServerDeadline deadline(database, limit);
    auto result = work();
    if (!result && deadline.expired())
        return server_no_answer(limit);
    return result;
}

} // namespace viloris
