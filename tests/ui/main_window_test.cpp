#include "ui/main_window.h"

#include "archive_wait.h"
#include "pdf/pdf_document_info.h"
#include "qt_printers.h"
#include "scripted_dialogs.h"
#include "ui/control_table_widget.h"
#include "ui/plot_window.h"
#include "ui/results_window.h"
#include "ui/status_pane.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::DialogCall;

const QString kPassing = QStringLiteral(VILORIS_TEST_DATA_DIR "/ui_pass.txt");
const QString kFailing = QStringLiteral(VILORIS_TEST_DATA_DIR "/ui_fail.txt");
const QString kDataDir = QStringLiteral(VILORIS_TEST_DATA_DIR);

const QString kSaveTitle = u"Сохранить результаты"_s;
const QString kNotPassed =
    u"Не прошел контроль качества ПЦР или не анализировались данные. Вывести результаты невозможно."_s;
const QString kFieldsEmpty = u"Не заполнены поля \"Оператор\" и\\или \"Дата проведения исследования\""_s;
const QString kDateMalformed =
    u"Не верный формат поля \"Дата проведения исследования\"\nВведите дату в формате \"ГГГГ-ММ-ДД\""_s;

const QString kNoCall = u"\u041D/\u041E"_s;

QString samples_after_passing_load(const QString &path)
{
    return u"Загружен файл "_s + path + u"\n\nФайл данных проанализирован.\n"_s;
}
const QString kQcAfterPassingLoad =
    u"Контроль качества ПЦР пройден по Мишеням: \"CYP2C19*2\", \"SLCO1B1 T521C\".\n\n"_s;

const QList<QStringList> kPassingTable = {
    {u"Контрольный\nобразец"_s, u"\nCYP2C19*2"_s, u"\nSLCO1B1 T521C"_s},
    {u"\nPKO-1"_s, u"\n*1/*1(GG)"_s, u"\nTT"_s},
    {u"\nPKO-2"_s, u"\n*2/*2(AA)"_s, u"\nCC"_s},
    {u"\nPKO-3"_s, u"\n*1/*2(GA)"_s, u"\nTC"_s},
    {u"\nNTC"_s, u"\n"_s + kNoCall, u"\n"_s + kNoCall},
};
const QList<QStringList> kEmptyTable = {
    {u"Контрольный\nобразец"_s, u""_s},
    {u"\nPKO-1"_s, u""_s},
    {u"\nPKO-2"_s, u""_s},
    {u"\nPKO-3"_s, u""_s},
    {u"\nNTC"_s, u""_s},
};

DialogCall error_box(const QString &text)
{
    return {u"error"_s, kSaveTitle, text, {}};
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<MainWindow>(QSize(1366, 768), &dialogs);
        window->show();
        settle();
    }

    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    template <typename W> W *widget(const QString &name) const
    {
        W *found = window->findChild<W *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QPlainTextEdit *samples_pane() const { return widget<QPlainTextEdit>(u"statusSamplesText"_s); }
    QPlainTextEdit *qc_pane() const { return widget<QPlainTextEdit>(u"statusQcText"_s); }
    QLineEdit *operator_field() const { return widget<QLineEdit>(u"userEntry"_s); }
    QLineEdit *date_field() const { return widget<QLineEdit>(u"dateEntry"_s); }
    QPushButton *all_button() const { return widget<QPushButton>(u"saveAllButton"_s); }
    QPushButton *by_sample_button() const { return widget<QPushButton>(u"saveBySampleButton"_s); }
    ControlTableWidget *table() const
    {
        const auto tables = window->findChildren<ControlTableWidget *>();
        EXPECT_EQ(tables.size(), 1) << "exactly one control table exists";
        return tables.value(0);
    }

    QList<QStringList> table_cells() const
    {
        QList<QStringList> rows;
        const ControlTableWidget *t = table();
        for (int r = 0; r < t->topLevelItemCount(); ++r) {
            QStringList row;
            for (int c = 0; c < t->columnCount(); ++c)
                row.append(t->topLevelItem(r)->text(c));
            rows.append(row);
        }
        return rows;
    }

    QAction *menu_command(const QString &text) const
    {
        for (QAction *action : window->menuBar()->actions()) {
            if (action->text() == text)
                return action;
        }
        ADD_FAILURE() << "no menu command " << text.toStdString();
        return nullptr;
    }

    void load(const QString &path)
    {
        dialogs.open_answers.append(path);
        menu_command(u"Загрузить данные"_s)->trigger();
        settle();
        test::wait_for_archive(*window);
    }

    void fill_fields(const QString &oper, const QString &date)
    {
        operator_field()->setText(oper);
        date_field()->setText(date);
    }

    // A left click as the window system delivers it: press and release go
    // to the window at window coordinates, and Qt routes them.
    void press_and_release(QPushButton *button, QPoint release_at_in_button)
    {
        QWindow *handle = window->windowHandle();
        const QPoint press = button->mapTo(window.get(), button->rect().center());
        const QPoint release = button->mapTo(window.get(), release_at_in_button);
        QTest::mousePress(handle, Qt::LeftButton, {}, press);
        QTest::mouseMove(handle, release);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, release);
        settle();
    }
    void click(QPushButton *button) { press_and_release(button, button->rect().center()); }

    test::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, StartsWithTitleSizePlaceAndEmptyState)
{
    EXPECT_EQ(window->windowTitle(), u"ПО Вилорис"_s);
    EXPECT_EQ(window->size(), QSize(1000, 740));
    EXPECT_EQ(window->minimumSize(), QSize(950, 700));
    EXPECT_EQ(window->pos(), QPoint(183, 14));
    EXPECT_EQ(table_cells(), kEmptyTable);
    EXPECT_TRUE(samples_pane()->toPlainText().isEmpty());
    EXPECT_TRUE(qc_pane()->toPlainText().isEmpty());
    EXPECT_EQ(window->outcome().state.LAST_ERROR, NOT_YET_ANALYZED);
    EXPECT_TRUE(dialogs.calls.isEmpty());
}

