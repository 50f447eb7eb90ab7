#include "platform/file_io.h"
#include "platform/read_to_end.h"
#include "platform/standard_streams.h"
#include "platform/user_account.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// Closes the handle on every way out of the read.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle)
        : handle_(handle)
    {
    }
    ~FileHandle()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// The path as CreateFileW wants it: backslashes, and the \\?\ form once the
// path is too long for the classic limit of 260 characters, so that a run
// saved deep in a network folder still opens.
std::wstring native_path(const QString &path)
{
    QString native = QDir::toNativeSeparators(path);
    if (native.size() >= MAX_PATH - 12) {
        const QString absolute =
            QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        if (absolute.startsWith(u"\\\\"_s))
            native = u"\\\\?\\UNC\\"_s + absolute.sliced(2);
        else
            native = u"\\\\?\\"_s + absolute;
    }
    return native.toStdWString();
}

QStringView file_name_of(QStringView path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.sliced(slash + 1);
}

bool is_reserved_device_name(QStringView name)
{
    // Windows maps these names to devices in every folder and with any
    // extension: "nul.pdf" is the null device, and a protocol "saved" there
    // would be lost without an error. Trailing spaces before the extension do
    // not help either ("NUL .pdf").
    const QStringView stem = name.first(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.')).trimmed();
    static constexpr std::array<QStringView, 4> plain = {u"CON", u"PRN", u"AUX", u"NUL"};
    for (QStringView device : plain) {
        if (stem.compare(device, Qt::CaseInsensitive) == 0)
            return true;
    }
    if (stem.size() != 4)
        return false;
    const QStringView prefix = stem.first(3);
    if (prefix.compare(u"COM", Qt::CaseInsensitive) != 0 && prefix.compare(u"LPT", Qt::CaseInsensitive) != 0)
        return false;
    // COM1..COM9 and LPT1..LPT9, and the superscript digits Windows also
    // treats as port numbers.
    const QChar digit = stem[3];
    return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

} // namespace

QString system_error_text(int sys_errno)
{
    wchar_t *buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(sys_errno), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr)
        return QString();
    QString text = QString::fromWCharArray(buffer, static_cast<qsizetype>(length)).trimmed();
    ::LocalFree(buffer);
    // The system's messages are sentences ending in a full stop and a line
    // break; the box shows them like strerror's texts.
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

Result<QByteArray> read_whole_file(const QString &path, qsizetype max_bytes)
{
    // Every sharing mode: the instrument software may still have the export
    // open, and reading must not lock it for that program either. A file
    // that program holds without sharing gives ERROR_SHARING_VIOLATION.
    const FileHandle file(::CreateFileW(native_path(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return platform_detail::read_error(static_cast<int>(::GetLastError()));

    // A console, a printer port, NUL or a pipe could block or hand out bytes
    // forever; only files on a disk are read, anything else reads as empty.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return QByteArray();

    LARGE_INTEGER size{};
    const qsizetype size_hint = ::GetFileSizeEx(file.get(), &size) ? size.QuadPart : 0;
    return platform_detail::read_to_end(
        size_hint, max_bytes, [&file](char *buffer, qsizetype capacity, int &sys_errno) {
            DWORD n = 0;
            if (!::ReadFile(file.get(), buffer, static_cast<DWORD>(capacity), &n, nullptr)) {
                sys_errno = static_cast<int>(::GetLastError());
                return qint64(-1);
            }
            return static_cast<qint64>(n);
        });
}

std::optional<QString> file_name_refusal(QStringView path)
{
    const QStringView name = file_name_of(path);
    if (name.isEmpty())
        return std::nullopt; // a folder: the open itself reports it
    if (is_reserved_device_name(name))
        return u"имя «%1» в Windows означает устройство, а не файл"_s.arg(name.toString());
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return u"имя файла содержит управляющий знак, недопустимый в Windows"_s;
        if (u"<>:\"|?*"_s.contains(c))
            return u"имя файла содержит знак «%1», недопустимый в Windows"_s.arg(c);
    }
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return u"имя файла оканчивается точкой или пробелом, что недопустимо в Windows"_s;
    return std::nullopt;
}

std::optional<QString> link_refusal(const QString &path)
{
    // isSymbolicLink, not isSymLink: the latter also takes a shortcut
    // (.lnk), which is a file of its own name that no write follows.
    const QFileInfo info(path);
    if (!info.isSymbolicLink() && !info.isJunction())
        return std::nullopt;
    return u"на месте файла символическая ссылка или точка соединения; по ней программа не пишет (её мог "
           u"оставить другой пользователь). Удалите её или выберите другое имя"_s;
}

std::optional<QString> foreign_file_refusal(const QString &)
{
    // See file_io.h: the file's ACL decides on Windows, and Qt reads none.
    return std::nullopt;
}

Result<void> rename_without_replacing(const QString &from, const QString &to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing name;
    // MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
    if (::MoveFileExW(native_path(from).c_str(), native_path(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return {};
    const int sys_errno = static_cast<int>(::GetLastError());
    if (sys_errno == ERROR_ALREADY_EXISTS || sys_errno == ERROR_FILE_EXISTS)
        return failure(ErrorKind::Exists, u"файл с таким именем уже есть; он не заменён"_s, sys_errno);
    return failure(system_error_text(sys_errno), sys_errno);
}

Result<void> flush_to_storage(QFileDevice &file)
{
    if (!file.flush())
        return failure(file.errorString());
    // QFile keeps its own handle; a second one on the same file flushes the
    // file's data just as well (FlushFileBuffers acts on the file).
    const FileHandle handle(::CreateFileW(native_path(file.fileName()).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE || !::FlushFileBuffers(handle.get())) {
        const int sys_errno = static_cast<int>(::GetLastError());
        return failure(system_error_text(sys_errno), sys_errno);
    }
    return {};
}

bool is_bare_drive(QStringView folder)
{
    if (folder.size() != 2 || folder[1] != u':')
        return false;
    const char16_t letter = folder[0].toLower().unicode();
    return letter >= u'a' && letter <= u'z';
}

void use_utf8_binary_standard_streams()
{
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
}

bool standard_error_is_terminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

QString operating_system_user()
{
    // UNLEN (256) + 1; advapi32's GetUserNameW, which every Windows program
    // links.
    std::array<wchar_t, 257> name{};
    DWORD size = static_cast<DWORD>(name.size());
    if (!::GetUserNameW(name.data(), &size) || size == 0)
        return {};
    return QString::fromWCharArray(name.data(), static_cast<qsizetype>(size - 1));
}

} // namespace viloris
