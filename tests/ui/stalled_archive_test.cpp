// An archive that does not answer for a while (another program holding the
// SQLite file's write lock) never holds the window: the load is shown at
// once and the window takes input, the record waits on the archive's own
// thread and goes in once the lock is let go, and a protocol saved before
// the check is done asks first.
#include "archive/archive_engines.h"
#include "archive/archive_settings.h"
#include "archive/run_archive.h"
#include "archive_wait.h"
#include "scripted_dialogs.h"
#include "sqlite_lock_holder.h"
#include "ui/archive_window.h"
#include "ui/main_window.h"
#include "ui/trend_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kPassing = QStringLiteral(VILORIS_TEST_DATA_DIR "/ui_pass.txt");

using test::SqliteLockHolder;

struct Workstation {
    explicit Workstation(const QString &folder, const QString &url = {})
        : archive(url.isEmpty() ? QDir(folder).filePath(u"archive.sqlite"_s) : url)
        , queue(QDir(folder).filePath(u"queue"_s))
    {
        const QString settings = QDir(folder).filePath(u"settings.ini"_s);
        EXPECT_TRUE(write_archive_settings(settings, {true, archive}));
        window = std::make_unique<MainWindow>(QSize(1366, 768), &dialogs, ArchiveSetup{settings, queue});
        window->show();
    }
    QString text(const QString &name) const
    {
        return window->findChild<QPlainTextEdit *>(name)->toPlainText();
    }

    QString archive;
    QString queue;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST(StalledArchive, TheLoadIsShownAtOnceAndRecordedOnceTheLockIsLetGo)
{
    QTemporaryDir dir;
    Workstation here(dir.path());
    // An archive with a run in it already, so that the file exists to lock.
    here.window->load_chosen_file(kPassing);
    test::wait_for_archive(*here.window);
    ASSERT_EQ(RunArchive::open(here.archive).value().list_runs()->size(), 1);

    SqliteLockHolder holder(here.archive);
    ASSERT_TRUE(holder.locked()) << "python3 could not lock the archive";
    here.window->load_chosen_file(kPassing);
    // The load returned while the archive is locked: had the window waited
    // on it, it would have given up after the busy timeout and queued the run.
    EXPECT_TRUE(here.window->archive_work_pending());
    EXPECT_FALSE(here.text(u"statusSamplesText"_s).isEmpty()) << "the panes are filled";
    EXPECT_FALSE(here.text(u"statusQcText"_s).isEmpty());
    // The window takes input meanwhile: a key typed reaches the field, a
    // timer of the window's thread fires.
    auto *user = here.window->findChild<QLineEdit *>(u"userEntry"_s);
    QTest::keyClicks(user, u"Sidorova"_s);
    EXPECT_EQ(user->text(), u"Sidorova"_s);
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    EXPECT_TRUE(QTest::qWaitFor([&fired] { return fired; }, 5000));
    EXPECT_TRUE(here.window->archive_work_pending()) << "still waiting on the lock";

    holder.release();
    test::wait_for_archive(*here.window);
    EXPECT_FALSE(here.text(u"loadNoticesText"_s).contains(u"не записан"_s))
        << here.text(u"loadNoticesText"_s).toStdString();
    EXPECT_EQ(RunArchive::open(here.archive).value().list_runs()->size(), 2);
    EXPECT_TRUE(QDir(here.queue).isEmpty(QDir::Files | QDir::NoDotAndDotDot)) << "nothing was queued";
}

// A workstation recording into the shared archive's server, one run in
// it already; each test then stops the server's processes.
class StalledServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::make_site(site, testing_support::Engine::Postgresql);
        if (IsSkipped() || HasFatalFailure())
            return;
        here = std::make_unique<Workstation>(dir.path(), site.url);
        here->window->load_chosen_file(kPassing);
        test::wait_for_archive(*here->window);
        ASSERT_EQ(site.open().list_runs()->size(), 1);
    }
    void TearDown() override
    {
        // Never leave the shared server stopped for the tests after.
        QString ignored;
        if (site.server)
            site.server->freeze(false, ignored);
    }

    testing_support::ArchiveSite site;
    QTemporaryDir dir;
    std::unique_ptr<Workstation> here;
};

