// The load against its reference model (load_reference.h): every fast path
// of text handling, number reading, target matching and the whole load must
// give exactly what the plain per-code-point implementation gives, on tables
// of tricky inputs and on many generated ones. A difference here is a call
// or a message that changed.
#include "load_reference.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/unicode_text.h"
#include "import/data_row_reader.h"
#include "import/header_detection.h"
#include "import/load_pipeline.h"
#include "import/memory_load_view.h"
#include "import/target_matching.h"
#include "import/text_decoding.h"
#include "import/unit_search.h"

#include "qt_printers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// A text as a trace line: every unit outside printable ASCII as \uXXXX.
std::string shown(QStringView text)
{
    std::string out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != u'\\') {
            out += static_cast<char>(u);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(u));
        out += escaped;
    }
    return out;
}

// Prints bytes as numbers, because the inputs of the decoding tests are often not valid text in
// any encoding. The bytes C3 and A9 come out as "C3 A9 ".
std::string shown(QByteArrayView bytes)
{
    std::string out;
    for (const char b : bytes) {
        char escaped[6];
        // The step through unsigned char matters where char is signed: the byte C3 would widen to
        // FFFFFFC3 and be cut off by the buffer.
        std::snprintf(escaped, sizeof escaped, "%02X ", unsigned(static_cast<unsigned char>(b)));
        out += escaped;
    }
    return out;
}

// One code point as text, built by hand: QString::fromUcs4 drops U+FEFF as
// a byte-order mark.
QString code_point_text(char32_t c)
{
    // From 0x10000 on a code point needs two units; 0x1F600 becomes D83D and DE00. A value in the
    // surrogate range is below that limit and comes back as a single lone unit.
    if (QChar::requiresSurrogates(c)) {
        const QChar pair[] = {QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c))};
        return QString(pair, 2);
    }
    return QString(QChar(char16_t(c)));
}

// Lets a table write letters by number. It goes through code_point_text, so U+FEFF is kept here
// too.
QString from_code_points(std::initializer_list<char32_t> code_points)
{
    QString text;
    for (const char32_t c : code_points)
        text += code_point_text(c);
    return text;
}

// Characters where upper case, white space, letters or line ends are not
// what ASCII habits suggest: full case mappings that grow (ß, ﬁ, ŉ), mappings
// into ASCII (ı, ſ, K as Kelvin sign is already upper), Turkish İ, Cyrillic
// look-alikes of the control names and placeholders, combining marks, white
// space outside ASCII, zero-width characters, a byte-order mark, letters and
// digits outside the Basic Multilingual Plane, a lone surrogate of each
// kind, and the ASCII separators a file may carry.
const QStringList &tricky_pieces()
{
    // Built on the first call and then shared by all tests. A test that needs more pieces, such as
    // the one for target matching, must copy the list first.
    static const QStringList pieces = [] {
        // The ASCII letters among the pieces are those of the placeholders and control names, so
        // random joins can spell nan, n/a, ntc or pko-1 in mixed case, with a look-alike or a mark
        // in between now and then.
        QStringList list = {
            u"a"_s,
            u"A"_s,
            u"n"_s,
            u"N"_s,
            u"/"_s,
            u"-"_s,
            u"1"_s,
            u"2"_s,
            u"3"_s,
            u"p"_s,
            u"k"_s,
            u"o"_s,
            u"t"_s,
            u"c"_s,
            u"f"_s,
            u"m"_s,
            u"h"_s,
            u"e"_s,
            u"x"_s,
            u"u"_s,
            u"d"_s,
            u"r"_s,
            u"i"_s,
            u"s"_s,
            u"ß"_s,
            u"ẞ"_s,
            u"ﬁ"_s,
            u"ﬀ"_s,
            u"ﬅ"_s,
            u"ŉ"_s,
            u"ı"_s,
            u"İ"_s,
            u"ſ"_s,
            u"\u212A"_s,
            u"\u212B"_s,
            u"ǰ"_s,
            u"ΐ"_s,
            u"ﬓ"_s,
            // Cyrillic Р, К, О, С, А, Н, Т, Х, а, е, о, р, с, х, Е, М
            u"Р"_s,
            u"К"_s,
            u"О"_s,
            u"С"_s,
            u"А"_s,
            u"Н"_s,
            u"Т"_s,
            u"Х"_s,
            u"а"_s,
            u"е"_s,
            u"о"_s,
            u"р"_s,
            u"с"_s,
            u"х"_s,
            u"Е"_s,
            u"М"_s,
            u"в"_s,
            u"т"_s,
            u"л"_s,
            u"\u0301"_s,
            u"\u0307"_s, // combining acute, dot above
            u" "_s,
            u"\t"_s,
            u"\u00A0"_s,
            u"\u2007"_s,
            u"\u202F"_s,
            u"\u3000"_s,
            u"\u0085"_s,
            u"\u2028"_s,
            u"\u001C"_s,
            u"\u001F"_s,
            u"\u000B"_s,
            u"\u000C"_s, // separators, VT, FF
            u"\u200B"_s,
            u"\u200D"_s,
            u"\u2060"_s,
            u"\uFEFF"_s, // zero-width, BOM
            u"\uFF21"_s,
            u"\uFF11"_s,
            u"\u0661"_s,
            u"²"_s,
            u"½"_s, // fullwidth A and 1, Arabic-Indic 1
            u"_"_s,
            u"*"_s,
            u"("_s,
            u")"_s,
            u"\""_s,
            u"."_s,
            u","_s,
            u"+"_s,
            u"E"_s,
        };
        // Each of these appends one list element, so a surrogate pair is always drawn as a whole.
        // The two lone halves added last can still meet in a text, high before low, and then form
        // one valid code point, U+10000.
        list += from_code_points({0x1D400}); // MATHEMATICAL BOLD CAPITAL A
        list += from_code_points({0x10428}); // DESERET SMALL LETTER LONG I
        list += from_code_points({0x1F600}); // an emoji
        list += QString(QChar(0xD800));      // lone high surrogate
        list += QString(QChar(0xDC00));      // lone low surrogate
        return list;
    }();
    return pieces;
}

// Joins from zero up to max_pieces pieces, drawn with repetition, so the empty text is among the
// results. The limit counts pieces and not units, because a piece may be longer than one unit. The
// list must not be empty, or the range for pick would run from 0 to -1.
QString random_text(std::mt19937 &random, int max_pieces, const QStringList &pieces)
{
    std::uniform_int_distribution<int> count(0, max_pieces);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    QString text;
    for (int n = count(random); n > 0; --n)
        text += pieces[pick(random)];
    return text;
}

