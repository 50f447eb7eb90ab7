// The interpretation against the guideline tables: every combination of the
// panel's calls for each gene, the rules for targets that give no call, the
// drugs that need two genes, and the machine forms.

#include "interpretation/interpretation.h"

#include "call_texts.h"
#include "catalogue/genotype_vocabulary.h"
#include "protocol/run_builder.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::CaseName;
using test::RunBuilder;

const QString C19_2 = u"CYP2C19*2"_s;
const QString C19_3 = u"CYP2C19*3"_s;
const QString C19_17 = u"CYP2C19*17"_s;
const QString C9_2 = u"CYP2C9*2"_s;
const QString C9_3 = u"CYP2C9*3"_s;
const QString VKORC1 = u"VKORC1*2"_s;
const QString CYP4F2 = u"CYP4F2*3"_s;
const QString F2 = u"F2G97A"_s;
const QString F5 = u"F5G1601A"_s;
const QString SLCO = u"SLCO1B1T521C"_s;
const QString CES1 = u"CES1\u042133\u0410"_s;

const KnowledgeBase &kb()
{
    return builtin_knowledge_base();
}

// A passing target called as `text` (the call as the protocols print it).
TestedVariant called(const QString &target, const QString &text)
{
    TestedVariant variant;
    variant.target = target;
    variant.name = target;
    variant.call = text;
    variant.passed_qc = true;
    variant.genotype = test_calls::call_of(target, text);
    return variant;
}

const GeneInterpretation *gene_of(const SampleInterpretation &sample, const QString &gene)
{
    for (const GeneInterpretation &entry : sample.genes) {
        if (entry.gene == gene)
            return &entry;
    }
    return nullptr;
}

// One row of a guideline table: the calls of a gene's targets, and the
// diplotype and phenotype the table gives (no diplotype: the calls add up
// to more than two variant copies).
struct TableCase {
    std::string name;
    QString gene;
    QList<std::pair<QString, QString>> calls; // target, call text
    std::optional<QString> diplotype;
    QString phenotype;
    std::optional<double> activity_score;
};

class GuidelineTable : public testing::TestWithParam<TableCase> {};

TEST_P(GuidelineTable, TheCallsGiveTheTablesDiplotypeAndPhenotype)
{
    const TableCase &row = GetParam();
    QList<TestedVariant> variants;
    for (const auto &[target, text] : row.calls)
        variants.append(called(target, text));
    const SampleInterpretation sample = interpret_sample(u"P1"_s, variants, kb());
    ASSERT_EQ(sample.genes.size(), 1);
    const GeneInterpretation &gene = sample.genes.front();
    EXPECT_EQ(gene.gene, row.gene);
    EXPECT_EQ(gene.diplotype, row.diplotype);
    if (row.diplotype) {
        EXPECT_EQ(gene.phenotype, row.phenotype);
        EXPECT_EQ(gene.activity_score, row.activity_score);
        EXPECT_FALSE(gene.reason.has_value());
        EXPECT_FALSE(gene.phenotype_ru.isEmpty());
    } else {
        EXPECT_EQ(gene.phenotype, u"Indeterminate"_s);
        EXPECT_EQ(gene.reason, kb().reason_inconsistent);
        EXPECT_FALSE(gene.activity_score.has_value());
    }
}

// CYP2C19: CPIC 2022 (clopidogrel), all 27 combinations of *2 x *3 x *17.
// Each call's variant copies lie on chromosomes of their own; more than two
// copies in all cannot be one person's diplotype.
const QString NM = u"Normal Metabolizer"_s;
const QString IM = u"Intermediate Metabolizer"_s;
const QString PM = u"Poor Metabolizer"_s;
const QString RM = u"Rapid Metabolizer"_s;
const QString UM = u"Ultrarapid Metabolizer"_s;

TableCase c19(const std::string &name, const QString &c2, const QString &c3, const QString &c17,
              std::optional<QString> diplotype, const QString &phenotype = {})
{
    return {name,      u"CYP2C19"_s, {{C19_2, c2}, {C19_3, c3}, {C19_17, c17}},
            diplotype, phenotype,    std::nullopt};
}

const QString W2 = u"*1/*1(GG)"_s, H2 = u"*1/*2(GA)"_s, V2 = u"*2/*2(AA)"_s;
const QString W3 = u"*1/*1(GG)"_s, H3 = u"*1/*3(GA)"_s, V3 = u"*3/*3(AA)"_s;
const QString W17 = u"*1/*1(CC)"_s, H17 = u"*1/*17(CT)"_s, V17 = u"*17/*17(TT)"_s;