// The shared archive's server stalls (every process of it stopped, its
// connections open and nothing answering): the load is shown at once, and
// the record goes in when the server answers again.
TEST_F(StalledServer, AServerThatStallsHoldsNeitherTheLoadNorTheWindow)
{

    QString why;
    ASSERT_TRUE(site.server->freeze(true, why)) << why.toStdString();
    here->window->load_chosen_file(kPassing);
    EXPECT_TRUE(here->window->archive_work_pending());
    EXPECT_FALSE(here->text(u"statusSamplesText"_s).isEmpty()) << "the panes are filled";
    auto *user = here->window->findChild<QLineEdit *>(u"userEntry"_s);
    QTest::keyClicks(user, u"Sidorova"_s);
    EXPECT_EQ(user->text(), u"Sidorova"_s);
    // The window's events go on meanwhile; the server answers nothing.
    QTest::qWait(300);
    EXPECT_TRUE(here->window->archive_work_pending()) << "still waiting on the server";
    ASSERT_TRUE(site.server->freeze(false, why)) << why.toStdString();

    test::wait_for_archive(*here->window);
    EXPECT_FALSE(here->text(u"loadNoticesText"_s).contains(u"не записан"_s))
        << here->text(u"loadNoticesText"_s).toStdString();
    EXPECT_EQ(site.open().list_runs()->size(), 2);
    EXPECT_TRUE(QDir(here->queue).isEmpty(QDir::Files | QDir::NoDotAndDotDot)) << "nothing was queued";
}

// The archive window and the trend window read the archive off their
// thread too: with the server stalled they open at once, say that they are
// reading, and take input; their lists and chart come when it answers.
TEST_F(StalledServer, TheArchiveAndTrendWindowsOpenAndAnswerWhileTheServerStalls)
{

    QString why;
    ASSERT_TRUE(site.server->freeze(true, why)) << why.toStdString();
    here->window->show_archive();
    here->window->show_trends();
    ArchiveWindow *archive = here->window->archive_window();
    TrendWindow *trends = here->window->trend_window();
    ASSERT_NE(archive, nullptr);
    ASSERT_NE(trends, nullptr);
    EXPECT_TRUE(archive->archive_work_pending());
    EXPECT_TRUE(trends->archive_work_pending());
    EXPECT_EQ(archive->status_line()->text(), u"Чтение архива…"_s);
    QTest::keyClicks(archive->sample_field(), u"NTC"_s);
    EXPECT_EQ(archive->sample_field()->text(), u"NTC"_s);
    QTest::qWait(300);
    EXPECT_TRUE(archive->archive_work_pending()) << "still waiting on the server";
    ASSERT_TRUE(site.server->freeze(false, why)) << why.toStdString();

    test::wait_for_archive(*archive);
    test::wait_for_archive(*trends);
    EXPECT_EQ(archive->runs_table()->rowCount(), 1);
    EXPECT_EQ(archive->status_line()->text(), u"Найдено анализов: 1"_s);
    EXPECT_TRUE(trends->chart().has_value());
}

// A server that stays stalled past the time the program gives it: the
// connection is given up, the record waits in the queue, the notice says the
// server does not answer, and once it answers again the next load writes the
// queued record first.
TEST_F(StalledServer, AServerStalledPastTheLimitQueuesTheRecord)
{

    QString why;
    ASSERT_TRUE(site.server->freeze(true, why)) << why.toStdString();
    here->window->load_chosen_file(kPassing);
    test::wait_for_archive(*here->window);
    EXPECT_TRUE(here->text(u"loadNoticesText"_s)
                    .startsWith(u"Этот анализ не записан в архив: сервер архива не отвечает: "_s))
        << here->text(u"loadNoticesText"_s).toStdString();
    EXPECT_EQ(QDir(here->queue).entryList({u"*.json"_s}, QDir::Files).size(), 1);
    ASSERT_TRUE(site.server->freeze(false, why)) << why.toStdString();

    here->window->load_chosen_file(kPassing);
    test::wait_for_archive(*here->window);
    EXPECT_TRUE(here->text(u"loadNoticesText"_s).contains(u"Записаны в архив отложенные записи: 1"_s))
        << here->text(u"loadNoticesText"_s).toStdString();
    EXPECT_EQ(site.open().list_runs()->size(), 3);
    EXPECT_TRUE(QDir(here->queue).entryList({u"*.json"_s}, QDir::Files).isEmpty());
}

