#include "ui/main_window.h"

#include "archive/archive_location.h"
#include "archive/archive_settings.h"
#include "archive/control_history.h"
#include "catalogue/assay_catalogue.h"
#include "export/mllp.h"
#include "genotyping/call_explanation.h"
#include "import/export_file.h"
#include "interpretation/interpretation.h"
#include "report/conclusion_writer.h"
#include "report/report_fonts.h"
#include "session/result_delivery.h"
#include "ui/accessible.h"
#include "ui/archive_window.h"
#include "ui/control_table_widget.h"
#include "ui/plot_window.h"
#include "ui/release_button.h"
#include "ui/results_window.h"
#include "ui/save_commands.h"
#include "ui/status_pane.h"
#include "ui/trend_window.h"
#include "ui/window_placement.h"
#include "ui/window_texts.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace viloris {

namespace {

// Rows of the grid in mainFrame.
enum Row {
    ROW_OPERATOR = 0,
    ROW_DATE = 1,
    ROW_SAMPLES_LABEL = 2,
    ROW_SAMPLES_PANE = 3,
    ROW_CONTROLS_LABEL = 4,
    ROW_CONTROL_TABLE = 5,
    ROW_QC_LABEL = 6,
    ROW_QC_PANE = 7,
    ROW_TEST_SAMPLES_LABEL = 8,
    ROW_BUTTONS = 9,
};

// Outer spacing around every widget of the grid, in pixels on each side.
constexpr int PAD_X = 10;
constexpr int PAD_Y = 5;
constexpr int BUTTON_PAD_Y = 10;

QFont text_font()
{
    return QFont(FONTTEXT, FONTTEXTSIZE, QFont::Normal, false);
}

// A grid cell box that keeps `content` at `pad_x` from its left and right
// and `pad_y` from its top and bottom. Filling content stretches with the
// box; `align` pins content that keeps its natural size.
QWidget *padded(QWidget *content, int pad_x, int pad_y, Qt::Alignment align = {})
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(pad_x, pad_y, pad_x, pad_y);
    layout->setSpacing(0);
    layout->addWidget(content, 0, align);
    return box;
}

// A label with its entry field to the right, the field taking the rest of
// the row.
QWidget *entry_row(const QString &label_text, QLineEdit *entry)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(PAD_X, PAD_Y, PAD_X, PAD_Y);
    layout->setSpacing(0);
    layout->addWidget(new QLabel(label_text));
    layout->addWidget(entry, 1);
    return row;
}

QLabel *section_label(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// A pane is writable only while the program changes its text.
void append_to_pane(StatusPaneText *pane, const QString &text)
{
    pane->setReadOnly(false);
    pane->append_at_end(text);
    pane->setReadOnly(true);
}

void empty_pane(StatusPaneText *pane)
{
    pane->setReadOnly(false);
    pane->clear();
    pane->setReadOnly(true);
}

// The window's content, scrolled where the window is smaller than it. Tab
// brings the field it reaches into view whole: QScrollArea's own follow,
// which runs first, brings only a text pane's cursor, its first line, into
// view and leaves the rest of the pane below the window's edge on a small
// screen.
class FollowingScrollArea : public QScrollArea {
protected:
    bool focusNextPrevChild(bool next) override
    {
        if (!QScrollArea::focusNextPrevChild(next))
            return false;
        QWidget *focused = focusWidget();
        if (focused && widget() && widget()->isAncestorOf(focused)) {
            const QRect r(focused->mapTo(widget(), QPoint(0, 0)), focused->size());
            // A field taller than the view shows its top.
            const int y_margin = std::min(r.height(), viewport()->height()) / 2;
            ensureVisible(r.center().x(), r.top() + y_margin, r.width() / 2, y_margin);
        }
        return true;
    }
};

} // namespace

