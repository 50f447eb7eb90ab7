#pragma once

// The two PDF protocols. Both read the run state and the catalogue only, build
// the whole document in memory and write the file in one step.

#include "catalogue/run_state.h"

#include <QString>

namespace viloris {

struct WriteOutcome {
    bool ok = true;
    QString error; // the system's reason when !ok
};

// All test samples of each research set, in tables of at most 28 samples.
// `f` the path to write, `o` the operator name, `d` the study date. A failed
// write leaves no partial file and keeps an existing file of that name.
WriteOutcome write_result_to_pdf(const RunState &state, const QString &f, const QString &o, const QString &d);

// One page per research set and test sample.
WriteOutcome write_result_by_sample_to_pdf(const RunState &state, const QString &f, const QString &o,
                                           const QString &d);

} // namespace viloris
