#pragma once

// The body of the two save commands: checks, the save dialog, the writer.

#include "catalogue/run_state.h"
#include "report/protocol_writer.h"
#include "ui/dialogs.h"

#include <QString>

namespace viloris {

using ProtocolWriter = WriteOutcome (*)(const RunState &state, const QString &path,
                                        const QString &operator_name, const QString &study_date);

// One save command, for the text of the operator field and of the date
// field. In order, the first failing test decides:
//  1. LAST_ERROR is not SUCCESS: the "not passed" box, nothing changes.
//  2. name_oper and date_exp take the trimmed field texts, and keep them
//     whatever follows.
//  3. either is empty: the "fields empty" box.
//  4. valid_date rejects date_exp: the "date form" box.
//  5. the save dialog is cancelled: nothing more happens.
// Then save_dir takes the chosen file's folder and `writer` writes the
// protocol. A failed write is reported in an error box naming the file and
// the system's reason; the run state is left untouched, so the operator can
// save again elsewhere. Every box has the title "Сохранить результаты".
void run_save_command(RunState &state, const QString &operator_text, const QString &date_text,
                      Dialogs &dialogs, ProtocolWriter writer);

} // namespace viloris
