#include "report/markup_text.h"

#include "report_fixtures.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

struct MarkupCase {
    const char *name;
    QString markup;
    QList<MarkupRun> runs;
};
VILORIS_PRINT_CASE_NAME(MarkupCase)

class ReadMarkup : public testing::TestWithParam<MarkupCase> {};

TEST_P(ReadMarkup, GivesTheRunsAsTheyPrint)
{
    const QList<MarkupRun> runs = read_markup(GetParam().markup);
    ASSERT_EQ(runs.size(), GetParam().runs.size());
    for (qsizetype i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].text, GetParam().runs[i].text) << "run " << i;
        EXPECT_EQ(runs[i].italic, GetParam().runs[i].italic) << "run " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadMarkup,
    testing::Values(
        // Text without tags is one regular run.
        MarkupCase{"plain", u"Протокол"_s, {{u"Протокол"_s, false}}},
        // An empty paragraph has no runs at all.
        MarkupCase{"empty", QString(), {}},
        // <i> switches to the italic face and back.
        MarkupCase{"italic_span",
                   u"в гене человека <i>CYP2C19</i>"_s,
                   {{u"в гене человека "_s, false}, {u"CYP2C19"_s, true}}},
        // The SLCO title: a bare ">" inside italics prints as ">", the
        // Cyrillic "с" stays Cyrillic.
        MarkupCase{"bare_greater_than", u"<i>\u0441.521T>C</i>"_s, {{u"\u0441.521T>C"_s, true}}},
        // Row 4 of the header: a space, a line break, then the words.
        MarkupCase{"leading_line_break",
                   u" <br />Результаты исследования:"_s,
                   {{u" \u2028Результаты исследования:"_s, false}}},
        // All spellings of the line break, tags in any case.
        MarkupCase{"br_spellings", u"a<br>b<br/>c<BR />d"_s, {{u"a\u2028b\u2028c\u2028d"_s, false}}},
        // Entities of an escaped operator name print as the characters.
        MarkupCase{"entities", u"&lt;b&gt; &amp; &quot;x&quot; &apos;"_s, {{u"<b> & \"x\" '"_s, false}}},
        // Numeric entities, decimal and hexadecimal.
        MarkupCase{"numeric_entities", u"&#1046;&#x436;"_s, {{u"Жж"_s, false}}},
        // An ampersand that starts no known entity prints as it stands.
        MarkupCase{"unknown_entity", u"R&D &nbsp; &#xZZ;"_s, {{u"R&D &nbsp; &#xZZ;"_s, false}}},
        // An unknown or unclosed tag is text.
        MarkupCase{"unknown_tag", u"<u>x</u> <i"_s, {{u"<u>x</u> <i"_s, false}}},
        // The family has no bold face: bold text stays in its face.
        MarkupCase{"bold_prints_regular", u"<b>жирный</b> текст"_s, {{u"жирный текст"_s, false}}},
        MarkupCase{"bold_italic_prints_italic", u"<i><b>x</b></i>"_s, {{u"x"_s, true}}},
        // A stray closing tag does not underflow into a permanent state.
        MarkupCase{"stray_close", u"</i>a<i>b</i>"_s, {{u"a"_s, false}, {u"b"_s, true}}}),
    test::CaseName());

// Whatever an operator types, its escaped form reads back exactly.
TEST(ReadMarkup, EscapedTextReadsBackAsTyped)
{
    const QStringList typed = {u"Иванова <И.И.>"_s, u"R&D"_s,        u"a<br />b"_s,       u"<i>x</i>"_s,
                               u"&lt;"_s,           u"\"Петров\""_s, u"  два  пробела "_s};
    for (const QString &text : typed)
        EXPECT_EQ(markup_plain_text(text.toHtmlEscaped()), text);
}

} // namespace
} // namespace viloris
