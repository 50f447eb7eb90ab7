// A folder or file the user may not write: an error, never a crash, and
// nothing recorded. Permission bits do not bind root, so the work runs as
// "nobody" when the suite runs as root.
#include "archive/run_archive.h"
#include "archive_fixtures.h"
#include "import/without_root.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;
using namespace viloris::testing_support;

namespace {

const QFileDevice::Permissions kReadAndEnter = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther;

// A folder "nobody" can enter: the temporary folder's own is the owner's only.
struct SharedFolder {
    QTemporaryDir dir;
    QString folder = dir.filePath(u"shared"_s);
    SharedFolder()
    {
        QFile::setPermissions(dir.path(), kReadAndEnter | QFileDevice::WriteOwner);
        QDir().mkpath(folder);
    }
    ~SharedFolder() { QFile::setPermissions(folder, kReadAndEnter | QFileDevice::WriteOwner); }
};

TEST(ReadOnlyArchive, ANewArchiveInAReadOnlyFolderIsAnError)
{
    SharedFolder shared;
    ASSERT_TRUE(QFile::setPermissions(shared.folder, kReadAndEnter));
    const QString path = shared.folder + u"/archive.sqlite"_s;
    const std::optional<QByteArray> text = run_without_root([&] {
        const Result<RunArchive> archive = RunArchive::open(path);
        return archive ? QByteArray("opened") : archive.error().text.toUtf8();
    });
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(QString::fromUtf8(*text).startsWith(u"Архив «%1» не открыт: "_s.arg(path)))
        << text->toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ReadOnlyArchive, AnArchiveTheUserMayOnlyReadIsReadButNotWritten)
{
    SharedFolder shared;
    const QString path = shared.folder + u"/archive.sqlite"_s;
    {
        RunArchive archive = RunArchive::open(path).value();
        record_fixture(archive, u"cli_passing.txt"_s);
        // Journal back to DELETE: a reader of a WAL file needs to write its
        // shared-memory file beside it.
    }
    raw_sql(path, {u"PRAGMA journal_mode=DELETE"_s});
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(shared.folder, kReadAndEnter));
    const QByteArray before = file_bytes(path);
    const std::optional<QByteArray> text = run_without_root([&] {
        Result<RunArchive> archive = RunArchive::open(path);
        if (!archive)
            return archive.error().text.toUtf8();
        const Result<qint64> id =
            archive->record_run(analyze_export(fixture(u"abi7500_run.csv"_s)), fixed_context());
        return id ? QByteArray("recorded") : id.error().text.toUtf8();
    });
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(*text, QByteArray("recorded"));
    EXPECT_FALSE(text->isEmpty());
    EXPECT_EQ(file_bytes(path), before);
}

} // namespace
