#include "platform/file_io.h"

#include "platform/read_to_end.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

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

QString partial_file_name(const QString &name)
{
    const QString random = QString::number(QRandomGenerator::global()->generate64(), 36);
    return u"."_s + name + u"."_s + random + u".part"_s;
}

bool is_partial_file_name(const QString &name)
{
    return name.startsWith(u'.') && name.endsWith(u".part"_s);
}

Result<void> write_new_file(const QString &folder, const QString &name, QByteArrayView bytes,
                            FileAccess access)
{
    const QString target = QDir(folder).filePath(name);
    if (const std::optional<QString> refusal = file_name_refusal(target))
        return failure(*refusal);
    if (!QFileInfo(folder).isDir())
        return failure(ErrorKind::Unreachable, u"нет такой папки"_s);
    // Looked at first so that an existing file costs no temporary one; the
    // rename looks again, in the same step as it renames.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        return failure(ErrorKind::Exists, u"файл с таким именем уже есть; он не заменён"_s);
    // NewOnly: a temporary file is never one that is already there (a
    // planted link, another writer's); the random part keeps two writers,
    // or one killed before, apart.
    QFile file(QDir(folder).filePath(partial_file_name(name)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return failure(file.errorString());
    const auto abandon = [&file](const Error &error) {
        file.close();
        file.remove();
        return tl::unexpected<Error>(error);
    };
    if (access == FileAccess::OwnerOnly &&
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return abandon(Error{file.errorString()});
    if (!write_all(file, bytes))
        return abandon(Error{file.errorString()});
    if (const Result<void> flushed = flush_to_storage(file); !flushed)
        return abandon(flushed.error());
    file.close();
    if (const Result<void> renamed = rename_without_replacing(file.fileName(), target); !renamed)
        return abandon(renamed.error());
    return {};
}

} // namespace viloris