INSTANTIATE_TEST_SUITE_P(
    CYP2C19, GuidelineTable,
    testing::Values(
        c19("none", W2, W3, W17, u"*1/*1"_s, NM), c19("het17", W2, W3, H17, u"*1/*17"_s, RM),
        c19("hom17", W2, W3, V17, u"*17/*17"_s, UM), c19("het3", W2, H3, W17, u"*1/*3"_s, IM),
        c19("het3_het17", W2, H3, H17, u"*3/*17"_s, IM), c19("het3_hom17", W2, H3, V17, std::nullopt),
        c19("hom3", W2, V3, W17, u"*3/*3"_s, PM), c19("hom3_het17", W2, V3, H17, std::nullopt),
        c19("hom3_hom17", W2, V3, V17, std::nullopt), c19("het2", H2, W3, W17, u"*1/*2"_s, IM),
        // The *2/*17 a hurried reading takes for rapid.
        c19("het2_het17", H2, W3, H17, u"*2/*17"_s, IM), c19("het2_hom17", H2, W3, V17, std::nullopt),
        c19("het2_het3", H2, H3, W17, u"*2/*3"_s, PM), c19("het2_het3_het17", H2, H3, H17, std::nullopt),
        c19("het2_het3_hom17", H2, H3, V17, std::nullopt), c19("het2_hom3", H2, V3, W17, std::nullopt),
        c19("het2_hom3_het17", H2, V3, H17, std::nullopt), c19("het2_hom3_hom17", H2, V3, V17, std::nullopt),
        c19("hom2", V2, W3, W17, u"*2/*2"_s, PM),
        // The impossible combination of the issue: *2/*2 with a *17.
        c19("hom2_het17", V2, W3, H17, std::nullopt), c19("hom2_hom17", V2, W3, V17, std::nullopt),
        c19("hom2_het3", V2, H3, W17, std::nullopt), c19("hom2_het3_het17", V2, H3, H17, std::nullopt),
        c19("hom2_het3_hom17", V2, H3, V17, std::nullopt), c19("hom2_hom3", V2, V3, W17, std::nullopt),
        c19("hom2_hom3_het17", V2, V3, H17, std::nullopt), c19("hom2_hom3_hom17", V2, V3, V17, std::nullopt)),
    CaseName{});

// CYP2C9: CPIC activity values *1 = 1, *2 = 0.5, *3 = 0; the score is their
// sum; 2 normal, 1 to 1.5 intermediate, 0 to 0.5 poor.
TableCase c9(const std::string &name, const QString &c2, const QString &c3, std::optional<QString> diplotype,
             const QString &phenotype = {}, std::optional<double> score = std::nullopt)
{
    return {name, u"CYP2C9"_s, {{C9_2, c2}, {C9_3, c3}}, diplotype, phenotype, score};
}

const QString W9_2 = u"*1/*1(CC)"_s, H9_2 = u"*1/*2(CT)"_s, V9_2 = u"*2/*2(TT)"_s;
const QString W9_3 = u"*1/*1(AA)"_s, H9_3 = u"*1/*3(AC)"_s, V9_3 = u"*3/*3(CC)"_s;

INSTANTIATE_TEST_SUITE_P(
    CYP2C9, GuidelineTable,
    testing::Values(c9("none", W9_2, W9_3, u"*1/*1"_s, NM, 2.0), c9("het3", W9_2, H9_3, u"*1/*3"_s, IM, 1.0),
                    c9("hom3", W9_2, V9_3, u"*3/*3"_s, PM, 0.0), c9("het2", H9_2, W9_3, u"*1/*2"_s, IM, 1.5),
                    c9("het2_het3", H9_2, H9_3, u"*2/*3"_s, PM, 0.5),
                    c9("het2_hom3", H9_2, V9_3, std::nullopt), c9("hom2", V9_2, W9_3, u"*2/*2"_s, IM, 1.0),
                    c9("hom2_het3", V9_2, H9_3, std::nullopt), c9("hom2_hom3", V9_2, V9_3, std::nullopt)),
    CaseName{});

