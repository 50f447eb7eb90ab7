#include "import/target_matching.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

struct MatchCase {
    const char *name;
    QString loaded_target;
    QString cleaned;
    std::optional<QString> target;
};
VILORIS_PRINT_CASE_NAME(MatchCase)

class SearchTarget : public testing::TestWithParam<MatchCase> {};

TEST_P(SearchTarget, CleansTheNameAndNeedsExactlyOneKey)
{
    const MatchCase &c = GetParam();
    EXPECT_EQ(clean_target_name(c.loaded_target), c.cleaned);
    EXPECT_EQ(search_target(c.loaded_target), c.target);
}

const QString kCes1 = u"CES1\u042133\u0410"_s; // canonical key: Cyrillic Es and A inside
const std::nullopt_t kAbsent = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    MatchingTable, SearchTarget,
    testing::Values(
        MatchCase{"exact_name", u"CYP2C19*2"_s, u"CYP2C192"_s, u"CYP2C19*2"_s},
        MatchCase{"lower_case_and_spaces", u"cyp2c19 *2"_s, u"CYP2C192"_s, u"CYP2C19*2"_s},
        MatchCase{"underscore_removed", u"CYP2C19_2"_s, u"CYP2C192"_s, u"CYP2C19*2"_s},
        // A prefix of exactly one key is enough: *1 begins only *17.
        MatchCase{"prefix_of_one_key", u"CYP2C19*1"_s, u"CYP2C191"_s, u"CYP2C19*17"_s},
        MatchCase{"spaces_inside", u"CYP2C19 * 17"_s, u"CYP2C1917"_s, u"CYP2C19*17"_s},
        MatchCase{"prefix_of_three_keys", u"CYP2C19"_s, u"CYP2C19"_s, kAbsent},
        MatchCase{"prefix_of_two_keys", u"CYP2C9"_s, u"CYP2C9"_s, kAbsent},
        MatchCase{"gene_names_one_target", u"VKORC1"_s, u"VKORC1"_s, u"VKORC1*2"_s},
        MatchCase{"short_prefix", u"CYP4"_s, u"CYP4"_s, u"CYP4F2*3"_s},
        MatchCase{"slco_with_space", u"SLCO1B1 T521C"_s, u"SLCO1B1T521C"_s, u"SLCO1B1T521C"_s},
        MatchCase{"one_letter_one_key", u"S"_s, u"S"_s, u"SLCO1B1T521C"_s},
        MatchCase{"one_letter_two_keys", u"F"_s, u"F"_s, kAbsent},
        MatchCase{"f2", u"F2"_s, u"F2"_s, u"F2G97A"_s},
        MatchCase{"ces1_display_name", u"CES1 c(-33)a"_s, u"CES1C33A"_s, kCes1},
        MatchCase{"ces_prefix", u"ces"_s, u"CES"_s, kCes1},
        MatchCase{"longer_than_key", u"CYP2C19*2 new"_s, u"CYP2C192NEW"_s, kAbsent},
        MatchCase{"other_slco_variant", u"SLCO1B1*5"_s, u"SLCO1B15"_s, kAbsent},
        MatchCase{"two_targets_joined", u"F2G97A/F5G1601A"_s, u"F2G97AF5G1601A"_s, kAbsent},
        MatchCase{"begins_no_key", u"2"_s, u"2"_s, kAbsent},
        // Cyrillic Es, Ie, Es and A in place of the Latin look-alikes.
        MatchCase{"cyrillic_look_alikes", u"\u0421\u0415S1\u042133\u0410"_s, u"CES1C33A"_s, kCes1},
        MatchCase{"canonical_ces1_key", kCes1, u"CES1C33A"_s, kCes1},
        // Small а and к become small Latin letters, upper-cased afterwards.
        MatchCase{"small_cyrillic_a_and_ka", u"\u0441es1 \u0441(-33)\u0430"_s, u"CES1C33A"_s, kCes1},
        MatchCase{"small_ka_to_latin", u"v\u043Aor\u0441"_s, u"VKORC"_s, u"VKORC1*2"_s},
        // Cyrillic Te has no entry: it stays Cyrillic and matches nothing.
        MatchCase{"cyrillic_te_kept", u"SLCO1B1\u0422521C"_s, u"SLCO1B1\u0422521C"_s, kAbsent},
        MatchCase{"cyrillic_capital_ve_replaced", u"SLCO1\u04121T521C"_s, u"SLCO1B1T521C"_s,
                  u"SLCO1B1T521C"_s},
        // Small ve has no entry; upper case makes it the Cyrillic capital Ve.
        MatchCase{"cyrillic_small_ve_not_replaced", u"SLCO1\u04321T521C"_s, u"SLCO1\u04121T521C"_s, kAbsent},
        MatchCase{"empty", QString(), QString(), kAbsent},
        MatchCase{"only_asterisk", u"*"_s, QString(), kAbsent},
        MatchCase{"only_hyphen_and_underscore", u"-_"_s, QString(), kAbsent},
        MatchCase{"byte_order_mark_in_front", u"\uFEFF\"F5 G1601A\""_s, u"F5G1601A"_s, u"F5G1601A"_s},
        // A letter outside the BMP is one character: it survives cleaning
        // whole and then matches no key.
        MatchCase{"letter_outside_bmp", QString(u"F2"_s + QString::fromUcs4(U"\U0001D400")),
                  QString(u"F2"_s + QString::fromUcs4(U"\U0001D400")), kAbsent},
        // Digits of another script are digits, and no key holds them.
        MatchCase{"arabic_indic_digit", u"F\u0662"_s, u"F\u0662"_s, kAbsent},
        // White space of other kinds, zero-width characters and combining
        // marks go; letters whose upper case grows or changes script stay.
        MatchCase{"no_break_and_zero_width", u"F2\u00A0G97A\u200B"_s, u"F2G97A"_s, u"F2G97A"_s},
        MatchCase{"combining_mark_dropped", u"F\u03012"_s, u"F2"_s, u"F2G97A"_s},
        MatchCase{"sharp_s_grows", u"\u00DF"_s, u"SS"_s, kAbsent},
        MatchCase{"dotless_i_becomes_latin", u"sl\u0131co"_s, u"SLICO"_s, kAbsent},
        MatchCase{"fullwidth_letters", u"\uFF26\uFF12"_s, u"\uFF26\uFF12"_s, kAbsent},
        MatchCase{"lone_surrogate_dropped", QString(u"F2"_s + QChar(0xD800)), u"F2"_s, u"F2G97A"_s},
        MatchCase{"lower_case_key_prefix", u"slc"_s, u"SLC"_s, u"SLCO1B1T521C"_s}));

