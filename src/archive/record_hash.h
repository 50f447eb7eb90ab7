#pragma once

// The canonical form of an archive record, over which its hash is taken.
//
// A record is the sequence of its fields in a fixed order; each field is
// written as the decimal count of its UTF-8 bytes, a colon, the bytes and a
// semicolon ("Котов" is written "10:Котов;": its five letters take ten
// bytes in UTF-8), and a NULL as the two bytes "-;". Since the count says where
// a field ends, no text inside a field (a semicolon, a colon, a NUL) can be
// read as a boundary, and no two different field sequences give the same
// bytes. Integers are written in decimal, reals as the shortest text that
// reads back to the same double (machine_general, platform/machine_number.h),
// which SQLite's REAL keeps exactly.
//
// A run: "run", id, recorded_at, workstation, os_user, program_version,
// export_name, export_path, export_sha256, the SHA-256 (hex) of the export
// BLOB exactly as stored (compressed), instrument (NULL when unknown),
// last_error, the number of targets, then per target in key order: target,
// status; the number of wells, then per well in walk order: well, target,
// sample, fam_rfu, hex_rfu, fam_cq, hex_cq, call, deciding_rule (NULL when no
// rule held); last previous_hash.
//
// A protocol: "protocol", id, run_id, kind, path, operator, study_date,
// pdf_sha256, recorded_at, previous_hash.
//
// A record written from the queue (schema 4) adds two fields at the end:
// "drained_at" and the time it was written; other records have none, so
// their hashes are those they were recorded with.
//
// A record of schema 5 or later then adds "stamped" and the archive's stamp
// (RecordStamp: time, database user, client), in that order.
//
// The hash is the SHA-256 of these bytes in lower-case hex; previous_hash is
// that of the record added just before (runs and protocols form one chain,
// by id), the empty text for the first record.

#include "archive/run_archive.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace viloris {

class CanonicalRecord {
public:
    CanonicalRecord &text(const QString &value);
    CanonicalRecord &optional_text(const std::optional<QString> &value);
    CanonicalRecord &integer(qint64 value);
    CanonicalRecord &real(double value);

    const QByteArray &bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// `blob_sha256`: the hash of the export BLOB as stored.
QByteArray run_canonical_form(const StoredRun &run, const QString &blob_sha256);
QByteArray protocol_canonical_form(const StoredProtocol &protocol);

// A laboratory's baseline of a control, as the chain holds it (schema 5):
// "baseline", chain_id, target, control, metric, source, date_from,
// date_to (NULL when not a date range), mean, sd (NULL when not entered),
// set_at, workstation, os_user, previous_hash, then "stamped" and the stamp.
// Baselines set before schema 5 are outside the chain.
struct ChainedBaseline {
    qint64 chain_id = 0;
    QString target;
    QString control;
    QString metric;
    QString source;
    std::optional<QString> date_from;
    std::optional<QString> date_to;
    std::optional<double> mean;
    std::optional<double> sd;
    QString set_at;
    QString workstation;
    QString os_user;
    QString previous_hash;
    QString record_hash;
    std::optional<RecordStamp> stamp;
};
QByteArray baseline_canonical_form(const ChainedBaseline &baseline);

QString sha256_hex(const QByteArray &bytes);

} // namespace viloris
