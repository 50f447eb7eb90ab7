#pragma once

// Hand-built runs and small readers of protocol element lists, shared by the
// report tests.

#include "catalogue/assay_catalogue.h"
#include "catalogue/run_state.h"
#include "report/document_render.h"
#include "report/report_document.h"

#include <QStringList>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace viloris::test {

using namespace Qt::Literals::StringLiterals;

// Canonical target keys the report tests use (the CES1 key with Cyrillic Es and A).
inline const QString C19_2 = u"CYP2C19*2"_s;
inline const QString C19_3 = u"CYP2C19*3"_s;
inline const QString C19_17 = u"CYP2C19*17"_s;
inline const QString CES1_KEY = u"CES1\u042133\u0410"_s;
inline const QString SLCO_KEY = u"SLCO1B1T521C"_s;

// Test names of a parameter table: each row's `name`.
struct CaseName {
    template <typename Case> std::string operator()(const testing::TestParamInfo<Case> &row) const
    {
        return row.param.name;
    }
};

// Sample names as a laboratory writes them, surname, given name, patronymic
// and year of birth: "Смирнова Анна Петровна 1950", "Кузнецова Мария
// Ивановна 1951", ... All differ, and nearly all wrap onto a second line in
// the 42 mm sample column.
inline QStringList realistic_names(int count)
{
    const QStringList surnames = {u"Смирнова"_s, u"Кузнецова"_s, u"Попова"_s,    u"Васильева"_s,
                                  u"Петрова"_s,  u"Соколова"_s,  u"Михайлова"_s, u"Новикова"_s,
                                  u"Фёдорова"_s, u"Морозова"_s};
    const QStringList given = {u"Анна"_s,    u"Мария"_s,   u"Елена"_s, u"Ольга"_s,
                               u"Татьяна"_s, u"Наталья"_s, u"Ирина"_s, u"Светлана"_s};
    const QStringList patronymics = {u"Петровна"_s,      u"Ивановна"_s,     u"Сергеевна"_s,
                                     u"Александровна"_s, u"Владимировна"_s, u"Николаевна"_s};
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(u"%1 %2 %3 %4"_s.arg(surnames[i % 10], given[i % 8], patronymics[i % 6]).arg(1950 + i));
    return names;
}

// Names with a double-barrelled surname, which wrap onto three or four lines.
inline QStringList double_barrelled_names(int count)
{
    QStringList names;
    for (const QString &name : realistic_names(count))
        names.append(u"Константинопольская-Преображенская "_s + name.section(u' ', 1));
    return names;
}

// A run state filled the way the load and control analysis leave it.
class RunBuilder {
public:
    // A target met in the export, with its status after control analysis.
    RunBuilder &target(const QString &key, int status = TARGET_SUCCESS)
    {
        state_.target_results_success_dict[key] = status;
        state_.target_set.insert(key);
        state_.loaded_research_sets.insert(targets_by_set_dict().value(key));
        return *this;
    }

    RunBuilder &calls(const QString &sample, const QString &target, const QStringList &calls)
    {
        state_.total_sample_dict[sample][target] = calls;
        return *this;
    }

    // Samples "S01", "S02", ... each with one call for the target.
    RunBuilder &numbered_samples(int count, const QString &target, const QString &call)
    {
        for (int i = 1; i <= count; ++i)
            calls(u"S%1"_s.arg(i, 2, 10, QChar(u'0')), target, {call});
        return *this;
    }

    RunBuilder &control(const QString &name, const QString &target, const QStringList &calls)
    {
        state_.total_qc_sample_dict[name][target] = calls;
        return *this;
    }

    // Each sample with one call for each of the targets.
    RunBuilder &samples(const QStringList &names, const QStringList &targets, const QString &call)
    {
        for (const QString &name : names) {
            for (const QString &target : targets)
                calls(name, target, {call});
        }
        return *this;
    }

    const RunState &state() const { return state_; }

private:
    RunState state_;
};

// The text of a cell: a paragraph's mark-up or the plain text.
inline QString cell_text(const TableCell &cell)
{
    if (const Paragraph *paragraph = std::get_if<Paragraph>(&cell))
        return paragraph->markup;
    return std::get<QString>(cell);
}

inline QStringList row_texts(const TableRow &row)
{
    QStringList texts;
    for (const TableCell &cell : row)
        texts.append(cell_text(cell));
    return texts;
}

inline QList<Table> tables_of(const ElementList &el)
{
    QList<Table> tables;
    for (const ReportElement &element : el) {
        if (const Table *table = std::get_if<Table>(&element))
            tables.append(*table);
    }
    return tables;
}

// The sample names of a protocol table (the rows after the eight header rows).
inline QStringList table_samples(const Table &table)
{
    QStringList samples;
    for (qsizetype r = 8; r < table.rows.size(); ++r)
        samples.append(cell_text(table.rows[r][0]));
    return samples;
}

// The page structure of an element list, one word per landmark: "title"
// (the "Протокол" paragraph), "table:<sample names joined by ,>", "footer"
// (the footer paragraph), "break". Spaces and the title text are left out.
inline QStringList outline(const ElementList &el)
{
    QStringList words;
    for (const ReportElement &element : el) {
        if (const Paragraph *paragraph = std::get_if<Paragraph>(&element)) {
            if (paragraph->style == ParagraphStyle::Footer)
                words.append(u"footer"_s);
            else if (paragraph->markup == u"Протокол")
                words.append(u"title"_s);
        } else if (const Table *table = std::get_if<Table>(&element)) {
            words.append(u"table:"_s + table_samples(*table).join(u','));
        } else if (std::holds_alternative<PageBreak>(element)) {
            words.append(u"break"_s);
        }
    }
    return words;
}

// The title text of the first title block.
inline QString first_title(const ElementList &el)
{
    for (qsizetype i = 0; i + 2 < el.size(); ++i) {
        const Paragraph *paragraph = std::get_if<Paragraph>(&el[i]);
        if (paragraph && paragraph->markup == u"Протокол")
            return std::get<Paragraph>(el[i + 2]).markup;
    }
    return {};
}

} // namespace viloris::test
