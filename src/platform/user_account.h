#pragma once

// Who the program runs as, from the operating system itself.

#include <QString>

namespace viloris {

// The name of the account the process runs as: on Linux the password
// database's name for the effective user id (getpwuid), on Windows the
// logon name of the thread's user (GetUserNameW). Never the environment:
// USER and USERNAME are whatever the process was started with, and the
// archive records this name as who made each record. Empty only when the
// system knows no name for the account.
QString operating_system_user();

} // namespace viloris
