#include "ui/save_commands.h"

#include "import/export_file.h"
#include "protocol/save_rules.h"
#include "ui/window_texts.h"

namespace viloris {

namespace {

// A box taller than the screen hides its buttons: the question lists the
// first notices and counts the rest, which the window's notice area shows.
constexpr qsizetype NOTICES_IN_QUESTION = 15;

QString save_question(const QStringList &notices)
{
    QString listed = notices.mid(0, NOTICES_IN_QUESTION).join(u'\n');
    if (notices.size() > NOTICES_IN_QUESTION)
        listed += u'\n' + SAVE_MORE_NOTICES.arg(notices.size() - NOTICES_IN_QUESTION);
    return SAVE_WITH_NOTICES.arg(listed);
}

} // namespace

QStringList notices_before_saving(const RunState &state, const QStringList &load_notices,
                                  const QString &name_oper)
{
    return load_notices + names_printed_with_codes(state, name_oper);
}

void run_save_command(const RunState &state, const QStringList &load_notices, WindowSession &session,
                      const QString &operator_text, const QString &date_text, Dialogs &dialogs,
                      ProtocolWriter writer)
{
    const Result<SaveFields> fields = check_save_request(state, operator_text, date_text);
    if (!fields) {
        dialogs.error(SAVE_TITLE, fields.error().text);
        return;
    }
    // Asked before the file dialog, so that a run with skipped rows is
    // never signed off without the operator having seen them.
    const QStringList notices = notices_before_saving(state, load_notices, fields->name_oper);
    if (!notices.isEmpty() && !dialogs.confirm(SAVE_TITLE, save_question(notices)))
        return;
    const QString path = dialogs.save_file(SAVE_DIALOG_TITLE, session.save_dir, SAVE_DIALOG_FILTER);
    if (path.isEmpty())
        return;
    session.name_oper = fields->name_oper;
    session.date_exp = fields->date_exp;
    // The folder of the chosen file, as for the next load.
    session.save_dir = load_directory(path);
    const Result<void> written = writer(state, path, session.name_oper, session.date_exp);
    if (!written)
        dialogs.error(SAVE_TITLE, SAVE_WRITE_FAILED.arg(path, written.error().text));
}

} // namespace viloris
