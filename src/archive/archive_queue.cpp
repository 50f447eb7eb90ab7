#include "archive/archive_queue.h"

#include "archive/archive_location.h"
#include "archive/archive_texts.h"
#include "archive/record_hash.h"
#include "pdf/pdf_document_info.h"
#include "platform/file_io.h"
#include "platform/machine_number.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace viloris {

namespace {

constexpr int QUEUE_FORMAT = 1;
// Keys of twelve digits sort as their numbers do.
constexpr int KEY_DIGITS = 12;
const QString kKeySuffix = u".json"_s;
constexpr qsizetype MAX_ENTRY_BYTES = 256LL * 1024 * 1024;
// A protocol is a few hundred kilobytes; its check reads it whole.
constexpr qsizetype MAX_PROTOCOL_BYTES = 256LL * 1024 * 1024;
// How far a record's time may lie ahead of the drain's clock: a queue moved
// by hand between machines whose clocks differ by a little is not held.
constexpr qint64 FUTURE_TOLERANCE_S = 5LL * 60;
const QString kHeldFolder = u"held"_s;
const QString kKeyFile = u"queue.key"_s;
constexpr int KEY_BYTES = 32;
const QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;

// The fields each object of an entry may hold: a field this version does
// not write is no entry of this version's making.
const QSet<QString> kEntryFields = {u"format"_s,        u"run"_s,       u"run_id"_s,
                                    u"export_sha256"_s, u"protocols"_s, u"mac"_s};
const QSet<QString> kRunFields = {u"export_name"_s, u"export_bytes"_s, u"context"_s};
const QSet<QString> kContextFields = {u"recorded_at"_s, u"workstation"_s, u"os_user"_s, u"program_version"_s,
                                      u"record_identity"_s};
const QSet<QString> kProtocolFields = {u"kind"_s,       u"path"_s,       u"operator_name"_s,
                                       u"study_date"_s, u"pdf_sha256"_s, u"context"_s};

std::optional<QString> unknown_field(const QJsonObject &json, const QSet<QString> &fields)
{
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!fields.contains(it.key()))
            return it.key();
    }
    return std::nullopt;
}

