// The trend window over an archive of 21 runs: twenty steady ones that make
// PKO-1's baseline for CYP2C19*2, then one far above it. It charts the chosen
// control, keeps the points to the dates given, shows the point under the
// pointer, sets the laboratory's baseline or says why not, saves the chart,
// and says plainly when there is no archive to chart.
#include "archive_wait.h"
#include "ui/trend_window.h"

#include "archive/archive_location.h"
#include "archive/archive_settings.h"
#include "archive/control_history.h"
#include "control_series.h"
#include "scripted_dialogs.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::DialogCall;

const QString kTarget = u"CYP2C19*2"_s;
const QString kInUseFirstRuns =
    u"Сейчас: первые 20 принятых анализов — среднее 3120, SD 20,52 (значений: 20)."_s;
const QString kBadRange = u"Базовый период по датам: нужны обе даты, и первая не позже второй."_s;
const QString kBadValues =
    u"Среднее и стандартное отклонение должны быть числами, а стандартное отклонение — больше нуля."_s;

QStringList column(const QTableWidget *table, int index)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, index)->text());
    return texts;
}

QByteArray head_of(const QString &path, qint64 bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

class TrendWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        EXPECT_TRUE(write_archive_settings(settings_file, {true, archive_path}));
        {
            RunArchive archive = RunArchive::open(archive_path).value();
            QList<double> values = test::steady_values();
            values.append(3205);
            test::record_series(archive, dir.path(), values, QDate(2026, 12, 1));
        }
        window = std::make_unique<TrendWindow>(dialogs, settings_file);
        window->resize(1100, 760);
        window->show();
        window->choose_target(kTarget);
        test::wait_for_archive(*window);
        window->refresh();
        test::wait_for_archive(*window);
        QCoreApplication::processEvents();
    }

    void choose(QComboBox *box, const QString &text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
    }

    BaselineChoice stored_choice(const QString &control = u"PKO-1"_s) const
    {
        return baseline_choice(RunArchive::open(archive_path, ArchiveUse::Read).value(), kTarget, control,
                               ControlMetric::FamRfu)
            .value();
    }

    QTemporaryDir dir;
    QString settings_file = dir.filePath(u"settings.ini"_s);
    QString archive_path = dir.filePath(u"archive.sqlite"_s);
    test::ScriptedDialogs dialogs;
    std::unique_ptr<TrendWindow> window;
};

