#pragma once

// A history of runs written for the tests of the checks across runs: each
// run an export of two targets (CYP2C19*2 and SLCO1B1 T521C) with the four
// controls and a few patients, recorded a day apart. The controls' values
// alternate about their centres by a fixed step (a run above, the next
// below), so that no rule can break by chance: against the first 20 runs
// every value lies 0.97 SD from the mean, never two alike in a row. What
// breaks a rule is planted, in SD of that baseline:
//   run 30  PKO-1 FAM Cq of CYP2C19*2 at +3.5 SD            (1-3s)
//   runs 40-43  PKO-3 HEX Cq of CYP2C19*2 at +1.5 SD          (4-1s at 43)
//   run 50  PKO-1 FAM Cq +2.5 SD, PKO-3 FAM Cq −2.5 SD        (R-4s)
//   run 55  "Пациент 07", genotyped *1/*1 in run 12, comes back a
//           heterozygote for CYP2C19*2                        (a mix-up)
// "Пациент 99" is tested in runs 5, 25 and 45 with the same genotype each
// time, which must raise nothing.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cmath>

namespace viloris::testing_support {

using Qt::Literals::StringLiterals::operator""_s;

inline constexpr int PLANTED_RUNS = 60;

// One well's readings as the export writes them; an absent Cq is "NaN".
struct PlantedWell {
    double fam_cq; // NAN: none
    double fam_rfu;
    double hex_cq;
    double hex_rfu;
};

struct PlantedProfile {
    PlantedWell centre;
    PlantedWell step; // how far each value swings each way
};

// The controls' and patients' profiles: PKO-1 the allele-1 homozygote,
// PKO-2 the allele-2 homozygote, PKO-3 the heterozygote, NTC clean.
inline PlantedProfile planted_profile(const QString &sample)
{
    if (sample == u"PKO-1"_s)
        return {{24.5, 2500.0, NAN, 100.0}, {0.3, 60.0, 0.0, -5.0}};
    if (sample == u"PKO-2"_s)
        return {{NAN, 90.0, 25.0, 2300.0}, {0.0, 4.0, 0.3, -50.0}};
    if (sample == u"PKO-3"_s)
        return {{25.1, 1500.0, 25.6, 1390.0}, {0.3, 40.0, 0.3, -30.0}};
    return {{NAN, 34.0, NAN, 21.0}, {0.0, 3.0, 0.0, -2.0}};
}

// The baseline of the first 20 runs of a value that alternates by `step`:
// the mean is the centre (ten runs above, ten below), the sample SD
// step·√(20/19).
inline double planted_sd(double step)
{
    return std::abs(step) * std::sqrt(20.0 / 19.0);
}

inline QString cq_text(double cq)
{
    return std::isnan(cq) ? u"NaN"_s : QString::number(cq, 'g', 17);
}

// Run `run` (1..PLANTED_RUNS): a control's well.
inline PlantedWell planted_control(int run, const QString &target, const QString &control)
{
    const PlantedProfile profile = planted_profile(control);
    const double side = run % 2 == 0 ? 1.0 : -1.0;
    PlantedWell well{profile.centre.fam_cq + side * profile.step.fam_cq,
                     profile.centre.fam_rfu + side * profile.step.fam_rfu,
                     profile.centre.hex_cq + side * profile.step.hex_cq,
                     profile.centre.hex_rfu + side * profile.step.hex_rfu};
    if (target != u"CYP2C19*2"_s)
        return well;
    const auto at = [&](double centre, double step, double sds) { return centre + sds * planted_sd(step); };
    if (run == 30 && control == u"PKO-1"_s)
        well.fam_cq = at(profile.centre.fam_cq, profile.step.fam_cq, 3.5);
    if (run >= 40 && run <= 43 && control == u"PKO-3"_s)
        well.hex_cq = at(profile.centre.hex_cq, profile.step.hex_cq, 1.5);
    if (run == 50 && control == u"PKO-1"_s)
        well.fam_cq = at(profile.centre.fam_cq, profile.step.fam_cq, 2.5);
    if (run == 50 && control == u"PKO-3"_s)
        well.fam_cq = at(profile.centre.fam_cq, profile.step.fam_cq, -2.5);
    return well;
}

inline QString planted_export_name(int run)
{
    return u"run-%1.txt"_s.arg(run, 2, 10, QChar(u'0'));
}

// When run `run` is recorded.
inline QDateTime planted_time(int run)
{
    return QDateTime(QDate(2026, 9, 1).addDays(run - 1), QTime(10, 0), Qt::UTC);
}

// The export of run `run`, tab-separated as the instrument writes it.
inline QByteArray planted_export(int run)
{
    QStringList lines = {u"Run Information\tplanted run %1"_s.arg(run), u"Data File\trun-%1.pcrd"_s.arg(run),
                         QString(), u"Well\tFluor\tTarget\tContent\tSample\tCq\tCq Mean\tEnd RFU"_s};
    int well_number = 0;
    const auto add = [&](const QString &target, const QString &sample, const PlantedWell &well) {
        const QString id = QString(QChar(u'A' + well_number / 12)) +
                           QString::number(well_number % 12 + 1).rightJustified(2, u'0');
        ++well_number;
        const QString content = sample == u"NTC"_s ? u"NTC"_s : u"Unkn"_s;
        lines.append(u"%1\tFAM\t%2\t%3\t%4\t%5\t\t%6"_s.arg(id, target, content, sample, cq_text(well.fam_cq),
                                                            QString::number(well.fam_rfu, 'g', 17)));
        lines.append(u"%1\tHEX\t%2\t%3\t%4\t%5\t\t%6"_s.arg(id, target, content, sample, cq_text(well.hex_cq),
                                                            QString::number(well.hex_rfu, 'g', 17)));
    };
    const PlantedWell allele1 = planted_profile(u"PKO-1"_s).centre;
    const PlantedWell heterozygote = planted_profile(u"PKO-3"_s).centre;
    for (const QString &target : {u"CYP2C19*2"_s, u"SLCO1B1 T521C"_s}) {
        for (const QString &control : {u"PKO-1"_s, u"PKO-2"_s, u"PKO-3"_s, u"NTC"_s})
            add(target, control,
                planted_control(run, target == u"SLCO1B1 T521C"_s ? u"SLCO1B1T521C"_s : target, control));
        // Two patients of their own in every run.
        add(target, u"Пациент %1-1"_s.arg(run), run % 3 == 0 ? heterozygote : allele1);
        add(target, u"Пациент %1-2"_s.arg(run), allele1);
        if (run == 12)
            add(target, u"Пациент 07"_s, allele1);
        if (run == 55)
            add(target, u"Пациент 07"_s, target == u"CYP2C19*2"_s ? heterozygote : allele1);
        if (run == 5 || run == 25 || run == 45)
            add(target, u"Пациент 99"_s, heterozygote);
    }
    return lines.join(u"\r\n"_s).toUtf8() + "\r\n";
}

} // namespace viloris::testing_support
