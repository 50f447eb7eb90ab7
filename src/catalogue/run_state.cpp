#include "catalogue/run_state.h"

namespace viloris {

int target_status(const RunState &state, const QString &target)
{
    const auto it = state.target_results_success_dict.find(target);
    return it == state.target_results_success_dict.end() ? TARGET_NOT_ANALYZED : it->second;
}

} // namespace viloris
