#pragma once

// The texts of the main window's two read-only status panes, as a value:
// what the message catalogue makes of a load's events. The window shows
// them, the command line prints them.

#include <QString>

namespace viloris {

struct PaneTexts {
    QString samples; // statusSamplesText: messages about the loaded data and the controls
    QString qc;      // statusQcText: the verdict of the quality control

    friend bool operator==(const PaneTexts &, const PaneTexts &) = default;
};

} // namespace viloris