// The genes of one target: SLCO1B1 from rs4149056 alone (CPIC 2022 statins),
// VKORC1 rs9923231 (no CPIC phenotype: the sensitivity to warfarin), CYP4F2
// *3, CES1 (no guideline: no phenotype is assigned), F2 and F5 (not
// detected, heterozygous, homozygous). For CES1 the FAM allele C is the
// minor one, so "CC" is two copies of it.
TableCase one(const std::string &name, const QString &gene, const QString &target, const QString &text,
              const QString &diplotype, const QString &phenotype)
{
    return {name, gene, {{target, text}}, diplotype, phenotype, std::nullopt};
}

INSTANTIATE_TEST_SUITE_P(
    OneTarget, GuidelineTable,
    testing::Values(
        one("SLCO1B1_TT", u"SLCO1B1"_s, SLCO, u"TT"_s, u"T/T"_s, u"Normal Function"_s),
        one("SLCO1B1_TC", u"SLCO1B1"_s, SLCO, u"TC"_s, u"T/C"_s, u"Decreased Function"_s),
        one("SLCO1B1_CC", u"SLCO1B1"_s, SLCO, u"CC"_s, u"C/C"_s, u"Poor Function"_s),
        one("VKORC1_GG", u"VKORC1"_s, VKORC1, u"*1/*1(GG)"_s, u"G/G"_s, u"Normal Warfarin Sensitivity"_s),
        one("VKORC1_GA", u"VKORC1"_s, VKORC1, u"*1/*2(GA)"_s, u"G/A"_s, u"Increased Warfarin Sensitivity"_s),
        one("VKORC1_AA", u"VKORC1"_s, VKORC1, u"*2/*2(AA)"_s, u"A/A"_s,
            u"Highly Increased Warfarin Sensitivity"_s),
        one("CYP4F2_11", u"CYP4F2"_s, CYP4F2, u"*1/*1(GG)"_s, u"*1/*1"_s, u"Non-carrier"_s),
        one("CYP4F2_13", u"CYP4F2"_s, CYP4F2, u"*1/*3(GA)"_s, u"*1/*3"_s, u"*3 Carrier"_s),
        one("CYP4F2_33", u"CYP4F2"_s, CYP4F2, u"*3/*3(AA)"_s, u"*3/*3"_s, u"*3 Carrier"_s),
        one("CES1_CC", u"CES1"_s, CES1, u"CC"_s, u"C/C"_s, u"Not Assigned"_s),
        one("CES1_CA", u"CES1"_s, CES1, u"CA"_s, u"A/C"_s, u"Not Assigned"_s),
        one("CES1_AA", u"CES1"_s, CES1, u"AA"_s, u"A/A"_s, u"Not Assigned"_s),
        one("F2_GG", u"F2"_s, F2, u"GG"_s, u"G/G"_s, u"Not Detected"_s),
        one("F2_GA", u"F2"_s, F2, u"GA"_s, u"G/A"_s, u"Heterozygous"_s),
        one("F2_AA", u"F2"_s, F2, u"AA"_s, u"A/A"_s, u"Homozygous"_s),
        one("F5_GG", u"F5"_s, F5, u"GG"_s, u"G/G"_s, u"Not Detected"_s),
        one("F5_GA", u"F5"_s, F5, u"GA"_s, u"G/A"_s, u"Heterozygous"_s),
        one("F5_AA", u"F5"_s, F5, u"AA"_s, u"A/A"_s, u"Homozygous"_s)),
    CaseName{});

// A target that gives no call leaves its gene without a phenotype, whichever
// way it failed, and the reason names it with why.
struct MissingCase {
    std::string name;
    QString target;
    TargetStatus status; // the target's status in the run
    QStringList calls;   // the sample's calls for it; empty: none
    QString why;         // member of the knowledge base that the reason uses
};

