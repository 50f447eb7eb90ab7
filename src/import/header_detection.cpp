#include "import/header_detection.h"

#include "catalogue/unicode_text.h"

#include <QStringTokenizer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

constexpr qsizetype MIN_HEADER_CELLS = DATA_FIELD_COUNT;

qsizetype &position_ref(DataFieldPositions &positions, DataField field)
{
    return positions[static_cast<std::size_t>(field)];
}

bool all_located(const DataFieldPositions &positions)
{
    return std::all_of(positions.begin(), positions.end(), [](qsizetype p) { return p >= 0; });
}

// The markers and aliases in the form cleaned cells are compared with,
// built once: the search may clean millions of cells of a wrong file.
const QStringList &upper_markers()
{
    static const QStringList upper = [] {
        QStringList list;
        for (const QString &marker : header_markers())
            list.append(to_upper(marker));
        return list;
    }();
    return upper;
}

const QList<std::pair<QString, DataField>> &upper_aliases()
{
    static const QList<std::pair<QString, DataField>> upper = [] {
        QList<std::pair<QString, DataField>> list;
        for (const auto &[alias, field] : data_fields_dict())
            list.append({to_upper(alias), field});
        return list;
    }();
    return upper;
}

bool is_marker(const QString &cleaned)
{
    return upper_markers().contains(cleaned);
}

std::optional<DataField> field_of_alias(const QString &cleaned)
{
    for (const auto &[alias, field] : upper_aliases()) {
        if (cleaned == alias)
            return field;
    }
    return std::nullopt;
}

// The cells are walked lazily rather than collected: a line of a wrongly
// chosen file may hold millions of delimiters, and only the count, the
// markers and the aliases matter here.
auto cells_of(QStringView line, QChar delimiter)
{
    return QStringTokenizer(line, delimiter, Qt::KeepEmptyParts);
}

bool holds_marker(QStringView line, QChar delimiter)
{
    for (const QStringView cell : cells_of(line, delimiter)) {
        if (is_marker(clean_header_cell(cell)))
            return true;
    }
    return false;
}

// The program of a header line (it holds a marker).
ExportFormat format_of_header(QStringView line, QChar delimiter)
{
    bool reporter = false;
    for (const QStringView cell : cells_of(line, delimiter)) {
        const QString cleaned = clean_header_cell(cell);
        if (cleaned == upper_markers().at(2))
            return ExportFormat::Cfx96Russian;
        reporter = reporter || cleaned == upper_markers().at(0);
    }
    return reporter ? ExportFormat::Abi7500 : ExportFormat::Cfx96English;
}

} // namespace

const QList<std::pair<QString, DataField>> &data_fields_dict()
{
    // clang-format off
    static const QList<std::pair<QString, DataField>> table = {
        {u"Well"_s, DataField::id},
        {u"Лунка"_s, DataField::id},
        {u"Fluor"_s, DataField::dyeId},
        {u"Reporter"_s, DataField::dyeId},
        {u"Флуор"_s, DataField::dyeId},
        {u"SampleName"_s, DataField::sample},
        {u"Sample"_s, DataField::sample},
        {u"Проба"_s, DataField::sample},
        {u"TargetName"_s, DataField::tar},
        {u"Target"_s, DataField::tar},
        {u"Мишень"_s, DataField::tar},
        {u"Cq"_s, DataField::cq},
        {u"C\u0442"_s, DataField::cq}, // Latin C, Cyrillic small te
        {u"C\u00D1"_s, DataField::cq}, // Latin C, Latin capital N with tilde
        {u"C\u0421"_s, DataField::cq}, // Latin C, Cyrillic capital Es
        {u"EndRFU"_s, DataField::rfu},
        {u"КонечныеОЕФ"_s, DataField::rfu},
    };
    // clang-format on
    return table;
}

const QStringList &header_markers()
{
    static const QStringList markers = {u"Reporter"_s, u"Fluor"_s, u"Лунка"_s};
    return markers;
}

const QStringList &data_fields_for_report_dict()
{
    static const QStringList names = {
        u"\"Лунка\" (Well)"_s,
        u"\"Флуорофор\" (Fluorophore/Reporter)"_s,
        u"\"Имя пробы\" (Sample Name)"_s,
        u"\"Имя мишени\" (Target Name)"_s,
        u"\"Cq\"/\"Cт\""_s,
        u"\"Конечные ОЕФ\" (End RFU)"_s,
    };
    return names;
}

QString clean_header_cell(QStringView cell)
{
    // keep_alphanumerics drops the underscore along with every other
    // character that is no letter or digit.
    return to_upper(keep_alphanumerics(cell));
}

StatusEvent missing_fields_event()
{
    StatusEvent event;
    event.error = DATA_FIELD_ERROR;
    event.value = data_fields_for_report_dict().join(u", "_s);
    return event;
}

QString export_format_name(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Abi7500:
        return u"Applied Biosystems 7500"_s;
    case ExportFormat::Cfx96English:
        return u"Bio-Rad CFX96 (English)"_s;
    case ExportFormat::Cfx96Russian:
        return u"Bio-Rad CFX96 (русский)"_s;
    }
    Q_UNREACHABLE();
}

HeaderSearchResult find_header(ExportLines &lines, QChar delimiter)
{
    HeaderSearchResult result;
    while (const std::optional<QStringView> view = lines.next_line_view()) {
        // Vertical tabs go before anything else, so that they never split
        // or spoil a cell. (The line end is not part of the line; cleaning
        // would drop it from the last cell anyway.)
        QString line = view->toString();
        line.remove(QChar(u'\v'));
        // A plain split, no quoting rules; a line of too few cells is no header.
        const qsizetype cell_count = line.count(delimiter) + 1;
        if (cell_count < MIN_HEADER_CELLS)
            continue;
        // Only a line whose cleaned cells hold a marker is a candidate.
        if (!holds_marker(line, delimiter))
            continue;
        // Left to right, so the rightmost alias of a field wins. Positions
        // from earlier candidate lines stay unless this line locates the
        // field again.
        qsizetype index = 0;
        for (const QStringView cell : cells_of(line, delimiter)) {
            if (const std::optional<DataField> field = field_of_alias(clean_header_cell(cell)))
                position_ref(result.data_fields_position_dict, *field) = index;
            ++index;
        }
        // A field still missing: a later candidate line may supply it.
        if (!all_located(result.data_fields_position_dict))
            continue;
        // Every field located: this line is the header.
        result.found = true;
        result.format = format_of_header(line, delimiter);
        result.HOW_MUCH_FIELDS = cell_count;
        return result;
    }
    return result;
}

} // namespace viloris
