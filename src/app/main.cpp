// Start-up of the Viloris window program. The full window (layout, menu,
// control table, save commands) is built by the ui layer.
#include <QApplication>
#include <QMainWindow>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow root;
    root.setWindowTitle(u"ПО Вилорис"_s);
    root.resize(1000, 740);
    root.show();
    return app.exec();
}
