#include "platform/file_io.h"
#include "platform/standard_streams.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace viloris {

namespace {

FileReadResult io_error(int err)
{
    FileReadResult result;
    result.status = FileReadResult::Status::IoError;
    result.sys_errno = err;
    result.sys_error = system_error_text(err);
    return result;
}

// Closes the descriptor on every way out of the read.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

QString system_error_text(int sys_errno)
{
    return QString::fromLocal8Bit(std::strerror(sys_errno));
}

FileReadResult read_whole_file(const QString &path, qsizetype max_bytes)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO without a writer must not hang the window.
    // It has no effect on regular files and directories.
    const FileDescriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return io_error(errno);

    FileReadResult result;
    constexpr qsizetype chunk = 64 * 1024;
    // Room for the whole file and the final empty read, so a regular file is
    // read without reallocating.
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0)
        result.bytes.reserve(std::min<qsizetype>(info.st_size, max_bytes) + chunk);
    while (true) {
        if (result.bytes.size() > max_bytes) {
            result.bytes.clear();
            result.status = FileReadResult::Status::TooLarge;
            return result;
        }
        const qsizetype old_size = result.bytes.size();
        result.bytes.resize(old_size + chunk);
        const ssize_t n = ::read(fd.get(), result.bytes.data() + old_size, static_cast<size_t>(chunk));
        if (n < 0 && errno == EINTR) {
            result.bytes.resize(old_size);
            continue;
        }
        if (n < 0)
            return io_error(errno);
        result.bytes.resize(old_size + n);
        if (n == 0)
            return result;
    }
}

std::optional<QString> file_name_refusal(QStringView)
{
    // Linux takes any name but "/" and NUL, neither of which a path can
    // carry inside a component.
    return std::nullopt;
}

bool is_bare_drive(QStringView)
{
    return false;
}

void use_utf8_binary_standard_streams() {}

} // namespace viloris
