// The identity check of test samples against their earlier genotypes.
#include "call_texts.h"
#include "catalogue/run_state.h"
#include "qt_printers.h"
#include "trends/cross_run_findings.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;
using namespace viloris::test_calls;

namespace {

const QString kTarget = u"F2G97A"_s;

struct IdentityCase {
    const char *name;
    QStringList today;   // today's calls of "S-1" for F2G97A
    QStringList earlier; // earlier calls of "S-1" for F2G97A, one run each
    // "today<-earlier@run" per flag
    QStringList flags;
};

class SampleIdentity : public testing::TestWithParam<IdentityCase> {};

TEST_P(SampleIdentity, FlagsAGenotypeThatChanged)
{
    RunState state;
    state.total_sample_dict[u"S-1"_s][kTarget] = calls_of(kTarget, GetParam().today);
    // Another sample and another target with genotypes of their own, which
    // compare with nothing of S-1's.
    state.total_sample_dict[u"S-2"_s][kTarget] = calls_of(kTarget, {u"AA"_s});
    QList<EarlierCall> earlier;
    qint64 run = 0;
    for (const QString &call : GetParam().earlier)
        earlier.append(EarlierCall{u"S-1"_s, kTarget, call, ++run, u"2026-09-0%1T10:00:00.000Z"_s.arg(run),
                                   u"run-%1.txt"_s.arg(run), call_of(kTarget, call)});
    // Another name, another target.
    earlier.append(EarlierCall{u"s-1"_s, kTarget, u"AA"_s, 7, {}, {}, call_of(kTarget, u"AA"_s)});
    earlier.append(EarlierCall{u"S-1"_s, u"F5G1601A"_s, u"AA"_s, 8, {}, {}, call_of(u"F5G1601A"_s, u"AA"_s)});
    QStringList flags;
    for (const IdentityFlag &flag : identity_flags(state, earlier)) {
        EXPECT_EQ(flag.sample, u"S-1"_s);
        flags.append(flag.call + u"<-"_s + flag.earlier_call + u'@' + QString::number(flag.earlier_run));
    }
    EXPECT_EQ(flags, GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SampleIdentity,
    testing::Values(IdentityCase{"same_genotype", {u"GG"_s}, {u"GG"_s, u"GG"_s}, {}},
                    IdentityCase{"changed_genotype", {u"GA"_s}, {u"GG"_s}, {u"GA<-GG@1"_s}},
                    IdentityCase{"each_earlier_run_that_differs",
                                 {u"GA"_s},
                                 {u"GG"_s, u"GA"_s, u"AA"_s},
                                 {u"GA<-GG@1"_s, u"GA<-AA@3"_s}},
                    IdentityCase{"earlier_no_call_is_no_genotype", {u"GG"_s}, {u"Н/О"_s}, {}},
                    IdentityCase{"todays_no_call_is_no_genotype", {u"Н/О"_s}, {u"GG"_s}, {}},
                    IdentityCase{
                        "replicates_disagreeing_today", {u"GG"_s, u"GA"_s}, {u"GG"_s}, {u"GA<-GG@1"_s}},
                    IdentityCase{"first_time_seen", {u"GG"_s}, {}, {}}),
    [](const testing::TestParamInfo<IdentityCase> &param_info) {
        return std::string(param_info.param.name);
    });

// The calls are compared as calls: an earlier run whose text an older
// version worded otherwise ("GA" then "G/A") is the same genotype, and a
// text that reads like today's but stands for another call is not.
TEST(SampleIdentityByCode, ComparesTheCallsNotTheirTexts)
{
    RunState state;
    state.total_sample_dict[u"S-1"_s][kTarget] = calls_of(kTarget, {u"GA"_s});
    const QList<EarlierCall> reworded = {
        EarlierCall{u"S-1"_s, kTarget, u"G/A"_s, 1, {}, u"run-1.txt"_s, call_of(kTarget, u"GA"_s)}};
    EXPECT_TRUE(identity_flags(state, reworded).isEmpty());
    const QList<EarlierCall> same_text_other_call = {
        EarlierCall{u"S-1"_s, kTarget, u"GA"_s, 2, {}, u"run-2.txt"_s, call_of(kTarget, u"GG"_s)}};
    const QList<IdentityFlag> flags = identity_flags(state, same_text_other_call);
    ASSERT_EQ(flags.size(), 1);
    EXPECT_EQ(flags[0].earlier_run, 2);
    EXPECT_EQ(flags[0].call, u"GA"_s);
}

TEST(FindingTexts, SayWhatDiffersAndWhere)
{
    CrossRunFindings findings;
    findings.identity.append(IdentityFlag{u"Иванов И.И."_s, u"CES1С33А"_s, u"*1/*2"_s, u"*1/*1"_s, 12,
                                          u"run-12.txt"_s, u"2026-09-12T10:00:00.000Z"_s});
    findings.controls.append(ControlFlag{
        u"F2G97A"_s,
        {},
        ControlMetric::FamCq,
        WestgardRule::R4s,
        {FlagPoint{0, {}, {}, u"PKO-1"_s, 26.25, 2.5}, FlagPoint{0, {}, {}, u"PKO-3"_s, 24.1, -2.25}}});
    findings.controls.append(ControlFlag{
        u"F2G97A"_s,
        u"PKO-2"_s,
        ControlMetric::HexRfu,
        WestgardRule::R2_2s,
        {FlagPoint{41, {}, {}, u"PKO-2"_s, 3100, 2.1}, FlagPoint{0, {}, {}, u"PKO-2"_s, 3150, 2.4}}});
    const QStringList texts = finding_texts(findings);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].startsWith(u"Образец «Иванов И.И.», CES1 c(-33)a: сейчас *1/*2, а в анализе № 12 "
                                    u"(run-12.txt, "_s))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[0].endsWith(u") — *1/*1. Проверьте, не перепутаны ли пробирки или лунки."_s));
    EXPECT_EQ(texts[1], u"Контроль качества по сериям, правило R-4s: F2 G97A, PKO-1, PKO-3, FAM, Cq — "
                        u"PKO-1 26,25 (+2,5 SD, этот анализ); PKO-3 24,1 (\u22122,25 SD, этот анализ)."_s);
    EXPECT_EQ(texts[2].toStdString(),
              QString(u"Контроль качества по сериям, правило 2-2s: F2 G97A, PKO-2, HEX, RFU — "
                      u"PKO-2 3100 (+2,1 SD, анализ № 41); PKO-2 3150 (+2,4 SD, этот анализ)."_s)
                  .toStdString());
}

