#pragma once

// Standard output and error of the command line carry UTF-8 with bare line
// feeds on every system, so that a script or a laboratory information system
// reads the same bytes from viloris-cli on Linux and on Windows.

namespace viloris {

// On Windows: puts standard output and error into binary mode (the C
// runtime would otherwise turn each line feed into CR LF) and, when they are
// a console, sets its code page to UTF-8 so that Cyrillic reads correctly.
// Does nothing on Linux.
void use_utf8_binary_standard_streams();

// True when standard error is a terminal (a console on Windows) rather than
// a pipe or a file: only then does a long batch show its progress there.
bool standard_error_is_terminal();

} // namespace viloris
