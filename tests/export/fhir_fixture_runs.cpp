#include "fhir_fixture_runs.h"

#include "plate_exports.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;

namespace viloris::test {

FixtureRun analyse_fixture(const QString &path)
{
    FixtureRun run;
    run.outcome = analyze_export(path);
    run.interpretation = interpret_run(run.outcome.state);
    return run;
}

QString write_full_plate(const QString &folder)
{
    using namespace viloris::bench;
    const QString path = QDir(folder).filePath(u"full_plate_"_s + export_file_name(Instrument::Abi7500));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(export_bytes(Instrument::Abi7500, four_set_plate())) < 0)
        return {};
    return path;
}

ExchangeRun fixture_exchange_run(const FixtureRun &run, bool transaction)
{
    ExchangeRun exchange{run.outcome, run.interpretation};
    exchange.operator_name = u"Иванова А. А."_s;
    exchange.study_date = u"2027-01-04"_s;
    exchange.made_at = QDateTime(QDate(2027, 1, 4), QTime(10, 30, 0), QTimeZone::utc());
    exchange.settings.identifier_system = u"urn:oid:1.2.643.5.1.13.13.99.1"_s;
    exchange.settings.fhir_transaction = transaction;
    return exchange;
}

} // namespace viloris::test
