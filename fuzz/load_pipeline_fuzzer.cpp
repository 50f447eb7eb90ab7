// Feeds arbitrary bytes through the whole load: encoding choice, header
// search, rows, genotyping, control analysis, the control-table cells and
// the protocol sections. The first byte chooses the file name's extension,
// and so the delimiter; the rest is the file.
#include "import/load_pipeline.h"
#include "import/memory_load_view.h"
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

    viloris::RunState state;
    viloris::MemoryPanes panes;
    viloris::MemoryLoadView view;
    viloris::load_export_bytes(path, bytes, state, panes, view);

    if (view.io_error())
        __builtin_trap(); // bytes never fail to "open"

    if (state.LAST_ERROR == viloris::SUCCESS) {
        const auto sections = viloris::protocol_sections(state);
        if (sections.isEmpty())
            __builtin_trap(); // a passing run always reports at least one section
    }
    if (panes.writes_while_read_only() != 0)
        __builtin_trap();
    return 0;
}