TEST_F(MainWindowTest, MenuBarHoldsItsCommandsDirectlyAndOneDropDownWithShortcuts)
{
    QStringList texts;
    for (QAction *action : window->menuBar()->actions()) {
        texts.append(action->text());
        if (action->text() != u"&Действия"_s) {
            EXPECT_EQ(action->menu(), nullptr) << "a command of its own: " << action->text().toStdString();
        }
    }
    EXPECT_EQ(texts, (QStringList{u"Загрузить данные"_s, u"График"_s, u"&Действия"_s, u"О программе"_s,
                                  u"Выход"_s}));

    // Every command once more, each with its mnemonic and the shortcut the
    // menu shows beside it.
    QStringList items;
    for (QAction *action : menu_command(u"&Действия"_s)->menu()->actions()) {
        if (action->isSeparator())
            continue;
        items.append(action->text() + u"\t"_s + action->shortcut().toString(QKeySequence::PortableText));
    }
    EXPECT_EQ(items, (QStringList{
                         u"&Загрузить данные…\tCtrl+O"_s,
                         u"&Результаты анализа…\tCtrl+R"_s,
                         u"&График…\tCtrl+G"_s,
                         u"&Архив…\tCtrl+H"_s,
                         u"&Контроль качества по сериям…\tCtrl+T"_s,
                         u"Сохранить результаты по &всем образцам…\tCtrl+S"_s,
                         u"Сохранить результаты по &каждому образцу…\tCtrl+Shift+S"_s,
                         u"Сохранить &заключение…\tCtrl+E"_s,
                         u"Отправить в &ЛИС\tCtrl+L"_s,
                         u"&О программе\tF1"_s,
                         u"В&ыход\tCtrl+Q"_s,
                     }));
}

// The shortcuts run the same commands as the menu bar and the buttons: the
// same dialogs, checks and refusals, from wherever the focus is.
TEST_F(MainWindowTest, ShortcutsRunTheCommandsFromTheKeyboard)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    operator_field()->setFocus();

    QTest::keyClick(operator_field(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(operator_field(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(dialogs.calls, (QList<DialogCall>{error_box(kNotPassed), error_box(kNotPassed)}));

    dialogs.calls.clear();
    dialogs.open_answers.append(kPassing);
    QTest::keyClick(operator_field(), Qt::Key_O, Qt::ControlModifier);
    settle();
    test::wait_for_archive(*window);
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].kind, u"open"_s);
    EXPECT_EQ(window->outcome().state.LAST_ERROR, SUCCESS);
    EXPECT_TRUE(operator_field()->hasFocus()) << "after a passing load the operator types his name";

    // Operator and date typed, Ctrl+S: the save dialog of "Результаты по
    // всем образцам", cancelled here.
    QTest::keyClicks(operator_field(), u"Sidorova"_s);
    QTest::keyClick(operator_field(), Qt::Key_Tab);
    QTest::keyClicks(date_field(), u"2018-10-10"_s);
    dialogs.calls.clear();
    dialogs.save_answers.append(QString());
    QTest::keyClick(date_field(), Qt::Key_S, Qt::ControlModifier);
    settle();
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0],
              (DialogCall{u"save"_s, u"Сохранить как..."_s, u"./"_s, u"Файлы pdf (*.pdf)"_s}));

    dialogs.calls.clear();
    QTest::keyClick(date_field(), Qt::Key_F1);
    settle();
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].title, u"О программе"_s);
}

// Tab walks the window top to bottom, through the control table, whose
// cells the arrows then walk.
TEST_F(MainWindowTest, TabWalksTheWindowAndTheArrowsTheControlTable)
{
    load(kPassing);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    operator_field()->setFocus(Qt::TabFocusReason);

    QStringList walked;
    for (int i = 0; i < 8; ++i) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        walked.append(focused->objectName());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // The notice area is hidden without notices, so Tab passes it by.
    EXPECT_EQ(walked,
              (QStringList{u"userEntry"_s, u"dateEntry"_s, u"statusSamplesText"_s, u"tblQC"_s,
                           u"statusQcText"_s, u"saveBySampleButton"_s, u"saveAllButton"_s, u"userEntry"_s}));

    ControlTableWidget *t = table();
    t->setFocus(Qt::TabFocusReason);
    t->setCurrentItem(t->topLevelItem(1), 0);
    QTest::keyClick(t, Qt::Key_Right);
    QTest::keyClick(t, Qt::Key_Down);
    EXPECT_EQ(t->currentIndex().row(), 2);
    EXPECT_EQ(t->currentIndex().column(), 1);
    EXPECT_TRUE(t->currentIndex().data(Qt::ToolTipRole).toString().startsWith(u"A"_s))
        << "the cell of PKO-2 and CYP2C19*2 explains its wells";
    EXPECT_TRUE(t->selectedItems().isEmpty()) << "walking the cells selects nothing";
}

// On a screen whose free area is smaller than the window (1366x768 with a
// 40-pixel taskbar, at 125 % and at 150 %, in logical pixels), the window
// opens inside it and what does not fit scrolls: Tab reaches every field and
// button, each brought whole into view. Whether the content must scroll is
// the font's affair (its line height sets the panes'); that it scrolls
// exactly when it must, and that nothing is squeezed, is the window's.
struct SmallScreen {
    const char *name;
    ScreenArea screen;
};
void PrintTo(const SmallScreen &c, std::ostream *os)
{
    *os << c.name;
}

class SmallScreenWindowTest : public ::testing::TestWithParam<SmallScreen> {};

