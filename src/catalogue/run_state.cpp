#include "catalogue/run_state.h"

#include <QCryptographicHash>

namespace viloris {

TargetStatus target_status(const RunState &state, const QString &target)
{
    const auto it = state.target_results_success_dict.find(target);
    return it == state.target_results_success_dict.end() ? TARGET_NOT_ANALYZED : it->second;
}

QString target_status_name(int status)
{
    switch (status) {
    case TARGET_NOT_ANALYZED:
        return u"TARGET_NOT_ANALYZED"_s;
    case TARGET_SUCCESS:
        return u"TARGET_SUCCESS"_s;
    case TARGET_FAILED_ON_LOAD:
        return u"TARGET_FAILED_ON_LOAD"_s;
    case TARGET_FAILED_ON_QC:
        return u"TARGET_FAILED_ON_QC"_s;
    default:
        return {};
    }
}

QByteArray export_sha256(const RunState &state)
{
    if (!state.export_bytes)
        return {};
    return QCryptographicHash::hash(*state.export_bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace viloris
