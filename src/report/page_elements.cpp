/*
 * Builds the parts of a protocol that surround its results: the title block, the header rows of
 * the table with their style commands, and the footer. The draw functions append to the list they
 * are given, so the order of the calls is the order in print. The header rows and
 * get_data_table_style share the fixed row numbers 0 to 7, so a row added, dropped or moved in one
 * needs the same change in the other. Title wording comes from templates chosen by research set
 * and, for some sets, by the targets that passed.
 */
#include "report/page_elements.h"

#include "catalogue/assay_catalogue.h"

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// Keys of the variant tables in titles_for_report_by_sets. F2_GENE and F5_GENE are also compared
// with the gene names from targets_gene_dict, so they must match those exactly.
const QString MANY = u"MANY"_s;
const QString SINGLE = u"SINGLE"_s;
const QString M_SINGLE = u"M-SINGLE"_s;
const QString F2_GENE = u"F2"_s;
const QString F5_GENE = u"F5"_s;

QStringList target_display_names(const QStringList &targets)
{
    QStringList names;
    for (const QString &target : targets)
        names.append(targets_name_for_pdf_report().value(target));
    return names;
}

QStringList target_genes(const QStringList &targets)
{
    QStringList genes;
    // One gene per target, repeats included; title_text removes the repeats where they matter.
    for (const QString &target : targets)
        genes.append(targets_gene_dict().value(target));
    return genes;
}

QString variant_text(const QString &research_set, const QString &variant)
{
    // std::get throws when the set's entry is a plain string, so call this only for sets that have
    // a table of variants. A variant missing from that table gives an empty title.
    return std::get<QHash<QString, QString>>(titles_for_report_by_sets().value(research_set)).value(variant);
}

// The title mark-up of a research set for its passing targets.
QString title_text(const QString &research_set, const QStringList &success_targets)
{
    // value() returns a copy; binding it to a const reference keeps it alive while `single` points
    // into it.
    const TitleTemplate &entry = titles_for_report_by_sets().value(research_set);
    if (const QString *single = std::get_if<QString>(&entry))
        return *single;

    const QString names = target_display_names(success_targets).join(u", "_s);
    QStringList genes = target_genes(success_targets);
    if (research_set == F2F5) {
        // Both genes present take the combined title. Otherwise F2 decides, and a list without F2
        // gets the F5 title.
        if (genes.contains(F2_GENE) && genes.contains(F5_GENE))
            return variant_text(research_set, F2F5);
        return variant_text(research_set, genes.contains(F2_GENE) ? F2_GENE : F5_GENE);
    }
    const bool many = success_targets.size() > 1;
    if (research_set == CYP2C19)
        return variant_text(research_set, many ? MANY : SINGLE).arg(names);

    // VKORC: CYP2C9*2 and CYP2C9*3 share a gene; the title names each gene
    // once, and several variants of one gene read "в гене", not "в генах".
    genes.removeDuplicates();
    // Two targets of one gene leave a single entry in `genes` and take M_SINGLE; three targets
    // over two genes take MANY.
    const QString variant = !many ? SINGLE : genes.size() == 1 ? M_SINGLE : MANY;
    // Passing both values in one arg() call fills %1 and %2 in a single pass, so a "%" in a target
    // name is not taken for a place marker.
    return variant_text(research_set, variant).arg(names, genes.join(u", "_s));
}

QString quality_control_line(const QStringList &success_targets)
{
    return u"Контроль качества ПЦР пройден по Мишени: "_s +
           target_display_names(success_targets).join(u", "_s);
}

// Corners are given column first and both belong to the span: span(0, 5, 0, 7) joins three rows of
// column 0.
TableStyleCommand span(int c0, int r0, int c1, int r1)
{
    return {TableStyleOp::Span, {c0, r0}, {c1, r1}, 0, {}, {}};
}

} // namespace

