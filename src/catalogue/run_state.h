#pragma once

// The one mutable record of the loaded run, the numeric codes in which every
// stage reports, and the StatusEvent that carries a code to the message
// catalogue. The application owns one RunState and hands it to each stage;
// tests build their own.

#include "catalogue/unicode_text.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <set>

namespace viloris {

using namespace Qt::Literals::StringLiterals;

// Per-target status, the values of target_results_success_dict.
inline constexpr int TARGET_NOT_ANALYZED = -1;
inline constexpr int TARGET_SUCCESS = 0;
inline constexpr int TARGET_FAILED_ON_LOAD = 1;
inline constexpr int TARGET_FAILED_ON_QC = 2;

// Run status (LAST_ERROR) besides the event codes.
inline constexpr int NOT_YET_ANALYZED = -1;

// Event codes.
inline constexpr int SUCCESS = 0;
inline constexpr int DATA_FILE_NAME_LOADED_INFO = 9;
inline constexpr int DATA_FIELD_ERROR = 12;
inline constexpr int DATAFILE_LOAD_ERROR = 13;
inline constexpr int SAMPLE_NAME_EMPTY_ERROR = 14;
inline constexpr int WELL_TARGET_DATA_ERROR = 16;
inline constexpr int QC_COMMON_SUCCESS = 40;
inline constexpr int QC_SAMPLE_TARGET_ABSENT_ERROR = 42;
inline constexpr int QC_PKO_SAMPLE_TARGET_DATA_ERROR = 44;
inline constexpr int QC_NTC_OKV_SAMPLE_TARGET_DATA_ERROR = 45;
inline constexpr int QC_SAMPLE_ALL_TARGET_ERROR = 46;
inline constexpr int QC_PARTIALLY_UNSUCCESS = 49;
inline constexpr int QC_PKO_RANGE_SAMPLE_TARGET_DATA_ERROR = 50;
inline constexpr int WRONG_CQ_READED_ERROR = 1111;
inline constexpr int WRONG_RFU_READED_ERROR = 1113;
inline constexpr int WRONG_WELL_ID_READ_ERROR = 1114;
inline constexpr int TARGET_NAME_EMPTY_ERROR = 1115;
inline constexpr int NO_CHANNEL_FOUND_ERROR = 1116;
inline constexpr int WRONG_TARGET_FOUND_ERROR = 1117;

// One accepted FAM or HEX export row, kept under its well.
struct ChannelReading {
    QString target; // canonical target key
    QString sample; // trimmed; control names folded to upper case
    double cq = 255.0;
    double rfu = 0.0;

    friend bool operator==(const ChannelReading &, const ChannelReading &) = default;
};

// What a stage reports. A field the code does not use stays empty; lists of
// names arrive already quoted and joined.
struct StatusEvent {
    int error = SUCCESS;
    QString value;
    QString well;
    QString targets;
    QString qc;
    QString target;

    friend bool operator==(const StatusEvent &, const StatusEvent &) = default;
};

// Well id -> readings in file order; walked in code-point order of the ids.
using WellReadings = std::map<QString, QList<ChannelReading>, CodePointLess>;
// Well id -> genotype calls made for the well.
using WellCalls = std::map<QString, QStringList, CodePointLess>;
// Sample name -> canonical target -> calls, one per well in walk order.
using SampleCalls = std::map<QString, std::map<QString, QStringList>, CodePointLess>;

struct RunState {
    WellReadings d_fam;
    WellReadings d_hex;
    WellCalls d_res;
    SampleCalls total_sample_dict;
    SampleCalls total_qc_sample_dict;
    std::map<QString, int> target_results_success_dict;
    std::set<QString> target_set;
    std::set<QString> loaded_research_sets;
    std::set<QString> empty_sample_target_set;
    // The run status. Only the load pipeline writes it (its reset, then the
    // end of each load); the stages return their events to it.
    int LAST_ERROR = NOT_YET_ANALYZED;
    QString load_dir = u"./"_s;
    QString save_dir = u"./"_s;
    QString name_oper;
    QString date_exp;
    // The export of the last load: its path as given, and the SHA-256 of the
    // bytes that were analysed (lower-case hex), empty when they could not be
    // read. Protocols carry both, so that a filed protocol can be traced to
    // the export it was made from.
    QString export_path;
    QByteArray export_sha256;
};

// The per-target status, TARGET_NOT_ANALYZED for a target never met.
int target_status(const RunState &state, const QString &target);

} // namespace viloris
