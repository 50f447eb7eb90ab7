#pragma once

// A real PostgreSQL server for the archive's tests: Debian's server
// programs, initdb into a temporary folder, listening on 127.0.0.1 on a free
// port with password-less logins from there, run as an unprivileged user
// when the tests run as root (the server refuses to run as root, and CI is
// root), and stopped and removed with the object. Nothing of the machine's
// own PostgreSQL set-up is used or touched.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace viloris::test {

class TestPostgresServer {
public:
    // The superuser initdb creates; the tests make the program's own roles.
    static inline const QString SUPERUSER = QStringLiteral("viloris_admin");

    TestPostgresServer() = default;
    TestPostgresServer(const TestPostgresServer &) = delete;
    TestPostgresServer &operator=(const TestPostgresServer &) = delete;
    ~TestPostgresServer() { stop(); }

    // The folder of Debian's server programs (initdb, pg_ctl), the newest
    // version installed; absent when no server is installed.
    static std::optional<QString> programs()
    {
#ifdef _WIN32
        // The Windows test programs run under Wine, which cannot start
        // Debian's server programs.
        return std::nullopt;
#endif
        const QDir versions(QStringLiteral("/usr/lib/postgresql"));
        QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (qsizetype i = found.size() - 1; i >= 0; --i) {
            const QString bin = versions.filePath(found[i] + QStringLiteral("/bin"));
            if (QFile::exists(bin + QStringLiteral("/initdb")) &&
                QFile::exists(bin + QStringLiteral("/pg_ctl")))
                return bin;
        }
        return std::nullopt;
    }

    // Creates and starts the server; on failure `why` says what failed.
    bool start(QString &why)
    {
        const std::optional<QString> bin = programs();
        if (!bin) {
            why = QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql");
            return false;
        }
        bin_ = *bin;
        if (!folder_.isValid()) {
            why = QStringLiteral("no temporary folder");
            return false;
        }
        data_ = folder_.filePath(QStringLiteral("data"));
        if (running_as_root() &&
            !run({QStringLiteral("chown"), QStringLiteral("postgres:"), folder_.path()}, why))
            return false;
        if (!run_as_server_user({bin_ + QStringLiteral("/initdb"), QStringLiteral("-D"), data_,
                                 QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
                                 SUPERUSER, QStringLiteral("-E"), QStringLiteral("UTF8"),
                                 QStringLiteral("--no-locale")},
                                why))
            return false;
        // The free port is found by binding and letting go; a test process
        // started at the same moment may take it first, so a failed start is
        // tried again on another port.
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = free_port();
            if (resume(why))
                return true;
        }
        QFile log(folder_.filePath(QStringLiteral("server.log")));
        if (log.open(QIODevice::ReadOnly))
            why += QString::fromLocal8Bit(log.readAll().right(2000));
        return false;
    }

    // Starts the stopped server again on the same port, with what it held.
    bool resume(QString &why)
    {
        const QString options =
            QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -c unix_socket_directories=%2 "
                           "-c fsync=off")
                .arg(port_)
                .arg(folder_.path());
        if (!run_as_server_user({bin_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), data_,
                                 QStringLiteral("-l"), folder_.filePath(QStringLiteral("server.log")),
                                 QStringLiteral("-o"), options, QStringLiteral("-w"),
                                 QStringLiteral("start")},
                                why))
            return false;
        started_ = true;
        return true;
    }

    // Stops the server at once (a stopped server is what a pulled cable
    // looks like to the program); the folder goes with the object.
    void stop()
    {
        if (!started_)
            return;
        QString ignored;
        run_as_server_user({bin_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), data_,
                            QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                            QStringLiteral("stop")},
                           ignored);
        started_ = false;
    }

    int port() const
    {
        return port_;
    }

    // A statement run through psql, as the superuser unless `role` is given;
    // false with the server's message in `why` when it fails. Several
    // statements in one text run as one transaction.
    bool sql(const QString &statement, QString &why, const QString &database = QStringLiteral("postgres"),
             const QString &role = SUPERUSER) const
    {
        return run({bin_ + QStringLiteral("/psql"), QStringLiteral("-X"), QStringLiteral("-q"),
                    QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_),
                    QStringLiteral("-U"), role, QStringLiteral("-d"), database, QStringLiteral("-c"),
                    statement},
                   why);
    }

private:
    static bool running_as_root()
    {
#ifdef _WIN32
        return false;
#else
        return ::geteuid() == 0;
#endif
    }

    // A port that is probably free: a random one above the usual services.
    // A taken one makes pg_ctl fail, and start() tries another; asking the
    // system for a free port would need Qt Network, which the Windows Qt
    // leaves out.
    static int free_port()
    {
        return 20000 + int(QRandomGenerator::global()->bounded(40000));
    }

    bool run_as_server_user(QStringList command, QString &why) const
    {
        if (running_as_root())
            command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"),
                                  QStringLiteral("--")} +
                      command;
        return run(command, why);
    }

    static bool run(const QStringList &command, QString &why)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(command.first(), command.mid(1));
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            why = command.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll());
            return false;
        }
        return true;
    }

    QTemporaryDir folder_;
    QString bin_;
    QString data_;
    int port_ = 0;
    bool started_ = false;
};

} // namespace viloris::test
