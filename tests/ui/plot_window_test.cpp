#include "ui/plot_window.h"

#include "qt_printers.h"
#include "scripted_dialogs.h"

#include "analysis/run_outcome.h"
#include "plot/plot_painter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::DialogCall;

const QString kDataDir = QStringLiteral(VILORIS_TEST_DATA_DIR);
const QString kSaveTitle = u"Сохранить изображение"_s;
const QString kSaveFilter = u"Изображение PNG (*.png);;Изображение SVG (*.svg);;Документ PDF (*.pdf)"_s;
const QString kErrorTitle = u"Сохранение изображения"_s;

RunOutcome loaded(const QString &fixture)
{
    return analyze_export(kDataDir + u"/"_s + fixture);
}

QStringList tab_titles(const PlotWindow &window)
{
    QStringList titles;
    for (int i = 0; i < window.tabs()->count(); ++i)
        titles.append(window.tabs()->tabText(i));
    return titles;
}

class PlotWindowTest : public testing::Test {
protected:
    PlotWindowTest() = default;

    QString path(const QString &name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    RunOutcome run_ = loaded(u"ui_pass.txt"_s);
    test::ScriptedDialogs dialogs_;
    PlotWindow window_{dialogs_};
};

TEST_F(PlotWindowTest, OneTabPerTargetInColumnOrderInAWindowOfItsOwn)
{
    QWidget owner;
    PlotWindow owned(dialogs_, &owner);
    EXPECT_TRUE(owned.isWindow());
    EXPECT_FALSE(owned.isModal());
    EXPECT_EQ(owned.windowTitle(), u"График — ПО Вилорис"_s);

    owned.show_run(run_, dir_.path());
    EXPECT_EQ(tab_titles(owned), (QStringList{u"CYP2C19*2"_s, u"SLCO1B1 T521C"_s}));
    EXPECT_EQ(owned.canvas(1)->model().points.size(), 6);
    EXPECT_TRUE(owned.save_button()->isEnabled());
    // The same words on screen, with mnemonics: Alt+Л and Alt+И.
    EXPECT_EQ(owned.log_scale_box()->text(), u"&Логарифмическая шкала"_s);
    EXPECT_EQ(owned.save_button()->text(), u"Сохранить &изображение"_s);
}

TEST_F(PlotWindowTest, APointShowsItsDetailsOnHoverAndStaysOnClick)
{
    window_.show_run(run_, dir_.path());
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    PlotCanvas *canvas = window_.canvas(0);
    // A6, Петров С.В.: the sixth well of CYP2C19*2.
    const SceneMarker *marker = marker_of_point(canvas->scene(), 5);
    ASSERT_NE(marker, nullptr);
    const QPoint at = marker->center.toPoint();
    const QString expected_start =
        u"Лунка A6 — Петров С.В.\nRFU FAM 2950, RFU HEX 110\nCq FAM 24.9, Cq HEX нет\n"
        u"Результат: *1/*1(GG)\n"_s;

    QHelpEvent hover(QEvent::ToolTip, at, canvas->mapToGlobal(at));
    QApplication::sendEvent(canvas, &hover);
    EXPECT_TRUE(QToolTip::text().startsWith(expected_start)) << QToolTip::text().toStdString();
    QToolTip::hideText();

    EXPECT_FALSE(window_.details()->text().startsWith(u"Лунка"_s));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    EXPECT_TRUE(window_.details()->text().startsWith(expected_start))
        << window_.details()->text().toStdString();

    // A click beside every point leaves the details as they were.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(window_.details()->text().startsWith(expected_start));
}

TEST_F(PlotWindowTest, ScaleSwitchActsOnEveryTabAndSurvivesANewRun)
{
    window_.show_run(run_, dir_.path());
    window_.log_scale_box()->setChecked(true);
    for (int i = 0; i < window_.tabs()->count(); ++i) {
        EXPECT_EQ(window_.canvas(i)->scale(), AxisScale::Logarithmic);
        EXPECT_EQ(window_.canvas(i)->scene().scale, AxisScale::Logarithmic);
    }

    // The next load of a run with the shown target keeps it shown.
    window_.tabs()->setCurrentIndex(1);
    window_.show_run(loaded(u"ui_pass.txt"_s), dir_.path());
    EXPECT_EQ(window_.tabs()->currentIndex(), 1);
    EXPECT_EQ(window_.canvas(1)->scale(), AxisScale::Logarithmic);

    // A run without it shows its first target; one that failed quality
    // control was still genotyped and is plotted.
    window_.show_run(loaded(u"ui_fail.txt"_s), dir_.path());
    EXPECT_EQ(tab_titles(window_), QStringList{u"CYP2C19*2"_s});
    EXPECT_EQ(window_.tabs()->currentIndex(), 0);
    EXPECT_EQ(window_.canvas(0)->scale(), AxisScale::Logarithmic);
}

TEST_F(PlotWindowTest, RunThatStoppedBeforeGenotypingHasNothingToShowOrSave)
{
    window_.show_run(run_, dir_.path());
    const RunOutcome stopped = loaded(u"cli_reader_stops.txt"_s);
    ASSERT_FALSE(run_was_genotyped(stopped.state));
    window_.show_run(stopped, dir_.path());
    EXPECT_EQ(window_.tabs()->count(), 0);
    EXPECT_FALSE(window_.tabs()->isVisibleTo(&window_));
    QStringList visible;
    for (const QLabel *label : window_.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&window_))
            visible.append(label->text());
    }
    EXPECT_TRUE(visible.contains(u"Нет данных для графика: загрузка не дошла до генотипирования."_s));
    EXPECT_FALSE(window_.save_button()->isEnabled());
    EXPECT_FALSE(window_.log_scale_box()->isEnabled());
    window_.save_image();
    EXPECT_TRUE(dialogs_.calls.isEmpty());
}