TEST_F(TrendWindowTest, ChartsTheChosenControlAgainstItsBaseline)
{
    EXPECT_EQ(window->windowTitle(), u"Контроль качества по сериям — ПО Вилорис"_s);
    EXPECT_EQ(window->where_label()->text(), u"Архив: "_s + QDir::toNativeSeparators(archive_path));
    ASSERT_TRUE(window->chart().has_value());
    const TrendChartModel &chart = *window->chart();
    EXPECT_EQ(chart.target, kTarget);
    EXPECT_EQ(chart.control, u"PKO-1"_s);
    EXPECT_EQ(chart.metric, ControlMetric::FamRfu);
    ASSERT_EQ(chart.points.size(), 21);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(chart.points[i].rules.isEmpty()) << i;
    EXPECT_TRUE(chart.points[20].rules.contains(WestgardRule::R1_3s));
    EXPECT_TRUE(window->canvas()->isVisible());
    EXPECT_FALSE(window->no_chart_label()->isVisible());
    EXPECT_EQ(window->baseline_in_use()->text(), kInUseFirstRuns);
    EXPECT_TRUE(window->image_button()->isEnabled());
    EXPECT_TRUE(window->csv_button()->isEnabled());

    // Every choice charts anew: the ratio follows PKO-1's FAM RFU; PKO-2's
    // readings never changed, so its baseline has no spread.
    choose(window->metric_box(), u"FAM/HEX"_s);
    test::wait_for_archive(*window);
    ASSERT_TRUE(window->chart().has_value());
    EXPECT_EQ(window->chart()->metric, ControlMetric::Ratio);
    EXPECT_EQ(window->baseline_in_use()->text(),
              u"Сейчас: первые 20 принятых анализов — среднее 32,84, SD 0,216 (значений: 20)."_s);
    choose(window->control_box(), u"PKO-2"_s);
    test::wait_for_archive(*window);
    ASSERT_TRUE(window->chart().has_value());
    EXPECT_EQ(window->chart()->control, u"PKO-2"_s);
    EXPECT_EQ(
        window->baseline_in_use()->text(),
        u"Сейчас: первые 20 принятых анализов — разброс значений равен нулю: правила не применяются."_s);
    for (const TrendPoint &point : window->chart()->points)
        EXPECT_FALSE(point.z.has_value());

    // The targets by their display names, the rules as the table reads them.
    EXPECT_EQ(window->target_box()->count(), 11);
    EXPECT_EQ(window->target_box()->itemText(window->target_box()->findData(u"SLCO1B1T521C"_s)),
              u"SLCO1B1 T521C"_s);
    QStringList names;
    QStringList descriptions;
    QStringList kinds;
    for (const WestgardRuleInfo &rule : westgard_rules()) {
        names.append(rule.name);
        descriptions.append(rule.description);
        kinds.append(rule.rejects ? u"отбраковка"_s : u"предупреждение"_s);
    }
    EXPECT_EQ(column(window->rules_table(), 0),
              (QStringList{u"1-2s"_s, u"1-3s"_s, u"2-2s"_s, u"R-4s"_s, u"4-1s"_s, u"10-x"_s}));
    EXPECT_EQ(column(window->rules_table(), 0), names);
    EXPECT_EQ(column(window->rules_table(), 1), descriptions);
    EXPECT_EQ(column(window->rules_table(), 2), kinds);
    EXPECT_EQ(kinds.count(u"предупреждение"_s), 1);
}

TEST_F(TrendWindowTest, ThePointUnderThePointerOrTheKeysShowsItsRun)
{
    TrendCanvas *canvas = window->canvas();
    const SceneMarker *last = marker_of_point(canvas->scene(), 20);
    ASSERT_NE(last, nullptr);
    const QPoint at = last->center.toPoint();
    QHelpEvent hover(QEvent::ToolTip, at, canvas->mapToGlobal(at));
    QCoreApplication::sendEvent(canvas, &hover);
    const QString tip = QToolTip::text();
    QToolTip::hideText();
    EXPECT_EQ(tip, canvas->point_text(20));
    EXPECT_TRUE(tip.contains(u"run-21.txt"_s)) << tip.toStdString();
    EXPECT_TRUE(tip.contains(u"1-3s"_s)) << tip.toStdString();

    // A click keeps it under the chart; so do the keys.
    const SceneMarker *first = marker_of_point(canvas->scene(), 0);
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, first->center.toPoint());
    EXPECT_TRUE(window->details()->text().contains(u"run-01.txt"_s))
        << window->details()->text().toStdString();
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_End);
    EXPECT_EQ(canvas->current_point(), 20);
    EXPECT_EQ(window->details()->text(), canvas->point_text(20));
    QTest::keyClick(canvas, Qt::Key_Left);
    EXPECT_TRUE(window->details()->text().contains(u"run-20.txt"_s));
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas->current_point().has_value());
    EXPECT_TRUE(window->details()->text().startsWith(u"Наведите указатель на точку"_s));
    EXPECT_TRUE(window->isVisible()) << "the first Escape lets go of the point only";
}

