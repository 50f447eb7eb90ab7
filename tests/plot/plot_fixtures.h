#pragma once

// Small genotyped runs written for the plot tests: the readings of each
// well, called by compute_result as after a load.

#include "genotyping/genotype_calling.h"

#include <QList>
#include <QString>

namespace viloris::test {

using namespace Qt::Literals::StringLiterals;

inline const QString C2 = u"CYP2C19*2"_s;        // f = 5
inline const QString SL = u"SLCO1B1T521C"_s;     // f = 4
inline constexpr double UNDETERMINED_CQ = 255.0; // what the reader stores for an empty Cq

struct FixtureWell {
    QString well;
    QString target;
    QString sample;
    double fam_rfu;
    double hex_rfu;
    double fam_cq;
    double hex_cq;
};

inline RunState genotyped_run(const QList<FixtureWell> &wells)
{
    RunState state;
    for (const FixtureWell &w : wells) {
        state.d_fam[w.well].append(ChannelReading{w.target, w.sample, w.fam_cq, w.fam_rfu});
        state.d_hex[w.well].append(ChannelReading{w.target, w.sample, w.hex_cq, w.hex_rfu});
        state.target_set.insert(w.target);
    }
    compute_result(state);
    return state;
}

// SLCO1B1 T521C on the A row and CYP2C19*2 on the B row, so that the wells'
// order is the reverse of the column order. Every call class, every control,
// a negative RFU, a no-call in a genotype's region ("right place, wrong
// Cq") and an ordinary no-call.
inline const QList<FixtureWell> &mixed_wells()
{
    static const QList<FixtureWell> wells = {
        {u"A1"_s, SL, u"PKO-1"_s, 2400, 80, 26.3, UNDETERMINED_CQ},
        {u"A2"_s, SL, u"PKO-2"_s, 70, 2650, UNDETERMINED_CQ, 27.0},
        {u"A3"_s, SL, u"PKO-3"_s, 1300, 1250, 26.5, 27.1},
        {u"A4"_s, SL, u"NTC"_s, 15, 11, 30.0, UNDETERMINED_CQ}, // amplified: "О/Г"
        {u"A5"_s, SL, u"Иванова А.П."_s, 2500, 120, 26.0, UNDETERMINED_CQ},
        {u"B1"_s, C2, u"PKO-1"_s, 3120, 95, 24.8, UNDETERMINED_CQ},
        {u"B2"_s, C2, u"PKO-2"_s, 60, 2870, UNDETERMINED_CQ, 25.9},
        {u"B3"_s, C2, u"PKO-3"_s, 1510, 1390, 25.1, 26.0},
        {u"B4"_s, C2, u"NTC"_s, 12, 9, UNDETERMINED_CQ, UNDETERMINED_CQ},
        {u"B5"_s, C2, u"Иванова А.П."_s, 1620, 1480, 25.4, 26.2},
        {u"B6"_s, C2, u"Петров С.В."_s, 2950, -35, 24.9, UNDETERMINED_CQ},
        {u"B7"_s, C2, u"Сидоров К.Л."_s, 900, 100, 37.0, UNDETERMINED_CQ},
        {u"B8"_s, C2, u"Орлова Е.Н."_s, 150, 140, 33.0, 34.0},
        {u"B9"_s, C2, u"Зуева М.И."_s, 40, 2500, UNDETERMINED_CQ, 26.4},
    };
    return wells;
}

} // namespace viloris::test