TEST_F(PlotWindowTest, SavesInTheFormatOfTheExtensionAndRemembersTheFolder)
{
    window_.show_run(run_, dir_.path());
    QDir(dir_.path()).mkdir(u"images"_s);
    dialogs_.save_answers = {path(u"images/plot.svg"_s), path(u"images/plot"_s)};
    EXPECT_TRUE(window_.status_line()->text().isEmpty());
    window_.save_image();
    EXPECT_EQ(window_.status_line()->text(),
              u"Изображение сохранено: "_s + QDir::toNativeSeparators(path(u"images/plot.svg"_s)));
    window_.tabs()->setCurrentIndex(1);
    window_.save_image();
    // The name as written, with the extension it got.
    EXPECT_EQ(window_.status_line()->text(),
              u"Изображение сохранено: "_s + QDir::toNativeSeparators(path(u"images/plot.png"_s)));

    const QList<DialogCall> expected = {
        {u"save"_s, kSaveTitle, QDir(dir_.path()).filePath(u"CYP2C19_2.png"_s), kSaveFilter},
        {u"save"_s, kSaveTitle, path(u"images/SLCO1B1_T521C.png"_s), kSaveFilter},
    };
    EXPECT_EQ(dialogs_.calls, expected);
    QFile svg(path(u"images/plot.svg"_s));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QString svg_text = QString::fromUtf8(svg.readAll());
    EXPECT_TRUE(svg_text.contains(u"<title>CYP2C19*2</title>"_s));
    // It says what run it shows, at the time of this analysis.
    const QString at = run_.analysed_at.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s);
    EXPECT_TRUE(svg_text.contains(u"<desc>Файл данных: ui_pass.txt · Контроль качества по Мишени пройден · "
                                  u"Анализ: "_s +
                                  at + u"</desc>"_s))
        << svg_text.toStdString();
    // No extension: PNG, under the name with ".png".
    const QImage png(path(u"images/plot.png"_s), "PNG");
    EXPECT_EQ(png.size(), QSize(1200, 800));
    EXPECT_FALSE(QFileInfo::exists(path(u"images/plot"_s)));
}

TEST_F(PlotWindowTest, RefusalsAndFailuresAreReportedAndWriteNothing)
{
    window_.show_run(run_, dir_.path());
    {
        QFile existing(path(u"plot.png"_s));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
    }
    const QString missing = path(u"нет/plot.pdf"_s);
    // Each answer after an image saved in a folder of its own: a cancel
    // leaves the status line naming that image, each refusal clears it.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(u"saved"_s));
    const QString saved = path(u"saved/good.svg"_s);
    const QString said = u"Изображение сохранено: "_s + QDir::toNativeSeparators(saved);
    const QStringList answers = {QString(), path(u"plot.jpg"_s), path(u"plot"_s), missing};
    for (int i = 0; i < answers.size(); ++i) {
        dialogs_.save_answers = {saved, answers[i]};
        window_.save_image();
        ASSERT_EQ(window_.status_line()->text(), said);
        window_.save_image();
        EXPECT_EQ(window_.status_line()->text(), i == 0 ? said : QString()) << i;
    }

    QList<DialogCall> errors;
    for (const DialogCall &call : dialogs_.calls) {
        if (call.kind == u"error"_s)
            errors.append(call);
    }
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0].detail,
              u"Формат изображения задаётся расширением имени файла: .png, .svg или .pdf.\n"_s +
                  QDir::toNativeSeparators(path(u"plot.jpg"_s)));
    EXPECT_EQ(errors[1].detail,
              u"Файл "_s + QDir::toNativeSeparators(path(u"plot.png"_s)) +
                  u" уже существует. Чтобы заменить его, выберите его имя вместе с расширением."_s);
    EXPECT_TRUE(errors[2].detail.startsWith(u"Не удалось записать файл изображения\n"_s +
                                            QDir::toNativeSeparators(missing) + u"\n\n"_s))
        << errors[2].detail.toStdString();
    for (const DialogCall &e : errors)
        EXPECT_EQ(e.title, kErrorTitle);

    QFile kept(path(u"plot.png"_s));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{u"plot.png"_s});
}

