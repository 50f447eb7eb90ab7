#pragma once

// The analysis of one instrument export, as one value: what the menu
// command "Загрузить данные" does once a file is chosen, and what the
// command line does for each export it is given. Nothing here draws: the
// window renders a RunOutcome, the command line serialises it, a test
// compares it.

#include "catalogue/run_state.h"
#include "genotyping/call_explanation.h"
#include "import/header_detection.h"
#include "import/load_notice.h"
#include "platform/result.h"
#include "status/status_panes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace viloris {

struct RunOutcome {
    // The source (state.export_path, state.export_bytes, export_sha256), the
    // stores under their own names, the per-target statuses and LAST_ERROR.
    // A load that stopped early leaves the stores partly filled; nothing
    // reads them then (the save rules require SUCCESS, and the filled
    // control table needs controls_analysed).
    RunState state;
    // Every status event of the load in the order it was reported: event 9
    // "file loaded" first, event 14 where the reader reported it (before the
    // event that ended reading), then the reader's error event or control
    // analysis's events.
    QList<StatusEvent> events;
    // The operating system refused to open or read the export: its text and
    // error number. LAST_ERROR then stays NOT_YET_ANALYZED and the events
    // hold event 9 only; the window shows the failure in its "Открытие
    // файла" box.
    std::optional<Error> read_failure;
    // Control analysis ran, so the control table is drawn filled, whichever
    // verdict it gave.
    bool controls_analysed = false;
    // What the export reader skipped or set aside without a status event, in
    // line order (import/load_notice.h). Nothing above depends on them: the
    // window lists them beside the panes and asks before saving, the command
    // line prints them.
    QList<LoadNotice> notices;
    // The program that wrote the export, as its header line tells; absent
    // when no header line was found or the export could not be read. The run
    // archive records it; nothing the load shows depends on it.
    std::optional<ExportFormat> export_format;
    // When the analysis started, in UTC; invalid for an outcome that no
    // analysis made (the window before its first load). Saved plot images
    // say it in local time, so that two images of one export tell which
    // load they show. No output of the analysis itself depends on it.
    QDateTime analysed_at;
    // Why each well got its call (explain_calls), made once with the calls
    // for a load that reached genotyping, empty otherwise: the plot, the
    // results view, the control table's hovers, the archive's record, the
    // checks across runs and `--explain` all read these, so that none of
    // them makes them again. Made from `state` as the analysis left it.
    CallExplanations explanations;
};

// Analyses the export at `path` from an empty outcome: the whole file is
// read (read_export_file), decoded, read with the delimiter its name implies
// (csv_dict_reader), genotyped (compute_result) and checked against its
// controls (analyze_control_template). How the load ended is in LAST_ERROR,
// the events and read_failure.
RunOutcome analyze_export(const QString &path);

// The same over bytes already in memory, as if the export `name` had held
// them (the name decides the delimiter and is what event 9 shows). More than
// MAX_EXPORT_FILE_BYTES is refused as a file read from disk would be.
RunOutcome analyze_export_bytes(const QString &name, QByteArray bytes);

// The status panes' texts of the outcome's events.
PaneTexts pane_texts(const RunOutcome &outcome);

// The control table's plain cells: the filled table once control analysis
// ran, else the empty one.
QList<QStringList> control_table_rows(const RunOutcome &outcome);

// The text of the "Открытие файла" box (and of the command line's message)
// for a read failure: "Ошибка ввода/вывода (number): text".
QString read_failure_text(const Error &failure);

} // namespace viloris
