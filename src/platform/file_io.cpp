#include "platform/file_io.h"

#include "platform/read_to_end.h"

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

} // namespace

tl::unexpected<Error> platform_detail::read_error(int sys_errno)
{
    return failure(system_error_text(sys_errno), sys_errno);
}

Result<void> write_file_atomically(const QString &path, QByteArrayView bytes, FileAccess access)
{
    if (const std::optional<QString> refusal = file_name_refusal(path))
        return failure(*refusal);
    // Unbuffered: every write reaches the system at once, so no failure can
    // hide in a flush at commit, which QSaveFile does not check.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(file.errorString());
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
