#include "report/conclusion_writer.h"

#include "report/pdf_output.h"
#include "report/protocol_writer.h"
#include "report/report_fonts.h"

namespace viloris {

namespace {

// The printable width of a page (pdf_output.h).
constexpr double REPORT_WIDTH_MM = 180;

const QString TITLE_LINE = u"по результатам фармакогенетического исследования"_s;
const QString SAMPLE_LABEL = u"Образец : "_s;
const QString OPERATOR_LABEL = u"Оператор : "_s;
const QString DATE_LABEL = u"Дата исследования : "_s;
// Gene, sample: a page that continues a sample's conclusion names it too.
const QString GENE_HEADING = u"Ген <i>%1</i> — образец %2"_s;
const QString VARIANTS_HEADING = u"Исследованные варианты:"_s;
// Name, rsID, change, call.
const QString VARIANT_LINE = u"<i>%1</i> (%2, %3): %4"_s;
const QString DIPLOTYPE_LINE = u"Диплотип: %1"_s;
const QString NO_DIPLOTYPE = u"не определён"_s;
// Russian, English.
const QString PHENOTYPE_LINE = u"Фенотип: %1 (%2)"_s;
const QString ACTIVITY_SCORE = u"; показатель активности: %1"_s;
const QString DRUGS_HEADING = u"Лекарственные препараты:"_s;
// Russian name, English name, text.
const QString DRUG_LINE = u"<i>%1</i> (%2): %3"_s;
const QString DRUG_SOURCE = u"Источник: %1."_s;
const QString DRUG_SOURCE_AND_STRENGTH = u"Источник: %1; сила рекомендации: %2."_s;
const QString LIMITATIONS_HEADING = u"Ограничения:"_s;
const QString LIMITATION_LINE = u"– %1"_s;
const QString LIMITATIONS_FOR_EVERY_GENE = u"Ограничения исследования:"_s;
const QString KNOWLEDGE_BASE_LINE = u"База знаний: версия %1 от %2."_s;
const QString SIGNATURE_LINE =
    u"Заключение рассмотрел и подписал врач: ______________________________    Дата: ______________"_s;

// A text of the interpretation or the knowledge base, printed as it stands.
QString plain(const QString &text)
{
    return text.toHtmlEscaped();
}

void title_block(ElementList &elements)
{
    elements.append(Paragraph{CONCLUSION_PDF_TITLE, ParagraphStyle::Title});
    elements.append(VerticalSpace{mm_to_points(2)});
    elements.append(Paragraph{TITLE_LINE, ParagraphStyle::Title});
    elements.append(VerticalSpace{mm_to_points(10)});
}

void body(ElementList &elements, const QString &markup)
{
    elements.append(Paragraph{markup, ParagraphStyle::Body});
}

void heading(ElementList &elements, const QString &markup)
{
    elements.append(Paragraph{markup, ParagraphStyle::HeaderCell});
}

void header_lines(ElementList &elements, const std::optional<QString> &sample, const QString &operator_name,
                  const QString &study_date)
{
    if (sample)
        heading(elements, SAMPLE_LABEL + plain(printed_name(*sample)));
    heading(elements, OPERATOR_LABEL + plain(printed_name(operator_name)));
    heading(elements, DATE_LABEL + plain(study_date));
    elements.append(VerticalSpace{mm_to_points(6)});
}

// "1,5": the decimal comma of a Russian text.
QString activity_score_text(double score)
{
    return QString::number(score, 'g', 3).replace(u'.', u',');
}

// A gene's lines as one cell of a table of one row without lines: the
// layout never splits a row over two pages while it fits on one
// (pagination.h), so a gene's heading never stands alone at the foot of a
// page, apart from its variants and drugs. Qt's text documents know no
// "keep with next" for paragraphs.
void gene_section(ElementList &elements, const GeneInterpretation &gene, const QString &sample)
{
    QStringList lines = {GENE_HEADING.arg(plain(gene.gene), plain(printed_name(sample))), VARIANTS_HEADING};
    for (const TestedVariant &variant : gene.variants)
        lines.append(VARIANT_LINE.arg(plain(variant.name), plain(variant.rsid), plain(variant.change),
                                      plain(variant.call)));
    lines.append(DIPLOTYPE_LINE.arg(gene.diplotype ? plain(*gene.diplotype) : NO_DIPLOTYPE));
    QString phenotype = PHENOTYPE_LINE.arg(plain(gene.phenotype_ru), plain(gene.phenotype));
    if (gene.activity_score)
        phenotype += ACTIVITY_SCORE.arg(activity_score_text(*gene.activity_score));
    lines.append(phenotype);
    if (gene.reason)
        lines.append(plain(*gene.reason));
    lines.append(plain(gene.text));
    if (!gene.drugs.isEmpty())
        lines.append(DRUGS_HEADING);
    for (const DrugImplication &drug : gene.drugs) {
        const QString source =
            drug.strength
                ? DRUG_SOURCE_AND_STRENGTH.arg(plain(drug.source), plain(strength_in_russian(*drug.strength)))
                : DRUG_SOURCE.arg(plain(drug.source));
        lines.append(DRUG_LINE.arg(plain(drug.drug_ru), plain(drug.drug), plain(drug.text)) + u' ' + source);
    }
    if (!gene.limitations.isEmpty())
        lines.append(LIMITATIONS_HEADING);
    for (const QString &limitation : gene.limitations)
        lines.append(LIMITATION_LINE.arg(plain(limitation)));
    Table table;
    table.rows = {{Paragraph{lines.join(u"<br />"_s), ParagraphStyle::Body}}};
    table.column_widths = {mm_to_points(REPORT_WIDTH_MM)};
    elements.append(table);
    elements.append(VerticalSpace{mm_to_points(3)});
}

void closing_lines(ElementList &elements, const RunInterpretation &interpretation)
{
    if (!interpretation.limitations.isEmpty()) {
        QStringList lines = {LIMITATIONS_FOR_EVERY_GENE};
        for (const QString &limitation : interpretation.limitations)
            lines.append(LIMITATION_LINE.arg(plain(limitation)));
        body(elements, lines.join(u"<br />"_s));
        elements.append(VerticalSpace{mm_to_points(2)});
    }
    body(elements, plain(interpretation.method));
    body(elements, KNOWLEDGE_BASE_LINE.arg(plain(interpretation.knowledge_base),
                                           plain(interpretation.knowledge_base_date)));
    elements.append(VerticalSpace{mm_to_points(2)});
    body(elements, plain(interpretation.review));
    elements.append(VerticalSpace{mm_to_points(10)});
    heading(elements, SIGNATURE_LINE);
}

} // namespace

QString strength_in_russian(const QString &strength)
{
    if (strength == u"strong"_s)
        return u"сильная"_s;
    if (strength == u"moderate"_s)
        return u"умеренная"_s;
    if (strength == u"optional"_s)
        return u"факультативная"_s;
    return strength;
}

ElementList build_conclusion_document(const RunInterpretation &interpretation, const QString &operator_name,
                                      const QString &study_date)
{
    ElementList elements;
    if (interpretation.samples.isEmpty()) {
        title_block(elements);
        header_lines(elements, std::nullopt, operator_name, study_date);
        closing_lines(elements, interpretation);
        return elements;
    }
    for (const SampleInterpretation &sample : interpretation.samples) {
        if (!elements.isEmpty())
            elements.append(PageBreak{});
        title_block(elements);
        header_lines(elements, sample.sample, operator_name, study_date);
        for (const GeneInterpretation &gene : sample.genes)
            gene_section(elements, gene, sample.sample);
        closing_lines(elements, interpretation);
    }
    return elements;
}

Result<void> write_conclusion_to_pdf(const RunState &state, const QString &path, const QString &operator_name,
                                     const QString &study_date, const std::optional<ArchiveAnchor> &anchor)
{
    return write_document_to_pdf(build_conclusion_document(interpret_run(state), operator_name, study_date),
                                 path, protocol_information(state, operator_name, study_date), anchor,
                                 CONCLUSION_PDF_TITLE);
}

} // namespace viloris