TEST_P(SmallScreenWindowTest, OpensInsideTheFreeAreaAndScrollsToEveryField)
{
    test::ScriptedDialogs dialogs;
    const ScreenArea &screen = GetParam().screen;
    MainWindow window(screen, &dialogs);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The frame (the test platform draws one of 2 pixels) included.
    const QRect outer = window.frameGeometry();
    EXPECT_TRUE(screen.available.contains(outer))
        << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    EXPECT_EQ(outer.height(), screen.available.height()) << "the whole free height is used";
    auto *scroll = window.findChild<QScrollArea *>(u"mainScrollArea"_s);
    ASSERT_NE(scroll, nullptr);
    const QSize content = scroll->widget()->minimumSizeHint();
    EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, content.height() > scroll->viewport()->height())
        << "the content, at least " << content.height() << " high, scrolls exactly when the "
        << scroll->viewport()->height() << " pixels of the window do not hold it";
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum() > 0, content.width() > scroll->viewport()->width());

    const QStringList fields = {u"userEntry"_s,    u"dateEntry"_s,    u"statusSamplesText"_s,
                                u"tblQC"_s,        u"statusQcText"_s, u"saveBySampleButton"_s,
                                u"saveAllButton"_s};
    window.findChild<QWidget *>(fields.first())->setFocus(Qt::TabFocusReason);
    for (const QString &name : fields) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        ASSERT_EQ(focused->objectName(), name) << "Tab walks the fields in their order";
        const QRect in_view(focused->mapTo(scroll->viewport(), QPoint(0, 0)), focused->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(in_view))
            << name.toStdString() << " is scrolled into view: " << in_view.y() << "+" << in_view.height()
            << " in " << scroll->viewport()->height();
        EXPECT_GE(focused->height(), focused->minimumSizeHint().height())
            << name.toStdString() << " is not squeezed";
        QTest::keyClick(focused, Qt::Key_Tab);
    }
}

// In logical pixels, as Qt gives them: 1093x614 at 125 %, 911x512 at 150 %.
INSTANTIATE_TEST_SUITE_P(Scalings, SmallScreenWindowTest,
                         ::testing::Values(SmallScreen{"at_125", {{1093, 614}, QRect(0, 0, 1093, 582)}},
                                           SmallScreen{"at_150", {{911, 512}, QRect(0, 0, 911, 485)}}),
                         [](const ::testing::TestParamInfo<SmallScreen> &param_info) {
                             return std::string(param_info.param.name);
                         });

// Where the window has room, the scroll area is not seen: no scroll bar, and
// the content exactly as large as the window's central area.
TEST_F(MainWindowTest, WithRoomTheContentDoesNotScroll)
{
    auto *scroll = window->findChild<QScrollArea *>(u"mainScrollArea"_s);
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_EQ(scroll->widget()->size(), scroll->viewport()->size());
    EXPECT_EQ(scroll->frameWidth(), 0);
}

// What a screen reader announces: every field, pane, button and the
// table's columns by their names, not "1", "2", "3".
TEST_F(MainWindowTest, EveryPartHasAnAccessibleName)
{
    load(kPassing);
    EXPECT_EQ(operator_field()->accessibleName(), u"Оператор"_s);
    EXPECT_EQ(date_field()->accessibleName(), u"Дата проведения исследования"_s);
    EXPECT_FALSE(date_field()->accessibleDescription().isEmpty());
    EXPECT_EQ(samples_pane()->accessibleName(), u"Данные об анализируемых образцах"_s);
    EXPECT_EQ(qc_pane()->accessibleName(), u"Результат контроля качества ПЦР"_s);
    EXPECT_EQ(all_button()->accessibleName(), u"Результаты по всем образцам"_s);
    EXPECT_EQ(by_sample_button()->accessibleName(), u"Результаты по каждому образцу"_s);
    EXPECT_EQ(table()->accessibleName(), u"Анализ контрольных образцов"_s);

    QAbstractItemModel *model = table()->model();
    QStringList columns;
    for (int c = 0; c < model->columnCount(); ++c)
        columns.append(model->headerData(c, Qt::Horizontal).toString());
    EXPECT_EQ(columns, (QStringList{u"Контрольный образец"_s, u"CYP2C19*2"_s, u"SLCO1B1 T521C"_s}));
    EXPECT_EQ(model->index(1, 1).data(Qt::AccessibleTextRole).toString(), u"PKO-1, CYP2C19*2: *1/*1(GG)"_s);
    EXPECT_FALSE(model->index(1, 1).data(Qt::AccessibleDescriptionRole).toString().isEmpty());
}

// "График" before any load, or after a load that stopped before genotyping,
// says there is nothing to plot; after a load it opens the plot window,
// which then follows every load.
TEST_F(MainWindowTest, PlotCommandOpensTheWindowThatFollowsEachLoad)
{
    menu_command(u"График"_s)->trigger();
    settle();
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].kind, u"information"_s);
    EXPECT_EQ(dialogs.calls[0].title, u"График"_s);
    EXPECT_TRUE(dialogs.calls[0].detail.startsWith(u"Нет данных для графика"_s));
    EXPECT_EQ(window->plot_window(), nullptr);

    load(kPassing);
    dialogs.calls.clear();
    menu_command(u"График"_s)->trigger();
    settle();
    EXPECT_TRUE(dialogs.calls.isEmpty());
    PlotWindow *plot = window->plot_window();
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(plot->isVisible());
    EXPECT_TRUE(plot->isWindow()) << "a window of its own beside the main window";
    EXPECT_FALSE(plot->isModal());
    ASSERT_EQ(plot->tabs()->count(), 2);
    EXPECT_EQ(plot->tabs()->tabText(0), u"CYP2C19*2"_s);
    EXPECT_EQ(plot->tabs()->tabText(1), u"SLCO1B1 T521C"_s);

    // A load that stops in the reader leaves nothing to plot, in the open
    // window too.
    load(kDataDir + u"/cli_reader_stops.txt"_s);
    EXPECT_EQ(plot->tabs()->count(), 0);
    load(kPassing);
    EXPECT_EQ(plot->tabs()->count(), 2);
}

QAction *drop_down_item(MainWindow &window, const QString &text)
{
    for (QAction *action : window.menuBar()->actions()) {
        if (!action->menu())
            continue;
        for (QAction *item : action->menu()->actions()) {
            if (item->text() == text)
                return item;
        }
    }
    ADD_FAILURE() << "no drop-down item " << text.toStdString();
    return nullptr;
}

