#pragma once

// The archive's own helpers around Qt SQL, shared by its sources; no other
// layer includes this header (Qt SQL is linked privately).

#include "archive/run_archive.h"
#include "platform/result.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>

namespace viloris {

struct RunArchive::Connection {
    QString name; // the Qt SQL connection's name, unique in the process
    QString path;

    Connection(QString connection_name, QString file_path);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(name, false); }
};

// A failed statement: the engine's text, its code as the number and what
// kind of failure the code says (busy, unreachable, full, read-only...).
tl::unexpected<Error> sql_failure(const QSqlError &error);
// The kind of an SQLite result code (also an extended one).
ErrorKind sqlite_error_kind(int code);

// The key of the advisory lock that stands for the archive's write lock on
// PostgreSQL: every program that writes the archive must take the same one.
// ("VILO" in ASCII.)
inline constexpr qint64 ARCHIVE_PG_WRITE_LOCK_KEY = 0x56494C4F;

// Whether the connection is to a PostgreSQL server (else an SQLite file).
bool is_postgresql(const QSqlDatabase &database);

// The archive's tables: on PostgreSQL those of the schema the connection's
// search_path puts first.
Result<QStringList> table_names(const QSqlDatabase &database);

// Qt SQL binds a null QString as NULL; a text field of the archive is never
// NULL for an empty text (an unset USER is "", not unknown). Every bound
// text goes through here; an invalid QVariant stays the NULL it means.
QVariant bindable(const QVariant &value);

// Prepares `sql`, binds `values` in order to its "?" and runs it; the query
// is positioned before its first row.
Result<void> run_query(QSqlQuery &query, const QString &sql, std::initializer_list<QVariant> values = {});

// Runs statements that take no values (schema, transactions).
Result<void> run_statement(const QSqlDatabase &database, const QString &sql);

// Takes the write lock before anything is read, so that the record read as
// the chain's head is still the head when the new record is added: SQLite's
// BEGIN IMMEDIATE (Qt's transaction() issues a plain BEGIN, which takes the
// lock only at the first write and lets two writers read the same head);
// on PostgreSQL BEGIN and the archive's advisory lock, which waits for
// another connection's recording to commit.
Result<void> begin_write(const QSqlDatabase &database);
// A read transaction that sees one state of the archive throughout.
Result<void> begin_read(const QSqlDatabase &database);
Result<void> commit(const QSqlDatabase &database);
void roll_back(const QSqlDatabase &database);

// The chain's head over runs, protocols and the baselines in it; read
// under the write lock when a record is added.
Result<ChainHead> chain_head(const QSqlDatabase &database);
// The stamp of a record about to be added (RecordStamp), under the write
// lock.
Result<RecordStamp> stamp_now(const QSqlDatabase &database);
// A time as the archive stores it: UTC ISO-8601 with ms.
QString iso_time(const QDateTime &time);

// A call as the wells table stores it: its code (GenotypeCall's value, which
// never changes meaning) beside its text. A row without a code (a text this
// version does not write, so none could be filled in) is read as the call
// its text is, else as the no-call.
int call_code_value(GenotypeCall call);
GenotypeCall call_of_stored(const QVariant &code, const QString &target, const QString &text);

// The columns of a runs row in the order run_columns() selects them, and
// the run they give (without targets, wells or bytes).
QString run_columns();
RunSummary run_summary_of(const QSqlQuery &query);

} // namespace viloris
