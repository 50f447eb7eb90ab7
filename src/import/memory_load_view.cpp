/*
 * Keeps what a load would show in memory; each draw replaces the whole table, so no rows of an
 * earlier run remain.
 */
#include "import/memory_load_view.h"

#include "qc/control_table.h"

namespace viloris {

MemoryLoadView::MemoryLoadView()
    : control_table_(empty_control_table_rows())
{
}

void MemoryLoadView::draw_clean_tblQC_v2()
{
    control_table_ = empty_control_table_rows();
}

void MemoryLoadView::draw_QC_result_table_v2(const RunState &state)
{
    control_table_ = filled_control_table_rows(state);
}

void MemoryLoadView::show_io_error(const QString &text)
{
    // Later draws do not clear this text.
    io_error_ = text;
}

} // namespace viloris