TEST_F(TrendWindowTest, TheDatesKeepThePointsShownAndABadDateIsSaid)
{
    struct Case {
        QString from, to;
        qsizetype points;
    };
    const QList<Case> cases = {
        {u"2026-12-05"_s, u"2026-12-10"_s, 6},
        {u"2026-12-21"_s, {}, 1},
        {{}, u"2026-11-30"_s, 0},
        {{}, {}, 21},
    };
    for (const Case &c : cases) {
        window->from_field()->setText(c.from);
        window->to_field()->setText(c.to);
        window->refresh();
        test::wait_for_archive(*window);
        ASSERT_TRUE(window->chart().has_value()) << c.from.toStdString();
        EXPECT_EQ(window->chart()->points.size(), c.points)
            << c.from.toStdString() << " " << c.to.toStdString();
    }
    // The rules are judged over the whole series: the last run alone still
    // breaks 1-3s against the twenty before it.
    window->from_field()->setText(u"2026-12-21"_s);
    window->refresh();
    test::wait_for_archive(*window);
    ASSERT_EQ(window->chart()->points.size(), 1);
    EXPECT_TRUE(window->chart()->points[0].rules.contains(WestgardRule::R1_3s));

    window->from_field()->setText(u"05.12.2026"_s);
    window->refresh();
    test::wait_for_archive(*window);
    EXPECT_FALSE(window->chart().has_value());
    EXPECT_FALSE(window->canvas()->isVisible());
    EXPECT_TRUE(window->no_chart_label()->isVisible());
    EXPECT_EQ(window->no_chart_label()->text(),
              u"График не построен: Дата «05.12.2026» не понята: введите её в виде ГГГГ-ММ-ДД."_s);
    EXPECT_FALSE(window->image_button()->isEnabled());
    EXPECT_FALSE(window->csv_button()->isEnabled());
    EXPECT_FALSE(window->set_button()->isEnabled());

    // A good date again brings all of it back.
    window->from_field()->clear();
    window->refresh();
    test::wait_for_archive(*window);
    ASSERT_TRUE(window->chart().has_value());
    EXPECT_TRUE(window->canvas()->isVisible());
    EXPECT_TRUE(window->image_button()->isEnabled());
    EXPECT_TRUE(window->set_button()->isEnabled());
}

TEST_F(TrendWindowTest, SavesTheChartAsPngSvgOrPdfByTheSuffixAndAsCsv)
{
    struct Case {
        QString chosen;
        QString written;
        QByteArray starts_with;
    };
    const QList<Case> cases = {
        {u"chart.png"_s, u"chart.png"_s, "\x89PNG"},
        {u"chart.SVG"_s, u"chart.SVG"_s, "<?xml"},
        {u"chart.pdf"_s, u"chart.pdf"_s, "%PDF-"},
        {u"no-suffix"_s, u"no-suffix.png"_s, "\x89PNG"},
    };
    for (const Case &c : cases) {
        dialogs.calls.clear();
        dialogs.save_answers.append(dir.filePath(c.chosen));
        window->save_image();
        const QString written = dir.filePath(c.written);
        EXPECT_EQ(head_of(written, c.starts_with.size()), c.starts_with) << c.chosen.toStdString();
        EXPECT_EQ(window->status_line()->text(),
                  u"Изображение сохранено: "_s + QDir::toNativeSeparators(written));
        ASSERT_EQ(dialogs.calls.size(), 1);
        EXPECT_EQ(dialogs.calls[0].title, u"Сохранить график"_s);
    }
    // The next dialog opens where the last image went, named for the chart.
    EXPECT_EQ(dialogs.calls[0].detail, QDir(dir.path()).filePath(u"CYP2C19_2_PKO-1_fam-rfu.png"_s));
    EXPECT_TRUE(head_of(dir.filePath(u"chart.SVG"_s), 4000).contains("<svg"));

    // Another suffix is refused, and nothing is written.
    dialogs.calls.clear();
    dialogs.save_answers.append(dir.filePath(u"chart.jpg"_s));
    window->save_image();
    ASSERT_EQ(dialogs.calls.size(), 2);
    EXPECT_EQ(dialogs.calls[1],
              (DialogCall{u"error"_s,
                          u"Сохранение изображения"_s,
                          u"Формат изображения задаётся расширением имени файла: .png, .svg или .pdf.\n"_s +
                              QDir::toNativeSeparators(dir.filePath(u"chart.jpg"_s)),
                          {}}));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"chart.jpg"_s)));
    EXPECT_TRUE(window->status_line()->text().isEmpty());

    // The values as CSV: a row per point under the heading, UTF-8 with a
    // byte-order mark for a spreadsheet on Windows.
    dialogs.save_answers.append(dir.filePath(u"values"_s));
    window->save_csv();
    const QString csv_path = dir.filePath(u"values.csv"_s);
    const QByteArray bytes = head_of(csv_path, 1 << 20);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList rows = QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 22);
    EXPECT_EQ(rows[0], u"run,recorded_at,export,accepted,value,z,mean,sd,rules"_s);
    EXPECT_TRUE(rows[21].startsWith(u"21,2026-12-21T09:00:00.000Z,run-21.txt,1,3205,"_s))
        << rows[21].toStdString();
    EXPECT_TRUE(rows[21].endsWith(u",1-2s 1-3s"_s)) << rows[21].toStdString();
    EXPECT_EQ(window->status_line()->text(),
              u"Значения графика сохранены: "_s + QDir::toNativeSeparators(csv_path));

    // The command line writes the same chart's file byte for byte.
    const QString cli_path = dir.filePath(u"cli.csv"_s);
    QProcess cli;
    cli.start(QStringLiteral(VILORIS_CLI_PATH),
              {u"trend"_s, u"--archive"_s, archive_path, u"--target"_s, kTarget, u"--control"_s, u"PKO-1"_s,
               u"--metric"_s, u"fam-rfu"_s, u"--out"_s, cli_path});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(head_of(cli_path, 1 << 20), bytes);
}

