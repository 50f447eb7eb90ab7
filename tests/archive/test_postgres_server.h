#pragma once

// A real PostgreSQL server for the archive's tests: Debian's server
// programs, initdb into a temporary folder, listening on 127.0.0.1 on a free
// port with password-less logins from there, run as an unprivileged user
// when the tests run as root (the server refuses to run as root, and CI is
// root), and stopped and removed with the object. Nothing of the machine's
// own PostgreSQL set-up is used or touched.
//
// A test script may start the server itself and give its address in
// VILORIS_TEST_POSTGRESQL ("HOST:PORT", superuser viloris_admin, password-less
// logins): the Windows test programs run under Wine, which cannot start
// Debian's server programs, but reach a native server on loopback. The
// helper then starts nothing and cannot stop the server; tests that stop it
// skip (server_is_given()).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <utility>

#ifndef _WIN32
#include <csignal>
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

    // The server a test script gives in VILORIS_TEST_POSTGRESQL, as host and
    // port; absent when the variable is not set. A value that is not
    // "HOST:PORT" gives port 0, which start() reports.
    static std::optional<std::pair<QString, int>> given_server()
    {
        const QString value = qEnvironmentVariable("VILORIS_TEST_POSTGRESQL");
        if (value.isEmpty())
            return std::nullopt;
        bool is_number = false;
        const int port = value.section(u':', -1).toInt(&is_number);
        return std::pair{value.section(u':', 0, -2), is_number ? port : 0};
    }

    static bool server_is_given() { return given_server().has_value(); }

    // Whether start() can give a server: one is given, or the programs to
    // start one are installed.
    static bool available() { return server_is_given() || programs().has_value(); }

    // Why available() is false, for a test's skip.
    static QString unavailable_reason()
    {
        return QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql (Debian package "
                              "postgresql), and no server given in VILORIS_TEST_POSTGRESQL");
    }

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

    // Creates and starts the server, or takes the given one once it
    // answers; on failure `why` says what failed.
    bool start(QString &why)
    {
        if (const auto given = given_server()) {
            given_ = true;
            host_ = given->first;
            port_ = given->second;
            if (host_.isEmpty() || port_ <= 0) {
                why = QStringLiteral("VILORIS_TEST_POSTGRESQL is not HOST:PORT: ") +
                      qEnvironmentVariable("VILORIS_TEST_POSTGRESQL");
                return false;
            }
            return sql(QStringLiteral("SELECT 1"), why);
        }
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
    // A given server is not this object's to start.
    bool resume(QString &why)
    {
        if (given_) {
            why = QStringLiteral("the server given in VILORIS_TEST_POSTGRESQL is not started by the tests");
            return false;
        }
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
    // looks like to the program); the folder goes with the object. A given
    // server stays up: the script that started it stops it.
    void stop()
    {
        if (given_ || !started_)
            return;
        QString ignored;
        run_as_server_user({bin_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), data_,
                            QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                            QStringLiteral("stop")},
                           ignored);
        started_ = false;
    }

#ifndef _WIN32
    // Stops every process of the server with SIGSTOP, or lets them go on
    // with SIGCONT: a server that stalls, its connections open and nothing
    // answering, as a server does whose machine hangs. The postmaster's pid
    // is the first line of postmaster.pid; the others are its children.
    bool freeze(bool frozen, QString &why) const
    {
        QFile pid_file(data_ + QStringLiteral("/postmaster.pid"));
        if (!pid_file.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("no postmaster.pid: ") + pid_file.errorString();
            return false;
        }
        const QString postmaster = QString::fromLatin1(pid_file.readLine()).trimmed();
        QStringList pids{postmaster};
        const QStringList entries =
            QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (comm) state ppid ...: the name may hold spaces, so the
            // fields are counted after its closing parenthesis.
            const QString line = QString::fromLatin1(stat.readAll());
            const QStringList after = line.mid(line.lastIndexOf(u')') + 2).split(u' ');
            if (after.size() > 1 && after[1] == postmaster)
                pids.append(entry);
        }
        for (const QString &pid : pids)
            ::kill(pid.toInt(), frozen ? SIGSTOP : SIGCONT);
        return true;
    }
