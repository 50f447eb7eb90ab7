// The archive through the window: every load that read its export and every
// protocol saved is recorded; an archive that fails keeps the work going,
// says so in the notice area and queues the record until it works again;
// the archive window lists, filters and opens past runs read-only, searches
// a sample's history and checks protocol files.
#include "archive/archive_queue.h"
#include "archive/archive_settings.h"
#include "archive/run_archive.h"
#include "archive_wait.h"
#include "scripted_dialogs.h"
#include "ui/archive_window.h"
#include "ui/control_table_widget.h"
#include "ui/interpretation_page.h"
#include "ui/main_window.h"
#include "ui/plot_window.h"
#include "ui/results_window.h"
#include "ui/window_placement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kPassing = QStringLiteral(VILORIS_TEST_DATA_DIR "/ui_pass.txt");
const QString kFailing = QStringLiteral(VILORIS_TEST_DATA_DIR "/ui_fail.txt");
const QString kStops = QStringLiteral(VILORIS_TEST_DATA_DIR "/cli_reader_stops.txt");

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

QStringList column(const QTableWidget *table, int index)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, index)->text());
    return texts;
}

QString sha256_of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

void raw_sql(const QString &path, const QStringList &statements)
{
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"raw"_s);
        database.setDatabaseName(path);
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        for (const QString &sql : statements)
            ASSERT_TRUE(query.exec(sql)) << sql.toStdString();
    }
    QSqlDatabase::removeDatabase(u"raw"_s);
}

QStringList column_of(const QList<RunSummary> &runs)
{
    QStringList names;
    for (const RunSummary &run : runs)
        names.append(run.export_name);
    return names;
}

class ArchiveThroughTheWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        point_at(archive_path);
        window = std::make_unique<MainWindow>(QSize(1366, 768), &dialogs,
                                              ArchiveSetup{settings_file, queue_folder, seen_heads_file});
        window->show();
        QCoreApplication::processEvents();
    }

    void point_at(const QString &url) { EXPECT_TRUE(write_archive_settings(settings_file, {true, url})); }

    template <typename W> W *widget(const QString &name) const { return window->findChild<W *>(name); }
    QString notices() const { return widget<QPlainTextEdit>(u"loadNoticesText"_s)->toPlainText(); }
    bool notices_shown() const { return widget<QGroupBox>(u"loadNoticeArea"_s)->isVisible(); }
    QString samples_pane() const { return widget<QPlainTextEdit>(u"statusSamplesText"_s)->toPlainText(); }
    QString qc_pane() const { return widget<QPlainTextEdit>(u"statusQcText"_s)->toPlainText(); }
    QList<QStringList> table() const { return cells(window->findChild<ControlTableWidget *>()); }

    void save_all(const QString &pdf)
    {
        widget<QLineEdit>(u"userEntry"_s)->setText(u"Сидорова"_s);
        widget<QLineEdit>(u"dateEntry"_s)->setText(u"2018-10-10"_s);
        dialogs.save_answers.append(pdf);
        window->on_save_all_result();
        test::wait_for_archive(*window);
    }

    RunArchive archive() const { return RunArchive::open(archive_path).value(); }

    QTemporaryDir dir;
    QString settings_file = dir.filePath(u"settings.ini"_s);
    QString queue_folder = dir.filePath(u"queue"_s);
    QString seen_heads_file = dir.filePath(u"seen-heads.ini"_s);
    QString archive_path = dir.filePath(u"archive.sqlite"_s);
    test::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ArchiveThroughTheWindow, RecordsEveryLoadThatReadItsExportRefusedOnesToo)
{
    window->load_chosen_file(kPassing);
    test::wait_for_archive(*window);
    EXPECT_FALSE(notices_shown()) << notices().toStdString();
    window->load_chosen_file(kStops);
    test::wait_for_archive(*window);
    window->load_chosen_file(dir.filePath(u"no-such-export.txt"_s)); // nothing read: nothing to record
    test::wait_for_archive(*window);
    window->load_chosen_file(kFailing);
    test::wait_for_archive(*window);

    const RunArchive stored = archive();
    const QList<RunSummary> runs = stored.list_runs().value();
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].export_name, u"ui_pass.txt"_s);
    EXPECT_EQ(runs[0].last_error, SUCCESS);
    EXPECT_EQ(runs[1].export_name, u"cli_reader_stops.txt"_s);
    EXPECT_EQ(runs[2].export_name, u"ui_fail.txt"_s);
    EXPECT_EQ(window->recorded_run().archive_id, 3);
    // Every called well of the passing plate: 4 controls and 2 test samples per target, two targets.
    const StoredRun first = stored.run(1).value();
    EXPECT_EQ(first.wells.size(), 12);
    EXPECT_EQ(first.export_path, kPassing);
    EXPECT_EQ(first.targets.size(), 2);
    EXPECT_EQ(ArchiveQueue(queue_folder).size(), 0);
}