TEST(FindingTexts, OneLinePerSampleAndPairOfGenotypesNamingTheEarlierRuns)
{
    CrossRunFindings findings;
    for (qint64 run = 1; run <= 5; ++run) {
        findings.identity.append(IdentityFlag{u"S-1"_s, u"F2G97A"_s, u"GA"_s, u"GG"_s, run,
                                              u"run-%1.txt"_s.arg(run), u"not a time"_s});
    }
    findings.identity.append(
        IdentityFlag{u"S-1"_s, u"F2G97A"_s, u"GA"_s, u"AA"_s, 6, u"run-6.txt"_s, u"t"_s});
    findings.identity.append(
        IdentityFlag{u"S-1"_s, u"F2G97A"_s, u"GA"_s, u"GG"_s, 7, u"run-7.txt"_s, u"t"_s});
    EXPECT_EQ(
        finding_texts(findings),
        (QStringList{u"Образец «S-1», F2 G97A: сейчас GA, а в анализах № 1 (run-1.txt, not a time), № 2 "
                     u"(run-2.txt, not a time), № 3 (run-3.txt, not a time) и ещё в 3 — GG. Проверьте, не "
                     u"перепутаны ли пробирки или лунки."_s,
                     u"Образец «S-1», F2 G97A: сейчас GA, а в анализе № 6 (run-6.txt, t) — AA. Проверьте, не "
                     u"перепутаны ли пробирки или лунки."_s}));
}

} // namespace