#endif

    QString host() const
    {
        return host_;
    }

    int port() const
    {
        return port_;
    }

    // The statements in `statement`, separated by ";", run through Qt SQL's
    // PostgreSQL driver in one session, as the superuser unless `role` is
    // given; false with the failed statement and the server's message in
    // `why`. Several statements run as one transaction, as psql -c runs
    // them. The same path on Linux and under Wine, where psql cannot run.
    bool sql(const QString &statement, QString &why, const QString &database = QStringLiteral("postgres"),
             const QString &role = SUPERUSER) const
    {
        static int connections = 0;
        const QString name = QStringLiteral("test-postgres-server-%1").arg(++connections);
        bool done = false;
        {
            QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            connection.setHostName(host_);
            connection.setPort(port_);
            connection.setUserName(role);
            connection.setDatabaseName(database);
            if (connection.open())
                done = run_statements(connection, split_statements(statement), why);
            else
                why = QStringLiteral("connecting as %1 to %2: ").arg(role, database) +
                      connection.lastError().text();
            connection.close();
        }
        QSqlDatabase::removeDatabase(name);
        return done;
    }

    // The statements of `text`, split at each ";" outside quotes: '...',
    // "..." and PostgreSQL's dollar quotes ($$...$$, $tag$...$tag$), which a
    // DO block's body uses; empty pieces are left out.
    static QStringList split_statements(const QString &text)
    {
        QStringList statements;
        QString current;
        qsizetype i = 0;
        const auto take_until = [&](const QString &end) {
            const qsizetype found = text.indexOf(end, i);
            const qsizetype stop = found < 0 ? text.size() : found + end.size();
            current += text.mid(i, stop - i);
            i = stop;
        };
        while (i < text.size()) {
            const QChar c = text[i];
            if (c == u'\'' || c == u'"') {
                // A doubled quote inside closes and reopens: the same text.
                current += c;
                ++i;
                take_until(QString(c));
                continue;
            }
            if (c == u'$') {
                const qsizetype close = text.indexOf(u'$', i + 1);
                const QString tag = close < 0 ? QString() : text.mid(i, close - i + 1);
                if (!tag.isEmpty() && is_dollar_tag(tag)) {
                    current += tag;
                    i += tag.size();
                    take_until(tag);
                    continue;
                }
            }
            if (c == u';') {
                if (!current.trimmed().isEmpty())
                    statements.append(current.trimmed());
                current.clear();
                ++i;
                continue;
            }
            current += c;
            ++i;
        }
        if (!current.trimmed().isEmpty())
            statements.append(current.trimmed());
        return statements;
    }

private:
    // "$$" or "$tag$" with a tag of letters, digits and "_", not starting
    // with a digit (so "$1" is a parameter, not a quote).
    static bool is_dollar_tag(const QString &tag)
    {
        for (qsizetype k = 1; k + 1 < tag.size(); ++k) {
            const QChar c = tag[k];
            if (!(c.isLetter() || c == u'_' || (k > 1 && c.isDigit())))
                return false;
        }
        return true;
    }

    static bool run_statements(QSqlDatabase &connection, const QStringList &statements, QString &why)
    {
        const bool one_transaction = statements.size() > 1;
        if (one_transaction && !connection.transaction()) {
            why = QStringLiteral("BEGIN: ") + connection.lastError().text();
            return false;
        }
        for (const QString &statement : statements) {
            QSqlQuery query(connection);
            if (query.exec(statement))
                continue;
            why = statement + QStringLiteral(": ") + query.lastError().databaseText();
            if (one_transaction)
                connection.rollback();
            return false;
        }
        if (one_transaction && !connection.commit()) {
            why = QStringLiteral("COMMIT: ") + connection.lastError().text();
            return false;
        }
        return true;
    }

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
    bool given_ = false;
    QString host_ = QStringLiteral("127.0.0.1");
    QString bin_;
    QString data_;
    int port_ = 0;
    bool started_ = false;
};

} // namespace viloris::test
