#include "platform/file_io.h"

#include "platform/read_to_end.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace viloris {

namespace {

// QIODevice::write may take less than it was given (a size limit reached
// part-way); the rest is retried, so that the system either takes every
// byte or says why not in the device's error.
bool write_all(QIODevice &device, QByteArrayView bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = device.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The file `path` names, resolved: its canonical path when it exists, else
// its folder's canonical path (or the clean absolute one, for a folder that
// is missing too) and its name.
QString resolved_path(const QString &path)
{
    const QFileInfo info(path);
    QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return QDir(folder).filePath(info.fileName());
}

} // namespace

bool same_file(const QString &a, const QString &b)
{
    // Windows compares names without regard to case (NTFS's default).
    const Qt::CaseSensitivity names =
#ifdef Q_OS_WIN
        Qt::CaseInsensitive;
#else
        Qt::CaseSensitive;
#endif
    return resolved_path(a).compare(resolved_path(b), names) == 0;
}

tl::unexpected<Error> platform_detail::read_error(int sys_errno)
{
    return failure(system_error_text(sys_errno), sys_errno);
}

Result<void> write_file_atomically(const QString &path, QByteArrayView bytes, FileAccess access)
{
    if (const std::optional<QString> refusal = file_name_refusal(path))
        return failure(*refusal);
    if (const std::optional<QString> refusal = link_refusal(path))
        return failure(ErrorKind::Refused, *refusal);
    // Unbuffered: every write reaches the system at once, so no failure can
    // hide in a flush at commit, which QSaveFile does not check.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(file.errorString());
    // QSaveFile resolves a link when it opens and would replace the link's
    // target at commit: a link planted between the look above and the open
    // is looked for again. One planted after the open is harmless, since the
    // commit renames over the name, which replaces the link itself.
    if (const std::optional<QString> refusal = link_refusal(path)) {
        file.cancelWriting();
        return failure(ErrorKind::Refused, *refusal);
    }
    if (access == FileAccess::OwnerOnly &&
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failure(reason);
    }
    if (!write_all(file, bytes)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failure(reason);
    }
    // On Windows the temporary file replaces the old one by a rename, which
    // the system refuses while another program holds the old file open.
    if (!file.commit())
        return failure(file.errorString());
    return {};
}

} // namespace viloris