// A lock held past the archive's wait for it (30 s): the record waits in
// the queue, the notice says so, and the next load writes it first.
TEST(StalledArchive, ALockHeldPastTheWaitQueuesTheRecordAndTheNextLoadWritesIt)
{
    QTemporaryDir dir;
    Workstation here(dir.path());
    here.window->load_chosen_file(kPassing);
    test::wait_for_archive(*here.window);
    {
        SqliteLockHolder holder(here.archive);
        ASSERT_TRUE(holder.locked());
        here.window->load_chosen_file(kPassing);
        test::wait_for_archive(*here.window);
        // Said as what it is: busy, not damaged.
        EXPECT_TRUE(here.text(u"loadNoticesText"_s)
                        .startsWith(u"Этот анализ не записан в архив: архив занят другой программой: "_s))
            << here.text(u"loadNoticesText"_s).toStdString();
        EXPECT_EQ(QDir(here.queue).entryList({u"*.json"_s}, QDir::Files).size(), 1);
    }
    here.window->load_chosen_file(kPassing);
    test::wait_for_archive(*here.window);
    EXPECT_TRUE(here.text(u"loadNoticesText"_s).contains(u"Записаны в архив отложенные записи: 1"_s))
        << here.text(u"loadNoticesText"_s).toStdString();
    EXPECT_EQ(RunArchive::open(here.archive).value().list_runs()->size(), 3);
    EXPECT_TRUE(QDir(here.queue).entryList({u"*.json"_s}, QDir::Files).isEmpty());
}

TEST(StalledArchive, ASaveBeforeTheCheckIsDoneAsksFirst)
{
    QTemporaryDir dir;
    Workstation here(dir.path());
    here.window->load_chosen_file(kPassing);
    test::wait_for_archive(*here.window);
    SqliteLockHolder holder(here.archive);
    ASSERT_TRUE(holder.locked());
    here.window->load_chosen_file(kPassing);
    here.window->findChild<QLineEdit *>(u"userEntry"_s)->setText(u"Сидорова"_s);
    here.window->findChild<QLineEdit *>(u"dateEntry"_s)->setText(u"2018-10-10"_s);

    // "No": nothing is asked or written after the question.
    here.dialogs.calls.clear();
    here.dialogs.confirm_answers.append(false);
    here.window->on_save_all_result();
    ASSERT_EQ(here.dialogs.calls.size(), 1);
    EXPECT_EQ(here.dialogs.calls[0].kind, u"confirm"_s);
    EXPECT_EQ(
        here.dialogs.calls[0].detail,
        u"Сравнение этого анализа с прежними анализами в архиве ещё не закончено: расхождения с прежними "
        u"анализами, если они есть, пока не известны. Их покажет окно под результатом контроля качества "
        u"ПЦР, как только сравнение закончится.\n\nСохранить результаты, не дожидаясь сравнения?"_s);

    // Once the check is done, a save asks nothing more about it.
    holder.release();
    test::wait_for_archive(*here.window);
    here.dialogs.calls.clear();
    here.dialogs.save_answers.append(dir.filePath(u"p.pdf"_s));
    here.window->on_save_all_result();
    test::wait_for_archive(*here.window);
    ASSERT_EQ(here.dialogs.calls.size(), 1);
    EXPECT_EQ(here.dialogs.calls[0].kind, u"save"_s);
    RunArchive archive = RunArchive::open(here.archive).value();
    EXPECT_EQ(archive.protocols_of_run(2)->size(), 1) << "the protocol is recorded with its run";
}

} // namespace
} // namespace viloris
