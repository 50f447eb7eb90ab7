#pragma once

// The load pipeline behind the menu command "Загрузить данные", without the
// file dialog: reset, encoding and delimiter choice, the export reader,
// genotyping, control analysis and the control table.

#include "catalogue/run_state.h"
#include "status/status_panes.h"

#include <QByteArray>
#include <QString>

namespace viloris {

// What the load shows besides the status panes. The window implements it;
// MemoryLoadView (memory_load_view.h) keeps it in memory where there is no
// window.
class LoadView {
public:
    virtual ~LoadView() = default;
    // Empties the operator field userEntry and the date field dateEntry.
    virtual void clear_entry_fields() = 0;
    // draw_clean_tblQC_v2: the empty control results table.
    virtual void draw_clean_tblQC_v2() = 0;
    // draw_QC_result_table_v2: the filled table for the run in `state`.
    virtual void draw_QC_result_table_v2(const RunState &state) = 0;
    // The modal error box titled "Открытие файла".
    virtual void show_io_error(const QString &text) = 0;
};

// The reset, in its fixed order: stores emptied, empty table drawn,
// LAST_ERROR = NOT_YET_ANALYZED, panes emptied, entry fields emptied,
// statuses and the empty-sample set emptied. loaded_research_sets, load_dir,
// save_dir, name_oper and date_exp are kept.
void clear_all_data(RunState &state, StatusPanes &panes, LoadView &view);

// Loads the file the operator chose (the dialog already returned `path`).
// Afterwards LAST_ERROR tells how the load ended.
void load_chosen_file(const QString &path, RunState &state, StatusPanes &panes, LoadView &view);

// The same load over bytes already in memory, as if `path` had held them:
// the reset, event 9 and load_dir as above, then everything after reading.
// Fuzzing and benchmarks use it to leave the disk out.
void load_export_bytes(const QString &path, QByteArray bytes, RunState &state, StatusPanes &panes,
                       LoadView &view);

} // namespace viloris
