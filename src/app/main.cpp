// The Viloris window program. Nothing is read from the command line; the
// run state lives here for the life of the process and the window works on
// it. The start-up itself is start_program, which the benchmarks' start-up
// probe runs as well.
#include "catalogue/run_state.h"
#include "ui/start_up.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    viloris::RunState state;
    const std::unique_ptr<viloris::MainWindow> root = viloris::start_program(app, state);
    if (!root)
        return 1;
    return app.exec();
}
