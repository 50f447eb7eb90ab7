#include "import/data_row_reader.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_vocabulary.h"
#include "catalogue/unicode_text.h"
#include "import/target_matching.h"

#include <QList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

constexpr double CQ_DEFAULT = NO_CQ;
constexpr double RFU_DEFAULT = 0.0;

// What the reader carries from row to row.
struct RowLoop {
    bool no_FAM = true;
    bool no_HEX = true;
    // Distinct unrecognised target texts as read, in order of first sight
    // so that the message lists them in file order; the set keeps the
    // distinctness test cheap when every row of a wrong file is new.
    QStringList not_our_target_set;
    std::set<QString> not_our_target_seen;
    // What was skipped or set aside without an event, and the line of each
    // well's first HEX reading, which a well whose samples differ names.
    QList<LoadNotice> notices;
    qsizetype notices_left_out = 0;
    std::map<QString, qsizetype> first_hex_line;

    void add_notice(LoadNotice notice)
    {
        if (notices.size() < MAX_ROW_NOTICES)
            notices.append(std::move(notice));
        else
            ++notices_left_out;
    }
};

// The six field texts of a row, each trimmed of white space at both ends
// and nothing else; views into the line.
struct RowFields {
    QStringView well;
    QStringView dye;
    QStringView sample;
    QStringView target;
    QStringView cq;
    QStringView rfu;
};

// What one line did: nothing more to do for it, stop the reader with an
// event, or stop with a format failure.
struct RowOutcome {
    enum class Kind { Next, Stop, FormatFailure };
    Kind kind = Kind::Next;
    StatusEvent event;

    static RowOutcome next() { return {}; }
    static RowOutcome stop(StatusCode code, const QString &value)
    {
        return {Kind::Stop, StatusEvent{code, value, {}, {}, {}, {}}};
    }
    static RowOutcome format_failure() { return {Kind::FormatFailure, {}}; }
};

StatusEvent event_with_well(StatusCode code, const QString &well)
{
    StatusEvent event;
    event.error = code;
    event.well = well;
    return event;
}

// Whether every field position lies within a row of `cell_count` cells.
bool positions_fit(const DataFieldPositions &positions, qsizetype cell_count)
{
    return std::all_of(positions.begin(), positions.end(),
                       [&](qsizetype p) { return p >= 0 && p < cell_count; });
}

RowFields take_fields(const QList<QStringView> &cells, const DataFieldPositions &positions)
{
    auto field = [&](DataField f) { return trimmed_view(cells[position_of(positions, f)]); };
    return RowFields{field(DataField::id),  field(DataField::dyeId), field(DataField::sample),
                     field(DataField::tar), field(DataField::cq),    field(DataField::rfu)};
}

void add_not_our_target(RowLoop &loop, QStringView text)
{
    QString name = text.toString();
    if (loop.not_our_target_seen.insert(name).second)
        loop.not_our_target_set.append(name);
}

// A line with nothing but white space between its delimiters holds no row
// that could have been meant.
bool is_blank(const QList<QStringView> &cells)
{
    return std::all_of(cells.begin(), cells.end(),
                       [](QStringView cell) { return trimmed_view(cell).isEmpty(); });
}

// The skipped line's well and sample, read at the header's positions where
// the line reaches them: cells may have shifted, but a person finds the line
// by them. A text that is no well id (the tail of a row broken by a line
// end inside a name) is not called a well.
LoadNotice cell_count_notice(const QList<QStringView> &cells, qsizetype line_number,
                             const HeaderSearchResult &header)
{
    auto cell = [&](DataField f) {
        const qsizetype p = position_of(header.data_fields_position_dict, f);
        return p >= 0 && p < cells.size() ? trimmed_view(cells[p]).toString() : QString();
    };
    const QString well = cell(DataField::id);
    return LoadNotice{.kind = LoadNoticeKind::RowCellCount,
                      .line = line_number,
                      .well = is_well_id(well) ? well : QString(),
                      .sample = cell(DataField::sample),
                      .cell_count = cells.size(),
                      .header_cell_count = header.HOW_MUCH_FIELDS};
}