struct NamedCase {
    const char *name;
    QString typed;
    std::optional<QString> target;
};
VILORIS_PRINT_CASE_NAME(NamedCase)

class TargetNamed : public testing::TestWithParam<NamedCase> {};

TEST_P(TargetNamed, TakesTheDisplayNameTheKeyOrTheMatchKeyWhole)
{
    EXPECT_EQ(target_named(GetParam().typed), GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    TypedNames, TargetNamed,
    testing::Values(NamedCase{"display_name", u"F5 G1601A"_s, u"F5G1601A"_s},
                    NamedCase{"key", u"F5G1601A"_s, u"F5G1601A"_s},
                    NamedCase{"lower_case_with_spaces_around", u"  f5 g1601a "_s, u"F5G1601A"_s},
                    NamedCase{"star_key", u"CYP2C19*17"_s, u"CYP2C19*17"_s},
                    NamedCase{"star_match_key", u"CYP2C1917"_s, u"CYP2C19*17"_s},
                    NamedCase{"ces1_display_name", u"CES1 c(-33)a"_s, kCes1},
                    NamedCase{"ces1_key_with_its_cyrillic_letters", kCes1, kCes1},
                    NamedCase{"ces1_all_latin_match_key", u"CES1C33A"_s, kCes1},
                    // Typed on a Russian layout: Cyrillic Es for the Latin C.
                    NamedCase{"cyrillic_es_for_latin_c", u"СYP2С19*2"_s, u"CYP2C19*2"_s},
                    NamedCase{"slco_display_name", u"SLCO1B1 T521C"_s, u"SLCO1B1T521C"_s},
                    // A part names no target here, even one that begins a single key.
                    NamedCase{"gene_alone", u"CYP2C19"_s, kAbsent},
                    NamedCase{"prefix_of_one_key", u"F5"_s, kAbsent},
                    NamedCase{"longer_than_key", u"F5 G1601AA"_s, kAbsent},
                    NamedCase{"not_in_the_panel", u"MTHFR C677T"_s, kAbsent},
                    NamedCase{"empty", QString(), kAbsent}, NamedCase{"punctuation_only", u"*-"_s, kAbsent}));

TEST(ReplDict, HoldsTheSeventeenLookAlikesAndNothingElse)
{
    const QList<std::pair<QChar, QChar>> expected = {
        {u'А', u'A'}, {u'а', u'a'}, {u'В', u'B'}, {u'К', u'K'}, {u'к', u'k'}, {u'Е', u'E'},
        {u'е', u'E'}, {u'Х', u'X'}, {u'х', u'X'}, {u'О', u'O'}, {u'о', u'O'}, {u'С', u'C'},
        {u'с', u'C'}, {u'М', u'M'}, {u'м', u'M'}, {u'Р', u'P'}, {u'р', u'P'},
    };
    EXPECT_EQ(repl_dict(), expected);
    for (const auto &[cyrillic, latin] : expected)
        EXPECT_EQ(repl(cyrillic), latin);
    for (const QChar c : {QChar(u'в'), QChar(u'Т'), QChar(u'Н'), QChar(u'т'), QChar(u'A'), QChar(u'a')})
        EXPECT_EQ(repl(c), c) << int(c.unicode());
}

} // namespace
