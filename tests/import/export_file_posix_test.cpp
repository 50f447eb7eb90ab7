// What reading an export does where only Linux can show it: permission bits
// (also when the suite runs as root), a folder, endless devices and FIFOs.
#include "import/export_file.h"

#include "qt_printers.h"
#include "without_root.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// Gives each test its own temporary folder, which is deleted together with the fixture, so files
// with the same name in different tests never meet.
class ReadExportFileOnLinux : public testing::Test {
protected:
    QString write_file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The local QFile closes on return and flushes its buffer, so the caller gets a path whose
        // bytes are already on disk.
        return path;
    }
    QTemporaryDir dir_;
};

// The expected errno also selects the setup in the test body: EISDIR and EACCES each have a branch
// there, and another value leaves the path of a file that was never created.
struct IoCase {
    const char *name;
    int expected_errno;
    const char *expected_text; // glibc's text in the C locale
};
VILORIS_PRINT_CASE_NAME(IoCase)

class ReadExportFileErrors : public ReadExportFileOnLinux, public testing::WithParamInterface<IoCase> {};

TEST_P(ReadExportFileErrors, GiveTheSystemsNumberAndText)
{
    const IoCase &c = GetParam();
    // The folder itself must not be what refuses the unprivileged reader.
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    QString path = dir_.filePath(u"gone.txt"_s);
    if (c.expected_errno == EISDIR)
        path = dir_.path();
    if (c.expected_errno == EACCES) {
        path = write_file(u"locked.txt"_s, "Well"_ba);
        // Mode 0 is set after the bytes are written, since the file could not be opened for
        // writing by an ordinary user afterwards. Root ignores these bits, which is why the read
        // below runs without root.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    }
    // The outcome is flattened into one byte string, so a single comparison covers success, number
    // and text. A locked file gives "failed|13|Permission denied"; had it been read, the string
    // would be "read 4 bytes" and could not match.
    const std::optional<QByteArray> seen = testing_support::run_without_root([&]() -> QByteArray {
        const Result<QByteArray> read = read_export_file(path);
        if (read)
            return "read " + QByteArray::number(read->size()) + " bytes";
        return "failed|" + QByteArray::number(read.error().number) + '|' + read.error().text.toUtf8();
    });
    ASSERT_TRUE(seen.has_value());
    const QByteArray expected = "failed|" + QByteArray::number(c.expected_errno) + '|' + c.expected_text;
    EXPECT_EQ(QString::fromUtf8(*seen), QString::fromUtf8(expected));
}

INSTANTIATE_TEST_SUITE_P(Failures, ReadExportFileErrors,
                         testing::Values(IoCase{"missing_file", ENOENT, "No such file or directory"},
                                         // open() succeeds on a directory; read() refuses it.
                                         IoCase{"directory", EISDIR, "Is a directory"},
                                         IoCase{"permission_denied", EACCES, "Permission denied"}));

TEST_F(ReadExportFileOnLinux, AnEndlessSourceStopsAtTheSizeLimit)
{
    // This device never reports an end of file, so the read can finish only through a limit on the
    // bytes taken in.
    const Result<QByteArray> read = read_export_file(u"/dev/zero"_s);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text, u"the file is too large"_s);
}

TEST_F(ReadExportFileOnLinux, AFifoWithoutWriterDoesNotBlock)
{
    const QString path = dir_.filePath(u"pipe.txt"_s);
    // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here.
    // Without a writer a read reports end of file at once, hence an empty success and not an
    // error.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const Result<QByteArray> read = read_export_file(path);
    ASSERT_TRUE(read) << read.error().text.toStdString();
    EXPECT_TRUE(read->isEmpty());
}

} // namespace
