// A disk that fills while a run is being recorded: the record fails with a
// clear text, nothing of it is left, and the archive stays whole. The full
// disk is a limit on the size of the files the recording process may write
// (RLIMIT_FSIZE, with SIGXFSZ ignored, so a write past it fails as on a full
// disk), set in a child process so that the test program itself keeps
// writing.
#include "archive/run_archive.h"
#include "archive_fixtures.h"
#include "import/without_root.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;
using namespace viloris::testing_support;

namespace {

// Runs `work` in a child whose files may not grow past `limit` bytes.
std::optional<QByteArray> run_with_file_size_limit(rlim_t limit, const std::function<QByteArray()> &work)
{
    return run_in_child(
        [limit] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit size{limit, limit};
            return ::setrlimit(RLIMIT_FSIZE, &size) == 0;
        },
        work);
}

struct FullDiskCase {
    const char *name;
    rlim_t limit;      // the most a file of the process may hold
    const char *stops; // what the full disk stopped: "open" or "record"
};
void PrintTo(const FullDiskCase &c, std::ostream *os)
{
    *os << c.name;
}

class FullDisk : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, ARecordThatDoesNotFitLeavesNothingOfItAndTheArchiveWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"archive.sqlite"_s);
    {
        RunArchive archive = RunArchive::open(path).value();
        record_fixture(archive, u"cli_passing.txt"_s);
    }
    const RunOutcome outcome = analyze_export(fixture(u"abi7500_run.csv"_s));

    // The limit stops writes past it, not reads of what is there already.
    const std::optional<QByteArray> said = run_with_file_size_limit(GetParam().limit, [&]() -> QByteArray {
        Result<RunArchive> archive = RunArchive::open(path);
        if (!archive)
            return QByteArray("open: ") + archive.error().text.toUtf8();
        const Result<qint64> id = archive->record_run(outcome, fixed_context());
        return id ? QByteArray("recorded") : QByteArray("record: ") + id.error().text.toUtf8();
    });
    ASSERT_TRUE(said.has_value());
    EXPECT_TRUE(said->startsWith(QByteArray(GetParam().stops).append(": "))) << said->toStdString();
    // A full disk is said as what it is: the archive is not damaged, and
    // nobody is sent to the backups.
    EXPECT_FALSE(said->contains("повреждён")) << said->toStdString();

    RunArchive archive = RunArchive::open(path).value();
    EXPECT_EQ(archive.list_runs()->size(), 1) << "nothing of the refused run was kept";
    const Result<ChainReport> chain = archive.verify_chain();
    ASSERT_TRUE(chain.has_value());
    EXPECT_EQ(chain->records, 1);
    EXPECT_TRUE(chain->whole());
    // With room again the same run is recorded, as the next record.
    const Result<qint64> id = archive.record_run(outcome, fixed_context());
    ASSERT_TRUE(id.has_value()) << id.error().text.toStdString();
    EXPECT_EQ(*id, 2);
}

INSTANTIATE_TEST_SUITE_P(Limits, FullDisk,
                         testing::Values(
                             // Not even SQLite's 32 KB shared-memory index fits: opening fails.
                             FullDiskCase{"no_room_to_open", 8192, "open"},
                             // Opening fits, the new run's pages in the write-ahead log do not.
                             FullDiskCase{"no_room_for_the_run", 34000, "record"}),
                         [](const testing::TestParamInfo<FullDiskCase> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
