#include "ui/main_window.h"

#include "genotyping/call_explanation.h"
#include "import/export_file.h"
#include "ui/control_table_widget.h"
#include "ui/plot_window.h"
#include "ui/release_button.h"
#include "ui/save_commands.h"
#include "ui/status_pane.h"
#include "ui/window_placement.h"
#include "ui/window_texts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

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

} // namespace

MainWindow::MainWindow(QSize screen, Dialogs *dialogs)
    : own_dialogs_(dialogs ? nullptr : std::make_unique<WidgetDialogs>(this))
    , dialogs_(dialogs ? dialogs : own_dialogs_.get())
{
    setWindowTitle(WINDOW_TITLE);
    set_main_window(screen);
}

MainWindow::~MainWindow() = default;

QString MainWindow::msgAboutProgram()
{
    const QString version_line = ABOUT_VERSION_TEMPLATE.arg(version, version_date);
    return WINDOW_TITLE + u'\n' + version_line + u'\n' + ABOUT_MAKER_NOTICE + u'\n';
}

void MainWindow::set_main_window(QSize screen)
{
    resize(MAIN_WINDOW_SIZE);
    move(centred_window_offsets(screen));
    setMinimumSize(MAIN_WINDOW_MIN_SIZE);
    config_table();
    create_menu();
}

void MainWindow::config_table()
{
    mainFrame = new QFrame;
    mainFrame->setObjectName(u"mainFrame"_s);
    setCentralWidget(mainFrame);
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
}

QWidget *MainWindow::make_notice_area()
{
    loadNoticeArea = new QGroupBox(NOTICE_AREA_TITLE);
    loadNoticeArea->setObjectName(u"loadNoticeArea"_s);
    loadNoticesText = new QPlainTextEdit;
    loadNoticesText->setObjectName(u"loadNoticesText"_s);
    loadNoticesText->setFont(text_font());
    loadNoticesText->setReadOnly(true);
    loadNoticesText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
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
    const QStringList texts = notice_texts(outcome_.notices);
    loadNoticesText->setPlainText(texts.join(u'\n'));
    loadNoticeArea->setVisible(!texts.isEmpty());
}

void MainWindow::create_menu()
{
    QMenuBar *bar = menuBar();
    QAction *load = bar->addAction(MENU_LOAD);
    QAction *plot = bar->addAction(MENU_PLOT);
    QAction *about = bar->addAction(MENU_ABOUT);
    QAction *exit = bar->addAction(MENU_EXIT);
    connect(load, &QAction::triggered, this, &MainWindow::load_file);
    connect(plot, &QAction::triggered, this, &MainWindow::show_plot);
    connect(about, &QAction::triggered, this, &MainWindow::about_programm);
    connect(exit, &QAction::triggered, qApp, &QCoreApplication::quit);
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
    outcome_ = analyze_export(path);
    show_outcome();
    if (plot_window_)
        plot_window_->show_run(outcome_, session_.save_dir);
}

void MainWindow::clear_all_data()
{
    outcome_ = RunOutcome();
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
    plot_window_->show();
    plot_window_->raise();
    plot_window_->activateWindow();
}

void MainWindow::about_programm()
{
    dialogs_->information(ABOUT_TITLE, msgAboutProgram());
}

void MainWindow::on_save_all_result()
{
    run_save_command(outcome_.state, notice_texts(outcome_.notices), session_, userEntry->text(),
                     dateEntry->text(), *dialogs_, &write_result_to_pdf);
}

void MainWindow::on_save_result_by_sample()
{
    run_save_command(outcome_.state, notice_texts(outcome_.notices), session_, userEntry->text(),
                     dateEntry->text(), *dialogs_, &write_result_by_sample_to_pdf);
}

void MainWindow::draw_clean_tblQC_v2()
{
    show_table(make_empty_control_table());
}

void MainWindow::draw_QC_result_table_v2()
{
    show_table(make_filled_control_table(outcome_.state));
}

void MainWindow::show_table(ControlTableWidget *table)
{
    // Only the newest table may be seen; the old one has no pending events
    // (it takes no input), so it can go at once.
    delete tblQC;
    tblQC = table;
    table_slot_->addWidget(table);
}

} // namespace viloris
