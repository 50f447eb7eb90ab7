#pragma once

// The read loop that both platform bodies share, so that the size limit and
// the buffer rule cannot drift apart between Linux and Windows. Private to
// the platform layer.

#include "platform/file_io.h"

#include <algorithm>

namespace viloris::platform_detail {

// The failure of a system call: its number and the system's text for it.
tl::unexpected<Error> read_error(int sys_errno);

// Reads until `read_some` reports the end. `read_some(buffer, capacity,
// sys_errno)` gives the number of bytes it read (0 at the end) or, after
// setting `sys_errno`, a negative number. `size_hint` (the file's size when
// known, else 0) reserves room for the whole file and the final empty read,
// so that a regular file is read without reallocating. More than
// `max_bytes` fails with FILE_TOO_LARGE.
template <typename ReadSome>
Result<QByteArray> read_to_end(qsizetype size_hint, qsizetype max_bytes, ReadSome read_some)
{
    QByteArray bytes;
    constexpr qsizetype chunk = qsizetype{64} * 1024;
    if (size_hint > 0)
        bytes.reserve(std::min(size_hint, max_bytes) + chunk);
    while (true) {
        if (bytes.size() > max_bytes)
            return failure(ErrorKind::TooLarge, FILE_TOO_LARGE);
        const qsizetype old_size = bytes.size();
        bytes.resize(old_size + chunk);
        int sys_errno = 0;
        const qint64 n = read_some(bytes.data() + old_size, chunk, sys_errno);
        if (n < 0)
            return read_error(sys_errno);
        bytes.resize(old_size + n);
        if (n == 0)
            return bytes;
    }
}

} // namespace viloris::platform_detail
