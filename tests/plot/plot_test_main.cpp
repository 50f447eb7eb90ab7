// Scenes measure text and images are painted: the plot tests need a
// QGuiApplication, on the "offscreen" platform when none is set, and one
// known face, so that a layout is measured alike on every system (Qt's
// offscreen platform on Windows has no system fonts at all).

#include <QFontDatabase>
#include <QGuiApplication>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (QFontDatabase::addApplicationFont(QStringLiteral(VILORIS_PLOT_TEST_FONT)) < 0) {
        std::fprintf(stderr, "cannot load the test font %s\n", VILORIS_PLOT_TEST_FONT);
        return 1;
    }
    return RUN_ALL_TESTS();
}
