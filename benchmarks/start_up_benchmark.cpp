// Start-up: the report font registration and the main window up to being
// shown. register_report_fonts works once per process, so it is measured
// two ways: the work behind it repeated in this process (read, rename and
// register both faces, then remove them again), and whole processes of the
// start-up probe with and without the registration, whose difference is
// what the registration costs a fresh program.

#include "report/font_naming.h"
#include "report/report_fonts.h"
#include "ui/start_up.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QWindow>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

// The compiled-in faces, as report_fonts.cpp registers them.
const QStringList REPORT_FACES = {u":/viloris/fonts/report-regular.ttf"_s,
                                  u":/viloris/fonts/report-italic.ttf"_s};

void report_face_registration(benchmark::State &bench)
{
    for (auto _ : bench) {
        for (const QString &resource : REPORT_FACES) {
            QFile file(resource);
            if (!file.open(QIODevice::ReadOnly))
                return bench.SkipWithError("report face resource missing");
            QByteArray data = file.readAll();
            if (rename_font_family(data, PDFFONTNAME))
                return bench.SkipWithError("renaming failed");
            const int id = QFontDatabase::addApplicationFontFromData(data);
            if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(PDFFONTNAME))
                return bench.SkipWithError("registration failed");
            benchmark::DoNotOptimize(QFontDatabase::styles(PDFFONTNAME));
            QFontDatabase::removeApplicationFont(id);
        }
    }
}

// The window built by start-up, shown, and the events handled until the
// platform reports it exposed and it has painted once.
void main_window_shown(benchmark::State &bench)
{
    for (auto _ : bench) {
        std::unique_ptr<MainWindow> window =
            start_up(ScreenArea::whole(QSize(1920, 1080)), &register_report_fonts);
        if (!window)
            return bench.SkipWithError("start-up refused");
        window->show();
        while (!window->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.get());
    }
}

// One run of the start-up probe (see start_up_probe.cpp) to its exit.
void probe_process(benchmark::State &bench, const char *mode)
{
    for (auto _ : bench) {
        QProcess probe;
        probe.start(QStringLiteral(VILORIS_START_UP_PROBE), {QString::fromLatin1(mode)});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0)
            return bench.SkipWithError("the probe failed");
    }
}

} // namespace

BENCHMARK(report_face_registration)->Unit(benchmark::kMillisecond);
BENCHMARK(main_window_shown)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(probe_process, application_only, "application")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(probe_process, with_report_fonts, "fonts")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(probe_process, to_shown_window, "window")->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace viloris::bench
