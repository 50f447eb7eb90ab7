#pragma once

// viloris-cli: the window's load pipeline and protocol writers without a
// window, for laboratory information systems and scripts. Its commands
// (analyze, report, plot, verify, archive, trend, baseline), their forms and
// their help are in cli/command_help.h.

#include <QStringList>
#include <QTextStream>

namespace viloris {

inline constexpr int EXIT_PASSED = 0;       // LAST_ERROR is SUCCESS (and every requested file was written)
inline constexpr int EXIT_NOT_PASSED = 1;   // the load ended with any other status
inline constexpr int EXIT_USAGE = 2;        // usage error, I/O failure on EXPORT, or refused operator/date
inline constexpr int EXIT_WRITE_FAILED = 3; // a requested output file could not be written

// Runs one command. `arguments` includes the program name first, as
// QCoreApplication::arguments() gives it. Never throws; returns the exit
// status.
int run_cli(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace viloris
