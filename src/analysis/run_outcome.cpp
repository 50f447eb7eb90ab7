#include "analysis/run_outcome.h"

#include "genotyping/genotype_calling.h"
#include "import/data_row_reader.h"
#include "import/export_file.h"
#include "import/text_decoding.h"
#include "qc/control_analysis.h"
#include "qc/control_table.h"
#include "status/message_catalogue.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// Encoding, delimiter and the export reader over the file's bytes. Fails on
// anything that is neither an input/output failure nor an event of the
// reader: no encoding fits the bytes, or the rows do not fit the header.
Result<ReaderOutcome> decode_and_read(QByteArray bytes, const QString &path, RunState &state)
{
    Result<DecodedText> decoded = decode_export_text(bytes);
    bytes = QByteArray();
    if (!decoded)
        return tl::unexpected(decoded.error());
    ExportLines lines(std::move(decoded->text));
    return csv_dict_reader(lines, choose_delimiter(path), state);
}

// Everything after the export's bytes are in memory. The stages only
// return their events; the run status is stored here, from the reader's
// code when it stopped, else from control analysis.
void analyze_bytes(QByteArray bytes, RunOutcome &outcome)
{
    RunState &state = outcome.state;
    state.export_bytes = bytes;
    const Result<ReaderOutcome> reader = decode_and_read(std::move(bytes), state.export_path, state);
    // Event 13 leaves the run status NOT_YET_ANALYZED.
    if (!reader) {
        outcome.events.append(StatusEvent{DATAFILE_LOAD_ERROR});
        return;
    }
    outcome.events.append(reader->reported);
    outcome.notices = reader->notices;
    outcome.export_format = reader->format;
    if (reader->event.error != SUCCESS) {
        outcome.events.append(reader->event);
        state.LAST_ERROR = reader->event.error;
        return;
    }

    compute_result(state);
    outcome.explanations = explain_calls(state);
    ControlAnalysis controls = analyze_control_template(state);
    outcome.events.append(std::move(controls.events));
    state.LAST_ERROR = controls.verdict.error;
    outcome.controls_analysed = true;
}

RunOutcome started_outcome(const QString &path)
{
    RunOutcome outcome;
    outcome.analysed_at = QDateTime::currentDateTimeUtc();
    outcome.state.export_path = path;
    outcome.events.append(StatusEvent{DATA_FILE_NAME_LOADED_INFO, path});
    return outcome;
}

} // namespace

RunOutcome analyze_export(const QString &path)
{
    RunOutcome outcome = started_outcome(path);
    // The whole file is read once; the encoding test covers all of it before
    // the reader sees a line.
    Result<QByteArray> read = read_export_file(path);
    // A file too large to be an export is no failure of the system: it
    // reads as an export that cannot be parsed.
    if (!read && read.error().kind == ErrorKind::TooLarge) {
        outcome.events.append(StatusEvent{DATAFILE_LOAD_ERROR});
        return outcome;
    }
    if (!read) {
        outcome.read_failure = read.error();
        return outcome;
    }
    analyze_bytes(std::move(*read), outcome);
    return outcome;
}

RunOutcome analyze_export_bytes(const QString &name, QByteArray bytes)
{
    RunOutcome outcome = started_outcome(name);
    if (bytes.size() > MAX_EXPORT_FILE_BYTES) {
        outcome.events.append(StatusEvent{DATAFILE_LOAD_ERROR});
        return outcome;
    }
    analyze_bytes(std::move(bytes), outcome);
    return outcome;
}

PaneTexts pane_texts(const RunOutcome &outcome)
{
    return pane_texts(outcome.events);
}

QList<QStringList> control_table_rows(const RunOutcome &outcome)
{
    return outcome.controls_analysed ? filled_control_table_rows(outcome.state) : empty_control_table_rows();
}

QString read_failure_text(const Error &failure)
{
    // The system gives both a number and a text for every failure of open
    // and read; the fallback only guards a platform that gives no text.
    const QString text = failure.text.isEmpty() ? u"неизвестная ошибка"_s : failure.text;
    return u"Ошибка ввода/вывода (%1): %2"_s.arg(QString::number(failure.number), text);
}

} // namespace viloris