// Narrows a file or folder that others may read, write or enter to its
// owner alone. Holding it instead would hold every entry on a system whose
// permission bits Qt cannot read (Windows, where the folder's inherited
// permissions decide): what others may have changed meanwhile the MAC and
// the check find.
void narrow_to_owner(const QString &path, QFileDevice::Permissions owner_only)
{
    const QFileDevice::Permissions wider =
        QFile::permissions(path) &
        ~(owner_only | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    if (wider)
        QFile::setPermissions(path, owner_only);
}

QJsonObject context_json(const RecordContext &context)
{
    return {{u"recorded_at"_s, context.recorded_at.toUTC().toString(Qt::ISODateWithMs)},
            {u"workstation"_s, context.workstation},
            {u"os_user"_s, context.os_user},
            {u"program_version"_s, context.program_version},
            {u"record_identity"_s, context.record_identity}};
}

// An entry written before records had identities has none (and no MAC, so
// that the drain holds it); an entry being stored gets them in add().
RecordContext context_of(const QJsonObject &json)
{
    QDateTime at = QDateTime::fromString(json.value(u"recorded_at"_s).toString(), Qt::ISODateWithMs);
    at.setTimeSpec(Qt::UTC);
    return {at, json.value(u"workstation"_s).toString(), json.value(u"os_user"_s).toString(),
            json.value(u"program_version"_s).toString(), json.value(u"record_identity"_s).toString()};
}

// Gives every record of `entry` that has no identity one.
void ensure_identities(QueueEntry &entry)
{
    const auto ensure = [](RecordContext &context) {
        if (context.record_identity.isEmpty())
            context.record_identity = new_record_identity();
    };
    if (entry.run)
        ensure(entry.run->context);
    for (PendingProtocol &protocol : entry.protocols)
        ensure(protocol.context);
}

// How long add() and a drain wait for another program's hold on the queue:
// a drain writes one entry after another, and a slow archive may hold it
// for a while; past that the record is refused rather than the queue taken
// from under the other.
constexpr int QUEUE_LOCK_WAIT_MS = 30000;

QJsonObject protocol_json(const PendingProtocol &pending)
{
    const ProtocolRecord &p = pending.protocol;
    return {{u"kind"_s, protocol_kind_id(p.kind)}, {u"path"_s, p.path},
            {u"operator_name"_s, p.operator_name}, {u"study_date"_s, p.study_date},
            {u"pdf_sha256"_s, p.pdf_sha256},       {u"context"_s, context_json(pending.context)}};
}

Result<PendingProtocol> protocol_of(const QJsonObject &json)
{
    if (const auto field = unknown_field(json, kProtocolFields))
        return failure(QUEUE_HELD_UNKNOWN_FIELD.arg(*field));
    if (const auto field = unknown_field(json.value(u"context"_s).toObject(), kContextFields))
        return failure(QUEUE_HELD_UNKNOWN_FIELD.arg(*field));
    const QString kind = json.value(u"kind"_s).toString();
    if (kind != protocol_kind_id(ProtocolKind::AllSamples) &&
        kind != protocol_kind_id(ProtocolKind::PerSample))
        return failure(u"вид протокола «%1» неизвестен"_s.arg(kind));
    PendingProtocol pending;
    pending.protocol.kind = kind == protocol_kind_id(ProtocolKind::AllSamples) ? ProtocolKind::AllSamples
                                                                               : ProtocolKind::PerSample;
    pending.protocol.path = json.value(u"path"_s).toString();
    pending.protocol.operator_name = json.value(u"operator_name"_s).toString();
    pending.protocol.study_date = json.value(u"study_date"_s).toString();
    pending.protocol.pdf_sha256 = json.value(u"pdf_sha256"_s).toString();
    pending.context = context_of(json.value(u"context"_s).toObject());
    return pending;
}

QByteArray entry_bytes(const QueueEntry &entry, const QString &mac)
{
    QJsonObject json{{u"format"_s, QUEUE_FORMAT}};
    if (entry.run) {
        json.insert(u"run"_s,
                    QJsonObject{{u"export_name"_s, entry.run->export_name},
                                {u"export_bytes"_s, QString::fromLatin1(entry.run->export_bytes.toBase64())},
                                {u"context"_s, context_json(entry.run->context)}});
    } else {
        // A JSON number holds an id exactly up to 2^53; the text always does.
        json.insert(u"run_id"_s, machine_integer(entry.run_id));
    }
    json.insert(u"export_sha256"_s, entry.export_sha256);
    QJsonArray protocols;
    for (const PendingProtocol &protocol : entry.protocols)
        protocols.append(protocol_json(protocol));
    json.insert(u"protocols"_s, protocols);
    json.insert(u"mac"_s, mac);
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

// An entry as read, and the MAC its file carries (empty when none).
struct ReadEntry {
    QueueEntry entry;
    QString mac;
};

Result<ReadEntry> entry_of(const QString &key, const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (document.isNull())
        return failure(error.errorString());
    const QJsonObject json = document.object();
    if (json.value(u"format"_s).toInt() != QUEUE_FORMAT)
        return failure(u"формат %1 неизвестен"_s.arg(json.value(u"format"_s).toInt()));
    if (const auto field = unknown_field(json, kEntryFields))
        return failure(QUEUE_HELD_UNKNOWN_FIELD.arg(*field));
    ReadEntry read;
    read.mac = json.value(u"mac"_s).toString();
    QueueEntry &entry = read.entry;
    entry.key = key;
    entry.export_sha256 = json.value(u"export_sha256"_s).toString();
    if (json.contains(u"run"_s)) {
        const QJsonObject run = json.value(u"run"_s).toObject();
        if (const auto field = unknown_field(run, kRunFields))
            return failure(QUEUE_HELD_UNKNOWN_FIELD.arg(*field));
        if (const auto field = unknown_field(run.value(u"context"_s).toObject(), kContextFields))
            return failure(QUEUE_HELD_UNKNOWN_FIELD.arg(*field));
        const QByteArray encoded = run.value(u"export_bytes"_s).toString().toLatin1();
        auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return failure(u"байты файла данных повреждены"_s);
        entry.run = PendingRun{run.value(u"export_name"_s).toString(), *decoded,
                               context_of(run.value(u"context"_s).toObject())};
    } else {
        bool ok = false;
        entry.run_id = json.value(u"run_id"_s).toString().toLongLong(&ok);
        if (!ok)
            return failure(u"нет ни анализа, ни его номера"_s);
    }
    const QJsonArray protocols = json.value(u"protocols"_s).toArray();
    for (const auto &value : protocols) {
        Result<PendingProtocol> protocol = protocol_of(value.toObject());
        if (!protocol)
            return tl::unexpected(protocol.error());
        entry.protocols.append(*protocol);
    }
    return read;
}

QStringList entry_keys(const QString &folder)
{
    QStringList keys = QDir(folder).entryList({u"*"_s + kKeySuffix}, QDir::Files, QDir::Name);
    keys.removeIf([](const QString &key) {
        bool ok = false;
        return key.size() != KEY_DIGITS + kKeySuffix.size() || (key.left(KEY_DIGITS).toLongLong(&ok), !ok);
    });
    return keys;
}

tl::unexpected<Error> not_written(const QString &key, const Result<void> &written)
{
    return failure(QUEUE_NOT_WRITTEN.arg(key, written.error().text));
}

} // namespace

QString archive_failure_text(const Error &error)
{
    const auto said = [&](const QString &kind) -> QString { return kind + u": "_s + error.text; };
    switch (error.kind) {
    case ErrorKind::Busy:
        return said(ARCHIVE_KIND_BUSY);
    case ErrorKind::Unreachable:
        return said(ARCHIVE_KIND_UNREACHABLE);
    case ErrorKind::ReadOnly:
        return said(ARCHIVE_KIND_READ_ONLY);
    case ErrorKind::Full:
        return said(ARCHIVE_KIND_FULL);
    case ErrorKind::NoAnswer:
        return said(ARCHIVE_KIND_NO_ANSWER);
    default:
        return error.text;
    }
}

QString default_queue_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/viloris/queue"_s;
}

