#pragma once

// A widget's name and description for screen readers (AT-SPI on Linux, UI
// Automation on Windows), set together as every part of the window sets
// them; an empty description leaves the widget's own.

#include <QString>
#include <QWidget>

namespace viloris {

inline void set_accessible(QWidget *widget, const QString &name, const QString &description = {})
{
    widget->setAccessibleName(name);
    if (!description.isEmpty())
        widget->setAccessibleDescription(description);
}

} // namespace viloris