class MissingTarget : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingTarget, TheGeneIsIndeterminateAndTheReasonNamesTheTarget)
{
    const MissingCase &row = GetParam();
    RunBuilder builder;
    for (const QString &target : {C19_2, C19_3, C19_17}) {
        builder.target(target, target == row.target ? row.status : TARGET_SUCCESS);
        if (target != row.target)
            builder.calls(u"P1"_s, target, {call_text(GenotypeCall::Allele1, target)});
    }
    if (!row.calls.isEmpty())
        builder.calls(u"P1"_s, row.target, row.calls);
    RunState state = builder.state();
    state.LAST_ERROR = SUCCESS;
    const RunInterpretation run = interpret_run(state, kb());
    ASSERT_EQ(run.samples.size(), 1);
    const GeneInterpretation *gene = gene_of(run.samples.front(), u"CYP2C19"_s);
    ASSERT_NE(gene, nullptr);
    EXPECT_TRUE(gene->indeterminate());
    EXPECT_FALSE(gene->diplotype.has_value());
    EXPECT_EQ(gene->phenotype, u"Indeterminate"_s);
    const QString why = row.why == u"not_examined"_s ? kb().why_not_examined
                        : row.why == u"failed_qc"_s  ? kb().why_failed_qc
                                                     : kb().why_undetermined;
    EXPECT_EQ(gene->reason, kb().reason_missing.arg(u"%1 (%2)"_s.arg(row.target, why)));
    // A failed target's call is not reported, as the protocols do not.
    for (const TestedVariant &variant : gene->variants) {
        if (variant.target == row.target && row.status != TARGET_SUCCESS && !row.calls.isEmpty()) {
            EXPECT_EQ(variant.call, kb().why_failed_qc);
        }
    }
    EXPECT_EQ(gene->drugs.size(), kb().gene(u"CYP2C19"_s)->indeterminate_drugs.size());
}

MissingCase missing(const std::string &name, const QString &target, TargetStatus status,
                    const QStringList &calls, const QString &why)
{
    return {name, target, status, calls, why};
}

INSTANTIATE_TEST_SUITE_P(
    CYP2C19, MissingTarget,
    testing::Values(
        missing("star2_not_examined", C19_2, TARGET_SUCCESS, {}, u"not_examined"_s),
        missing("star3_not_examined", C19_3, TARGET_SUCCESS, {}, u"not_examined"_s),
        missing("star17_not_examined", C19_17, TARGET_SUCCESS, {}, u"not_examined"_s),
        missing("star2_no_call", C19_2, TARGET_SUCCESS, {u"Н/О"_s}, u"undetermined"_s),
        missing("star3_disagree", C19_3, TARGET_SUCCESS, {u"*1/*3(GA)"_s, u"*1/*1(GG)"_s}, u"undetermined"_s),
        missing("star17_no_call", C19_17, TARGET_SUCCESS, {u"Н/О"_s, u"Н/О"_s}, u"undetermined"_s),
        missing("star2_failed_qc", C19_2, TARGET_FAILED_ON_QC, {u"*2/*2(AA)"_s}, u"failed_qc"_s),
        missing("star3_failed_qc", C19_3, TARGET_FAILED_ON_QC, {u"*1/*1(GG)"_s}, u"failed_qc"_s),
        missing("star17_failed_on_load", C19_17, TARGET_FAILED_ON_LOAD, {u"*1/*17(CT)"_s}, u"failed_qc"_s)),
    CaseName{});

// Warfarin: the expected maintenance dose (mg/day) of the prescribing
// information for each CYP2C9 x VKORC1 genotype, attached to VKORC1 (written
// with a decimal comma, as a Russian text writes it).
struct WarfarinCase {
    std::string name;
    QString cyp2c9_2, cyp2c9_3, vkorc1;
    QString range;
};

class WarfarinDose : public testing::TestWithParam<WarfarinCase> {};

QString plain_dashes(QString text)
{
    return text.replace(u'\u2013', u'-').replace(u'\u2014', u'-');
}

TEST_P(WarfarinDose, TheLabelsRangeStandsWithVkorc1)
{
    const WarfarinCase &row = GetParam();
    const SampleInterpretation sample = interpret_sample(
        u"P1"_s, {called(C9_2, row.cyp2c9_2), called(C9_3, row.cyp2c9_3), called(VKORC1, row.vkorc1)}, kb());
    const GeneInterpretation *vkorc1 = gene_of(sample, u"VKORC1"_s);
    const GeneInterpretation *cyp2c9 = gene_of(sample, u"CYP2C9"_s);
    ASSERT_NE(vkorc1, nullptr);
    ASSERT_NE(cyp2c9, nullptr);
    int warfarin = 0;
    for (const DrugImplication &drug : vkorc1->drugs) {
        if (drug.drug != u"warfarin"_s)
            continue;
        ++warfarin;
        EXPECT_TRUE(plain_dashes(drug.text).contains(plain_dashes(row.range)))
            << drug.text.toStdString() << " lacks " << row.range.toStdString();
    }
    EXPECT_EQ(warfarin, 1);
    for (const DrugImplication &drug : cyp2c9->drugs)
        EXPECT_NE(drug.drug, u"warfarin"_s) << "the dose is given once, with VKORC1";
}

