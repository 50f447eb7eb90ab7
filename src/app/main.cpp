// Start-up of the Viloris window program: the report fonts, the run state,
// the main window, the event loop. Nothing is read from the command line.
#include "catalogue/run_state.h"
#include "report/report_fonts.h"
#include "ui/main_window.h"
#include "ui/window_texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

namespace {

// The protocols cannot be set without their faces; better to stop at once
// than to fail on the first save.
int refuse_to_start(const QString &reason) {
    QMessageBox::critical(nullptr, viloris::WINDOW_TITLE,
                          u"Не удалось подключить шрифты отчёта. Программа будет закрыта.\n\n"_s + reason);
    return 1;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QString font_error;
    if (!viloris::register_report_fonts(&font_error))
        return refuse_to_start(font_error);

    viloris::RunState state;
    viloris::MainWindow root(state, QGuiApplication::primaryScreen()->size());
    root.show();
    return app.exec();
}