TEST_F(ArchiveThroughTheWindow, RecordsEachProtocolSavedWithTheHashOfItsFile)
{
    window->load_chosen_file(kPassing);
    test::wait_for_archive(*window);
    const QString all = dir.filePath(u"all.pdf"_s);
    const QString by_sample = dir.filePath(u"by-sample.pdf"_s);
    save_all(all);
    widget<QLineEdit>(u"userEntry"_s)->setText(u"Сидорова"_s);
    widget<QLineEdit>(u"dateEntry"_s)->setText(u"2018-10-10"_s);
    dialogs.save_answers.append(by_sample);
    window->on_save_result_by_sample();
    test::wait_for_archive(*window);
    // A cancelled save records nothing.
    dialogs.save_answers.append(QString());
    window->on_save_all_result();
    test::wait_for_archive(*window);

    const QList<StoredProtocol> protocols = archive().protocols_of_run(1).value();
    ASSERT_EQ(protocols.size(), 2);
    EXPECT_EQ(protocols[0].protocol.kind, ProtocolKind::AllSamples);
    EXPECT_EQ(protocols[0].protocol.path, all);
    EXPECT_EQ(protocols[0].protocol.operator_name, u"Сидорова"_s);
    EXPECT_EQ(protocols[0].protocol.study_date, u"2018-10-10"_s);
    EXPECT_EQ(protocols[0].protocol.pdf_sha256, sha256_of(all));
    EXPECT_EQ(protocols[1].protocol.kind, ProtocolKind::PerSample);
    EXPECT_EQ(protocols[1].protocol.pdf_sha256, sha256_of(by_sample));
    EXPECT_TRUE(archive().verify_chain().value().whole());
}

// A queued entry whose protocol file was changed before the archive came
// back is held, and the notice area names its file, why, and where it
// went; the entry after it is written.
TEST_F(ArchiveThroughTheWindow, AHeldQueueEntryIsNamedInTheNoticeArea)
{
    point_at(dir.filePath(u"gone/archive.sqlite"_s));
    window->load_chosen_file(kPassing);
    test::wait_for_archive(*window);
    const QString pdf = dir.filePath(u"p.pdf"_s);
    save_all(pdf);
    window->load_chosen_file(kStops);
    test::wait_for_archive(*window);
    ASSERT_EQ(ArchiveQueue(queue_folder).size(), 2);
    QFile doctored(pdf);
    ASSERT_TRUE(doctored.open(QIODevice::Append));
    doctored.write("% changed\n");
    doctored.close();

    point_at(archive_path);
    window->load_chosen_file(kFailing);
    test::wait_for_archive(*window);
    EXPECT_EQ(
        notices(),
        u"Записаны в архив отложенные записи: 1\nОтложенная запись «000000000001.json» не "
        u"записана в архив: SHA-256 файла протокола «%1» не совпадает с указанным в записи: "
        u"файл изменён или другой. Файл перенесён без изменений в «%2»; он не удалён, решение "
        u"о нём принимает ответственный за архив."_s.arg(pdf, queue_folder + u"/held/000000000001.json"_s));
    EXPECT_TRUE(QFile::exists(queue_folder + u"/held/000000000001.json"_s));
    EXPECT_EQ(ArchiveQueue(queue_folder).size(), 0);
    EXPECT_EQ(column_of(archive().list_runs().value()),
              (QStringList{u"cli_reader_stops.txt"_s, u"ui_fail.txt"_s}));
}

struct WindowFault {
    const char *name;
    // Breaks the archive at the path and gives the URL to point at and the
    // reason the notice must give.
    std::function<std::pair<QString, QString>(const QString &path)> make;
};

class ArchiveFaultsInTheWindow : public ArchiveThroughTheWindow,
                                 public ::testing::WithParamInterface<WindowFault> {};

