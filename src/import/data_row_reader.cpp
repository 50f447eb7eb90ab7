#include "import/data_row_reader.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_vocabulary.h"
#include "catalogue/unicode_text.h"
#include "import/target_matching.h"
#include "import/unit_search.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

constexpr double CQ_DEFAULT = NO_CQ;
constexpr double RFU_DEFAULT = 0.0;

// A target the reader has met in this read: its canonical key (owned by the
// catalogue) and its status entry in target_results_success_dict. A
// std::map entry stays where it is while the map grows, and nothing removes
// entries while the rows are read.
struct MetTarget {
    const QString *target = nullptr;
    TargetStatus *status = nullptr;
};

// What the reader carries from row to row.
struct RowLoop {
    bool no_FAM = true;
    bool no_HEX = true;
    // Distinct unrecognised target texts as read, in order of first sight
    // so that the message lists them in file order; the set keeps the
    // distinctness test cheap when every row of a wrong file is new.
    QStringList not_our_target_set;
    std::set<QString> not_our_target_seen;
    // Rows of one target follow each other, and matching depends on the
    // text alone: the last text and its match are kept.
    std::optional<QStringView> last_target_text;
    const QString *last_target = nullptr;
    // Research set, status entry and target set are recorded at a target's
    // first row; at its later rows they would not change.
    QVarLengthArray<MetTarget, 11> met;
    // A well's FAM and HEX rows follow each other with the same well id and
    // sample name: the texts stored for the last row are shared, not made
    // again.
    QString last_well;
    QString last_sample;
};

// The field positions of the header, for walking a row's cells once: the
// cells that hold fields, in ascending order, each with its field (two
// fields may share a cell, when an earlier candidate line located one of
// them there), ended by a cell no row has; and the last cell any field
// needs.
struct RowLayout {
    qsizetype HOW_MUCH_FIELDS = 0;
    std::array<std::pair<qsizetype, std::size_t>, DATA_FIELD_COUNT + 1> fields_by_cell{};
    qsizetype last_field_cell = -1;
};

RowLayout row_layout(const HeaderSearchResult &header)
{
    RowLayout layout;
    layout.HOW_MUCH_FIELDS = header.HOW_MUCH_FIELDS;
    for (std::size_t i = 0; i < DATA_FIELD_COUNT; ++i) {
        layout.fields_by_cell[i] = {header.data_fields_position_dict[i], i};
        layout.last_field_cell = std::max(layout.last_field_cell, layout.fields_by_cell[i].first);
    }
    std::sort(layout.fields_by_cell.begin(), layout.fields_by_cell.begin() + DATA_FIELD_COUNT);
    layout.fields_by_cell[DATA_FIELD_COUNT] = {-1, 0};
    return layout;
}

// The six field texts of a row, each trimmed of white space at both ends
// and nothing else; views into the line, by field id.
struct RowFields {
    std::array<QStringView, DATA_FIELD_COUNT> texts;

