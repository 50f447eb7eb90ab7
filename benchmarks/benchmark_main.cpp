// The benchmarks run inside a QApplication (the window and the PDF writer
// need one) with the report fonts registered, as in the program.

#include "report/report_fonts.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (const viloris::Result<void> fonts = viloris::register_report_fonts(); !fonts) {
        std::fprintf(stderr, "report fonts: %s\n", qPrintable(fonts.error().text));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