// ---------------------------------------------------------------- upper case

const QStringList kUpperConstants = {u"FAM"_s,   u"HEX"_s,   u"NAN"_s,   u"UNDETERMINED"_s, u"N/A"_s,
                                     u"PKO-1"_s, u"PKO-2"_s, u"PKO-3"_s, u"NTC"_s,          u"SS"_s,
                                     u"FI"_s,    u"I"_s,     u"ß"_s,     QString(),         u"A1"_s,
                                     u"РКО-1"_s, u"\u0130"_s};

// The expected answer is found the long way: the whole text in upper case, then compared. Every
// text meets every constant, so most pairs must come out as different, which is where a verdict
// given too early in favour would show.
TEST(UpperCaseEquals, AgreesWithTheUpperCaseOfTheWholeText)
{
    // Rows: each shows one way a quick verdict could go wrong.
    const QStringList table = {u"fam"_s,
                               u"Fam"_s,
                               u"FAM"_s,
                               u"FAM "_s,
                               u"hex"_s,
                               u"nan"_s,
                               u"NaN"_s,
                               u"n/a"_s,
                               u"N/a"_s,
                               u"undetermined"_s,
                               u"undeterm\u0131ned"_s, // dotless i upper-cases to I: still the placeholder
                               u"UNDETERM\u0130NED"_s, // dotted capital I stays itself: not the placeholder
                               u"pko-1"_s,
                               u"Pko-1"_s,
                               u"\u0420\u041A\u041E-1"_s, // Cyrillic look-alikes of PKO: not the control
                               u"ntc"_s,
                               u"\u0274tc"_s,
                               u"ß"_s,
                               u"ss"_s,
                               u"ﬁ"_s,
                               u"ſs"_s,
                               u"\u017F\u017F"_s,
                               u"i"_s,
                               u"ı"_s,
                               u"İ"_s,
                               u"a1"_s,
                               u"n\u0301an"_s,
                               u"nan\u0301"_s,
                               u"\uFEFFfam"_s,
                               u"fam\u200B"_s,
                               QString(),
                               u"\u00A0"_s,
                               QString(QChar(0xD800)),
                               QString(u"PKO-1"_s + QChar(0xD800)),
                               from_code_points({0x10428}),
                               u"Пациент 001"_s,
                               u"NTCNTC"_s,
                               u"NT"_s};
    for (const QString &text : table) {
        for (const QString &upper : kUpperConstants) {
            // For ß and SS both sides are true although the lengths are 1 and 2; for ß and the
            // constant ß both are false, since the upper case is SS. Equal length is thus neither
            // needed nor enough. EXPECT goes on after a difference, so one run lists all the rows
            // that fail.
            EXPECT_EQ(upper_case_equals(text, upper), reference::to_upper(text) == upper)
                << shown(text) << " vs " << shown(upper);
        }
    }
}

TEST(UpperCaseEquals, AgreesOnGeneratedTexts)
{
    // The fixed seed makes a failure repeatable with the same standard library. The distributions
    // are not laid down by the C++ standard, so another library may draw other texts from the same
    // seed.
    std::mt19937 random(20261203);
    for (int i = 0; i < 200000; ++i) {
        // Fourteen pieces reach past UNDETERMINED, with twelve letters the longest constant, so
        // there are texts shorter than, as long as and longer than each of the constants that are
        // not empty.
        const QString text = random_text(random, 14, tricky_pieces());
        for (const QString &upper : kUpperConstants) {
            // ASSERT ends the test at the first difference. Going on could print a message for
            // each of up to 200000 texts times 17 constants.
            ASSERT_EQ(upper_case_equals(text, upper), reference::to_upper(text) == upper)
                << shown(text) << " vs " << shown(upper);
        }
    }
}

// Counted by hand: QString::toUcs4 leaves a byte-order mark out.
qsizetype code_point_count(QStringView text)
{
    qsizetype count = 0;
    // The header steps the index and the count together. The body steps the index once more for a
    // complete pair, so an "a" followed by an emoji counts 2 for three units.
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        // The bound is tested before the next unit is read, as a high surrogate may be the last
        // unit. A half without its partner counts as one.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return count;
}

// The quick verdicts of upper_case_equals rest on two properties of Qt's
// upper case: every code point becomes at least one code point, and ASCII
// maps to ASCII with only a-z changing. Checked here on every code point of
// the Qt in use, so that a new Unicode table cannot silently break them.
TEST(UpperCaseEquals, UpperCaseNeverShrinksACodePointAndKeepsAsciiAscii)
{
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Values in this range are not characters by themselves; as lone units they are checked
        // after the loop.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString upper = reference::to_upper(code_point_text(c));
        // This is what allows a text to be refused by its length: if it has more code points than
        // the constant, its upper case cannot have fewer and so cannot be equal.
        ASSERT_GE(code_point_count(upper), 1) << unsigned(c);
        if (c < 0x80) {
            // Small letters lie 32 above the capitals: k is 0x6B and K is 0x4B. Every other ASCII
            // character, digits and signs included, must map to itself.
            const char16_t expected = c >= U'a' && c <= U'z' ? char16_t(c - 32) : char16_t(c);
            ASSERT_EQ(upper, QString(QChar(expected))) << unsigned(c);
        }
    }
    // A lone surrogate stays one unit.
    EXPECT_EQ(reference::to_upper(QString(QChar(0xD800))).size(), 1);
    // The first and the last value of the range, one high and one low half.
    EXPECT_EQ(reference::to_upper(QString(QChar(0xDFFF))).size(), 1);
}

// ---------------------------------------------------------------- trimming, cleaning

TEST(Trimming, AgreesWithTheReferenceOnWhiteSpaceOfEveryKind)
{
    std::mt19937 random(7);
    // Besides white space the list holds characters at which trimming has to end. U+200B, U+FEFF
    // and U+007F are invisible but not white space in Unicode, while ! and ~ are the first and the
    // last visible ASCII character, the edges of a quick range test.
    const QStringList pieces = {u" "_s,      u"\t"_s,     u"\r"_s,     u"\n"_s,     u"\u000B"_s, u"\u000C"_s,
                                u"\u001C"_s, u"\u001F"_s, u"\u0085"_s, u"\u00A0"_s, u"\u2007"_s, u"\u202F"_s,
                                u"\u2028"_s, u"\u3000"_s, u"\u200B"_s, u"\uFEFF"_s, u"x"_s,      u"A1"_s,
                                u"\u007F"_s, u"!"_s,      u"~"_s,      u"ж"_s};
    for (int i = 0; i < 50000; ++i) {
        const QString text = random_text(random, 8, pieces);
        // The view and the copy are held against the same reference result, so they must also
        // agree with each other. The text stays alive through both checks, which the view may
        // depend on.
        ASSERT_EQ(trimmed_view(text), reference::trimmed(text)) << shown(text);
        ASSERT_EQ(trimmed(text), reference::trimmed(text)) << shown(text);
    }
}

