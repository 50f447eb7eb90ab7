// The Viloris window program. Nothing is read from the command line; the
// window keeps the outcome of the last load and its session. The start-up
// itself is start_program, which the benchmarks' start-up
// probe runs as well.
#include "ui/start_up.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const std::unique_ptr<viloris::MainWindow> root = viloris::start_program(app);
    if (!root)
        return 1;
    return app.exec();
}
