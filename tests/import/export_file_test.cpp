/*
 * Checks the steps around opening an export file: choosing the cell delimiter from the path,
 * finding the folder part of a path, and reading the bytes. The first two are tables of path
 * strings for which no files are created. The reading tests work on real files, which a fixture
 * writes into a temporary folder before read_export_file is called. They cover the content, the
 * error for a missing file and the size limit.
 */
#include "import/export_file.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

struct DelimiterCase {
    const char *name;
    QString path;
    QChar delimiter;
};
VILORIS_PRINT_CASE_NAME(DelimiterCase)

class DelimiterChoice : public testing::TestWithParam<DelimiterCase> {};

// Only the path is passed in, so the content of a file has no part in the choice.
TEST_P(DelimiterChoice, FollowsTheExtensionWithoutRegardToCase)
{
    EXPECT_EQ(choose_delimiter(GetParam().path), GetParam().delimiter);
}

// Of these extensions only txt, in upper or lower case, gives a tab; tsv and a missing or empty
// extension give a comma. Leading dots belong to the name, so "..txt" has no extension, while
// ".run.txt" has one.
INSTANTIATE_TEST_SUITE_P(Extensions, DelimiterChoice,
                         testing::Values(DelimiterCase{"csv", u"/data/run.csv"_s, u','},
                                         DelimiterCase{"csv_upper", u"/data/RUN.CSV"_s, u','},
                                         DelimiterCase{"csv_mixed", u"run.Csv"_s, u','},
                                         DelimiterCase{"txt", u"/data/run.txt"_s, u'\t'},
                                         DelimiterCase{"txt_upper", u"/data/RUN.TXT"_s, u'\t'},
                                         DelimiterCase{"tsv_is_comma", u"/data/run.tsv"_s, u','},
                                         DelimiterCase{"no_dot", u"/data/run"_s, u','},
                                         // A dot that only leads the name starts no extension.
                                         DelimiterCase{"leading_dot_txt", u"/data/.txt"_s, u','},
                                         DelimiterCase{"two_leading_dots", u"/data/..txt"_s, u','},
                                         DelimiterCase{"hidden_with_extension", u"/data/.run.txt"_s, u'\t'},
                                         // The last dot counts, and only in the file name.
                                         DelimiterCase{"last_dot_wins", u"run.txt.csv"_s, u','},
                                         DelimiterCase{"dot_in_folder_only", u"/data/exports.txt/run"_s,
                                                       u','},
                                         DelimiterCase{"trailing_dot", u"run.txt."_s, u','},
                                         DelimiterCase{"cyrillic_name", u"/данные/прогон 1.TxT"_s, u'\t'}));

struct FolderCase {
    const char *name;
    QString path;
    QString folder;
};
VILORIS_PRINT_CASE_NAME(FolderCase)

class LoadDirectory : public testing::TestWithParam<FolderCase> {};

#ifdef Q_OS_WIN
// On Windows a backslash separates folders as a slash does.
const FolderCase kBackslashInsideFolder{"backslash_inside_folder", u"/srv/a\\b/run.pdf"_s, u"/srv/a/b"_s};
#else
// On Linux a backslash is part of a name, not a separator.
const FolderCase kBackslashInsideFolder{"backslash_inside_folder", u"/srv/a\\b/run.pdf"_s, u"/srv/a\\b"_s};
#endif

// The folder is compared as text, so a slash left at its end would fail a case.
TEST_P(LoadDirectory, IsTheFolderPartOrTheCurrentFolder)
{
    EXPECT_EQ(load_directory(GetParam().path), GetParam().folder);
}

// Slashes at the end of the folder part are dropped, "/data//run.txt" giving "/data", unless the
// folder is nothing but slashes, as in "//". The name with a drive letter but no slash gives "./"
// on both systems, like a bare name.
INSTANTIATE_TEST_SUITE_P(Paths, LoadDirectory,
                         testing::Values(FolderCase{"absolute", u"/data/runs/run.txt"_s, u"/data/runs"_s},
                                         FolderCase{"relative", u"runs/run.txt"_s, u"runs"_s},
                                         FolderCase{"bare_name", u"run.txt"_s, u"./"_s},
                                         FolderCase{"root", u"/run.txt"_s, u"/"_s},
                                         FolderCase{"double_slash_dropped", u"/data//run.txt"_s, u"/data"_s},
                                         FolderCase{"double_root_kept", u"//run.txt"_s, u"//"_s},
                                         // The same folder serves the next save dialog.
                                         FolderCase{"protocol_folder", u"/home/lab/protocols/run12.pdf"_s,
                                                    u"/home/lab/protocols"_s},
                                         FolderCase{"no_extension", u"/tmp/protocol"_s, u"/tmp"_s},
                                         FolderCase{"cyrillic_folder", u"/home/лаборатория/протокол.pdf"_s,
                                                    u"/home/лаборатория"_s},
                                         kBackslashInsideFolder,
                                         FolderCase{"drive_relative_name", u"C:run12.pdf"_s, u"./"_s}));

