#pragma once

// Helpers of the archive tests: fixtures read from tests/data, raw SQL on an
// archive file through a connection of its own (the way someone would
// tamper with it), and a file's bytes.

#include "analysis/run_outcome.h"
#include "archive/run_archive.h"
#include "pdf/classic_pdf.h"
#include "pdf/pdf_document_info.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace viloris::testing_support {

using Qt::Literals::StringLiterals::operator""_s;

inline QString fixture(const QString &name)
{
    return QStringLiteral(VILORIS_TEST_DATA_DIR) + u'/' + name;
}

inline QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline RecordContext fixed_context()
{
    return {QDateTime(QDate(2026, 12, 15), QTime(9, 30), Qt::UTC), u"lab-pc-1"_s, u"ivanova"_s, u"1.0"_s};
}

// Runs each statement on the file through a plain connection; the first
// failure is reported as a test failure.
inline void raw_sql(const QString &path, const QStringList &statements)
{
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"tamper"_s);
        database.setDatabaseName(path);
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        // Whoever has the file can switch the checks off (and some builds of
        // SQLite have them on by default, Debian's off): tampering does.
        ASSERT_TRUE(query.exec(u"PRAGMA foreign_keys=OFF"_s));
        for (const QString &sql : statements)
            ASSERT_TRUE(query.exec(sql))
                << sql.toStdString() << ": " << query.lastError().text().toStdString();
        query.finish();
        database.close();
    }
    QSqlDatabase::removeDatabase(u"tamper"_s);
}

// The context of a record this program queued on this workstation, at a
// fixed time `ms_after` milliseconds after 09:30 on 15 December 2026: a
// queue's entries are its own user's, made on its own workstation.
inline RecordContext queued_context(qint64 ms_after = 0)
{
    RecordContext context = current_record_context();
    context.recorded_at = QDateTime(QDate(2026, 12, 15), QTime(9, 30), Qt::UTC).addMSecs(ms_after);
    return context;
}

// Writes a protocol file at `path` as the program leaves one for the export
// of `export_sha256` (a PDF whose document information names the export by
// its SHA-256) and gives the record of it.
inline ProtocolRecord protocol_file(const QString &path, const QString &export_sha256,
                                    ProtocolKind kind = ProtocolKind::AllSamples)
{
    const QString keywords = export_trace_keywords(u"export.txt"_s, export_sha256.toLatin1());
    const QByteArray bytes =
        test::make_pdf({"<< /Subject (protocol) /Keywords (" + keywords.toLatin1() + ") >>",
                        "<< /Type /Catalog /Pages 3 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    return {kind, path, u"Сидорова"_s, u"2026-12-15"_s,
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())};
}

// The SHA-256 of an export fixture's bytes, as its runs record it.
inline QString fixture_sha256(const QString &name)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(file_bytes(fixture(name)), QCryptographicHash::Sha256).toHex());
}

inline qint64 record_fixture(RunArchive &archive, const QString &name)
{
    const Result<qint64> id = archive.record_run(analyze_export(fixture(name)), fixed_context());
    EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().text.toStdString());
    return id.value_or(0);
}

} // namespace viloris::testing_support
