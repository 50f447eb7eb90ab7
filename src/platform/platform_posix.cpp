#include "platform/file_io.h"
#include "platform/read_to_end.h"
#include "platform/standard_streams.h"
#include "platform/user_account.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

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

// The user's login name, or "uid N" when the system knows no name for it.
QString user_name(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return QString::fromLocal8Bit(found->pw_name);
    return u"uid %1"_s.arg(uid);
}

QString group_name(gid_t gid)
{
    std::vector<char> buffer(16384);
    group entry{};
    group *found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return QString::fromLocal8Bit(found->gr_name);
    return u"gid %1"_s.arg(gid);
}

} // namespace

QString system_error_text(int sys_errno)
{
    return QString::fromLocal8Bit(std::strerror(sys_errno));
}

Result<QByteArray> read_whole_file(const QString &path, qsizetype max_bytes)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO without a writer must not hang the window.
    // It has no effect on regular files and directories.
    const FileDescriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return platform_detail::read_error(errno);
    struct stat info {};
    const qsizetype size = ::fstat(fd.get(), &info) == 0 ? info.st_size : 0;
    return platform_detail::read_to_end(
        size, max_bytes, [&fd](char *buffer, qsizetype capacity, int &sys_errno) {
            while (true) {
                const ssize_t n = ::read(fd.get(), buffer, static_cast<size_t>(capacity));
                if (n >= 0)
                    return static_cast<qint64>(n);
                if (errno != EINTR) {
                    sys_errno = errno;
                    return qint64(-1);
                }
            }
        });
}

std::optional<QString> file_name_refusal(QStringView)
{
    // Linux takes any name but "/" and NUL, neither of which a path can
    // carry inside a component.
    return std::nullopt;
}

std::optional<QString> link_refusal(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return std::nullopt;
    return u"на месте файла символическая ссылка; по ссылке программа не пишет (её мог оставить другой "
           u"пользователь). Удалите ссылку или выберите другое имя"_s;
}

std::optional<QString> foreign_file_refusal(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    if (info.st_uid != ::geteuid())
        return u"файл принадлежит пользователю «%1», а не вам («%2»)"_s.arg(user_name(info.st_uid),
                                                                            user_name(::geteuid()));
    const QString mode = u"права %1"_s.arg(info.st_mode & 07777, 4, 8, QChar(u'0'));
    if ((info.st_mode & S_IWOTH) != 0)
        return u"в файл может писать любой пользователь (%1)"_s.arg(mode);
    if ((info.st_mode & S_IWGRP) != 0)
        return u"в файл могут писать участники группы «%1» (%2)"_s.arg(group_name(info.st_gid), mode);
    return std::nullopt;
}

Result<void> rename_without_replacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    // A file system without RENAME_NOREPLACE (some network ones): a second
    // name by link(), which refuses an existing one as well, then the first
    // name removed.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        result = ::link(source.constData(), target.constData());
        if (result == 0)
            ::unlink(source.constData());
    }
    if (result != 0) {
        const int sys_errno = errno;
        if (sys_errno == EEXIST)
            return failure(ErrorKind::Exists, u"файл с таким именем уже есть; он не заменён"_s, sys_errno);
        return failure(system_error_text(sys_errno), sys_errno);
    }
    // The new name itself made durable: the folder's entry is on the disk.
    const FileDescriptor folder(::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return {};
}

Result<void> flush_to_storage(QFileDevice &file)
{
    if (!file.flush())
        return failure(file.errorString());
    if (::fsync(file.handle()) != 0)
        return failure(system_error_text(errno), errno);
    return {};
}

bool is_bare_drive(QStringView)
{
    return false;
}

void use_utf8_binary_standard_streams() {}

bool standard_error_is_terminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

QString operating_system_user()
{
    // getpwuid_r: the buffer is this call's own, so two threads recording
    // at once do not share getpwuid's static entry.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return QString::number(::geteuid());
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace viloris