TEST_F(TrendWindowTest, SetsTheLaboratorysBaselineAndChartsWithIt)
{
    // Typing a value chooses the entered baseline.
    QTest::keyClicks(window->mean_field(), u"3120"_s);
    QTest::keyClicks(window->sd_field(), u"10,5"_s);
    EXPECT_TRUE(window->entered_choice()->isChecked());
    window->set_baseline();
    test::wait_for_archive(*window);
    EXPECT_FALSE(window->baseline_problem()->isVisible());
    EXPECT_EQ(window->status_line()->text(), u"Базовые значения записаны в архив."_s);
    EXPECT_EQ(stored_choice(),
              (BaselineChoice{BaselineSource::Entered, std::nullopt, std::nullopt, 3120.0, 10.5}));
    EXPECT_EQ(window->baseline_in_use()->text(),
              u"Сейчас: значения, заданные лабораторией — среднее 3120, SD 10,5."_s);
    ASSERT_TRUE(window->chart().has_value());
    EXPECT_EQ(window->chart()->baseline.source, BaselineSource::Entered);
    ASSERT_EQ(window->chart()->points.size(), 21);
    ASSERT_TRUE(window->chart()->points[20].z.has_value());
    EXPECT_DOUBLE_EQ(*window->chart()->points[20].z, (3205.0 - 3120.0) / 10.5);

    // Each control has its own: PKO-2 has none set; PKO-1's comes back.
    choose(window->control_box(), u"PKO-2"_s);
    test::wait_for_archive(*window);
    EXPECT_TRUE(window->first_runs_choice()->isChecked());
    EXPECT_TRUE(window->mean_field()->text().isEmpty());
    choose(window->control_box(), u"PKO-1"_s);
    test::wait_for_archive(*window);
    EXPECT_TRUE(window->entered_choice()->isChecked());
    EXPECT_EQ(window->mean_field()->text(), u"3120"_s);
    EXPECT_EQ(window->sd_field()->text(), u"10,5"_s);
    EXPECT_EQ(stored_choice(u"PKO-2"_s), BaselineChoice{});

    // Ten days give ten values: too few for the rules.
    window->range_from_field()->setText(u"2026-12-01"_s);
    window->range_to_field()->setText(u"2026-12-10"_s);
    window->range_choice()->setChecked(true);
    window->set_baseline();
    test::wait_for_archive(*window);
    EXPECT_EQ(stored_choice(),
              (BaselineChoice{BaselineSource::DateRange, QDate(2026, 12, 1), QDate(2026, 12, 10), 0.0, 0.0}));
    EXPECT_EQ(window->baseline_in_use()->text(),
              u"Сейчас: принятые анализы с 2026-12-01 по 2026-12-10 — значений пока 10 из 20: правила не "
              u"применяются."_s);
    for (const TrendPoint &point : window->chart()->points)
        EXPECT_TRUE(point.rules.isEmpty());

    window->first_runs_choice()->setChecked(true);
    window->set_baseline();
    test::wait_for_archive(*window);
    EXPECT_EQ(stored_choice().source, BaselineSource::FirstRuns);
    EXPECT_EQ(window->baseline_in_use()->text(), kInUseFirstRuns);
}

