// viloris-cli entry. Only the commands that draw (report) need a GUI
// application object, for the report fonts and the PDF painter; analysis and
// verification run on a core application and start faster without one.
#include "cli/cli_app.h"
#include "platform/standard_streams.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Standard error carries the program's own messages, which scripts read.
// Qt's warnings about the environment (no runtime folder, no display) are
// noise there; they come back with VILORIS_CLI_VERBOSE set.
void quiet_message_handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg || qEnvironmentVariableIsSet("VILORIS_CLI_VERBOSE"))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// The command is the first argument that is no option. Anything else (help,
// a mistake) gets the GUI application, which can do everything.
bool needs_gui(int argc, char *argv[])
{
    for (int index = 1; index < argc; ++index) {
        if (argv[index][0] == '-')
            continue;
        return std::strcmp(argv[index], "analyze") != 0 && std::strcmp(argv[index], "verify") != 0 &&
               std::strcmp(argv[index], "archive") != 0;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // No display is needed or wanted: the command line never opens a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet_message_handler);
    const std::unique_ptr<QCoreApplication> app = needs_gui(argc, argv)
                                                      ? std::make_unique<QGuiApplication>(argc, argv)
                                                      : std::make_unique<QCoreApplication>(argc, argv);
    viloris::use_utf8_binary_standard_streams();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = viloris::run_cli(QCoreApplication::arguments(), out, err);
    out.flush();
    err.flush();
    return status;
}
