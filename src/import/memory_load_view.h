#pragma once

// The load's view without a window, for the command line, the fuzz target,
// the benchmarks and the tests: it keeps what the window would show besides
// the status panes.

#include "import/load_pipeline.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace viloris {

class MemoryLoadView final : public LoadView {
public:
    MemoryLoadView();

    // The entry fields hold nothing to empty.
    void clear_entry_fields() override {}
    void draw_clean_tblQC_v2() override;
    void draw_QC_result_table_v2(const RunState &state) override;
    void show_io_error(const QString &text) override;

    // The control table's rows as last drawn, the empty table before any
    // load.
    const QList<QStringList> &control_table() const { return control_table_; }
    // The text of the last I/O error box; absent when none was shown.
    const std::optional<QString> &io_error() const { return io_error_; }

private:
    QList<QStringList> control_table_;
    std::optional<QString> io_error_;
};

} // namespace viloris
