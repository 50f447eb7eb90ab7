#pragma once

// HL7 v2 messages that could not be sent to the laboratory information
// system over MLLP (the listener down, the network gone, a negative
// acknowledgement), kept on this workstation until a send works, as the
// archive's queue keeps records (archive/archive_queue.h): nothing sent is
// lost because the LIS was away when the run was sent.
//
// Each waiting message is one JSON file in the queue folder, written by
// write_new_file (never half a file, never over another), named by a
// sequence number that gives the order they were queued in
// ("000000000007.json"; two programs never take one number: the rename
// refuses a taken name and the next is tried):
//   {"format": 1, "host", "port", "file_name" (the document's), "sha256"
//    (of the message), "queued_at" (ISO-8601 UTC), "message" (base64),
//    and, for a message of a run the archive holds, "run" and
//    "run_record_hash": the record its delivery is recorded under once
//    acknowledged}
// A message is removed only once the listener acknowledged it. A program
// that ends between the acknowledgement and the removal sends it once more
// at the next attempt, with the same message control ID (MSH-10), by which
// an HL7 receiver knows a message it has already taken.

#include "platform/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace viloris {

struct QueuedMessage {
    QString key; // the queue file's name
    QString host;
    quint16 port = 0;
    QString file_name;
    QString sha256;
    QDateTime queued_at;
    QByteArray message;
    // The archive's record of the run the message is of; absent when the
    // run was not in the archive when the message was queued.
    std::optional<qint64> run_id;
    QString run_record_hash;
    // The acknowledgement's code (MSA-1), in QueueSendReport::sent only.
    QString ack_code;
};

// The user's data folder (as default_queue_folder()) + "/viloris/mllp-queue".
QString default_mllp_queue_folder();

// Puts `message` (the document `file_name`) into the queue at `folder`
// (made, owner-only, when missing) for `host`:`port`. Fails with the reason
// when the entry cannot be written; nothing half-written is left.
// `run_id` and `run_record_hash`: the run's archive record, when it has one.
Result<QueuedMessage> queue_message(const QString &folder, const QString &host, quint16 port,
                                    const QString &file_name, const QByteArray &message,
                                    std::optional<qint64> run_id = std::nullopt,
                                    const QString &run_record_hash = {});

// The messages waiting at `folder`, oldest first. A file that does not read
// as an entry is passed over (and stays), named in `unreadable`.
QList<QueuedMessage> queued_messages(const QString &folder, QStringList *unreadable = nullptr);

// Sends one message; its Result is the acknowledgement's code (MSA-1) when
// the listener accepted it, the reason when not.
using MessageSender = std::function<Result<QString>(const QueuedMessage &)>;

struct QueueSendReport {
    QList<QueuedMessage> sent;    // acknowledged and removed, in order
    int waiting = 0;              // still in the queue afterwards
    std::optional<Error> failure; // why the first one that failed did not go
};

// Sends the waiting messages in order, each removed once acknowledged, and
// stops at the first that fails: the ones after it go to the same listener,
// and keeping the order keeps a LIS from taking a later run's message
// before an earlier one's.
QueueSendReport send_queued_messages(const QString &folder, const MessageSender &send);

} // namespace viloris