TEST(HeaderCells, CleanLikeTheReference)
{
    std::mt19937 random(11);
    for (int i = 0; i < 50000; ++i) {
        // Random joins bring up neighbours that a written table hardly has, such as a combining
        // mark right behind a ligature or a lone surrogate before a letter.
        const QString cell = random_text(random, 10, tricky_pieces());
        ASSERT_EQ(clean_header_cell(cell), reference::clean_header_cell(cell)) << shown(cell);
    }
}

// ---------------------------------------------------------------- target matching

TEST(TargetMatching, AgreesWithTheReference)
{
    std::mt19937 random(3);
    // Pieces of the match keys in every case and with look-alikes, and
    // everything cleaning removes or keeps.
    QStringList pieces = tricky_pieces();
    // A character is added once for each time it occurs in a key, so common letters of the keys
    // are also drawn more often.
    for (const auto &[match_key, target] : research_targets_dict()) {
        for (const QChar c : match_key) {
            pieces.append(QString(c));
            pieces.append(QString(c.toLower()));
        }
        // Whole keys and target names are needed for real matches, since six single characters
        // seldom spell one. The first three letters of a key, in lower case, give names that begin
        // like a target and then go on differently.
        pieces.append(match_key);
        pieces.append(target);
        pieces.append(match_key.left(3).toLower());
    }
    for (int i = 0; i < 100000; ++i) {
        // The empty name is drawn here as well, so both functions are also compared on no input at
        // all.
        const QString name = random_text(random, 6, pieces);
        ASSERT_EQ(search_target(name), reference::search_target(name)) << shown(name);
        ASSERT_EQ(clean_target_name(name), reference::clean_target_name(name)) << shown(name);
    }
}

// ---------------------------------------------------------------- wells, numbers

TEST(WellIds, AgreeWithTheReferenceOnEveryShortText)
{
    QStringList alphabet = {u"A"_s,      u"a"_s,      u"H"_s, u"h"_s, u"I"_s,     u"i"_s, u"0"_s,
                            u"1"_s,      u"2"_s,      u"3"_s, u"9"_s, u" "_s,     u"ı"_s, u"ſ"_s,
                            u"\uFF11"_s, u"\u0410"_s, u"ß"_s, u"ﬁ"_s, u"\u0301"_s};
    alphabet += from_code_points({0x10428});
    // Goes through std::function because the lambda has to call itself. A failed ASSERT leaves
    // only the current call: the longer texts built on that prefix are skipped, and the callers go
    // on with their next piece.
    std::function<void(const QString &, int)> every = [&](const QString &prefix, int left) {
        // Checked before the depth is tested, so texts of every length from zero to four pieces
        // are met, not only the longest.
        ASSERT_EQ(is_well_id(prefix), reference::is_well_id(prefix)) << shown(prefix);
        if (left == 0)
            return;
        for (const QString &piece : alphabet)
            every(prefix + piece, left - 1);
    };
    // With 20 pieces this makes 1 + 20 + 400 + 8000 + 160000 = 168421 texts.
    every(QString(), 4);
}

// Compares the 64 bits of two doubles and not their values. By value, -0.0 would equal 0.0 and
// hide a lost sign, and NaN would differ even from itself. Two absent readings are the same; an
// absent one and a present one are not.
bool same_reading(std::optional<double> a, std::optional<double> b)
{
    if (a.has_value() != b.has_value())
        return false;
    // From here on both are present or both are absent, so looking at the first is enough before
    // the two are read.
    return !a || std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b);
}

// The bits must agree because a reading may lie next to a limit, where the last bit decides on
// which side it falls. The row 9007199254740993 is 2 to the power of 53 plus 1, exactly halfway
// between two doubles, so a different rounding shows at once. 1e309 and -1e-400 lie beyond the
// largest and below the smallest double.
TEST(ReadingNumbers, AgreeBitForBitWithTheReference)
{
    // Rows: placeholders in disguise, signs, points and commas, exponents,
    // lengths around the short-decimal limit, zero with a sign.
    const QStringList table = {QString(),
                               u"0"_s,
                               u"-0"_s,
                               u"+0"_s,
                               u"-0.0"_s,
                               u"0,000"_s,
                               u"24.118"_s,
                               u"3312,5"_s,
                               u"-15"_s,
                               u"+2.5E+1"_s,
                               u"1e3"_s,
                               u"1E-3"_s,
                               u".5"_s,
                               u"5."_s,
                               u","_s,
                               u"."_s,
                               u"-"_s,
                               u"+-1"_s,
                               u"1,2,3"_s,
                               u"1.2.3"_s,
                               u"1,234.5"_s,
                               u"999999999999999"_s,
                               u"9999999999999999"_s,
                               u"0.000000000000001"_s,
                               u"0.0000000000000001"_s,
                               u"123456789012345.6"_s,
                               u"12345678901234,5"_s,
                               u"00000000000000000001"_s,
                               u"0.1"_s,
                               u"0.2"_s,
                               u"0.3"_s,
                               u"2.675"_s,
                               u"1.005"_s,
                               u"9007199254740993"_s,
                               u"1e308"_s,
                               u"1e309"_s,
                               u"-1e-400"_s,
                               u"inf"_s,
                               u"NaN"_s,
                               u"nan"_s,
                               u"NAN"_s,
                               u"N/A"_s,
                               u"n/a"_s,
                               u"Undetermined"_s,
                               u"undeterm\u0131ned"_s,
                               u"undeterm\u0130ned"_s,
                               u"\uFF11"_s,
                               u"\u0661"_s,
                               u"1 "_s,
                               u" 1"_s,
                               u"1\u00A0000"_s,
                               u"0x1A"_s,
                               u"1_000"_s,
                               u"25 .3"_s,
                               u"\u22121"_s};
    for (const QString &text : table) {
        // With two defaults, a text that yields the default must follow the value passed in. With
        // 0.0 alone such a text could not be told from a true reading of zero.
        for (const double default_value : {255.0, 0.0}) {
            EXPECT_TRUE(same_reading(parse_reading(text, default_value),
                                     reference::parse_reading(text, default_value)))
                << shown(text);
        }
    }
}

