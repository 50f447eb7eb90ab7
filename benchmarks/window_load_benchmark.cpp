// A load in the window with an archive behind it: the archive's records and
// checks run on a thread of their own, so the window renders a load as soon
// as the analysis is done and keeps handling its events, whatever the
// archive does. Goals: a full plate's load to its rendered panes under
// 100 ms with any archive, reachable or not; the window's thread never held
// for more than 50 ms by the archive (the longest gap between two turns of
// its event loop while a load waits on an archive another program holds
// locked).

#include "archive/archive_settings.h"
#include "plate_exports.h"
#include "ui/main_window.h"
#include "ui/sqlite_lock_holder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

enum class Archive { Sqlite, SqliteLockedByAnother, UnreachableServer };

using LockHolder = test::SqliteLockHolder;

struct Station {
    explicit Station(Archive kind)
    {
        const QString url = kind == Archive::UnreachableServer
                                // A closed port on this machine: refused at once, as a server
                                // that is down is.
                                ? u"postgresql://viloris@127.0.0.1:9/viloris"_s
                                : dir.filePath(u"archive.sqlite"_s);
        const QString settings = dir.filePath(u"settings.ini"_s);
        (void)write_archive_settings(settings, {true, url});
        export_path = dir.filePath(export_file_name(Instrument::Cfx96English));
        QFile file(export_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(export_bytes(Instrument::Cfx96English, four_set_plate()));
        file.close();
        window = std::make_unique<MainWindow>(QSize(1920, 1080), nullptr,
                                              ArchiveSetup{settings, dir.filePath(u"queue"_s)});
        // The archive made and opened once, as after the day's first load.
        load_and_wait();
        if (kind == Archive::SqliteLockedByAnother)
            holder = std::make_unique<LockHolder>(url);
    }
    void load_and_wait()
    {
        window->load_chosen_file(export_path);
        while (window->archive_work_pending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    QTemporaryDir dir;
    QString export_path;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<LockHolder> holder;
};

// From the load's start to its panes and control table rendered: the call
// returns once they are, the archive's work still going on its thread.
void window_load_to_panes(benchmark::State &bench, Archive kind)
{
    Station station(kind);
    if (kind == Archive::SqliteLockedByAnother && !station.holder->locked())
        return bench.SkipWithError("python3 could not lock the archive");
    for (auto _ : bench)
        station.window->load_chosen_file(station.export_path);
    // What was asked is let go before the window goes: the lock first.
    station.holder.reset();
    while (station.window->archive_work_pending())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The longest the window's event loop waited between two turns, from a
// load's start until its record went in, while another program held the
// archive locked for the first 300 ms of it.
void window_thread_longest_gap(benchmark::State &bench)
{
    Station station(Archive::Sqlite);
    double longest_ms = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        auto holder = std::make_unique<LockHolder>(station.dir.filePath(u"archive.sqlite"_s));
        if (!holder->locked())
            return bench.SkipWithError("python3 could not lock the archive");
        bench.ResumeTiming();
        QElapsedTimer since_turn;
        QElapsedTimer since_load;
        double gap_ms = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gap_ms = std::max(gap_ms, since_turn.nsecsElapsed() / 1e6);
            since_turn.restart();
            if (holder && since_load.elapsed() > 300)
                holder.reset();
        });
        ticker.start(1);
        since_load.start();
        since_turn.start();
        station.window->load_chosen_file(station.export_path);
        // The load itself is the window's own work, not the archive's.
        since_turn.restart();
        while (station.window->archive_work_pending() || holder)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        ticker.stop();
        longest_ms = std::max(longest_ms, gap_ms);
    }
    bench.counters["longest_gap_ms"] = longest_ms;
}

} // namespace

BENCHMARK_CAPTURE(window_load_to_panes, sqlite, Archive::Sqlite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(window_load_to_panes, sqlite_locked_by_another, Archive::SqliteLockedByAnother)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(window_load_to_panes, unreachable_server, Archive::UnreachableServer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(window_thread_longest_gap)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace viloris::bench
