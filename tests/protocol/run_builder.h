#pragma once

// Hand-built runs and the target keys they use, shared by the protocol and
// report tests. QtCore only.

#include "call_texts.h"
#include "catalogue/assay_catalogue.h"
#include "catalogue/run_state.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace viloris::test {

using namespace Qt::Literals::StringLiterals;

// Canonical target keys the tests use (the CES1 key with Cyrillic Es and A).
inline const QString C19_2 = u"CYP2C19*2"_s;
inline const QString C19_3 = u"CYP2C19*3"_s;
inline const QString C19_17 = u"CYP2C19*17"_s;
inline const QString CES1_KEY = u"CES1\u042133\u0410"_s;
inline const QString SLCO_KEY = u"SLCO1B1T521C"_s;

// Test names of a parameter table: each row's `name`.
struct CaseName {
    template <typename Case> std::string operator()(const testing::TestParamInfo<Case> &row) const
    {
        return row.param.name;
    }
};

// A run state filled the way the load and control analysis leave it.
class RunBuilder {
public:
    // A target met in the export, with its status after control analysis.
    RunBuilder &target(const QString &key, TargetStatus status = TARGET_SUCCESS)
    {
        state_.target_results_success_dict[key] = status;
        state_.target_set.insert(key);
        state_.loaded_research_sets.insert(targets_by_set_dict().value(key));
        return *this;
    }

    RunBuilder &calls(const QString &sample, const QString &target, const QStringList &calls)
    {
        state_.total_sample_dict[sample][target] = test_calls::calls_of(target, calls);
        return *this;
    }

    // Samples "S01", "S02", ... each with one call for the target.
    RunBuilder &numbered_samples(int count, const QString &target, GenotypeCall call)
    {
        for (int i = 1; i <= count; ++i)
            state_.total_sample_dict[u"S%1"_s.arg(i, 2, 10, QChar(u'0'))][target] = {call};
        return *this;
    }

    RunBuilder &control(const QString &name, const QString &target, const QStringList &calls)
    {
        state_.total_qc_sample_dict[name][target] = test_calls::calls_of(target, calls);
        return *this;
    }

    // Each sample with the same call (as a genotype class, so each target
    // reads its own text) for each of the targets.
    RunBuilder &samples(const QStringList &names, const QStringList &targets, GenotypeCall call)
    {
        for (const QString &name : names) {
            for (const QString &target : targets)
                state_.total_sample_dict[name][target] = {call};
        }
        return *this;
    }

    const RunState &state() const { return state_; }

private:
    RunState state_;
};

} // namespace viloris::test
