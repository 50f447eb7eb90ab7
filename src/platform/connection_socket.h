#pragma once

// Ending a network connection from outside the thread that waits on it.

#include <QtGlobal>

namespace viloris {

// Shuts both directions of the socket `socket` (a file descriptor on Linux,
// a SOCKET on Windows), leaving it open: a thread blocked reading it or
// waiting for it to become readable wakes at once and finds the connection
// closed. Its owner still closes it. Nothing happens for a socket that is no
// longer connected.
void shut_down_socket(qintptr socket);

} // namespace viloris
