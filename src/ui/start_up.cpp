/*
 * Brings the program up to a shown main window: Qt's texts first, then the fonts, then the window,
 * with null passed back when the fonts cannot be registered.
 */
#include "ui/start_up.h"

#include "report/report_fonts.h"
#include "ui/window_placement.h"
#include "ui/window_texts.h"

#include <QApplication>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

QTranslator *install_russian_qt_texts(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    // The prefix /i18n is where the build compiles qtbase_ru.qm in.
    if (!translator->load(QLocale(QLocale::Russian), u"qtbase"_s, u"_"_s, u":/i18n"_s)) {
        // Freed at once; otherwise the unused translator would live as long as app.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

QSize primary_screen_size()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : MAIN_WINDOW_SIZE;
}

std::unique_ptr<MainWindow> start_up(QSize screen, FontRegistration register_fonts, Dialogs *dialogs)
{
    if (const Result<void> fonts = register_fonts(); !fonts) {
        // No main window exists yet, so the box has no parent.
        WidgetDialogs boxes(nullptr);
        (dialogs ? *dialogs : boxes).error(WINDOW_TITLE, FONTS_NOT_REGISTERED.arg(fonts.error().text));
        return nullptr;
    }
    return std::make_unique<MainWindow>(screen, dialogs);
}

std::unique_ptr<MainWindow> start_program(QApplication &app)
{
    // Comes before start_up so that the font error box and the window's Qt texts are already
    // translated.
    install_russian_qt_texts(app);
    std::unique_ptr<MainWindow> window = start_up(primary_screen_size(), &register_report_fonts);
    if (window)
        window->show();
    return window;
}

} // namespace viloris
