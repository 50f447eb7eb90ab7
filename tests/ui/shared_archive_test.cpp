// The window's archive is a file other programs open too: the command line
// lists, imports and verifies it, a second window records into it. Whatever
// they do, every load of the window is recorded, exactly once, and the chain
// stays whole.
#include "archive/archive_engines.h"
#include "archive/archive_settings.h"
#include "archive/run_archive.h"
#include "archive_wait.h"
#include "scripted_dialogs.h"
#include "ui/main_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kPassing = QStringLiteral(VILORIS_TEST_DATA_DIR "/ui_pass.txt");
const QString kSwapped = QStringLiteral(VILORIS_TEST_DATA_DIR "/ui_pass_swapped.txt");
const QString kAbi = QStringLiteral(VILORIS_TEST_DATA_DIR "/abi7500_run.csv");
const QString kCfx = QStringLiteral(VILORIS_TEST_DATA_DIR "/cfx96_en_run.txt");

// One window recording into `archive`, with its own settings and queue.
struct Window {
    Window(const QString &folder, const QString &name, const QString &archive)
        : settings(QDir(folder).filePath(name + u".ini"_s))
    {
        EXPECT_TRUE(write_archive_settings(settings, {true, archive}));
        window = std::make_unique<MainWindow>(
            QSize(1366, 768), &dialogs, ArchiveSetup{settings, QDir(folder).filePath(name + u"-queue"_s)});
        window->show();
        QCoreApplication::processEvents();
    }
    QString notices() const
    {
        const auto *text = window->findChild<QPlainTextEdit *>(u"loadNoticesText"_s);
        return text ? text->toPlainText() : QString();
    }

    QString settings;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// viloris-cli on the archive, as a person at the same PC runs it; its exit
// status, and what it printed when that was not 0.
std::pair<int, QString> cli(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VILORIS_CLI_PATH), arguments);
    if (!process.waitForFinished(60000))
        return {-1, process.errorString()};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

struct Interference {
    const char *name;
    // What another program does to the archive between two loads.
    std::function<void(const QString &archive, const QString &folder)> act;
};
void PrintTo(const Interference &c, std::ostream *os)
{
    *os << c.name;
}

using testing_support::Engine;

class SharedArchive : public ::testing::TestWithParam<std::tuple<Engine, Interference>> {
protected:
    void SetUp() override { testing_support::make_site(site, std::get<0>(GetParam())); }
    testing_support::ArchiveSite site;
};

TEST_P(SharedArchive, EveryLoadOfTheWindowIsRecordedOnceWhateverElseOpensTheArchive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString archive = site.url;
    Window here(dir.path(), u"here"_s, archive);

    const QStringList loads = {kPassing, kSwapped, kPassing, kSwapped};
    for (const QString &file : loads) {
        here.window->load_chosen_file(file);
        test::wait_for_archive(*here.window);
        EXPECT_FALSE(here.notices().contains(u"не записан"_s)) << here.notices().toStdString();
        EXPECT_FALSE(here.notices().contains(u"не выполнено"_s)) << here.notices().toStdString();
        std::get<1>(GetParam()).act(archive, dir.path());
    }

    Result<RunArchive> opened = RunArchive::open(archive);
    ASSERT_TRUE(opened) << opened.error().text.toStdString();
    const Result<ChainReport> chain = opened->verify_chain();
    ASSERT_TRUE(chain) << chain.error().text.toStdString();
    EXPECT_TRUE(chain->whole()) << chain->breaks.value(0).text.toStdString();
    const Result<QList<RunSummary>> runs = opened->list_runs();
    ASSERT_TRUE(runs);
    QStringList recorded;
    for (const RunSummary &run : *runs)
        recorded.append(run.export_name);
    // A file loaded again is a new analysis, recorded again: the window's
    // four, and what the other program added.
    EXPECT_EQ(recorded.count(u"ui_pass.txt"_s), 2) << recorded.join(u", "_s).toStdString();
    EXPECT_EQ(recorded.count(u"ui_pass_swapped.txt"_s), 2) << recorded.join(u", "_s).toStdString();
    EXPECT_TRUE(QDir(dir.filePath(u"here-queue"_s)).isEmpty(QDir::Files | QDir::NoDotAndDotDot))
        << "nothing waits in the queue";
}

INSTANTIATE_TEST_SUITE_P(
    OtherPrograms, SharedArchive,
    ::testing::Combine(
        testing_support::kEngines,
        ::testing::Values(Interference{"the_command_line_lists",
                                       [](const QString &archive, const QString &) {
                                           const auto [status, said] =
                                               cli({u"archive"_s, u"--archive"_s, archive, u"list"_s});
                                           EXPECT_EQ(status, 0) << said.toStdString();
                                       }},
                          Interference{"the_command_line_verifies",
                                       [](const QString &archive, const QString &) {
                                           const auto [status, said] =
                                               cli({u"archive"_s, u"--archive"_s, archive, u"verify"_s});
                                           EXPECT_EQ(status, 0) << said.toStdString();
                                       }},
                          Interference{"the_command_line_imports",
                                       [](const QString &archive, const QString &) {
                                           const auto [status, said] = cli(
                                               {u"archive"_s, u"--archive"_s, archive, u"import"_s, kAbi});
                                           EXPECT_EQ(status, 0) << said.toStdString();
                                       }},
                          Interference{"a_second_window_records",
                                       [](const QString &archive, const QString &folder) {
                                           Window other(folder, u"other"_s, archive);
                                           other.window->load_chosen_file(kCfx);
                                           test::wait_for_archive(*other.window);
                                           EXPECT_FALSE(other.notices().contains(u"не записан"_s))
                                               << other.notices().toStdString();
                                       }})),
    [](const ::testing::TestParamInfo<SharedArchive::ParamType> &param_info) {
        return testing_support::engine_name(std::get<0>(param_info.param)) + "_" +
               std::get<1>(param_info.param).name;
    });

} // namespace
} // namespace viloris