Result<RunArchive> open_archive_at(const QString &url)
{
    if (url == default_archive_path())
        QDir().mkpath(QFileInfo(url).absolutePath());
    return RunArchive::open(url);
}

ArchiveQueue::ArchiveQueue(QString folder)
    : folder_(std::move(folder))
{
}

ArchiveQueue::~ArchiveQueue() = default;

ArchiveQueue::Hold::Hold(ArchiveQueue *queue)
    : queue_(queue)
{
}

ArchiveQueue::Hold::Hold(Hold &&other) noexcept
    : queue_(std::exchange(other.queue_, nullptr))
{
}

ArchiveQueue::Hold::~Hold()
{
    if (queue_)
        queue_->release();
}

Result<ArchiveQueue::Hold> ArchiveQueue::hold()
{
    if (holds_ > 0) {
        ++holds_;
        return Hold(this);
    }
    if (!QDir().mkpath(folder_))
        return failure(QUEUE_NOT_WRITTEN.arg(folder_, u"папка не создана"_s));
    QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString lock_path = folder_ + u"/queue.lock"_s;
    auto lock = std::make_unique<QLockFile>(lock_path);
    // A lock left by a program that died is taken over at once: QLockFile
    // knows from the pid in it that its process is gone. A live holder is
    // waited for, however long its drain takes (no age makes it stale).
    lock->setStaleLockTime(0);
    QDeadlineTimer deadline(QUEUE_LOCK_WAIT_MS);
    while (!lock->tryLock(100)) {
        if (lock->error() != QLockFile::LockFailedError)
            return failure(QUEUE_NOT_WRITTEN.arg(folder_, u"файл блокировки очереди не создан"_s));
        if (deadline.hasExpired())
            return failure(QUEUE_NOT_WRITTEN.arg(folder_, u"очередь занята другой программой"_s));
        // A program killed between making the lock file and writing its
        // pid into it leaves a file that names no holder; a live one writes
        // its pid at once, so such a file a second old is nobody's.
        qint64 pid = 0;
        QString host;
        QString application;
        if (!lock->getLockInfo(&pid, &host, &application) &&
            QFileInfo(lock_path).lastModified().msecsTo(QDateTime::currentDateTime()) > 1000)
            lock->removeStaleLockFile();
    }
    lock_ = std::move(lock);
    holds_ = 1;
    return Hold(this);
}

void ArchiveQueue::release()
{
    if (--holds_ == 0)
        lock_.reset();
}

Result<QByteArray> ArchiveQueue::signing_key(bool make)
{
    if (!key_.isEmpty())
        return key_;
    const QString path = folder_ + u'/' + kKeyFile;
    if (QFile::exists(path)) {
        narrow_to_owner(path, kOwnerFile);
        const Result<QByteArray> stored = read_whole_file(path, 1024);
        if (!stored)
            return tl::unexpected(stored.error());
        const QByteArray key = QByteArray::fromHex(stored->trimmed());
        if (key.size() != KEY_BYTES)
            return failure(u"файл «%1» повреждён"_s.arg(path));
        key_ = key;
        return key_;
    }
    if (!make)
        return failure(u"файла «%1» нет"_s.arg(path));
    QByteArray key(KEY_BYTES, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), KEY_BYTES / 4);
    if (const Result<void> written = write_file_atomically(path, key.toHex(), FileAccess::OwnerOnly);
        !written)
        return tl::unexpected(written.error());
    key_ = key;
    return key_;
}

