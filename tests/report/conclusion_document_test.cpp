// The conclusion's element list, from interpretations built by hand so that
// what is checked here does not move with the knowledge base's texts: the
// order of the lines, the page breaks between samples, names as the
// protocols print them, every text printed as it stands, the closing lines.
// The written file is checked from the command line (golden text, PDF/A).

#include "report/conclusion_writer.h"
#include "report/markup_text.h"
#include "report/protocol_writer.h"
#include "report/report_fonts.h"
#include "report_fixtures.h"

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

GeneInterpretation determined_gene()
{
    GeneInterpretation gene;
    gene.gene = u"CYP2C19"_s;
    gene.variants = {
        {u"CYP2C19_2"_s, u"CYP2C19*2"_s, u"rs4244285"_s, u"c.681G>A"_s, u"*1/*2(GA)"_s, true,
         GenotypeCall::Heterozygote},
        {u"CYP2C19_17"_s, u"CYP2C19*17"_s, u"rs12248560"_s, u"c.-806C>T"_s, u"*1/*1(CC)"_s, true,
         GenotypeCall::Allele1},
    };
    gene.diplotype = u"*1/*2"_s;
    gene.phenotype = u"Intermediate Metabolizer"_s;
    gene.phenotype_ru = u"промежуточный метаболизатор"_s;
    gene.activity_score = 1.5;
    // Mark-up characters in a knowledge base's text are text.
    gene.text = u"Активность <i>снижена</i> & не более."_s;
    gene.drugs = {{u"clopidogrel"_s, u"клопидогрел"_s, u"Другой препарат."_s, u"CPIC 2022"_s, u"strong"_s},
                  {u"voriconazole"_s, u"вориконазол"_s, u"Стандартная доза."_s, u"FDA"_s, std::nullopt}};
    gene.limitations = {u"Только исследованные варианты."_s};
    return gene;
}

GeneInterpretation indeterminate_gene()
{
    GeneInterpretation gene;
    gene.gene = u"CES1"_s;
    gene.variants = {{u"CES1"_s, u"CES1 c(-33)a"_s, u"rs2244613"_s, u"c.1168-33A>C"_s,
                      u"мишень не прошла контроль качества"_s, false, std::nullopt}};
    gene.phenotype = u"Indeterminate"_s;
    gene.phenotype_ru = u"не определён"_s;
    gene.text = u"Генотип не определён."_s;
    gene.reason = u"Фенотип определить нельзя: нет результата."_s;
    return gene;
}

RunInterpretation interpretation_of(const QList<SampleInterpretation> &samples)
{
    RunInterpretation interpretation;
    interpretation.knowledge_base = u"1.2.3"_s;
    interpretation.knowledge_base_date = u"2027-01-04"_s;
    interpretation.method = u"Метод: ПЦР."_s;
    interpretation.review = u"Рассмотрит врач."_s;
    interpretation.limitations = {u"Фаза не определяется."_s};
    interpretation.samples = samples;
    return interpretation;
}

// The printed lines: each paragraph's text, a table cell's paragraph line
// by line; a page break is "<page>".
QStringList printed_lines(const ElementList &elements)
{
    QStringList lines;
    for (const ReportElement &element : elements) {
        if (const Paragraph *paragraph = std::get_if<Paragraph>(&element))
            lines += markup_plain_text(paragraph->markup).split(QChar(0x2028));
        else if (std::holds_alternative<PageBreak>(element))
            lines.append(u"<page>"_s);
        else if (const Table *table = std::get_if<Table>(&element)) {
            for (const TableRow &row : table->rows) {
                for (const TableCell &cell : row)
                    lines += markup_plain_text(std::get<Paragraph>(cell).markup).split(QChar(0x2028));
            }
        }
    }
    return lines;
}

const QStringList kTitle = {u"Заключение"_s, u"по результатам фармакогенетического исследования"_s};
const QString kSignature =
    u"Заключение рассмотрел и подписал врач: ______________________________    Дата: ______________"_s;
const QStringList kClosing = {u"Ограничения исследования:"_s,
                              u"– Фаза не определяется."_s,
                              u"Метод: ПЦР."_s,
                              u"База знаний: версия 1.2.3 от 2027-01-04."_s,
                              u"Рассмотрит врач."_s,
                              kSignature};