const QHash<QString, TitleTemplate> &titles_for_report_by_sets()
{
    // The SLCO text begins with a Cyrillic "с" (U+0441), and its ">" stands
    // bare in the mark-up; the reader prints it as ">". The "c" of
    // "c(-33)a" is Latin.
    static const QHash<QString, TitleTemplate> titles = {
        {SLCO, u"анализа полиморфизма <i>\u0441.521T>C</i> в гене человека <i>SLCO1B1</i>"_s},
        {CYP2C19,
         QHash<QString, QString>{
             {MANY, u"анализа аллельных вариантов <i>%1</i> в гене человека <i>CYP2C19</i>"_s},
             {SINGLE, u"анализа аллельного варианта <i>%1</i> в гене человека <i>CYP2C19</i>"_s},
         }},
        {CES1, u"анализа полиморфизма <i>c(-33)a</i> в гене человека <i>CES1</i>"_s},
        {F2F5,
         QHash<QString, QString>{
             {F2F5,
              u"анализа полиморфизмов <i>G97A</i> в гене человека <i>F2</i> и <i>G1601A</i> в гене человека "
              u"<i>F5</i>"_s},
             {F2_GENE, u"анализа полиморфизма <i>G97A</i> в гене человека <i>F2</i>"_s},
             {F5_GENE, u"анализа полиморфизма <i>G1601A</i> в гене человека <i>F5</i>"_s},
         }},
        {VKORC,
         QHash<QString, QString>{
             {MANY, u"анализа аллельных вариантов <i>%1</i> в генах человека <i>%2</i>"_s},
             {SINGLE, u"анализа аллельного варианта <i>%1</i> в гене человека <i>%2</i>"_s},
             {M_SINGLE, u"анализа аллельных вариантов <i>%1</i> в гене человека <i>%2</i>"_s},
         }},
    };
    return titles;
}

void draw_title(ElementList &elements, const QString &research_set, const QStringList &success_targets)
{
    // The title wording depends on the passing targets, and Q_ASSERT_X does nothing in ordinary
    // release builds, so callers must keep this rule themselves.
    Q_ASSERT_X(!success_targets.isEmpty(), "draw_title", "a title block needs at least one passing target");
    elements.append(Paragraph{u"Протокол"_s, ParagraphStyle::Title});
    elements.append(VerticalSpace{mm_to_points(2)});
    elements.append(Paragraph{title_text(research_set, success_targets), ParagraphStyle::Title});
    elements.append(VerticalSpace{mm_to_points(10)});
}

QList<QStringList> get_data_header(const QString &operator_name, const QString &study_date,
                                   const QStringList &success_targets)
{
    // Header cells are mark-up; escaping keeps a name such as "Smith <lab>"
    // or "R&D" printing as typed instead of being read as tags.
    QStringList target_row = {QString()};
    // The empty first cell stands under the sample heading, which puts each target name in its own
    // column from 1 on.
    target_row.append(target_display_names(success_targets));
    return {
        {u"Оператор :"_s, operator_name.toHtmlEscaped()},
        {u"Дата исследования :"_s, study_date.toHtmlEscaped()},
        {quality_control_line(success_targets), QString()},
        {QString(), QString()},
        {u" <br />Результаты исследования:"_s, QString()},
        {u"Образец"_s, u"Мишень"_s},
        target_row,
        {QString(), u"Определяемый генотип"_s},
    };
}

// Appends to `data`, which must still be empty: the style commands count the header rows from row
// 0.
void draw_table_header(QList<TableRow> &data, const QString &operator_name, const QString &study_date,
                       const QStringList &success_targets)
{
    const qsizetype width = 1 + success_targets.size();
    for (QStringList texts : get_data_header(operator_name, study_date, success_targets)) {
        // With three targets the width is 4, so the two-cell operator row gets two empty cells.
        // Full rows matter because spans refer to cells by column, and FlowLayout does not support
        // a short row.
        while (texts.size() < width)
            texts.append(QString());
        TableRow row;
        for (const QString &text : texts)
            row.append(Paragraph{text, ParagraphStyle::HeaderCell});
        data.append(row);
    }
}

QList<TableStyleCommand> get_data_table_style(int num_targets, const QString &fontname)
{
    // Column 0 holds the labels and columns 1 to n the targets. With n = 3 the operator name runs
    // over columns 1 to 3, and the quality control line over 0 to 3. Row 6 has no span across the
    // targets, so their names stay apart.
    const int n = num_targets;
    return {
        span(1, 0, n, 0),
        span(1, 1, n, 1),
        span(0, 2, n, 2),
        span(0, 3, n, 3),
        span(0, 4, n, 4),
        {TableStyleOp::Grid, {0, 5}, {-1, -1}, 0.5, {}, {}},
        span(0, 5, 0, 7),
        span(1, 5, n, 5),
        span(1, 7, n, 7),
        {TableStyleOp::Font, {0, 0}, {-1, -1}, 0, fontname, {}},
        {TableStyleOp::VerticalAlign, {0, 0}, {0, 3}, 0, {}, Qt::AlignTop},
    };
}

void draw_footer(ElementList &elements)
{
    // The gap comes first, to set the note off from whatever was appended before it.
    elements.append(VerticalSpace{mm_to_points(5)});
    elements.append(
        Paragraph{u"Если в образцах ОКВ (отрицательный контрольный образец выделения) определен генотип, то "
                  u"результаты генотипирования исследуемых образцов недействительны из-за контаминации ОКВ, "
                  u"произошедшей во время выделения ДНК."_s,
                  ParagraphStyle::Footer});
}

} // namespace viloris
