// Writes the FHIR bundles of an export and of the generated full plate, as
// collections and as transactions, for the npm validators:
// viloris_fhir_bundles EXPORT FOLDER.

#include "fhir_fixture_runs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

bool write_bundles(const test::FixtureRun &run, const QString &folder)
{
    for (const bool transaction : {false, true}) {
        const QString sub = QDir(folder).filePath(transaction ? u"transaction"_s : u"collection"_s);
        QDir().mkpath(sub);
        const QList<ExchangeDocument> documents =
            fhir_documents(test::fixture_exchange_run(run, transaction));
        if (documents.isEmpty())
            return false;
        for (const ExchangeDocument &document : documents) {
            QFile file(QDir(sub).filePath(document.file_name));
            if (!file.open(QIODevice::WriteOnly) || file.write(document.bytes) != document.bytes.size())
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: viloris_fhir_bundles EXPORT FOLDER\n");
        return 1;
    }
    const QString folder = args[2];
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString plate = test::write_full_plate(folder);
    for (const QString &path : {args[1], plate}) {
        const test::FixtureRun run = test::analyse_fixture(path);
        if (run.outcome.state.LAST_ERROR != SUCCESS || !write_bundles(run, folder)) {
            std::fprintf(stderr, "no bundles for %s\n", qPrintable(path));
            return 2;
        }
    }
    return 0;
}