// The sample name as stored: a control name in any letter case becomes the
// control name, every other name stays as written.
QString stored_sample_name(QStringView sample)
{
    for (const QString &control : etalon_sample_set()) {
        if (upper_case_equals(sample, control))
            return control;
    }
    return sample.toString();
}

// One line after the header, without its line end. The checks run in the
// order below and the first that fails decides: the line is skipped, or the
// load stops with its event.
RowOutcome read_row(QStringView line, qsizetype line_number, QChar delimiter,
                    const HeaderSearchResult &header, RowLoop &loop, RunState &state)
{
    // Split plainly; other cell counts are no rows. A position taken from
    // an earlier candidate line may lie beyond the cells of this file's rows.
    const QList<QStringView> cells = line.split(delimiter);
    if (cells.size() != header.HOW_MUCH_FIELDS) {
        if (!is_blank(cells))
            loop.add_notice(cell_count_notice(cells, line_number, header));
        return RowOutcome::next();
    }
    if (!positions_fit(header.data_fields_position_dict, cells.size()))
        return RowOutcome::format_failure();
    const RowFields f = take_fields(cells, header.data_fields_position_dict);
    // The well test comes before the dye test: it applies to every row.
    if (!is_well_id(f.well))
        return RowOutcome::stop(WRONG_WELL_ID_READ_ERROR, f.well.toString());
    // The dye test; a row of another dye is skipped untested.
    const bool is_fam = upper_case_equals(f.dye, FAM);
    if (!is_fam && !upper_case_equals(f.dye, HEX))
        return RowOutcome::next();
    (is_fam ? loop.no_FAM : loop.no_HEX) = false;
    // Cq, then RFU.
    const std::optional<double> cq = parse_reading(f.cq, CQ_DEFAULT);
    if (!cq)
        return RowOutcome::stop(WRONG_CQ_READED_ERROR, f.well.toString());
    const std::optional<double> rfu = parse_reading(f.rfu, RFU_DEFAULT);
    if (!rfu)
        return RowOutcome::stop(WRONG_RFU_READED_ERROR, f.well.toString());
    // An empty target name stops the load.
    if (f.target.isEmpty())
        return RowOutcome::stop(TARGET_NAME_EMPTY_ERROR, to_upper(f.well));
    // A target name that matches no target is remembered for the end
    // checks, and the row is skipped.
    const std::optional<QString> target = search_target(f.target);
    if (!target) {
        add_not_our_target(loop, f.target);
        return RowOutcome::next();
    }
    // The research set, the status and the target set are recorded before
    // the sample test, so a target whose rows all lack a sample name is
    // still part of the run.
    state.loaded_research_sets.insert(targets_by_set_dict().value(*target));
    TargetStatus &status =
        state.target_results_success_dict.try_emplace(*target, TARGET_NOT_ANALYZED).first->second;
    state.target_set.insert(*target);
    // No sample name: the target fails on load for good, no reading.
    if (f.sample.isEmpty()) {
        state.empty_sample_target_set.insert(*target);
        status = TARGET_FAILED_ON_LOAD;
        loop.add_notice(LoadNotice{.kind = LoadNoticeKind::SampleNameMissing,
                                   .line = line_number,
                                   .well = f.well.toString(),
                                   .dye = is_fam ? FAM : HEX,
                                   .target = targets_name_for_error_report().value(*target)});
        return RowOutcome::next();
    }
    // Only a target not yet analysed becomes a success.
    if (status == TARGET_NOT_ANALYZED)
        status = TARGET_SUCCESS;
    // Filed under the channel the dye test found; control names are folded
    // to upper case, nothing else is.
    WellReadings &channel = is_fam ? state.d_fam : state.d_hex;
    const QString well = f.well.toString();
    QList<ChannelReading> &readings = channel[well];
    const QString sample = stored_sample_name(f.sample);
    // A well is called from its first reading of each dye; a later one is
    // kept in the store but never used, so a well id written again (for
    // another patient) would otherwise drop that patient silently.
    if (!readings.isEmpty()) {
        loop.add_notice(LoadNotice{.kind = LoadNoticeKind::WellReused,
                                   .line = line_number,
                                   .well = well,
                                   .sample = sample,
                                   .kept_sample = readings.first().sample,
                                   .dye = is_fam ? FAM : HEX});
    } else if (!is_fam) {
        loop.first_hex_line.emplace(well, line_number);
    }
    readings.append(ChannelReading{*target, sample, *cq, *rfu});
    return RowOutcome::next();
}