WarfarinCase w(const std::string &name, const QString &c2, const QString &c3, const QString &vk,
               const QString &range)
{
    return {name, c2, c3, vk, range};
}

const QString VK_GG = u"*1/*1(GG)"_s, VK_GA = u"*1/*2(GA)"_s, VK_AA = u"*2/*2(AA)"_s;

INSTANTIATE_TEST_SUITE_P(
    PrescribingInformation, WarfarinDose,
    testing::Values(w("GG_11", W9_2, W9_3, VK_GG, u"5-7"_s), w("GG_12", H9_2, W9_3, VK_GG, u"5-7"_s),
                    w("GG_13", W9_2, H9_3, VK_GG, u"3-4"_s), w("GG_22", V9_2, W9_3, VK_GG, u"3-4"_s),
                    w("GG_23", H9_2, H9_3, VK_GG, u"3-4"_s), w("GG_33", W9_2, V9_3, VK_GG, u"0,5-2"_s),
                    w("AG_11", W9_2, W9_3, VK_GA, u"5-7"_s), w("AG_12", H9_2, W9_3, VK_GA, u"3-4"_s),
                    w("AG_13", W9_2, H9_3, VK_GA, u"3-4"_s), w("AG_22", V9_2, W9_3, VK_GA, u"3-4"_s),
                    w("AG_23", H9_2, H9_3, VK_GA, u"0,5-2"_s), w("AG_33", W9_2, V9_3, VK_GA, u"0,5-2"_s),
                    w("AA_11", W9_2, W9_3, VK_AA, u"3-4"_s), w("AA_12", H9_2, W9_3, VK_AA, u"3-4"_s),
                    w("AA_13", W9_2, H9_3, VK_AA, u"0,5-2"_s), w("AA_22", V9_2, W9_3, VK_AA, u"0,5-2"_s),
                    w("AA_23", H9_2, H9_3, VK_AA, u"0,5-2"_s), w("AA_33", W9_2, V9_3, VK_AA, u"0,5-2"_s)),
    CaseName{});

TEST(Interpretation, WarfarinWithoutACyp2c9ResultNamesTheGeneAndGivesNoRange)
{
    const SampleInterpretation sample =
        interpret_sample(u"P1"_s, {called(C9_2, W9_2), called(VKORC1, VK_GA)}, kb()); // CYP2C9*3 not examined
    const GeneInterpretation *vkorc1 = gene_of(sample, u"VKORC1"_s);
    ASSERT_NE(vkorc1, nullptr);
    ASSERT_TRUE(gene_of(sample, u"CYP2C9"_s)->indeterminate());
    const KbCombination &warfarin = kb().combinations.front();
    bool found = false;
    for (const DrugImplication &drug : vkorc1->drugs) {
        if (drug.drug == u"warfarin"_s) {
            found = true;
            EXPECT_EQ(drug.text, warfarin.indeterminate_text.arg(u"CYP2C9"_s));
            EXPECT_FALSE(drug.strength.has_value());
        }
    }
    EXPECT_TRUE(found);
}

TEST(Interpretation, BothThrombophiliaVariantsHeterozygousAreNamedSo)
{
    const KbJointFinding &finding = kb().joint_findings.front();
    const QString joint = finding.rows.front().text;
    const auto f5_text = [](const QString &f2, const QString &f5) -> QString {
        const SampleInterpretation sample = interpret_sample(u"P1"_s, {called(F2, f2), called(F5, f5)}, kb());
        return gene_of(sample, u"F5"_s)->text;
    };
    EXPECT_TRUE(f5_text(u"GA"_s, u"GA"_s).endsWith(joint));
    for (const auto &[f2, f5] : QList<std::pair<QString, QString>>{
             {u"GG"_s, u"GA"_s}, {u"GA"_s, u"GG"_s}, {u"AA"_s, u"GA"_s}, {u"GA"_s, u"AA"_s}})
        EXPECT_FALSE(f5_text(f2, f5).contains(joint)) << f2.toStdString() << " " << f5.toStdString();
}