TEST_P(ArchiveFaultsInTheWindow, NeverBlockTheWorkAreToldAndDrainLater)
{
    // What the window shows with a good archive.
    window->load_chosen_file(kPassing);
    test::wait_for_archive(*window);
    const QString samples = samples_pane();
    const QString qc = qc_pane();
    const QList<QStringList> cells_then = table();

    const QString broken = dir.filePath(u"broken.sqlite"_s);
    const auto [url, reason] = GetParam().make(broken);
    point_at(url);
    window->load_chosen_file(kPassing);
    test::wait_for_archive(*window);
    EXPECT_EQ(samples_pane(), samples);
    EXPECT_EQ(qc_pane(), qc);
    EXPECT_EQ(table(), cells_then);
    EXPECT_TRUE(dialogs.calls.isEmpty()) << "no box on a load";
    EXPECT_TRUE(notices_shown());
    // The check against the earlier runs does not ask an archive that did
    // not take the run (a server away would hold the window twice): one
    // line more says so, and nothing else changes.
    EXPECT_EQ(notices(),
              u"Этот анализ не записан в архив: "_s + reason +
                  u" Запись сохранена в очереди на этом компьютере и будет записана в архив при "
                  u"следующем подключении к нему.\nСравнение этого анализа с прежними анализами в "
                  u"архиве не выполнено, так как анализ не записан в архив. На результаты и протокол "
                  u"это не влияет."_s);
    // The protocol is written as always; its record waits with its run.
    const QString pdf = dir.filePath(u"p.pdf"_s);
    save_all(pdf);
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(notices().contains(u"Протокол "_s + pdf + u" не записан в архив: "_s))
        << notices().toStdString();
    window->load_chosen_file(kStops);
    test::wait_for_archive(*window);
    EXPECT_EQ(ArchiveQueue(queue_folder).size(), 2);

    // The good archive again: the queue goes in first, in order.
    point_at(archive_path);
    window->load_chosen_file(kFailing);
    test::wait_for_archive(*window);
    EXPECT_EQ(notices(), u"Записаны в архив отложенные записи: 2"_s);
    EXPECT_EQ(ArchiveQueue(queue_folder).size(), 0);
    const RunArchive stored = archive();
    EXPECT_EQ(column_of(stored.list_runs().value()),
              (QStringList{u"ui_pass.txt"_s, u"ui_pass.txt"_s, u"cli_reader_stops.txt"_s, u"ui_fail.txt"_s}));
    const QList<StoredProtocol> protocols = stored.protocols_of_run(2).value();
    ASSERT_EQ(protocols.size(), 1);
    EXPECT_EQ(protocols[0].protocol.pdf_sha256, sha256_of(pdf));
    const ChainReport chain = stored.verify_chain().value();
    EXPECT_EQ(chain.records, 5);
    EXPECT_TRUE(chain.whole());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ArchiveFaultsInTheWindow,
    ::testing::Values(
        WindowFault{
            "unreachable",
            [](const QString &path) {
                const QString url = path + u".d/archive.sqlite"_s;
                return std::pair{url, u"архив недоступен: Архив «%1» не открыт: нет такой папки."_s.arg(url)};
            }},
        WindowFault{"damaged",
                    [](const QString &path) {
                        QFile file(path);
                        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                        file.write(QByteArray(8192, 'x'));
                        return std::pair{path, u"Файл «%1» не является архивом (это не база данных SQLite); "
                                               u"файл не изменён."_s.arg(path)};
                    }},
        WindowFault{"newer_schema",
                    [](const QString &path) {
                        raw_sql(path, {u"CREATE TABLE schema_version (version INTEGER NOT NULL)"_s,
                                       u"INSERT INTO schema_version VALUES (8)"_s});
                        return std::pair{path, u"Архив создан более новой версией программы (схема 8); эта "
                                               u"версия знает схему 7. Архив не изменён."_s};
                    }}),
    [](const ::testing::TestParamInfo<WindowFault> &param_info) {
        return std::string(param_info.param.name);
    });

// Records taken off the chain's end after this workstation saw them: the
// next load says so in the notice area, and the archive window on opening.
TEST_F(ArchiveThroughTheWindow, AChainThatLostTheNewestRecordsSeenIsSaid)
{
    window->load_chosen_file(kPassing);
    test::wait_for_archive(*window);
    window->load_chosen_file(kFailing);
    test::wait_for_archive(*window);
    EXPECT_FALSE(notices().contains(u"не содержит последней записи"_s)) << notices().toStdString();
    raw_sql(archive_path,
            {u"DELETE FROM wells WHERE run_id = 2"_s, u"DELETE FROM run_targets WHERE run_id = 2"_s,
             u"DELETE FROM run_interpretations WHERE run_id = 2"_s, u"DELETE FROM runs WHERE id = 2"_s});

    window->load_chosen_file(kPassing);
    test::wait_for_archive(*window);
    const QString said = u"не содержит последней записи, которую видело это рабочее место (№ 2"_s;
    EXPECT_TRUE(notices().contains(said)) << notices().toStdString();
    window->show_archive();
    ArchiveWindow *shown = window->archive_window();
    ASSERT_NE(shown, nullptr);
    test::wait_for_archive(*shown);
    EXPECT_TRUE(shown->status_line()->text().contains(said)) << shown->status_line()->text().toStdString();
    EXPECT_TRUE(shown->status_line()->text().endsWith(u"Найдено анализов: 2"_s));
}

class ArchiveWindowTest : public ArchiveThroughTheWindow {
protected:
    void SetUp() override
    {
        ArchiveThroughTheWindow::SetUp();
        window->load_chosen_file(kPassing);
        test::wait_for_archive(*window);
        live_samples = samples_pane();
        live_qc = qc_pane();
        live_table = table();
        pdf = dir.filePath(u"protokol.pdf"_s);
        save_all(pdf);
        window->load_chosen_file(kStops);
        test::wait_for_archive(*window);
        window->load_chosen_file(kFailing);
        test::wait_for_archive(*window);
        window->show_archive();
        shown = window->archive_window();
        ASSERT_NE(shown, nullptr);
        test::wait_for_archive(*shown);
    }

