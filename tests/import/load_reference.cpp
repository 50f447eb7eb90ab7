// The reference model: the load as it was written before it was made
// faster, copied unchanged apart from the namespace, except genotype calling,
// whose rules are written out plainly here instead of through the recorder
// the program shares with its explanations. Do not optimise it; its worth is
// that it is the plain reading of the rules.
#include "load_reference.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_vocabulary.h"
#include "catalogue/unicode_text.h"
#include "import/export_file.h"
#include "import/header_detection.h"
#include "qc/control_analysis.h"
#include "status/message_catalogue.h"

#include <QStringDecoder>
#include <QStringTokenizer>

#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace viloris::reference {

// ---------------------------------------------------------------- text helpers

QString keep_alphanumerics(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair is tested as one code point, so both halves are kept or dropped
        // together. A surrogate without its partner falls through to the single-unit test, which
        // is false for it, and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (QChar::isLetterOrNumber(QChar::surrogateToUcs4(c, text[i + 1])))
                out.append(text.sliced(i, 2));
            ++i;
            continue;
        }
        if (c.isLetterOrNumber())
            out.append(c);
    }
    return out;
}

QString to_upper(QStringView text)
{
    return text.toString().toUpper();
}

namespace {
bool is_white(QChar c) noexcept
{
    // QChar::isSpace leaves out the four separator controls U+001C to U+001F, so they are added
    // here.
    const char16_t u = c.unicode();
    return c.isSpace() || (u >= 0x1C && u <= 0x1F);
}
} // namespace