TEST(ReadingNumbers, ShortDecimalsRoundExactlyAsFromChars)
{
    // Random decimals of up to 17 digits with a point or a comma anywhere
    // and either sign: both the short path and from_chars are met.
    std::mt19937_64 random(42);
    // A double holds every whole number of up to 15 digits exactly, but not every one of 17. The
    // range therefore crosses the length at which plain arithmetic on the digits stops being
    // exact.
    std::uniform_int_distribution<int> digits(1, 17);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> choice(0, 9);
    for (int i = 0; i < 300000; ++i) {
        const int n = digits(random);
        std::string text;
        // About three texts in ten get a sign, half of these a minus.
        if (choice(random) < 3)
            text += choice(random) < 5 ? '-' : '+';
        // The number of digits in front of the point, or -1 for no point. With n = 3, the digits
        // 2, 4, 1 and a value of 1 the text is 2.41 or 2,41; with 0 it begins with the point, as
        // in .241.
        const int point = std::uniform_int_distribution<int>(-1, n)(random);
        for (int d = 0; d < n; ++d) {
            if (d == point)
                text += choice(random) < 5 ? '.' : ',';
            text += char('0' + digit(random));
        }
        // The loop ends at digit n - 1 and cannot place a point behind the last digit, so a text
        // like 241. is finished here.
        if (point == n)
            text += '.';
        const QString reading = QString::fromLatin1(text);
        ASSERT_TRUE(same_reading(parse_reading(reading, 255.0), reference::parse_reading(reading, 255.0)))
            << text;
    }
}

TEST(ReadingNumbers, AgreeOnGeneratedTexts)
{
    std::mt19937 random(5);
    // Pieces that join into numbers, near numbers and placeholders: 1e5, +-1, 5e, n/a. The last
    // two are a dotless i and a fullwidth 5, a digit to Unicode but not to ASCII.
    const QStringList pieces = {u"0"_s, u"1"_s, u"5"_s, u"9"_s, u"."_s, u","_s, u"+"_s, u"-"_s,     u"e"_s,
                                u"E"_s, u"n"_s, u"a"_s, u"N"_s, u"/"_s, u" "_s, u"ı"_s, u"\uFF15"_s};
    for (int i = 0; i < 200000; ++i) {
        const QString text = random_text(random, 8, pieces);
        ASSERT_TRUE(same_reading(parse_reading(text, 0.0), reference::parse_reading(text, 0.0)))
            << shown(text);
    }
}

// ---------------------------------------------------------------- decoding

void expect_same_utf8(QByteArrayView bytes)
{
    const std::optional<QString> fast = decode_utf8_strict(bytes);
    const std::optional<QString> plain = reference::decode_utf8_strict(bytes);
    // In a helper a failed ASSERT returns only from the helper. The callers with long loops
    // therefore ask HasFatalFailure to find out whether they should stop.
    ASSERT_EQ(fast.has_value(), plain.has_value()) << shown(bytes);
    // The check above has made sure that both accepted or both refused, so one test covers both
    // before they are read.
    if (fast) {
        ASSERT_EQ(*fast, *plain) << shown(bytes);
    }
}

TEST(Utf8Decoding, AcceptsAndRejectsEveryOneAndTwoByteSequenceAsQtsStrictDecoder)
{
    for (int a = 0; a < 256; ++a) {
        const char one[] = {char(a)};
        // The length is passed along, as the array has no closing null and zero is one of the byte
        // values tried.
        expect_same_utf8(QByteArrayView(one, 1));
        for (int b = 0; b < 256; ++b) {
            const char two[] = {char(a), char(b)};
            expect_same_utf8(QByteArrayView(two, 2));
        }
        // Asked once for each first byte, so a failure still reports the other sequences with that
        // first byte before the test ends.
        if (HasFatalFailure())
            return;
    }
}

// Complete for 56 first bytes and all values of the two that follow: 56 times 65536, or 3670016
// sequences. The first bytes of four-byte characters are among them and are necessarily cut short
// here.
TEST(Utf8Decoding, AcceptsAndRejectsEveryThreeByteSequenceFromALeadByteOn)
{
    // Every three-byte sequence whose first byte leads a multi-byte
    // character or lies next to one that does (C0, C1 and F5..F7 are never
    // leads): overlongs, surrogates, truncations and every value of the
    // second and third byte.
    for (int a = 0xC0; a <= 0xF7; ++a) {
        for (int b = 0; b < 256; ++b) {
            for (int c = 0; c < 256; ++c) {
                const char three[] = {char(a), char(b), char(c)};
                expect_same_utf8(QByteArrayView(three, 3));
            }
        }
        if (HasFatalFailure())
            return;
    }
}

TEST(Utf8Decoding, AgreesOnFourByteFormsAndLongerOnes)
{
    // Four-, five- and six-byte forms, with continuation bytes at every
    // boundary; U+10FFFF and U+110000; noncharacters; then random byte
    // strings biased to the high half, inside and at the end of ASCII text.
    const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F,
                                   0xA0, 0xAF, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
    // Sixteen first bytes and sixteen edge values in three places give 65536 forms, each passed at
    // three lengths.
    for (int lead = 0xF0; lead <= 0xFF; ++lead) {
        for (const unsigned char b : edges) {
            for (const unsigned char c : edges) {
                for (const unsigned char d : edges) {
                    // The last two bytes stay the same. Behind a complete four-byte character they
                    // are stray continuation bytes; behind F8 or FC they fill up the five- and
                    // six-byte forms that UTF-8 no longer allows.
                    const char four[] = {char(lead), char(b), char(c), char(d), char(0x80), char(0x80)};
                    expect_same_utf8(QByteArrayView(four, 4));
                    expect_same_utf8(QByteArrayView(four, 5));
                    expect_same_utf8(QByteArrayView(four, 6));
                }
            }
        }
    }
    for (const QByteArray &bytes : {"\xF4\x8F\xBF\xBF"_ba, "\xF4\x90\x80\x80"_ba, "\xEF\xBF\xBE"_ba,
                                    "\xEF\xBF\xBF"_ba, "\xEF\xB7\x90"_ba, "\xEF\xBB\xBF\xEF\xBB\xBF"_ba,
                                    "\xED\x9F\xBF"_ba, "\xED\xA0\x80"_ba, "\xEE\x80\x80"_ba}) {
        expect_same_utf8(bytes);
        // The same bytes between ASCII characters: a decoder that takes runs of ASCII on a faster
        // path has to leave it, and the x at the end shows whether it comes back at the right
        // byte.
        expect_same_utf8(QByteArray("Well,Fluor\r\n"_ba + bytes + "x"_ba));
    }
    std::mt19937 random(99);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 40);
    for (int i = 0; i < 200000; ++i) {
        QByteArray bytes;
        for (int n = length(random); n > 0; --n) {
            const int b = byte(random);
            // All results are 0x80 or above: 0 to 95 become 0x80 to 0xDF, 96 to 127 become 0xE0 to
            // 0xFF, and larger values stay. So 5 gives 0x85 and 100 gives 0xE4. ASCII comes in
            // only through the text put in front below.
            bytes += char(b < 96 ? 0x80 | b : b < 128 ? 0xC0 | (b & 0x3F) : b);
        }
        expect_same_utf8(bytes);
        // The text in front is twelve bytes long. A decoder that takes eight ASCII bytes at a time
        // thus meets the first other byte in the middle of a block, not at its start.
        expect_same_utf8(QByteArray("Sample Name\t"_ba + bytes));
        if (HasFatalFailure())
            return;
    }
}