    QString live_samples;
    QString live_qc;
    QList<QStringList> live_table;
    QString pdf;
    ArchiveWindow *shown = nullptr;
};

TEST_F(ArchiveWindowTest, ListsRunsNewestFirstWithVerdictAndWho)
{
    QTableWidget *runs = shown->runs_table();
    // Runs and protocols share one sequence of ids: the protocol took 2.
    EXPECT_EQ(column(runs, 0), (QStringList{u"4"_s, u"3"_s, u"1"_s}));
    EXPECT_EQ(column(runs, 2), (QStringList{u"ui_fail.txt"_s, u"cli_reader_stops.txt"_s, u"ui_pass.txt"_s}));
    // All three are CFX96 exports of the English program.
    EXPECT_EQ(column(runs, 3), QStringList(3, u"Bio-Rad CFX96 (English)"_s));
    EXPECT_EQ(column(runs, 4).last(), u"пройден"_s);
    EXPECT_EQ(column(runs, 4)[1], u"не прочитан"_s);
    EXPECT_EQ(column(runs, 4)[0], u"не пройден"_s);
    const RecordContext here = current_record_context();
    EXPECT_EQ(column(runs, 5), QStringList(3, here.workstation));
    EXPECT_EQ(column(runs, 6), QStringList(3, here.os_user));
    EXPECT_EQ(shown->status_line()->text(), u"Найдено анализов: 3"_s);
    EXPECT_EQ(shown->windowTitle(), u"Архив — ПО Вилорис"_s);
}

TEST_F(ArchiveWindowTest, FiltersByDateTargetAndSample)
{
    // The filter's days are local days.
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    const QString tomorrow = QDate::currentDate().addDays(1).toString(u"yyyy-MM-dd"_s);
    struct Case {
        QString from, to, target, sample;
        QStringList ids;
        QString status;
    };
    const QList<Case> cases = {
        {today, today, {}, {}, {u"4"_s, u"3"_s, u"1"_s}, u"Найдено анализов: 3"_s},
        {tomorrow, {}, {}, {}, {}, u"Найдено анализов: 0"_s},
        // Targets by their canonical key.
        // The reader stopped in run 3 after it had met the target.
        {{}, {}, u"SLCO1B1T521C"_s, {}, {u"3"_s, u"1"_s}, u"Найдено анализов: 2"_s},
        {{}, {}, {}, u"PKO-1"_s, {u"4"_s, u"1"_s}, u"Найдено анализов: 2"_s},
        {{}, {}, {}, u"pko-1"_s, {}, u"Найдено анализов: 0"_s}, // names compare exactly
        {u"15.12.2026"_s, {}, {}, {}, {}, u"Дата «15.12.2026» не понята: введите её в виде ГГГГ-ММ-ДД."_s},
    };
    for (const Case &c : cases) {
        shown->from_field()->setText(c.from);
        shown->to_field()->setText(c.to);
        shown->target_box()->setEditText(c.target);
        shown->sample_field()->setText(c.sample);
        shown->refresh();
        test::wait_for_archive(*shown);
        EXPECT_EQ(column(shown->runs_table(), 0), c.ids) << c.from.toStdString() << c.target.toStdString();
        EXPECT_EQ(shown->status_line()->text(), c.status);
    }
}

TEST_F(ArchiveWindowTest, OpensAPastRunReadOnlyAsTheLiveLoadShowedIt)
{
    shown->runs_table()->selectRow(2);
    test::wait_for_archive(*shown);
    shown->open_selected_run();
    test::wait_for_archive(*shown);
    ArchivedRunView *view = shown->run_view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->windowTitle().startsWith(u"Анализ из архива: ui_pass.txt, "_s))
        << view->windowTitle().toStdString();
    EXPECT_EQ(view->samples_pane()->toPlainText(), live_samples);
    EXPECT_EQ(view->qc_pane()->toPlainText(), live_qc);
    EXPECT_TRUE(view->samples_pane()->isReadOnly());
    EXPECT_EQ(cells(view->control_table()), live_table);
    EXPECT_FALSE(view->difference()->isVisibleTo(view)) << "the same version calls as it did";
    view->show_results();
    view->show_plot();
    ASSERT_NE(view->results_window(), nullptr);
    ASSERT_NE(view->plot_window(), nullptr);
    EXPECT_EQ(view->results_window()->tabs()->count(), 3) << "two sets and the interpretation";
    // Its interpretation tab shows what the archive stored with the run.
    InterpretationPage *interpretation = view->results_window()->interpretation();
    const RunInterpretation stored = interpret_run(view->outcome().state);
    EXPECT_EQ(interpretation->source_line()->text(),
              u"Интерпретация, записанная в архив вместе с анализом: база знаний %1 от %2."_s.arg(
                  stored.knowledge_base, stored.knowledge_base_date));
    ASSERT_EQ(interpretation->samples()->count(), stored.samples.size());
    EXPECT_EQ(interpretation->shown_sample(), stored.samples.first().sample);
    EXPECT_EQ(view->plot_window()->tabs()->count(), 2);
}

