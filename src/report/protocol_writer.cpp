#include "report/protocol_writer.h"

#include "catalogue/unicode_text.h"
#include "protocol/protocol_model.h"
#include "report/page_elements.h"
#include "report/pdf_output.h"
#include "report/report_fonts.h"

#include <QFileInfo>
#include <QSet>

#include <cmath>

namespace viloris {

namespace {

constexpr double REPORT_WIDTH_MM = 180;
constexpr double SAMPLE_COLUMN_MM = 42;

// The sample's name as printed (its hidden and undrawable characters as
// codes), then its cell texts, which are the program's own.
TableRow sample_row(const QStringList &texts)
{
    TableRow row;
    for (const QString &text : texts)
        row.append(row.isEmpty() ? printed_name(text) : text);
    return row;
}

Table protocol_table(const QList<TableRow> &data, const ProtocolSection &section)
{
    const int n = int(section.targets.size());
    return {data, get_data_table_style(n, PDFFONTNAME), protocol_column_widths(n), PROTOCOL_HEADER_ROWS};
}

QList<TableRow> fresh_header(const ProtocolSection &section, const QString &operator_name,
                             const QString &study_date)
{
    QList<TableRow> data;
    draw_table_header(data, printed_name(operator_name), study_date, section.targets);
    return data;
}

void close_table(ElementList &elements, const QList<TableRow> &data, const ProtocolSection &section)
{
    elements.append(protocol_table(data, section));
    draw_footer(elements);
}

// A section's samples cut into tables of 28, each with its own title block and
// footer. A table is closed only when a further sample follows, so 28 samples
// make one table and a section without samples still gets the header rows.
void append_section_tables(ElementList &elements, const ProtocolSection &section,
                           const QString &operator_name, const QString &study_date)
{
    draw_title(elements, section.research_set, section.targets);
    QList<TableRow> data = fresh_header(section, operator_name, study_date);
    int samples_in_table = 0;
    for (const QStringList &row : section.rows) {
        if (samples_in_table == MAX_SAMPLES_PER_TABLE) {
            close_table(elements, data, section);
            elements.append(PageBreak{});
            draw_title(elements, section.research_set, section.targets);
            data = fresh_header(section, operator_name, study_date);
            samples_in_table = 0;
        }
        data.append(sample_row(row));
        ++samples_in_table;
    }
    close_table(elements, data, section);
}

} // namespace

QList<double> protocol_column_widths(int num_targets)
{
    Q_ASSERT_X(num_targets >= 1, "protocol_column_widths", "a protocol table has at least one target column");
    const double target_width = std::floor(mm_to_points(REPORT_WIDTH_MM - SAMPLE_COLUMN_MM) / num_targets);
    QList<double> widths = {mm_to_points(SAMPLE_COLUMN_MM)};
    for (int i = 0; i < num_targets; ++i)
        widths.append(target_width);
    return widths;
}

ElementList build_result_document(const RunState &state, const QString &operator_name,
                                  const QString &study_date)
{
    ElementList elements;
    bool first_section = true;
    for (const ProtocolSection &section : protocol_sections(state)) {
        if (!first_section)
            elements.append(PageBreak{});
        first_section = false;
        append_section_tables(elements, section, operator_name, study_date);
    }
    return elements;
}

ElementList build_result_by_sample_document(const RunState &state, const QString &operator_name,
                                            const QString &study_date)
{
    ElementList elements;
    bool first_page = true;
    for (const ProtocolSection &section : protocol_sections(state)) {
        for (const QStringList &row : section.rows) {
            if (!first_page)
                elements.append(PageBreak{});
            first_page = false;
            draw_title(elements, section.research_set, section.targets);
            QList<TableRow> data = fresh_header(section, operator_name, study_date);
            data.append(sample_row(row));
            close_table(elements, data, section);
        }
    }
    return elements;
}

QStringList names_printed_with_codes(const RunState &state, const QString &operator_name)
{
    QStringList texts;
    const auto note = [&texts](const QString &who, const QString &name) {
        const QList<char32_t> codes = code_points_shown_as_codes(name, report_fonts_draw);
        if (codes.isEmpty())
            return;
        QStringList labels;
        for (const char32_t code : codes)
            labels.append(code_point_label(code));
        texts.append(u"%1 «%2»: символы %3 невидимы или их нет в шрифте протокола, в протоколе вместо них "
                     u"напечатаны их коды."_s.arg(who, printed_name(name), labels.join(u", "_s)));
    };
    note(u"Оператор"_s, operator_name);
    QSet<QString> seen;
    for (const ProtocolSection &section : protocol_sections(state)) {
        for (const QStringList &row : section.rows) {
            if (!seen.contains(row.front()))
                note(u"Образец"_s, row.front());
            seen.insert(row.front());
        }
    }
    return texts;
}

PdfInfoEntries protocol_information(const RunState &state, const QString &operator_name,
                                    const QString &study_date)
{
    // Names with their hidden characters as codes, as on the pages: a PDF
    // reader's properties must not show two names alike either, and the
    // XMP copy of these entries cannot hold a control character at all
    // (XML has no form for it), which would make the file no PDF/A.
    PdfInfoEntries information = {
        {"Subject", u"Оператор: %1; дата исследования: %2"_s.arg(visible_text(operator_name), study_date)}};
    if (const QByteArray sha256 = export_sha256(state); !sha256.isEmpty()) {
        information.append({"Keywords", export_trace_keywords(
                                            visible_text(QFileInfo(state.export_path).fileName()), sha256)});
    }
    return information;
}

Result<void> write_result_to_pdf(const RunState &state, const QString &path, const QString &operator_name,
                                 const QString &study_date, const std::optional<ArchiveAnchor> &anchor)
{
    return write_document_to_pdf(build_result_document(state, operator_name, study_date), path,
                                 protocol_information(state, operator_name, study_date), anchor);
}

Result<void> write_result_by_sample_to_pdf(const RunState &state, const QString &path,
                                           const QString &operator_name, const QString &study_date,
                                           const std::optional<ArchiveAnchor> &anchor)
{
    return write_document_to_pdf(build_result_by_sample_document(state, operator_name, study_date), path,
                                 protocol_information(state, operator_name, study_date), anchor);
}

} // namespace viloris
