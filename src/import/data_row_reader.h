#pragma once

// The data rows below an export's header: FAM and HEX rows become channel
// readings filed under their wells, and the run learns which targets and
// research sets it holds and the load status of each target.

#include "catalogue/run_state.h"
#include "import/header_detection.h"
#include "import/load_notice.h"
#include "import/text_decoding.h"
#include "platform/result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace viloris {

// How the export reader ended: the event that ended reading (SUCCESS or the
// code that stopped it), and before it, in order, the events it reported
// while reading went on (event 14, empty sample names, which does not stop
// the load). Beside them, when reading ended with SUCCESS, the load notices
// in line order; they change nothing the events say.
struct ReaderOutcome {
    QList<StatusEvent> reported;
    StatusEvent event;
    QList<LoadNotice> notices;
    // The program that wrote the export, once its header line was found.
    std::optional<ExportFormat> format;
};

// The failure's text when the rows do not fit the header that was found (a
// field position lies beyond the cells of a row). It is no event of the
// reader: the failure carries DATAFILE_LOAD_ERROR as its number, and the
// analysis reports that event.
inline const QString ROWS_DO_NOT_FIT_HEADER = u"the data rows do not fit the header"_s;

// EMPTY_LIST: Cq and RFU placeholders, compared in upper case.
const QStringList &EMPTY_LIST();

// The well-id pattern, tested on the upper-case form: a letter A to H, then
// 1 to 9, 01 to 09 or 10 to 12, nothing else.
bool is_well_id(QStringView well_text);

// A Cq or RFU cell as a number: an empty cell or a placeholder gives
// `default_value`, commas read as decimal points. Absent when the text is
// not a plain decimal number (optional sign, digits with at most one point,
// optional exponent) or not finite: "inf" or "1e999" are no readings.
std::optional<double> parse_reading(QStringView text, double default_value);

// The data phase of csv_dict_reader, from the line after the header to the
// end: the row loop, then the end checks (no FAM or HEX row at all,
// unrecognised target names, event 14 reported while reading goes on),
// then check_loaded_data. Stops at the first row it cannot read; what
// earlier rows stored stays. Fails (ROWS_DO_NOT_FIT_HEADER) when a row
// lacks a cell the header promised.
//
// Notices, only when reading ends with SUCCESS (a load that stops is
// reported by its event, and nothing of it goes on), numbered by the lines
// taken from `lines` (the header search took its own first): a non-blank
// line with another cell count than the header's (blank: nothing but white
// space and delimiters); a row without a sample name; a second reading for
// a well and dye; a well whose first FAM and first HEX readings name
// different samples.
Result<ReaderOutcome> read_data_rows(ExportLines &lines, QChar delimiter, const HeaderSearchResult &header,
                                     RunState &state);

// The per-well channel check: walks every well of d_fam and d_hex in
// code-point order of the ids; the first well lacking a channel gives
// NO_CHANNEL_FOUND_ERROR, the first whose first FAM and first HEX readings
// name different targets WELL_TARGET_DATA_ERROR (with `well`), otherwise
// SUCCESS. The load pipeline stores the code as the run status.
StatusEvent check_loaded_data(const RunState &state);

// The export reader: empties loaded_research_sets, finds the header
// (DATA_FIELD_ERROR when there is none) and reads the data rows.
Result<ReaderOutcome> csv_dict_reader(ExportLines &file_obj, QChar delimiter, RunState &state);

} // namespace viloris