Result<QString> ArchiveQueue::add(const QueueEntry &entry)
{
    Result<Hold> held = hold();
    if (!held)
        return tl::unexpected(held.error());
    // Past the held entries too, so that a key held once is not taken again.
    qint64 last = 0;
    for (const QString &folder : {folder_, held_folder()}) {
        const QStringList keys = entry_keys(folder);
        if (!keys.isEmpty())
            last = std::max(last, keys.last().left(KEY_DIGITS).toLongLong());
    }
    const QString key = u"%1"_s.arg(last + 1, KEY_DIGITS, 10, QChar(u'0')) + kKeySuffix;
    QueueEntry stored = entry;
    stored.key = key;
    ensure_identities(stored);
    if (const Result<void> written = replace(stored); !written)
        return tl::unexpected(written.error());
    return key;
}

Result<void> ArchiveQueue::replace(const QueueEntry &entry)
{
    Q_ASSERT_X(!entry.key.isEmpty(), "ArchiveQueue::replace", "an entry that is not stored yet");
    Result<Hold> held = hold();
    if (!held)
        return tl::unexpected(held.error());
    const Result<QByteArray> key = signing_key(true);
    if (!key)
        return not_written(entry.key, Result<void>(tl::unexpected(key.error())));
    const QByteArray bytes = entry_bytes(entry, queue_entry_mac(*key, entry.key, entry));
    if (const Result<void> written =
            write_file_atomically(folder_ + u'/' + entry.key, bytes, FileAccess::OwnerOnly);
        !written)
        return not_written(entry.key, written);
    return {};
}

Result<void> ArchiveQueue::remove(const QString &key)
{
    QFile file(folder_ + u'/' + key);
    if (!file.remove())
        return failure(QUEUE_NOT_WRITTEN.arg(key, file.errorString()));
    return {};
}

Result<QueueEntry> ArchiveQueue::entry(const QString &key)
{
    const QString path = folder_ + u'/' + key;
    narrow_to_owner(path, kOwnerFile);
    const Result<QByteArray> bytes = read_whole_file(path, MAX_ENTRY_BYTES);
    if (!bytes)
        return failure(QUEUE_HELD_UNREADABLE.arg(bytes.error().text));
    Result<ReadEntry> read = entry_of(key, *bytes);
    if (!read)
        return failure(QUEUE_HELD_UNREADABLE.arg(read.error().text));
    if (read->mac.isEmpty())
        return failure(QUEUE_HELD_NO_MAC);
    const Result<QByteArray> signing = signing_key(false);
    if (!signing)
        return failure(QUEUE_HELD_NO_KEY.arg(signing.error().text));
    // Compared in constant time: the comparison must not tell a forger how
    // much of a guessed MAC was right.
    const QByteArray expected = queue_entry_mac(*signing, key, read->entry).toLatin1();
    const QByteArray given = read->mac.toLatin1();
    int difference = expected.size() ^ given.size();
    for (qsizetype index = 0; index < std::min(expected.size(), given.size()); ++index)
        difference |= expected[index] ^ given[index];
    if (difference != 0)
        return failure(QUEUE_HELD_BAD_MAC);
    return std::move(read->entry);
}

Result<QList<QueueEntry>> ArchiveQueue::entries()
{
    Result<Hold> held = hold();
    if (!held)
        return tl::unexpected(held.error());
    QList<QueueEntry> entries;
    for (const QString &key : entry_keys(folder_)) {
        Result<QueueEntry> entry = this->entry(key);
        if (!entry)
            return failure(QUEUE_ENTRY_UNREADABLE.arg(key, entry.error().text));
        entries.append(std::move(*entry));
    }
    return entries;
}

QStringList ArchiveQueue::keys() const
{
    return entry_keys(folder_);
}

qsizetype ArchiveQueue::size() const
{
    return entry_keys(folder_).size();
}

QString ArchiveQueue::held_folder() const
{
    return folder_ + u'/' + kHeldFolder;
}

Result<QString> ArchiveQueue::hold_aside(const QString &key)
{
    const QString folder = held_folder();
    if (!QDir().mkpath(folder))
        return failure(QUEUE_HOLD_FAILED.arg(key, u"папка «%1» не создана"_s.arg(folder)));
    narrow_to_owner(folder, kOwnerFolder);
    QString target = folder + u'/' + key;
    for (int number = 2; QFileInfo::exists(target); ++number)
        target = folder + u'/' + key + u'.' + QString::number(number);
    QFile file(folder_ + u'/' + key);
    if (!file.rename(target))
        return failure(QUEUE_HOLD_FAILED.arg(key, file.errorString()));
    return target;
}

