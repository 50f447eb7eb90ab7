#pragma once

// The commands of viloris-cli and their options, each said once: the
// parser's options, each command's usage lines, its help and the options it
// takes all come from here, so that `viloris-cli --help`, `COMMAND --help`
// and every usage error say the same.

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace viloris {

// What a command takes and how it is explained.
struct CommandHelp {
    QString name;
    QString summary; // one line in the list of commands
    // Its forms, one synopsis line each ("analyze ВЫГРУЗКА... [--json]").
    QStringList forms;
    QString usage_note; // a line the usage prints under the forms; empty: none
    QString description;
    // The options the command takes, by their long name, each with what it
    // does for this command, in the order the help lists them.
    QList<std::pair<QString, QString>> options;
};

// The command of that name; null for a name that is no command.
const CommandHelp *find_command(const QString &name);

// Every option the command line knows, for the parser. Options take the
// same value everywhere; which command takes which is CommandHelp::options.
QList<QCommandLineOption> cli_options();

// The option of that name (long, or short as "h"), as cli_options() has it.
// A name that is no option is a bug.
QCommandLineOption cli_option(const QString &name);

// "использование: viloris-cli NAME ...", one line per form of the command,
// each ending in a line break. The name must be a command's.
QString command_usage(const QString &name);

// The command's usage, its description and its options.
QString command_help(const QString &name);

// The program's help: every command with its summary and usage lines, then
// what holds for all of them (notices, the archive's URL, exit statuses).
QString program_help();

// The one line for a missing or an unknown command.
QString no_command_message();
QString unknown_command_message(const QString &name);

} // namespace viloris
