#include "platform/connection_socket.h"

// The one function whose body differs by platform only in its header and
// constant; the rest of the seam keeps a file per platform.
#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace viloris {

void shut_down_socket(qintptr socket)
{
#ifdef _WIN32
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
#else
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
#endif
}

} // namespace viloris