TEST(ConclusionDocument, ListsEachGeneThenTheClosingLinesOnePageRunPerSample)
{
    const ElementList elements = build_conclusion_document(
        interpretation_of({{u"S-1 <R&D>"_s, {determined_gene(), indeterminate_gene()}},
                           {u"S-2"_s, {indeterminate_gene()}}}),
        u"Иванова <А.А.>"_s, u"2026-12-01"_s);
    const QStringList first_sample = kTitle + QStringList{
                                                  u"Образец : S-1 <R&D>"_s,
                                                  u"Оператор : Иванова <А.А.>"_s,
                                                  u"Дата исследования : 2026-12-01"_s,
                                                  u"Ген CYP2C19 — образец S-1 <R&D>"_s,
                                                  u"Исследованные варианты:"_s,
                                                  u"CYP2C19*2 (rs4244285, c.681G>A): *1/*2(GA)"_s,
                                                  u"CYP2C19*17 (rs12248560, c.-806C>T): *1/*1(CC)"_s,
                                                  u"Диплотип: *1/*2"_s,
                                                  u"Фенотип: промежуточный метаболизатор (Intermediate "
                                                  u"Metabolizer); показатель активности: 1,5"_s,
                                                  u"Активность <i>снижена</i> & не более."_s,
                                                  u"Лекарственные препараты:"_s,
                                                  u"клопидогрел (clopidogrel): Другой препарат. Источник: "
                                                  u"CPIC 2022; сила рекомендации: сильная."_s,
                                                  u"вориконазол (voriconazole): Стандартная доза. Источник: "
                                                  u"FDA."_s,
                                                  u"Ограничения:"_s,
                                                  u"– Только исследованные варианты."_s,
                                              };
    const auto indeterminate = [](const QString &sample) -> QStringList {
        return {
            u"Ген CES1 — образец "_s + sample,
            u"Исследованные варианты:"_s,
            u"CES1 c(-33)a (rs2244613, c.1168-33A>C): мишень не прошла контроль качества"_s,
            u"Диплотип: не определён"_s,
            u"Фенотип: не определён (Indeterminate)"_s,
            u"Фенотип определить нельзя: нет результата."_s,
            u"Генотип не определён."_s,
        };
    };
    const QStringList second_sample = kTitle + QStringList{u"Образец : S-2"_s, u"Оператор : Иванова <А.А.>"_s,
                                                           u"Дата исследования : 2026-12-01"_s};
    EXPECT_EQ(printed_lines(elements), first_sample + indeterminate(u"S-1 <R&D>"_s) + kClosing +
                                           QStringList{u"<page>"_s} + second_sample +
                                           indeterminate(u"S-2"_s) + kClosing);
    // Each gene is one table of one row and one cell, which the layout keeps
    // on one page.
    qsizetype tables = 0;
    for (const ReportElement &element : elements) {
        if (const Table *table = std::get_if<Table>(&element)) {
            ++tables;
            EXPECT_EQ(table->rows.size(), 1);
            EXPECT_EQ(table->rows.value(0).size(), 1);
        }
    }
    EXPECT_EQ(tables, 3);
    // The page break stands between the samples only.
    EXPECT_FALSE(std::holds_alternative<PageBreak>(elements.front()));
    EXPECT_FALSE(std::holds_alternative<PageBreak>(elements.back()));
}

// A hidden character and one the report faces cannot draw print as their
// codes, as on the protocols; the operator's too.
TEST(ConclusionDocument, NamesPrintAsTheProtocolsPrintThem)
{
    const QString sample = u"S\u200B1 \U0001F600"_s;
    const QString operator_name = u"Иванова\u00AD"_s;
    const QStringList lines = printed_lines(build_conclusion_document(
        interpretation_of({{sample, {indeterminate_gene()}}}), operator_name, u"2026-12-01"_s));
    EXPECT_EQ(lines.value(2), u"Образец : S‹U+200B›1 ‹U+1F600›"_s);
    EXPECT_EQ(lines.value(3), u"Оператор : Иванова‹U+00AD›"_s);
    // Exactly as the protocols print the same names.
    EXPECT_EQ(lines.value(2), u"Образец : "_s + printed_name(sample));
}

TEST(ConclusionDocument, ARunWithoutSamplesGivesOnePageWithTheTitleAndClosingLines)
{
    const ElementList elements = build_conclusion_document(interpretation_of({}), u"А"_s, u"2026-12-01"_s);
    EXPECT_EQ(printed_lines(elements),
              (kTitle + QStringList{u"Оператор : А"_s, u"Дата исследования : 2026-12-01"_s} + kClosing));
}

// The body style is the conclusion's own: the protocols of a run never set
// a paragraph in it.
TEST(ConclusionDocument, TheBodyStyleIsNeverInAProtocol)
{
    RunState state = test::RunBuilder()
                         .target(CYP2C19_2)
                         .target(F2_G97A)
                         .samples({u"S-1"_s, u"S-2"_s}, {CYP2C19_2, F2_G97A}, GenotypeCall::Heterozygote)
                         .state();
    state.LAST_ERROR = SUCCESS;
    const auto body_paragraphs = [](const ElementList &elements) {
        qsizetype count = 0;
        for (const ReportElement &element : elements) {
            const Paragraph *paragraph = std::get_if<Paragraph>(&element);
            count += paragraph && paragraph->style == ParagraphStyle::Body ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(body_paragraphs(build_result_document(state, u"А"_s, u"2026-12-01"_s)), 0);
    EXPECT_EQ(body_paragraphs(build_result_by_sample_document(state, u"А"_s, u"2026-12-01"_s)), 0);
    const RunInterpretation interpretation = interpret_run(state);
    ASSERT_EQ(interpretation.samples.size(), 2);
    EXPECT_GT(body_paragraphs(build_conclusion_document(interpretation, u"А"_s, u"2026-12-01"_s)), 0);
}

TEST(ConclusionDocument, StrengthsReadInRussian)
{
    const QList<std::pair<QString, QString>> cases = {
        {u"strong"_s, u"сильная"_s},
        {u"moderate"_s, u"умеренная"_s},
        {u"optional"_s, u"факультативная"_s},
        // A grade the knowledge base may add later prints as it stands.
        {u"provisional"_s, u"provisional"_s},
    };
    for (const auto &[strength, russian] : cases)
        EXPECT_EQ(strength_in_russian(strength), russian) << strength.toStdString();
}

} // namespace
} // namespace viloris
