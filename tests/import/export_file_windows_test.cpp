// What reading an export does where only Windows can show it: files another
// program holds locked, device names, drive letters, backslashes and UNC
// paths.
#include "import/export_file.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

#include <windows.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

QString write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST(ReadExportFileOnWindows, AFileHeldWithoutSharingGivesTheSystemsNumberAndText)
{
    QTemporaryDir dir;
    const QString path = write_file(dir.filePath(u"run.txt"_s), "Well"_ba);
    // The instrument software still writing the export holds it like this.
    const HANDLE holder =
        ::CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const Result<QByteArray> read = read_export_file(path);
    ::CloseHandle(holder);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().number, ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(read.error().text.isEmpty());
    EXPECT_FALSE(read.error().text.endsWith(u'.')) << read.error().text.toStdString();
    // Once the other program lets go, the same file reads.
    EXPECT_EQ(read_export_file(path).value_or(QByteArray()), "Well"_ba);
}

TEST(ReadExportFileOnWindows, AFolderIsRefusedByTheSystem)
{
    QTemporaryDir dir;
    const Result<QByteArray> read = read_export_file(dir.path());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().number, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(read.error().text.isEmpty());
}

TEST(ReadExportFileOnWindows, ReadingADeviceNeitherHangsNorFails)
{
    // NUL opens as a device, not a file: it reads as empty and the load
    // reports a file that is not an export.
    for (const QString &device : {u"NUL"_s, u"nul"_s}) {
        const Result<QByteArray> read = read_export_file(device);
        ASSERT_TRUE(read) << device.toStdString();
        EXPECT_TRUE(read->isEmpty()) << device.toStdString();
    }
    // The console reads as empty where the process has one; a process
    // without one (a service, a scheduled task, CI) cannot open it, and the
    // system says why. Either way the read returns at once.
    const Result<QByteArray> console = read_export_file(u"CON"_s);
    if (console)
        EXPECT_TRUE(console->isEmpty());
    else
        EXPECT_FALSE(console.error().text.isEmpty());
}

TEST(ReadExportFileOnWindows, BackslashesAndDriveLettersReadTheSameFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"Прогоны"_s));
    const QString path = write_file(dir.filePath(u"Прогоны/прогон 1.txt"_s), "A1\tFAM"_ba);
    const QString native = QDir::toNativeSeparators(path);
    ASSERT_TRUE(native.contains(u'\\'));
    EXPECT_EQ(read_export_file(native).value_or(QByteArray()), "A1\tFAM"_ba);
    EXPECT_EQ(read_export_file(path).value_or(QByteArray()), "A1\tFAM"_ba);
}

TEST(ReadExportFileOnWindows, APathLongerThanTheClassicLimitReads)
{
    QTemporaryDir dir;
    QString folder = dir.path();
    while (folder.size() < 300)
        folder += u"/папка с длинным именем для прогонов"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = write_file(folder + u"/run.txt"_s, "Well"_ba);
    ASSERT_GT(path.size(), MAX_PATH);
    EXPECT_EQ(read_export_file(path).value_or(QByteArray()), "Well"_ba);
    EXPECT_EQ(read_export_file(QDir::toNativeSeparators(path)).value_or(QByteArray()), "Well"_ba);
}

struct WindowsPathCase {
    const char *name;
    QString path;
    QString folder;
    QChar delimiter;
};
VILORIS_PRINT_CASE_NAME(WindowsPathCase)

class WindowsPaths : public testing::TestWithParam<WindowsPathCase> {};

TEST_P(WindowsPaths, GiveTheFolderAndTheDelimiter)
{
    EXPECT_EQ(load_directory(GetParam().path), GetParam().folder);
    EXPECT_EQ(choose_delimiter(GetParam().path), GetParam().delimiter);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsPaths,
    testing::Values(WindowsPathCase{"backslashes", u"C:\\Runs\\run.txt"_s, u"C:/Runs"_s, u'\t'},
                    WindowsPathCase{"forward_slashes", u"C:/Runs/run.csv"_s, u"C:/Runs"_s, u','},
                    // "C:" alone would be the drive's current folder, not its root.
                    WindowsPathCase{"drive_root_backslash", u"C:\\run.txt"_s, u"C:/"_s, u'\t'},
                    WindowsPathCase{"drive_root_slash", u"d:/run.txt"_s, u"d:/"_s, u'\t'},
                    WindowsPathCase{"unc", u"\\\\server\\share\\run.txt"_s, u"//server/share"_s, u'\t'},
                    WindowsPathCase{"cyrillic", u"C:\\Лаборатория\\Прогоны\\прогон.TXT"_s,
                                    u"C:/Лаборатория/Прогоны"_s, u'\t'},
                    // A dot in a folder name is no extension of the file.
                    WindowsPathCase{"dot_in_folder", u"C:\\exports.txt\\run"_s, u"C:/exports.txt"_s, u','},
                    WindowsPathCase{"leading_dot_name", u"C:\\runs\\.txt"_s, u"C:/runs"_s, u','},
                    // The last separator decides, of either kind; doubled ones are one.
                    WindowsPathCase{"mixed_separators", u"D:/Lab\\run12.pdf"_s, u"D:/Lab"_s, u','},
                    WindowsPathCase{"doubled_separator", u"C:\\Lab\\\\run12.txt"_s, u"C:/Lab"_s, u'\t'},
                    // "C:run.txt" lies in the drive's current folder: no folder part.
                    WindowsPathCase{"drive_relative_name", u"C:run12.txt"_s, u"./"_s, u'\t'}));

} // namespace
