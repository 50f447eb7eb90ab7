// The write of a new file into a folder another program watches, and the
// rename under it that never replaces a file.
#include "platform/file_io.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(RenameWithoutReplacing, MovesToAFreeNameAndRefusesATakenOne)
{
    QTemporaryDir dir;
    put(dir.filePath(u"a.part"_s), "new"_ba);
    put(dir.filePath(u"taken.hl7"_s), "the LIS's copy"_ba);

    const Result<void> refused =
        rename_without_replacing(dir.filePath(u"a.part"_s), dir.filePath(u"taken.hl7"_s));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, ErrorKind::Exists);
    EXPECT_EQ(contents(dir.filePath(u"taken.hl7"_s)), "the LIS's copy"_ba);
    EXPECT_EQ(contents(dir.filePath(u"a.part"_s)), "new"_ba); // the source stays for the caller

    const Result<void> moved =
        rename_without_replacing(dir.filePath(u"a.part"_s), dir.filePath(u"free.hl7"_s));
    ASSERT_TRUE(moved.has_value()) << moved.error().text.toStdString();
    EXPECT_EQ(contents(dir.filePath(u"free.hl7"_s)), "new"_ba);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"a.part"_s)));
}

TEST(RenameWithoutReplacing, AMissingSourceFailsWithTheSystemsReason)
{
    QTemporaryDir dir;
    const Result<void> outcome =
        rename_without_replacing(dir.filePath(u"gone.part"_s), dir.filePath(u"x.hl7"_s));
    ASSERT_FALSE(outcome.has_value());
    EXPECT_NE(outcome.error().kind, ErrorKind::Exists);
    EXPECT_NE(outcome.error().number, 0);
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

TEST(PartialFileName, IsHiddenEndsInPartAndDiffersEachTime)
{
    const QString first = partial_file_name(u"S1.fhir.json"_s);
    const QString second = partial_file_name(u"S1.fhir.json"_s);
    EXPECT_TRUE(first.startsWith(u".S1.fhir.json."_s)) << first.toStdString();
    EXPECT_TRUE(is_partial_file_name(first));
    EXPECT_NE(first, second);
    EXPECT_FALSE(is_partial_file_name(u"S1.fhir.json"_s));
    EXPECT_FALSE(is_partial_file_name(u"run.part.hl7"_s));
}

TEST(WriteNewFile, WritesWholeAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    QByteArray bytes(2 * 1024 * 1024 + 3, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13 % 251);
    const Result<void> outcome = write_new_file(dir.path(), u"Образец 1.vcf"_s, bytes, FileAccess::OwnerOnly);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().text.toStdString();
    EXPECT_EQ(contents(dir.filePath(u"Образец 1.vcf"_s)), bytes);
    EXPECT_EQ(entries(dir.path()), QStringList{u"Образец 1.vcf"_s});
#ifndef _WIN32
    EXPECT_EQ(QFileInfo(dir.filePath(u"Образец 1.vcf"_s)).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther),
              QFileDevice::Permissions());
#endif
}

TEST(WriteNewFile, NeverReplacesAFileOrALinkAlreadyThere)
{
    QTemporaryDir dir;
    put(dir.filePath(u"run.hl7"_s), "sent yesterday"_ba);
    const Result<void> outcome = write_new_file(dir.path(), u"run.hl7"_s, "today"_ba);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, ErrorKind::Exists);
    EXPECT_EQ(contents(dir.filePath(u"run.hl7"_s)), "sent yesterday"_ba);
    EXPECT_EQ(entries(dir.path()), QStringList{u"run.hl7"_s});
#ifndef _WIN32
    // A dangling link: "exists" says no, the name is still taken.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(dir.filePath(u"link.hl7"_s)).constData()),
              0);
    const Result<void> linked = write_new_file(dir.path(), u"link.hl7"_s, "x"_ba);
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(linked.error().kind, ErrorKind::Exists);
    EXPECT_FALSE(QFileInfo::exists(u"/nonexistent/target"_s));
#endif
}

TEST(WriteNewFile, AMissingFolderWritesNothing)
{
    QTemporaryDir dir;
    const Result<void> missing = write_new_file(dir.filePath(u"gone"_s), u"a.hl7"_s, "x"_ba);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ErrorKind::Unreachable);
    EXPECT_EQ(missing.error().text, u"нет такой папки"_s);
}

} // namespace