TEST(Utf8Decoding, DecodesValidTextOfEveryPlaneLikeTheReference)
{
    std::mt19937 random(1);
    std::uniform_int_distribution<int> plane(0, 4);
    std::uniform_int_distribution<char32_t> ascii(0, 0x7F), bmp(0x80, 0xFFFF), astral(0x10000, 0x10FFFF);
    for (int i = 0; i < 20000; ++i) {
        std::u32string code_points;
        for (int n = std::uniform_int_distribution<int>(0, 60)(random); n > 0; --n) {
            char32_t c = 0;
            // Two draws in five give ASCII, two the rest of the Basic Multilingual Plane and one a
            // character beyond it. An even draw over all code points would give ASCII only about
            // once in 8700 and hardly ever a change between the kinds.
            switch (plane(random)) {
            case 0:
            case 1:
                c = ascii(random);
                break;
            case 2:
            case 3:
                c = bmp(random);
                break;
            default:
                c = astral(random);
            }
            // A surrogate has no UTF-8 form, so the replacement character takes its place and the
            // text remains one that can be encoded.
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;
            code_points += c;
        }
        const QByteArray bytes =
            QString::fromUcs4(code_points.data(), qsizetype(code_points.size())).toUtf8();
        expect_same_utf8(bytes);
        if (HasFatalFailure())
            return;
    }
}

TEST(Windows1251Decoding, AgreesWithTheReference)
{
    std::mt19937 random(12);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 50000; ++i) {
        QByteArray bytes;
        // All 256 values may come up, among them 0x98, the one place that Windows-1251 leaves
        // unassigned.
        for (int n = std::uniform_int_distribution<int>(0, 40)(random); n > 0; --n)
            bytes += char(byte(random));
        const std::optional<QString> fast = decode_windows_1251(bytes);
        const std::optional<QString> plain = reference::decode_windows_1251(bytes);
        // Comparing the optionals covers both questions at once: whether the bytes were accepted,
        // and which text they gave.
        ASSERT_EQ(fast, plain) << shown(bytes);
    }
}

// ---------------------------------------------------------------- lines, unit search

TEST(LineSplitting, GivesTheReferencesLinesAsCopiesAndAsViews)
{
    std::mt19937 random(8);
    // Carriage return and line feed occur alone and in both orders, so joins also give runs such
    // as \r\r\n. U+000B, U+0085 and U+2028 are line breaks to Unicode; whether they end a line
    // here is the reference's decision.
    const QStringList pieces = {u"a"_s,    u"bc"_s,     u"\r"_s,     u"\n"_s,        u"\r\n"_s,
                                u"\n\r"_s, u"\u000B"_s, u"\u2028"_s, u"\u0085"_s,    u","_s,
                                u"\t"_s,   u"\uFEFF"_s, u"ж"_s,      u"0123456789"_s};
    for (int i = 0; i < 30000; ++i) {
        const QString text = random_text(random, 12, pieces);
        // Three readers over one text, each with its own position. They are moved on in step, so a
        // line that is split differently shows at the line where it happens.
        reference::ExportLines expected(text);
        ExportLines copies(text);
        ExportLines views(text);
        while (true) {
            const std::optional<QString> want = expected.next_line();
            const std::optional<QString> copy = copies.next_line();
            const std::optional<QStringView> view = views.next_line_view();
            ASSERT_EQ(copy, want) << shown(text);
            ASSERT_EQ(view.has_value(), want.has_value()) << shown(text);
            // Reached only after the other two have been found to end at the same place. The end
            // is a missing value, not an empty line, which still has one.
            if (!want)
                break;
            // A view comes without the line feed that next_line leaves on its line, so one is
            // taken off the expected text. The last line of a text may have none and is then
            // compared as it is.
            const QStringView without_end = want->endsWith(u'\n') ? QStringView(*want).chopped(1) : *want;
            ASSERT_EQ(*view, without_end) << shown(text);
        }
    }
}

TEST(UnitSearch, WordwiseAgreesWithUnitByUnitAtEveryOffset)
{
    std::mt19937 random(21);
    // Both bytes of 0x2C2C are the byte of a comma, and 0x0A0D holds those of line feed and
    // carriage return, so a search that looks at bytes instead of units would report them. 0x0000,
    // 0x8000 and 0xFFFF bring in zeros, a single top bit and all ones, patterns with which
    // arithmetic on several units at once can spill from one unit into the next.
    const char16_t alphabet[] = {u'a', u',', u'\t', u'\n', u'\r', 0x2C2C, 0x0A0D, 0xFFFF, 0x8000, 0x0000};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    for (int i = 0; i < 20000; ++i) {
        std::u16string units(std::uniform_int_distribution<std::size_t>(0, 40)(random), u'a');
        for (char16_t &unit : units)
            unit = alphabet[pick(random)];
        const char16_t *const end = units.data() + units.size();
        // Starting at every offset moves the beginning through all places within a word and gives
        // tails of every length. The last round has an empty range.
        for (std::size_t from = 0; from <= units.size(); ++from) {
            const char16_t *const begin = units.data() + from;
            // Pointers are compared, so the place of the first hit counts, and also what is
            // returned if there is none.
            ASSERT_EQ(find_either(begin, end, u'\n', u'\r'), find_either_by_unit(begin, end, u'\n', u'\r'));
            for (const char16_t c : {u',', u'\t', char16_t(0x2C2C), char16_t(0)}) {
                std::vector<const char16_t *> wordwise, by_unit;
                // The hits are kept in the order of the calls, so one that is missed, repeated or
                // out of order makes the lists differ.
                for_each_unit(begin, end, c, [&](const char16_t *at) { wordwise.push_back(at); });
                for_each_unit_by_unit(begin, end, c, [&](const char16_t *at) { by_unit.push_back(at); });
                ASSERT_EQ(wordwise, by_unit);
            }
        }
    }
}

