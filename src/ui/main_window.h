#pragma once

// The program's one window: menu bar, operator and date fields, the two
// status panes, the control results table and the two save buttons. It is
// the StatusPanes and the LoadView of the load pipeline.

#include "catalogue/run_state.h"
#include "import/load_pipeline.h"
#include "status/status_panes.h"
#include "ui/dialogs.h"

#include <QMainWindow>
#include <QSize>

#include <memory>

class QAction;
class QFrame;
class QGridLayout;
class QLineEdit;
class QVBoxLayout;

namespace viloris {

class ControlTableWidget;
class PlotWindow;
class ReleaseButton;
class StatusPaneText;

class MainWindow final : public QMainWindow, public StatusPanes, public LoadView {
public:
    // Builds the whole window for a screen of `screen` pixels: title, size
    // and place, layout with the empty control table, menu bar. `state`
    // must outlive the window. `dialogs` answers every dialog and message
    // box; null means the window's own modal Qt dialogs.
    MainWindow(RunState &state, QSize screen, Dialogs *dialogs = nullptr);
    ~MainWindow() override;

    // The plot window, once "График" has opened it.
    PlotWindow *plot_window() const { return plot_window_; }

    // Menu commands.
    void load_file();
    // "График": the plot window of the loaded run, or a box saying there is
    // nothing to plot. Once open, the window follows every load.
    void show_plot();
    void about_programm();
    // The save buttons' commands, run on the release of the left button.
    void on_save_all_result();
    void on_save_result_by_sample();

    // The about box text: three lines, each ending with a line break.
    static QString msgAboutProgram();

    // StatusPanes.
    void set_read_only(Pane pane, bool read_only) override;
    void append(Pane pane, const QString &text) override;
    void clear(Pane pane) override;

    // LoadView.
    void clear_entry_fields() override;
    void draw_clean_tblQC_v2() override;
    void draw_QC_result_table_v2(const RunState &state) override;
    void show_io_error(const QString &text) override;

private:
    void set_main_window(QSize screen);
    void config_table();
    void create_menu();
    void show_table(ControlTableWidget *table);
    StatusPaneText *pane(Pane which) const;

    RunState &state_;
    std::unique_ptr<Dialogs> own_dialogs_;
    Dialogs *dialogs_;

    QFrame *mainFrame = nullptr;
    QGridLayout *grid_ = nullptr;
    QLineEdit *userEntry = nullptr;
    QLineEdit *dateEntry = nullptr;
    StatusPaneText *statusSamplesText = nullptr;
    StatusPaneText *statusQcText = nullptr;
    QVBoxLayout *table_slot_ = nullptr;
    ControlTableWidget *tblQC = nullptr;
    ReleaseButton *by_sample_button_ = nullptr;
    ReleaseButton *all_button_ = nullptr;
    PlotWindow *plot_window_ = nullptr; // made on first use, owned by the window
};

} // namespace viloris
