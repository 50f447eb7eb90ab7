#include "catalogue/run_state.h"

#include <QCryptographicHash>

namespace viloris {

TargetStatus target_status(const RunState &state, const QString &target)
{
    const auto it = state.target_results_success_dict.find(target);
    return it == state.target_results_success_dict.end() ? TARGET_NOT_ANALYZED : it->second;
}

QByteArray export_sha256(const RunState &state)
{
    if (!state.export_bytes)
        return {};
    return QCryptographicHash::hash(*state.export_bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace viloris
