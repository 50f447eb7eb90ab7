#pragma once

// Load notices: what the export reader passed over or set aside without a
// status event. The reader skips some rows on purpose and says nothing in
// the status panes; a patient's well can then vanish from a run that still
// passes. A notice names the line, the well and the sample where it knows
// them, and says in Russian what happened, so that a person sees it before
// a protocol is signed. Notices only inform: no call, verdict, pane text or
// run status depends on them.

#include <QList>
#include <QString>
#include <QStringList>

namespace viloris {

enum class LoadNoticeKind {
    // A non-blank line below the header whose cell count differs from the
    // header's: skipped.
    RowCellCount,
    // A second reading for a well and dye: stored, but the well is called
    // from its first reading only.
    WellReused,
    // A FAM or HEX row of a known target without a sample name: no reading
    // is stored (event 14 names the target, not the well).
    SampleNameMissing,
    // A well whose first FAM and first HEX readings carry different sample
    // names: the call goes to the FAM row's sample.
    WellSamplesDiffer,
    // The reader keeps MAX_ROW_NOTICES notices of rows; this last one counts
    // the rows it left out (in `count`).
    MoreNotices,
};

// A file of millions of short lines would otherwise hold a notice for each;
// no person reads past the first few hundred.
inline constexpr qsizetype MAX_ROW_NOTICES = 500;

struct LoadNotice {
    LoadNoticeKind kind = LoadNoticeKind::RowCellCount;
    // The 1-based number of the line in the file (a lone CR, CR LF and LF
    // each end a line), 0 when the notice concerns no one line.
    qsizetype line = 0;
    // The well id as written, empty when unknown.
    QString well;
    // The sample the notice is about, as stored (controls folded), empty
    // when unknown: the skipped row's sample, the sample of the ignored
    // reading, the HEX row's sample of a well whose samples differ.
    QString sample;
    // The sample whose reading is used instead (WellReused: the first
    // reading's; WellSamplesDiffer: the FAM row's).
    QString kept_sample;
    // "FAM" or "HEX" (WellReused, SampleNameMissing).
    QString dye;
    // The target's display name for messages (SampleNameMissing).
    QString target;
    // RowCellCount: the line's cells and the header's.
    qsizetype cell_count = 0;
    qsizetype header_cell_count = 0;
    // MoreNotices: how many notices were left out.
    qsizetype count = 0;

    friend bool operator==(const LoadNotice &, const LoadNotice &) = default;
};

// The stable machine name of a kind, for the command line's JSON:
// "row_cell_count", "well_reused", "sample_name_missing",
// "well_samples_differ", "more_notices".
QString notice_code(LoadNoticeKind kind);

// The Russian text for people, one sentence, names in « ».
QString notice_text(const LoadNotice &notice);

// The texts of the notices, in their order.
QStringList notice_texts(const QList<LoadNotice> &notices);

} // namespace viloris
