// The atomic write and the file-name rules where only Windows shows them:
// names it reserves or forbids, a protocol held open by a PDF viewer, drives.
#include "platform/file_io.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <windows.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct NameCase {
    const char *name;
    QString file_name;
    QString reason; // empty: the name is allowed
};
VILORIS_PRINT_CASE_NAME(NameCase)

class WindowsFileNames : public testing::TestWithParam<NameCase> {};

TEST_P(WindowsFileNames, AreRefusedWithAReasonAndNothingIsWritten)
{
    const NameCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(c.file_name);
    EXPECT_EQ(file_name_refusal(path).value_or(QString()), c.reason);
    const Result<void> outcome = write_file_atomically(path, "%PDF-1.4"_ba);
    EXPECT_EQ(outcome.has_value(), c.reason.isEmpty()) << outcome.error().text.toStdString();
    if (!c.reason.isEmpty()) {
        EXPECT_EQ(outcome.error().text, c.reason);
    }
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(left.size(), c.reason.isEmpty() ? 1 : 0) << left.join(u", "_s).toStdString();
}

const QString kDevice = u"имя «%1» в Windows означает устройство, а не файл"_s;
const QString kSign = u"имя файла содержит знак «%1», недопустимый в Windows"_s;
const QString kTrailing = u"имя файла оканчивается точкой или пробелом, что недопустимо в Windows"_s;

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsFileNames,
    testing::Values(
        // A protocol "saved" as nul.pdf would go to the null device: lost, yet reported as saved.
        NameCase{"nul_with_extension", u"nul.pdf"_s, kDevice.arg(u"nul.pdf"_s)},
        NameCase{"con_upper", u"CON"_s, kDevice.arg(u"CON"_s)},
        NameCase{"aux_two_extensions", u"Aux.results.csv"_s, kDevice.arg(u"Aux.results.csv"_s)},
        NameCase{"com_port", u"com1.pdf"_s, kDevice.arg(u"com1.pdf"_s)},
        NameCase{"lpt_port", u"LPT9.pdf"_s, kDevice.arg(u"LPT9.pdf"_s)},
        NameCase{"space_before_extension", u"NUL .pdf"_s, kDevice.arg(u"NUL .pdf"_s)},
        NameCase{"question_mark", u"протокол?.pdf"_s, kSign.arg(u"?"_s)},
        NameCase{"colon", u"12:30.pdf"_s, kSign.arg(u":"_s)},
        NameCase{"quote", u"\"a\".pdf"_s, kSign.arg(u"\""_s)},
        NameCase{"star", u"*.pdf"_s, kSign.arg(u"*"_s)}, NameCase{"angle", u"a<b.pdf"_s, kSign.arg(u"<"_s)},
        NameCase{"pipe", u"a|b.pdf"_s, kSign.arg(u"|"_s)},
        NameCase{"control_character", u"a\tb.pdf"_s,
                 u"имя файла содержит управляющий знак, недопустимый в Windows"_s},
        NameCase{"trailing_dot", u"protocol."_s, kTrailing},
        NameCase{"trailing_space", u"protocol.pdf "_s, kTrailing},
        // Names that only look like devices are ordinary files.
        NameCase{"console_is_a_file", u"console.pdf"_s, QString()},
        NameCase{"com10_is_a_file", u"COM10.pdf"_s, QString()},
        NameCase{"cyrillic", u"Смирнова Анна Петровна 1950.pdf"_s, QString()}));

TEST(AtomicWriteOnWindows, AProtocolHeldOpenByAViewerStaysWholeAndTheWriteFails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"protocol.pdf"_s);
    ASSERT_TRUE(write_file_atomically(path, "old protocol"_ba).has_value());
    // PDF viewers keep the file open for reading and refuse to let it be
    // replaced or deleted while it is shown.
    const HANDLE viewer =
        ::CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ, FILE_SHARE_READ,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    const Result<void> outcome = write_file_atomically(path, "new protocol"_ba);
    ::CloseHandle(viewer);
    EXPECT_FALSE(outcome.has_value());
    EXPECT_FALSE(outcome.error().text.isEmpty());
    EXPECT_EQ(contents(path), "old protocol"_ba);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // Once the viewer is closed the same save goes through.
    EXPECT_TRUE(write_file_atomically(path, "new protocol"_ba).has_value());
    EXPECT_EQ(contents(path), "new protocol"_ba);
}

TEST(DrivesOnWindows, OnlyALetterAndAColonIsABareDrive)
{
    EXPECT_TRUE(is_bare_drive(u"C:"));
    EXPECT_TRUE(is_bare_drive(u"z:"));
    EXPECT_FALSE(is_bare_drive(u"C:/"));
    EXPECT_FALSE(is_bare_drive(u"CC:"));
    EXPECT_FALSE(is_bare_drive(u"1:"));
    EXPECT_FALSE(is_bare_drive(u"Д:"));
}

} // namespace