// A run recorded before the archive stored interpretations has none to
// show, and says so on its results view's interpretation tab; that is no
// difference to warn about. One recorded after, whose row is gone, is.
TEST_F(ArchiveWindowTest, APastRunWithoutAnInterpretationSaysWhy)
{
    raw_sql(archive_path, {u"DELETE FROM run_interpretations WHERE run_id = 1"_s,
                           u"UPDATE interpretations_since SET first_run = 2"_s});
    shown->runs_table()->selectRow(2);
    test::wait_for_archive(*shown);
    shown->open_selected_run();
    test::wait_for_archive(*shown);
    ArchivedRunView *view = shown->run_view();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->difference()->isVisibleTo(view));
    view->show_results();
    InterpretationPage *page = view->results_window()->interpretation();
    EXPECT_EQ(page->none_label()->text(),
              u"Анализ записан в архив до того, как архив стал хранить интерпретации: "
              u"интерпретации того времени нет."_s);
    EXPECT_EQ(page->samples()->count(), 0);

    raw_sql(archive_path, {u"UPDATE interpretations_since SET first_run = 1"_s});
    shown->open_selected_run();
    test::wait_for_archive(*shown);
    view = shown->run_view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->difference()->isVisibleTo(view));
    EXPECT_TRUE(view->difference()->text().contains(u"анализ № 1 записан после того, как архив стал хранить "
                                                    u"интерпретации, но его интерпретации в архиве нет"_s))
        << view->difference()->text().toStdString();
    view->show_results();
    EXPECT_EQ(view->results_window()->interpretation()->none_label()->text(),
              u"Интерпретации этого анализа в архиве нет (её строка удалена); проверьте архив командой "
              u"viloris-cli archive verify."_s);
}

TEST_F(ArchiveWindowTest, APastRunThatWouldNowBeCalledOtherwiseSaysSo)
{
    // A call changed in the file: the stored call is no longer what the
    // export gives.
    raw_sql(archive_path,
            {u"UPDATE wells SET call_text = '*2/*2(AA)', call_code = 2 WHERE run_id = 1 AND well = 'A1'"_s});
    shown->runs_table()->selectRow(2);
    test::wait_for_archive(*shown);
    shown->open_selected_run();
    test::wait_for_archive(*shown);
    ArchivedRunView *view = shown->run_view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->difference()->isVisibleTo(view));
    EXPECT_TRUE(view->difference()->text().startsWith(u"Внимание: повторный анализ сохранённого файла данных "
                                                      u"этой версией программы даёт не те результаты, что "
                                                      u"записаны в архиве (различий: 1)."_s))
        << view->difference()->text().toStdString();
    EXPECT_TRUE(view->difference()->text().contains(u"лунка A1, CYP2C19*2: *2/*2(AA) → *1/*1(GG)"_s));
}

TEST_F(ArchiveWindowTest, FindsEveryCallOfASampleAcrossRunsByTarget)
{
    shown->history_field()->setText(u"PKO-1"_s);
    shown->show_history();
    test::wait_for_archive(*shown);
    const QTableWidget *history = shown->history_table();
    // ui_fail.txt has PKO-1 for CYP2C19*2 only.
    EXPECT_EQ(column(history, 3), (QStringList{u"CYP2C19*2"_s, u"CYP2C19*2"_s, u"SLCO1B1 T521C"_s}));
    EXPECT_EQ(column(history, 1), (QStringList{u"1"_s, u"4"_s, u"1"_s}));
    EXPECT_EQ(column(history, 5)[0], u"*1/*1(GG)"_s);
    EXPECT_EQ(column(history, 5)[2], u"TT"_s);
    EXPECT_EQ(shown->status_line()->text(), u"Найдено генотипов: 3"_s);
}

TEST_F(ArchiveWindowTest, ChecksAProtocolFileAgainstItsRecord)
{
    shown->runs_table()->selectRow(2);
    test::wait_for_archive(*shown);
    ASSERT_EQ(shown->protocols_table()->rowCount(), 1);
    EXPECT_EQ(shown->protocols_table()->item(0, 1)->text(), u"по всем образцам"_s);
    EXPECT_EQ(shown->protocols_table()->item(0, 2)->text(), pdf);
    shown->check_selected_protocol();
    EXPECT_EQ(shown->check_result()->text(), u"Файл протокола совпадает с записанным."_s);

    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\n% edited\n");
    file.close();
    shown->check_selected_protocol();
    EXPECT_EQ(shown->check_result()->text(),
              u"Файл протокола изменён или другой: его SHA-256 не совпадает с записанным."_s);

    ASSERT_TRUE(QFile::remove(pdf));
    shown->check_selected_protocol();
    EXPECT_EQ(shown->check_result()->text(), u"Файла протокола нет: "_s + pdf);

    // A run without protocols has nothing to check.
    shown->runs_table()->selectRow(0);
    test::wait_for_archive(*shown);
    EXPECT_EQ(shown->protocols_table()->rowCount(), 0);
    shown->check_selected_protocol();
    EXPECT_EQ(shown->check_result()->text(), u"Выберите протокол в списке."_s);
}