MainWindow::MainWindow(const ScreenArea &screen, Dialogs *dialogs, ArchiveSetup archive)
    : own_dialogs_(dialogs ? nullptr : std::make_unique<WidgetDialogs>(this))
    , dialogs_(dialogs ? dialogs : own_dialogs_.get())
    , archive_setup_(std::move(archive))
    , mllp_worker_(std::make_unique<MllpWorker>(
          archive_setup_.mllp_queue_folder.isEmpty() ? default_mllp_queue_folder()
                                                     : archive_setup_.mllp_queue_folder,
          [](const QueuedMessage &message) -> Result<QString> {
              // Long enough for a LIS that is slow to acknowledge; the
              // window does not wait for it.
              const Result<MllpAcknowledgement> acknowledged =
                  send_over_mllp(message.host, message.port, message.message, std::chrono::seconds(30));
              if (!acknowledged)
                  return tl::unexpected(acknowledged.error());
              return acknowledged->code;
          }))
    , archive_worker_(std::make_unique<ArchiveWorker>(SessionArchive{
          {},
          archive_setup_.queue_folder.isEmpty() ? default_queue_folder() : archive_setup_.queue_folder,
          UnrecordedPolicy::Queue,
          archive_setup_.seen_heads_file.isEmpty() ? default_seen_heads_file()
                                                   : archive_setup_.seen_heads_file}))
{
    setWindowTitle(WINDOW_TITLE);
    set_main_window(screen);
}

MainWindow::MainWindow(QSize screen, Dialogs *dialogs, ArchiveSetup archive)
    : MainWindow(ScreenArea::whole(screen), dialogs, std::move(archive))
{
}

MainWindow::~MainWindow() = default;

QString MainWindow::msgAboutProgram()
{
    const QString version_line = ABOUT_VERSION_TEMPLATE.arg(version, version_date);
    return WINDOW_TITLE + u'\n' + version_line + u'\n' + ABOUT_MAKER_NOTICE + u'\n';
}

void MainWindow::set_main_window(const ScreenArea &screen)
{
    // Windows knows the frame of a window once it is created, before it is
    // shown; X11 only once a window manager has framed it, and the window
    // manager then keeps the frame inside the free area itself.
    create();
    placed_with_frame_ = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (placed_with_frame_.isNull())
        placement_screen_ = screen;
    const WindowPlacement placement = main_window_placement(screen, placed_with_frame_);
    resize(placement.size);
    move(placement.position);
    setMinimumSize(placement.minimum);
    config_table();
    create_menu();
}

bool MainWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    // No event says that the frame became known; any event after showing
    // (the window manager's move, the activation, the first paint) may be
    // the first to see it.
    if (!placement_screen_ || !isVisible() || !windowHandle())
        return handled;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return handled;
    // The frame is known now; a placement that still fits stays as it is.
    const WindowPlacement before = main_window_placement(*placement_screen_, placed_with_frame_);
    const WindowPlacement after = main_window_placement(*placement_screen_, frame);
    placement_screen_.reset();
    placed_with_frame_ = frame;
    if (after != before) {
        setMinimumSize(after.minimum);
        resize(after.size);
        move(after.position);
    }
    return handled;
}

