// Feeds arbitrary bytes through the whole load: encoding choice, header
// search, rows, genotyping, control analysis, the control-table cells and
// the protocol sections. The first byte chooses the file name's extension,
// and so the delimiter; the rest is the file.
#include "analysis/run_outcome.h"
#include "protocol/protocol_model.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    using namespace Qt::Literals::StringLiterals;
    static const QString names[] = {u"run.txt"_s, u"run.csv"_s, u"run"_s, u".txt"_s};
    const QString &path = names[data[0] % 4];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));

    const viloris::RunOutcome outcome = viloris::analyze_export_bytes(path, bytes);
    const viloris::RunState &state = outcome.state;

    if (outcome.read_failure)
        __builtin_trap(); // bytes never fail to "open"
    if (outcome.events.isEmpty() || outcome.events.first().error != viloris::DATA_FILE_NAME_LOADED_INFO)
        __builtin_trap(); // every load reports its file first
    // The cells and the pane texts are computed for every outcome.
    if (viloris::control_table_rows(outcome).isEmpty())
        __builtin_trap();
    (void)viloris::pane_texts(outcome);

    if (state.LAST_ERROR == viloris::SUCCESS) {
        const auto sections = viloris::protocol_sections(state);
        if (sections.isEmpty())
            __builtin_trap(); // a passing run always reports at least one section
    }
    return 0;
}
