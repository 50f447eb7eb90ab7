#include "export/trend_csv.h"

#include "export/csv.h"
#include "platform/machine_number.h"

#include <QStringList>

namespace viloris {

QString trend_chart_csv(const TrendChartModel &chart)
{
    QString csv = csv_line({u"run"_s, u"recorded_at"_s, u"export"_s, u"accepted"_s, u"value"_s, u"z"_s,
                            u"mean"_s, u"sd"_s, u"rules"_s});
    const bool usable = chart.baseline.usable();
    for (const TrendPoint &point : chart.points) {
        QStringList names;
        for (WestgardRule rule : point.rules)
            names.append(rule_info(rule).name);
        csv += csv_line({machine_integer(point.run_id), point.recorded_at, point.export_name,
                         point.accepted ? u"1"_s : u"0"_s, machine_general(point.value),
                         point.z ? machine_general(*point.z) : QString(),
                         usable ? machine_general(chart.baseline.mean) : QString(),
                         usable ? machine_general(chart.baseline.sd) : QString(), names.join(u' ')});
    }
    return csv;
}

QByteArray trend_csv_bytes(const TrendChartModel &chart)
{
    return csv_file_bytes(trend_chart_csv(chart));
}

} // namespace viloris
