/*
 * Changes a pane's text even while it is read-only, but counts each such append or clear.
 */
#include "status/status_panes.h"

namespace viloris {

void MemoryPanes::append(Pane pane, const QString &text)
{
    Slot &s = slot(pane);
    if (s.read_only)
        ++writes_while_read_only_;
    s.text += text;
}

void MemoryPanes::clear(Pane pane)
{
    Slot &s = slot(pane);
    if (s.read_only)
        ++writes_while_read_only_;
    s.text.clear();
}

} // namespace viloris
