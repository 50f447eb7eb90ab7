#include "session/mllp_queue.h"

#include "platform/file_io.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

constexpr int FORMAT = 1;
constexpr qsizetype MAX_ENTRY_BYTES = qsizetype(64) * 1024 * 1024;

std::optional<QueuedMessage> entry_of(const QString &key, const QByteArray &bytes)
{
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    if (json.value(u"format"_s).toInt() != FORMAT)
        return std::nullopt;
    QueuedMessage entry;
    entry.key = key;
    entry.host = json.value(u"host"_s).toString();
    const int port = json.value(u"port"_s).toInt();
    entry.file_name = json.value(u"file_name"_s).toString();
    entry.sha256 = json.value(u"sha256"_s).toString();
    entry.queued_at = QDateTime::fromString(json.value(u"queued_at"_s).toString(), Qt::ISODateWithMs);
    entry.message = QByteArray::fromBase64(json.value(u"message"_s).toString().toLatin1());
    if (json.contains(u"run"_s)) {
        entry.run_id = json.value(u"run"_s).toInteger();
        entry.run_record_hash = json.value(u"run_record_hash"_s).toString();
    }
    if (entry.host.isEmpty() || port <= 0 || port > 65535 || entry.message.isEmpty() ||
        QCryptographicHash::hash(entry.message, QCryptographicHash::Sha256).toHex() !=
            entry.sha256.toLatin1())
        return std::nullopt;
    entry.port = static_cast<quint16>(port);
    return entry;
}

} // namespace

QString default_mllp_queue_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/viloris/mllp-queue"_s;
}

Result<QueuedMessage> queue_message(const QString &folder, const QString &host, quint16 port,
                                    const QString &file_name, const QByteArray &message,
                                    std::optional<qint64> run_id, const QString &run_record_hash)
{
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return failure(ErrorKind::Unreachable,
                           u"не удалось создать папку очереди «%1»"_s.arg(QDir::toNativeSeparators(folder)));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QueuedMessage entry;
    entry.host = host;
    entry.port = port;
    entry.file_name = file_name;
    entry.message = message;
    entry.sha256 = QString::fromLatin1(QCryptographicHash::hash(message, QCryptographicHash::Sha256).toHex());
    entry.queued_at = QDateTime::currentDateTimeUtc();
    entry.run_id = run_id;
    if (run_id)
        entry.run_record_hash = run_record_hash;
    QJsonObject json{{u"format"_s, FORMAT},
                     {u"host"_s, host},
                     {u"port"_s, port},
                     {u"file_name"_s, file_name},
                     {u"sha256"_s, entry.sha256},
                     {u"queued_at"_s, entry.queued_at.toString(Qt::ISODateWithMs)},
                     {u"message"_s, QString::fromLatin1(message.toBase64())}};
    if (run_id) {
        json.insert(u"run"_s, *run_id);
        json.insert(u"run_record_hash"_s, run_record_hash);
    }
    const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
    // The next number after the newest waiting; a number another program
    // took meanwhile is refused by the rename (never replaced), and the one
    // after it is tried.
    qint64 number = 1;
    for (const QString &key : QDir(folder).entryList({u"*.json"_s}, QDir::Files)) {
        bool numbered = false;
        const qint64 taken = key.section(u'.', 0, 0).toLongLong(&numbered);
        if (numbered)
            number = std::max(number, taken + 1);
    }
    for (int attempt = 0; attempt < 100; ++attempt, ++number) {
        entry.key = u"%1.json"_s.arg(number, 12, 10, QChar(u'0'));
        const Result<void> written = write_new_file(folder, entry.key, bytes, FileAccess::OwnerOnly);
        if (written)
            return entry;
        if (written.error().kind != ErrorKind::Exists)
            return tl::unexpected(written.error());
    }
    return failure(u"очередь «%1» занята другой программой"_s.arg(QDir::toNativeSeparators(folder)));
}

QList<QueuedMessage> queued_messages(const QString &folder, QStringList *unreadable)
{
    QList<QueuedMessage> entries;
    const QDir dir(folder);
    for (const QString &key : dir.entryList({u"*.json"_s}, QDir::Files, QDir::Name)) {
        const Result<QByteArray> bytes = read_whole_file(dir.filePath(key), MAX_ENTRY_BYTES);
        std::optional<QueuedMessage> entry = bytes ? entry_of(key, *bytes) : std::nullopt;
        if (!entry) {
            if (unreadable)
                unreadable->append(key);
            continue;
        }
        entries.append(std::move(*entry));
    }
    return entries;
}

QueueSendReport send_queued_messages(const QString &folder, const MessageSender &send)
{
    QueueSendReport report;
    const QList<QueuedMessage> waiting = queued_messages(folder);
    qsizetype index = 0;
    for (; index < waiting.size(); ++index) {
        const QueuedMessage &entry = waiting[index];
        const Result<QString> sent = send(entry);
        if (!sent) {
            report.failure = sent.error();
            break;
        }
        QFile::remove(QDir(folder).filePath(entry.key));
        report.sent.append(entry);
        report.sent.last().ack_code = *sent;
    }
    report.waiting = static_cast<int>(waiting.size() - index);
    return report;
}

} // namespace viloris