// ---------------------------------------------------------------- the whole load

struct Outcome {
    // Together with the two members below, all that a load is given to write into. A pair of these
    // can be new for each load or be kept over many, and then a load starts from what the last one
    // left.
    RunState state;
    MemoryPanes panes;
    MemoryLoadView view;
};

void expect_same_readings(const WellReadings &fast, const WellReadings &plain)
{
    // Has to come first and has to be fatal. The loops below move through both containers in step
    // and use the sizes of one for the other, which works only if the wells and the number of
    // readings are the same.
    ASSERT_TRUE(fast == plain);
    for (auto f = fast.begin(), p = plain.begin(); f != fast.end(); ++f, ++p) {
        for (qsizetype i = 0; i < f->second.size(); ++i) {
            // Bit for bit: -0.0 and 0.0 compare equal but are not the same reading.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(f->second[i].cq),
                      std::bit_cast<std::uint64_t>(p->second[i].cq));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(f->second[i].rfu),
                      std::bit_cast<std::uint64_t>(p->second[i].rfu));
        }
    }
}

void expect_same_outcome(const Outcome &fast, const Outcome &plain, const std::string &what)
{
    // Adds the name of the input to every failure reported until the function returns, including
    // those from expect_same_readings.
    SCOPED_TRACE(what);
    const RunState &f = fast.state;
    const RunState &p = plain.state;
    // These checks do not end at the first difference, so the report shows everything that differs
    // for one input, for example a changed reading along with the calls that follow from it.
    EXPECT_EQ(f.LAST_ERROR, p.LAST_ERROR);
    EXPECT_EQ(fast.panes.text(Pane::Samples), plain.panes.text(Pane::Samples));
    EXPECT_EQ(fast.panes.text(Pane::Qc), plain.panes.text(Pane::Qc));
    EXPECT_EQ(fast.view.control_table(), plain.view.control_table());
    EXPECT_EQ(fast.view.io_error(), plain.view.io_error());
    expect_same_readings(f.d_fam, p.d_fam);
    expect_same_readings(f.d_hex, p.d_hex);
    EXPECT_TRUE(f.d_res == p.d_res);
    EXPECT_TRUE(f.total_sample_dict == p.total_sample_dict);
    EXPECT_TRUE(f.total_qc_sample_dict == p.total_qc_sample_dict);
    EXPECT_EQ(f.target_results_success_dict, p.target_results_success_dict);
    EXPECT_EQ(f.target_set, p.target_set);
    EXPECT_EQ(f.loaded_research_sets, p.loaded_research_sets);
    EXPECT_EQ(f.empty_sample_target_set, p.empty_sample_target_set);
    EXPECT_EQ(f.load_dir, p.load_dir);
    EXPECT_EQ(f.export_path, p.export_path);
    EXPECT_EQ(export_sha256(f), export_sha256(p));
}

// The same bytes are loaded under each of these: with either extension, with none, and under a
// name that is nothing but an extension. Content therefore also meets an extension that does not
// fit it.
const QString kPaths[] = {u"/runs/plate.txt"_s, u"/runs/plate.csv"_s, u"plate"_s, u".txt"_s};

// Gives how many of the loads reached control analysis, so that a test can
// tell that its inputs do not all stop early.
int expect_same_load(const QByteArray &bytes, const std::string &what)
{
    int analysed = 0;
    for (const QString &path : kPaths) {
        // New for each path, so nothing from the load under one name can hide or cause a
        // difference under the next.
        Outcome fast;
        Outcome plain;
        load_export_bytes(path, bytes, fast.state, fast.panes, fast.view);
        reference::load_export_bytes(path, bytes, plain.state, plain.panes, plain.view);
        expect_same_outcome(fast, plain, what + " as " + path.toStdString());
        // Adds one if the reference ended in either of these two results, so an input counts from
        // 0 to 4.
        analysed += plain.state.LAST_ERROR == SUCCESS || plain.state.LAST_ERROR == QC_SAMPLE_ALL_TARGET_ERROR;
    }
    return analysed;
}