TEST(Interpretation, OnlyAPassedRunsReportedSamplesAreInterpretedInCodePointOrder)
{
    RunBuilder builder;
    builder.target(SLCO).target(F5, TARGET_FAILED_ON_QC);
    builder.calls(u"b"_s, SLCO, {u"TC"_s}).calls(u"A"_s, SLCO, {u"TT"_s}).calls(u"a"_s, SLCO, {u"CC"_s});
    // Called only for a target that failed: in no protocol, so not here.
    builder.calls(u"F-only"_s, F5, {u"GA"_s});
    RunState state = builder.state();
    state.LAST_ERROR = SUCCESS;
    const RunInterpretation run = interpret_run(state, kb());
    EXPECT_EQ(run.knowledge_base, kb().version);
    QStringList names;
    for (const SampleInterpretation &sample : run.samples)
        names.append(sample.sample);
    EXPECT_EQ(names, (QStringList{u"A"_s, u"a"_s, u"b"_s}));
    ASSERT_EQ(run.samples[2].genes.size(), 1);
    EXPECT_EQ(run.samples[2].genes.front().phenotype, u"Decreased Function"_s);

    state.LAST_ERROR = QC_SAMPLE_ALL_TARGET_ERROR;
    EXPECT_TRUE(interpret_run(state, kb()).samples.isEmpty());
}

TEST(Interpretation, AGeneWithAFailedTargetIsListedIndeterminateForASampleTheProtocolReports)
{
    RunBuilder builder;
    builder.target(SLCO).target(F2).target(F5, TARGET_FAILED_ON_QC);
    builder.calls(u"P1"_s, SLCO, {u"TT"_s}).calls(u"P1"_s, F2, {u"GG"_s}).calls(u"P1"_s, F5, {u"AA"_s});
    RunState state = builder.state();
    state.LAST_ERROR = SUCCESS;
    const RunInterpretation run = interpret_run(state, kb());
    ASSERT_EQ(run.samples.size(), 1);
    const GeneInterpretation *f5 = gene_of(run.samples.front(), u"F5"_s);
    ASSERT_NE(f5, nullptr);
    EXPECT_TRUE(f5->indeterminate());
    EXPECT_EQ(f5->variants.front().call, kb().why_failed_qc) << "the failed target's call is not shown";
    EXPECT_FALSE(gene_of(run.samples.front(), u"F2"_s)->indeterminate());
}

TEST(Interpretation, TheJsonHasTheKeysInOrderAndNullsWhereNothingIsKnown)
{
    const SampleInterpretation determined =
        interpret_sample(u"P1"_s, {called(C9_2, H9_2), called(C9_3, W9_3)}, kb());
    const SampleInterpretation indeterminate = interpret_sample(u"P2"_s, {called(C9_2, H9_2)}, kb());
    const RunInterpretation run{kb().version, kb().date,        kb().method,
                                kb().review,  kb().limitations, {determined, indeterminate}};
    const QByteArray json = interpretation_json(run);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    ASSERT_TRUE(document.isObject()) << json.toStdString();
    EXPECT_TRUE(json.startsWith(R"({"knowledge_base":")")) << json.toStdString();
    EXPECT_TRUE(json.contains(R"("gene":"CYP2C9","diplotype":"*1/*2","phenotype":"Intermediate Metabolizer",)"
                              R"("activity_score":1.5,"text":)"))
        << json.toStdString();
    EXPECT_TRUE(json.contains(R"("gene":"CYP2C9","diplotype":null,"phenotype":"Indeterminate",)"
                              R"("activity_score":null,"text":)"))
        << json.toStdString();
    EXPECT_TRUE(json.contains(R"(,"reason":null})"));
    const qsizetype drugs = json.indexOf(R"("drugs":)");
    const qsizetype limitations = json.indexOf(R"("limitations":)");
    const qsizetype reason = json.indexOf(R"("reason":)");
    EXPECT_TRUE(drugs > 0 && drugs < limitations && limitations < reason);
}

TEST(Interpretation, TheStoredFormReadsBackToTheSameValue)
{
    RunBuilder builder;
    builder.target(C19_2).target(C19_3).target(C19_17).target(SLCO);
    builder.calls(u"P1"_s, C19_2, {H2}).calls(u"P1"_s, C19_3, {W3}).calls(u"P1"_s, C19_17, {H17});
    builder.calls(u"P2"_s, C19_2, {V2}).calls(u"P2"_s, SLCO, {u"TC"_s});
    RunState state = builder.state();
    state.LAST_ERROR = SUCCESS;
    const RunInterpretation run = interpret_run(state, kb());
    const QByteArray stored = interpretation_to_stored(run);
    const Result<RunInterpretation> back = interpretation_from_stored(stored);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, run);
    EXPECT_EQ(interpretation_to_stored(*back), stored);
    EXPECT_FALSE(interpretation_from_stored("{not json").has_value());
}

} // namespace
} // namespace viloris