QString queue_entry_mac(const QByteArray &queue_key, const QString &key, const QueueEntry &entry)
{
    CanonicalRecord record;
    const auto context = [&record](const RecordContext &c) {
        record.text(c.recorded_at.isValid() ? c.recorded_at.toUTC().toString(Qt::ISODateWithMs) : QString())
            .text(c.workstation)
            .text(c.os_user)
            .text(c.program_version)
            .text(c.record_identity);
    };
    record.text(u"queue-entry"_s).text(key).integer(QUEUE_FORMAT);
    if (entry.run) {
        record.text(u"run"_s).text(entry.run->export_name).text(sha256_hex(entry.run->export_bytes));
        context(entry.run->context);
    } else {
        record.text(u"run_id"_s).integer(entry.run_id);
    }
    record.text(entry.export_sha256).integer(entry.protocols.size());
    for (const PendingProtocol &pending : entry.protocols) {
        const ProtocolRecord &p = pending.protocol;
        record.text(protocol_kind_id(p.kind))
            .text(p.path)
            .text(p.operator_name)
            .text(p.study_date)
            .text(p.pdf_sha256);
        context(pending.context);
    }
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(record.bytes(), queue_key, QCryptographicHash::Sha256).toHex());
}

namespace {

// Why a record's context is not one this queue can have made; absent when
// it can. `what` names the record in the reason.
std::optional<QString> context_refusal(const RecordContext &context, const RecordContext &owner,
                                       const QString &what)
{
    if (!context.recorded_at.isValid())
        return QUEUE_HELD_BAD_TIME.arg(what);
    if (context.recorded_at.secsTo(owner.recorded_at) < -FUTURE_TOLERANCE_S)
        return QUEUE_HELD_FUTURE_TIME.arg(what, context.recorded_at.toUTC().toString(Qt::ISODateWithMs));
    if (context.workstation.isEmpty() || context.program_version.isEmpty() ||
        context.record_identity.isEmpty())
        return QUEUE_HELD_NO_PLACE.arg(what);
    // An empty user is held by this comparison whenever the system names
    // the draining user, and is the owner's own only where it names none.
    if (context.workstation != owner.workstation || context.os_user != owner.os_user)
        return QUEUE_HELD_OTHER_OWNER.arg(what, context.workstation, context.os_user, owner.workstation,
                                          owner.os_user);
    return std::nullopt;
}

// Why a queued protocol's file is not the one the entry names, made from
// the export of `export_sha256`; absent when it is. The link is looked at,
// not followed: a protocol is written as a file of its own. Every protocol
// carries its export's SHA-256 in its document information (Keywords,
// export_trace_keywords), which must be its run's.
std::optional<QString> protocol_file_refusal(const ProtocolRecord &protocol, const QString &export_sha256)
{
    if (!QDir::isAbsolutePath(protocol.path))
        return QUEUE_HELD_PROTOCOL_NOT_ABSOLUTE.arg(protocol.path);
    const QFileInfo info(protocol.path);
    if (info.isSymLink() || info.isShortcut() || info.isJunction() || (info.exists() && !info.isFile()))
        return QUEUE_HELD_PROTOCOL_NOT_FILE.arg(protocol.path);
    const Result<QByteArray> bytes = read_whole_file(protocol.path, MAX_PROTOCOL_BYTES);
    if (!bytes)
        return QUEUE_HELD_PROTOCOL_UNREADABLE.arg(protocol.path, bytes.error().text);
    if (!bytes->startsWith("%PDF-"))
        return QUEUE_HELD_PROTOCOL_NOT_PDF.arg(protocol.path);
    if (sha256_hex(*bytes) != protocol.pdf_sha256)
        return QUEUE_HELD_PROTOCOL_CHANGED.arg(protocol.path);
    const Result<PdfInfoEntries> information = read_pdf_document_info(*bytes);
    const std::optional<QString> keywords =
        information ? pdf_info_value(*information, "Keywords") : std::optional<QString>();
    const std::optional<QByteArray> traced = keywords ? sha256_of_trace_keywords(*keywords) : std::nullopt;
    if (!traced || QString::fromLatin1(*traced) != export_sha256)
        return QUEUE_HELD_PROTOCOL_OTHER_EXPORT.arg(protocol.path);
    return std::nullopt;
}

} // namespace