void MainWindow::config_table()
{
    mainFrame = new QFrame;
    mainFrame->setObjectName(u"mainFrame"_s);
    // Without a frame and resized with its view, the scroll area is
    // invisible wherever the window has room for its content.
    scroll_ = new FollowingScrollArea;
    scroll_->setObjectName(u"mainScrollArea"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // The area follows the focus (Tab scrolls the focused field into view),
    // so it needs none itself.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidget(mainFrame);
    setCentralWidget(scroll_);
    grid_ = new QGridLayout(mainFrame);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);

    userEntry = new QLineEdit;
    userEntry->setObjectName(u"userEntry"_s);
    userEntry->setFont(text_font());
    dateEntry = new QLineEdit;
    dateEntry->setObjectName(u"dateEntry"_s);
    dateEntry->setFont(text_font());
    statusSamplesText = new StatusPaneText(u"statusSamplesText"_s);
    statusQcText = new StatusPaneText(u"statusQcText"_s);

    grid_->addWidget(entry_row(LABEL_OPERATOR, userEntry), ROW_OPERATOR, 0, 1, 2);
    grid_->addWidget(entry_row(LABEL_DATE, dateEntry), ROW_DATE, 0, 1, 2);
    grid_->addWidget(padded(section_label(LABEL_SAMPLES), PAD_X, PAD_Y, Qt::AlignLeft), ROW_SAMPLES_LABEL, 0,
                     1, 2);
    grid_->addWidget(padded(statusSamplesText, PAD_X, PAD_Y), ROW_SAMPLES_PANE, 0, 1, 2);
    grid_->addWidget(padded(section_label(LABEL_CONTROLS), PAD_X, PAD_Y, Qt::AlignLeft), ROW_CONTROLS_LABEL,
                     0, 1, 2);

    // Row 5 holds whichever control table was drawn last.
    auto *slot = new QWidget;
    table_slot_ = new QVBoxLayout(slot);
    table_slot_->setContentsMargins(PAD_X, PAD_Y, PAD_X, PAD_Y);
    grid_->addWidget(slot, ROW_CONTROL_TABLE, 0, 1, 2);
    draw_clean_tblQC_v2();

    grid_->addWidget(padded(section_label(LABEL_QC), PAD_X, PAD_Y, Qt::AlignLeft), ROW_QC_LABEL, 0, 1, 2);
    // The notice area sits under the QC pane in the pane's own row; hidden,
    // it takes no room, and the row is laid out as if it were not there.
    auto *qc_box = new QWidget;
    auto *qc_layout = new QVBoxLayout(qc_box);
    qc_layout->setContentsMargins(PAD_X, PAD_Y, PAD_X, PAD_Y);
    qc_layout->setSpacing(PAD_Y);
    qc_layout->addWidget(statusQcText);
    qc_layout->addWidget(make_notice_area());
    grid_->addWidget(qc_box, ROW_QC_PANE, 0, 1, 2);
    grid_->addWidget(padded(section_label(LABEL_TEST_SAMPLES), PAD_X, PAD_Y, Qt::AlignLeft),
                     ROW_TEST_SAMPLES_LABEL, 0, 1, 2);

    by_sample_button_ = new ReleaseButton(BUTTON_BY_SAMPLE);
    by_sample_button_->setObjectName(u"saveBySampleButton"_s);
    all_button_ = new ReleaseButton(BUTTON_ALL);
    all_button_->setObjectName(u"saveAllButton"_s);
    connect(by_sample_button_, &ReleaseButton::left_released, this, &MainWindow::on_save_result_by_sample);
    connect(all_button_, &ReleaseButton::left_released, this, &MainWindow::on_save_all_result);
    grid_->addWidget(padded(by_sample_button_, PAD_X, BUTTON_PAD_Y), ROW_BUTTONS, 0);
    grid_->addWidget(padded(all_button_, PAD_X, BUTTON_PAD_Y), ROW_BUTTONS, 1);

    // Only the two panes take up height the window gains, half each; the
    // width is shared by the two columns, so the buttons are equally wide.
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, 1);
    grid_->setRowStretch(ROW_SAMPLES_PANE, 1);
    grid_->setRowStretch(ROW_QC_PANE, 1);

    statusSamplesText->setReadOnly(true);
    statusQcText->setReadOnly(true);

    set_accessible(userEntry, ACCESSIBLE_OPERATOR, ACCESSIBLE_OPERATOR_HELP);
    set_accessible(dateEntry, ACCESSIBLE_DATE, ACCESSIBLE_DATE_HELP);
    set_accessible(statusSamplesText, ACCESSIBLE_SAMPLES_PANE, ACCESSIBLE_SAMPLES_PANE_HELP);
    set_accessible(statusQcText, ACCESSIBLE_QC_PANE, ACCESSIBLE_QC_PANE_HELP);
    set_accessible(by_sample_button_, BUTTON_BY_SAMPLE, ACCESSIBLE_SAVE_BY_SAMPLE_HELP);
    set_accessible(all_button_, BUTTON_ALL, ACCESSIBLE_SAVE_ALL_HELP);
    set_tab_order();
}

