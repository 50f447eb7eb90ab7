#pragma once

// `viloris-cli trend` and `viloris-cli baseline`: the Levey–Jennings chart of
// one target, control and metric from the run archive, and the
// laboratory's baseline of it. Thin over the archive and plot layers.

#include <QString>
#include <QTextStream>

#include <optional>

namespace viloris {

struct TrendOptions {
    std::optional<QString> url; // absent: the default archive
    QString target;             // canonical key or display name
    QString control;
    QString metric; // metric_id
    std::optional<QString> from;
    std::optional<QString> to;
    std::optional<QString> format; // png, svg, pdf, csv
    std::optional<QString> out;    // the file; absent: CSV on standard output
    // baseline: the setting to record, if any.
    bool first_runs = false;
    std::optional<QString> mean;
    std::optional<QString> sd;
};

// Exit status 0 done, 2 usage or an archive that cannot be opened or
// asked, 3 the file could not be written (nothing is left of it).
int trend_command(const TrendOptions &options, QTextStream &out, QTextStream &err);
int baseline_command(const TrendOptions &options, QTextStream &out, QTextStream &err);

} // namespace viloris
