#pragma once

// What the history says of the run just loaded: test samples whose
// genotype differs from an earlier run's, and controls that break a
// Westgard rejection rule. Advisory only: no call, verdict, pane text or
// protocol depends on them.

#include "trends/westgard_rules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include "catalogue/genotype_call.h"

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

// A test sample called otherwise for a target than in an earlier run.
struct IdentityFlag {
    QString sample;
    QString target;       // canonical key
    QString call;         // today's call, as the protocols print it
    QString earlier_call; // likewise
    qint64 earlier_run = 0;
    QString earlier_file;
    QString earlier_recorded_at; // ISO-8601 UTC

    friend bool operator==(const IdentityFlag &, const IdentityFlag &) = default;
};

// A value that takes part in a broken rule.
struct FlagPoint {
    qint64 run_id = 0; // 0: the run just loaded
    QString recorded_at;
    QString export_name;
    QString control;
    double value = 0.0;
    double z = 0.0;

    friend bool operator==(const FlagPoint &, const FlagPoint &) = default;
};

// A rejection rule broken with the run just loaded.
struct ControlFlag {
    QString target;  // canonical key
    QString control; // empty for a rule across the controls of the run
    ControlMetric metric = ControlMetric::FamRfu;
    WestgardRule rule = WestgardRule::R1_3s;
    QList<FlagPoint> points; // in time order, the run just loaded last

    friend bool operator==(const ControlFlag &, const ControlFlag &) = default;
};

struct CrossRunFindings {
    QList<IdentityFlag> identity; // by sample (code-point order), then target key
    QList<ControlFlag> controls;  // by target key, metric, rule, control
    bool empty() const { return identity.isEmpty() && controls.isEmpty(); }
};

// One Russian line per finding, for the notice area and the question
// before a protocol is saved.
QStringList finding_texts(const CrossRunFindings &findings);

// A value as the laboratory reads it in the findings and the trend window:
// up to `decimals` decimals with the trailing zeros dropped, a decimal
// comma, no grouping (3100, not "3 100": the no-break space would part a
// value in a line that wraps), a typographic minus, and no "−0".
QString russian_number(double value, int decimals);

} // namespace viloris

namespace viloris {

struct RunState;

// A genotype an earlier run gave a test sample for a target.
struct EarlierCall {
    QString sample;
    QString target;
    QString call; // as the protocols printed it then
    qint64 run_id = 0;
    QString recorded_at;
    QString export_name;
    GenotypeCall call_code = GenotypeCall::NoCall; // what is compared
};

// The identity flags of the test samples of `today` against `earlier`
// (calls of runs where the target passed its control checks, in the order
// recorded): one flag per sample, target and earlier run whose genotype
// differs from one of today's genotypes of that sample and target. A
// no-call or the NTC mark, today or earlier, is no genotype and compares
// with nothing. Names are compared exactly, as the run files them.
QList<IdentityFlag> identity_flags(const RunState &today, const QList<EarlierCall> &earlier);

} // namespace viloris
