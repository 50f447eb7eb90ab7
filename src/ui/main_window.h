#pragma once

// The program's one window: menu bar, operator and date fields, the two
// status panes, the control results table and the two save buttons. It
// keeps the outcome of the last load (analysis/run_outcome.h) and renders
// it, and keeps its own session apart from it.

#include "analysis/run_outcome.h"
#include "archive/archive_queue.h"
#include "pdf/pdf_metadata.h"
#include "session/archive_worker.h"
#include "session/mllp_worker.h"
#include "ui/dialogs.h"
#include "ui/window_placement.h"

#include <QMainWindow>
#include <QSize>

#include <memory>
#include <optional>

class QAction;
class QFrame;
class QGridLayout;
class QGroupBox;
class QPlainTextEdit;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace viloris {

class ArchiveWindow;
class ControlTableWidget;
class PlotWindow;
class ReleaseButton;
class ResultsWindow;
class StatusPaneText;
class TrendWindow;

// What the window remembers across loads, and no load touches: the folders
// its file dialogs open in (both start as "./") and the operator and date
// of the last save that passed its checks.
struct WindowSession {
    QString load_dir = u"./"_s;
    QString save_dir = u"./"_s;
    QString name_oper;
    QString date_exp;
};

// Where the window keeps its records: the settings that name the archive
// (read_archive_settings; empty: the user's own) and the folder of the
// queue of records the archive could not take (empty:
// default_queue_folder()).
struct ArchiveSetup {
    QString settings_file;
    QString queue_folder;
    QString seen_heads_file; // empty: default_seen_heads_file()
    // The HL7 v2 messages the LIS has not acknowledged yet (empty:
    // default_mllp_queue_folder()).
    QString mllp_queue_folder;
};

class MainWindow final : public QMainWindow {
public:
    // Builds the whole window for `screen`: title, size and place
    // (main_window_placement, with the frame the window system reports for
    // the window before it is shown), layout with the empty control table,
    // menu bar. `dialogs` answers every dialog and message box; null means
    // the window's own modal Qt dialogs.
    // Every load that read the export and every protocol saved is recorded
    // in the archive that `archive` names.
    explicit MainWindow(const ScreenArea &screen, Dialogs *dialogs = nullptr, ArchiveSetup archive = {});
    // A screen of `screen` pixels without taskbars.
    explicit MainWindow(QSize screen, Dialogs *dialogs = nullptr, ArchiveSetup archive = {});
    ~MainWindow() override;

    // The outcome of the last load; an empty one (NOT_YET_ANALYZED) before
    // the first.
    const RunOutcome &outcome() const { return outcome_; }
    WindowSession &session() { return session_; }
    const WindowSession &session() const { return session_; }

    // The plot window, once "График" has opened it.
    PlotWindow *plot_window() const { return plot_window_; }
    // The results view, once a load reached genotyping.
    ResultsWindow *results_window() const { return results_window_; }
    // The archive window, once "Архив" has opened it.
    ArchiveWindow *archive_window() const { return archive_window_; }
    // The control charts' window, once its command has opened it.
    TrendWindow *trend_window() const { return trend_window_; }
    const ArchiveSetup &archive_setup() const { return archive_setup_; }
    // Where the last load's run was recorded: in the archive, or in the queue.
    const RunReference &recorded_run() const { return recorded_run_; }
    // What the last load's check against the archive found, one line each
    // (finding_texts); empty without findings, or when the check could not
    // be made.
    const QStringList &archive_findings() const { return archive_findings_; }
    // Whether the archive is still at work on a record or a check the
    // window asked for (they run off the window's thread, and their answers
    // arrive later in the notice area, the results view and the save
    // question).
    bool archive_work_pending() const { return archive_worker_->pending() > 0; }

    // Menu commands. "Загрузить данные": the file dialog (cancel changes
    // nothing), the reset, the analysis of the chosen export, and its
    // outcome rendered.
    void load_file();
    // The same once the dialog returned `path`.
    void load_chosen_file(const QString &path);
    // "График": the plot window of the loaded run, or a box saying there is
    // nothing to plot. Once open, the window follows every load.
    void show_plot();
    // "Результаты анализа": every test sample's calls before anything is
    // signed, in a window of its own that follows every load, or a box
    // saying there is nothing to show. After a load with notices (rows the
    // reader passed over, names printed with codes) the view opens by
    // itself, so that they are seen before a protocol is saved.
    void show_results();
    // "Архив": the runs recorded, a past run, a sample's history, the
    // protocols issued and the archive's settings, in a window of its own.
    void show_archive();
    // "Контроль качества по сериям": the Levey–Jennings charts of the
    // controls from the archive, with Westgard's rules and the baselines, in
    // a window of its own that follows every load. The first time it shows
    // the first target of the loaded run, if there is one.
    void show_trends();
    void about_programm();
    // "Отправить в ЛИС": the loaded run's exchange documents (the formats
    // the settings name) written into the outbox folder the settings name
    // (read_delivery_settings of the archive's settings file), after the
    // questions a save asks (confirmed_save_fields); what was written goes
    // into the notice area, a refusal or failure into a box. Without an
    // outbox configured, a box says where to configure it.
    void send_to_lis();
    // The delivery's lines of the notice area for the present run.
    const QStringList &lis_notices() const { return lis_notices_; }
    // Whether an MLLP send the window asked for is still at work.
    bool lis_work_pending() const { return mllp_worker_->pending() > 0; }
    // The save buttons' commands, run on the release of the left button.
    void on_save_all_result();
    void on_save_result_by_sample();
    // The drop-down's "Сохранить заключение": the same checks and dialogs,
    // report/conclusion_writer.h's document.
    void on_save_conclusion();