QByteArray fixture(const QString &name)
{
    // The macro has to be a string literal, because it is joined with the slash while compiling. A
    // file that cannot be opened gives an empty array, which the callers load like any other
    // input.
    QFile file(QStringLiteral(VILORIS_TEST_DATA_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList fixture_names()
{
    QStringList names;
    const QDir data(QStringLiteral(VILORIS_TEST_DATA_DIR));
    // Sorted by name, so the order does not depend on the file system. That matters for the
    // mutated fixtures: they share one random generator, and the order settles which changes a
    // file gets.
    for (const QString &name : data.entryList({u"*.txt"_s, u"*.csv"_s}, QDir::Files, QDir::Name))
        names.append(name);
    const QDir kept(QStringLiteral(VILORIS_TEST_DATA_DIR "/fuzz_regressions"));
    // Taken with any extension. The folder goes in front of the name because fixture looks names
    // up from the data directory.
    for (const QString &name : kept.entryList(QDir::Files, QDir::Name))
        names.append(u"fuzz_regressions/"_s + name);
    return names;
}

TEST(WholeLoad, AgreesWithTheReferenceOnEveryFixture)
{
    const QStringList names = fixture_names();
    // If the data directory were wrong, the list would be empty and the loop below would pass
    // without comparing anything.
    ASSERT_GE(names.size(), 10);
    for (const QString &name : names)
        expect_same_load(fixture(name), name.toStdString());
}

// A plate export of the lab's three kinds, written here: for one to three
// targets, written in the ways operators write them, the four controls
// (their names in any letter case) with readings that pass, now and then one
// reading replaced by a boundary value of the calling rules, and test
// samples with tricky names and boundary readings.
QByteArray generated_export(std::mt19937 &random)
{
    // Kind 0 is separated by commas, with a Reporter column, in UTF-8. Kind 1 is separated by
    // tabs, with English headings behind a byte-order mark. Kind 2 is separated by tabs, with
    // Russian headings and decimal commas, in Windows-1251.
    const int kind = std::uniform_int_distribution<int>(0, 2)(random);
    const QString sep = kind == 0 ? u","_s : u"\t"_s;
    // The fourth name is the third with its C, c and a written in Cyrillic.
    const QStringList targets = {
        u"CYP2C19*2"_s, u"cyp2c19 *17"_s, u"CES1 c(-33)a"_s, u"\u0421ES1 \u0441(-33)\u0430"_s,
        u"F2"_s,        u"F5 G1601A"_s,   u"VKORC1"_s,       u"SLCO1B1 T521C"_s,
        u"CYP2C9_3"_s,  u"CYP4"_s};
    // Several names come close to those of the controls. Once in upper case, ntc and Pko-3 are
    // control names, so such a sample gives the export a further well under that name.
    const QStringList samples = {
        u"Иванов И.И."_s,          u"S-01"_s,  u"Stra\u00DFe"_s, u"\uFB01sh"_s, u"n\u0131c"_s, u"PKO1"_s,
        u"\u0420\u041A\u041E-1"_s, u" S 2 "_s, u"NTC-2"_s,       u"ntc"_s,      u"Pko-3"_s,    QString()};
    // Many values come in neighbouring pairs, such as 199.9 and 200 or 36 and 36.1, so that both
    // sides of a limit are met. The empty text and the placeholders stand for wells without a
    // number.
    const QStringList numbers = {u"200"_s,          u"199.9"_s, u"400"_s,  u"800"_s,    u"801"_s, u"19"_s,
                                 u"36"_s,           u"36.1"_s,  u"18.9"_s, u"24"_s,     u"28"_s,  u"27.5"_s,
                                 u"38"_s,           u"37.99"_s, u"-15"_s,  u"99.9"_s,   u"100"_s, u"500"_s,
                                 u"900"_s,          u"0"_s,     u"25,4"_s, u"3312,5"_s, u"1e3"_s, QString(),
                                 u"Undetermined"_s, u"NaN"_s,   u"N/A"_s};
    // Holds the generator by reference, so each call moves on the same sequence as the rest of the
    // function.
    auto pick = [&](const QStringList &list) {
        return list[std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(random)];
    };
    // Draws from 0 to 99, so chance(3) is true for 0, 1 and 2.
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    // Passing readings of each control: FAM Cq, FAM RFU, HEX Cq, HEX RFU.
    const std::pair<QStringList, QStringList> controls[] = {
        {{u"PKO-1"_s, u"pko-1"_s}, {u"24.1"_s, u"3312.5"_s, u"Undetermined"_s, u"85.2"_s}},
        {{u"PKO-2"_s, u"Pko-2"_s}, {QString(), u"97.4"_s, u"25.0"_s, u"2950.1"_s}},
        {{u"PKO-3"_s, u"pKO-3"_s}, {u"25.4"_s, u"1804.3"_s, u"25.9"_s, u"1650.9"_s}},
        {{u"NTC"_s, u"ntc"_s}, {u"NaN"_s, u"40.1"_s, QString(), u"38.7"_s}},
    };
    const bool decimal_comma = kind == 2;
    auto reading = [&](QString n) {
        // A target with all four controls has sixteen control readings. At five in a hundred each,
        // about 44 percent of such targets (0.95 to the power of 16) keep all of them, which
        // leaves both passing and failing controls.
        if (chance(5))
            n = pick(numbers);
        // Brings a number to the decimal sign of the file. In the comma kind this is necessary, as
        // 3312,5 would split into two cells and push the row out of its columns. Kind 1 is left
        // alone and can hold both signs.
        if (decimal_comma)
            n.replace(u'.', u',');
        else if (sep == u","_s)
            n.replace(u',', u'.');
        return n;
    };
    QStringList lines;
    // The headings must stay in the order in which add_well writes its cells, or readings would
    // end up under the wrong heading. Both tab kinds begin with an empty cell, in the heading as
    // in the rows.
    if (kind == 0)
        lines << u"* Block Type = 96-Well Block (0.2mL)"_s << u"[Results]"_s
              << u"Well,Sample Name,Target Name,Task,Reporter,Quencher,C\u0442,End RFU"_s;
    else if (kind == 1)
        lines << u"\uFEFF\tWell\tFluor\tTarget\tContent\tSample\tCq\tEnd RFU"_s;
    else
        lines << u"Файл:\tplate.pcrd"_s << QString()
              << u"\tЛунка\tФлуор\tМишень\tСодержимое\tПроба\tCq\tКонечные ОЕФ"_s;
    int well_index = 0;
    auto add_well = [&](const QString &target, const QString &sample, const QStringList &values) {
        // Twelve wells to a letter: index 0 is A1, 11 is A12 and 12 is B1. Three targets with four
        // controls and eight samples each make at most 36 wells, so the last possible one is C12.
        const QString well = QString(QChar(u'A' + well_index / 12)) + QString::number(well_index % 12 + 1);
        ++well_index;
        // A well takes two rows, one for each dye. The second round reads places 2 and 3 of
        // values, the HEX pair.
        for (int channel = 0; channel < 2; ++channel) {
            const QString dye = channel == 0 ? u"FAM"_s : u"HEX"_s;
            const QString cq = reading(values[channel * 2]);
            const QString rfu = reading(values[channel * 2 + 1]);
            if (kind == 0)
                lines << QStringList{well, sample, target, u"UNKNOWN"_s, dye, u"NFQ-MGB"_s, cq, rfu}.join(
                    sep);
            else
                lines << QStringList{QString(), well, dye, target, u"Unkn"_s, sample, cq, rfu}.join(sep);
        }
    };
    // A target may be drawn twice, and the export then has two sets of controls for it.
    for (int t = std::uniform_int_distribution<int>(1, 3)(random); t > 0; --t) {
        const QString target = pick(targets);
        for (const auto &[names, values] : controls) {
            // Leaves out a control in three of a hundred cases, so some exports lack one.
            if (!chance(3))
                add_well(target, pick(names), values);
        }
        for (int n = std::uniform_int_distribution<int>(0, 8)(random); n > 0; --n)
            add_well(target, pick(samples), {pick(numbers), pick(numbers), pick(numbers), pick(numbers)});
    }
    // Kind 1 parts its lines with a line feed alone and still ends in \r\n, which gives a file
    // with mixed line ends.
    const QString text = lines.join(kind == 1 ? u"\n"_s : u"\r\n"_s) + u"\r\n"_s;
    if (kind != 2)
        return text.toUtf8();
    QByteArray cp1251;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            cp1251 += char(u);
        else if (u >= 0x410 && u <= 0x44F)
            cp1251 += char(u - 0x410 + 0xC0);
        else
            cp1251 += '?';
    }
    return cp1251;
}

// One random change: a byte flipped, inserted or removed, a line doubled or
// dropped, a tricky piece of text put somewhere, line ends or delimiters
// changed.
QByteArray mutated(QByteArray bytes, std::mt19937 &random)
{
    // Without a byte there is no place to draw: the range in at would run from 0 to -1.
    if (bytes.isEmpty())
        return bytes;
    // Reads the size at each call, so the place is valid for the bytes as they are at that moment.
    auto at = [&] { return std::uniform_int_distribution<qsizetype>(0, bytes.size() - 1)(random); };
    switch (std::uniform_int_distribution<int>(0, 7)(random)) {
    case 0:
        bytes[at()] = char(std::uniform_int_distribution<int>(0, 255)(random));
        break;
    case 1:
        bytes.insert(at(), char(std::uniform_int_distribution<int>(0, 255)(random)));
        break;
    case 2:
        // Takes out one to eight bytes; near the end remove stops at the last one. A cut can fall
        // inside a multi-byte character and leave broken UTF-8.
        bytes.remove(at(), std::uniform_int_distribution<qsizetype>(1, 8)(random));
        break;
    // Repeats the line from the drawn place to its end. In "A1,FAM\n" with place 3 the line feed
    // is at 6, and "FAM\n" goes in behind it as a line of its own. If no line feed follows, or the
    // place is one itself, nothing changes.
    case 3: {
        const qsizetype from = at();
        const qsizetype to = bytes.indexOf('\n', from);
        if (to > from)
            bytes.insert(to + 1, bytes.mid(from, to - from + 1));
        break;
    }
    case 4: {
        const QString &piece =
            tricky_pieces()[std::uniform_int_distribution<qsizetype>(0, tricky_pieces().size() - 1)(random)];
        bytes.insert(at(), piece.toUtf8());
        break;
    }
    case 5:
        bytes.replace("\r\n", "\n");
        break;
    case 6:
        bytes.replace('\t', ',');
        break;
    default:
        // Only the line feeds are changed, so a line end of \r\n becomes two carriage returns.
        bytes.replace("\n", "\r");
        break;
    }
    return bytes;
}

TEST(WholeLoad, AgreesWithTheReferenceOnGeneratedAndMutatedExports)
{
    std::mt19937 random(20261215);
    int analysed = 0;
    int passed_qc = 0;
    for (int i = 0; i < 400; ++i) {
        QByteArray bytes = generated_export(random);
        // At most four for each export, so 1600 over the whole loop; the bound at the end asks for
        // more than a quarter of that.
        analysed += expect_same_load(bytes, "generated #" + std::to_string(i));
        Outcome one;
        // One more load under the extension that suits the content, since three of the four names
        // used above do not fit it. The word Reporter occurs only in the headings of the comma
        // kind.
        load_export_bytes(bytes.contains("Reporter") ? u"plate.csv"_s : u"plate.txt"_s, bytes, one.state,
                          one.panes, one.view);
        passed_qc += one.state.LAST_ERROR == SUCCESS;
        for (int m = 0; m < 3; ++m) {
            // The changes add up: the third input carries all three.
            bytes = mutated(bytes, random);
            expect_same_load(bytes, "mutated #" + std::to_string(i) + "." + std::to_string(m));
        }
        // HasFailure and not HasFatalFailure, as most checks on an outcome are not fatal. The
        // return also skips the two bounds at the end, which mean nothing after a loop cut short.
        if (HasFailure())
            return;
    }
    // Most generated exports reach genotyping and control analysis, some
    // pass it: the comparison covers calls and control results, not only
    // the reader's early stops.
    EXPECT_GT(analysed, 400);
    EXPECT_GT(passed_qc, 10);
}

TEST(WholeLoad, AgreesWithTheReferenceOnMutatedFixtures)
{
    std::mt19937 random(77);
    const QStringList names = fixture_names();
    for (const QString &name : names) {
        const QByteArray original = fixture(name);
        for (int i = 0; i < 60; ++i) {
            // Begins with the original each time, so a change that ruins the file, such as other
            // line ends throughout, does not carry over into the remaining rounds.
            QByteArray bytes = original;
            for (int m = std::uniform_int_distribution<int>(1, 4)(random); m > 0; --m)
                bytes = mutated(bytes, random);
            expect_same_load(bytes, name.toStdString() + " mutation " + std::to_string(i));
        }
        if (HasFailure())
            return;
    }
}

TEST(WholeLoad, AgreesWithTheReferenceOnRandomBytes)
{
    std::mt19937 random(31337);
    const char common[] = {',', '\t', '\n', '\r', 'A', '1', 'F', 'H', 'x', ' ', '.', char(0xD0), char(0x98)};
    for (int i = 0; i < 1000; ++i) {
        QByteArray bytes;
        for (int n = std::uniform_int_distribution<int>(0, 200)(random); n > 0; --n) {
            // The range is 0 to 268. The 13 values from 256 on pick from the list, so delimiters,
            // line ends and the other bytes in it are twice as likely as the rest, and the noise
            // has some lines and cells.
            const int b = std::uniform_int_distribution<int>(0, 255 + int(std::size(common)))(random);
            bytes += b < 256 ? char(b) : common[b - 256];
        }
        // The name of the case holds all its bytes in hexadecimal, so a failing input can be
        // rebuilt from the message.
        expect_same_load(bytes, "random bytes " + shown(bytes));
        if (HasFailure())
            return;
    }
}

TEST(WholeLoad, AgreesWithTheReferenceWhenOneStateServesManyLoads)
{
    // The window keeps one run state and loads into it again and again.
    std::mt19937 random(4);
    // Stands outside the loop, so each load begins with the readings, results and pane texts of
    // the one before. If one side kept something that the other clears, a later round would show
    // it.
    Outcome fast;
    Outcome plain;
    for (int i = 0; i < 100; ++i) {
        QByteArray bytes = generated_export(random);
        // Every third export is damaged, so failed loads come between good ones. The path changes
        // in steps of four, and as 3 and 4 have no common divisor, each path is met with both
        // damaged and whole exports.
        if (i % 3 == 0)
            bytes = mutated(bytes, random);
        const QString &path = kPaths[i % 4];
        load_export_bytes(path, bytes, fast.state, fast.panes, fast.view);
        reference::load_export_bytes(path, bytes, plain.state, plain.panes, plain.view);
        expect_same_outcome(fast, plain, "load #" + std::to_string(i));
        if (HasFailure())
            return;
    }
}

} // namespace
