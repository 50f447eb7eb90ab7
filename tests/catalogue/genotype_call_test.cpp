#include "catalogue/genotype_call.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_vocabulary.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

const GenotypeCall kAllCalls[] = {GenotypeCall::Allele1, GenotypeCall::Heterozygote, GenotypeCall::Allele2,
                                  GenotypeCall::NoCall, GenotypeCall::NtcGenotype};

// Calls used to be stored and compared as their texts. Comparing the values
// instead changes nothing a user sees only if, for every target, a call's
// text names exactly one call and each control's expected text is the text
// of its expected call. Then two calls are equal exactly when their texts
// are, and a call equals a control's expectation exactly when its text
// equals the expected text.
TEST(GenotypeCall, ComparingValuesDecidesAsComparingTextsForEveryTarget)
{
    for (const QString &target : qc_table_columns_ordered_list()) {
        SCOPED_TRACE(target.toStdString());
        for (const GenotypeCall a : kAllCalls) {
            EXPECT_FALSE(call_text(a, target).isEmpty());
            for (const GenotypeCall b : kAllCalls)
                EXPECT_EQ(a == b, call_text(a, target) == call_text(b, target));
        }
        for (const QString &control : etalon_sample_set()) {
            const QString expected_text = etalon_text(control, target);
            for (const GenotypeCall call : kAllCalls) {
                EXPECT_EQ(call == expected_control_call(control), call_text(call, target) == expected_text)
                    << control.toStdString();
            }
        }
    }
}

struct TextRow {
    QString target;
    GenotypeCall call;
    QString text;
};

// Own copies of the texts: the call texts of a target, and the marks that
// need none.
TEST(GenotypeCall, GivesTheWrittenTexts)
{
    const TextRow rows[] = {
        {u"CYP2C9*3"_s, GenotypeCall::Allele1, u"*1/*1(AA)"_s},
        // The heterozygote's allele-1 base first, as a PKO-3 well is compared.
        {u"CYP2C9*3"_s, GenotypeCall::Heterozygote, u"*1/*3(AC)"_s},
        {u"CYP2C9*3"_s, GenotypeCall::Allele2, u"*3/*3(CC)"_s},
        // The CES1 key with Cyrillic Es and A finds its texts...
        {u"CES1\u042133\u0410"_s, GenotypeCall::Heterozygote, u"CA"_s},
        // ...the all-Latin look-alike is no target and has none.
        {u"CES1C33A"_s, GenotypeCall::Heterozygote, QString()},
        {u"SLCO1B1T521C"_s, GenotypeCall::Allele2, u"CC"_s},
        {QString(), GenotypeCall::NoCall, u"\u041D/\u041E"_s},
        {u"F2G97A"_s, GenotypeCall::NoCall, u"\u041D/\u041E"_s},
        {QString(), GenotypeCall::NtcGenotype, u"\u041E/\u0413"_s},
    };
    for (const TextRow &row : rows)
        EXPECT_EQ(call_text(row.call, row.target), row.text) << row.target.toStdString();
}

TEST(GenotypeCall, ExpectedCallOfEachControl)
{
    EXPECT_EQ(expected_control_call(u"PKO-1"_s), GenotypeCall::Allele1);
    EXPECT_EQ(expected_control_call(u"PKO-2"_s), GenotypeCall::Allele2);
    EXPECT_EQ(expected_control_call(u"PKO-3"_s), GenotypeCall::Heterozygote);
    EXPECT_EQ(expected_control_call(u"NTC"_s), GenotypeCall::NoCall);
}

} // namespace