TEST_F(TrendWindowTest, ABadBaselineIsRefusedWithItsReasonAndNothingIsSet)
{
    struct Case {
        const char *name;
        QRadioButton *choice;
        QString first, second; // the range's days, or the mean and the SD
        QString reason;
    };
    const QList<Case> cases = {
        {"reversed_days", window->range_choice(), u"2026-12-10"_s, u"2026-12-01"_s, kBadRange},
        {"one_day_missing", window->range_choice(), u"2026-12-01"_s, {}, kBadRange},
        {"day_not_understood", window->range_choice(), u"1.12.2026"_s, u"2026-12-10"_s,
         u"Дата «1.12.2026» не понята: введите её в виде ГГГГ-ММ-ДД."_s},
        {"sd_zero", window->entered_choice(), u"3120"_s, u"0"_s, kBadValues},
        {"sd_negative", window->entered_choice(), u"3120"_s, u"−5"_s, kBadValues},
        {"mean_no_number", window->entered_choice(), u"много"_s, u"10"_s, kBadValues},
        {"mean_empty", window->entered_choice(), {}, u"10"_s, kBadValues},
    };
    for (const Case &c : cases) {
        c.choice->setChecked(true);
        const bool range = c.choice == window->range_choice();
        (range ? window->range_from_field() : window->mean_field())->setText(c.first);
        (range ? window->range_to_field() : window->sd_field())->setText(c.second);
        window->set_baseline();
        test::wait_for_archive(*window);
        EXPECT_TRUE(window->baseline_problem()->isVisible()) << c.name;
        EXPECT_EQ(window->baseline_problem()->text(), c.reason) << c.name;
        EXPECT_EQ(stored_choice(), BaselineChoice{}) << c.name;
        EXPECT_EQ(window->baseline_in_use()->text(), kInUseFirstRuns) << c.name;
        EXPECT_TRUE(window->status_line()->text().isEmpty()) << c.name;
    }
    // A good one takes the refusal away.
    window->entered_choice()->setChecked(true);
    window->mean_field()->setText(u"3120.5"_s);
    window->sd_field()->setText(u"12"_s);
    window->set_baseline();
    test::wait_for_archive(*window);
    EXPECT_FALSE(window->baseline_problem()->isVisible());
    EXPECT_EQ(stored_choice().mean, 3120.5);
}

struct MissingArchive {
    const char *name;
    // The settings' URL for the folder, and the reason the window gives.
    std::function<std::pair<ArchiveSettings, QString>(const QString &folder)> make;
};

class TrendWindowWithoutArchive : public ::testing::TestWithParam<MissingArchive> {};

