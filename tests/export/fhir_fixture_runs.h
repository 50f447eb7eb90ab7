#pragma once

// The runs the FHIR tests export: a fixture file or a generated full plate,
// analysed and interpreted as the command line does, with fixed exchange
// details so that the bundles are the same on every run.

#include "analysis/run_outcome.h"
#include "export/exchange_document.h"
#include "interpretation/interpretation.h"

#include <QString>

namespace viloris::test {

struct FixtureRun {
    RunOutcome outcome;
    RunInterpretation interpretation;
};

FixtureRun analyse_fixture(const QString &path);

// The four research sets' generated 96-well plate (7500 export), written
// into `folder`; its path.
QString write_full_plate(const QString &folder);

// The exchange details the tests use: operator, study date, a fixed time.
ExchangeRun fixture_exchange_run(const FixtureRun &run, bool transaction = false);

} // namespace viloris::test
