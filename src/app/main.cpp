// The Viloris window program. Nothing is read from the command line; the
// run state lives here for the life of the process and the window works on
// it.
#include "catalogue/run_state.h"
#include "report/report_fonts.h"
#include "ui/start_up.h"
#include "ui/window_placement.h"

#include <QApplication>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every text of the program is Russian, whatever the system's language, so
// the buttons and labels that Qt draws itself (file dialogs, "Отмена") are
// Russian too. Without the translation files Qt keeps its English texts.
void install_russian_qt_texts(QApplication &app, QTranslator &translator)
{
    if (translator.load(QLocale(QLocale::Russian), u"qtbase"_s, u"_"_s, u":/i18n"_s))
        app.installTranslator(&translator);
}

// The size of the screen the window opens on; without a screen (a broken
// display set-up) the window is placed as if the screen were its own size.
QSize screen_size()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : viloris::MAIN_WINDOW_SIZE;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTranslator qt_texts;
    install_russian_qt_texts(app, qt_texts);

    viloris::RunState state;
    const std::unique_ptr<viloris::MainWindow> root =
        viloris::start_up(state, screen_size(), &viloris::register_report_fonts);
    if (!root)
        return 1;
    root->show();
    return app.exec();
}