TEST_P(TrendWindowWithoutArchive, SaysSoPlainlyAndOffersNothingToSave)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings_file = dir.filePath(u"settings.ini"_s);
    const auto [settings, reason] = GetParam().make(dir.path());
    if (!settings.shared && QFileInfo::exists(default_archive_path()))
        GTEST_SKIP() << "an earlier test of this process made this computer's archive";
    EXPECT_TRUE(write_archive_settings(settings_file, settings));
    test::ScriptedDialogs dialogs;
    TrendWindow window(dialogs, settings_file);
    window.show();
    window.refresh();
    test::wait_for_archive(window);

    EXPECT_FALSE(window.chart().has_value());
    EXPECT_FALSE(window.canvas()->isVisible());
    EXPECT_TRUE(window.no_chart_label()->isVisible());
    EXPECT_EQ(window.no_chart_label()->text(), u"График не построен: "_s + reason);
    EXPECT_FALSE(window.image_button()->isEnabled());
    EXPECT_FALSE(window.csv_button()->isEnabled());
    EXPECT_TRUE(window.baseline_in_use()->text().isEmpty());
    EXPECT_FALSE(window.set_button()->isEnabled());
    EXPECT_FALSE(window.mean_field()->isEnabled());

    window.entered_choice()->setChecked(true);
    window.mean_field()->setText(u"3120"_s);
    window.sd_field()->setText(u"10"_s);
    window.set_baseline();
    test::wait_for_archive(window);
    EXPECT_EQ(window.baseline_problem()->text(), reason);
    EXPECT_TRUE(dialogs.calls.isEmpty());
    if (!settings.shared) {
        EXPECT_FALSE(QFileInfo::exists(default_archive_path())) << "no archive is made for a look at it";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Missing, TrendWindowWithoutArchive,
    ::testing::Values(
        MissingArchive{"this_computers_not_made_yet",
                       [](const QString &) {
                           const QString path = QDir::toNativeSeparators(default_archive_path());
                           return std::pair{
                               ArchiveSettings{false, {}},
                               u"Архив %1 ещё не создан: в него пока ничего не записано."_s.arg(path)};
                       }},
        MissingArchive{"unreachable",
                       [](const QString &folder) {
                           const QString url = QDir(folder).filePath(u"gone/archive.sqlite"_s);
                           return std::pair{ArchiveSettings{true, url},
                                            u"Архив «%1» не открыт: нет такой папки."_s.arg(url)};
                       }},
        MissingArchive{"damaged",
                       [](const QString &folder) {
                           const QString path = QDir(folder).filePath(u"archive.sqlite"_s);
                           QFile file(path);
                           EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                           file.write(QByteArray(8192, 'x'));
                           return std::pair{
                               ArchiveSettings{true, path},
                               u"Файл «%1» не является архивом (это не база данных SQLite); файл "
                               u"не изменён."_s.arg(path)};
                       }}),
    [](const ::testing::TestParamInfo<MissingArchive> &param_info) {
        return std::string(param_info.param.name);
    });

// The main window's command opens the window on the loaded run's first
// target, and the window follows every load after.
TEST(TrendWindowFromTheMainWindow, OpensOnTheLoadedRunsTargetAndFollowsEachLoad)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings_file = dir.filePath(u"settings.ini"_s);
    EXPECT_TRUE(write_archive_settings(settings_file, {true, dir.filePath(u"archive.sqlite"_s)}));
    test::ScriptedDialogs dialogs;
    MainWindow main(QSize(1366, 768), &dialogs, ArchiveSetup{settings_file, dir.filePath(u"queue"_s)});
    main.show();
    // F2 G97A passes in this export; F5 G1601A and SLCO1B1 T521C do not.
    main.load_chosen_file(QStringLiteral(VILORIS_TEST_DATA_DIR "/cfx96_en_run.txt"));
    test::wait_for_archive(main);
    QAction *command = nullptr;
    for (QAction *bar_item : main.menuBar()->actions()) {
        if (bar_item->menu()) {
            for (QAction *action : bar_item->menu()->actions()) {
                if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_T))
                    command = action;
            }
        }
    }
    ASSERT_NE(command, nullptr);
    command->trigger();
    TrendWindow *trends = main.trend_window();
    ASSERT_NE(trends, nullptr);
    test::wait_for_archive(*trends);
    EXPECT_TRUE(trends->isVisible());
    EXPECT_EQ(trends->target_box()->currentData().toString(), u"F2G97A"_s);
    ASSERT_TRUE(trends->chart().has_value());
    EXPECT_EQ(trends->chart()->points.size(), 1);

    trends->choose_target(kTarget);
    test::wait_for_archive(*trends);
    ASSERT_TRUE(trends->chart().has_value());
    EXPECT_TRUE(trends->chart()->points.isEmpty());
    main.load_chosen_file(test::kPlate);
    test::wait_for_archive(main);
    test::wait_for_archive(*trends);
    ASSERT_TRUE(trends->chart().has_value());
    EXPECT_EQ(trends->chart()->points.size(), 1);
    EXPECT_EQ(trends->chart()->points[0].export_name, u"ui_pass.txt"_s);
}

} // namespace
} // namespace viloris

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

