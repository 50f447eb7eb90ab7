#include "import/load_pipeline.h"

#include "genotyping/genotype_calling.h"
#include "import/data_row_reader.h"
#include "import/export_file.h"
#include "import/text_decoding.h"
#include "qc/control_analysis.h"
#include "status/message_catalogue.h"

#include <exception>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

QString io_error_text(const FileReadResult &read)
{
    // The system gives both a number and a text for every failure of open
    // and read; the fallback only guards a platform that gives no text.
    const QString text = read.sys_error.isEmpty() ? u"неизвестная ошибка"_s : read.sys_error;
    return u"Ошибка ввода/вывода (%1): %2"_s.arg(QString::number(read.sys_errno), text);
}

void report_load_error(StatusPanes &panes)
{
    output_error_message(StatusEvent{DATAFILE_LOAD_ERROR, {}, {}, {}, {}, {}}, panes);
}

// Encoding, delimiter and the export reader over the file's bytes. Absent
// on any failure other than an input/output one: no encoding fits, the rows
// do not fit the header, or the reader itself failed (out of memory).
std::optional<StatusEvent> decode_and_read(QByteArray bytes, const QString &path, RunState &state,
                                           StatusPanes &panes)
{
    try {
        std::optional<DecodedText> decoded = decode_export_text(bytes);
        bytes = QByteArray();
        if (!decoded)
            return std::nullopt;
        const QChar delimiter = choose_delimiter(path);
        ExportLines lines(std::move(decoded->text));
        const ReaderResult reader = csv_dict_reader(lines, delimiter, state, panes);
        if (reader.format_failure)
            return std::nullopt;
        return reader.event;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Everything after the file's bytes are in memory: encoding, delimiter from
// the path, the export reader, genotyping, control analysis and the table.
// The stages only return their events; the run status is stored here, from
// the reader's code when it stopped, else from control analysis, and before
// the filled table is drawn, which is drawn for either verdict.
void analyse_export_bytes(const QString &path, QByteArray bytes, RunState &state, StatusPanes &panes,
                          LoadView &view)
{
    state.export_path = path;
    state.export_bytes = bytes;
    const std::optional<StatusEvent> reader = decode_and_read(std::move(bytes), path, state, panes);
    // Event 13 leaves the run status where the reset put it.
    if (!reader)
        return report_load_error(panes);
    if (reader->error != SUCCESS) {
        output_error_message(*reader, panes);
        state.LAST_ERROR = reader->error;
        return;
    }

    compute_result(state);
    state.LAST_ERROR = analyze_control_template(state, panes).error;
    view.draw_QC_result_table_v2(state);
}

} // namespace

void clear_all_data(RunState &state, StatusPanes &panes, LoadView &view)
{
    state.export_path.clear();
    state.export_bytes.reset();
    state.d_fam.clear();
    state.d_res.clear();
    state.d_hex.clear();
    state.target_set.clear();
    state.total_sample_dict.clear();
    state.total_qc_sample_dict.clear();
    view.draw_clean_tblQC_v2();
    state.LAST_ERROR = NOT_YET_ANALYZED;
    clear_status_panes(panes);
    view.clear_entry_fields();
    state.target_results_success_dict.clear();
    state.empty_sample_target_set = {};
}

void load_chosen_file(const QString &path, RunState &state, StatusPanes &panes, LoadView &view)
{
    clear_all_data(state, panes, view);
    output_error_message(StatusEvent{DATA_FILE_NAME_LOADED_INFO, path, {}, {}, {}, {}}, panes);
    state.load_dir = load_directory(path);

    // The whole file is read once; the encoding test covers all of it before
    // the reader sees a line.
    FileReadResult read = read_export_file(path);
    // An input/output failure leaves the run status where the reset put it,
    // NOT_YET_ANALYZED, and shows the box.
    if (read.status == FileReadResult::Status::IoError)
        return view.show_io_error(io_error_text(read));
    if (read.status == FileReadResult::Status::TooLarge)
        return report_load_error(panes);
    analyse_export_bytes(path, std::move(read.bytes), state, panes, view);
}

void load_export_bytes(const QString &path, QByteArray bytes, RunState &state, StatusPanes &panes,
                       LoadView &view)
{
    clear_all_data(state, panes, view);
    output_error_message(StatusEvent{DATA_FILE_NAME_LOADED_INFO, path, {}, {}, {}, {}}, panes);
    state.load_dir = load_directory(path);
    if (bytes.size() > MAX_EXPORT_FILE_BYTES)
        return report_load_error(panes);
    analyse_export_bytes(path, std::move(bytes), state, panes, view);
}

} // namespace viloris