namespace {

// Why a queued run is not written; absent when it may be.
Result<std::optional<QString>> run_refusal(const RunArchive &archive, const QueueEntry &entry,
                                           const RecordContext &owner)
{
    using Held = std::optional<QString>;
    const PendingRun &pending = *entry.run;
    if (const Held refused = context_refusal(pending.context, owner, u"анализ"_s))
        return refused;
    // The bytes must be the export the entry names; the record written is
    // then the analysis of those bytes by this version (write_entry), so the
    // run is analysed once.
    if (sha256_hex(pending.export_bytes) != entry.export_sha256)
        return Held(QUEUE_HELD_EXPORT_CHANGED);
    const Result<QList<RecordedRun>> recorded =
        archive.runs_of_export(entry.export_sha256, pending.context.record_identity);
    if (!recorded)
        return tl::unexpected(recorded.error());
    const QString at = pending.context.recorded_at.toUTC().toString(Qt::ISODateWithMs);
    for (const RecordedRun &run : *recorded) {
        // Sent before: the archive gives that record's id and nothing is
        // written twice; unless the identity is another export's.
        if (run.record_identity == pending.context.record_identity) {
            if (run.export_sha256 != entry.export_sha256)
                return Held(QUEUE_HELD_IDENTITY_TAKEN.arg(run.id));
            continue;
        }
        if (run.recorded_at == at && run.workstation == pending.context.workstation &&
            run.os_user == pending.context.os_user)
            return Held(QUEUE_HELD_DUPLICATE.arg(run.id));
    }
    return Held();
}

// Why the run a protocol entry names is not that run in the archive.
Result<std::optional<QString>> recorded_run_refusal(const RunArchive &archive, const QueueEntry &entry)
{
    const Result<QList<RecordedRun>> recorded = archive.runs_of_export(entry.export_sha256);
    if (!recorded)
        return tl::unexpected(recorded.error());
    if (std::none_of(recorded->begin(), recorded->end(),
                     [&](const RecordedRun &run) { return run.id == entry.run_id; }))
        return std::optional<QString>(QUEUE_HELD_NO_RUN.arg(entry.run_id));
    return std::optional<QString>();
}

} // namespace

Result<std::optional<QString>> check_queue_entry(const RunArchive &archive, const QueueEntry &entry,
                                                 const RecordContext &owner)
{
    using Held = std::optional<QString>;
    Result<Held> run = entry.run ? run_refusal(archive, entry, owner) : recorded_run_refusal(archive, entry);
    if (!run || *run)
        return run;
    for (const PendingProtocol &pending : entry.protocols) {
        const QString what = u"протокол «%1»"_s.arg(pending.protocol.path);
        if (const Held refused = context_refusal(pending.context, owner, what))
            return refused;
        // Saved from its load, so not before it on the same clock.
        if (entry.run && pending.context.recorded_at < entry.run->context.recorded_at)
            return Held(QUEUE_HELD_PROTOCOL_BEFORE_RUN.arg(
                what, pending.context.recorded_at.toUTC().toString(Qt::ISODateWithMs),
                entry.run->context.recorded_at.toUTC().toString(Qt::ISODateWithMs)));
        if (const Held refused = protocol_file_refusal(pending.protocol, entry.export_sha256))
            return refused;
    }
    return Held();
}

ArchiveRecorder::ArchiveRecorder(QString queue_folder, UnrecordedPolicy policy, QString seen_heads_file)
    : queue_(std::move(queue_folder))
    , policy_(policy)
    , seen_(std::move(seen_heads_file))
{
}

void ArchiveRecorder::note_head(const RunArchive &archive, RecordingReport &report)
{
    // Only a chain that lost the link is the record's news; a head that
    // could not be read or kept changes nothing of the record itself.
    if (const Result<void> noted = seen_.check_and_note(archive);
        !noted && noted.error().kind == ErrorKind::Rewound)
        report.rewound = noted.error();
}

Result<std::optional<QString>> ArchiveRecorder::write_entry(RunArchive &archive, QueueEntry &entry,
                                                            Drained &drained)
{
    using Held = std::optional<QString>;
    const RecordContext owner = current_record_context();
    Result<Held> checked = check_queue_entry(archive, entry, owner);
    if (!checked)
        return tl::unexpected(checked.error());
    if (*checked)
        return checked;
    // A refusal of the archive's own (a text a server cannot store) would
    // come again at every drain: the entry is held instead of holding back
    // the ones after it.
    const auto refused_or_failed = [&](const Error &error) -> Result<Held> {
        if (error.kind == ErrorKind::Refused)
            return Held(QUEUE_HELD_REFUSED.arg(error.text));
        return tl::unexpected(error);
    };
    // The queue's mark: when each record was written, under its hash.
    const auto drained_now = [&owner](RecordContext context) {
        context.drained_at = owner.recorded_at;
        return context;
    };
    if (entry.run) {
        const RunOutcome outcome = analyze_export_bytes(entry.run->export_name, entry.run->export_bytes);
        const Result<qint64> id = archive.record_run(outcome, drained_now(entry.run->context));
        if (!id)
            return refused_or_failed(id.error());
        drained.ids.append({entry.key, *id});
        entry.run.reset();
        entry.run_id = *id;
        entry.export_sha256 = QString::fromLatin1(export_sha256(outcome.state));
    }
    while (!entry.protocols.isEmpty()) {
        const PendingProtocol &next = entry.protocols.first();
        if (const Result<qint64> id =
                archive.record_protocol(entry.run_id, next.protocol, drained_now(next.context));
            !id) {
            // What was written is taken out, so that it is not written twice.
            if (const Result<void> kept = queue_.replace(entry); !kept)
                return tl::unexpected(kept.error());
            return refused_or_failed(id.error());
        }
        entry.protocols.removeFirst();
    }
    if (const Result<void> removed = queue_.remove(entry.key); !removed)
        return tl::unexpected(removed.error());
    return Held();
}

