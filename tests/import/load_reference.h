#pragma once

// The reference model of the load: the straightforward implementation the
// load had before it was made faster, kept here unchanged (text decoding,
// line splitting, header search, data rows, target matching, the per-well
// check and genotype calling). The differential tests feed the same input to
// this model and to the program's load and demand identical results, so a
// fast path can never quietly drift from the plain per-code-point rules.
// Only the tests use it; nothing in src/ may call it.

#include "catalogue/run_state.h"
#include "import/load_pipeline.h"
#include "status/status_panes.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace viloris::reference {

// The text helpers as they were: upper case, alphanumerics and trimming
// through QString per call.
QString to_upper(QStringView text);
QString keep_alphanumerics(QStringView text);
QString trimmed(QStringView text);

// Strict UTF-8 through QStringDecoder, Windows-1251 by table, and the choice
// between them.
std::optional<QString> decode_utf8_strict(QByteArrayView bytes);
std::optional<QString> decode_windows_1251(QByteArrayView bytes);

// Lines as copies, each with one LF appended when it had a line end.
class ExportLines {
public:
    explicit ExportLines(QString text)
        : text_(std::move(text))
    {
    }
    std::optional<QString> next_line();

private:
    QString text_;
    qsizetype pos_ = 0;
};

QString clean_target_name(QStringView loaded_target);
std::optional<QString> search_target(QStringView loaded_target);
bool is_well_id(QStringView well_text);
std::optional<double> parse_reading(QStringView text, double default_value);
QString clean_header_cell(QStringView cell);

// The whole load over bytes, as load_export_bytes did it: the reset, event
// 9, encoding, delimiter, header, rows, end checks, the per-well check,
// genotyping, then the program's own control analysis and control table.
void load_export_bytes(const QString &path, QByteArray bytes, RunState &state, StatusPanes &panes,
                       LoadView &view);

} // namespace viloris::reference
