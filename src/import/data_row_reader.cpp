#include "import/data_row_reader.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_vocabulary.h"
#include "catalogue/unicode_text.h"
#include "import/target_matching.h"
#include "status/message_catalogue.h"

#include <QStringTokenizer>

#include <charconv>
#include <cmath>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

constexpr double CQ_DEFAULT = 255.0;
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
};

struct RowFields {
    QString well;
    QString dye;
    QString sample;
    QString target;
    QString cq;
    QString rfu;
};

// What one line did: nothing more to do for it, stop the reader with an
// event, or stop with a format failure.
struct RowOutcome {
    enum class Kind { Next, Stop, FormatFailure };
    Kind kind = Kind::Next;
    StatusEvent event;

    static RowOutcome next() { return {}; }
    static RowOutcome stop(int code, const QString &value)
    {
        return {Kind::Stop, StatusEvent{code, value, {}, {}, {}, {}}};
    }
    static RowOutcome format_failure() { return {Kind::FormatFailure, {}}; }
};

StatusEvent event_with_well(int code, const QString &well)
{
    StatusEvent event;
    event.error = code;
    event.well = well;
    return event;
}

bool positions_fit(const DataFieldPositions &positions, qsizetype cell_count)
{
    return std::all_of(positions.begin(), positions.end(),
                       [&](qsizetype p) { return p >= 0 && p < cell_count; });
}

// The six field texts, each trimmed of white space at both ends and nothing
// else. Precondition: every position lies within the line's cells.
RowFields take_fields(QStringView line, QChar delimiter, const DataFieldPositions &positions)
{
    RowFields fields;
    const std::pair<DataField, QString RowFields::*> targets[] = {
        {DataField::id, &RowFields::well},       {DataField::dyeId, &RowFields::dye},
        {DataField::sample, &RowFields::sample}, {DataField::tar, &RowFields::target},
        {DataField::cq, &RowFields::cq},         {DataField::rfu, &RowFields::rfu},
    };
    qsizetype index = 0;
    for (const QStringView cell : QStringTokenizer(line, delimiter, Qt::KeepEmptyParts)) {
        for (const auto &[field, member] : targets) {
            if (position_of(positions, field) == index)
                fields.*member = trimmed(cell);
        }
        ++index;
    }
    return fields;
}

void add_not_our_target(RowLoop &loop, const QString &text)
{
    if (loop.not_our_target_seen.insert(text).second)
        loop.not_our_target_set.append(text);
}

// One line after the header. The checks run in the order below and the
// first that fails decides: the line is skipped, or the load stops with its
// event.
RowOutcome read_row(QStringView line, QChar delimiter, const HeaderSearchResult &header, RowLoop &loop,
                    RunState &state)
{
    // Without its line feed, split plainly; other cell counts are no rows.
    if (line.endsWith(u'\n'))
        line.chop(1);
    const qsizetype cell_count = line.count(delimiter) + 1;
    if (cell_count != header.HOW_MUCH_FIELDS)
        return RowOutcome::next();
    // The field texts. A position taken from an earlier candidate line may
    // lie beyond the cells of this file's rows.
    if (!positions_fit(header.data_fields_position_dict, cell_count))
        return RowOutcome::format_failure();
    RowFields f = take_fields(line, delimiter, header.data_fields_position_dict);
    // The well test comes before the dye test: it applies to every row.
    if (!is_well_id(f.well))
        return RowOutcome::stop(WRONG_WELL_ID_READ_ERROR, f.well);
    // The dye test; a row of another dye is skipped untested.
    const QString dye = to_upper(f.dye);
    const bool is_fam = dye == FAM;
    if (!is_fam && dye != HEX)
        return RowOutcome::next();
    (is_fam ? loop.no_FAM : loop.no_HEX) = false;
    // Cq, then RFU.
    const std::optional<double> cq = parse_reading(f.cq, CQ_DEFAULT);
    if (!cq)
        return RowOutcome::stop(WRONG_CQ_READED_ERROR, f.well);
    const std::optional<double> rfu = parse_reading(f.rfu, RFU_DEFAULT);
    if (!rfu)
        return RowOutcome::stop(WRONG_RFU_READED_ERROR, f.well);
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
    state.target_results_success_dict.try_emplace(*target, TARGET_NOT_ANALYZED);
    state.target_set.insert(*target);
    // No sample name: the target fails on load for good, no reading.
    if (f.sample.isEmpty()) {
        state.empty_sample_target_set.insert(*target);
        state.target_results_success_dict[*target] = TARGET_FAILED_ON_LOAD;
        return RowOutcome::next();
    }
    // Only a target not yet analysed becomes a success.
    int &status = state.target_results_success_dict[*target];
    if (status == TARGET_NOT_ANALYZED)
        status = TARGET_SUCCESS;
    // Control names are folded to upper case, nothing else is.
    const QString upper_sample = to_upper(f.sample);
    if (etalon_sample_set().contains(upper_sample))
        f.sample = upper_sample;
    // Filed under the channel the dye test found.
    WellReadings &channel = is_fam ? state.d_fam : state.d_hex;
    channel[f.well].append(ChannelReading{*target, f.sample, *cq, *rfu});
    return RowOutcome::next();
}