TEST_F(ArchiveWindowTest, SettingsChooseTheArchiveOfTheNextRecord)
{
    ArchiveSettingsDialog settings(settings_file);
    EXPECT_TRUE(settings.shared_box()->isChecked());
    EXPECT_EQ(settings.url_field()->text(), archive_path);
    // Shared without a place is refused, the settings kept.
    settings.url_field()->clear();
    settings.save();
    EXPECT_EQ(settings.problem()->text(), u"Укажите, где общий архив лаборатории."_s);
    EXPECT_EQ(read_archive_settings(settings_file).url, archive_path);

    const QString other = dir.filePath(u"other.sqlite"_s);
    settings.url_field()->setText(other);
    settings.save();
    EXPECT_EQ(settings.result(), QDialog::Accepted);
    EXPECT_EQ(read_archive_settings(settings_file), (ArchiveSettings{true, other}));
    window->load_chosen_file(kPassing);
    test::wait_for_archive(*window);
    EXPECT_EQ(RunArchive::open(other).value().list_runs().value().size(), 1);
    EXPECT_EQ(archive().list_runs().value().size(), 3);
    shown->refresh();
    test::wait_for_archive(*shown);
    EXPECT_EQ(shown->where_label()->text(), u"Архив: "_s + other);
    EXPECT_EQ(column(shown->runs_table(), 0), QStringList{u"1"_s});
}

} // namespace
} // namespace viloris

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

// A run passes when one of its targets does; the list says when some did not.
TEST(RunVerdict, NamesPassedPartlyFailedAndUnread)
{
    EXPECT_EQ(run_verdict(SUCCESS, 0), u"пройден"_s);
    EXPECT_EQ(run_verdict(SUCCESS, 1), u"пройден не по всем мишеням"_s);
    EXPECT_EQ(run_verdict(QC_SAMPLE_ALL_TARGET_ERROR, 2), u"не пройден"_s);
    EXPECT_EQ(run_verdict(NOT_YET_ANALYZED, 0), u"не прочитан"_s);
}

} // namespace
} // namespace viloris

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

// Three past runs recorded near midnight in Moscow (UTC+3, as the POSIX zone
// "MSK-3", which needs no time-zone files), each at a time of its own:
//  1 ui_pass.txt     2026-12-14 22:30 UTC = 2026-12-15 01:30 in Moscow
//  2 cli_partial.txt 2026-12-15 12:00 UTC = 2026-12-15 15:00 (SLCO1B1 fails on its NTC)
//  3 ui_fail.txt     2026-12-15 21:10 UTC = 2026-12-16 00:10 (CYP2C19*2 fails)
class PastRunsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        had_zone_ = qEnvironmentVariableIsSet("TZ");
        zone_before_ = qgetenv("TZ");
        qputenv("TZ", "MSK-3");
        tzset();
        ASSERT_TRUE(write_archive_settings(settings_file, {true, archive_path}).has_value());
        RunArchive archive = RunArchive::open(archive_path).value();
        const QList<std::pair<QString, QString>> runs = {
            {u"ui_pass.txt"_s, u"2026-12-14T22:30:00.000Z"_s},
            {u"cli_partial.txt"_s, u"2026-12-15T12:00:00.000Z"_s},
            {u"ui_fail.txt"_s, u"2026-12-15T21:10:00.000Z"_s},
        };
        for (const auto &[name, at] : runs) {
            RecordContext context = current_record_context();
            context.recorded_at = QDateTime::fromString(at, Qt::ISODateWithMs);
            ASSERT_TRUE(
                archive.record_run(analyze_export(QStringLiteral(VILORIS_TEST_DATA_DIR "/") + name), context)
                    .has_value());
        }
        shown = std::make_unique<ArchiveWindow>(dialogs, settings_file, dir.filePath(u"seen-heads.ini"_s));
        shown->show();
        shown->refresh();
        test::wait_for_archive(*shown);
    }

    void TearDown() override
    {
        shown.reset();
        if (had_zone_)
            qputenv("TZ", zone_before_);
        else
            qunsetenv("TZ");
        tzset();
    }

    void filter(const QString &from, const QString &to, const QString &target)
    {
        shown->from_field()->setText(from);
        shown->to_field()->setText(to);
        shown->target_box()->setEditText(target);
        shown->refresh();
        test::wait_for_archive(*shown);
    }

    QTemporaryDir dir;
    QString settings_file = dir.filePath(u"settings.ini"_s);
    QString archive_path = dir.filePath(u"archive.sqlite"_s);
    test::ScriptedDialogs dialogs;
    std::unique_ptr<ArchiveWindow> shown;
    bool had_zone_ = false;
    QByteArray zone_before_;
};