// "Результаты анализа" before a load says there is nothing to show; a load
// that reaches genotyping makes the view, which then follows every load but
// stays closed until asked for when the run has nothing to point out.
TEST_F(MainWindowTest, ResultsCommandOpensTheViewThatFollowsEachLoad)
{
    drop_down_item(*window, u"&Результаты анализа…"_s)->trigger();
    settle();
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].kind, u"information"_s);
    EXPECT_EQ(dialogs.calls[0].title, u"Результаты анализа"_s);
    EXPECT_TRUE(dialogs.calls[0].detail.startsWith(u"Нет результатов для просмотра"_s));

    load(kPassing);
    ResultsWindow *results = window->results_window();
    ASSERT_NE(results, nullptr);
    EXPECT_FALSE(results->isVisible()) << "nothing to point out, so it waits to be asked for";
    dialogs.calls.clear();
    drop_down_item(*window, u"&Результаты анализа…"_s)->trigger();
    settle();
    EXPECT_TRUE(dialogs.calls.isEmpty());
    EXPECT_TRUE(results->isVisible());
    EXPECT_TRUE(results->isWindow());
    EXPECT_EQ(results->tabs()->count(), 3) << "two sets and the interpretation";

    // A load that stops in the reader leaves nothing in the open view.
    load(kDataDir + u"/cli_reader_stops.txt"_s);
    EXPECT_EQ(results->tabs()->count(), 0);
    EXPECT_TRUE(results->nothing_label()->isVisibleTo(results));
    load(kFailing);
    EXPECT_EQ(results->tabs()->count(), 2);
}

// Escape (or the platform's close keys) takes the keyboard back from a
// window of its own; on the plot it first lets go of the chosen point.
TEST_F(MainWindowTest, EscapeClosesTheResultsViewAndThePlot)
{
    load(kPassing);
    drop_down_item(*window, u"&Результаты анализа…"_s)->trigger();
    ResultsWindow *results = window->results_window();
    // The test platform does not pass the activation on by itself.
    QApplication::setActiveWindow(results);
    ASSERT_EQ(QApplication::activeWindow(), results);
    QTest::keyClick(results->filter_field(), Qt::Key_Escape);
    EXPECT_FALSE(results->isVisible());

    drop_down_item(*window, u"&График…"_s)->trigger();
    PlotWindow *plot = window->plot_window();
    QApplication::setActiveWindow(plot);
    ASSERT_EQ(QApplication::activeWindow(), plot);
    PlotCanvas *canvas = plot->canvas(0);
    canvas->setFocus(Qt::TabFocusReason);
    QTest::keyClick(canvas, Qt::Key_Right);
    ASSERT_TRUE(canvas->current_point().has_value());
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas->current_point().has_value());
    EXPECT_TRUE(plot->isVisible()) << "the first Escape only let go of the point";
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_FALSE(plot->isVisible());
}

TEST_F(MainWindowTest, LoadThroughTheMenuFillsPanesAndTableAndEmptiesTheFields)
{
    fill_fields(u"Сидорова"_s, u"2018-10-10"_s);
    load(kPassing);

    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0],
              (DialogCall{u"open"_s, u"Выберите файл"_s, u"./"_s, u"Файлы данных (*.txt)"_s}));
    EXPECT_EQ(samples_pane()->toPlainText(), samples_after_passing_load(kPassing));
    EXPECT_EQ(qc_pane()->toPlainText(), kQcAfterPassingLoad);
    EXPECT_EQ(table_cells(), kPassingTable);
    EXPECT_TRUE(operator_field()->text().isEmpty());
    EXPECT_TRUE(date_field()->text().isEmpty());
    EXPECT_EQ(window->outcome().state.LAST_ERROR, SUCCESS);
}

TEST_F(MainWindowTest, FailingRunStillShowsItsFilledTableAndRefusesToSave)
{
    load(kFailing);

    EXPECT_EQ(window->outcome().state.LAST_ERROR, QC_SAMPLE_ALL_TARGET_ERROR);
    EXPECT_EQ(qc_pane()->toPlainText(),
              u"Контроль качества ПЦР не пройден.\nУбедитесь, что загружен верный файл.\n"_s);
    const QList<QStringList> expected = {
        {u"Контрольный\nобразец"_s, u"\nCYP2C19*2"_s},
        {u"\nPKO-1"_s, u"\n*1/*1(GG)"_s},
        {u"\nPKO-2"_s, u"\n*2/*2(AA)"_s},
        {u"\nPKO-3"_s, u"\n*1/*2(GA)"_s},
        {u"\nNTC"_s, u"\n\u041E/\u0413"_s}, // the NTC amplified
    };
    EXPECT_EQ(table_cells(), expected);

    fill_fields(u"Сидорова"_s, u"2018-10-10"_s);
    click(all_button());
    EXPECT_EQ(dialogs.calls.last(), error_box(kNotPassed));
}

TEST_F(MainWindowTest, EachDrawReplacesTheTableInRowFive)
{
    QPointer<ControlTableWidget> first = table();
    load(kPassing);
    EXPECT_TRUE(first.isNull()) << "the start-up table is gone";
    QPointer<ControlTableWidget> second = table();

    // Placed between the labels of row 4 and row 6, spanning the window's
    // width less the outer spacing on both sides.
    const auto labels = window->findChildren<QLabel *>();
    int above = -1;
    int below = -1;
    for (const QLabel *label : labels) {
        const int y = label->mapTo(window.get(), QPoint(0, 0)).y();
        if (label->text() == u"1.2. Анализ контрольных образцов"_s)
            above = y + label->height();
        if (label->text() == u"1.3. Результат контроля качества ПЦР"_s)
            below = y;
    }
    const QRect at = QRect(second->mapTo(window.get(), QPoint(0, 0)), second->size());
    EXPECT_GT(at.top(), above);
    EXPECT_LT(at.bottom(), below);
    EXPECT_EQ(at.left(), 10);
    EXPECT_EQ(at.width(), window->width() - 20);

    load(kFailing);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(table()->columnCount(), 2);
}

