#pragma once

// The record of one analysed run, the numeric codes in which every stage
// reports, and the StatusEvent that carries a code to the message catalogue.
// Each analysis of an export fills a fresh RunState (inside its RunOutcome,
// analysis/run_outcome.h); the window's session (folders, operator, date)
// is no part of it.

#include "catalogue/genotype_call.h"
#include "catalogue/unicode_text.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

// Per-target status, the values of target_results_success_dict.
enum TargetStatus : int {
    TARGET_NOT_ANALYZED = -1,  // met, but no row of it with a sample name read yet
    TARGET_SUCCESS = 0,        // every row named a sample; after control analysis: its controls passed
    TARGET_FAILED_ON_LOAD = 1, // a row of the target had an empty sample name
    TARGET_FAILED_ON_QC = 2,   // a control was missing or gave a wrong call
};

// The enumerator's name of a target status ("TARGET_FAILED_ON_QC"), as the
// code and the documentation call it, for a number read back from an
// archive; empty for a number that is no TargetStatus.
QString target_status_name(int status);

// The run status (LAST_ERROR) and the codes of the status events. The
// numbers are part of the interface: the command line's JSON prints them.
enum StatusCode : int {
    NOT_YET_ANALYZED = -1, // no run analysed: start-up, the reset, an unreadable file
    SUCCESS = 0,
    DATA_FILE_NAME_LOADED_INFO = 9,
    DATA_FIELD_ERROR = 12,
    DATAFILE_LOAD_ERROR = 13,
    SAMPLE_NAME_EMPTY_ERROR = 14,
    WELL_TARGET_DATA_ERROR = 16,
    QC_COMMON_SUCCESS = 40,
    QC_SAMPLE_TARGET_ABSENT_ERROR = 42,
    QC_PKO_SAMPLE_TARGET_DATA_ERROR = 44,
    QC_NTC_OKV_SAMPLE_TARGET_DATA_ERROR = 45,
    QC_SAMPLE_ALL_TARGET_ERROR = 46,
    QC_PARTIALLY_UNSUCCESS = 49,
    QC_PKO_RANGE_SAMPLE_TARGET_DATA_ERROR = 50,
    WRONG_CQ_READED_ERROR = 1111,
    WRONG_RFU_READED_ERROR = 1113,
    WRONG_WELL_ID_READ_ERROR = 1114,
    TARGET_NAME_EMPTY_ERROR = 1115,
    NO_CHANNEL_FOUND_ERROR = 1116,
    WRONG_TARGET_FOUND_ERROR = 1117,
};

// The Cq of a channel that gave none (an empty cell, "Undetermined", "NaN",
// "N/A"): above every cycle a run has, so every "Cq below" test fails on it.
inline constexpr double NO_CQ = 255.0;

// One accepted FAM or HEX export row, kept under its well.
struct ChannelReading {
    QString target; // canonical target key
    QString sample; // trimmed; control names folded to upper case
    double cq = NO_CQ;
    double rfu = 0.0;

    friend bool operator==(const ChannelReading &, const ChannelReading &) = default;
};

// What a stage reports. A field the code does not use stays empty; lists of
// names arrive already quoted and joined.
struct StatusEvent {
    StatusCode error = SUCCESS;
    QString value;
    QString well;
    QString targets;
    QString qc;
    QString target;

    friend bool operator==(const StatusEvent &, const StatusEvent &) = default;
};

// Well id -> readings in file order; walked in code-point order of the ids.
using WellReadings = std::map<QString, QList<ChannelReading>, CodePointLess>;
// Genotype calls in walk order of their wells.
using GenotypeCalls = QList<GenotypeCall>;
// Well id -> genotype calls made for the well (for its first FAM reading's
// target).
using WellCalls = std::map<QString, GenotypeCalls, CodePointLess>;
// Canonical target -> calls of one sample.
using TargetCallLists = std::map<QString, GenotypeCalls>;
// Sample name -> canonical target -> calls, one per well in walk order.
using SampleCalls = std::map<QString, TargetCallLists, CodePointLess>;

struct RunState {
    WellReadings d_fam;
    WellReadings d_hex;
    WellCalls d_res;
    SampleCalls total_sample_dict;
    SampleCalls total_qc_sample_dict;
    std::map<QString, TargetStatus> target_results_success_dict;
    std::set<QString> target_set;
    std::set<QString> loaded_research_sets;
    std::set<QString> empty_sample_target_set;
    // The run status. Only the analysis writes it, at the end of the load;
    // the stages return their events to it.
    StatusCode LAST_ERROR = NOT_YET_ANALYZED;
    // The export of the load: its path as given, and the bytes that
    // were analysed (shared with the load, not copied), absent when they
    // could not be read. Protocols carry the path's file name and the
    // SHA-256 of these bytes (export_sha256), so that a filed protocol can
    // be traced to the export it was made from.
    QString export_path;
    std::optional<QByteArray> export_bytes;
};

// The SHA-256 of the last load's export bytes, lower-case hex; empty when
// they could not be read (an empty export has the hash of no bytes). It is
// computed when a protocol or the command line asks for it: hashing the
// export cost as much as the whole rest of a load, and most loads are never
// saved.
QByteArray export_sha256(const RunState &state);

// Visits every well of the two channel stores once, in code-point order of
// the ids (A1, A10, A11, A12, A2, ...; the order in which calls accumulate),
// with its list in each store, null where a store has no entry. Both maps
// are ordered by the same comparison, so one merging pass over them gives
// their union in order. `visit(well, fam, hex)` returns false to stop; the
// walk returns false when it was stopped.
template <typename Visit> bool for_each_well(const WellReadings &fam, const WellReadings &hex, Visit visit)
{
    auto f = fam.begin();
    auto h = hex.begin();
    while (f != fam.end() || h != hex.end()) {
        const int order = f == fam.end() ? 1 : h == hex.end() ? -1 : compare_code_points(f->first, h->first);
        if (order < 0) {
            if (!visit(f->first, &f->second, static_cast<const QList<ChannelReading> *>(nullptr)))
                return false;
            ++f;
        } else if (order > 0) {
            if (!visit(h->first, static_cast<const QList<ChannelReading> *>(nullptr), &h->second))
                return false;
            ++h;
        } else {
            if (!visit(f->first, &f->second, &h->second))
                return false;
            ++f;
            ++h;
        }
    }
    return true;
}

// The per-target status, TARGET_NOT_ANALYZED for a target never met.
TargetStatus target_status(const RunState &state, const QString &target);

} // namespace viloris