TEST_F(PastRunsTest, DaysAreLocalDaysInTheFilterAsInTheList)
{
    EXPECT_EQ(column(shown->runs_table(), 1),
              (QStringList{u"2026-12-16 00:10"_s, u"2026-12-15 15:00"_s, u"2026-12-15 01:30"_s}));
    struct Case {
        QString from, to;
        QStringList ids;
        QString status;
    };
    const QList<Case> cases = {
        // 01:30 in Moscow is on the 15th, though its UTC day is the 14th.
        {u"2026-12-15"_s, u"2026-12-15"_s, {u"2"_s, u"1"_s}, u"Найдено анализов: 2"_s},
        {u"2026-12-14"_s, u"2026-12-14"_s, {}, u"Найдено анализов: 0"_s},
        {u"2026-12-16"_s, {}, {u"3"_s}, u"Найдено анализов: 1"_s},
        {{}, u"2026-12-15"_s, {u"2"_s, u"1"_s}, u"Найдено анализов: 2"_s},
        // A reversed range is said, not searched.
        {u"2026-12-16"_s,
         u"2026-12-15"_s,
         {},
         u"Дата «С» (2026-12-16) позже даты «По» (2026-12-15): анализов в таком промежутке быть не может. "
         u"Поменяйте даты местами."_s},
    };
    for (const Case &c : cases) {
        filter(c.from, c.to, {});
        EXPECT_EQ(column(shown->runs_table(), 0), c.ids) << c.from.toStdString() << " " << c.to.toStdString();
        EXPECT_EQ(shown->status_line()->text(), c.status);
    }
}

TEST_F(PastRunsTest, ATargetIsChosenFromTheListOrTypedByNameKeyOrMatchKey)
{
    QComboBox *box = shown->target_box();
    ASSERT_EQ(box->count(), 11);
    EXPECT_EQ(box->itemText(3), u"CES1 c(-33)a"_s);
    struct Case {
        QString typed;
        QStringList ids;
        QString status;
    };
    const QList<Case> cases = {
        {u"SLCO1B1 T521C"_s, {u"2"_s, u"1"_s}, u"Найдено анализов: 2"_s},
        {u"SLCO1B1T521C"_s, {u"2"_s, u"1"_s}, u"Найдено анализов: 2"_s},
        {u"slco1b1 t521c"_s, {u"2"_s, u"1"_s}, u"Найдено анализов: 2"_s},
        {u"CYP2C19*2"_s, {u"3"_s, u"2"_s, u"1"_s}, u"Найдено анализов: 3"_s},
        // The CES1 key with its Cyrillic letters and its all-Latin match key
        // are the same target, which no run here has.
        {u"CES1\u042133\u0410"_s, {}, u"Найдено анализов: 0"_s},
        {u"CES1C33A"_s, {}, u"Найдено анализов: 0"_s},
        {u"CYP2C19"_s,
         {},
         u"Мишени «CYP2C19» нет в панели: выберите её из списка или введите её название (например, F5 "
         u"G1601A)."_s},
        {{}, {u"3"_s, u"2"_s, u"1"_s}, u"Найдено анализов: 3"_s},
    };
    for (const Case &c : cases) {
        filter({}, {}, c.typed);
        EXPECT_EQ(column(shown->runs_table(), 0), c.ids) << c.typed.toStdString();
        EXPECT_EQ(shown->status_line()->text(), c.status) << c.typed.toStdString();
    }
    // Chosen from the list.
    box->setCurrentIndex(box->findData(u"SLCO1B1T521C"_s));
    EXPECT_EQ(box->currentText(), u"SLCO1B1 T521C"_s);
    shown->refresh();
    test::wait_for_archive(*shown);
    EXPECT_EQ(column(shown->runs_table(), 0), (QStringList{u"2"_s, u"1"_s}));
}

TEST_F(PastRunsTest, ASamplesHistoryMarksTheCallsItsRunsDidNotReport)
{
    shown->history_field()->setText(u"PKO-1"_s);
    shown->show_history();
    test::wait_for_archive(*shown);
    const QTableWidget *history = shown->history_table();
    EXPECT_EQ(column(history, 1), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"1"_s, u"2"_s}));
    EXPECT_EQ(column(history, 3), (QStringList{u"CYP2C19*2"_s, u"CYP2C19*2"_s, u"CYP2C19*2"_s,
                                               u"SLCO1B1 T521C"_s, u"SLCO1B1 T521C"_s}));
    EXPECT_EQ(column(history, 6),
              (QStringList{u"пройден"_s, u"пройден"_s, u"не пройден"_s, u"пройден"_s, u"не пройден"_s}));
    const QList<bool> left_out = {false, false, true, false, true};
    for (int row = 0; row < history->rowCount(); ++row) {
        for (int c = 0; c < history->columnCount(); ++c) {
            const QTableWidgetItem *item = history->item(row, c);
            EXPECT_EQ(item->font().italic(), left_out[row]) << row << "," << c;
            EXPECT_EQ(item->background().color() == QColor(0xe4, 0xe4, 0xe4), left_out[row])
                << row << "," << c;
        }
    }
    EXPECT_EQ(
        history->item(2, 5)->toolTip(),
        u"Мишень «CYP2C19*2» не прошла контроль качества ПЦР: генотип не будет напечатан в протоколе."_s);
    EXPECT_EQ(
        history->item(4, 0)->toolTip(),
        u"Мишень «SLCO1B1 T521C» не прошла контроль качества ПЦР: генотип не будет напечатан в протоколе."_s);
    EXPECT_TRUE(history->item(0, 5)->toolTip().isEmpty());
}