// A well is called for the sample of its first FAM reading; the first HEX
// reading's sample is never looked at, so a mix-up of two patients in one
// well would otherwise pass unseen.
void add_sample_mismatch_notices(RowLoop &loop, const RunState &state)
{
    for (const auto &[well, fam] : state.d_fam) {
        const auto hex = state.d_hex.find(well);
        if (fam.isEmpty() || hex == state.d_hex.end() || hex->second.isEmpty())
            continue;
        const QString &fam_sample = fam.first().sample;
        const QString &hex_sample = hex->second.first().sample;
        if (fam_sample == hex_sample)
            continue;
        const auto line = loop.first_hex_line.find(well);
        loop.notices.append(LoadNotice{.kind = LoadNoticeKind::WellSamplesDiffer,
                                       .line = line == loop.first_hex_line.end() ? 0 : line->second,
                                       .well = well,
                                       .sample = hex_sample,
                                       .kept_sample = fam_sample});
    }
}

// The notices in line order, and last the count of those left out.
QList<LoadNotice> finished_notices(RowLoop &loop)
{
    std::stable_sort(loop.notices.begin(), loop.notices.end(),
                     [](const LoadNotice &a, const LoadNotice &b) { return a.line < b.line; });
    if (loop.notices_left_out > 0)
        loop.notices.append(LoadNotice{.kind = LoadNoticeKind::MoreNotices, .count = loop.notices_left_out});
    return std::move(loop.notices);
}

// After the last line, in this order.
ReaderOutcome end_checks(const RowLoop &loop, RunState &state)
{
    // A row counts for its channel once it passed the dye test.
    if (loop.no_FAM || loop.no_HEX)
        return {{}, StatusEvent{NO_CHANNEL_FOUND_ERROR, {}, {}, {}, {}, {}}};
    // Unrecognised target names, quoted, joined without a space.
    if (!loop.not_our_target_set.isEmpty()) {
        StatusEvent event;
        event.error = WRONG_TARGET_FOUND_ERROR;
        event.targets = quote_and_join(loop.not_our_target_set, u","_s);
        return {{}, event};
    }
    // Empty sample names are reported at once and do not stop the load: the
    // event goes before whatever the per-well check returns.
    ReaderOutcome outcome;
    if (!state.empty_sample_target_set.empty()) {
        StatusEvent event;
        event.error = SAMPLE_NAME_EMPTY_ERROR;
        const QStringList targets(state.empty_sample_target_set.begin(), state.empty_sample_target_set.end());
        event.targets = quoted_target_names(targets);
        outcome.reported.append(event);
    }
    // The per-well check decides.
    outcome.event = check_loaded_data(state);
    return outcome;
}

// The grammar of a reading, on the text as it reads once every comma is a
// point: optional sign, digits with at most one point, optional exponent.
bool is_plain_decimal(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digits = [&] {
        const qsizetype start = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - start;
    };
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && (text[i] == u'.' || text[i] == u',')) {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == n;
}

bool is_placeholder(QStringView text)
{
    // The placeholders are compared in upper case; theirs is computed once,
    // not for every cell of every row.
    static const QStringList upper_placeholders = [] {
        QStringList upper_list;
        for (const QString &p : EMPTY_LIST())
            upper_list.append(to_upper(p));
        return upper_list;
    }();
    return std::any_of(upper_placeholders.cbegin(), upper_placeholders.cend(),
                       [&](const QString &upper) { return upper_case_equals(text, upper); });
}

} // namespace

