#include "ui/plot_window.h"

#include "qt_printers.h"
#include "scripted_dialogs.h"

#include "analysis/run_outcome.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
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

RunState loaded(const QString &fixture)
{
    return analyze_export(kDataDir + u"/"_s + fixture).state;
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
    RunState run_ = loaded(u"ui_pass.txt"_s);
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
    EXPECT_EQ(owned.log_scale_box()->text(), u"Логарифмическая шкала"_s);
    EXPECT_EQ(owned.save_button()->text(), u"Сохранить изображение"_s);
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
    const RunState stopped = loaded(u"cli_reader_stops.txt"_s);
    ASSERT_FALSE(run_was_genotyped(stopped));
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
    window_.save_image();
    window_.tabs()->setCurrentIndex(1);
    window_.save_image();

    const QList<DialogCall> expected = {
        {u"save"_s, kSaveTitle, QDir(dir_.path()).filePath(u"CYP2C19_2.png"_s), kSaveFilter},
        {u"save"_s, kSaveTitle, path(u"images/SLCO1B1_T521C.png"_s), kSaveFilter},
    };
    EXPECT_EQ(dialogs_.calls, expected);
    QFile svg(path(u"images/plot.svg"_s));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<title>CYP2C19*2</title>"));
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
    dialogs_.save_answers = {QString(), path(u"plot.jpg"_s), path(u"plot"_s), missing};
    for (int i = 0; i < 4; ++i)
        window_.save_image();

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

} // namespace
} // namespace viloris
