// Every table keyed by canonical target, from the catalogue up to the
// control results table, holds exactly the eleven targets: a key missing
// from one of them would silently give an empty genotype text, a no-call or
// a nameless target, and a key with a look-alike letter (the CES1 key mixes
// Latin and Cyrillic) would be a twelfth target.
// (The window's column widths are checked with the window.)

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_vocabulary.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// The test's own copy of the keys, in column order.
const QStringList kTargets = {
    u"CYP2C19*2"_s,
    u"CYP2C19*3"_s,
    u"CYP2C19*17"_s,
    u"CES1\u042133\u0410"_s, // Cyrillic Es and A
    u"F2G97A"_s,
    u"F5G1601A"_s,
    u"CYP2C9*2"_s,
    u"CYP2C9*3"_s,
    u"VKORC1*2"_s,
    u"CYP4F2*3"_s,
    u"SLCO1B1T521C"_s,
};

using KeySet = std::set<QString>;

template <typename Table> KeySet keys_of(const Table &table)
{
    KeySet keys;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        keys.insert(it.key());
    return keys;
}

struct TableCase {
    const char *name;
    std::function<KeySet()> keys;
};
VILORIS_PRINT_CASE_NAME(TableCase)

class TargetKeyedTable : public testing::TestWithParam<TableCase> {};

TEST_P(TargetKeyedTable, HoldsExactlyTheElevenTargets)
{
    EXPECT_EQ(GetParam().keys(), KeySet(kTargets.cbegin(), kTargets.cend()));
}

KeySet etalon_keys(const QString &class_key)
{
    return keys_of(etalon_result_dict().value(class_key));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TargetKeyedTable,
    testing::Values(
        // The column order lists each target once.
        TableCase{"column_order",
                  [] {
                      const QStringList &list = qc_table_columns_ordered_list();
                      EXPECT_EQ(list, kTargets);
                      return KeySet(list.cbegin(), list.cend());
                  }},
        // The research sets together hold each target once.
        TableCase{"research_sets",
                  [] {
                      QStringList all;
                      for (const QStringList &targets : research_sets_dict())
                          all += targets;
                      EXPECT_EQ(all.size(), kTargets.size());
                      return KeySet(all.cbegin(), all.cend());
                  }},
        TableCase{"match_keys",
                  [] {
                      KeySet targets;
                      for (const auto &[match_key, target] : research_targets_dict())
                          targets.insert(target);
                      EXPECT_EQ(research_targets_dict().size(), kTargets.size());
                      return targets;
                  }},
        TableCase{"research_set_of_target", [] { return keys_of(targets_by_set_dict()); }},
        TableCase{"gene", [] { return keys_of(targets_gene_dict()); }},
        TableCase{"name_for_messages", [] { return keys_of(targets_name_for_error_report()); }},
        TableCase{"name_for_control_table", [] { return keys_of(targets_names_for_qc_table()); }},
        TableCase{"name_for_protocols", [] { return keys_of(targets_name_for_pdf_report()); }},
        TableCase{"rfu_fraction", [] { return keys_of(targets_param_dict()); }},
        TableCase{"allele_1_texts", [] { return etalon_keys(u"АЛЛЕЛЬ-1"_s); }},
        TableCase{"heterozygote_texts", [] { return etalon_keys(u"ГЕТЕРОЗИГОТА"_s); }},
        TableCase{"allele_2_texts", [] { return etalon_keys(u"АЛЛЕЛЬ-2"_s); }},
        TableCase{"pko_1_expected", [] { return etalon_keys(u"PKO-1"_s); }},
        TableCase{"pko_2_expected", [] { return etalon_keys(u"PKO-2"_s); }},
        TableCase{"pko_3_expected", [] { return etalon_keys(u"PKO-3"_s); }},
        TableCase{"ntc_expected", [] { return etalon_keys(u"NTC"_s); }}),
    [](const auto &p) { return std::string(p.param.name); });

} // namespace