TEST_F(MainWindowTest, CancelledLoadLeavesTheRunAsItWas)
{
    load(kPassing);
    fill_fields(u"Сидорова"_s, u"2018-10-10"_s);
    QPointer<ControlTableWidget> shown = table();

    load(QString()); // the operator cancels the dialog

    EXPECT_EQ(samples_pane()->toPlainText(), samples_after_passing_load(kPassing));
    EXPECT_EQ(qc_pane()->toPlainText(), kQcAfterPassingLoad);
    EXPECT_FALSE(shown.isNull()) << "the table was not redrawn";
    EXPECT_EQ(table_cells(), kPassingTable);
    EXPECT_EQ(operator_field()->text(), u"Сидорова"_s);
    EXPECT_EQ(date_field()->text(), u"2018-10-10"_s);
    EXPECT_EQ(window->outcome().state.LAST_ERROR, SUCCESS);
}

TEST_F(MainWindowTest, UnreadableFileShowsTheOpeningErrorBox)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(u"removed.txt"_s);
    fill_fields(u"Сидорова"_s, u"2018-10-10"_s);

    load(missing);

    ASSERT_EQ(dialogs.calls.size(), 2);
    EXPECT_EQ(dialogs.calls[1].kind, u"error"_s);
    EXPECT_EQ(dialogs.calls[1].title, u"Открытие файла"_s);
    EXPECT_TRUE(dialogs.calls[1].detail.startsWith(u"Ошибка ввода/вывода ("_s))
        << dialogs.calls[1].detail.toStdString();
    EXPECT_EQ(samples_pane()->toPlainText(), u"Загружен файл "_s + missing + u"\n\n"_s);
    EXPECT_TRUE(operator_field()->text().isEmpty()) << "the reset ran before the file was read";
    EXPECT_EQ(table_cells(), kEmptyTable);
    EXPECT_EQ(window->outcome().state.LAST_ERROR, NOT_YET_ANALYZED);
    // The next dialog opens where the chosen file was, although it failed.
    EXPECT_EQ(window->session().load_dir, dir.path());
}

// A load discards the previous run but not the window's session.
TEST_F(MainWindowTest, ALoadDiscardsThePreviousRunButKeepsTheSession)
{
    load(kPassing);
    window->session().save_dir = u"/protocols"_s;
    window->session().name_oper = u"Сидорова"_s;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    load(dir.filePath(u"removed.txt"_s));

    EXPECT_EQ(window->outcome().state.LAST_ERROR, NOT_YET_ANALYZED);
    EXPECT_TRUE(window->outcome().state.d_fam.empty());
    EXPECT_TRUE(window->outcome().state.target_results_success_dict.empty());
    EXPECT_EQ(window->session().save_dir, u"/protocols"_s);
    EXPECT_EQ(window->session().name_oper, u"Сидорова"_s);
    EXPECT_TRUE(qc_pane()->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, AboutBoxShowsThreeLines)
{
    menu_command(u"О программе"_s)->trigger();

    ASSERT_EQ(dialogs.calls.size(), 1);
    const DialogCall &box = dialogs.calls[0];
    EXPECT_EQ(box.kind, u"information"_s);
    EXPECT_EQ(box.title, u"О программе"_s);
    const QStringList lines = box.detail.split(u'\n');
    ASSERT_EQ(lines.size(), 4) << "three lines, each ending with a line break";
    EXPECT_EQ(lines[0], u"ПО Вилорис"_s);
    EXPECT_EQ(lines[1], u"Версия 1.0 от 2018-10-10"_s);
    EXPECT_FALSE(lines[2].trimmed().isEmpty()) << "the maker's notice";
    EXPECT_TRUE(lines[3].isEmpty());
}

TEST_F(MainWindowTest, ExitEndsTheEventLoopAtOnceEvenAfterALoad)
{
    load(kPassing);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    QTimer::singleShot(0, window.get(), [this] { menu_command(u"Выход"_s)->trigger(); });

    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(dialogs.calls.size(), 1) << "no question was asked";
}

TEST_F(MainWindowTest, SaveRefusalsComeInTheirOrder)
{
    // Before any load, even with both fields filled.
    fill_fields(u"Сидорова"_s, u"2018-10-10"_s);
    click(all_button());
    click(by_sample_button());
    ASSERT_EQ(dialogs.calls.size(), 2);
    EXPECT_EQ(dialogs.calls[0], error_box(kNotPassed));
    EXPECT_EQ(dialogs.calls[1], error_box(kNotPassed));
    EXPECT_TRUE(window->session().name_oper.isEmpty()) << "the fields are not read before the run check";

    load(kPassing);
    dialogs.calls.clear();

    // An empty operator with a malformed date: only the empty-fields text.
    fill_fields(u""_s, u"10.10.2018"_s);
    click(all_button());
    // An operator of spaces counts as empty.
    fill_fields(u"   "_s, u"2018-10-10"_s);
    click(by_sample_button());
    fill_fields(u"  Сидорова "_s, u" 10.10.2018\t"_s);
    click(by_sample_button());
    const QList<DialogCall> expected = {error_box(kFieldsEmpty), error_box(kFieldsEmpty),
                                        error_box(kDateMalformed)};
    EXPECT_EQ(dialogs.calls, expected);
    // A refused save changes nothing of the session.
    EXPECT_TRUE(window->session().name_oper.isEmpty());
    EXPECT_TRUE(window->session().date_exp.isEmpty());
    EXPECT_EQ(window->session().save_dir, u"./"_s);
    EXPECT_EQ(operator_field()->text(), u"  Сидорова "_s) << "the fields themselves are left alone";
}

TEST_F(MainWindowTest, SavedProtocolUsesTheChosenNameAndItsFolderIsRemembered)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    load(kPassing);
    fill_fields(u"Сидорова"_s, u"2018-1-5"_s);

    const QString chosen = out.filePath(u"protokol"_s); // chosen without an extension
    dialogs.save_answers.append(chosen);
    click(all_button());

    ASSERT_EQ(dialogs.calls.size(), 2) << "no error after the save dialog";
    EXPECT_EQ(dialogs.calls[1],
              (DialogCall{u"save"_s, u"Сохранить как..."_s, u"./"_s, u"Файлы pdf (*.pdf)"_s}));
    QFile written(chosen);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(5).startsWith("%PDF-"));
    EXPECT_FALSE(QFileInfo::exists(chosen + u".pdf"_s));
    EXPECT_EQ(window->session().save_dir, out.path());

    // The other command opens in the same folder; the load keeps its own.
    dialogs.save_answers.append(out.filePath(u"po_obraztsam.pdf"_s));
    click(by_sample_button());
    EXPECT_EQ(dialogs.calls.last(),
              (DialogCall{u"save"_s, u"Сохранить как..."_s, out.path(), u"Файлы pdf (*.pdf)"_s}));
    EXPECT_TRUE(QFileInfo::exists(out.filePath(u"po_obraztsam.pdf"_s)));

    load(QString());
    EXPECT_EQ(dialogs.calls.last().kind, u"open"_s);
    EXPECT_EQ(QDir(dialogs.calls.last().detail), QDir(kDataDir));
}

