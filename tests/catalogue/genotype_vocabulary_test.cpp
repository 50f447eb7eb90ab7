/*
 * Pins the literal marks, control lists and genotype texts that calls and controls are matched
 * against, so that a changed letter fails a test. Fixed lists are compared whole, a loop over the
 * ordered targets checks how the table's rows relate to each other, and a parameterised suite
 * compares named targets with texts written out here. The expectations are separate literals
 * because a text fetched twice from the same table would agree with itself. The tests share no
 * state and can run in any order.
 */
#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_vocabulary.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

TEST(GenotypeVocabulary, MarksAreTheExactCodePoints)
{
    // Compared as numbers because Cyrillic Н (U+041D) and О (U+041E) look like Latin H and O: a
    // Latin letter in the constant would look right on screen and still fail here.
    EXPECT_EQ(QString(QC_FAILURE).toUcs4(), (QList<uint>{0x041D, U'/', 0x041E}));
    EXPECT_EQ(QString(QC_GENE_DEF).toUcs4(), (QList<uint>{0x041E, U'/', 0x0413}));
    EXPECT_EQ(QString(QC_NOT_LOADED).toUcs4(), (QList<uint>{0x2014}));
    EXPECT_EQ(QString(msgOutGenotipUndefined), u"определить нельзя"_s);
    EXPECT_EQ(QString(msgOutNoDataExperiment), u"не исследовалось"_s);
}

TEST(GenotypeVocabulary, ControlListsInTheirOrder)
{
    const QStringList all = {u"PKO-1"_s, u"PKO-2"_s, u"PKO-3"_s, u"NTC"_s};
    EXPECT_EQ(etalon_sample_set(), all);
    EXPECT_EQ(QC_LIST(), all);
    EXPECT_EQ(pko_sample_set(), (QStringList{u"PKO-1"_s, u"PKO-2"_s, u"PKO-3"_s}));
    EXPECT_TRUE(is_control_sample(u"NTC"_s));
    EXPECT_FALSE(is_control_sample(u"pko-1"_s)); // folding happens in the reader
    EXPECT_FALSE(is_control_sample(u"PKO1"_s));
    EXPECT_FALSE(is_positive_control(u"NTC"_s));
}

TEST(GenotypeVocabulary, ControlsRepeatTheCallClassesForEveryTarget)
{
    const auto &table = etalon_result_dict();
    // The three call classes and four controls looked up below make seven; a new row in the table
    // needs a check of its own.
    ASSERT_EQ(table.size(), 7);
    for (const QString &target : qc_table_columns_ordered_list()) {
        SCOPED_TRACE(target.toStdString());
        const QString a1 = etalon_text(u"АЛЛЕЛЬ-1"_s, target);
        const QString het = etalon_text(u"ГЕТЕРОЗИГОТА"_s, target);
        const QString a2 = etalon_text(u"АЛЛЕЛЬ-2"_s, target);
        EXPECT_FALSE(a1.isEmpty());
        EXPECT_NE(a1, het);
        EXPECT_NE(het, a2);
        EXPECT_NE(a1, a2);
        EXPECT_EQ(etalon_text(u"PKO-1"_s, target), a1);
        EXPECT_EQ(etalon_text(u"PKO-2"_s, target), a2);
        EXPECT_EQ(etalon_text(u"PKO-3"_s, target), het);
        EXPECT_EQ(etalon_text(u"NTC"_s, target), u"Н/О"_s);
        for (const QString &text : {a1, het, a2}) {
            // A Cyrillic С or А in a text such as CA would look the same but compare unequal to
            // the Latin one, so the texts must be ASCII.
            for (QChar c : text)
                EXPECT_LT(c.unicode(), 0x80);
        }
    }
}

struct GenotypeRow {
    QString target;
    QString allele_1, heterozygote, allele_2;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GenotypeRow.
inline void PrintTo(const GenotypeRow &c, std::ostream *os)
{
    *os << c.target.toStdString();
}

class GenotypeTexts : public testing::TestWithParam<GenotypeRow> {};

TEST_P(GenotypeTexts, MatchTheLabTable)
{
    // QString treats a null and an empty string as equal, so the last row of the table accepts
    // either for a key without texts.
    const GenotypeRow &row = GetParam();
    EXPECT_EQ(etalon_text(u"АЛЛЕЛЬ-1"_s, row.target), row.allele_1);
    EXPECT_EQ(etalon_text(u"ГЕТЕРОЗИГОТА"_s, row.target), row.heterozygote);
    EXPECT_EQ(etalon_text(u"АЛЛЕЛЬ-2"_s, row.target), row.allele_2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GenotypeTexts,
    testing::Values(GenotypeRow{u"CYP2C19*2"_s, u"*1/*1(GG)"_s, u"*1/*2(GA)"_s, u"*2/*2(AA)"_s},
                    GenotypeRow{u"CYP2C19*3"_s, u"*1/*1(GG)"_s, u"*1/*3(GA)"_s, u"*3/*3(AA)"_s},
                    GenotypeRow{u"CYP2C19*17"_s, u"*1/*1(CC)"_s, u"*1/*17(CT)"_s, u"*17/*17(TT)"_s},
                    // Cyrillic Es and A in the key.
                    GenotypeRow{u"CES1\u0421"
                                "33"
                                "\u0410"_s,
                                u"CC"_s, u"CA"_s, u"AA"_s},
                    GenotypeRow{u"F2G97A"_s, u"GG"_s, u"GA"_s, u"AA"_s},
                    GenotypeRow{u"F5G1601A"_s, u"GG"_s, u"GA"_s, u"AA"_s},
                    GenotypeRow{u"CYP2C9*2"_s, u"*1/*1(CC)"_s, u"*1/*2(CT)"_s, u"*2/*2(TT)"_s},
                    // Allele-1 base first: AC, not CA.
                    GenotypeRow{u"CYP2C9*3"_s, u"*1/*1(AA)"_s, u"*1/*3(AC)"_s, u"*3/*3(CC)"_s},
                    GenotypeRow{u"VKORC1*2"_s, u"*1/*1(GG)"_s, u"*1/*2(GA)"_s, u"*2/*2(AA)"_s},
                    GenotypeRow{u"CYP4F2*3"_s, u"*1/*1(GG)"_s, u"*1/*3(GA)"_s, u"*3/*3(AA)"_s},
                    GenotypeRow{u"SLCO1B1T521C"_s, u"TT"_s, u"TC"_s, u"CC"_s},
                    // The CES1 key in Latin letters finds nothing.
                    GenotypeRow{u"CES1C33A"_s, QString(), QString(), QString()}));

} // namespace
