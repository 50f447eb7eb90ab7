#include "session/run_session.h"

#include "archive/archive_location.h"
#include "archive/archive_texts.h"
#include "archive/control_history.h"
#include "genotyping/call_explanation.h"

#include <QFileInfo>

#include <utility>

namespace viloris {

RunSession::RunSession(SessionArchive archive)
    : archive_(std::move(archive))
    , recorder_(archive_.queue_folder, archive_.policy, archive_.seen_heads_file)
{
}

RunOutcome RunSession::analyse(const QString &path)
{
    return analyze_export(path);
}

ArchiveOutcome RunSession::record_and_check(const RunOutcome &outcome, const RecordContext &context,
                                            ArchiveCheck check)
{
    ArchiveOutcome done;
    if (archive_.url.isEmpty())
        return done;
    if (outcome.state.export_bytes) {
        done.recorded = true;
        done.record = recorder_.record_run(archive_.url, outcome, context);
    }
    if (check == ArchiveCheck::None || !run_was_genotyped(outcome.state))
        return done;
    // Only a look: a default archive that does not exist (the record could
    // not make it) holds no earlier runs, and is not made for looking.
    if (archive_.url == default_archive_path() && !QFileInfo::exists(archive_.url))
        return done;
    if (done.recorded && !done.record.run.archive_id) {
        done.check_skipped = true;
        return done;
    }
    const Result<RunArchive *> archive = recorder_.archive(archive_.url);
    if (!archive) {
        done.findings = tl::unexpected(archive.error());
        return done;
    }
    done.findings = check_run_against_archive(**archive, outcome);
    return done;
}

RecordingReport RunSession::record_protocol(const RunReference &run, const ProtocolRecord &protocol,
                                            const RecordContext &context)
{
    if (archive_.url.isEmpty())
        return {};
    if (archive_.policy == UnrecordedPolicy::Report && !run.archive_id)
        return {};
    return recorder_.record_protocol(archive_.url, run, protocol, context);
}

Result<qint64> RunSession::record_delivery(qint64 run_id, const QString &run_record_hash,
                                           const DeliveryRecord &delivery)
{
    if (archive_.url.isEmpty())
        return failure(ErrorKind::Refused, ARCHIVE_NOT_CONFIGURED);
    const Result<RunArchive *> archive = recorder_.archive(archive_.url);
    if (!archive)
        return tl::unexpected(archive.error());
    return (*archive)->record_delivery(run_id, run_record_hash, delivery);
}

RecordingReport RunSession::drain()
{
    if (archive_.url.isEmpty() || archive_.policy != UnrecordedPolicy::Queue)
        return {};
    return recorder_.drain(archive_.url);
}

} // namespace viloris
