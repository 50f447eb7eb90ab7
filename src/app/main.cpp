// Start-up of the Viloris window program: the report fonts, the run state,
// the main window, the event loop. Nothing is read from the command line.
#include "catalogue/run_state.h"
#include "report/report_fonts.h"
#include "ui/main_window.h"
#include "ui/window_placement.h"
#include "ui/window_texts.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

namespace {

// The protocols cannot be set without their faces; better to stop at once
// than to fail on the first save.
int refuse_to_start(const QString &reason) {
    QMessageBox::critical(nullptr, viloris::WINDOW_TITLE,
                          u"Не удалось подключить шрифты отчёта. Программа будет закрыта.\n\n"_s + reason);
    return 1;
}

// Every text of the program is Russian, whatever the system's language, so
// the buttons and labels that Qt draws itself (file dialogs, "Отмена") are
// Russian too. Without the translation files Qt keeps its English texts.
void install_russian_qt_texts(QApplication &app, QTranslator &translator) {
    if (translator.load(QLocale(QLocale::Russian), u"qtbase"_s, u"_"_s,
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
}

// The size of the screen the window opens on; without a screen (a broken
// display set-up) the window is placed as if the screen were its own size.
QSize screen_size() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : viloris::MAIN_WINDOW_SIZE;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QTranslator qt_texts;
    install_russian_qt_texts(app, qt_texts);
    QString font_error;
    if (!viloris::register_report_fonts(&font_error))
        return refuse_to_start(font_error);

    viloris::RunState state;
    viloris::MainWindow root(state, screen_size());
    root.show();
    return app.exec();
}
