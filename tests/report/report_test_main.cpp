// The report layer needs a QGuiApplication (fonts, QPdfWriter) and the
// report fonts registered before any test lays out a document.

#include "report/report_fonts.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The application took the locale from the environment; the write
    // failure tests compare the system's error texts with the C locale's, so
    // messages are in the C locale whatever language the suite runs in.
#ifdef LC_MESSAGES
    std::setlocale(LC_MESSAGES, "C");
#endif
    testing::InitGoogleTest(&argc, argv);
    if (const viloris::Result<void> fonts = viloris::register_report_fonts(); !fonts) {
        fprintf(stderr, "report fonts: %s\n", qPrintable(fonts.error().text));
        return 1;
    }
    return RUN_ALL_TESTS();
}