// After the last line, in this order.
ReaderResult end_checks(const RowLoop &loop, RunState &state, StatusPanes &panes)
{
    // A row counts for its channel once it passed the dye test.
    if (loop.no_FAM || loop.no_HEX)
        return {StatusEvent{NO_CHANNEL_FOUND_ERROR, {}, {}, {}, {}, {}}, false};
    // Unrecognised target names, quoted, joined without a space.
    if (!loop.not_our_target_set.isEmpty()) {
        StatusEvent event;
        event.error = WRONG_TARGET_FOUND_ERROR;
        event.targets = quote_and_join(loop.not_our_target_set, u","_s);
        return {event, false};
    }
    // Empty sample names are reported at once and do not stop the load.
    if (!state.empty_sample_target_set.empty()) {
        StatusEvent event;
        event.error = SAMPLE_NAME_EMPTY_ERROR;
        const QStringList targets(state.empty_sample_target_set.begin(), state.empty_sample_target_set.end());
        event.targets = quoted_target_names(targets);
        output_error_message(event, panes);
    }
    // The per-well check decides.
    return {check_loaded_data(state), false};
}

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
    if (i < n && text[i] == u'.') {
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
    const char16_t row = upper[0].unicode();
    if (row < u'A' || row > u'H')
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
    // The placeholders are compared in upper case; theirs is computed once,
    // not for every cell of every row.
    static const QStringList upper_placeholders = [] {
        QStringList upper_list;
        for (const QString &p : EMPTY_LIST())
            upper_list.append(to_upper(p));
        return upper_list;
    }();
    const bool placeholder = upper_placeholders.contains(to_upper(text));
    if (text.isEmpty() || placeholder)
        return default_value;
    QString number = text.toString();
    number.replace(u',', u'.');
    if (!is_plain_decimal(number))
        return std::nullopt;
    // from_chars takes no leading plus; the grammar check above made the
    // text ASCII.
    QByteArray ascii = number.toLatin1();
    if (ascii.startsWith('+'))
        ascii.remove(0, 1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(ascii.constBegin(), ascii.constEnd(), value);
    if (ec != std::errc() || end != ascii.constEnd() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

ReaderResult read_data_rows(ExportLines &lines, QChar delimiter, const HeaderSearchResult &header,
                            RunState &state, StatusPanes &panes)
{
    RowLoop loop;
    state.empty_sample_target_set.clear();
    while (const std::optional<QString> line = lines.next_line()) {
        const RowOutcome outcome = read_row(*line, delimiter, header, loop, state);
        if (outcome.kind == RowOutcome::Kind::FormatFailure)
            return {StatusEvent{}, true};
        if (outcome.kind == RowOutcome::Kind::Stop)
            return {outcome.event, false};
    }
    return end_checks(loop, state, panes);
}

StatusEvent check_loaded_data(const RunState &state)
{
    // Both stores order their wells by code point; the union keeps it.
    std::set<QString, CodePointLess> wells;
    for (const auto &entry : state.d_fam)
        wells.insert(entry.first);
    for (const auto &entry : state.d_hex)
        wells.insert(entry.first);

    for (const QString &well : wells) {
        const auto fam = state.d_fam.find(well);
        const auto hex = state.d_hex.find(well);
        if (fam == state.d_fam.end() || fam->second.isEmpty() || hex == state.d_hex.end() ||
            hex->second.isEmpty())
            return event_with_well(NO_CHANNEL_FOUND_ERROR, well);
        // Only the first readings are compared.
        if (fam->second.first().target != hex->second.first().target)
            return event_with_well(WELL_TARGET_DATA_ERROR, well);
    }
    return StatusEvent{};
}

ReaderResult csv_dict_reader(ExportLines &file_obj, QChar delimiter, RunState &state, StatusPanes &panes)
{
    state.loaded_research_sets.clear();
    const HeaderSearchResult header = find_header(file_obj, delimiter);
    if (!header.found)
        return {missing_fields_event(), false};
    return read_data_rows(file_obj, delimiter, header, state, panes);
}

} // namespace viloris
