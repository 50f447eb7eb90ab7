#pragma once

// Finding the header line of an instrument export. Other lines (run
// information, the 7500's "*" preamble, a "[Results]" title) may stand
// before it, and the three supported instrument programs name their columns
// differently.

#include "catalogue/run_state.h"
#include "import/text_decoding.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

namespace viloris {

// The six columns the reader uses, by field id.
enum class DataField {
    id,     // well position
    dyeId,  // fluorescence channel of the row
    sample, // sample name
    tar,    // target name
    cq,     // threshold cycle
    rfu,    // end-point fluorescence
};
inline constexpr int DATA_FIELD_COUNT = 6;

// data_fields_position_dict: field -> zero-based cell index, -1 while not
// located.
using DataFieldPositions = std::array<qsizetype, DATA_FIELD_COUNT>;
inline qsizetype position_of(const DataFieldPositions &positions, DataField field)
{
    return positions[static_cast<std::size_t>(field)];
}

// data_fields_dict: column-name alias -> field, aliases as written. A
// cleaned header cell matches an alias when it equals the alias in upper
// case. Three Cq aliases mix scripts ("Cт", "CÑ", "CС"); the Latin "CT" is
// no alias.
const QList<std::pair<QString, DataField>> &data_fields_dict();

// The dye column names of the 7500 and the English CFX96 and the well column
// name of the Russian CFX96: only a line holding one of them can be the
// header.
const QStringList &header_markers();

// data_fields_for_report_dict: the six column descriptions the missing-fields
// message lists, in message order.
const QStringList &data_fields_for_report_dict();

// A header cell as it is compared: Unicode letters and digits only
// (underscores, spaces, quotation marks, a byte-order mark and the line end
// removed), in upper case.
QString clean_header_cell(QStringView cell);

// The instrument program that wrote an export, as its header line tells:
// the 7500's dye column "Reporter", the English CFX96's "Fluor", the Russian
// CFX96's well column "Лунка".
enum class ExportFormat { Abi7500, Cfx96English, Cfx96Russian };

// "Applied Biosystems 7500", "Bio-Rad CFX96 (English)", "Bio-Rad CFX96
// (русский)": how the run archive names it.
QString export_format_name(ExportFormat format);

struct HeaderSearchResult {
    bool found = false;
    // The program of the header line's marker; set when found. A line that
    // holds "Лунка" is the Russian CFX96's whatever else it holds, then
    // "Reporter" the 7500's.
    std::optional<ExportFormat> format;
    DataFieldPositions data_fields_position_dict{-1, -1, -1, -1, -1, -1};
    qsizetype HOW_MUCH_FIELDS = 0; // cells of the header line, empty ones counted
};

// The header phase of csv_dict_reader. Reads lines from the first on until a
// line holds a marker and, together with the positions earlier candidate
// lines located, all six fields; the lines stay positioned after it.
// Positions accumulate over candidate lines: within a line the rightmost
// alias of a field wins, and a later candidate line overrides an earlier
// one. Lines with fewer than six cells are never candidates. When the text
// ends first, found is false and every line has been read.
HeaderSearchResult find_header(ExportLines &lines, QChar delimiter);

// The DATA_FIELD_ERROR event: always the same six descriptions, whichever
// fields were located.
StatusEvent missing_fields_event();

} // namespace viloris
