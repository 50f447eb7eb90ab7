/*
 * Pins the assay catalogue's tables against each other and against fixed texts, then the helper
 * that orders targets. The column list is the reference: the research sets must join into it, and
 * each of its targets must lead to its own set and to one display name shared by three tables. The
 * match keys that map to the targets are held to plain capitals and digits. The sorting cases run
 * last and rely on that same column order.
 */
#include "catalogue/assay_catalogue.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QSet>

#include <set>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// U+0421 and U+0410 are Cyrillic letters that look like Latin C and A, so the escapes keep the
// difference visible in the source. Adjacent literals join into one string before the suffix
// applies. Retyping the key in Latin letters would make every lookup through it miss.
const QString kCes1 = u"CES1\u0421"
                      "33"
                      "\u0410"_s;

TEST(AssayCatalogue, ColumnOrderIsTheResearchSetsJoinedInOrder)
{
    QStringList joined;
    // A set named in the order but absent from the dictionary adds an empty list, so its targets
    // go missing from the joined list and the comparison fails.
    for (const QString &set : research_sets_ordered_list())
        joined += research_sets_dict().value(set);
    EXPECT_EQ(joined, qc_table_columns_ordered_list());
    EXPECT_EQ(research_sets_ordered_list(),
              (QStringList{u"CYP2C19"_s, u"CES1"_s, u"F2F5"_s, u"VKORC"_s, u"SLCO"_s}));
    EXPECT_EQ(research_sets_dict().value(u"VKORC"_s),
              (QStringList{u"CYP2C9*2"_s, u"CYP2C9*3"_s, u"VKORC1*2"_s, u"CYP4F2*3"_s}));
}

TEST(AssayCatalogue, Ces1KeyMixesScripts)
{
    const QStringList &columns = qc_table_columns_ordered_list();
    // Stops the test here on a wrong size, before columns[3] is read.
    ASSERT_EQ(columns.size(), 11);
    // Code points are compared because a Latin and a Cyrillic spelling would look the same in a
    // failure message.
    const QList<uint> expected = {U'C', U'E', U'S', U'1', 0x0421, U'3', U'3', 0x0410};
    EXPECT_EQ(columns[3].toUcs4(), expected);
    EXPECT_EQ(columns[3], kCes1);
    // The all-Latin text is a match key, never a target key.
    EXPECT_FALSE(targets_by_set_dict().contains(u"CES1C33A"_s));
    EXPECT_FALSE(targets_name_for_error_report().contains(u"CES1C33A"_s));
    EXPECT_EQ(targets_gene_dict().value(kCes1), u"CES1"_s);
    EXPECT_EQ(targets_by_set_dict().value(kCes1), u"CES1"_s);
    for (const auto *table :
         {&targets_name_for_error_report(), &targets_names_for_qc_table(), &targets_name_for_pdf_report()})
        EXPECT_EQ(table->value(kCes1), u"CES1 c(-33)a"_s);
}

TEST(AssayCatalogue, MatchKeysAreAsciiAndNoneBeginsAnother)
{
    const auto &keys = research_targets_dict();
    ASSERT_EQ(keys.size(), 11);
    QSet<QString> targets;
    for (const auto &[match, target] : keys) {
        for (QChar c : match)
            EXPECT_TRUE((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) << match.toStdString();
        for (const auto &[other, unused] : keys) {
            // Addresses, not texts, tell an entry from itself, so two entries with equal text
            // still fail: each begins the other.
            if (&other != &match) {
                EXPECT_FALSE(other.startsWith(match))
                    << match.toStdString() << " begins " << other.toStdString();
            }
        }
        targets.insert(target);
    }
    // Eleven keys giving eleven distinct targets means no two keys share one.
    EXPECT_EQ(targets.size(), 11);
    EXPECT_EQ(keys[3].first, u"CES1C33A"_s);
    EXPECT_EQ(keys[3].second, kCes1);
}

// That every target-keyed table holds exactly the eleven targets is checked
// once, over all layers, in tests/qc/target_keyed_tables_test.cpp.
TEST(AssayCatalogue, EachTargetSitsInItsOwnSetWithOneDisplayName)
{
    for (const QString &target : qc_table_columns_ordered_list()) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_TRUE(research_sets_dict().value(targets_by_set_dict().value(target)).contains(target));
        const QString display = targets_name_for_error_report().value(target);
        // A key missing from all three tables would give equal empty texts below, so the name must
        // first be shown to exist.
        EXPECT_FALSE(display.isEmpty());
        EXPECT_EQ(targets_names_for_qc_table().value(target), display);
        EXPECT_EQ(targets_name_for_pdf_report().value(target), display);
    }
    EXPECT_EQ(targets_gene_dict().value(u"SLCO1B1T521C"_s), u"SLCO1B1"_s);
    EXPECT_EQ(targets_name_for_error_report().value(u"SLCO1B1T521C"_s), u"SLCO1B1 T521C"_s);
    EXPECT_EQ(targets_name_for_error_report().value(u"F2G97A"_s), u"F2 G97A"_s);
    EXPECT_EQ(targets_name_for_error_report().value(u"F5G1601A"_s), u"F5 G1601A"_s);
}

// Both sides are optional because an absent list and an empty one are different results.
struct SortCase {
    const char *name;
    std::optional<QStringList> input;
    std::optional<QStringList> expected;
};
VILORIS_PRINT_CASE_NAME(SortCase)

class SortedTargetList : public testing::TestWithParam<SortCase> {};

TEST_P(SortedTargetList, PutsTargetsIntoColumnOrder)
{
    EXPECT_EQ(get_sorted_target_list(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SortedTargetList,
                         testing::Values(
                             // Column order wins over input order.
                             SortCase{"set", QStringList{u"SLCO1B1T521C"_s, u"CYP2C19*2"_s, u"F5G1601A"_s},
                                      QStringList{u"CYP2C19*2"_s, u"F5G1601A"_s, u"SLCO1B1T521C"_s}},
                             // Duplicates collapse.
                             SortCase{"duplicates", QStringList{u"VKORC1*2"_s, u"CYP2C9*3"_s, u"VKORC1*2"_s},
                                      QStringList{u"CYP2C9*3"_s, u"VKORC1*2"_s}},
                             // Empty and absent give absent.
                             SortCase{"empty", QStringList{}, std::nullopt},
                             SortCase{"absent", std::nullopt, std::nullopt},
                             // Only unknown keys: an empty list, not absent.
                             SortCase{"latin ces1", QStringList{u"CES1C33A"_s}, QStringList{}},
                             SortCase{"unknown dropped", QStringList{u"nope"_s, kCes1}, QStringList{kCes1}}),
                         [](const auto &p) {
                             std::string name = p.param.name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "latin ces1" becomes "latin_ces1".
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(AssayCatalogue, SortedTargetListTakesSets)
{
    const std::set<QString> targets = {u"SLCO1B1T521C"_s, kCes1};
    // The std::set already iterates with CES1 first, so this shows that a set is accepted;
    // reordering is shown by the "set" case above.
    EXPECT_EQ(get_sorted_target_list(targets), (QStringList{kCes1, u"SLCO1B1T521C"_s}));
    EXPECT_EQ(quoted_target_names({u"SLCO1B1T521C"_s, kCes1}), u"\"CES1 c(-33)a\", \"SLCO1B1 T521C\""_s);
}

} // namespace
