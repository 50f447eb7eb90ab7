#include "ui/start_up.h"

#include "qt_printers.h"
#include "scripted_dialogs.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMenuBar>
#include <QPushButton>
#include <QTranslator>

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

    const auto window = start_up(QSize(1366, 768), &fonts_missing, &dialogs);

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

    const auto window = start_up(QSize(800, 600), &fonts_registered, &dialogs);

    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(dialogs.calls.isEmpty());
    EXPECT_EQ(window->windowTitle(), u"ПО Вилорис"_s);
    // A screen smaller than the window puts it partly off the screen.
    EXPECT_EQ(window->pos(), QPoint(-100, -70));
    EXPECT_EQ(window->menuBar()->actions().size(), 4);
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

} // namespace
} // namespace viloris
