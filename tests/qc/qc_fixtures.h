#pragma once

#include "call_texts.h"
#include "catalogue/run_state.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace viloris::testing_qc {

inline const QString kNoCall = u"\u041D/\u041E"_s;
inline const QString kGeneDef = u"\u041E/\u0413"_s;
inline const QString kCes1 = u"CES1\u042133\u0410"_s;

// Expected control results of a passing run for some targets (own copy).
inline QString expected(const QString &control, const QString &target)
{
    static const std::map<QString, QStringList> texts = {
        // allele-1, allele-2, heterozygote
        {u"CYP2C19*2"_s, {u"*1/*1(GG)"_s, u"*2/*2(AA)"_s, u"*1/*2(GA)"_s}},
        {u"F2G97A"_s, {u"GG"_s, u"AA"_s, u"GA"_s}},
        {u"F5G1601A"_s, {u"GG"_s, u"AA"_s, u"GA"_s}},
        {kCes1, {u"CC"_s, u"AA"_s, u"CA"_s}},
        {u"SLCO1B1T521C"_s, {u"TT"_s, u"CC"_s, u"TC"_s}},
    };
    if (control == u"NTC"_s)
        return kNoCall;
    const int index = control == u"PKO-1"_s ? 0 : control == u"PKO-2"_s ? 1 : 2;
    return texts.at(target).at(index);
}

// A run state after a clean read and genotyping: every target TARGET_SUCCESS
// and every control called as expected, one well each.
inline RunState passing_state(const QStringList &targets)
{
    RunState s;
    for (const QString &target : targets) {
        s.target_set.insert(target);
        s.target_results_success_dict[target] = TARGET_SUCCESS;
        for (const QString &control : {u"PKO-1"_s, u"PKO-2"_s, u"PKO-3"_s, u"NTC"_s})
            s.total_qc_sample_dict[control][target] = {
                test_calls::call_of(target, expected(control, target))};
    }
    return s;
}

} // namespace viloris::testing_qc
