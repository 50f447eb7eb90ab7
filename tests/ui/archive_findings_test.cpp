// What the check of a loaded run against the archive's earlier runs shows in
// the window: a test sample called otherwise than before, a control that
// breaks a Westgard rule. The findings go into the notice area, the results
// view and the question before a protocol is saved; they never change a
// pane, the control table or whether a protocol can be saved.
#include "archive/archive_location.h"
#include "archive/archive_settings.h"
#include "archive/run_archive.h"
#include "archive_wait.h"
#include "control_series.h"
#include "pdf/pdf_metadata.h"
#include "scripted_dialogs.h"
#include "ui/control_table_widget.h"
#include "ui/main_window.h"
#include "ui/results_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::DialogCall;

const QString kPassing = QStringLiteral(VILORIS_TEST_DATA_DIR "/ui_pass.txt");
// ui_pass.txt with the two patients' names swapped in the wells of
// CYP2C19*2 (A5 and A6): each gets the other's genotype for that target,
// and keeps its own for SLCO1B1 T521C.
const QString kSwapped = QStringLiteral(VILORIS_TEST_DATA_DIR "/ui_pass_swapped.txt");
const QString kStops = QStringLiteral(VILORIS_TEST_DATA_DIR "/cli_reader_stops.txt");

const QString kSaveTitle = u"Сохранить результаты"_s;
const QString kFindingsLeadIn =
    u"Сравнение с прежними анализами в архиве показало расхождения (на результаты и протокол они не "
    u"влияют):\n\n"_s;
const QString kAreaTitle = u"Замечания при загрузке файла данных"_s;
const QString kAreaTitleWithFindings =
    u"Замечания при загрузке файла данных и расхождения с архивом (на результаты и протокол не влияют)"_s;

QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QStringList> cells(const ControlTableWidget *table)
{
    QList<QStringList> rows;
    for (int r = 0; r < table->topLevelItemCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c)
            row.append(table->topLevelItem(r)->text(c));
        rows.append(row);
    }
    return rows;
}

// One main window over an archive of its own.
struct Workstation {
    explicit Workstation(const QString &folder)
        : settings_file(QDir(folder).filePath(u"settings.ini"_s))
        , archive_path(QDir(folder).filePath(u"archive.sqlite"_s))
    {
        EXPECT_TRUE(write_archive_settings(settings_file, {true, archive_path}));
        window = std::make_unique<MainWindow>(QSize(1366, 768), &dialogs,
                                              ArchiveSetup{settings_file, QDir(folder).filePath(u"queue"_s)});
        window->show();
        QCoreApplication::processEvents();
    }

