#pragma once

// `viloris-cli archive ...`, and the recording of analyze and report into an
// archive given with --archive. Thin over the archive layer: it opens,
// calls and prints.

#include "analysis/run_outcome.h"
#include "archive/run_archive.h"
#include "pdf/pdf_metadata.h"
#include "session/run_session.h"
#include "trends/cross_run_findings.h"

#include <QDate>

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace viloris {

// The archive of --archive URL, or the default one (whose folder is made
// when it does not exist yet).
Result<RunArchive> open_named_archive(const std::optional<QString> &url, ArchiveUse use);

// A --from or --to day, YYYY-MM-DD; fails with the usage line for `name`.
Result<std::optional<QDate>> date_option(const std::optional<QString> &text, const QString &name);

// A --target: the canonical key of the target its text names (target_named:
// a display name, a key or a match key); fails with a line that says so
// for a name of no target.
Result<std::optional<QString>> target_option(const std::optional<QString> &text);

struct ArchiveOptions {
    std::optional<QString> url; // absent: the default archive
    std::optional<QString> from;
    std::optional<QString> to;
    std::optional<QString> sample;
    std::optional<QString> target;
    bool json = false;
    // verify: the folder whose protocols' anchors are checked against the chain.
    std::optional<QString> protocols;
};

// `arguments`: what follows "archive" (the subcommand and its operands).
// Exit status 0 done (verify: all good), 1 verify found a broken chain,
// changed results or (with `protocols`) a protocol whose anchor the chain
// does not hold, 2 a usage error or an archive that cannot be opened, 3 an
// export of import that could not be recorded.
int archive_command(const QStringList &arguments, const ArchiveOptions &options, QTextStream &out,
                    QTextStream &err);

// Records the analyses and protocols of analyze and report when --archive
// was given, through the run session (session/run_session.h) that the
// window uses too, and does nothing otherwise. It never changes what the
// command prints or returns: a failure to record is one line on standard
// error, "EXPORT: анализ не записан в архив: why". A record the archive
// cannot take is not queued: the command's caller sees it and runs it again.
class CliRecording {
public:
    explicit CliRecording(std::optional<QString> url);

    // Whether --archive was given.
    bool active() const { return session_.has_value(); }

    struct Recorded {
        // The run's id in the archive; absent when nothing was recorded (no
        // --archive, an export that could not be read, a failure, said on err).
        std::optional<qint64> run_id;
        // What the protocols written from the run carry: its record and the
        // record's hash as stored; absent when the run was not recorded or
        // its hash could not be read back.
        std::optional<ArchiveAnchor> anchor;
        // With ArchiveCheck::AcrossRuns, the run against the archive's
        // earlier runs, or why it could not be checked.
        std::optional<Result<CrossRunFindings>> history;
    };
    Recorded record(const RunOutcome &outcome, const QString &export_path, ArchiveCheck check,
                    QTextStream &err);
    // Records a protocol just written (its SHA-256 is taken from the file).
    void record_protocol(std::optional<qint64> run_id, const QString &export_path, ProtocolRecord protocol,
                         QTextStream &err);
    // Records a document just delivered of the run `recorded` names (the
    // run is recorded before its documents are written); nothing without
    // --archive or for a run that was not recorded. A failure is one line
    // on `err` and changes nothing else.
    void record_delivery(const Recorded &recorded, const QString &export_path, const DeliveryRecord &delivery,
                         QTextStream &err);

private:
    std::optional<RunSession> session_;
};

} // namespace viloris
