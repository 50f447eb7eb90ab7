#include "archive/archive_queue.h"

#include "archive/archive_location.h"
#include "archive/archive_texts.h"
#include "platform/file_io.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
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

QJsonObject context_json(const RecordContext &context)
{
    return {{u"recorded_at"_s, context.recorded_at.toUTC().toString(Qt::ISODateWithMs)},
            {u"workstation"_s, context.workstation},
            {u"os_user"_s, context.os_user},
            {u"program_version"_s, context.program_version},
            {u"record_identity"_s, context.record_identity}};
}

// An entry written before records had identities has none: it is given one
// before it is first tried from the queue (ensure_identities).
RecordContext context_of(const QJsonObject &json)
{
    QDateTime at = QDateTime::fromString(json.value(u"recorded_at"_s).toString(), Qt::ISODateWithMs);
    at.setTimeSpec(Qt::UTC);
    return {at, json.value(u"workstation"_s).toString(), json.value(u"os_user"_s).toString(),
            json.value(u"program_version"_s).toString(), json.value(u"record_identity"_s).toString()};
}

// Gives every record of `entry` that has no identity one; whether any was
// given.
bool ensure_identities(QueueEntry &entry)
{
    bool given = false;
    const auto ensure = [&given](RecordContext &context) {
        if (context.record_identity.isEmpty()) {
            context.record_identity = new_record_identity();
            given = true;
        }
    };
    if (entry.run)
        ensure(entry.run->context);
    for (PendingProtocol &protocol : entry.protocols)
        ensure(protocol.context);
    return given;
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

QByteArray entry_bytes(const QueueEntry &entry)
{
    QJsonObject json{{u"format"_s, QUEUE_FORMAT}};
    if (entry.run) {
        json.insert(u"run"_s,
                    QJsonObject{{u"export_name"_s, entry.run->export_name},
                                {u"export_bytes"_s, QString::fromLatin1(entry.run->export_bytes.toBase64())},
                                {u"context"_s, context_json(entry.run->context)}});
    } else {
        // A JSON number holds an id exactly up to 2^53; the text always does.
        json.insert(u"run_id"_s, QString::number(entry.run_id));
    }
    json.insert(u"export_sha256"_s, entry.export_sha256);
    QJsonArray protocols;
    for (const PendingProtocol &protocol : entry.protocols)
        protocols.append(protocol_json(protocol));
    json.insert(u"protocols"_s, protocols);
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

Result<QueueEntry> entry_of(const QString &key, const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (document.isNull())
        return failure(error.errorString());
    const QJsonObject json = document.object();
    if (json.value(u"format"_s).toInt() != QUEUE_FORMAT)
        return failure(u"формат %1 неизвестен"_s.arg(json.value(u"format"_s).toInt()));
    QueueEntry entry;
    entry.key = key;
    entry.export_sha256 = json.value(u"export_sha256"_s).toString();
    if (json.contains(u"run"_s)) {
        const QJsonObject run = json.value(u"run"_s).toObject();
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
    return entry;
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

Result<QString> ArchiveQueue::add(const QueueEntry &entry)
{
    Result<Hold> held = hold();
    if (!held)
        return tl::unexpected(held.error());
    const QStringList keys = entry_keys(folder_);
    const qint64 next = keys.isEmpty() ? 1 : keys.last().left(KEY_DIGITS).toLongLong() + 1;
    const QString key = u"%1"_s.arg(next, KEY_DIGITS, 10, QChar(u'0')) + kKeySuffix;
    QueueEntry stored = entry;
    stored.key = key;
    ensure_identities(stored);
    if (const Result<void> written =
            write_file_atomically(folder_ + u'/' + key, entry_bytes(stored), FileAccess::OwnerOnly);
        !written)
        return not_written(key, written);
    return key;
}

Result<void> ArchiveQueue::replace(const QueueEntry &entry)
{
    Q_ASSERT_X(!entry.key.isEmpty(), "ArchiveQueue::replace", "an entry that is not stored yet");
    if (const Result<void> written =
            write_file_atomically(folder_ + u'/' + entry.key, entry_bytes(entry), FileAccess::OwnerOnly);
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

Result<QList<QueueEntry>> ArchiveQueue::entries() const
{
    QList<QueueEntry> entries;
    for (const QString &key : entry_keys(folder_)) {
        const Result<QByteArray> bytes = read_whole_file(folder_ + u'/' + key, MAX_ENTRY_BYTES);
        if (!bytes)
            return failure(QUEUE_ENTRY_UNREADABLE.arg(key, bytes.error().text));
        Result<QueueEntry> entry = entry_of(key, *bytes);
        if (!entry)
            return failure(QUEUE_ENTRY_UNREADABLE.arg(key, entry.error().text));
        entries.append(std::move(*entry));
    }
    return entries;
}

qsizetype ArchiveQueue::size() const
{
    return entry_keys(folder_).size();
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

Result<void> ArchiveRecorder::write_entry(RunArchive &archive, QueueEntry &entry, Drained &drained)
{
    // An entry of an older program has records without identities: they get
    // theirs, kept in the entry, before the first try.
    if (ensure_identities(entry)) {
        if (const Result<void> kept = queue_.replace(entry); !kept)
            return tl::unexpected(kept.error());
    }
    if (entry.run) {
        const RunOutcome outcome = analyze_export_bytes(entry.run->export_name, entry.run->export_bytes);
        const Result<qint64> id = archive.record_run(outcome, entry.run->context);
        if (!id)
            return tl::unexpected(id.error());
        drained.ids.append({entry.key, *id});
        entry.run.reset();
        entry.run_id = *id;
        entry.export_sha256 = QString::fromLatin1(export_sha256(outcome.state));
    } else {
        const Result<StoredRun> stored = archive.run(entry.run_id);
        if (!stored)
            return tl::unexpected(stored.error());
        if (stored->export_sha256 != entry.export_sha256)
            return failure(QUEUE_WRONG_RUN.arg(entry.run_id));
    }
    while (!entry.protocols.isEmpty()) {
        const PendingProtocol &next = entry.protocols.first();
        if (const Result<qint64> id = archive.record_protocol(entry.run_id, next.protocol, next.context);
            !id) {
            // What was written is taken out, so that it is not written twice.
            if (const Result<void> kept = queue_.replace(entry); !kept)
                return tl::unexpected(kept.error());
            return tl::unexpected(id.error());
        }
        entry.protocols.removeFirst();
    }
    return queue_.remove(entry.key);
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
    Result<QList<QueueEntry>> entries = queue_.entries();
    if (!entries) {
        drained.stopped = entries.error();
        return drained;
    }
    for (QueueEntry &entry : *entries) {
        if (const Result<void> written = write_entry(archive, entry, drained); !written) {
            drained.stopped = written.error();
            return drained;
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
            report.lost = Error{QUEUE_RUN_GONE};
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
    // The run waits in the queue: its protocol joins its entry, which no
    // other program may drain or change meanwhile.
    Result<ArchiveQueue::Hold> held = queue_.hold();
    if (!held) {
        report.lost = held.error();
        return report;
    }
    Result<QList<QueueEntry>> entries = queue_.entries();
    if (!entries) {
        report.lost = entries.error();
        return report;
    }
    const auto found = std::find_if(entries->begin(), entries->end(), [&](const QueueEntry &entry) {
        return entry.key == report.run.queue_key;
    });
    if (found == entries->end()) {
        report.lost = Error{QUEUE_RUN_GONE};
        return report;
    }
    found->protocols.append(pending);
    if (const Result<void> kept = queue_.replace(*found); !kept)
        report.lost = kept.error();
    return report;
}

} // namespace viloris