    template <typename W> W *widget(const QString &name) const
    {
        W *found = window->findChild<W *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QGroupBox *notice_area() const { return widget<QGroupBox>(u"loadNoticeArea"_s); }
    QString notices() const { return widget<QPlainTextEdit>(u"loadNoticesText"_s)->toPlainText(); }
    QString samples_pane() const { return widget<QPlainTextEdit>(u"statusSamplesText"_s)->toPlainText(); }
    QString qc_pane() const { return widget<QPlainTextEdit>(u"statusQcText"_s)->toPlainText(); }
    QList<QStringList> table() const { return cells(window->findChild<ControlTableWidget *>()); }

    void fill_fields()
    {
        widget<QLineEdit>(u"userEntry"_s)->setText(u"Сидорова"_s);
        widget<QLineEdit>(u"dateEntry"_s)->setText(u"2018-10-10"_s);
    }

    RunArchive archive() const { return RunArchive::open(archive_path).value(); }

    QString settings_file;
    QString archive_path;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

class FindingsInTheWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The line of a swapped patient against run 1 (ui_pass.txt), as the
    // laboratory reads its date: local time.
    QString mix_up_line(const QString &sample, const QString &now, const QString &then) const
    {
        const QString recorded_at = here.archive().run(1).value().summary.recorded_at;
        const QString when = QDateTime::fromString(recorded_at, Qt::ISODateWithMs)
                                 .toLocalTime()
                                 .toString(u"dd.MM.yyyy HH:mm"_s);
        return u"Образец «%1», CYP2C19*2: сейчас %2, а в анализе № 1 (ui_pass.txt, %3) — %4. Проверьте, не "
               u"перепутаны ли пробирки или лунки."_s.arg(sample, now, when, then);
    }
    QStringList mix_up_lines() const
    {
        return {mix_up_line(u"Иванова А.П."_s, u"*1/*1(GG)"_s, u"*1/*2(GA)"_s),
                mix_up_line(u"Петров С.В."_s, u"*1/*2(GA)"_s, u"*1/*1(GG)"_s)};
    }

    QTemporaryDir dir;
    QTemporaryDir other_dir;
    Workstation here{dir.path()};
};

TEST_F(FindingsInTheWindow, APlantedMixUpIsShownBesideTheRunAndChangesNothingOfIt)
{
    here.window->load_chosen_file(kPassing);
    test::wait_for_archive(*here.window);
    here.window->load_chosen_file(kSwapped);
    test::wait_for_archive(*here.window);
    const QStringList lines = mix_up_lines();
    EXPECT_EQ(here.window->archive_findings(), lines);

    // Under the QC pane, with a title that says what they are.
    EXPECT_TRUE(here.notice_area()->isVisible());
    EXPECT_EQ(here.notice_area()->title(), kAreaTitleWithFindings);
    EXPECT_EQ(here.notices(), lines.join(u'\n'));

    // The results view comes up by itself with its section of findings, the
    // load notices' section staying hidden.
    ResultsWindow *results = here.window->results_window();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    EXPECT_TRUE(results->findings_area()->isVisibleTo(results));
    EXPECT_EQ(results->findings_area()->title(),
              u"Расхождения с архивом (не влияют на результаты и протокол)"_s);
    EXPECT_EQ(results->findings_text()->toPlainText(), lines.join(u'\n'));
    EXPECT_FALSE(results->notice_area()->isVisibleTo(results));
    EXPECT_FALSE(results->has_notices());

    // The same export at a workstation whose archive has never seen the
    // plate: the panes and the control table read exactly the same.
    Workstation elsewhere(other_dir.path());
    elsewhere.window->load_chosen_file(kSwapped);
    test::wait_for_archive(*elsewhere.window);
    EXPECT_TRUE(elsewhere.window->archive_findings().isEmpty());
    EXPECT_EQ(here.samples_pane(), elsewhere.samples_pane());
    EXPECT_EQ(here.qc_pane(), elsewhere.qc_pane());
    EXPECT_EQ(here.table(), elsewhere.table());
    EXPECT_EQ(here.window->outcome().state.LAST_ERROR, SUCCESS);

    // The findings belong to the run: a load that does not reach genotyping
    // is not checked, and nothing of the last run's findings stays.
    here.window->load_chosen_file(kStops);
    test::wait_for_archive(*here.window);
    EXPECT_TRUE(here.window->archive_findings().isEmpty());
    EXPECT_FALSE(here.notice_area()->isVisible()) << here.notices().toStdString();
    EXPECT_EQ(here.notice_area()->title(), kAreaTitle);
    EXPECT_FALSE(results->findings_area()->isVisibleTo(results));
    EXPECT_FALSE(results->has_archive_findings());
}

TEST_F(FindingsInTheWindow, TheSaveQuestionListsTheFindingsAndNoMeansNoProtocol)
{
    here.window->load_chosen_file(kPassing);
    test::wait_for_archive(*here.window);
    here.window->load_chosen_file(kSwapped);
    test::wait_for_archive(*here.window);
    here.fill_fields();
    here.dialogs.calls.clear();

    here.dialogs.confirm_answers.append(false);
    here.window->on_save_all_result();
    test::wait_for_archive(*here.window);
    const DialogCall question{u"confirm"_s,
                              kSaveTitle,
                              kFindingsLeadIn + mix_up_lines().join(u'\n') +
                                  u"\n\nВсё равно сохранить результаты?"_s,
                              {}};
    EXPECT_EQ(here.dialogs.calls, QList<DialogCall>{question}) << "no save dialog after no";
    EXPECT_TRUE(here.archive().protocols_of_run(2).value().isEmpty());

    // Yes goes on to the save dialog and the protocol, recorded as always.
    const QString pdf = dir.filePath(u"protokol.pdf"_s);
    here.dialogs.calls.clear();
    here.dialogs.confirm_answers.append(true);
    here.dialogs.save_answers.append(pdf);
    here.window->on_save_result_by_sample();
    test::wait_for_archive(*here.window);
    ASSERT_EQ(here.dialogs.calls.size(), 2);
    EXPECT_EQ(here.dialogs.calls[0], question);
    EXPECT_EQ(here.dialogs.calls[1].kind, u"save"_s);
    EXPECT_TRUE(QFileInfo::exists(pdf));
    EXPECT_EQ(here.archive().protocols_of_run(2).value().size(), 1);
}

// The check comes after the record: a run that waited in the queue while the
// archive was away is written first, and the run loaded now is compared with
// it too. The archive's own line follows the findings.
TEST_F(FindingsInTheWindow, ARunThatWaitedInTheQueueIsComparedOnceWritten)
{
    const QString away = dir.filePath(u"away/archive.sqlite"_s);
    EXPECT_TRUE(write_archive_settings(here.settings_file, {true, away}));
    here.window->load_chosen_file(kPassing);
    test::wait_for_archive(*here.window);
    EXPECT_TRUE(here.notices().startsWith(u"Этот анализ не записан в архив: "_s))
        << here.notices().toStdString();

    EXPECT_TRUE(write_archive_settings(here.settings_file, {true, here.archive_path}));
    here.window->load_chosen_file(kSwapped);
    test::wait_for_archive(*here.window);
    EXPECT_EQ(here.notices(), (mix_up_lines() << u"Записаны в архив отложенные записи: 1"_s).join(u'\n'));
}

// A protocol saved once the load's record has come back carries that record
// (its number and hash, as the archive holds it) in its XMP metadata; one
// saved from a run that waits in the queue carries none, and is saved all
// the same.
TEST_F(FindingsInTheWindow, AProtocolSavedAfterTheRecordCarriesItsAnchor)
{
    here.window->load_chosen_file(kPassing);
    test::wait_for_archive(*here.window);
    here.fill_fields();
    const QString anchored = dir.filePath(u"anchored.pdf"_s);
    here.dialogs.save_answers.append(anchored);
    here.window->on_save_all_result();
    test::wait_for_archive(*here.window);
    const QString run_hash = here.archive().run(1).value().record_hash;
    EXPECT_EQ(read_pdf_archive_anchor(file_bytes(anchored)).value_or(std::nullopt),
              std::optional(ArchiveAnchor{1, run_hash}));
    EXPECT_EQ(here.archive().protocols_of_run(1).value().size(), 1);

    const QString away = dir.filePath(u"away/archive.sqlite"_s);
    EXPECT_TRUE(write_archive_settings(here.settings_file, {true, away}));
    here.window->load_chosen_file(kPassing);
    test::wait_for_archive(*here.window);
    here.fill_fields();
    const QString queued = dir.filePath(u"queued.pdf"_s);
    here.dialogs.save_answers.append(queued);
    here.window->on_save_result_by_sample();
    test::wait_for_archive(*here.window);
    const Result<std::optional<ArchiveAnchor>> none = read_pdf_archive_anchor(file_bytes(queued));
    ASSERT_TRUE(none) << none.error().text.toStdString();
    EXPECT_EQ(*none, std::nullopt);
}

// With load notices as well, the area lists the notices first; the question
// has both lists, each under its own lead-in.
TEST_F(FindingsInTheWindow, LoadNoticesComeFirstAndBothAreAsked)
{
    QFile swapped(kSwapped);
    ASSERT_TRUE(swapped.open(QIODevice::ReadOnly));
    const QByteArray bytes = swapped.readAll();
    const QString noticed = dir.filePath(u"swapped-with-a-short-row.txt"_s);
    QFile file(noticed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes + "\nC1\tFAM\n");
    file.close();
    const QString notice =
        u"Строка %1: 2 поля вместо 7 — строка пропущена, лунка «C1»."_s.arg(bytes.count('\n') + 2);

    here.window->load_chosen_file(kPassing);
    test::wait_for_archive(*here.window);
    here.window->load_chosen_file(noticed);
    test::wait_for_archive(*here.window);
    const QStringList lines = mix_up_lines();
    EXPECT_EQ(here.notices(), (QStringList{notice} + lines).join(u'\n'));

    here.fill_fields();
    here.dialogs.calls.clear();
    here.dialogs.confirm_answers.append(false);
    here.window->on_save_all_result();
    test::wait_for_archive(*here.window);
    ASSERT_EQ(here.dialogs.calls.size(), 1);
    EXPECT_EQ(here.dialogs.calls[0].detail,
              u"При загрузке файла данных часть строк пропущена или не использована:\n\n"_s + notice +
                  u"\n\nПротокол может быть неполным.\n\n"_s + kFindingsLeadIn + lines.join(u'\n') +
                  u"\n\nВсё равно сохранить результаты?"_s);
}

// Twenty steady runs set PKO-1's baseline; a run far above it breaks 1-3s
// on its FAM RFU and on its FAM/HEX ratio, which moves with it.
TEST_F(FindingsInTheWindow, AControlBeyondThreeSdIsShownAndAsked)
{
    {
        RunArchive archive = RunArchive::open(here.archive_path).value();
        test::record_series(archive, dir.path(), test::steady_values(), QDate(2026, 12, 1));
    }
    QTemporaryDir today;
    here.window->load_chosen_file(test::write_plate(today.path(), u"today.txt"_s, 3205));
    test::wait_for_archive(*here.window);
    // (3205 − 3120) / 20.52 = +4.142 SD, said to two decimals; 3205/95 = 33.737.
    const QStringList lines = {u"Контроль качества по сериям, правило 1-3s: CYP2C19*2, PKO-1, FAM, RFU — "
                               u"PKO-1 3205 (+4,14 SD, этот "
                               u"анализ)."_s,
                               u"Контроль качества по сериям, правило 1-3s: CYP2C19*2, PKO-1, FAM/HEX — "
                               u"PKO-1 33,737 (+4,14 SD, этот "
                               u"анализ)."_s};
    EXPECT_EQ(here.window->archive_findings(), lines);
    EXPECT_EQ(here.notices(), lines.join(u'\n'));
    EXPECT_EQ(here.window->outcome().state.LAST_ERROR, SUCCESS) << "the run's own checks pass";

    here.fill_fields();
    here.dialogs.confirm_answers.append(false);
    here.window->on_save_all_result();
    test::wait_for_archive(*here.window);
    ASSERT_EQ(here.dialogs.calls.size(), 1);
    EXPECT_EQ(here.dialogs.calls[0].detail,
              kFindingsLeadIn + lines.join(u'\n') + u"\n\nВсё равно сохранить результаты?"_s);
}

struct QuietCase {
    const char *name;
    // Prepares the workstation and loads; gives the notice area's text the
    // load must leave (empty: hidden).
    std::function<QString(Workstation &, const QString &folder)> load;
};

class NothingFound : public FindingsInTheWindow, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(NothingFound, NoFindingNoQuestionAndTheResultsViewStaysShut)
{
    const QString expected = GetParam().load(here, dir.path());
    EXPECT_TRUE(here.window->archive_findings().isEmpty());
    EXPECT_EQ(here.notices(), expected);
    EXPECT_EQ(here.notice_area()->isVisible(), !expected.isEmpty());
    EXPECT_EQ(here.notice_area()->title(), kAreaTitle);
    if (ResultsWindow *results = here.window->results_window()) {
        EXPECT_FALSE(results->has_archive_findings());
        EXPECT_FALSE(results->isVisible()) << "nothing to see before signing";
    }
    // A passing run is saved without a question.
    if (here.window->outcome().state.LAST_ERROR == SUCCESS) {
        here.fill_fields();
        here.dialogs.calls.clear();
        here.dialogs.save_answers.append(dir.filePath(u"p.pdf"_s));
        here.window->on_save_all_result();
        test::wait_for_archive(*here.window);
        ASSERT_EQ(here.dialogs.calls.size(), 1);
        EXPECT_EQ(here.dialogs.calls[0].kind, u"save"_s);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Quiet, NothingFound,
    ::testing::Values(QuietCase{"an_archive_without_earlier_runs",
                                [](Workstation &w, const QString &) {
                                    w.window->load_chosen_file(kSwapped);
                                    test::wait_for_archive(*w.window);
                                    return QString();
                                }},
                      // An export analysed again is the run it was, never compared with
                      // itself.
                      QuietCase{"the_same_export_again",
                                [](Workstation &w, const QString &) {
                                    w.window->load_chosen_file(kSwapped);
                                    test::wait_for_archive(*w.window);
                                    w.window->load_chosen_file(kSwapped);
                                    test::wait_for_archive(*w.window);
                                    return QString();
                                }},
                      QuietCase{"a_run_that_stopped_before_genotyping",
                                [](Workstation &w, const QString &) {
                                    w.window->load_chosen_file(kPassing);
                                    test::wait_for_archive(*w.window);
                                    w.window->load_chosen_file(kStops);
                                    test::wait_for_archive(*w.window);
                                    return QString();
                                }},
                      // This computer's own archive, which the record could not make (its
                      // folder is a file): the record says so, and the check, which only
                      // looks, makes no archive and has nothing to add.
                      QuietCase{"no_archive_of_this_computer",
                                [](Workstation &w, const QString &) {
                                    EXPECT_TRUE(write_archive_settings(w.settings_file, {false, {}}));
                                    const QString folder = QFileInfo(default_archive_path()).absolutePath();
                                    // An earlier test of this run may have made the archive
                                    // of this computer; it is put aside for the time.
                                    const QString aside = folder + u".aside"_s;
                                    const bool existed = QFileInfo::exists(folder);
                                    if (existed) {
                                        EXPECT_TRUE(QDir().rename(folder, aside));
                                    }
                                    EXPECT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
                                    QFile blocker(folder);
                                    EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
                                    blocker.close();
                                    w.window->load_chosen_file(kSwapped);
                                    test::wait_for_archive(*w.window);
                                    const QString said = w.notices();
                                    QFile::remove(folder);
                                    if (existed) {
                                        EXPECT_TRUE(QDir().rename(aside, folder));
                                    }
                                    EXPECT_TRUE(said.startsWith(u"Этот анализ не записан в архив: "_s))
                                        << said.toStdString();
                                    // One line, the record's; no line of the check.
                                    return said.section(u'\n', 0, 0);
                                }}),
    [](const ::testing::TestParamInfo<QuietCase> &param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace viloris
