// The program's start-up, the same functions main.cpp runs, stopped at a
// chosen point so that a whole process can be timed (hyperfine,
// /usr/bin/time) and its peak memory read:
//   application  the QApplication and Qt's Russian texts only
//   fonts        and the report font registration
//   window       the whole start_program: the window built and shown, then
//                exposed and painted once
//   session EXPORT FOLDER
//                the shown window loads EXPORT as the menu command does and
//                saves both protocols into FOLDER, as a whole working session
// Exits 0 when every part succeeded.

#include "report/protocol_writer.h"
#include "report/report_fonts.h"
#include "ui/start_up.h"

#include <QApplication>
#include <QDir>
#include <QWindow>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

void wait_until_painted(viloris::MainWindow &window)
{
    while (!window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

int session(viloris::MainWindow &window, const QString &export_path, const QString &folder)
{
    window.load_chosen_file(export_path);
    QCoreApplication::processEvents();
    const viloris::RunState &state = window.outcome().state;
    if (state.LAST_ERROR != viloris::SUCCESS)
        return 3;
    const QDir out(folder);
    const QString operator_name = u"Сидорова А.А."_s;
    const QString study_date = u"2026-12-15"_s;
    if (!viloris::write_result_to_pdf(state, out.filePath(u"все образцы.pdf"_s), operator_name, study_date))
        return 4;
    if (!viloris::write_result_by_sample_to_pdf(state, out.filePath(u"по образцам.pdf"_s), operator_name,
                                                study_date))
        return 5;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == u"application")
        return viloris::install_russian_qt_texts(app) ? 0 : 2;
    if (mode == u"fonts")
        return viloris::install_russian_qt_texts(app) && viloris::register_report_fonts() ? 0 : 2;

    const std::unique_ptr<viloris::MainWindow> root = viloris::start_program(app);
    if (!root)
        return 2;
    wait_until_painted(*root);
    if (mode == u"window")
        return 0;
    if (mode == u"session" && args.size() == 4)
        return session(*root, args[2], args[3]);
    std::fprintf(stderr, "usage: viloris_start_up_probe application|fonts|window|session EXPORT FOLDER\n");
    return 1;
}