// Wells with the same readings, and the NTC with two empty wells at zero
// RFU: each spot lists all of its wells, the one on top first, and says how
// many it holds.
TEST_F(PlotWindowTest, ASpotOfCoincidingWellsListsThemAll)
{
    window_.show_run(loaded(u"plot_coinciding.txt"_s), dir_.path());
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    PlotCanvas *canvas = window_.canvas(0);
    QStringList counts;
    for (const ScenePrimitive &item : canvas->scene().items) {
        if (const auto *t = std::get_if<SceneText>(&item); t && t->text.startsWith(u"×"_s))
            counts.append(t->text);
    }
    EXPECT_EQ(counts, (QStringList{u"×3"_s, u"×3"_s}));

    const struct {
        int top;
        QStringList wells; // the start of each point's details, in order
    } spots[] = {
        // Three test samples: the last drawn is on top.
        {6, {u"Лунка A7 — Сидоров К.Л."_s, u"Лунка A6 — Петров С.В."_s, u"Лунка A5 — Иванова А.П."_s}},
        // The NTC is drawn over the test samples.
        {3, {u"Лунка A4 — NTC"_s, u"Лунка A9 — Зуева М.И."_s, u"Лунка A8 — Орлова Е.Н."_s}},
    };
    for (const auto &spot : spots) {
        SCOPED_TRACE(spot.wells.first().toStdString());
        const QPoint at = marker_of_point(canvas->scene(), spot.top)->center.toPoint();
        QHelpEvent hover(QEvent::ToolTip, at, canvas->mapToGlobal(at));
        QApplication::sendEvent(canvas, &hover);
        const QString tip = QToolTip::text();
        QToolTip::hideText();
        const QStringList blocks = tip.split(u"\n\n"_s);
        ASSERT_EQ(blocks.size(), 3) << tip.toStdString();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(blocks[i].startsWith(spot.wells[i] + u'\n')) << blocks[i].toStdString();

        QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
        EXPECT_EQ(window_.details()->text(), tip);
    }
}

// A failed target's plot says so, in the window and in the saved image.
TEST_F(PlotWindowTest, PlotOfAFailedTargetSaysItFailed)
{
    const RunOutcome failed = loaded(u"ui_fail.txt"_s);
    window_.show_run(failed, dir_.path());
    const QString at = failed.analysed_at.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s);
    const QString caption =
        u"Файл данных: ui_fail.txt · Контроль качества по Мишени не пройден · Анализ: "_s + at;
    EXPECT_EQ(window_.canvas(0)->scene().description, caption);
    dialogs_.save_answers = {path(u"failed.svg"_s)};
    window_.save_image();
    QFile svg(path(u"failed.svg"_s));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(svg.readAll()).contains(u"<desc>"_s + caption + u"</desc>"_s));
}

class PlotWindowKeyboard : public PlotWindowTest {
protected:
    void SetUp() override
    {
        window_.show_run(run_, dir_.path());
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    void press(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    }
};

TEST_F(PlotWindowKeyboard, TabReachesEveryControlInReadingOrder)
{
    window_.log_scale_box()->setFocus(Qt::TabFocusReason);
    QList<QWidget *> visited;
    for (int i = 0; i < 5; ++i) {
        visited.append(QApplication::focusWidget());
        press(Qt::Key_Tab);
    }
    const QList<QWidget *> expected = {window_.log_scale_box(), window_.save_button(),
                                       window_.tabs()->tabBar(), window_.canvas(0),
                                       window_.findChild<QScrollArea *>()};
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(QApplication::focusWidget(), window_.log_scale_box()) << "round to the start";
}

TEST_F(PlotWindowKeyboard, MnemonicsWorkTheSwitchAndTheButton)
{
    window_.canvas(0)->setFocus();
    // Alt and the underlined letter, as the Russian layout types it.
    QTest::sendKeyEvent(QTest::Click, &window_, Qt::Key(0x041B), u"л"_s, Qt::AltModifier);
    // A mnemonic presses the button and lets it go a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_.log_scale_box()->isChecked(); }));
    EXPECT_EQ(window_.canvas(1)->scale(), AxisScale::Logarithmic);
    dialogs_.save_answers = {QString()};
    QTest::sendKeyEvent(QTest::Click, &window_, Qt::Key(0x0418), u"и"_s, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs_.calls.isEmpty(); }));
    ASSERT_EQ(dialogs_.calls.size(), 1);
    EXPECT_EQ(dialogs_.calls.first().kind, u"save"_s);
}

