#pragma once

// Names and descriptions for screen readers. The Windows build's Qt is
// configured without accessibility (Debian's source lacks the third-party
// parts Qt needs for it there), so the properties do not exist in it; this
// one seam keeps every caller free of the build switch.

#include <QString>
#include <QWidget>

namespace viloris {

inline void set_accessible(QWidget *widget, const QString &name, const QString &description = {})
{
#if QT_CONFIG(accessibility)
    widget->setAccessibleName(name);
    if (!description.isEmpty())
        widget->setAccessibleDescription(description);
#else
    Q_UNUSED(widget);
    Q_UNUSED(name);
    Q_UNUSED(description);
#endif
}

} // namespace viloris
