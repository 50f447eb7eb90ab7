#pragma once

// Sample names that wrap and small readers of protocol element lists and of
// laid-out documents, shared by the report tests; the hand-built runs come
// from the protocol tests.

#include "protocol/run_builder.h"
#include "report/report_document.h"

#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace viloris::test {

using namespace Qt::Literals::StringLiterals;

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
        names.append(u"%1 %2 %3 %4"_s.arg(surnames[i % 10], given[i % 8], patronymics[i % 6],
                                          QString::number(1950 + i)));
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

inline QList<Table> tables_of(const ElementList &elements)
{
    QList<Table> tables;
    for (const ReportElement &element : elements) {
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
inline QStringList outline(const ElementList &elements)
{
    QStringList words;
    for (const ReportElement &element : elements) {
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
inline QString first_title(const ElementList &elements)
{
    for (qsizetype i = 0; i + 2 < elements.size(); ++i) {
        const Paragraph *paragraph = std::get_if<Paragraph>(&elements[i]);
        if (paragraph && paragraph->markup == u"Протокол")
            return std::get<Paragraph>(elements[i + 2]).markup;
    }
    return {};
}

// The tables of a laid-out document, in document order.
inline QList<QTextTable *> tables_in(const QTextDocument &document)
{
    QList<QTextTable *> tables;
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            tables.append(table);
    }
    return tables;
}

// The text of a cell as it prints (line breaks as U+2028).
inline QString cell_text(const QTextTable &table, int row, int column)
{
    const QTextTableCell cell = table.cellAt(row, column);
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

} // namespace viloris::test
