#pragma once

// The archive's tests over both engines: a fresh, empty archive in a
// temporary SQLite file or in a new database of a real PostgreSQL server
// (one server per test process, started when a test first needs it and
// stopped by ServerEnvironment), and raw SQL on it through a connection of
// the test's own, as someone tampering with it would do.

#include "archive/run_archive.h"
#include "archive_fixtures.h"
#include "test_postgres_server.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <tuple>

namespace viloris::testing_support {

enum class Engine { Sqlite, Postgresql };

inline std::string engine_name(Engine engine)
{
    return engine == Engine::Sqlite ? "sqlite" : "postgresql";
}

inline const auto kEngines = testing::Values(Engine::Sqlite, Engine::Postgresql);

// The process's server, started here or given by the test script; null
// with the reason in `why` when there is none. `no_programs` tells a machine
// without PostgreSQL (a skip) from a server that failed to start or to
// answer (a failure).
inline std::unique_ptr<test::TestPostgresServer> &shared_server_slot()
{
    static std::unique_ptr<test::TestPostgresServer> server;
    return server;
}

inline test::TestPostgresServer *shared_server(QString &why, bool &no_programs)
{
    std::unique_ptr<test::TestPostgresServer> &server = shared_server_slot();
    no_programs = !test::TestPostgresServer::available();
    if (no_programs) {
        why = test::TestPostgresServer::unavailable_reason();
        return nullptr;
    }
    if (!server) {
        auto started = std::make_unique<test::TestPostgresServer>();
        if (!started->start(why))
            return nullptr;
        server = std::move(started);
    }
    return server.get();
}

// Stops the shared server while the test program still runs (its
// QProcesses need the application).
class ServerEnvironment : public testing::Environment {
public:
    void TearDown() override { shared_server_slot().reset(); }
};

// A new database's URL for the superuser on `server`.
inline QString new_database(test::TestPostgresServer &server, QString &why)
{
    static int counter = 0;
    const QString name = u"archive_%1"_s.arg(++counter);
    if (!server.sql(u"CREATE DATABASE "_s + name, why))
        return {};
    return u"postgresql://%1@%2:%3/%4"_s.arg(test::TestPostgresServer::SUPERUSER, server.host())
        .arg(server.port())
        .arg(name);
}

// One empty archive of one engine.
class ArchiveSite {
public:
    Engine engine = Engine::Sqlite;
    QString url;      // what RunArchive::open takes
    QString database; // PostgreSQL: the database's name
    test::TestPostgresServer *server = nullptr;

    RunArchive open() const
    {
        Result<RunArchive> archive = RunArchive::open(url);
        EXPECT_TRUE(archive.has_value()) << (archive ? "" : archive.error().text.toStdString());
        return std::move(*archive);
    }

    // Runs the statements as the owner (SQLite: a plain connection;
    // PostgreSQL: the superuser, with foreign keys not enforced, so that a
    // run's rows can be moved or removed one table at a time). "%BLOB%"
    // stands for the engine's type of bytes.
    void tamper(QStringList statements) const
    {
        for (QString &sql : statements)
            sql.replace(u"%BLOB%"_s, engine == Engine::Sqlite ? u"BLOB"_s : u"BYTEA"_s);
        if (engine == Engine::Sqlite) {
            raw_sql(url, statements);
            return;
        }
        QString why;
        ASSERT_TRUE(server->sql(u"SET session_replication_role = replica; "_s + statements.join(u"; "_s), why,
                                database))
            << why.toStdString();
    }

    QTemporaryDir dir; // SQLite's file, and any file a test writes
};

// Makes `site` for `engine`: skips the test when PostgreSQL is not
// installed, fails it when the server does not start (GoogleTest runs no
// test body after a skip or a fatal failure in SetUp).
inline void make_site(ArchiveSite &site, Engine engine)
{
    site.engine = engine;
    if (engine == Engine::Sqlite) {
        site.url = site.dir.filePath(u"archive.sqlite"_s);
        return;
    }
    QString why;
    bool no_programs = false;
    site.server = shared_server(why, no_programs);
    if (no_programs)
        GTEST_SKIP() << why.toStdString();
    ASSERT_NE(site.server, nullptr) << why.toStdString();
    site.url = new_database(*site.server, why);
    ASSERT_FALSE(site.url.isEmpty()) << why.toStdString();
    site.database = site.url.section(u'/', -1);
}

// A test on one engine.
class OnEngine : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { make_site(site, GetParam()); }
    ArchiveSite site;
};

// A table of cases, each on both engines.
template <typename Row> class EngineCase : public testing::TestWithParam<std::tuple<Engine, Row>> {
protected:
    void SetUp() override { make_site(site, std::get<0>(this->GetParam())); }
    Engine engine() const { return std::get<0>(this->GetParam()); }
    const Row &row() const { return std::get<1>(this->GetParam()); }
    ArchiveSite site;
};

inline std::string engine_test_name(const testing::TestParamInfo<Engine> &param_info)
{
    return engine_name(param_info.param);
}

} // namespace viloris::testing_support
