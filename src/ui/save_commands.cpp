#include "ui/save_commands.h"

#include "import/export_file.h"
#include "protocol/save_rules.h"
#include "ui/window_texts.h"

namespace viloris {

void run_save_command(RunState &state, const QString &operator_text, const QString &date_text,
                      Dialogs &dialogs, ProtocolWriter writer)
{
    const SaveRefusal refusal = check_save_request(state, operator_text, date_text);
    if (refusal != SaveRefusal::None) {
        dialogs.error(SAVE_TITLE, save_refusal_text(refusal));
        return;
    }
    const QString path = dialogs.save_file(SAVE_DIALOG_TITLE, state.save_dir, SAVE_DIALOG_FILTER);
    if (path.isEmpty())
        return;
    // The folder of the chosen file, as for the next load.
    state.save_dir = load_directory(path);
    const WriteOutcome outcome = writer(state, path, state.name_oper, state.date_exp);
    if (!outcome.ok)
        dialogs.error(SAVE_TITLE, SAVE_WRITE_FAILED.arg(path, outcome.error));
}

} // namespace viloris
