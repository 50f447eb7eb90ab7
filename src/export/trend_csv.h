#pragma once

// One Levey–Jennings chart's values as CSV: what the trend window's
// "Сохранить CSV…" and `viloris-cli trend` (to a file with --out, or to
// standard output) write, the same bytes from both.

#include "trends/trend_chart.h"

#include <QByteArray>
#include <QString>

namespace viloris {

// The chart as CSV text (export/csv.h: comma-separated, RFC 4180 quoting,
// CRLF line ends), a heading row, then a row per point: run, recorded_at,
// export, accepted (1 or 0), value, z, mean, sd (z, mean and sd empty while
// the baseline is not usable), rules (the names joined by a space). Numbers
// as machine_general writes them (platform/machine_number.h).
QString trend_chart_csv(const TrendChartModel &chart);

// The bytes of the CSV: UTF-8 after a byte-order mark (csv_file_bytes), as
// the results CSV, so that a spreadsheet on Windows reads the export names.
QByteArray trend_csv_bytes(const TrendChartModel &chart);

} // namespace viloris
