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

} // namespace viloris
