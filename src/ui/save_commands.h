#pragma once

// The body of the two save commands: checks, the save dialog, the writer.

#include "analysis/run_outcome.h"
#include "catalogue/run_state.h"
#include "protocol/save_rules.h"
#include "report/protocol_writer.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QString>

#include <optional>

namespace viloris {

// One save command, for the text of the operator field and of the date
// field. In order, the first failing test decides:
//  1. LAST_ERROR is not SUCCESS: the "not passed" box, nothing changes.
//  2. either trimmed text is empty: the "fields empty" box.
//  3. valid_date rejects the date: the "date form" box.
//  4. there are `load_notices` (the run's, in line order), `archive_findings`
//     (what the check against the archive's earlier runs found, as
//     finding_texts words it) or names that the protocols print with codes
//     (names_printed_with_codes, the trimmed operator's included), and the
//     operator answers no to the question that lists them (the first
//     fifteen of each, then how many more): nothing more happens. Whatever
//     else a person should see before a protocol is signed goes into that
//     question too.
//  5. the save dialog is cancelled: nothing more happens.
// Then the session's name_oper and date_exp take the trimmed texts, its
// save_dir the chosen file's folder, and `writer` writes the protocol, with
// `anchor` (the archive's record of the run, when it has arrived). A
// failed write is reported in an error box naming the file and the
// system's reason; the run is left untouched, so the operator can save
// again elsewhere. Every box has the title "Сохранить результаты".
// Returns the path of the protocol written, empty when none was.
// Steps 1 to 4 of a save command, with boxes titled `title`: the checked
// operator and date, or absent when a box refused them or the operator
// answered no. "Отправить в ЛИС" asks exactly these.
std::optional<SaveFields> confirmed_save_fields(const RunState &state, const QStringList &load_notices,
                                                const QStringList &archive_findings,
                                                const QString &operator_text, const QString &date_text,
                                                Dialogs &dialogs, const QString &title);

QString run_save_command(const RunState &state, const QStringList &load_notices,
                         const QStringList &archive_findings, WindowSession &session,
                         const QString &operator_text, const QString &date_text, Dialogs &dialogs,
                         ProtocolWriter writer, const std::optional<ArchiveAnchor> &anchor = std::nullopt);

} // namespace viloris