void MainWindow::set_tab_order()
{
    // Top to bottom as the window reads; the control table is drawn anew on
    // every load, so the order is set again each time.
    const QList<QWidget *> order = {userEntry,    dateEntry,       statusSamplesText, tblQC,
                                    statusQcText, loadNoticesText, by_sample_button_, all_button_};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

QWidget *MainWindow::make_notice_area()
{
    loadNoticeArea = new QGroupBox(NOTICE_AREA_TITLE);
    loadNoticeArea->setObjectName(u"loadNoticeArea"_s);
    loadNoticesText = new QPlainTextEdit;
    loadNoticesText->setObjectName(u"loadNoticesText"_s);
    loadNoticesText->setFont(text_font());
    loadNoticesText->setReadOnly(true);
    loadNoticesText->setTabChangesFocus(true);
    loadNoticesText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    set_accessible(loadNoticesText, ACCESSIBLE_NOTICES, ACCESSIBLE_NOTICES_HELP);
    // Four lines at most; a longer list scrolls.
    const QFontMetrics metrics(loadNoticesText->font());
    loadNoticesText->setMaximumHeight(4 * metrics.lineSpacing() + 2 * loadNoticesText->frameWidth() +
                                      2 * static_cast<int>(loadNoticesText->document()->documentMargin()));
    auto *layout = new QVBoxLayout(loadNoticeArea);
    layout->addWidget(loadNoticesText);
    loadNoticeArea->setVisible(false);
    return loadNoticeArea;
}

void MainWindow::show_notices()
{
    const QStringList texts =
        notice_texts(outcome_.notices) + archive_findings_ + archive_notices_ + lis_notices_;
    loadNoticesText->setPlainText(texts.join(u'\n'));
    loadNoticeArea->setTitle(archive_findings_.isEmpty() ? NOTICE_AREA_TITLE
                                                         : NOTICE_AREA_TITLE_WITH_FINDINGS);
    loadNoticeArea->setVisible(!texts.isEmpty());
}

void MainWindow::create_menu()
{
    QMenuBar *bar = menuBar();
    QAction *load = bar->addAction(MENU_LOAD);
    QAction *plot = bar->addAction(MENU_PLOT);
    QMenu *commands = bar->addMenu(MENU_COMMANDS);
    QAction *about = bar->addAction(MENU_ABOUT);
    QAction *exit = bar->addAction(MENU_EXIT);
    connect(load, &QAction::triggered, this, &MainWindow::load_file);
    connect(plot, &QAction::triggered, this, &MainWindow::show_plot);
    connect(about, &QAction::triggered, this, &MainWindow::about_programm);
    connect(exit, &QAction::triggered, qApp, &QCoreApplication::quit);

    // The same commands with their shortcuts. The save items run the very
    // commands the buttons run, so a keyboard save asks and checks exactly
    // what a click does; the buttons themselves still answer only the mouse.
    const auto item = [this, commands](const QString &text, const QKeySequence &keys, auto command) {
        QAction *action = commands->addAction(text);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    item(MENU_ITEM_LOAD, QKeySequence(Qt::CTRL | Qt::Key_O), &MainWindow::load_file);
    commands->addSeparator();
    item(MENU_ITEM_RESULTS, QKeySequence(Qt::CTRL | Qt::Key_R), &MainWindow::show_results);
    item(MENU_ITEM_PLOT, QKeySequence(Qt::CTRL | Qt::Key_G), &MainWindow::show_plot);
    // Only here, not on the bar: the bar's commands are those of the
    // window as the laboratory validated it. H for history: A selects all
    // in a field.
    item(MENU_ITEM_ARCHIVE, QKeySequence(Qt::CTRL | Qt::Key_H), &MainWindow::show_archive);
    // T for trends.
    item(MENU_ITEM_TRENDS, QKeySequence(Qt::CTRL | Qt::Key_T), &MainWindow::show_trends);
    commands->addSeparator();
    item(MENU_ITEM_SAVE_ALL, QKeySequence(Qt::CTRL | Qt::Key_S), &MainWindow::on_save_all_result);
    item(MENU_ITEM_SAVE_BY_SAMPLE, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
         &MainWindow::on_save_result_by_sample);
    // Ctrl+E, since Z (for "заключение") is a field's undo, and with Shift
    // its redo.
    item(MENU_ITEM_SAVE_CONCLUSION, QKeySequence(Qt::CTRL | Qt::Key_E), &MainWindow::on_save_conclusion);
    // L for LIS.
    item(MENU_ITEM_SEND_TO_LIS, QKeySequence(Qt::CTRL | Qt::Key_L), &MainWindow::send_to_lis);
    commands->addSeparator();
    item(MENU_ITEM_ABOUT, QKeySequence(Qt::Key_F1), &MainWindow::about_programm);
    QAction *quit = commands->addAction(MENU_ITEM_EXIT);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
}

void MainWindow::load_file()
{
    const QString path = dialogs_->open_file(LOAD_DIALOG_TITLE, session_.load_dir, LOAD_DIALOG_FILTER);
    if (path.isEmpty())
        return;
    load_chosen_file(path);
}

void MainWindow::load_chosen_file(const QString &path)
{
    clear_all_data();
    // The next dialog opens where this file was, whether or not it loads.
    session_.load_dir = load_directory(path);
    outcome_ = RunSession::analyse(path);
    ++load_number_;
    show_outcome();
    if (plot_window_)
        plot_window_->show_run(outcome_, session_.save_dir);
    update_results_view();
    // The run is read; what the operator types next is his name.
    if (outcome_.state.LAST_ERROR == SUCCESS)
        userEntry->setFocus(Qt::OtherFocusReason);
    // A refused load is recorded too; the check comes after the record, so
    // that it sees the archive as it then is, and never compares the run
    // with itself.
    record_load();
}

void MainWindow::update_results_view()
{
    if (!results_window_ && !run_was_genotyped(outcome_.state))
        return;
    if (!results_window_)
        results_window_ = new ResultsWindow(*dialogs_, this);
    results_window_->show_run(outcome_, session_.save_dir);
    results_window_->show_archive_findings(archive_findings_);
    if (results_window_->has_notices() || results_window_->has_archive_findings())
        raise_window(results_window_, this);
}

void MainWindow::clear_all_data()
{
    outcome_ = RunOutcome();
    recorded_run_ = {};
    archive_notices_.clear();
    lis_notices_.clear();
    archive_findings_.clear();
    draw_clean_tblQC_v2();
    empty_pane(statusSamplesText);
    empty_pane(statusQcText);
    userEntry->clear();
    dateEntry->clear();
    show_notices();
}

void MainWindow::show_outcome()
{
    const PaneTexts texts = pane_texts(outcome_);
    append_to_pane(statusSamplesText, texts.samples);
    append_to_pane(statusQcText, texts.qc);
    show_notices();
    if (outcome_.read_failure)
        dialogs_->error(LOAD_ERROR_TITLE, read_failure_text(*outcome_.read_failure));
    if (outcome_.controls_analysed)
        draw_QC_result_table_v2();
}

void MainWindow::show_plot()
{
    if (!run_was_genotyped(outcome_.state)) {
        dialogs_->information(MENU_PLOT, PLOT_NOTHING_TO_PLOT);
        return;
    }
    if (!plot_window_)
        plot_window_ = new PlotWindow(*dialogs_, this);
    plot_window_->show_run(outcome_, session_.save_dir);
    raise_window(plot_window_, this);
}

void MainWindow::show_results()
{
    if (!run_was_genotyped(outcome_.state)) {
        dialogs_->information(MENU_RESULTS, RESULTS_NOTHING_TO_SHOW);
        return;
    }
    // Made by the load that reached genotyping.
    Q_ASSERT(results_window_);
    raise_window(results_window_, this);
}

void MainWindow::show_archive()
{
    if (!archive_window_)
        archive_window_ =
            new ArchiveWindow(*dialogs_, archive_setup_.settings_file,
                              archive_setup_.seen_heads_file.isEmpty() ? default_seen_heads_file()
                                                                       : archive_setup_.seen_heads_file,
                              this);
    archive_window_->refresh();
    raise_window(archive_window_, this);
}

void MainWindow::show_trends()
{
    if (!trend_window_) {
        trend_window_ = new TrendWindow(*dialogs_, archive_setup_.settings_file, this);
        const std::optional<QStringList> targets = get_sorted_target_list(outcome_.state.target_set);
        if (targets && !targets->isEmpty())
            trend_window_->choose_target(targets->first());
    }
    trend_window_->refresh();
    raise_window(trend_window_, this);
}

namespace {

// The archive's reasons end with or without a full stop; the notice goes
// on with a sentence of its own.
QString as_sentence(const QString &reason)
{
    if (reason.endsWith(u'.') || reason.endsWith(u'!') || reason.endsWith(u'?'))
        return reason;
    return reason + u'.';
}

} // namespace

void MainWindow::record_load()
{
    const QString url = archive_url_of(read_archive_settings(archive_setup_.settings_file));
    check_pending_ = run_was_genotyped(outcome_.state);
    const quint64 load = load_number_;
    archive_worker_->record_and_check(
        load, outcome_, current_record_context(), url, this,
        [this, load](const ArchiveOutcome &done) { show_archive_outcome(load, done); });
    // Messages the LIS did not take before go at the next load, as the
    // archive's queue does.
    if (!queued_messages(mllp_worker_->queue_folder()).isEmpty())
        send_waiting_messages();
}

void MainWindow::show_archive_outcome(quint64 load, const ArchiveOutcome &done)
{
    if (load != load_number_)
        return;
    check_pending_ = false;
    if (done.recorded) {
        recorded_run_ = done.record.run;
        note_recording(done.record, done.record.not_recorded
                                        ? ARCHIVE_RUN_NOT_RECORDED.arg(
                                              as_sentence(archive_failure_text(*done.record.not_recorded)))
                                        : QString());
    }
    if (done.check_skipped)
        archive_notices_.append(ARCHIVE_CHECK_SKIPPED);
    if (done.findings && !*done.findings)
        archive_notices_.append(
            ARCHIVE_CHECK_NOT_MADE.arg(as_sentence(archive_failure_text(done.findings->error()))));
    if (done.findings && *done.findings)
        archive_findings_ = finding_texts(**done.findings);
    show_notices();
    if (results_window_) {
        results_window_->show_archive_findings(archive_findings_);
        if (results_window_->has_archive_findings())
            raise_window(results_window_, this);
    }
    // The new run is in the archive now; a closed window reads it when it
    // is opened again.
    if (trend_window_ && trend_window_->isVisible())
        trend_window_->refresh();
}

void MainWindow::record_protocol(ProtocolKind kind, const QString &path)
{
    ProtocolRecord protocol{kind,
                            QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                            session_.name_oper,
                            session_.date_exp,
                            {}};
    // The file was written whole a moment ago; a hash that cannot be taken
    // now is recorded as empty, which no file on disk will ever match.
    protocol.pdf_sha256 = file_sha256(path).value_or(QString());
    const QString url = archive_url_of(read_archive_settings(archive_setup_.settings_file));
    const quint64 load = load_number_;
    archive_worker_->record_protocol(
        load, protocol, current_record_context(), url, this,
        [this, load, protocol](const RecordingReport &report) {
            if (load != load_number_)
                return;
            recorded_run_ = report.run;
            note_recording(report,
                           report.not_recorded
                               ? ARCHIVE_PROTOCOL_NOT_RECORDED.arg(
                                     protocol.path, as_sentence(archive_failure_text(*report.not_recorded)))
                               : QString());
        });
}

void MainWindow::note_recording(const RecordingReport &report, const QString &not_recorded_text)
{
    if (report.drained > 0)
        archive_notices_.append(ARCHIVE_QUEUE_DRAINED.arg(report.drained));
    for (const HeldEntry &held : report.held)
        archive_notices_.append(ARCHIVE_QUEUE_HELD.arg(held.key, QDir::toNativeSeparators(held.held_path),
                                                       as_sentence(held.reason)));
    if (report.lost)
        archive_notices_.append(ARCHIVE_RECORD_LOST.arg(as_sentence(report.lost->text)));
    else if (!not_recorded_text.isEmpty())
        archive_notices_.append(not_recorded_text);
    if (report.rewound)
        archive_notices_.append(report.rewound->text);
    show_notices();
}

void MainWindow::about_programm()
{
    dialogs_->information(ABOUT_TITLE, msgAboutProgram());
}

namespace {

// What a protocol saved now carries of the archive: the load's run record,
// once its record has come back from the archive's thread. A run still on
// its way, queued or not recorded gives none: the window never waits for
// the archive to save.
std::optional<ArchiveAnchor> anchor_of(const RunReference &run)
{
    if (!run.archive_id || run.record_hash.isEmpty())
        return std::nullopt;
    return ArchiveAnchor{*run.archive_id, run.record_hash};
}

} // namespace

bool MainWindow::save_without_the_check()
{
    if (!check_pending_)
        return true;
    return dialogs_->confirm(SAVE_TITLE_CHECK_PENDING, SAVE_CHECK_PENDING);
}

void MainWindow::on_save_all_result()
{
    if (!save_without_the_check())
        return;
    const QString written = run_save_command(
        outcome_.state, notice_texts(outcome_.notices), archive_findings_, session_, userEntry->text(),
        dateEntry->text(), *dialogs_, &write_result_to_pdf, anchor_of(recorded_run_));
    if (!written.isEmpty())
        record_protocol(ProtocolKind::AllSamples, written);
}

void MainWindow::on_save_result_by_sample()
{
    if (!save_without_the_check())
        return;
    const QString written = run_save_command(
        outcome_.state, notice_texts(outcome_.notices), archive_findings_, session_, userEntry->text(),
        dateEntry->text(), *dialogs_, &write_result_by_sample_to_pdf, anchor_of(recorded_run_));
    if (!written.isEmpty())
        record_protocol(ProtocolKind::PerSample, written);
}

// The conclusion goes through the protocols' checks and questions; the
// archive records protocols only, so it records nothing of it.
void MainWindow::on_save_conclusion()
{
    if (!save_without_the_check())
        return;
    run_save_command(outcome_.state, notice_texts(outcome_.notices), archive_findings_, session_,
                     userEntry->text(), dateEntry->text(), *dialogs_, &write_conclusion_to_pdf,
                     anchor_of(recorded_run_));
}

void MainWindow::send_to_lis()
{
    const DeliverySettings settings = read_delivery_settings(archive_setup_.settings_file);
    if (settings.outbox.isEmpty()) {
        const QString where = archive_setup_.settings_file.isEmpty()
                                  ? QSettings(u"Viloris"_s, u"Viloris"_s).fileName()
                                  : archive_setup_.settings_file;
        dialogs_->information(LIS_TITLE, LIS_NOT_CONFIGURED.arg(QDir::toNativeSeparators(where)));
        return;
    }
    if (!settings.unknown_formats.isEmpty()) {
        dialogs_->error(LIS_TITLE, LIS_UNKNOWN_FORMATS.arg(settings.unknown_formats.join(u", "_s)));
        return;
    }
    if (!save_without_the_check())
        return;
    const std::optional<SaveFields> fields =
        confirmed_save_fields(outcome_.state, notice_texts(outcome_.notices), archive_findings_,
                              userEntry->text(), dateEntry->text(), *dialogs_, LIS_TITLE);
    if (!fields)
        return;
    session_.name_oper = fields->name_oper;
    session_.date_exp = fields->date_exp;
    const RunInterpretation interpretation = interpret_run(outcome_.state);
    QDateTime made_at = QDateTime::currentDateTimeUtc();
    made_at.setTime(QTime(made_at.time().hour(), made_at.time().minute(), made_at.time().second()));
    const ExchangeRun run{outcome_, interpretation,    fields->name_oper, fields->date_exp,
                          made_at,  report_fonts_draw, settings.exchange};
    QList<ExchangeFormat> format_of;
    const Result<QList<ExchangeDocument>> documents =
        run_exchange_documents(run, settings.formats, &format_of);
    const QString folder = QDir::toNativeSeparators(settings.outbox);
    if (!documents) {
        dialogs_->error(LIS_TITLE, documents.error().text);
        return;
    }
    const DeliveryOutcome delivered = deliver_documents(settings.outbox, *documents);
    if (!delivered.written.isEmpty())
        lis_notices_.append(LIS_WRITTEN.arg(folder, delivered.written.join(u", "_s)));
    const std::optional<ArchiveAnchor> anchor = anchor_of(recorded_run_);
    record_deliveries(anchor, folder_deliveries(settings.outbox, *documents, format_of, delivered.written));
    show_notices();
    if (!delivered.complete()) {
        dialogs_->error(LIS_TITLE, LIS_NOT_WRITTEN.arg(folder, delivered.failure->text));
        return;
    }
    if (settings.mllp_host.isEmpty() || settings.mllp_port == 0)
        return;
    // The same run and time give the same message as the outbox's.
    const Result<QList<ExchangeDocument>> messages = run_exchange_documents(run, {ExchangeFormat::Hl7v2});
    for (const ExchangeDocument &message : messages.value_or(QList<ExchangeDocument>{})) {
        const Result<QueuedMessage> queued = queue_message(
            mllp_worker_->queue_folder(), settings.mllp_host, settings.mllp_port, message.file_name,
            message.bytes, anchor ? std::optional<qint64>(anchor->record) : std::nullopt,
            anchor ? anchor->record_hash : QString());
        if (!queued)
            lis_notices_.append(LIS_NOT_QUEUED.arg(message.file_name, queued.error().text));
    }
    show_notices();
    send_waiting_messages();
}

void MainWindow::send_waiting_messages()
{
    mllp_worker_->send_waiting(this, [this](const QueueSendReport &report) {
        for (const QueuedMessage &sent : report.sent) {
            const QString where = sent.host + u':' + QString::number(sent.port);
            lis_notices_.append(LIS_SENT.arg(sent.file_name, where));
            // Acknowledged: recorded under the run it was queued of.
            const QString control_id = message_control_id(sent.message);
            const std::optional<ArchiveAnchor> run =
                sent.run_id ? std::optional(ArchiveAnchor{*sent.run_id, sent.run_record_hash}) : std::nullopt;
            record_deliveries(run, {DeliveryRecord{exchange_format_name(ExchangeFormat::Hl7v2),
                                                   control_id.isEmpty() ? sent.file_name : control_id,
                                                   u"mllp"_s, where, sent.sha256, sent.ack_code}});
        }
        if (report.failure)
            lis_notices_.append(LIS_SEND_FAILED.arg(report.failure->text, QString::number(report.waiting)));
        show_notices();
    });
}

void MainWindow::record_deliveries(const std::optional<ArchiveAnchor> &run,
                                   const QList<DeliveryRecord> &deliveries)
{
    if (deliveries.isEmpty())
        return;
    const QString url = archive_url_of(read_archive_settings(archive_setup_.settings_file));
    // No archive configured: nothing is recorded, as for the protocols.
    if (url.isEmpty())
        return;
    if (!run) {
        for (const DeliveryRecord &delivery : deliveries)
            lis_notices_.append(LIS_DELIVERY_NOT_RECORDED.arg(delivery.document, LIS_RUN_NOT_IN_ARCHIVE));
        show_notices();
        return;
    }
    // Each recorded in turn; the first that fails stops the rest, and every
    // one not recorded is named.
    struct Recorded {
        qsizetype count = 0;
        std::optional<Error> failure;
    };
    archive_worker_->with_archive<Recorded>(
        url, ArchiveUse::Record, this,
        [anchor = *run, deliveries](RunArchive &archive) -> Result<Recorded> {
            Recorded recorded;
            for (const DeliveryRecord &delivery : deliveries) {
                const Result<qint64> done =
                    archive.record_delivery(anchor.record, anchor.record_hash, delivery);
                if (!done) {
                    recorded.failure = done.error();
                    break;
                }
                ++recorded.count;
            }
            return recorded;
        },
        [this, deliveries](const Result<Recorded> &done) {
            const qsizetype from = done ? done->count : 0;
            const std::optional<Error> failure = done ? done->failure : std::optional(done.error());
            if (!failure)
                return;
            const QString why = as_sentence(archive_failure_text(*failure));
            for (qsizetype i = from; i < deliveries.size(); ++i)
                lis_notices_.append(LIS_DELIVERY_NOT_RECORDED.arg(deliveries[i].document, why));
            show_notices();
        });
}

void MainWindow::draw_clean_tblQC_v2()
{
    show_table(make_empty_control_table());
}

void MainWindow::draw_QC_result_table_v2()
{
    show_table(make_filled_control_table(outcome_.state, outcome_.explanations));
}

void MainWindow::show_table(ControlTableWidget *table)
{
    // Only the newest table may be seen; the old one has no pending events
    // (it takes no input), so it can go at once.
    delete tblQC;
    tblQC = table;
    table_slot_->addWidget(table);
    if (by_sample_button_)
        set_tab_order();
}

} // namespace viloris