Result<void> ArchiveRecorder::hold_entry(const QString &key, const QString &reason, QList<HeldEntry> &held)
{
    const Result<QString> moved = queue_.hold_aside(key);
    if (!moved)
        return tl::unexpected(moved.error());
    held.append(HeldEntry{key, *moved, reason});
    return {};
}

ArchiveRecorder::Drained ArchiveRecorder::drain_into(RunArchive &archive)
{
    Drained drained;
    if (policy_ == UnrecordedPolicy::Report || queue_.size() == 0)
        return drained;
    // The whole drain under the lock: another program draining the same
    // queue waits, and then finds the entries gone.
    Result<ArchiveQueue::Hold> held = queue_.hold();
    if (!held) {
        drained.stopped = held.error();
        return drained;
    }
    for (const QString &key : queue_.keys()) {
        Result<QueueEntry> entry = queue_.entry(key);
        Result<std::optional<QString>> written = entry ? write_entry(archive, *entry, drained)
                                                       : Result<std::optional<QString>>(entry.error().text);
        if (!written) {
            drained.stopped = written.error();
            return drained;
        }
        if (*written) {
            if (const Result<void> moved = hold_entry(key, **written, drained.held); !moved) {
                drained.stopped = moved.error();
                return drained;
            }
            continue;
        }
        ++drained.written;
    }
    return drained;
}

Result<RunArchive *> ArchiveRecorder::archive_for(const QString &url)
{
    if (open_ && open_url_ == url)
        return &*open_;
    forget_archive();
    Result<RunArchive> opened = open_archive_at(url);
    if (!opened)
        return tl::unexpected(opened.error());
    open_.emplace(std::move(*opened));
    open_url_ = url;
    return &*open_;
}

void ArchiveRecorder::forget_archive()
{
    open_.reset();
    open_url_.clear();
}

RecordingReport ArchiveRecorder::drain(const QString &url)
{
    RecordingReport report;
    Result<RunArchive *> archive = archive_for(url);
    if (!archive) {
        report.not_recorded = archive.error();
        return report;
    }
    const Drained drained = drain_into(**archive);
    report.drained = drained.written;
    report.held = drained.held;
    if (drained.stopped) {
        report.not_recorded = *drained.stopped;
        forget_archive();
    }
    return report;
}

// The record's context with an identity, made now if it has none: the
// first try and every later one from the queue send the same identity.
static RecordContext with_identity(RecordContext context)
{
    if (context.record_identity.isEmpty())
        context.record_identity = new_record_identity();
    return context;
}

// Whether a record that failed is worth one more try on a new connection:
// the connection failed (a server restarted or dropped it, a network that
// came back), not the record or the archive itself. Sending it again is
// harmless: it carries its identity.
static bool worth_reconnecting(const Error &error)
{
    switch (error.kind) {
    case ErrorKind::Refused:
    case ErrorKind::Damaged:
    case ErrorKind::NotAnArchive:
    case ErrorKind::NewerSchema:
    case ErrorKind::ReadOnly:
    case ErrorKind::Full:
    case ErrorKind::Busy:     // the wait for the lock is over already
    case ErrorKind::NoAnswer: // a server that hangs would be waited for once more
        return false;
    default:
        return true;
    }
}

// The stored hash of record `id`, just recorded; empty when it cannot be
// read, which leaves the protocols written from the run without an anchor
// and the record itself as good as it is.
static QString record_hash_of(const RunArchive &archive, qint64 id)
{
    const Result<std::optional<ChainHead>> link = archive.link_of(id);
    return link && *link ? (*link)->hash : QString();
}

