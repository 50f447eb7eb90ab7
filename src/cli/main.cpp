// viloris-cli entry: a GUI application object without a window, because the
// protocol writers lay out text with the report fonts.
#include "cli/cli_app.h"
#include "platform/standard_streams.h"

#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// Standard error carries the program's own messages, which scripts read.
// Qt's warnings about the environment (no runtime folder, no display) are
// noise there; they come back with VILORIS_CLI_VERBOSE set.
void quiet_message_handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg || qEnvironmentVariableIsSet("VILORIS_CLI_VERBOSE"))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    // No display is needed or wanted: the command line never opens a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet_message_handler);
    QGuiApplication app(argc, argv);
    viloris::use_utf8_binary_standard_streams();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = viloris::run_cli(QGuiApplication::arguments(), out, err);
    out.flush();
    err.flush();
    return status;
}