// The arrows step through the points in the order of the wells; the chosen
// one's details show under the plot, and a ring marks it on the canvas.
TEST_F(PlotWindowKeyboard, ArrowsStepThroughThePointsAndRingTheChosenOne)
{
    PlotCanvas *canvas = window_.canvas(0);
    const QImage unfocused = canvas->grab().toImage();
    canvas->setFocus(Qt::TabFocusReason);
    const QImage before = canvas->grab().toImage();
    // The focus shows as a frame round the canvas.
    const QPoint edge(1, canvas->height() / 2);
    EXPECT_NE(before.pixel(edge), unfocused.pixel(edge));
    EXPECT_EQ(QColor(before.pixel(edge)).hue(), canvas->palette().color(QPalette::Highlight).hue());
    const PlotModel &model = canvas->model();
    const qsizetype last = model.points.size() - 1;
    const auto details_of = [&](int point) { return points_details_text(model, {point}); };

    const struct {
        int key;
        int point;
    } steps[] = {
        {Qt::Key_Right, 0}, {Qt::Key_Right, 1}, {Qt::Key_Down, 2},        {Qt::Key_Left, 1},
        {Qt::Key_Up, 0},    {Qt::Key_Up, 0},    {Qt::Key_End, int(last)}, {Qt::Key_Right, int(last)},
        {Qt::Key_Home, 0},
    };
    for (const auto &step : steps) {
        press(step.key);
        EXPECT_EQ(canvas->current_point(), step.point) << step.key;
        EXPECT_EQ(window_.details()->text(), details_of(step.point)) << step.key;
    }
    EXPECT_TRUE(window_.details()->text().startsWith(u"Лунка A1 — PKO-1\n"_s));
    EXPECT_EQ(QApplication::focusWidget(), canvas) << "the arrows do not move the focus";

    // The ring: pixels just outside the chosen marker changed colour.
    const QImage ringed = canvas->grab().toImage();
    const SceneMarker *marker = marker_of_point(canvas->scene(), 0);
    ASSERT_NE(marker, nullptr);
    const double r = marker->radius * 1.25 + 3.5;
    const QPoint east = (marker->center + QPointF(r, 0)).toPoint();
    EXPECT_NE(ringed.pixel(east), before.pixel(east));
    EXPECT_EQ(QColor(ringed.pixel(east)).hue(), canvas->palette().color(QPalette::Highlight).hue());

    // Escape lets go of the point; the ring and the details go.
    press(Qt::Key_Escape);
    EXPECT_EQ(canvas->current_point(), std::nullopt);
    EXPECT_TRUE(window_.details()->text().startsWith(u"Наведите указатель"_s));
    EXPECT_EQ(canvas->grab().toImage().pixel(east), before.pixel(east));

    // The saved image carries no ring.
    press(Qt::Key_Home);
    dialogs_.save_answers = {path(u"ringless.png"_s)};
    window_.save_image();
    const QImage saved(path(u"ringless.png"_s), "PNG");
    ASSERT_FALSE(saved.isNull());
    const PlotScene file_scene =
        build_plot_scene(model, saved.size(), AxisScale::Linear, file_scene_style(saved.size()));
    QImage expected(saved.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        paint_plot_scene(painter, file_scene);
    }
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), expected);
}

TEST_F(PlotWindowKeyboard, ControlsHaveRussianNamesForScreenReaders)
{
    PlotCanvas *canvas = window_.canvas(0);
    EXPECT_EQ(canvas->accessibleName(), u"График аллельной дискриминации: CYP2C19*2"_s);
    EXPECT_TRUE(
        canvas->accessibleDescription().startsWith(u"Стрелки вправо и вниз выбирают следующую точку"_s));
    EXPECT_EQ(window_.tabs()->accessibleName(), u"Мишени"_s);
    EXPECT_EQ(window_.log_scale_box()->accessibleName(), u"Логарифмическая шкала"_s);
    EXPECT_EQ(window_.log_scale_box()->accessibleDescription(),
              u"Обе оси всех графиков в логарифмическом масштабе."_s);
    EXPECT_EQ(window_.save_button()->accessibleName(), u"Сохранить изображение"_s);
    EXPECT_FALSE(window_.save_button()->accessibleDescription().isEmpty());
    EXPECT_EQ(window_.details()->accessibleName(), u"Данные точки"_s);
    EXPECT_EQ(window_.status_line()->accessibleName(), u"Строка состояния"_s);

    // The chosen point is read where the focus is.
    canvas->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    EXPECT_EQ(canvas->accessibleDescription(), points_details_text(canvas->model(), {0}));
}

} // namespace
} // namespace viloris
