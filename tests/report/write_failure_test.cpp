// Protocol writes that the system refuses part-way: a file-size limit that
// makes it refuse every byte beyond a given count (available to any user), a
// full and a read-only file system (a small tmpfs, where the test may mount
// one) and a read-only protocol file. Every failure gives the system's
// reason, leaves no temporary file behind, and keeps an earlier protocol of
// the same name byte for byte.

#include "report/protocol_writer.h"

#include "import/without_root.h"
#include "report_fixtures.h"

#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::RunBuilder;

const QString OPERATOR = u"Сидорова А.А."_s;
const QString DATE = u"2026-12-15"_s;

using Writer = ProtocolWriter;

// A full set of CYP2C19 samples over two tables, and a second research set.
RunState plate_run()
{
    RunBuilder run;
    run.target(u"CYP2C19*2"_s).target(u"CYP2C19*3"_s).target(u"SLCO1B1T521C"_s);
    run.numbered_samples(40, u"CYP2C19*2"_s, GenotypeCall::Heterozygote);
    run.numbered_samples(40, u"SLCO1B1T521C"_s, GenotypeCall::Heterozygote);
    return run.state();
}

// The protocol already in the folder: another run, so that a half-written
// replacement could never pass for it.
RunState earlier_run()
{
    RunBuilder run;
    run.target(u"SLCO1B1T521C"_s).calls(u"Пациент-1"_s, u"SLCO1B1T521C"_s, {u"CC"_s});
    return run.state();
}

QByteArray read_all(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Writes the earlier protocol to `path` and gives its bytes.
QByteArray put_earlier_protocol(const QString &path)
{
    const Result<void> outcome = write_result_to_pdf(earlier_run(), path, OPERATOR, DATE);
    EXPECT_TRUE(outcome.has_value()) << outcome.error().text.toStdString();
    const QByteArray bytes = read_all(path);
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    return bytes;
}

// The size of the complete protocol `writer` makes of `state`.
qint64 protocol_size(Writer writer, const RunState &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"размер.pdf"_s);
    if (!writer(state, path, OPERATOR, DATE, std::nullopt).has_value())
        return -1;
    return QFileInfo(path).size();
}

// While alive, the process may not write a file beyond `bytes`; a write that
// would is refused with EFBIG instead of ending the process with SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, saved_handler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool active() const { return active_; }

private:
    rlimit saved_{};
    void (*saved_handler_)(int) = SIG_DFL;
    bool active_ = false;
};

struct CutCase {
    const char *name;
    Writer writer;
    // The byte count the system accepts, from the complete protocol's size.
    std::function<qint64(qint64)> accepted;
};
VILORIS_PRINT_CASE_NAME(CutCase)

class RefusedBytes : public testing::TestWithParam<CutCase> {};

TEST_P(RefusedBytes, FailWithTheSystemsReasonAndKeepTheEarlierProtocol)
{
    const CutCase &c = GetParam();
    const RunState state = plate_run();
    const qint64 full = protocol_size(c.writer, state);
    ASSERT_GT(full, 16 * 1024) << "the protocol spans more than one write buffer";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"протокол.pdf"_s);
    const QByteArray earlier = put_earlier_protocol(path);
    const QStringList before = entries(dir.path());

    std::optional<Result<void>> outcome;
    {
        const FileSizeLimit limit(static_cast<rlim_t>(c.accepted(full)));
        ASSERT_TRUE(limit.active());
        outcome = c.writer(state, path, OPERATOR, DATE, std::nullopt);
    }

    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().text, u"File too large"_s);
    EXPECT_EQ(read_all(path), earlier);
    EXPECT_EQ(entries(dir.path()), before) << "no temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(Cuts, RefusedBytes,
                         testing::Values(
                             // Not even the first byte.
                             CutCase{"nothing", &write_result_to_pdf, [](qint64) { return 0; }},
                             CutCase{"one_byte", &write_result_by_sample_to_pdf, [](qint64) { return 1; }},
                             // Exactly the first write buffer's worth.
                             CutCase{"first_buffer", &write_result_to_pdf, [](qint64) { return 16 * 1024; }},
                             CutCase{"half", &write_result_by_sample_to_pdf,
                                     [](qint64 full) { return full / 2; }},
                             // Everything but the last byte: the end of the cross-reference
                             // table, written when the document is closed.
                             CutCase{"all_but_the_last_byte_all_samples", &write_result_to_pdf,
                                     [](qint64 full) { return full - 1; }},
                             CutCase{"all_but_the_last_byte_per_sample", &write_result_by_sample_to_pdf,
                                     [](qint64 full) { return full - 1; }}),
                         test::CaseName());