// Escape closes whatever is in front: an open drop-down first, the window
// only when nothing of it is open.
TEST_F(TrendWindowTest, EscapeOnAnOpenDropDownClosesOnlyTheDropDown)
{
    // The test platform does not pass the activation on by itself.
    QApplication::setActiveWindow(window.get());
    ASSERT_EQ(QApplication::activeWindow(), window.get());
    for (QComboBox *box : {window->target_box(), window->control_box(), window->metric_box()}) {
        box->setFocus();
        box->showPopup();
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        // As the window system delivers the key: to the focused window, the
        // popup's owner, whose shortcuts are tried before the popup gets it.
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << box->currentText().toStdString();
        EXPECT_TRUE(window->isVisible()) << box->currentText().toStdString();
        QApplication::setActiveWindow(window.get());
    }
    QTest::keyClick(window->metric_box(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace viloris

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

// A mean a digit too long is asked about, with the recorded values in the
// question; no writes nothing, yes writes it. Values near the recorded
// ones are not asked about.
TEST_F(TrendWindowTest, AnEnteredBaselineFarFromTheRecordedValuesIsAskedAbout)
{
    window->entered_choice()->setChecked(true);
    window->mean_field()->setText(u"31200"_s);
    window->sd_field()->setText(u"20"_s);
    dialogs.confirm_answers = {false};
    window->set_baseline();
    test::wait_for_archive(*window);
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].kind, u"confirm"_s);
    EXPECT_EQ(dialogs.calls[0].title, u"Проверка базовых значений"_s);
    // 21 values: twenty of 3100 and 3140, then 3205.
    EXPECT_EQ(
        dialogs.calls[0].detail,
        u"Заданные базовые значения (CYP2C19*2 — PKO-1 — FAM, RFU) далеки от значений, записанных в "
        u"архиве: среднее 31200 лежит далеко за пределами записанных значений.\n\nЗаписано значений: 21, "
        u"от 3100 до 3205, среднее 3124, SD 27,28.\n\nЗаписать заданные значения как базовые?"_s);
    EXPECT_EQ(stored_choice(), BaselineChoice{});
    EXPECT_EQ(window->status_line()->text(), u"Базовые значения не записаны."_s);
    EXPECT_EQ(window->baseline_in_use()->text(), kInUseFirstRuns);

    // An SD far off too: both are named.
    window->sd_field()->setText(u"500"_s);
    dialogs.confirm_answers = {true};
    window->set_baseline();
    test::wait_for_archive(*window);
    ASSERT_EQ(dialogs.calls.size(), 2);
    EXPECT_TRUE(dialogs.calls[1].detail.contains(
        u"среднее 31200 лежит далеко за пределами записанных значений; SD 500 отличается от SD записанных "
        u"значений более чем в 3 раза."_s))
        << dialogs.calls[1].detail.toStdString();
    EXPECT_EQ(stored_choice(),
              (BaselineChoice{BaselineSource::Entered, std::nullopt, std::nullopt, 31200.0, 500.0}));
    EXPECT_EQ(window->status_line()->text(), u"Базовые значения записаны в архив."_s);

    // Near the recorded values: set without a question.
    window->mean_field()->setText(u"3125"_s);
    window->sd_field()->setText(u"25"_s);
    window->set_baseline();
    test::wait_for_archive(*window);
    EXPECT_EQ(dialogs.calls.size(), 2);
    EXPECT_EQ(stored_choice().mean, 3125.0);
}

} // namespace
} // namespace viloris
