#include "ui/save_commands.h"

#include "import/export_file.h"
#include "protocol/save_rules.h"
#include "ui/window_texts.h"

namespace viloris {

namespace {

// A box taller than the screen hides its buttons: the question lists the
// first notices and counts the rest, which the window's notice area shows.
constexpr qsizetype NOTICES_IN_QUESTION = 15;

QString listed(const QStringList &texts, const QString &more)
{
    QString list = texts.mid(0, NOTICES_IN_QUESTION).join(u'\n');
    if (texts.size() > NOTICES_IN_QUESTION)
        list += u'\n' + more.arg(texts.size() - NOTICES_IN_QUESTION);
    return list;
}

QString save_question(const QStringList &load_notices, const QStringList &archive_findings,
                      const QStringList &name_notices)
{
    QStringList parts;
    if (!load_notices.isEmpty())
        parts.append(SAVE_LOAD_NOTICES.arg(listed(load_notices, SAVE_MORE_NOTICES)));
    if (!archive_findings.isEmpty())
        parts.append(SAVE_ARCHIVE_FINDINGS.arg(listed(archive_findings, SAVE_MORE_NOTICES)));
    if (!name_notices.isEmpty())
        parts.append(SAVE_NAME_NOTICES.arg(listed(name_notices, SAVE_MORE_NAMES)));
    // The question follows the load notices' last sentence on its line, or
    // stands apart after a list.
    const bool after_list = !archive_findings.isEmpty() || !name_notices.isEmpty();
    return parts.join(u"\n\n"_s) + (after_list ? u"\n\n"_s : u" "_s) + SAVE_ANYWAY;
}

} // namespace

std::optional<SaveFields> confirmed_save_fields(const RunState &state, const QStringList &load_notices,
                                                const QStringList &archive_findings,
                                                const QString &operator_text, const QString &date_text,
                                                Dialogs &dialogs, const QString &title)
{
    const Result<SaveFields> fields = check_save_request(state, operator_text, date_text);
    if (!fields) {
        dialogs.error(title, fields.error().text);
        return std::nullopt;
    }
    // The names as they will be printed, with the operator's as entered.
    const QStringList name_notices = names_printed_with_codes(state, fields->name_oper);
    if ((!load_notices.isEmpty() || !archive_findings.isEmpty() || !name_notices.isEmpty()) &&
        !dialogs.confirm(title, save_question(load_notices, archive_findings, name_notices)))
        return std::nullopt;
    return *fields;
}

QString run_save_command(const RunState &state, const QStringList &load_notices,
                         const QStringList &archive_findings, WindowSession &session,
                         const QString &operator_text, const QString &date_text, Dialogs &dialogs,
                         ProtocolWriter writer, const std::optional<ArchiveAnchor> &anchor)
{
    // Asked before the file dialog, so that a run with skipped rows is
    // never signed off without the operator having seen them.
    const std::optional<SaveFields> fields = confirmed_save_fields(
        state, load_notices, archive_findings, operator_text, date_text, dialogs, SAVE_TITLE);
    if (!fields)
        return {};
    QString path = dialogs.save_file(SAVE_DIALOG_TITLE, session.save_dir, SAVE_DIALOG_FILTER);
    if (path.isEmpty())
        return {};
    session.name_oper = fields->name_oper;
    session.date_exp = fields->date_exp;
    // The folder of the chosen file, as for the next load.
    session.save_dir = load_directory(path);
    const Result<void> written = writer(state, path, session.name_oper, session.date_exp, anchor);
    if (!written) {
        dialogs.error(SAVE_TITLE, SAVE_WRITE_FAILED.arg(path, written.error().text));
        return {};
    }
    return path;
}

} // namespace viloris
