// The atomic write and the file-name rules, as every output file of Viloris
// uses them, on whichever system the suite runs.
#include "platform/file_io.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so a test about
// emptiness has to check existence too.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and system entries are listed as well, so a temporary file left beside the target shows
// up whatever its attributes, and an untouched folder gives an empty list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST(AtomicWrite, WritesANewFileWhole)
{
    QTemporaryDir dir;
    QByteArray bytes(3 * 1024 * 1024 + 17, '\0');
    // Since 7 and 256 share no factor, each run of 256 bytes takes every byte value once, zero and
    // the line ends included. A write that stopped at a zero byte or translated line ends would
    // change the contents.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 256);
    const QString path = dir.filePath(u"Протокол Иванова.pdf"_s);
    const Result<void> outcome = write_file_atomically(path, bytes);
    EXPECT_TRUE(outcome.has_value()) << outcome.error().text.toStdString();
    EXPECT_EQ(contents(path), bytes);
    EXPECT_EQ(entries(dir.path()), QStringList{u"Протокол Иванова.pdf"_s}); // no temporary left
}

TEST(AtomicWrite, ReplacesAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"results.csv"_s);
    // The first text has to be the longer one: overwriting in place without truncation would leave
    // its tail behind the new text.
    ASSERT_TRUE(write_file_atomically(path, "old contents, longer than the new"_ba).has_value());
    const Result<void> outcome = write_file_atomically(path, "new"_ba);
    EXPECT_TRUE(outcome.has_value()) << outcome.error().text.toStdString();
    EXPECT_EQ(contents(path), "new"_ba);
    EXPECT_EQ(entries(dir.path()).size(), 1);
}

TEST(AtomicWrite, AnEmptyFileIsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"empty.csv"_s);
    EXPECT_TRUE(write_file_atomically(path, QByteArray()).has_value());
    // QFile reports size 0 for a missing file too, so the size check below proves something only
    // together with this one.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile(path).size(), 0);
}

TEST(AtomicWrite, AMissingFolderFailsWithAReasonAndLeavesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"нет такой папки/protocol.pdf"_s);
    const Result<void> outcome = write_file_atomically(path, "%PDF"_ba);
    EXPECT_FALSE(outcome.has_value());
    EXPECT_FALSE(outcome.error().text.isEmpty());
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

TEST(AtomicWrite, AFolderInThePlaceOfTheFileFailsAndStaysAFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"protocol.pdf"_s));
    const Result<void> outcome = write_file_atomically(dir.filePath(u"protocol.pdf"_s), "%PDF"_ba);
    EXPECT_FALSE(outcome.has_value());
    EXPECT_FALSE(outcome.error().text.isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath(u"protocol.pdf"_s)).isDir());
    EXPECT_EQ(entries(dir.path()), QStringList{u"protocol.pdf"_s});
}

TEST(FileNames, OrdinaryNamesAreAllowedEverywhere)
{
    // Whole paths go in, so the drive's colon and the slashes must not count as signs in the name.
    // Console, null, COM10 and LPT0 come close to device names and still pass.
    for (const QString &path :
         {u"protocol.pdf"_s, u"C:/Протоколы/Смирнова А.П. 2026-12-15.pdf"_s, u"/home/lab/results (1).csv"_s,
          u"run.v2.final.pdf"_s, u"Console.pdf"_s, u"null.pdf"_s, u"COM10.pdf"_s, u"LPT0.pdf"_s}) {
        EXPECT_EQ(file_name_refusal(path), std::nullopt) << path.toStdString();
    }
}

TEST(ErrorTexts, ReadLikeOneLineWithoutAFullStop)
{
    // 2 is "file not found" on both systems.
    const QString text = system_error_text(2);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.endsWith(u'.')) << text.toStdString();
    EXPECT_FALSE(text.contains(u'\n')) << text.toStdString();
    // Catches a trailing carriage return or space, which the line feed check lets through.
    EXPECT_EQ(text, text.trimmed());
}

} // namespace
