#pragma once

// Another program's write transaction on an SQLite archive, held until
// release() or the object goes: Python's own SQLite in a process of its
// own, so that no lock of the program under test is involved. What a second
// workstation program, a backup tool or a script holding the file looks like.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace viloris::test {

class SqliteLockHolder {
public:
    explicit SqliteLockHolder(const QString &archive)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("python3"),
                       {QStringLiteral("-c"),
                        QStringLiteral("import sqlite3, sys\n"
                                       "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                       "c.execute('BEGIN EXCLUSIVE')\n"
                                       "print('locked', flush=True)\n"
                                       "sys.stdin.readline()\n"
                                       "c.execute('COMMIT')\n"),
                        archive});
        locked_ = process_.waitForReadyRead(30000) && process_.readAll().startsWith("locked");
    }
    ~SqliteLockHolder() { release(); }
    SqliteLockHolder(const SqliteLockHolder &) = delete;
    SqliteLockHolder &operator=(const SqliteLockHolder &) = delete;

    // Whether the lock is held: python3 ran and took it.
    bool locked() const { return locked_; }
    void release()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.write("\n");
        process_.closeWriteChannel();
        process_.waitForFinished(30000);
    }

private:
    QProcess process_;
    bool locked_ = false;
};

} // namespace viloris::test