QString trimmed(QStringView text)
{
    // Text that is empty or all white space makes the two ends meet, and the result is an empty
    // string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_white(text[begin]))
        ++begin;
    while (end > begin && is_white(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

// ---------------------------------------------------------------- decoding

namespace {
// Marks a byte without a character. No other entry of the table holds 0xFFFF, so it can't be
// confused with a real mapping; byte 0x98 is the one that carries it.
constexpr char16_t UNDEFINED = 0xFFFF;
// clang-format off
constexpr std::array<char16_t, 128> WINDOWS_1251_UPPER = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    UNDEFINED, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // 0xF8
};
// clang-format on
} // namespace

std::optional<QString> decode_utf8_strict(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it back for a next
    // call. ConvertInitialBom keeps a leading byte-order mark as the character U+FEFF.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // The decoder puts replacement characters where bytes are malformed and carries on, so the
    // error flag has to be asked for; one bad sequence rejects the whole text.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decode_windows_1251(QByteArrayView bytes)
{
    // Each byte gives exactly one UTF-16 unit, so the length is known beforehand. The buffer
    // starts uninitialised and is returned only once the loop has written every unit.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80) {
            *out++ = b;
            continue;
        }
        // The table starts at byte 0x80: byte 0xC0 reads index 0x40, the 65th entry, which is
        // U+0410.
        const char16_t c = WINDOWS_1251_UPPER[b - 0x80];
        if (c == UNDEFINED)
            return std::nullopt;
        *out++ = c;
    }
    return text;
}

namespace {
std::optional<QString> decode_export_text(QByteArrayView bytes)
{
    // UTF-8 has to be tried first, because Windows-1251 accepts nearly all byte strings. The bytes
    // D0 9B are one Cyrillic letter in UTF-8, but would pass as two characters in Windows-1251.
    if (auto text = decode_utf8_strict(bytes))
        return text;
    if (auto text = decode_windows_1251(bytes))
        return text;
    return std::nullopt;
}
} // namespace

std::optional<QString> ExportLines::next_line()
{
    // A text that ends in a line end gives no extra empty line after it: "a\n" is one line, and
    // the next call returns nothing.
    if (pos_ >= text_.size())
        return std::nullopt;
    const qsizetype begin = pos_;
    qsizetype end = begin;
    while (end < text_.size() && text_[end] != u'\n' && text_[end] != u'\r')
        ++end;
    // The last line may lack a line end. It is returned without an LF, so the reader must not
    // count on finding one.
    if (end == text_.size()) {
        pos_ = end;
        return text_.sliced(begin);
    }
    pos_ = end + 1;
    // CR LF is swallowed as a single line end, while LF CR counts as two with an empty line
    // between them.
    if (text_[end] == u'\r' && pos_ < text_.size() && text_[pos_] == u'\n')
        ++pos_;
    return text_.sliced(begin, end - begin) + u'\n';
}

// ---------------------------------------------------------------- target matching

namespace {
QChar repl(QChar character)
{
    // Small а and к map to small Latin letters and the other small letters to capitals; the
    // difference vanishes when clean_target_name upper-cases the result.
    static const QList<std::pair<QChar, QChar>> table = {
        {QChar(u'А'), QChar(u'A')}, {QChar(u'а'), QChar(u'a')}, {QChar(u'В'), QChar(u'B')},
        {QChar(u'К'), QChar(u'K')}, {QChar(u'к'), QChar(u'k')}, {QChar(u'Е'), QChar(u'E')},
        {QChar(u'е'), QChar(u'E')}, {QChar(u'Х'), QChar(u'X')}, {QChar(u'х'), QChar(u'X')},
        {QChar(u'О'), QChar(u'O')}, {QChar(u'о'), QChar(u'O')}, {QChar(u'С'), QChar(u'C')},
        {QChar(u'с'), QChar(u'C')}, {QChar(u'М'), QChar(u'M')}, {QChar(u'м'), QChar(u'M')},
        {QChar(u'Р'), QChar(u'P')}, {QChar(u'р'), QChar(u'P')},
    };
    for (const auto &[cyrillic, latin] : table) {
        if (character == cyrillic)
            return latin;
    }
    return character;
}
} // namespace

QString clean_target_name(QStringView loaded_target)
{
    // The look-alikes are replaced before upper-casing, and that order shows: small Cyrillic в has
    // no entry in the table, so it becomes the Cyrillic capital В afterwards and is not turned
    // into a Latin B.
    QString replaced;
    replaced.reserve(loaded_target.size());
    for (const QChar c : loaded_target)
        replaced.append(repl(c));
    const QString alphanumeric = keep_alphanumerics(replaced);
    return to_upper(alphanumeric);
}

std::optional<QString> search_target(QStringView loaded_target)
{
    const QString cleaned = clean_target_name(loaded_target);
    // An empty string begins every key, so a name without a single letter or digit, such as "*",
    // is turned away before the scan.
    if (cleaned.isEmpty())
        return std::nullopt;
    std::optional<QString> found;
    int matches = 0;
    // The name needs to be only the beginning of a key, but of exactly one. CYP2C191 begins one
    // key and gives CYP2C19*17, while CYP2C19 begins three and gives nothing. The scan therefore
    // runs to the end instead of stopping at the first hit.
    for (const auto &[match_key, target] : research_targets_dict()) {
        if (match_key.startsWith(cleaned, Qt::CaseSensitive)) {
            ++matches;
            found = target;
        }
    }
    if (matches != 1)
        return std::nullopt;
    return found;
}

// ---------------------------------------------------------------- header search

QString clean_header_cell(QStringView cell)
{
    // Stripping to letters and digits also removes quotes, spaces and a byte-order mark in front
    // of the first cell. Unlike target names, header cells get no replacement of Cyrillic
    // look-alikes.
    return to_upper(keep_alphanumerics(cell));
}

namespace {

// Each field needs a column, so a line with fewer cells than there are fields can't be the header.
constexpr qsizetype MIN_HEADER_CELLS = DATA_FIELD_COUNT;

bool all_located(const DataFieldPositions &positions)
{
    // A negative position means that the field has not been found.
    return std::all_of(positions.begin(), positions.end(), [](qsizetype p) { return p >= 0; });
}

bool is_marker(const QString &cleaned)
{
    // The cell arrives already stripped and upper-cased, but the marker is only upper-cased here,
    // so a marker can match only if it consists of letters and digits.
    for (const QString &marker : header_markers()) {
        if (to_upper(marker) == cleaned)
            return true;
    }
    return false;
}

std::optional<DataField> field_of_alias(const QString &cleaned)
{
    // The first alias that fits decides, in the order of the dictionary.
    for (const auto &[alias, field] : data_fields_dict()) {
        if (cleaned == to_upper(alias))
            return field;
    }
    return std::nullopt;
}

auto cells_of(QStringView line, QChar delimiter)
{
    // Empty cells are kept so that a cell's index is its column, and the number of cells is the
    // number of delimiters plus one. Quotes have no meaning here: a delimiter inside them still
    // splits. The tokenizer only views the line, which must outlive it.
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

HeaderSearchResult find_header(ExportLines &lines, QChar delimiter)
{
    // The result lives across the whole search, so positions found on one marker line stay while
    // later lines are examined. A field met again takes the later position.
    HeaderSearchResult result;
    while (const std::optional<QString> raw = lines.next_line()) {
        QString line = *raw;
        line.remove(QChar(u'\v'));
        const qsizetype cell_count = line.count(delimiter) + 1;
        if (cell_count < MIN_HEADER_CELLS)
            continue;
        if (!holds_marker(line, delimiter))
            continue;
        qsizetype index = 0;
        for (const QStringView cell : cells_of(line, delimiter)) {
            if (const std::optional<DataField> field = field_of_alias(clean_header_cell(cell)))
                result.data_fields_position_dict[static_cast<std::size_t>(*field)] = index;
            ++index;
        }
        if (!all_located(result.data_fields_position_dict))
            continue;
        // The search stops right behind the header line, so the next call of next_line gives the
        // first data row. The cell count stored here is the exact count read_row demands of each
        // row.
        result.found = true;
        result.HOW_MUCH_FIELDS = cell_count;
        return result;
    }
    return result;
}

} // namespace

// ---------------------------------------------------------------- data rows

namespace {

// Stand in for an empty or placeholder cell. A Cq of 255 lies above CQ_MAX and NTC_CQ_FLOOR, so it
// fails the calling window but counts as no signal in an NTC well; an RFU of 0 stays below
// RFU_FLOOR.
constexpr double CQ_DEFAULT = 255.0;
constexpr double RFU_DEFAULT = 0.0;

struct RowLoop {
    // Cleared by the first row with that dye, before its readings or target are looked at.
    bool no_FAM = true;
    bool no_HEX = true;
    // The list keeps unknown targets in the order they were met, for the message; the set beside
    // it only keeps duplicates out.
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

struct ReaderResult {
    // When set, the event is ignored and decode_and_read returns nothing, which the load reports
    // like a file it can't decode.
    StatusEvent event;
    bool format_failure = false;
};

struct RowOutcome {
    enum class Kind { Next, Stop, FormatFailure };
    // Next means only that reading goes on; it is returned for stored rows and skipped rows alike.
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
    // Checks against the cell count of the row, since a position may come from an earlier and
    // longer marker line than the one that completed the header.
    return std::all_of(positions.begin(), positions.end(),
                       [&](qsizetype p) { return p >= 0 && p < cell_count; });
}

RowFields take_fields(QStringView line, QChar delimiter, const DataFieldPositions &positions)
{
    RowFields fields;
    const std::pair<DataField, QString RowFields::*> targets[] = {
        {DataField::id, &RowFields::well},       {DataField::dyeId, &RowFields::dye},
        {DataField::sample, &RowFields::sample}, {DataField::tar, &RowFields::target},
        {DataField::cq, &RowFields::cq},         {DataField::rfu, &RowFields::rfu},
    };
    // One pass over the cells, giving each field the trimmed cell at its position. The caller has
    // checked that the positions lie inside the row; otherwise a field would silently stay empty.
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

RowOutcome read_row(QStringView line, QChar delimiter, const HeaderSearchResult &header, RowLoop &loop,
                    RunState &state)
{
    if (line.endsWith(u'\n'))
        line.chop(1);
    const qsizetype cell_count = line.count(delimiter) + 1;
    // Rows of another width are skipped without a message. A blank line, for instance, has one
    // cell.
    if (cell_count != header.HOW_MUCH_FIELDS)
        return RowOutcome::next();
    if (!positions_fit(header.data_fields_position_dict, cell_count))
        return RowOutcome::format_failure();
    RowFields f = take_fields(line, delimiter, header.data_fields_position_dict);
    // The well is checked before the dye, so a malformed well stops the load even on a row whose
    // dye would be skipped.
    if (!is_well_id(f.well))
        return RowOutcome::stop(WRONG_WELL_ID_READ_ERROR, f.well);
    const QString dye = to_upper(f.dye);
    const bool is_fam = dye == FAM;
    // Rows of other dyes leave here, before their readings are parsed, so an unreadable Cq or RFU
    // on them does no harm.
    if (!is_fam && dye != HEX)
        return RowOutcome::next();
    (is_fam ? loop.no_FAM : loop.no_HEX) = false;
    const std::optional<double> cq = parse_reading(f.cq, CQ_DEFAULT);
    if (!cq)
        return RowOutcome::stop(WRONG_CQ_READED_ERROR, f.well);
    const std::optional<double> rfu = parse_reading(f.rfu, RFU_DEFAULT);
    if (!rfu)
        return RowOutcome::stop(WRONG_RFU_READED_ERROR, f.well);
    // Must come before the search, which also returns nothing for an empty name; the row would
    // then be listed as an unknown target instead of stopping the load.
    if (f.target.isEmpty())
        return RowOutcome::stop(TARGET_NAME_EMPTY_ERROR, to_upper(f.well));
    const std::optional<QString> target = search_target(f.target);
    if (!target) {
        // An unknown target does not stop the load at once. The names are gathered so that
        // end_checks can report them together.
        add_not_our_target(loop, f.target);
        return RowOutcome::next();
    }
    state.loaded_research_sets.insert(targets_by_set_dict().value(*target));
    // try_emplace leaves an existing status alone, so a later row can't set a target back to not
    // analysed.
    state.target_results_success_dict.try_emplace(*target, TARGET_NOT_ANALYZED);
    state.target_set.insert(*target);
    if (f.sample.isEmpty()) {
        state.empty_sample_target_set.insert(*target);
        // Failure sticks: it overwrites an earlier success, and the step below raises only
        // TARGET_NOT_ANALYZED to success. The row itself is not stored as a reading.
        state.target_results_success_dict[*target] = TARGET_FAILED_ON_LOAD;
        return RowOutcome::next();
    }
    int &status = state.target_results_success_dict[*target];
    if (status == TARGET_NOT_ANALYZED)
        status = TARGET_SUCCESS;
    // Names in etalon_sample_set are stored in upper case, so spellings that differ only in case
    // share one entry. Other sample names keep the case they have in the file.
    const QString upper_sample = to_upper(f.sample);
    if (etalon_sample_set().contains(upper_sample))
        f.sample = upper_sample;
    WellReadings &channel = is_fam ? state.d_fam : state.d_hex;
    channel[f.well].append(ChannelReading{*target, f.sample, *cq, *rfu});
    return RowOutcome::next();
}

StatusEvent check_loaded_data(const RunState &state)
{
    // The union of both channels is needed to notice a well that occurs in only one of them. The
    // set is sorted, so the first faulty well in code point order is the one reported.
    std::set<QString, CodePointLess> wells;
    for (const auto &entry : state.d_fam)
        wells.insert(entry.first);
    for (const auto &entry : state.d_hex)
        wells.insert(entry.first);

    for (const QString &well : wells) {
        const auto fam = state.d_fam.find(well);
        const auto hex = state.d_hex.find(well);
        // The empty lists are ruled out here because the comparison below takes the first reading
        // of each channel.
        if (fam == state.d_fam.end() || fam->second.isEmpty() || hex == state.d_hex.end() ||
            hex->second.isEmpty())
            return event_with_well(NO_CHANNEL_FOUND_ERROR, well);
        if (fam->second.first().target != hex->second.first().target)
            return event_with_well(WELL_TARGET_DATA_ERROR, well);
    }
    return StatusEvent{};
}

ReaderResult end_checks(const RowLoop &loop, RunState &state, StatusPanes &panes)
{
    // The order decides which error is shown: a missing dye hides unknown targets, and either of
    // them ends the checks before the wells are compared.
    if (loop.no_FAM || loop.no_HEX)
        return {StatusEvent{NO_CHANNEL_FOUND_ERROR, {}, {}, {}, {}, {}}, false};
    if (!loop.not_our_target_set.isEmpty()) {
        StatusEvent event;
        event.error = WRONG_TARGET_FOUND_ERROR;
        event.targets = quote_and_join(loop.not_our_target_set, u","_s);
        return {event, false};
    }
    // Empty sample names give a message but no failure: the checks go on, and the load may still
    // succeed with the remaining rows.
    if (!state.empty_sample_target_set.empty()) {
        StatusEvent event;
        event.error = SAMPLE_NAME_EMPTY_ERROR;
        const QStringList targets(state.empty_sample_target_set.begin(), state.empty_sample_target_set.end());
        event.targets = quoted_target_names(targets);
        output_error_message(event, panes);
    }
    return {check_loaded_data(state), false};
}

bool is_plain_decimal(QStringView text)
{
    // Accepts an optional sign, digits with at most one point, and an optional exponent: "25",
    // ".5", "5." and "-1.5e3" pass, while ".", "1e" and "inf" do not. The check is needed because
    // std::from_chars would also take "inf" and "nan".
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
    // Anything left over, such as the second point in "1.2.3", makes the text invalid.
    return i == n;
}

ReaderResult read_data_rows(ExportLines &lines, QChar delimiter, const HeaderSearchResult &header,
                            RunState &state, StatusPanes &panes)
{
    RowLoop loop;
    // The set belongs to one pass over the rows; names left from an earlier pass would be reported
    // again by end_checks.
    state.empty_sample_target_set.clear();
    while (const std::optional<QString> line = lines.next_line()) {
        const RowOutcome outcome = read_row(*line, delimiter, header, loop, state);
        if (outcome.kind == RowOutcome::Kind::FormatFailure)
            return {StatusEvent{}, true};
        // Ends the reading at the first bad row and skips end_checks. Rows before it have already
        // been written to the state.
        if (outcome.kind == RowOutcome::Kind::Stop)
            return {outcome.event, false};
    }
    return end_checks(loop, state, panes);
}

ReaderResult csv_dict_reader(ExportLines &file_obj, QChar delimiter, RunState &state, StatusPanes &panes)
{
    state.loaded_research_sets.clear();
    const HeaderSearchResult header = find_header(file_obj, delimiter);
    if (!header.found)
        return {missing_fields_event(), false};
    return read_data_rows(file_obj, delimiter, header, state, panes);
}

} // namespace

bool is_well_id(QStringView well_text)
{
    // Upper-casing first lets "a1" pass as well as "A1".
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
    // The column is 1 to 9, 01 to 09, or 10 to 12: "A1", "A01" and "H12" pass, while "A0", "A00"
    // and "A13" fail.
    if (column.size() == 1)
        return column[0] != u'0';
    if (column[0] == u'0')
        return column[1] != u'0';
    return column[0] == u'1' && column[1] <= u'2';
}

std::optional<double> parse_reading(QStringView text, double default_value)
{
    // Compared in upper case, so "NaN" and "n/a" count too. Spaces around the text are not removed
    // here; take_fields has done that for data rows.
    static const QStringList upper_placeholders = {u"NAN"_s, u"UNDETERMINED"_s, u"N/A"_s};
    const bool placeholder = upper_placeholders.contains(to_upper(text));
    if (text.isEmpty() || placeholder)
        return default_value;
    QString number = text.toString();
    // Reads a decimal comma: "25,4" becomes 25.4. Thousands separators are not supported:
    // "1,234.5" turns into "1.234.5" and is refused.
    number.replace(u',', u'.');
    if (!is_plain_decimal(number))
        return std::nullopt;
    // Only ASCII characters pass is_plain_decimal, so nothing is lost in Latin-1.
    QByteArray ascii = number.toLatin1();
    // std::from_chars does not accept a leading plus sign, which is_plain_decimal allows.
    if (ascii.startsWith('+'))
        ascii.remove(0, 1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(ascii.constBegin(), ascii.constEnd(), value);
    // A value outside the range of double, such as 1e999, is refused here although its form is
    // valid.
    if (ec != std::errc() || end != ascii.constEnd() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// ---------------------------------------------------------------- genotype calling

namespace {

constexpr double RFU_FLOOR = 200.0;
constexpr double CQ_MIN = 19.0;
constexpr double CQ_MAX = 36.0;
constexpr double NTC_CQ_FLOOR = 38.0;

bool cq_in_window(double cq)
{
    // Both limits belong to the window: 19.0 and 36.0 pass.
    return cq >= CQ_MIN && cq <= CQ_MAX;
}

QString call_genotype(const QString &target, double fam_rfu, double hex_rfu, double fam_cq, double hex_cq)
{
    const int f = targets_param_dict().value(target);
    // The floor on both channels also keeps the divisor below from being zero. If the heterozygote
    // test fails, the two single-allele tests are still tried.
    if (fam_rfu >= RFU_FLOOR && hex_rfu >= RFU_FLOOR) {
        const double ratio = fam_rfu / hex_rfu;
        // The lower limit is excluded and the upper included: FAM 400 with HEX 200 gives 2.0 and
        // passes, FAM 200 with HEX 400 gives 0.5 and does not. Cq values exactly 4 apart, such as
        // 24 and 28, fail.
        if (ratio > 0.5 && ratio <= 2.0 && cq_in_window(fam_cq) && cq_in_window(hex_cq) &&
            std::abs(hex_cq - fam_cq) < 4.0)
            return etalon_text(HETEROZYGOTE, target);
    }
    // The weaker channel must lie below the stronger one divided by the target's factor: with a
    // factor of 4, FAM 1000 needs HEX under 250. Only the stronger channel's Cq is tested, so the
    // weaker one may have none.
    if (fam_rfu > hex_rfu && fam_rfu >= RFU_FLOOR && hex_rfu < fam_rfu / f && cq_in_window(fam_cq))
        return etalon_text(ALLELE_1, target);
    if (hex_rfu > fam_rfu && hex_rfu >= RFU_FLOOR && fam_rfu < hex_rfu / f && cq_in_window(hex_cq))
        return etalon_text(ALLELE_2, target);
    return QC_FAILURE;
}

QString call_ntc(double fam_cq, double hex_cq)
{
    // Both channels must reach 38 for QC_FAILURE; a single earlier Cq gives QC_GENE_DEF. An empty
    // Cq was read as 255 and so counts as reaching the floor.
    return hex_cq >= NTC_CQ_FLOOR && fam_cq >= NTC_CQ_FLOOR ? QC_FAILURE : QC_GENE_DEF;
}

void compute_result(RunState &state)
{
    std::set<QString, CodePointLess> wells;
    for (const auto &[well, readings] : state.d_fam)
        wells.insert(well);
    for (const auto &[well, readings] : state.d_hex)
        wells.insert(well);
    for (const QString &well : wells) {
        const auto fam_it = state.d_fam.find(well);
        const auto hex_it = state.d_hex.find(well);
        if (fam_it == state.d_fam.end() || hex_it == state.d_hex.end() || fam_it->second.isEmpty() ||
            hex_it->second.isEmpty())
            continue;
        // Only the first reading of each channel is called, the same pair check_loaded_data
        // compared. The target and sample are taken from FAM; the targets are known to agree by
        // then.
        const ChannelReading &fam = fam_it->second.first();
        const ChannelReading &hex = hex_it->second.first();
        const QString &target = fam.target;
        const QString &sample = fam.sample;
        const QString call = to_upper(sample) == NTC
                                 ? call_ntc(fam.cq, hex.cq)
                                 : call_genotype(target, fam.rfu, hex.rfu, fam.cq, hex.cq);
        state.d_res[well].append(call);
        SampleCalls &store = is_control_sample(sample) ? state.total_qc_sample_dict : state.total_sample_dict;
        // Appending collects replicates: a sample measured for one target in three wells gets
        // three calls, in the sorted order of the wells.
        store[sample][target].append(call);
    }
}

// ---------------------------------------------------------------- pipeline

std::optional<StatusEvent> decode_and_read(QByteArray bytes, const QString &path, RunState &state,
                                           StatusPanes &panes)
{
    // An exception during decoding or reading ends like an undecodable file, with no event for the
    // caller.
    try {
        std::optional<QString> decoded = decode_export_text(bytes);
        bytes = QByteArray();
        if (!decoded)
            return std::nullopt;
        const QChar delimiter = choose_delimiter(path);
        ExportLines lines(std::move(*decoded));
        const ReaderResult reader = csv_dict_reader(lines, delimiter, state, panes);
        if (reader.format_failure)
            return std::nullopt;
        return reader.event;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

void load_export_bytes(const QString &path, QByteArray bytes, RunState &state, StatusPanes &panes,
                       LoadView &view)
{
    clear_all_data(state, panes, view);
    output_error_message(StatusEvent{DATA_FILE_NAME_LOADED_INFO, path, {}, {}, {}, {}}, panes);
    state.load_dir = load_directory(path);
    // Checked before the path and bytes are stored, so an oversized file is not kept in the state.
    // A file of exactly the limit is accepted.
    if (bytes.size() > MAX_EXPORT_FILE_BYTES) {
        output_error_message(StatusEvent{DATAFILE_LOAD_ERROR, {}, {}, {}, {}, {}}, panes);
        return;
    }
    state.export_path = path;
    // Has to come before the move below, which leaves this variable without its content. The copy
    // shares the data, so it costs little.
    state.export_bytes = bytes;
    const std::optional<StatusEvent> reader = decode_and_read(std::move(bytes), path, state, panes);
    // No event means that the bytes fit neither encoding, that the positions did not fit a row, or
    // that an exception was thrown; all three give the same message.
    if (!reader) {
        output_error_message(StatusEvent{DATAFILE_LOAD_ERROR, {}, {}, {}, {}, {}}, panes);
        return;
    }
    // A reader error is shown and remembered, and the load ends before any genotype is called.
    if (reader->error != SUCCESS) {
        output_error_message(*reader, panes);
        state.LAST_ERROR = reader->error;
        return;
    }
    // The calls must exist before the controls are analysed, and the table is drawn last, whatever
    // error the analysis returned.
    compute_result(state);
    state.LAST_ERROR = analyze_control_template(state, panes).error;
    view.draw_QC_result_table_v2(state);
}

} // namespace viloris::reference