// The limit itself does not refuse a protocol that fits.
TEST(RefusedBytes, AProtocolOfExactlyTheLimitIsWritten)
{
    const RunState state = plate_run();
    const qint64 full = protocol_size(&write_result_to_pdf, state);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"протокол.pdf"_s);
    put_earlier_protocol(path);

    std::optional<Result<void>> outcome;
    {
        const FileSizeLimit limit(static_cast<rlim_t>(full));
        ASSERT_TRUE(limit.active());
        outcome = write_result_to_pdf(state, path, OPERATOR, DATE);
    }

    EXPECT_TRUE(*outcome) << outcome->error().text.toStdString();
    EXPECT_EQ(QFileInfo(path).size(), full);
}

// A tmpfs of its own, mounted in a temporary folder while the fixture lives.
// Only root may mount, and a sandbox may forbid even root: such runs skip.
class SmallFileSystem : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        if (geteuid() != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root";
        mount_point_ = dir_.filePath(u"том"_s);
        ASSERT_TRUE(QDir(dir_.path()).mkdir(u"том"_s));
        if (::mount("tmpfs", native(mount_point_).constData(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "tmpfs mount refused: " << std::strerror(errno);
        mounted_ = true;
    }
    void TearDown() override
    {
        if (mounted_)
            ::umount2(native(mount_point_).constData(), MNT_DETACH);
    }

    static QByteArray native(const QString &path) { return QFile::encodeName(path); }

    // Bytes the file system still gives to a new file.
    qint64 free_bytes() const
    {
        struct statvfs info {};
        if (::statvfs(native(mount_point_).constData(), &info) != 0)
            return -1;
        return qint64(info.f_bavail) * qint64(info.f_frsize);
    }

    // Writes a filler file of `bytes`, or as much as fits.
    void fill(qint64 bytes)
    {
        QFile filler(QDir(mount_point_).filePath(u"заполнитель"_s));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        for (qint64 written = 0; written < bytes;) {
            const qint64 n = filler.write(block.constData(), std::min<qint64>(block.size(), bytes - written));
            if (n <= 0)
                break;
            written += n;
        }
    }

    QTemporaryDir dir_;
    QString mount_point_;
    bool mounted_ = false;
};

TEST_F(SmallFileSystem, AFullOneKeepsTheEarlierProtocol)
{
    const RunState state = plate_run();
    const qint64 full = protocol_size(&write_result_by_sample_to_pdf, state);
    const QString path = QDir(mount_point_).filePath(u"протокол.pdf"_s);
    const QByteArray earlier = put_earlier_protocol(path);
    ASSERT_GT(free_bytes(), full) << "the protocol would fit the empty file system";

    // Room for about half the protocol, then none at all.
    for (const qint64 room : {full / 2, qint64(0)}) {
        QFile::remove(QDir(mount_point_).filePath(u"заполнитель"_s));
        fill(free_bytes() - room);
        ASSERT_LT(free_bytes(), full);
        const QStringList before = entries(mount_point_);

        const Result<void> outcome = write_result_by_sample_to_pdf(state, path, OPERATOR, DATE);

        EXPECT_FALSE(outcome.has_value()) << "room " << room;
        EXPECT_EQ(outcome.error().text, u"No space left on device"_s) << "room " << room;
        EXPECT_EQ(read_all(path), earlier) << "room " << room;
        EXPECT_EQ(entries(mount_point_), before) << "room " << room;
    }
}

TEST_F(SmallFileSystem, AReadOnlyOneKeepsTheEarlierProtocol)
{
    const QString path = QDir(mount_point_).filePath(u"протокол.pdf"_s);
    const QByteArray earlier = put_earlier_protocol(path);
    ASSERT_EQ(
        ::mount("tmpfs", native(mount_point_).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k"), 0)
        << std::strerror(errno);

    const Result<void> outcome = write_result_to_pdf(plate_run(), path, OPERATOR, DATE);

    // Qt asks the system whether the file may be written before it makes a
    // temporary file, and gives its own reason.
    EXPECT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().text, u"Existing file "_s + path + u" is not writable"_s);
    EXPECT_EQ(read_all(path), earlier);
    EXPECT_EQ(entries(mount_point_), QStringList{u"протокол.pdf"_s});
}

// A protocol file made read-only, in a folder the writer may write to. Root
// ignores the file's mode, so the write runs as an unprivileged user there.
TEST(ReadOnlyProtocolFile, IsNotReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString path = dir.filePath(u"протокол.pdf"_s);
    const QByteArray earlier = put_earlier_protocol(path);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);

    const std::optional<QByteArray> seen = testing_support::run_without_root([&]() -> QByteArray {
        const Result<void> outcome = write_result_to_pdf(plate_run(), path, OPERATOR, DATE);
        return (outcome ? u"ok|"_s : u"failed|"_s + outcome.error().text).toUtf8();
    });

    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(QString::fromUtf8(*seen), u"failed|Existing file "_s + path + u" is not writable"_s);
    EXPECT_EQ(read_all(path), earlier);
    EXPECT_EQ(entries(dir.path()), QStringList{u"протокол.pdf"_s});
}

} // namespace
} // namespace viloris
