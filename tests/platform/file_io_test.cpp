// The atomic write and the file-name rules, as every output file of Viloris
// uses them, on whichever system the suite runs.
#include "platform/file_io.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <optional>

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

// Making a symbolic link on Windows needs a privilege the test user
// rarely has; the Linux run covers the refusal, the Windows body is
// QFileInfo's.
#ifndef _WIN32
// A link another user planted at the output's name: neither the link's
// target nor the link is written, whether the target exists or not.
TEST(AtomicWrite, ALinkAtTheNameIsRefusedAndNotFollowed)
{
    const QString refusal = u"на месте файла символическая ссылка; по ссылке программа не пишет (её мог "
                            u"оставить другой пользователь). Удалите ссылку или выберите другое имя"_s;
    QTemporaryDir dir;
    const QString victim = dir.filePath(u"victim.txt"_s);
    ASSERT_TRUE(write_file_atomically(victim, "kept"_ba).has_value());
    for (const QString &target : {victim, dir.filePath(u"not-yet-there.pdf"_s)}) {
        const QString link = dir.filePath(u"protocol.pdf"_s);
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(target, link));
        const Result<void> outcome = write_file_atomically(link, "%PDF"_ba);
        ASSERT_FALSE(outcome.has_value()) << target.toStdString();
        EXPECT_EQ(outcome.error().text, refusal);
        EXPECT_EQ(outcome.error().kind, ErrorKind::Refused);
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    }
    EXPECT_EQ(contents(victim), "kept"_ba);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"not-yet-there.pdf"_s)));
    EXPECT_EQ(entries(dir.path()), (QStringList{u"protocol.pdf"_s, u"victim.txt"_s}));
}

// Whose a file is and who may write it, as the archive asks before it
// trusts a file's records.
TEST(ForeignFiles, AFileOthersMayWriteIsNamedWithItsMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"archive.sqlite"_s);
    ASSERT_TRUE(write_file_atomically(path, "x"_ba, FileAccess::OwnerOnly).has_value());
    const QString group = QFileInfo(path).group();
    const struct {
        mode_t mode;
        std::optional<QString> refusal;
    } cases[] = {
        {0600, std::nullopt},
        {0644, std::nullopt}, // others may read, not write
        {0620, u"в файл могут писать участники группы «%1» (права 0620)"_s.arg(group)},
        {0602, u"в файл может писать любой пользователь (права 0602)"_s},
        {0666, u"в файл может писать любой пользователь (права 0666)"_s},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        EXPECT_EQ(foreign_file_refusal(path), c.refusal) << c.mode;
    }
    EXPECT_EQ(foreign_file_refusal(dir.filePath(u"missing"_s)), std::nullopt);
    if (::geteuid() != 0)
        return;
    // Only root can give a file away.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    EXPECT_EQ(foreign_file_refusal(path),
              u"файл принадлежит пользователю «%1», а не вам («root»)"_s.arg(QFileInfo(path).owner()));
}
#endif

// Two names of one file, however they are spelt.
TEST(SameFile, ComparesTheFilesTheNamesResolveTo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"sub"_s));
    const QString run = dir.filePath(u"run.txt"_s);
    ASSERT_TRUE(write_file_atomically(run, "x"_ba).has_value());
    const QString other = dir.filePath(u"other.txt"_s);
    ASSERT_TRUE(write_file_atomically(other, "x"_ba).has_value());
    const auto in_dir = [&](const QString &name) -> QString { return dir.filePath(name); };
    EXPECT_TRUE(same_file(run, in_dir(u"sub/../run.txt"_s)));
    EXPECT_TRUE(same_file(run, in_dir(u"./run.txt"_s)));
    // Files not yet written, spelt two ways.
    EXPECT_TRUE(same_file(in_dir(u"new.pdf"_s), in_dir(u"sub/../new.pdf"_s)));
    EXPECT_TRUE(same_file(in_dir(u"no/such/x.pdf"_s), in_dir(u"no/such/../such/x.pdf"_s)));
    // Same bytes, another file; same name, another folder.
    EXPECT_FALSE(same_file(run, other));
    EXPECT_FALSE(same_file(run, in_dir(u"sub/run.txt"_s)));
#ifndef _WIN32
    ASSERT_TRUE(QFile::link(run, in_dir(u"sub/link.txt"_s)));
    EXPECT_TRUE(same_file(run, in_dir(u"sub/link.txt"_s)));
    // Linux names differ in case.
    EXPECT_FALSE(same_file(run, in_dir(u"RUN.txt"_s)));
#else
    EXPECT_TRUE(same_file(run, in_dir(u"RUN.TXT"_s)));
#endif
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