const QStringList &EMPTY_LIST()
{
    static const QStringList list = {u"NaN"_s, u"Undetermined"_s, u"N/A"_s};
    return list;
}

bool is_well_id(QStringView well_text)
{
    const QString upper = to_upper(well_text);
    if (upper.size() < 2 || upper.size() > 3)
        return false;
    if (upper[0] < u'A' || upper[0] > u'H')
        return false;
    const QStringView column = QStringView(upper).sliced(1);
    auto is_digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (!std::all_of(column.begin(), column.end(), is_digit))
        return false;
    // 1..9, 01..09 or 10..12; "0", "00", "010" and "13" are no columns.
    if (column.size() == 1)
        return column[0] != u'0';
    if (column[0] == u'0')
        return column[1] != u'0';
    return column[0] == u'1' && column[1] <= u'2';
}

std::optional<double> parse_reading(QStringView text, double default_value)
{
    if (text.isEmpty() || is_placeholder(text))
        return default_value;
    if (!is_plain_decimal(text))
        return std::nullopt;
    // Commas read as points. The grammar admits ASCII only, so Latin-1 is
    // the text byte for byte; from_chars takes no leading plus.
    QByteArray ascii = text.toLatin1();
    ascii.replace(',', '.');
    if (ascii.startsWith('+'))
        ascii.remove(0, 1);
    double value = 0.0;
    const auto [parsed_end, ec] = std::from_chars(ascii.constBegin(), ascii.constEnd(), value);
    if (ec != std::errc() || parsed_end != ascii.constEnd() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

Result<ReaderOutcome> read_data_rows(ExportLines &lines, QChar delimiter, const HeaderSearchResult &header,
                                     RunState &state)
{
    RowLoop loop;
    state.empty_sample_target_set.clear();
    while (const std::optional<QStringView> line = lines.next_line_view()) {
        const RowOutcome outcome = read_row(*line, lines.lines_taken(), delimiter, header, loop, state);
        if (outcome.kind == RowOutcome::Kind::FormatFailure)
            return failure(ROWS_DO_NOT_FIT_HEADER, DATAFILE_LOAD_ERROR);
        if (outcome.kind == RowOutcome::Kind::Stop)
            return ReaderOutcome{{}, outcome.event, {}};
    }
    ReaderOutcome outcome = end_checks(loop, state);
    // Notices are for a run that goes on to genotyping without some of its
    // rows. A load that stops says so in the panes, and nothing of it is
    // called or saved.
    if (outcome.event.error == SUCCESS) {
        add_sample_mismatch_notices(loop, state);
        outcome.notices = finished_notices(loop);
    }
    return outcome;
}

StatusEvent check_loaded_data(const RunState &state)
{
    StatusEvent event;
    for_each_well(
        state.d_fam, state.d_hex,
        [&](const QString &well, const QList<ChannelReading> *fam, const QList<ChannelReading> *hex) {
            if (!fam || fam->isEmpty() || !hex || hex->isEmpty()) {
                event = event_with_well(NO_CHANNEL_FOUND_ERROR, well);
                return false;
            }
            // Only the first readings are compared.
            if (fam->first().target != hex->first().target) {
                event = event_with_well(WELL_TARGET_DATA_ERROR, well);
                return false;
            }
            return true;
        });
    return event;
}

Result<ReaderOutcome> csv_dict_reader(ExportLines &file_obj, QChar delimiter, RunState &state)
{
    state.loaded_research_sets.clear();
    const HeaderSearchResult header = find_header(file_obj, delimiter);
    if (!header.found)
        return ReaderOutcome{{}, missing_fields_event(), {}, std::nullopt};
    Result<ReaderOutcome> outcome = read_data_rows(file_obj, delimiter, header, state);
    if (outcome)
        outcome->format = header.format;
    return outcome;
}

} // namespace viloris
