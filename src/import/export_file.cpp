#include "import/export_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

FileReadResult io_error(int err)
{
    FileReadResult result;
    result.status = FileReadResult::Status::IoError;
    result.sys_errno = err;
    result.sys_error = QString::fromLocal8Bit(std::strerror(err));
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

QStringView file_name_of(QStringView path)
{
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

} // namespace

FileReadResult read_export_file(const QString &path)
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
        result.bytes.reserve(std::min<qsizetype>(info.st_size, MAX_EXPORT_FILE_BYTES) + chunk);
    while (true) {
        if (result.bytes.size() > MAX_EXPORT_FILE_BYTES) {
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

QChar choose_delimiter(const QString &path)
{
    const QStringView name = file_name_of(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    qsizetype first_other = 0;
    while (first_other < name.size() && name[first_other] == u'.')
        ++first_other;
    // Only a dot with some other character before it starts an extension.
    if (dot < 0 || dot < first_other)
        return u',';
    const QStringView extension = name.sliced(dot);
    if (extension.compare(u".txt", Qt::CaseInsensitive) == 0)
        return u'\t';
    return u',';
}

QString load_directory(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return u"./"_s;
    QString folder = path.first(slash + 1);
    // "/" and "//" stay as they are; "/data/runs/" becomes "/data/runs".
    const bool only_slashes = std::all_of(folder.cbegin(), folder.cend(), [](QChar c) { return c == u'/'; });
    if (!only_slashes) {
        while (folder.endsWith(u'/'))
            folder.chop(1);
    }
    return folder;
}

} // namespace viloris