RecordingReport ArchiveRecorder::record_run(const QString &url, const RunOutcome &outcome,
                                            const RecordContext &given_context)
{
    Q_ASSERT_X(outcome.state.export_bytes, "ArchiveRecorder::record_run", "an outcome that read no export");
    const RecordContext context = with_identity(given_context);
    RecordingReport report;
    report.run.export_sha256 = QString::fromLatin1(export_sha256(outcome.state));
    // A connection kept from an earlier record may have failed since: it
    // is opened anew once, and only then does the record wait in the queue.
    const bool kept = open_ && open_url_ == url;
    for (int attempt = 0; attempt < (kept ? 2 : 1); ++attempt) {
        Result<RunArchive *> archive = archive_for(url);
        if (!archive) {
            report.not_recorded = archive.error();
            break;
        }
        const Drained drained = drain_into(**archive);
        report.drained += drained.written;
        report.held += drained.held;
        if (drained.stopped) {
            report.not_recorded = *drained.stopped;
            forget_archive();
            if (worth_reconnecting(*drained.stopped))
                continue;
            break;
        }
        const Result<qint64> id = (*archive)->record_run(outcome, context);
        if (id) {
            report.run.archive_id = *id;
            report.run.record_hash = record_hash_of(**archive, *id);
            report.not_recorded.reset();
            note_head(**archive, report);
            return report;
        }
        report.not_recorded = id.error();
        forget_archive();
        if (!worth_reconnecting(id.error()))
            break;
    }
    forget_archive();
    if (policy_ == UnrecordedPolicy::Report)
        return report;
    QueueEntry entry;
    entry.run =
        PendingRun{outcome.state.export_path, outcome.state.export_bytes.value_or(QByteArray()), context};
    entry.export_sha256 = report.run.export_sha256;
    const Result<QString> key = queue_.add(entry);
    if (key)
        report.run.queue_key = *key;
    else
        report.lost = key.error();
    return report;
}

RecordingReport ArchiveRecorder::record_protocol(const QString &url, const RunReference &run,
                                                 const ProtocolRecord &protocol,
                                                 const RecordContext &given_context)
{
    const RecordContext context = with_identity(given_context);
    RecordingReport report;
    report.run = run;
    Result<RunArchive *> archive = archive_for(url);
    if (archive) {
        const Drained drained = drain_into(**archive);
        report.drained = drained.written;
        report.held = drained.held;
        if (drained.stopped)
            report.not_recorded = *drained.stopped;
        for (const auto &[key, id] : drained.ids) {
            if (!report.run.archive_id && key == report.run.queue_key) {
                report.run.archive_id = id;
                report.run.record_hash = record_hash_of(**archive, id);
                report.run.queue_key.clear();
            }
        }
        if (!drained.stopped && report.run.archive_id) {
            const Result<qint64> id = (*archive)->record_protocol(*report.run.archive_id, protocol, context);
            if (id) {
                note_head(**archive, report);
                return report;
            }
            report.not_recorded = id.error();
        } else if (!drained.stopped) {
            const auto run_held =
                std::find_if(drained.held.begin(), drained.held.end(),
                             [&](const HeldEntry &held) { return held.key == report.run.queue_key; });
            report.lost = run_held == drained.held.end()
                              ? Error{QUEUE_RUN_GONE}
                              : Error{QUEUE_RUN_HELD.arg(run_held->key, run_held->reason)};
            return report;
        }
    } else {
        report.not_recorded = archive.error();
    }

    forget_archive();
    if (policy_ == UnrecordedPolicy::Report)
        return report;
    const PendingProtocol pending{protocol, context};
    if (report.run.archive_id) {
        QueueEntry entry;
        entry.run_id = *report.run.archive_id;
        entry.export_sha256 = report.run.export_sha256;
        entry.protocols.append(pending);
        if (const Result<QString> key = queue_.add(entry); !key)
            report.lost = key.error();
        return report;
    }
    join_queued_run(report, pending);
    return report;
}

void ArchiveRecorder::join_queued_run(RecordingReport &report, const PendingProtocol &pending)
{
    // Its entry, which no other program may drain or change meanwhile.
    Result<ArchiveQueue::Hold> held = queue_.hold();
    if (!held) {
        report.lost = held.error();
        return;
    }
    if (!queue_.keys().contains(report.run.queue_key)) {
        report.lost = Error{QUEUE_RUN_GONE};
        return;
    }
    // The entry is checked before the protocol joins it: rewritten, it gets
    // a MAC of its own again, which must never be given to an entry that
    // someone changed.
    Result<QueueEntry> entry = queue_.entry(report.run.queue_key);
    if (!entry) {
        const Result<void> moved = hold_entry(report.run.queue_key, entry.error().text, report.held);
        report.lost =
            moved ? Error{QUEUE_RUN_HELD.arg(report.run.queue_key, entry.error().text)} : moved.error();
        return;
    }
    entry->protocols.append(pending);
    if (const Result<void> kept = queue_.replace(*entry); !kept)
        report.lost = kept.error();
}

} // namespace viloris
