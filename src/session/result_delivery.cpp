#include "session/result_delivery.h"

#include "platform/file_io.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace viloris {

namespace {

// Names as the folder's file system compares them: Windows' without regard
// to case, so that RUN.vcf and run.vcf are one name there.
QString name_key(const QString &name)
{
#ifdef Q_OS_WIN
    return name.toCaseFolded();
#else
    return name;
#endif
}

std::optional<Error> reason_to_write_nothing(const QString &folder, const QList<ExchangeDocument> &documents)
{
    if (!QFileInfo(folder).isDir())
        return Error{DELIVERY_NO_FOLDER.arg(QDir::toNativeSeparators(folder)), 0, ErrorKind::Unreachable};
    QSet<QString> seen;
    QStringList taken;
    const QDir dir(folder);
    for (const ExchangeDocument &document : documents) {
        const QString key = name_key(document.file_name);
        if (seen.contains(key))
            return Error{DELIVERY_NAME_TWICE.arg(document.file_name), 0, ErrorKind::Other};
        seen.insert(key);
        const QFileInfo target(dir.filePath(document.file_name));
        if (target.exists() || target.isSymLink())
            taken.append(document.file_name);
    }
    if (!taken.isEmpty())
        return Error{DELIVERY_NAMES_TAKEN.arg(taken.join(u'\n')), 0, ErrorKind::Exists};
    return std::nullopt;
}

} // namespace

DeliveryOutcome deliver_documents(const QString &folder, const QList<ExchangeDocument> &documents)
{
    DeliveryOutcome outcome;
    if (std::optional<Error> refusal = reason_to_write_nothing(folder, documents)) {
        outcome.failure = std::move(refusal);
        return outcome;
    }
    for (const ExchangeDocument &document : documents) {
        // Owner only, as every export of patients' results: the LIS reads
        // the outbox as the same user, or through the folder's ACL.
        const Result<void> written =
            write_new_file(folder, document.file_name, document.bytes, FileAccess::OwnerOnly);
        if (!written) {
            const QString before =
                outcome.written.isEmpty() ? DELIVERY_NONE_WRITTEN : outcome.written.join(u", "_s);
            outcome.failure =
                Error{DELIVERY_WRITE_FAILED.arg(document.file_name, written.error().text, before),
                      written.error().number, written.error().kind};
            return outcome;
        }
        outcome.written.append(document.file_name);
    }
    return outcome;
}

} // namespace viloris