// The conclusion is saved through the save buttons' rules: the same
// refusals, the same question about names printed with codes, the same
// dialog and remembered folder; Ctrl+E reaches it from a field.
TEST_F(MainWindowTest, SaveConclusionTakesTheSaveRulesAndWritesTheConclusion)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QAction *command = nullptr;
    for (QAction *action : menu_command(u"&Действия"_s)->menu()->actions()) {
        if (action->text() == u"Сохранить &заключение…"_s)
            command = action;
    }
    ASSERT_NE(command, nullptr);
    command->trigger();
    settle();
    EXPECT_EQ(dialogs.calls, QList<DialogCall>{error_box(kNotPassed)});

    load(kPassing);
    dialogs.calls.clear();
    fill_fields(u"Сидорова"_s, u"2018-13-01"_s);
    command->trigger();
    settle();
    EXPECT_EQ(dialogs.calls, QList<DialogCall>{error_box(kDateMalformed)});

    // An operator's name with a hidden character: the question, answered no.
    dialogs.calls.clear();
    fill_fields(u"Сидо​рова"_s, u"2018-10-10"_s);
    dialogs.confirm_answers.append(false);
    command->trigger();
    settle();
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].kind, u"confirm"_s);
    EXPECT_TRUE(dialogs.calls[0].detail.contains(u"Оператор «Сидо‹U+200B›рова»"_s))
        << dialogs.calls[0].detail.toStdString();

    dialogs.calls.clear();
    fill_fields(u"Сидорова"_s, u"2018-10-10"_s);
    const QString chosen = out.filePath(u"zaklyuchenie.pdf"_s);
    dialogs.save_answers.append(chosen);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    operator_field()->setFocus();
    QTest::keyClick(operator_field(), Qt::Key_E, Qt::ControlModifier);
    settle();
    ASSERT_EQ(dialogs.calls,
              (QList<DialogCall>{{u"save"_s, u"Сохранить как..."_s, u"./"_s, u"Файлы pdf (*.pdf)"_s}}));
    QFile written(chosen);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const Result<PdfInfoEntries> information = read_pdf_document_info(written.readAll());
    ASSERT_TRUE(information) << information.error().text.toStdString();
    EXPECT_EQ(pdf_info_value(*information, "Title"), u"Заключение"_s);
    EXPECT_EQ(window->session().save_dir, out.path());
    EXPECT_EQ(window->session().name_oper, u"Сидорова"_s);
}

TEST_F(MainWindowTest, CancelledSaveKeepsTheFolderAndWritesNothing)
{
    load(kPassing);
    window->session().save_dir = u"/srv/protocols"_s;
    fill_fields(u"Сидорова"_s, u"2018-10-10"_s);

    dialogs.save_answers.append(QString());
    click(by_sample_button());

    EXPECT_EQ(dialogs.calls.last().kind, u"save"_s);
    EXPECT_EQ(dialogs.calls.last().detail, u"/srv/protocols"_s);
    EXPECT_EQ(window->session().save_dir, u"/srv/protocols"_s);
}

TEST_F(MainWindowTest, FailedWriteIsReportedWithTheFileAndTheReason)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    load(kPassing);
    fill_fields(u"Сидорова"_s, u"2018-10-10"_s);
    const QString unwritable = out.filePath(u"no-such-folder/protokol.pdf"_s);

    dialogs.save_answers.append(unwritable);
    click(all_button());

    const DialogCall &box = dialogs.calls.last();
    EXPECT_EQ(box.kind, u"error"_s);
    EXPECT_EQ(box.title, kSaveTitle);
    EXPECT_TRUE(box.detail.contains(unwritable)) << box.detail.toStdString();
    EXPECT_GT(box.detail.size(), unwritable.size() + 10) << "the reason is given as well";
    EXPECT_EQ(window->outcome().state.LAST_ERROR, SUCCESS) << "the run can still be saved elsewhere";
}

#ifndef _WIN32
// A link another user planted where the protocol is to go: the window says
// why it does not save there, and the link's target stays as it was.
TEST_F(MainWindowTest, AProtocolIsNotSavedThroughALink)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString victim = out.filePath(u"victim.txt"_s);
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    const QString link = out.filePath(u"protokol.pdf"_s);
    ASSERT_TRUE(QFile::link(victim, link));
    load(kPassing);
    fill_fields(u"Сидорова"_s, u"2018-10-10"_s);

    dialogs.save_answers.append(link);
    click(all_button());

    const DialogCall &box = dialogs.calls.last();
    EXPECT_EQ(box.kind, u"error"_s);
    EXPECT_TRUE(box.detail.contains(link)) << box.detail.toStdString();
    EXPECT_TRUE(box.detail.contains(u"на месте файла символическая ссылка; по ссылке программа не пишет"_s))
        << box.detail.toStdString();
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}
#endif

TEST_F(MainWindowTest, ButtonsActOnReleaseEvenAfterDraggingOff)
{
    // Pressed on the button, dragged up onto the label above, released there.
    QPushButton *button = all_button();
    press_and_release(button, QPoint(button->width() / 2, -25));
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0], error_box(kNotPassed));
}

