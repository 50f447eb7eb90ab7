#pragma once

#include "import/load_pipeline.h"
#include "qc/control_table.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace viloris {

// The load's view without a window: remembers the control table rows as the
// window would draw them and the text of the I/O error box.
class MemoryLoadView final : public LoadView {
public:
    void clear_entry_fields() override {}
    void draw_clean_tblQC_v2() override { control_table_ = empty_control_table_rows(); }
    void draw_QC_result_table_v2(const RunState &state) override
    {
        control_table_ = filled_control_table_rows(state);
    }
    void show_io_error(const QString &text) override { io_error_ = text; }

    const QList<QStringList> &control_table() const { return control_table_; }
    const std::optional<QString> &io_error() const { return io_error_; }

private:
    QList<QStringList> control_table_ = empty_control_table_rows();
    std::optional<QString> io_error_;
};

} // namespace viloris
