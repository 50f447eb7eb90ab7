#pragma once

// Permission bits do not bind root, and the test suite often runs as root
// (CI containers). A refused open can still be provoked there: the work runs
// in a child process that has given up root for the "nobody" user and
// reports back through a pipe.
//
// The child can read only what "nobody" may read: a caller hands it files in
// a folder it made readable, never the checkout's fixtures, which may lie in
// a folder that only root may enter. The child's work compares the system's
// error texts with those of the C locale, so it switches to that locale
// itself, whatever language the suite runs in.

#include <QByteArray>

#include <clocale>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace viloris::testing_support {

inline constexpr uid_t NOBODY = 65534;

// Runs `work` in a child process, after `prepare` (which may give up
// rights or set limits there; false ends the child), and gives what `work`
// returned through a pipe; absent when the child could not be started, was
// not prepared or did not finish normally.
inline std::optional<QByteArray> run_in_child(const std::function<bool()> &prepare,
                                              const std::function<QByteArray()> &work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        ::close(fds[0]);
        if (!prepare())
            ::_exit(2);
        const QByteArray out = work();
        qsizetype sent = 0;
        while (sent < out.size()) {
            const ssize_t n = ::write(fds[1], out.constData() + sent, static_cast<size_t>(out.size() - sent));
            if (n <= 0)
                ::_exit(3);
            sent += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray received;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        received.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return received;
}

// Runs `work` without root and gives what it returned; absent when the
// child could not be started or did not finish normally. Without root the
// work simply runs in this process.
inline std::optional<QByteArray> run_without_root(const std::function<QByteArray()> &work)
{
    if (geteuid() != 0)
        return work();
    return run_in_child(
        [] {
            if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
                return false;
            std::setlocale(LC_ALL, "C");
            return true;
        },
        work);
}

} // namespace viloris::testing_support