TEST_F(MainWindowTest, KeyboardAndOtherButtonsDoNothing)
{
    for (QPushButton *button : {all_button(), by_sample_button()}) {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter);
        QTest::mouseClick(button, Qt::RightButton);
        settle();
    }
    EXPECT_TRUE(dialogs.calls.isEmpty());
}

TEST_F(MainWindowTest, ReleaseWithoutAPressOnTheButtonDoesNothing)
{
    // As after a file dialog that closed on a double-click over the button:
    // the press went to the dialog, and only the release reaches the button.
    QPushButton *button = all_button();
    const QPointF at = button->rect().center();
    QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    settle();
    EXPECT_TRUE(dialogs.calls.isEmpty());
}

TEST_F(MainWindowTest, PanesStayReadOnlyBeforeAndAfterALoad)
{
    for (QPlainTextEdit *pane : {samples_pane(), qc_pane()}) {
        EXPECT_TRUE(pane->isReadOnly());
        pane->setFocus();
        QTest::keyClicks(pane, u"abc"_s);
        EXPECT_TRUE(pane->toPlainText().isEmpty());
    }
    load(kPassing);
    for (QPlainTextEdit *pane : {samples_pane(), qc_pane()}) {
        EXPECT_TRUE(pane->isReadOnly());
        const QString before = pane->toPlainText();
        pane->setFocus();
        QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(pane, u"abc"_s);
        QTest::keyClick(pane, Qt::Key_Backspace);
        EXPECT_EQ(pane->toPlainText(), before);
    }
}

TEST_F(MainWindowTest, AppendedTextDoesNotMoveTheView)
{
    auto *pane = dynamic_cast<StatusPaneText *>(samples_pane());
    ASSERT_NE(pane, nullptr);
    QScrollBar *bar = pane->verticalScrollBar();
    for (int i = 0; i < 40; ++i)
        pane->append_at_end(u"Строка %1\n"_s.arg(i));
    settle();
    EXPECT_EQ(bar->value(), 0) << "a fresh text is shown from its first line";
    ASSERT_GT(bar->maximum(), 10);

    bar->setValue(7); // the operator scrolled to an earlier message
    for (int i = 0; i < 40; ++i)
        pane->append_at_end(u"Ещё строка %1\n"_s.arg(i));
    settle();
    EXPECT_EQ(bar->value(), 7);
    EXPECT_TRUE(pane->toPlainText().endsWith(u"Ещё строка 39\n"_s));
}

TEST_F(MainWindowTest, PanesAreFiveLinesHighAtTheNaturalSize)
{
    for (QPlainTextEdit *pane : {samples_pane(), qc_pane()}) {
        const int line = QFontMetrics(pane->font()).lineSpacing();
        EXPECT_GE(pane->viewport()->height(), 5 * line);
        EXPECT_EQ(pane->font().family(), u"helvetica"_s);
        EXPECT_EQ(pane->font().pointSize(), 10);
    }
    EXPECT_EQ(operator_field()->font().pointSize(), 10);
    EXPECT_EQ(date_field()->font().pointSize(), 10);
}

TEST_F(MainWindowTest, GrowingTheWindowGivesTheHeightToThePanesHalfEach)
{
    load(kPassing);
    QList<QWidget *> fixed = {operator_field(), date_field(), table(), all_button(), by_sample_button()};
    for (QLabel *label : window->findChildren<QLabel *>())
        fixed.append(label);
    QList<int> fixed_heights;
    for (const QWidget *w : fixed)
        fixed_heights.append(w->height());
    const int samples_before = samples_pane()->height();
    const int qc_before = qc_pane()->height();
    const int width_before = table()->width();

    window->resize(1100, 740 + 200);
    settle();

    EXPECT_EQ(samples_pane()->height(), samples_before + 100);
    EXPECT_EQ(qc_pane()->height(), qc_before + 100);
    for (qsizetype i = 0; i < fixed.size(); ++i)
        EXPECT_EQ(fixed[i]->height(), fixed_heights[i]) << fixed[i]->metaObject()->className();
    EXPECT_EQ(table()->width(), width_before + 100) << "everything gains width";
    EXPECT_EQ(all_button()->width(), by_sample_button()->width());
}

} // namespace
} // namespace viloris

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::DialogCall;

// The passing run with one more patient whose row stops after the Sample
// column: the reader skips it, the run still passes.
class NoticeWindowTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        QFile passing(kPassing);
        ASSERT_TRUE(passing.open(QIODevice::ReadOnly));
        const QByteArray bytes = passing.readAll();
        ASSERT_TRUE(bytes.endsWith('\n') && !bytes.contains('\r'));
        short_row_line = bytes.count('\n') + 1;
        noticed = dir.filePath(u"ui_pass.txt"_s);
        QFile file(noticed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            bytes +
            "B7\tFAM\tSLCO1B1 T521C\tUnkn\t\xD0\xA1\xD0\xB8\xD0\xB4\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB2\n");
    }

    QGroupBox *notice_area() const { return widget<QGroupBox>(u"loadNoticeArea"_s); }
    QPlainTextEdit *notice_text() const { return widget<QPlainTextEdit>(u"loadNoticesText"_s); }
    QString expected_notice() const
    {
        return u"Строка %1: 5 полей вместо 7 — строка пропущена, лунка «B7», образец «Сидоров»."_s.arg(
            short_row_line);
    }
    DialogCall expected_question() const
    {
        return {u"confirm"_s,
                kSaveTitle,
                u"При загрузке файла данных часть строк пропущена или не использована:\n\n"_s +
                    expected_notice() +
                    u"\n\nПротокол может быть неполным. Всё равно сохранить результаты?"_s,
                {}};
    }

    QTemporaryDir dir;
    QString noticed;
    qsizetype short_row_line = 0;
};

