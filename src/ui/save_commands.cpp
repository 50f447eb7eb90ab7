#include "ui/save_commands.h"

#include "catalogue/unicode_text.h"
#include "ui/save_rules.h"
#include "ui/window_texts.h"

namespace viloris {

void run_save_command(RunState &state, const QString &operator_text, const QString &date_text,
                      Dialogs &dialogs, ProtocolWriter writer) {
    if (state.LAST_ERROR != SUCCESS) {
        dialogs.error(SAVE_TITLE, SAVE_QC_NOT_PASSED);
        return;
    }
    state.name_oper = trimmed(operator_text);
    state.date_exp = trimmed(date_text);
    if (state.name_oper.isEmpty() || state.date_exp.isEmpty()) {
        dialogs.error(SAVE_TITLE, SAVE_FIELDS_EMPTY);
        return;
    }
    if (!valid_date(state.date_exp)) {
        dialogs.error(SAVE_TITLE, SAVE_DATE_MALFORMED);
        return;
    }
    const QString path = dialogs.save_file(SAVE_DIALOG_TITLE, state.save_dir, SAVE_DIALOG_FILTER);
    if (path.isEmpty())
        return;
    state.save_dir = save_dir_of(path);
    const WriteOutcome outcome = writer(state, path, state.name_oper, state.date_exp);
    if (!outcome.ok)
        dialogs.error(SAVE_TITLE, SAVE_WRITE_FAILED.arg(path, outcome.error));
}

} // namespace viloris