TEST_F(PastRunsTest, APastRunOpensInsideTheFreeAreaStampedWithItsAnalysisAndTitledOnce)
{
    shown->runs_table()->selectRow(2);
    test::wait_for_archive(*shown);
    shown->open_selected_run();
    test::wait_for_archive(*shown);
    ArchivedRunView *view = shown->run_view();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->screen(), nullptr);
    const QRect free = view->screen()->availableGeometry();
    const auto inside = [&](const QWidget *window) {
        const QRect outer = window->frameGeometry();
        EXPECT_TRUE(free.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                          << outer.height() << " in " << free.width() << "x" << free.height();
    };
    // The view asks for 720 pixels; the test screen has 600.
    inside(view);
    view->show_results();
    view->show_plot();
    inside(view->results_window());
    inside(view->plot_window());

    // The plot names the time the run was analysed and recorded, not now.
    ASSERT_GT(view->plot_window()->tabs()->count(), 0);
    QStringList caption;
    for (const CaptionPart &part : view->plot_window()->canvas(0)->model().caption)
        caption.append(part.text);
    EXPECT_TRUE(caption.contains(u"Анализ: 2026-12-15 01:30"_s)) << caption.join(u" | "_s).toStdString();

    for (const QWidget *window :
         {static_cast<const QWidget *>(shown.get()), static_cast<const QWidget *>(view),
          static_cast<const QWidget *>(view->results_window()),
          static_cast<const QWidget *>(view->plot_window())})
        EXPECT_EQ(window->windowTitle().count(u"ПО Вилорис"_s), 1) << window->windowTitle().toStdString();
    EXPECT_EQ(view->windowTitle(), u"Анализ из архива: ui_pass.txt, 2026-12-15 01:30 — ПО Вилорис"_s);
    EXPECT_EQ(view->results_window()->windowTitle(),
              u"Анализ из архива: ui_pass.txt, 2026-12-15 01:30 — Результаты — ПО Вилорис"_s);
    EXPECT_EQ(view->plot_window()->windowTitle(),
              u"Анализ из архива: ui_pass.txt, 2026-12-15 01:30 — График — ПО Вилорис"_s);
}

// Settings that cannot be written say so, and nothing changes: neither the
// settings read afterwards nor the dialog, which stays open.
TEST(ArchiveSettingsWrite, AFailedWriteSaysSoAndChangesNothing)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath(u"plain-file"_s));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"a-folder"_s));
    struct Case {
        const char *name;
        QString path;
    };
    const QList<Case> cases = {
        {"folder_under_a_file", dir.filePath(u"plain-file/settings.ini"_s)},
        {"path_is_a_folder", dir.filePath(u"a-folder"_s)},
    };
    for (const Case &c : cases) {
        const ArchiveSettings before = read_archive_settings(c.path);
        const Result<void> written = write_archive_settings(c.path, {true, dir.filePath(u"x.sqlite"_s)});
        ASSERT_FALSE(written.has_value()) << c.name;
        EXPECT_EQ(written.error().text,
                  u"Настройки архива не сохранены: не удалось записать файл настроек «"_s +
                      QDir::toNativeSeparators(c.path) + u"». Прежние настройки не изменены."_s)
            << c.name;
        EXPECT_EQ(read_archive_settings(c.path), before) << c.name;

        ArchiveSettingsDialog dialog(c.path);
        dialog.shared_box()->setChecked(true);
        dialog.url_field()->setText(dir.filePath(u"y.sqlite"_s));
        dialog.save();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.name;
        EXPECT_TRUE(dialog.problem()->isVisibleTo(&dialog)) << c.name;
        EXPECT_EQ(dialog.problem()->text(), written.error().text) << c.name;
        EXPECT_EQ(read_archive_settings(c.path), before) << c.name;
    }
    // A file that can be written is.
    const QString good = dir.filePath(u"settings.ini"_s);
    ASSERT_TRUE(write_archive_settings(good, {true, dir.filePath(u"x.sqlite"_s)}).has_value());
    EXPECT_EQ(read_archive_settings(good), (ArchiveSettings{true, dir.filePath(u"x.sqlite"_s)}));
}

} // namespace
} // namespace viloris