TEST_F(NoticeWindowTest, AreaShowsTheNoticesAndThePanesStayAsTheyWere)
{
    EXPECT_FALSE(notice_area()->isVisible()) << "nothing to say before a load";
    load(noticed);
    EXPECT_TRUE(notice_area()->isVisible());
    EXPECT_EQ(notice_area()->title(), u"Замечания при загрузке файла данных"_s);
    EXPECT_EQ(notice_text()->toPlainText(), expected_notice());
    EXPECT_TRUE(notice_text()->isReadOnly());
    // The panes and the table say what they say for the export without it.
    EXPECT_EQ(samples_pane()->toPlainText(), samples_after_passing_load(noticed));
    EXPECT_EQ(qc_pane()->toPlainText(), kQcAfterPassingLoad);
    EXPECT_EQ(table_cells(), kPassingTable);
    // Placed under the QC pane.
    EXPECT_GT(notice_area()->mapTo(window.get(), QPoint(0, 0)).y(),
              qc_pane()->mapTo(window.get(), QPoint(0, qc_pane()->height())).y() - 1);

    // A clean load hides it again.
    load(kPassing);
    EXPECT_FALSE(notice_area()->isVisible());
    EXPECT_TRUE(notice_text()->toPlainText().isEmpty());
}

// After a load with notices the results view opens by itself, with the
// notices at its top, so that nobody signs a protocol without seeing them.
TEST_F(NoticeWindowTest, ResultsViewOpensByItselfWithTheNotices)
{
    load(noticed);
    ResultsWindow *results = window->results_window();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    EXPECT_TRUE(results->has_notices());
    EXPECT_EQ(results->notice_text()->toPlainText(), expected_notice());

    // The next run has none: the view shows it without notices, and a
    // closed view stays closed.
    results->close();
    load(kPassing);
    EXPECT_FALSE(results->isVisible());
    EXPECT_FALSE(results->has_notices());
}

TEST_F(NoticeWindowTest, SaveAsksFirstAndDecliningWritesNothing)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    load(noticed);
    fill_fields(u"Сидорова"_s, u"2018-10-10"_s);
    dialogs.calls.clear();

    dialogs.confirm_answers.append(false);
    click(all_button());
    EXPECT_EQ(dialogs.calls, (QList<DialogCall>{expected_question()})) << "no save dialog after no";
    EXPECT_TRUE(QDir(out.path()).isEmpty());
    EXPECT_EQ(window->session().save_dir, u"./"_s);
    EXPECT_TRUE(window->session().name_oper.isEmpty());

    // Yes goes on to the save dialog and writes the protocol.
    const QString chosen = out.filePath(u"protokol.pdf"_s);
    dialogs.calls.clear();
    dialogs.confirm_answers.append(true);
    dialogs.save_answers.append(chosen);
    click(by_sample_button());
    ASSERT_EQ(dialogs.calls.size(), 2);
    EXPECT_EQ(dialogs.calls[0], expected_question());
    EXPECT_EQ(dialogs.calls[1].kind, u"save"_s);
    EXPECT_TRUE(QFileInfo::exists(chosen));

    // The refusals come before the question: a run that may not be saved is
    // not asked about.
    dialogs.calls.clear();
    fill_fields(QString(), QString());
    click(all_button());
    EXPECT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].kind, u"error"_s);
}

// The operator learns before saving that a name prints with codes: here the
// operator's own, typed with a no-break space. With load notices as well,
// both lists are in the one question.
TEST_F(NoticeWindowTest, SaveAsksAboutNamesPrintedWithCodes)
{
    const QString name_notice = u"Оператор «Сидорова‹U+00A0›А.»: символы U+00A0 невидимы или их нет в шрифте "
                                u"протокола, в протоколе вместо них напечатаны их коды."_s;
    load(kPassing);
    fill_fields(u"Сидорова\u00A0А."_s, u"2018-10-10"_s);
    dialogs.calls.clear();
    dialogs.confirm_answers.append(false);
    click(all_button());
    EXPECT_EQ(dialogs.calls,
              (QList<DialogCall>{{u"confirm"_s,
                                  kSaveTitle,
                                  u"В протоколе некоторые имена будут напечатаны с кодами символов:\n\n"_s +
                                      name_notice + u"\n\nВсё равно сохранить результаты?"_s,
                                  {}}}));
    EXPECT_FALSE(notice_area()->isVisible()) << "the area lists what the load found";

    load(noticed);
    fill_fields(u"Сидорова\u00A0А."_s, u"2018-10-10"_s);
    dialogs.calls.clear();
    dialogs.confirm_answers.append(false);
    click(all_button());
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].detail,
              u"При загрузке файла данных часть строк пропущена или не использована:\n\n"_s +
                  expected_notice() +
                  u"\n\nПротокол может быть неполным.\n\nВ протоколе некоторые имена будут напечатаны с "
                  u"кодами символов:\n\n"_s +
                  name_notice + u"\n\nВсё равно сохранить результаты?"_s);
}

// A long list does not make the question taller than the screen: fifteen
// notices, then how many more; the notice area keeps them all.
TEST_F(NoticeWindowTest, QuestionListsFifteenAndCountsTheRest)
{
    QFile file(noticed);
    ASSERT_TRUE(file.open(QIODevice::Append));
    for (int i = 0; i < 16; ++i)
        file.write("C1\tFAM\n");
    file.close();
    load(noticed);
    fill_fields(u"Сидорова"_s, u"2018-10-10"_s);
    dialogs.calls.clear();
    dialogs.confirm_answers.append(false);
    click(all_button());

    ASSERT_EQ(dialogs.calls.size(), 1);
    const QStringList lines = dialogs.calls[0].detail.split(u'\n');
    // The lead-in, a blank line, 15 notices, the count, a blank line, the question.
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines[2], expected_notice());
    EXPECT_EQ(lines[3],
              u"Строка %1: 2 поля вместо 7 — строка пропущена, лунка «C1»."_s.arg(short_row_line + 1));
    EXPECT_EQ(lines[17], u"…и ещё 2, весь список — в окне под результатом контроля качества ПЦР."_s);
    EXPECT_EQ(notice_text()->toPlainText().count(u'\n'), 16) << "the area lists all 17";
}

} // namespace
} // namespace viloris
