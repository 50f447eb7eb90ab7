// The archive on a real PostgreSQL server: the roles an administrator sets
// up (the owner creates the schema, the everyday role may only SELECT and
// INSERT), what opening refuses there, and a server that goes away between
// two records.
#include "archive/archive_sql.h"
#include "archive/run_archive.h"
#include "archive_engines.h"
#include "archive_fixtures.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;
using namespace viloris::testing_support;

namespace {

class PostgresArchive : public testing::Test {
protected:
    void SetUp() override { make_site(site, Engine::Postgresql); }

    void admin_sql(const QString &statement, const QString &database) const
    {
        QString why;
        ASSERT_TRUE(site.server->sql(statement, why, database)) << why.toStdString();
    }

    QString url_as(const QString &role, const QString &database) const
    {
        return u"postgresql://%1@%2:%3/%4"_s.arg(role, site.server->host())
            .arg(site.server->port())
            .arg(database);
    }

    ArchiveSite site;
};

// A statement run by `role` through Qt SQL: the server's answer, empty when
// it was carried out.
QString run_as(const QString &url, const QString &statement)
{
    const QUrl parsed(url);
    QString answer;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QPSQL"_s, u"as-role"_s);
        database.setHostName(parsed.host());
        database.setPort(parsed.port());
        database.setUserName(parsed.userName());
        database.setDatabaseName(parsed.path().mid(1));
        if (!database.open()) {
            answer = database.lastError().text();
        } else {
            QSqlQuery query(database);
            if (!query.exec(statement))
                answer = query.lastError().databaseText();
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(u"as-role"_s);
    return answer;
}

// The administrator's set-up as docs/archive.md gives it: the owner role
// holds the schema and creates the tables on the program's first opening;
// the writer may use the schema and only read and add rows, now and in
// tables the owner adds later.
void set_up_roles(const PostgresArchive &test, const ArchiveSite &site, const QString &database)
{
    QString why;
    for (const QString &statement :
         // The roles are the server's, not the database's: a server given
         // to the whole test program (under Wine) has them from the test
         // before.
         {u"DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'viloris_owner') THEN "
          u"CREATE ROLE viloris_owner LOGIN; END IF; END $$"_s,
          u"DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'viloris_writer') THEN "
          u"CREATE ROLE viloris_writer LOGIN; END IF; END $$"_s,
          u"CREATE DATABASE %1 OWNER viloris_owner"_s.arg(database),
          u"REVOKE ALL ON DATABASE %1 FROM PUBLIC"_s.arg(database),
          u"GRANT CONNECT ON DATABASE %1 TO viloris_writer"_s.arg(database)})
        ASSERT_TRUE(site.server->sql(statement, why)) << why.toStdString();
    ASSERT_TRUE(site.server->sql(u"REVOKE CREATE ON SCHEMA public FROM PUBLIC; "
                                 u"CREATE SCHEMA viloris AUTHORIZATION viloris_owner; "
                                 u"ALTER ROLE viloris_owner IN DATABASE %1 SET search_path = viloris; "
                                 u"ALTER ROLE viloris_writer IN DATABASE %1 SET search_path = viloris; "
                                 u"GRANT USAGE ON SCHEMA viloris TO viloris_writer; "
                                 u"ALTER DEFAULT PRIVILEGES FOR ROLE viloris_owner IN SCHEMA viloris "
                                 u"GRANT SELECT, INSERT ON TABLES TO viloris_writer"_s.arg(database),
                                 why, database))
        << why.toStdString();
    (void)test;
}

TEST_F(PostgresArchive, TheWriterRecordsAndReadsButCannotChangeOrDelete)
{
    set_up_roles(*this, site, u"lab"_s);
    // The writer cannot create the archive in the empty schema...
    const Result<RunArchive> too_early = RunArchive::open(url_as(u"viloris_writer"_s, u"lab"_s));
    ASSERT_FALSE(too_early.has_value());
    EXPECT_TRUE(too_early.error().text.startsWith(
        u"Архив «%1» не открыт: "_s.arg(url_as(u"viloris_writer"_s, u"lab"_s))))
        << too_early.error().text.toStdString();
    // ...the owner does, on its first opening.
    {
        RunArchive owner = RunArchive::open(url_as(u"viloris_owner"_s, u"lab"_s)).value();
        record_fixture(owner, u"cli_passing.txt"_s);
    }
    admin_sql(u"GRANT SELECT, INSERT ON ALL TABLES IN SCHEMA viloris TO viloris_writer"_s, u"lab"_s);

    const QString writer_url = url_as(u"viloris_writer"_s, u"lab"_s);
    Result<RunArchive> opened = RunArchive::open(writer_url);
    ASSERT_TRUE(opened.has_value()) << opened.error().text.toStdString();
    RunArchive writer = std::move(*opened);
    EXPECT_EQ(record_fixture(writer, u"abi7500_run.csv"_s), 2);
    const ProtocolRecord protocol{ProtocolKind::AllSamples, u"/p.pdf"_s, u"Иванова"_s, u"15.12.2026"_s,
                                  u"00"_s};
    EXPECT_EQ(writer.record_protocol(2, protocol, fixed_context()), Result<qint64>(3));
    EXPECT_EQ(writer.list_runs()->size(), 2);
    EXPECT_EQ(writer.sample_history(u"Иванов И.И."_s)->size(), 2);
    const ChainReport chain = writer.verify_chain().value();
    EXPECT_EQ(chain.records, 3);
    EXPECT_TRUE(chain.whole());

    // Nothing the writer may do changes or removes a record.
    struct Forbidden {
        QString statement;
        QString table;
    };
    for (const Forbidden &forbidden :
         {Forbidden{u"UPDATE wells SET call_text = 'TT' WHERE run_id = 1"_s, u"wells"_s},
          Forbidden{u"UPDATE runs SET last_error = 0"_s, u"runs"_s},
          Forbidden{u"DELETE FROM protocols"_s, u"protocols"_s},
          Forbidden{u"DELETE FROM runs WHERE id = 2"_s, u"runs"_s},
          Forbidden{u"TRUNCATE run_targets"_s, u"run_targets"_s},
          Forbidden{u"DROP TABLE wells"_s, u"wells"_s},
          Forbidden{u"UPDATE schema_version SET version = 2"_s, u"schema_version"_s},
          Forbidden{u"UPDATE run_interpretations SET knowledge_base = '9.9'"_s, u"run_interpretations"_s},
          Forbidden{u"DELETE FROM run_interpretations WHERE run_id = 2"_s, u"run_interpretations"_s}}) {
        const QString answer = run_as(writer_url, forbidden.statement);
        EXPECT_TRUE(answer.contains(u"permission denied for table "_s + forbidden.table) ||
                    answer.contains(u"must be owner of table "_s + forbidden.table))
            << forbidden.statement.toStdString() << ": " << answer.toStdString();
    }
    // An interpretation goes in only with its run: one added by hand to a
    // run recorded before is refused by the owner's trigger.
    const QString by_hand =
        run_as(writer_url,
               u"INSERT INTO run_interpretations (run_id, run_record_hash, knowledge_base, interpretation, "
               u"interpretation_sha256) SELECT id, record_hash, '9.9', interpretation, interpretation_sha256 "
               u"FROM runs JOIN run_interpretations ON run_id = id WHERE id = 2"_s);
    EXPECT_TRUE(
        by_hand.contains(u"интерпретация анализа № 2 не записана: её записывают только вместе с анализом"_s))
        << by_hand.toStdString();
    EXPECT_EQ(writer.run(2)->interpretation->knowledge_base, builtin_knowledge_base().version);
    // So also in a session of that role of the test's own.
    QString why;
    EXPECT_FALSE(site.server->sql(u"DELETE FROM wells"_s, why, u"lab"_s, u"viloris_writer"_s));
    EXPECT_TRUE(why.contains(u"permission denied for table wells"_s)) << why.toStdString();
    // The records are as they were.
    const ChainReport after = writer.verify_chain().value();
    EXPECT_EQ(after.records, 3);
    EXPECT_TRUE(after.whole());
}

// A delivery goes in only through the program: the everyday role's INSERT
// by hand is refused by the owner's trigger, the program's, as that role,
// goes in stamped with it; neither it nor the owner's rows change.
TEST_F(PostgresArchive, TheWriterRecordsDeliveriesOnlyThroughTheProgram)
{
    set_up_roles(*this, site, u"sent"_s);
    {
        RunArchive owner = RunArchive::open(url_as(u"viloris_owner"_s, u"sent"_s)).value();
        record_fixture(owner, u"cli_passing.txt"_s);
    }
    const QString writer_url = url_as(u"viloris_writer"_s, u"sent"_s);
    RunArchive writer = RunArchive::open(writer_url).value();
    const QString hash = writer.run(1)->record_hash;
    const DeliveryRecord sent{u"hl7v2"_s,          u"VILORIS-1"_s,    u"mllp"_s,
                              u"127.0.0.1:2575"_s, QString(64, u'a'), u"AA"_s};
    EXPECT_EQ(writer.record_delivery(1, hash, sent), Result<qint64>(1));
    const QString by_hand =
        run_as(writer_url,
               u"INSERT INTO deliveries (id, run_id, run_record_hash, format, document, channel, "
               u"destination, sha256, ack_code, stamped_at, db_user, client_addr) VALUES (2, 1, '%1', "
               u"'vcf', 'x.vcf', 'folder', '/tmp', 'aa', NULL, 'x', 'viloris_writer', 'local')"_s.arg(hash));
    EXPECT_TRUE(by_hand.contains(u"доставка анализа № 1 не записана: доставки записывает только программа"_s))
        << by_hand.toStdString();
    for (const QString &statement :
         {u"UPDATE deliveries SET ack_code = 'AE'"_s, u"DELETE FROM deliveries"_s}) {
        const QString answer = run_as(writer_url, statement);
        EXPECT_TRUE(answer.contains(u"permission denied for table deliveries"_s))
            << statement.toStdString() << ": " << answer.toStdString();
    }
    const QList<StoredDelivery> deliveries = writer.deliveries_of_run(1).value();
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_EQ(deliveries[0].delivery, sent);
    EXPECT_EQ(deliveries[0].stamp.db_user, u"viloris_writer"_s);
}

// What opening refuses on a server, leaving the database as it was.
// The everyday role, by hand, as an insider with the program's password
// file would: every row it adds must follow the chain's head and carry the
// server's own time, role and address, and a row that does is its own.
TEST_F(PostgresArchive, TheServerStampsEveryRecordAndRefusesForgedOnes)
{
    set_up_roles(*this, site, u"stamps"_s);
    {
        RunArchive owner = RunArchive::open(url_as(u"viloris_owner"_s, u"stamps"_s)).value();
        record_fixture(owner, u"cli_passing.txt"_s);
    }
    admin_sql(u"GRANT SELECT, INSERT ON ALL TABLES IN SCHEMA viloris TO viloris_writer"_s, u"stamps"_s);
    const QString writer_url = url_as(u"viloris_writer"_s, u"stamps"_s);
    RunArchive writer = RunArchive::open(writer_url).value();
    ASSERT_EQ(record_fixture(writer, u"abi7500_run.csv"_s), 2);
    const StoredRun recorded = writer.run(2).value();
    ASSERT_TRUE(recorded.stamp.has_value());
    EXPECT_EQ(recorded.stamp->db_user, u"viloris_writer"_s) << "the server's role, not the OS user";
    EXPECT_FALSE(recorded.stamp->client.isEmpty());
    EXPECT_TRUE(writer.verify_chain()->whole());

    // A copy of run 2 as the next record, with what the insider chooses.
    const QString head_hash = recorded.record_hash;
    const QString now = u"to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"_s;
    const QString client = u"coalesce(host(inet_client_addr()), 'local')"_s;
    const auto forged = [&](const QString &id, const QString &previous, const QString &stamped_at,
                            const QString &user) {
        return u"INSERT INTO runs (id, recorded_at, workstation, os_user, program_version, export_name, "
               u"export_path, export_sha256, export_bytes, instrument, last_error, previous_hash, "
               u"record_hash, "
               u"stamped_at, db_user, client_addr) SELECT %1, '2026-01-01T08:00:00.000Z', workstation, "
               u"'ivanova', program_version, export_name, export_path, export_sha256, export_bytes, "
               u"instrument, last_error, %2, 'by hand', %3, %4, %5 FROM runs WHERE id = 2"_s.arg(
                   id, previous, stamped_at, user, client);
    };
    const QString head = u"'"_s + head_hash + u"'"_s;
    struct Forgery {
        const char *what;
        QString statement;
        QString answer; // a part of the server's refusal
    };
    for (const Forgery &forgery : {
             Forgery{"a back-dated stamp",
                     forged(u"3"_s, head, u"'2026-01-01T08:00:00.000Z'"_s, u"session_user"_s),
                     u"время, пользователь и адрес записи ставит сервер"_s},
             Forgery{"another role's name", forged(u"3"_s, head, now, u"'viloris_owner'"_s),
                     u"время, пользователь и адрес записи ставит сервер"_s},
             Forgery{"a link to an older record", forged(u"3"_s, u"previous_hash"_s, now, u"session_user"_s),
                     u"не продолжает цепочку"_s},
             Forgery{"a number past the head", forged(u"7"_s, head, now, u"session_user"_s),
                     u"не продолжает цепочку"_s},
         }) {
        const QString answer = run_as(writer_url, forgery.statement);
        EXPECT_TRUE(answer.contains(forgery.answer)) << forgery.what << ": " << answer.toStdString();
    }
    EXPECT_EQ(writer.list_runs()->size(), 2) << "nothing forged went in";

    // One that follows the head with the server's stamp goes in, as the
    // everyday role's at the server's time, and its hand-made hash is
    // reported.
    EXPECT_EQ(run_as(writer_url, forged(u"3"_s, head, now, u"session_user"_s)), QString());
    const StoredRun by_hand = writer.run(3).value();
    ASSERT_TRUE(by_hand.stamp.has_value());
    EXPECT_EQ(by_hand.stamp->db_user, u"viloris_writer"_s);
    EXPECT_GT(by_hand.stamp->at, recorded.stamp->at);
    const ChainReport chain = writer.verify_chain().value();
    ASSERT_EQ(chain.breaks.size(), 1);
    EXPECT_EQ(chain.breaks[0].record_id, 3);
}

TEST_F(PostgresArchive, ANewerSchemaIsRefusedAndLeftAsItWas)
{
    {
        RunArchive archive = site.open();
        record_fixture(archive, u"cli_passing.txt"_s);
    }
    site.tamper({u"UPDATE schema_version SET version = 8"_s});
    const Result<RunArchive> archive = RunArchive::open(site.url);
    ASSERT_FALSE(archive.has_value());
    EXPECT_EQ(
        archive.error().text,
        u"Архив создан более новой версией программы (схема 8); эта версия знает схему 7. Архив не изменён."_s);
    site.tamper({u"UPDATE schema_version SET version = 7"_s});
    EXPECT_EQ(site.open().list_runs()->size(), 1);
}

TEST_F(PostgresArchive, AnotherProgramsDatabaseAndAMissingTableAreRefused)
{
    site.tamper({u"CREATE TABLE patients (name TEXT)"_s});
    const Result<RunArchive> foreign = RunArchive::open(site.url);
    ASSERT_FALSE(foreign.has_value());
    EXPECT_EQ(foreign.error().text,
              u"База «%1» не является архивом программы (в ней есть таблицы, но нет таблицы schema_version); "
              u"база не изменена."_s.arg(site.url));

    QString why;
    const QString url = new_database(*site.server, why);
    ASSERT_FALSE(url.isEmpty()) << why.toStdString();
    {
        RunArchive archive = RunArchive::open(url).value();
        record_fixture(archive, u"cli_passing.txt"_s);
    }
    ASSERT_TRUE(site.server->sql(u"DROP TABLE protocols"_s, why, url.section(u'/', -1))) << why.toStdString();
    const Result<RunArchive> damaged = RunArchive::open(url);
    ASSERT_FALSE(damaged.has_value());
    EXPECT_EQ(damaged.error().text,
              u"Архив «%1» на сервере повреждён (нет таблицы protocols); архив не изменён. "
              u"Восстановите базу из резервной копии."_s.arg(url));
}

TEST_F(PostgresArchive, AServerThatDoesNotAnswerIsAnErrorWithItsReason)
{
    const QString url = u"postgresql://viloris_admin@127.0.0.1:1/nowhere?connect_timeout=2"_s;
    const Result<RunArchive> archive = RunArchive::open(url);
    ASSERT_FALSE(archive.has_value());
    EXPECT_TRUE(archive.error().text.startsWith(u"Архив «%1» не открыт: "_s.arg(url)))
        << archive.error().text.toStdString();
    EXPECT_GT(archive.error().text.size(), u"Архив «%1» не открыт: "_s.arg(url).size());
}

// The application names the server sees for connections to `database`,
// asked as the superuser on a connection of the test's own.
QStringList application_names(const ArchiveSite &site, const QString &database)
{
    QStringList names;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(u"QPSQL"_s, u"activity"_s);
        admin.setHostName(site.server->host());
        admin.setPort(site.server->port());
        admin.setUserName(test::TestPostgresServer::SUPERUSER);
        admin.setDatabaseName(u"postgres"_s);
        EXPECT_TRUE(admin.open()) << admin.lastError().text().toStdString();
        {
            QSqlQuery query(admin);
            query.prepare(u"SELECT application_name FROM pg_stat_activity WHERE datname = ?"_s);
            query.addBindValue(database);
            EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
            while (query.next())
                names.append(query.value(0).toString());
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(u"activity"_s);
    return names;
}

// What an insider could write into a workstation's archive URL to bend its
// connection: another keyword inside a value, behind a space, a tab or a
// newline. A quoted value reaches the server whole; a control character is
// refused before any connection is made.
struct ConnectionCase {
    const char *name;
    QString user;  // percent-encoded; empty: the superuser
    QString query; // after '?'
    // Opens, and the server sees this application_name.
    std::optional<QString> application_name;
    // Else refused: the exact text (%1 the URL), or, when the server's
    // own words follow, what the refusal must contain.
    QString refusal;
    bool server_words = false;
};
VILORIS_PRINT_CASE_NAME(ConnectionCase)

class ConnectionOptions : public testing::TestWithParam<ConnectionCase> {
protected:
    void SetUp() override { make_site(site, Engine::Postgresql); }
    ArchiveSite site;
};

const QString kControlRefusal =
    u"Адрес архива не принят: %1 содержит управляющий знак (%2). Такой знак мог бы изменить другие параметры "
    u"соединения; уберите его из адреса."_s;

TEST_P(ConnectionOptions, CannotBeBent)
{
    const ConnectionCase &c = GetParam();
    QString url = site.url + u'?' + c.query;
    if (!c.user.isEmpty())
        url.replace(u"//%1@"_s.arg(test::TestPostgresServer::SUPERUSER), u"//%1@"_s.arg(c.user));
    const Result<RunArchive> archive = RunArchive::open(url);
    if (c.application_name) {
        ASSERT_TRUE(archive.has_value()) << archive.error().text.toStdString();
        EXPECT_EQ(application_names(site, site.database), QStringList{*c.application_name});
        return;
    }
    ASSERT_FALSE(archive.has_value());
    if (c.server_words) {
        EXPECT_TRUE(archive.error().text.startsWith(u"Архив «%1» не открыт: "_s.arg(url)))
            << archive.error().text.toStdString();
        EXPECT_TRUE(archive.error().text.contains(c.refusal)) << archive.error().text.toStdString();
    } else {
        EXPECT_EQ(archive.error().text, c.refusal);
    }
    EXPECT_EQ(application_names(site, site.database), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionOptions,
    testing::Values(
        // "host=" and "port=" behind a space stay in the application name:
        // the connection goes where the URL says.
        ConnectionCase{"keywords_behind_a_space",
                       {},
                       u"application_name=x%20host%3D10.255.255.1%20port%3D1"_s,
                       u"x host=10.255.255.1 port=1"_s,
                       {}},
        // Quotes and backslashes are escaped, not ended.
        ConnectionCase{"quote_and_backslash",
                       {},
                       u"application_name=it%27s%5C%27%20sslmode%3Ddisable"_s,
                       u"it's\\' sslmode=disable"_s,
                       {}},
        // TLS that is required stays required: the test server has none, so
        // the connection must fail, and "sslmode=disable" in the
        // application name must not turn TLS off.
        ConnectionCase{"tls_not_turned_off_by_a_value",
                       {},
                       u"sslmode=require&application_name=x%20sslmode%3Ddisable"_s,
                       std::nullopt,
                       u"server does not support SSL"_s,
                       true},
        // A tab or a newline before the keyword: refused before connecting.
        ConnectionCase{"tab_before_sslmode",
                       {},
                       u"sslmode=verify-full&application_name=x%09sslmode%3Ddisable"_s,
                       std::nullopt,
                       kControlRefusal.arg(u"значение параметра «application_name»"_s, u"U+0009"_s)},
        ConnectionCase{"newline_before_host",
                       {},
                       u"application_name=x%0Ahost%3D10.255.255.1"_s,
                       std::nullopt,
                       kControlRefusal.arg(u"значение параметра «application_name»"_s, u"U+000A"_s)},
        ConnectionCase{"newline_in_the_user", u"viloris_admin%0Ahost%3D10.255.255.1"_s,
                       u"application_name=x"_s, std::nullopt,
                       kControlRefusal.arg(u"имя пользователя"_s, u"U+000A"_s)}),
    [](const testing::TestParamInfo<ConnectionCase> &param_info) {
        return std::string(param_info.param.name);
    });

// How the tests' SQL text is cut into the statements sent one by one.
struct SplitCase {
    const char *name;
    QString text;
    QStringList statements;
};

class SplitStatements : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitStatements, CutsAtSemicolonsOutsideQuotes)
{
    EXPECT_EQ(test::TestPostgresServer::split_statements(GetParam().text), GetParam().statements);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitStatements,
    testing::Values(
        // One statement, with or without a closing semicolon.
        SplitCase{"one", u"SELECT 1"_s, {u"SELECT 1"_s}},
        SplitCase{"one_closed", u"SELECT 1;"_s, {u"SELECT 1"_s}},
        // Joined with "; " as tamper() joins them.
        SplitCase{
            "joined",
            u"SET session_replication_role = replica; DELETE FROM wells; DROP TABLE runs"_s,
            {u"SET session_replication_role = replica"_s, u"DELETE FROM wells"_s, u"DROP TABLE runs"_s}},
        // A DO block's body keeps its semicolons inside the dollar quotes.
        SplitCase{"dollar_quoted",
                  u"DO $$ BEGIN IF 1 < 5 THEN RAISE 'few'; END IF; END $$; SELECT 2"_s,
                  {u"DO $$ BEGIN IF 1 < 5 THEN RAISE 'few'; END IF; END $$"_s, u"SELECT 2"_s}},
        SplitCase{"tagged_dollar_quote",
                  u"SELECT $x$a; $$ b$x$; SELECT 3"_s,
                  {u"SELECT $x$a; $$ b$x$"_s, u"SELECT 3"_s}},
        // Semicolons in a string and in a quoted name, a doubled quote.
        SplitCase{"quoted",
                  u"INSERT INTO t VALUES ('a;b', 'it''s; x'); SELECT \"c;d\" FROM t"_s,
                  {u"INSERT INTO t VALUES ('a;b', 'it''s; x')"_s, u"SELECT \"c;d\" FROM t"_s}},
        // A parameter's "$1" is no quote; empty pieces are left out.
        SplitCase{"parameter", u"SELECT $1; ; SELECT $2"_s, {u"SELECT $1"_s, u"SELECT $2"_s}}),
    [](const testing::TestParamInfo<SplitCase> &param_info) { return std::string(param_info.param.name); });

// Another session holds the archive's write lock (a workstation stopped
// inside its transaction looks the same to the server): a record waits for
// it a few seconds, not for ever, and fails as busy, leaving nothing; once
// the lock is let go, the record goes in as the next link.
TEST_F(PostgresArchive, AHeldWriteLockHoldsARecordOnlyForTheLockTimeout)
{
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
        return;
    RunArchive archive = site.open();
    ASSERT_EQ(record_fixture(archive, u"cli_passing.txt"_s), 1);
    const QUrl parsed(site.url);
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(u"QPSQL"_s, u"lock-holder"_s);
        holder.setHostName(parsed.host());
        holder.setPort(parsed.port());
        holder.setUserName(parsed.userName());
        holder.setDatabaseName(parsed.path().mid(1));
        ASSERT_TRUE(holder.open()) << holder.lastError().text().toStdString();
        QSqlQuery lock(holder);
        ASSERT_TRUE(lock.exec(u"SELECT pg_advisory_lock(%1)"_s.arg(ARCHIVE_PG_WRITE_LOCK_KEY)));

        QElapsedTimer waited;
        waited.start();
        const Result<qint64> held =
            archive.record_run(analyze_export(fixture(u"abi7500_run.csv"_s)), fixed_context());
        ASSERT_FALSE(held.has_value());
        EXPECT_EQ(held.error().kind, ErrorKind::Busy) << held.error().text.toStdString();
        EXPECT_LT(waited.elapsed(), 9000) << "the server's lock_timeout ended the wait";
        EXPECT_EQ(archive.list_runs()->size(), 1);

        ASSERT_TRUE(lock.exec(u"SELECT pg_advisory_unlock(%1)"_s.arg(ARCHIVE_PG_WRITE_LOCK_KEY)));
        holder.close();
    }
    QSqlDatabase::removeDatabase(u"lock-holder"_s);
    EXPECT_EQ(record_fixture(archive, u"abi7500_run.csv"_s), 2);
    EXPECT_TRUE(archive.verify_chain()->whole());
}

// The server stops between two records (its own server: the shared one
// stays up for the other tests). A server the test script gives cannot be
// stopped and started again from here.
TEST(PostgresServerStopped, TheRecordFailsWholeAndTheChainStaysWhole)
{
    if (test::TestPostgresServer::server_is_given())
        GTEST_SKIP() << "stops and restarts a server of its own, and the server in VILORIS_TEST_POSTGRESQL "
                        "belongs to the script that started it";
    if (!test::TestPostgresServer::programs())
        GTEST_SKIP() << "no PostgreSQL server programs under /usr/lib/postgresql";
    test::TestPostgresServer server;
    QString why;
    ASSERT_TRUE(server.start(why)) << why.toStdString();
    const QString url = new_database(server, why);
    ASSERT_FALSE(url.isEmpty()) << why.toStdString();
    {
        RunArchive archive = RunArchive::open(url).value();
        EXPECT_EQ(record_fixture(archive, u"cli_passing.txt"_s), 1);
        server.stop();
        const Result<qint64> lost =
            archive.record_run(analyze_export(fixture(u"abi7500_run.csv"_s)), fixed_context());
        ASSERT_FALSE(lost.has_value());
        EXPECT_TRUE(lost.error().text.startsWith(u"Ошибка архива: "_s)) << lost.error().text.toStdString();
        const Result<qint64> protocol = archive.record_protocol(
            1, {ProtocolKind::AllSamples, u"/p.pdf"_s, u"Иванова"_s, u"15.12.2026"_s, u"00"_s},
            fixed_context());
        ASSERT_FALSE(protocol.has_value());
        EXPECT_TRUE(protocol.error().text.startsWith(u"Ошибка архива: "_s))
            << protocol.error().text.toStdString();
    }
    ASSERT_TRUE(server.resume(why)) << why.toStdString();
    RunArchive archive = RunArchive::open(url).value();
    EXPECT_EQ(archive.list_runs()->size(), 1);
    EXPECT_TRUE(archive.protocols_of_run(1)->isEmpty());
    const ChainReport chain = archive.verify_chain().value();
    EXPECT_EQ(chain.records, 1);
    EXPECT_TRUE(chain.whole());
    // The failed run can be recorded again, as the next link.
    EXPECT_EQ(record_fixture(archive, u"abi7500_run.csv"_s), 2);
    EXPECT_TRUE(archive.verify_chain()->whole());
}

} // namespace