// GoogleTest builds a new fixture object for each test, so tests never see each other's files.
class ReadExportFile : public testing::Test {
protected:
    // Returns the full path to hand to read_export_file. Folders inside the name must exist
    // already, since opening a file does not create them.
    QString write_file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes may still be buffered here; the QFile destructor closes the file on return, so
        // they are written out before the caller reads.
        file.write(bytes);
        return path;
    }
    // Deletes the folder and its files when the fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_F(ReadExportFile, ReadsTheWholeFileByteForByte)
{
    QByteArray bytes;
    // The values run from 0 to 250 and include zero, CR, LF and bytes above 127, so stopping at a
    // zero or translating line ends would show. A period of 251 does not divide a power-of-two
    // block size, so a lost or repeated block would show too.
    for (int i = 0; i < 200000; ++i)
        bytes.append(static_cast<char>(i % 251));
    const Result<QByteArray> read = read_export_file(write_file(u"run.txt"_s, bytes));
    // The test must stop here on failure, as the next line needs a value. The message after << is
    // evaluated only then, so error() is not asked of a successful result.
    ASSERT_TRUE(read) << read.error().text.toStdString();
    EXPECT_EQ(*read, bytes);
}

TEST_F(ReadExportFile, EmptyFileIsReadAsNothing)
{
    const Result<QByteArray> read = read_export_file(write_file(u"empty.txt"_s, QByteArray()));
    // An empty file is a success with no bytes, not an error.
    ASSERT_TRUE(read) << read.error().text.toStdString();
    EXPECT_TRUE(read->isEmpty());
}

TEST_F(ReadExportFile, AMissingFileGivesTheSystemsNumberAndText)
{
    // "File not found" is 2 on both systems: ENOENT and ERROR_FILE_NOT_FOUND.
    const Result<QByteArray> read = read_export_file(dir_.filePath(u"gone.txt"_s));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().number, 2);
    EXPECT_FALSE(read.error().text.isEmpty());
    // Windows ends its own message texts with a full stop and a line break; the reported text must
    // carry neither.
    EXPECT_FALSE(read.error().text.endsWith(u'.')) << read.error().text.toStdString();
    EXPECT_FALSE(read.error().text.contains(u'\n')) << read.error().text.toStdString();
}

TEST_F(ReadExportFile, CyrillicFolderAndFileNames)
{
    // The nested folders come first, or write_file could not open its file.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(u"Прогоны ПЦР/декабрь"_s));
    const QByteArray bytes = "Лунка\tФлуоресц.\n"_ba;
    const QString path = write_file(u"Прогоны ПЦР/декабрь/прогон №1.txt"_s, bytes);
    const Result<QByteArray> read = read_export_file(path);
    ASSERT_TRUE(read) << read.error().text.toStdString();
    EXPECT_EQ(*read, bytes);
}

TEST_F(ReadExportFile, RefusesAFileAboveTheSizeLimit)
{
    // The limit itself is allowed: a file of exactly MAX_EXPORT_FILE_BYTES is read, and one byte
    // more is refused.
    const QByteArray at_limit(MAX_EXPORT_FILE_BYTES, 'x');
    EXPECT_TRUE(read_export_file(write_file(u"at_limit.txt"_s, at_limit)).has_value());
    const Result<QByteArray> read = read_export_file(write_file(u"too_big.txt"_s, at_limit + 'x'));
    ASSERT_FALSE(read);
    // The number is 0 because no system call failed; the kind tells this refusal apart.
    EXPECT_EQ(read.error(), (Error{u"the file is too large"_s, 0, ErrorKind::TooLarge}));
}

} // namespace