    QStringView well() const { return texts[std::size_t(DataField::id)]; }
    QStringView dye() const { return texts[std::size_t(DataField::dyeId)]; }
    QStringView sample() const { return texts[std::size_t(DataField::sample)]; }
    QStringView target() const { return texts[std::size_t(DataField::tar)]; }
    QStringView cq() const { return texts[std::size_t(DataField::cq)]; }
    QStringView rfu() const { return texts[std::size_t(DataField::rfu)]; }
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

// Splits the line plainly at every delimiter in one pass, taking the field
// texts on the way. Gives the number of cells; the fields whose cells lie
// beyond the line's last cell stay empty.
qsizetype split_row(QStringView line, char16_t delimiter, const RowLayout &layout, RowFields &fields)
{
    const char16_t *const begin = line.utf16();
    const char16_t *const end = begin + line.size();
    qsizetype cell = 0;
    const char16_t *cell_begin = begin;
    const std::pair<qsizetype, std::size_t> *next_field = layout.fields_by_cell.data();
    auto end_cell = [&](const char16_t *cell_end) {
        for (; next_field->first == cell; ++next_field)
            fields.texts[next_field->second] = trimmed_view(QStringView(cell_begin, cell_end - cell_begin));
        ++cell;
        cell_begin = cell_end + 1;
    };
    for_each_unit(begin, end, delimiter, end_cell);
    end_cell(end);
    return cell;
}

void add_not_our_target(RowLoop &loop, QStringView text)
{
    QString name = text.toString();
    if (loop.not_our_target_seen.insert(name).second)
        loop.not_our_target_set.append(name);
}

// The well-id pattern on a text already in upper case.
bool fits_well_pattern(QStringView upper)
{
    if (upper.size() < 2 || upper.size() > 3)
        return false;
    const char16_t row = upper[0].unicode();
    if (row < u'A' || row > u'H')
        return false;
    const QStringView column = upper.sliced(1);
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

// The reading of a matched target's row: research set, status and target
// set at its first row, the status rules at every row. Gives false when the
// row has no sample name and so stores no reading.
bool record_target(const QString &target, bool has_sample, RowLoop &loop, RunState &state)
{
    auto met = std::find_if(loop.met.begin(), loop.met.end(),
                            [&](const MetTarget &m) { return m.target == &target; });
    if (met == loop.met.end()) {
        // The research set, the status and the target set are recorded
        // before the sample test, so a target whose rows all lack a sample
        // name is still part of the run.
        state.loaded_research_sets.insert(targets_by_set_dict().value(target));
        TargetStatus &status =
            state.target_results_success_dict.try_emplace(target, TARGET_NOT_ANALYZED).first->second;
        state.target_set.insert(target);
        loop.met.append(MetTarget{&target, &status});
        met = loop.met.end() - 1;
    }
    // No sample name: the target fails on load for good, no reading.
    if (!has_sample) {
        state.empty_sample_target_set.insert(target);
        *met->status = TARGET_FAILED_ON_LOAD;
        return false;
    }
    // Only a target not yet analysed becomes a success.
    if (*met->status == TARGET_NOT_ANALYZED)
        *met->status = TARGET_SUCCESS;
    return true;
}

// The sample name as stored: a control name in any letter case becomes the
// control name, every other name stays as written.
QString stored_sample_name(QStringView sample, RowLoop &loop)
{
    // The last name kept is no control name, and folding depends on the
    // text alone.
    if (loop.last_sample == sample)
        return loop.last_sample;
    for (const QString &control : etalon_sample_set()) {
        if (upper_case_equals(sample, control))
            return control;
    }
    loop.last_sample = sample.toString();
    return loop.last_sample;
}

// The well's list in the channel, made when the well is new. Wells mostly
// come in ascending order, so the end is tried before a search.
QList<ChannelReading> &readings_of(WellReadings &channel, QStringView well, RowLoop &loop)
{
    auto at = channel.end();
    if (!channel.empty() && !code_point_less(std::prev(at)->first, well))
        at = channel.lower_bound(well);
    if (at != channel.end() && compare_code_points(at->first, well) == 0)
        return at->second;
    if (loop.last_well != well)
        loop.last_well = well.toString();
    return channel.emplace_hint(at, loop.last_well, QList<ChannelReading>())->second;
}

// One line after the header, without its line end. The checks run in the
// order below and the first that fails decides: the line is skipped, or the
// load stops with its event.
RowOutcome read_row(QStringView line, QChar delimiter, const RowLayout &layout, RowLoop &loop,
                    RunState &state)
{
    // Split plainly; other cell counts are no rows. A position taken from
    // an earlier candidate line may lie beyond the cells of this file's rows.
    RowFields f;
    const qsizetype cell_count = split_row(line, delimiter.unicode(), layout, f);
    if (cell_count != layout.HOW_MUCH_FIELDS)
        return RowOutcome::next();
    if (layout.last_field_cell >= cell_count)
        return RowOutcome::format_failure();
    // The well test comes before the dye test: it applies to every row.
    if (!is_well_id(f.well()))
        return RowOutcome::stop(WRONG_WELL_ID_READ_ERROR, f.well().toString());
    // The dye test; a row of another dye is skipped untested.
    const bool is_fam = upper_case_equals(f.dye(), FAM);
    if (!is_fam && !upper_case_equals(f.dye(), HEX))
        return RowOutcome::next();
    (is_fam ? loop.no_FAM : loop.no_HEX) = false;
    // Cq, then RFU.
    const std::optional<double> cq = parse_reading(f.cq(), CQ_DEFAULT);
    if (!cq)
        return RowOutcome::stop(WRONG_CQ_READED_ERROR, f.well().toString());
    const std::optional<double> rfu = parse_reading(f.rfu(), RFU_DEFAULT);
    if (!rfu)
        return RowOutcome::stop(WRONG_RFU_READED_ERROR, f.well().toString());
    // An empty target name stops the load.
    if (f.target().isEmpty())
        return RowOutcome::stop(TARGET_NAME_EMPTY_ERROR, to_upper(f.well()));
    // A target name that matches no target is remembered for the end
    // checks, and the row is skipped.
    if (loop.last_target_text != f.target()) {
        loop.last_target_text = f.target();
        loop.last_target = find_target(f.target());
    }
    const QString *target = loop.last_target;
    if (!target) {
        add_not_our_target(loop, f.target());
        return RowOutcome::next();
    }
    if (!record_target(*target, !f.sample().isEmpty(), loop, state))
        return RowOutcome::next();
    // Filed under the channel the dye test found; control names are folded
    // to upper case, nothing else is.
    WellReadings &channel = is_fam ? state.d_fam : state.d_hex;
    readings_of(channel, f.well(), loop)
        .append(ChannelReading{*target, stored_sample_name(f.sample(), loop), *cq, *rfu});
    return RowOutcome::next();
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

// The value of a short decimal without an exponent ("24.118", "3312,5",
// "-0.5"), the usual reading; absent for every other text, which takes the
// general path. Its digits read as a whole number below 10^15 and the power
// of ten of its fraction digits are both exact doubles, and one IEEE
// division of two exact doubles is correctly rounded. from_chars rounds
// correctly as well, so both give the same double; this only skips
// from_chars's general machinery.
std::optional<double> short_decimal_value(QStringView text)
{
    static_assert(std::numeric_limits<double>::is_iec559,
                  "IEEE doubles: exact powers of ten, rounded division");
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
    return std::nullopt; // wider intermediates would round twice
#else
    static constexpr std::array<double, 16> POWERS_OF_TEN = {
        1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
    };
    constexpr int MAX_DIGITS = 15;
    const char16_t *at = text.utf16();
    const char16_t *const end = at + text.size();
    const bool negative = at != end && *at == u'-';
    if (at != end && (*at == u'-' || *at == u'+'))
        ++at;
    // Unsigned arithmetic: more digits than fit wrap harmlessly, the count
    // sends such a text to the general path.
    std::uint64_t digits = 0;
    int digit_count = 0;
    auto take_digits = [&] {
        const char16_t *const start = at;
        for (; at != end && *at >= u'0' && *at <= u'9'; ++at)
            digits = digits * 10 + (*at - u'0');
        digit_count += int(at - start);
        return int(at - start);
    };
    take_digits();
    int fraction_digits = 0;
    if (at != end && (*at == u'.' || *at == u',')) {
        ++at;
        fraction_digits = take_digits();
    }
    if (at != end || digit_count == 0 || digit_count > MAX_DIGITS)
        return std::nullopt;
    const double value =
        static_cast<double>(digits) / POWERS_OF_TEN[static_cast<std::size_t>(fraction_digits)];
    return negative ? -value : value;
#endif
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
    // In ASCII only the row letter can change in upper case (the column is
    // digits or the text fails either way); any other text goes through
    // the Unicode upper case.
    if (!is_ascii(well_text))
        return fits_well_pattern(to_upper(well_text));
    if (well_text.size() < 2 || well_text.size() > 3)
        return false;
    std::array<char16_t, 3> upper{};
    std::copy(well_text.utf16(), well_text.utf16() + well_text.size(), upper.begin());
    if (upper[0] >= u'a' && upper[0] <= u'z')
        upper[0] = char16_t(upper[0] - (u'a' - u'A'));
    return fits_well_pattern(QStringView(upper.data(), well_text.size()));
}

std::optional<double> parse_reading(QStringView text, double default_value)
{
    if (text.isEmpty() || is_placeholder(text))
        return default_value;
    // Commas read as points. The grammar admits ASCII only, so the text
    // goes to from_chars byte for byte, without the leading plus that
    // from_chars does not take.
    if (const std::optional<double> value = short_decimal_value(text))
        return value;
    if (!is_plain_decimal(text))
        return std::nullopt;
    if (text.front() == u'+')
        text = text.sliced(1);
    QVarLengthArray<char, 64> ascii(text.size());
    std::transform(text.begin(), text.end(), ascii.begin(),
                   [](QChar c) { return c == u',' ? '.' : static_cast<char>(c.unicode()); });
    double value = 0.0;
    const char *const end = ascii.constData() + ascii.size();
    const auto [parsed_end, ec] = std::from_chars(ascii.constData(), end, value);
    if (ec != std::errc() || parsed_end != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

Result<ReaderOutcome> read_data_rows(ExportLines &lines, QChar delimiter, const HeaderSearchResult &header,
                                     RunState &state)
{
    RowLoop loop;
    const RowLayout layout = row_layout(header);
    state.empty_sample_target_set.clear();
    while (const std::optional<QStringView> line = lines.next_line_view()) {
        const RowOutcome outcome = read_row(*line, delimiter, layout, loop, state);
        if (outcome.kind == RowOutcome::Kind::FormatFailure)
            return failure(ROWS_DO_NOT_FIT_HEADER, DATAFILE_LOAD_ERROR);
        if (outcome.kind == RowOutcome::Kind::Stop)
            return ReaderOutcome{{}, outcome.event};
    }
    return end_checks(loop, state);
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
        return ReaderOutcome{{}, missing_fields_event()};
    return read_data_rows(file_obj, delimiter, header, state);
}

} // namespace viloris