    // The about box text: three lines, each ending with a line break.
    static QString msgAboutProgram();

protected:
    // Where the window system learns the window's frame only once the window
    // is shown (X11), the placement is made again with it, once.
    bool event(QEvent *event) override;

private:
    // The reset before a load reads anything, in its fixed order: the run
    // discarded, the empty table drawn, both panes emptied, the entry fields
    // emptied. The session stays.
    void clear_all_data();
    // The outcome's pane texts, its "Открытие файла" box when the export
    // could not be read, and the filled table once control analysis ran.
    void show_outcome();
    // The notice area: built hidden; shows the outcome's load notices, the
    // findings against the archive and the archive's own lines, in that
    // order, and hides again when there are none.
    QWidget *make_notice_area();
    void show_notices();
    // Asks the archive's thread to record the loaded run (or queue it) and
    // then to check it against the archive's earlier runs
    // (check_run_against_archive: a test sample called otherwise than
    // before, a control that breaks a Westgard rule; only a run that
    // reached genotyping is checked). The window goes on at once; the answer
    // comes to show_archive_outcome.
    void record_load();
    // What went wrong, what waited and is now written, and the findings go
    // into the notice area, never into a box: the load, the panes and the
    // protocols work as if there were no archive. The findings are advice:
    // they go into the notice area, the results view and the save question,
    // and change no pane, table or protocol. An answer for a load that a
    // newer one replaced is not shown.
    void show_archive_outcome(quint64 load, const ArchiveOutcome &outcome);
    // The same for a protocol just written to `path`.
    void record_protocol(ProtocolKind kind, const QString &path);
    void note_recording(const RecordingReport &report, const QString &not_recorded_text);
    // Before a protocol is saved while the load's check is still running:
    // whether the operator saves without waiting for it.
    bool save_without_the_check();
    // The results view shows the new run; made on the first load that
    // reached genotyping, and brought up when the run has notices.
    void update_results_view();
    void draw_clean_tblQC_v2();
    void draw_QC_result_table_v2();
    void set_main_window(const ScreenArea &screen);
    void config_table();
    void create_menu();
    void set_tab_order();
    void show_table(ControlTableWidget *table);

    RunOutcome outcome_;
    WindowSession session_;
    // The screen the window was placed on and the frame it was placed with,
    // until the window system has told the real frame.
    std::optional<ScreenArea> placement_screen_;
    QMargins placed_with_frame_;
    std::unique_ptr<Dialogs> own_dialogs_;
    Dialogs *dialogs_;

    // Holds mainFrame: where the window is smaller than its content (a
    // small screen, a large display scaling), the content scrolls instead of
    // being cut off.
    QScrollArea *scroll_ = nullptr;
    QFrame *mainFrame = nullptr;
    QGridLayout *grid_ = nullptr;
    QLineEdit *userEntry = nullptr;
    QLineEdit *dateEntry = nullptr;
    StatusPaneText *statusSamplesText = nullptr;
    StatusPaneText *statusQcText = nullptr;
    // The load notices under the QC pane, shown only when there are any.
    QGroupBox *loadNoticeArea = nullptr;
    QPlainTextEdit *loadNoticesText = nullptr;
    QVBoxLayout *table_slot_ = nullptr;
    ControlTableWidget *tblQC = nullptr;
    ReleaseButton *by_sample_button_ = nullptr;
    ReleaseButton *all_button_ = nullptr;
    PlotWindow *plot_window_ = nullptr;       // made on first use, owned by the window
    ResultsWindow *results_window_ = nullptr; // likewise
    ArchiveWindow *archive_window_ = nullptr; // likewise
    TrendWindow *trend_window_ = nullptr;     // likewise

    ArchiveSetup archive_setup_;
    RunReference recorded_run_;
    // Counts the loads, so that an answer of the archive is shown only for
    // the load it belongs to.
    quint64 load_number_ = 0;
    bool check_pending_ = false;
    // The archive's lines of the notice area for the present run.
    QStringList archive_notices_;
    QStringList lis_notices_;
    // The present run's findings against the archive, as finding_texts
    // words them.
    QStringList archive_findings_;
    // When the settings name an MLLP listener: the run's HL7 v2 message
    // queued and everything waiting sent, off the window's thread; the
    // answer comes to the notice area.
    void send_waiting_messages();
    // Records deliveries of the run `run` (its record and hash) on the
    // archive's thread; what is not recorded goes into the notices.
    void record_deliveries(const std::optional<ArchiveAnchor> &run, const QList<DeliveryRecord> &deliveries);
    std::unique_ptr<MllpWorker> mllp_worker_;
    // Last, so that it goes first: it finishes the records asked for before
    // the window's parts go.
    std::unique_ptr<ArchiveWorker> archive_worker_;
};

} // namespace viloris
