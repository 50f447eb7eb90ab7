#include "report/report_document.h"

namespace viloris {

ParagraphStyleSpec paragraph_style_spec(ParagraphStyle style)
{
    switch (style) {
    case ParagraphStyle::Title:
        return {11, 12, Qt::AlignHCenter};
    case ParagraphStyle::HeaderCell:
        return {11, 12, Qt::AlignLeft};
    case ParagraphStyle::Footer:
        return {10, 11, Qt::AlignJustify};
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace viloris
