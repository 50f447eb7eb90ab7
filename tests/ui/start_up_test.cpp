#include "ui/start_up.h"

#include "qt_printers.h"
#include "scripted_dialogs.h"
#include "window_font.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::DialogCall;

Result<void> fonts_missing()
{
    return failure(u"Шрифт calibri: нет данных начертания"_s);
}

Result<void> fonts_registered()
{
    return {};
}

TEST(StartUpTest, MissingFontsStopTheProgramWithAnErrorBox)
{
    test::ScriptedDialogs dialogs;

    const auto window = start_up(ScreenArea::whole(QSize(1366, 768)), &fonts_missing, &dialogs);

    EXPECT_EQ(window, nullptr);
    const QList<DialogCall> expected = {
        {u"error"_s,
         u"ПО Вилорис"_s,
         u"Не удалось подключить шрифты протоколов. Программа будет закрыта.\n\nШрифт calibri: нет данных начертания"_s,
         {}}};
    EXPECT_EQ(dialogs.calls, expected);
}

TEST(StartUpTest, RegisteredFontsGiveTheFinishedWindow)
{
    test::ScriptedDialogs dialogs;

    const auto window = start_up(ScreenArea::whole(QSize(800, 600)), &fonts_registered, &dialogs);

    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(dialogs.calls.isEmpty());
    EXPECT_EQ(window->windowTitle(), u"ПО Вилорис"_s);
    // A screen smaller than the window: the window fills it, rather than
    // lying partly off it, and its content scrolls.
    EXPECT_EQ(window->frameGeometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(window->minimumSize(), window->size());
    EXPECT_EQ(window->menuBar()->actions().size(), 5);
}

// The translation compiled into the program reaches the buttons Qt draws
// itself (file dialogs, message boxes).
TEST(StartUpTest, QtsOwnButtonsSpeakRussian)
{
    QTranslator *translator = install_russian_qt_texts(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "Qt's Russian texts are not compiled in";
    const QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    const QString open = buttons.button(QDialogButtonBox::Open)->text();
    const QString cancel = buttons.button(QDialogButtonBox::Cancel)->text();
    // The other window tests compare against Qt's untranslated texts.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    EXPECT_EQ(open, u"Открыть"_s);
    EXPECT_EQ(cancel, u"Отмена"_s);
}

// Alt alone puts the keyboard on the menu bar, and the command it made
// current is drawn highlighted: before, Fusion left it looking untouched.
TEST(StartUpTest, AltOpensTheMenuBarWithItsFirstCommandHighlighted)
{
    const QString style_before = QApplication::style()->name();
    install_keyboard_style();
    test::ScriptedDialogs dialogs;
    MainWindow window(QSize(1366, 768), &dialogs);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QMenuBar *bar = window.menuBar();
    QAction *first = bar->actions().value(0);
    const QRect item = bar->actionGeometry(first);
    const QColor plain = bar->grab(item).toImage().pixelColor(item.width() - 2, item.height() / 2);

    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyPress(focused, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(focused, Qt::Key_Alt, Qt::NoModifier);

    EXPECT_TRUE(bar->hasFocus());
    EXPECT_EQ(bar->activeAction(), first);
    const QColor highlighted = bar->grab(item).toImage().pixelColor(item.width() - 2, item.height() / 2);
    EXPECT_NE(highlighted, plain) << "the current command is drawn differently";
    EXPECT_EQ(highlighted, bar->palette().color(QPalette::Highlight));
    QApplication::setStyle(style_before);
}

// A pane that Tab reached shows it: its frame is drawn in the highlight
// colour, and only while it has the focus.
TEST(StartUpTest, APaneShowsTheKeyboardFocusByItsFrame)
{
    const QString style_before = QApplication::style()->name();
    install_keyboard_style();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *pane = new QPlainTextEdit;
    auto *field = new QLineEdit;
    layout->addWidget(pane);
    layout->addWidget(field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QColor highlight = pane->palette().color(QPalette::Highlight);
    const auto frame_pixel = [&] { return pane->grab().toImage().pixelColor(pane->width() / 2, 0); };

    field->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_NE(frame_pixel(), highlight);
    pane->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame_pixel(), highlight);
    QApplication::setStyle(style_before);
}

// The fields and panes are set in the face that "helvetica" resolves to,
// and that face has the metrics the window is laid out with; a face of other
// metrics (Carlito, the protocols' face, here) is refused, by name.
TEST(WindowFontTest, TheFieldsAndPanesUseTheFaceTheWindowIsLaidOutWith)
{
    test::ScriptedDialogs dialogs;
    MainWindow window(QSize(1366, 768), &dialogs);
    for (const char *name : {"userEntry", "dateEntry", "statusSamplesText", "statusQcText"}) {
        auto *widget = window.findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(widget->font().family(), u"helvetica"_s) << name;
        EXPECT_EQ(widget->font().pointSize(), 10) << name;
        EXPECT_EQ(test::window_font_mismatch(widget->font()), std::nullopt) << name;
    }

    const std::optional<QString> other = test::window_font_mismatch(QFont(u"Carlito"_s));
    ASSERT_TRUE(other.has_value()) << "Carlito's widths are not Helvetica's";
    EXPECT_TRUE(other->contains(u"resolves to \"Carlito\""_s)) << other->toStdString();
    EXPECT_TRUE(other->contains(u"'a' "_s)) << other->toStdString();
}

} // namespace
} // namespace viloris
