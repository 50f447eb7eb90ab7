#include "ui/results_window.h"

#include "export/results_csv.h"
#include "genotyping/call_explanation.h"
#include "import/load_notice.h"
#include "platform/file_io.h"
#include "protocol/results_table.h"
#include "report/protocol_writer.h"
#include "ui/accessible.h"
#include "ui/interpretation_page.h"
#include "ui/results_table_model.h"
#include "ui/window_keys.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <functional>

namespace viloris {

namespace {

constexpr int MIN_COLUMN_WIDTH = 110;

// Ctrl+C copies the shown rows with their headings, not only the current
// cell as an item view would.
class ResultsTableView final : public QTableView {
public:
    explicit ResultsTableView(std::function<void()> copy)
        : copy_(std::move(copy))
    {
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            copy_();
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }

private:
    std::function<void()> copy_;
};

// A read-only text box of `lines` lines at most; a longer text scrolls. Tab
// leaves it, so that it is one stop of the keyboard's way through the window.
QPlainTextEdit *read_only_text(int lines)
{
    auto *text = new QPlainTextEdit;
    text->setReadOnly(true);
    text->setTabChangesFocus(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QFontMetrics metrics(text->font());
    text->setMaximumHeight(lines * metrics.lineSpacing() + 2 * text->frameWidth() +
                           2 * static_cast<int>(text->document()->documentMargin()));
    return text;
}

QGroupBox *titled_text(const QString &title, QPlainTextEdit *text)
{
    auto *box = new QGroupBox(title);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(text);
    box->setVisible(false);
    return box;
}

void show_texts(QGroupBox *box, QPlainTextEdit *text, const QStringList &texts)
{
    text->setPlainText(texts.join(u'\n'));
    box->setVisible(!texts.isEmpty());
}

// One research set's table: its rows behind a filter by sample name, the
// first target cell of the first row current.
QTableView *make_table(const ResultsSection &section, const CallExplanations &explanations,
                       std::function<void()> copy)
{
    auto *view = new ResultsTableView(std::move(copy));
    auto *model = new ResultsTableModel(section, explanations, view);
    auto *rows = new QSortFilterProxyModel(view);
    rows->setSourceModel(model);
    rows->setFilterKeyColumn(0);
    rows->setFilterCaseSensitivity(Qt::CaseInsensitive);
    view->setModel(rows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab leaves the table for the next control; the arrows move in it.
    view->setTabKeyNavigation(false);
    view->setWordWrap(false);
    view->verticalHeader()->setVisible(false);
    // Each column as wide as its widest text: a one-target set's column
    // stretched over the window would read as a bar, not as a table.
    view->horizontalHeader()->setMinimumSectionSize(MIN_COLUMN_WIDTH);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->resizeColumnsToContents();
    set_accessible(view, RESULTS_ACCESSIBLE_TABLE.arg(section.research_set), RESULTS_ACCESSIBLE_TABLE_HELP);
    if (rows->rowCount() > 0 && rows->columnCount() > 1)
        view->setCurrentIndex(rows->index(0, 1));
    return view;
}

bool any_column_left_out(const QList<ResultsSection> &sections)
{
    for (const ResultsSection &section : sections) {
        for (const ResultsColumn &column : section.columns) {
            if (!column.reportable)
                return true;
        }
    }
    return false;
}

} // namespace

ResultsWindow::ResultsWindow(Dialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , dialogs_(dialogs)
{
    setWindowTitle(RESULTS_WINDOW_TITLE);
    resize(900, 640);
    add_close_keys(this);

    notice_text_ = read_only_text(4);
    set_accessible(notice_text_, RESULTS_NOTICES_TITLE, RESULTS_ACCESSIBLE_NOTICES_HELP);
    notices_ = titled_text(RESULTS_NOTICES_TITLE, notice_text_);
    // A finding runs to two lines or more: room for three of them.
    findings_text_ = read_only_text(6);
    set_accessible(findings_text_, RESULTS_FINDINGS_TITLE, RESULTS_ACCESSIBLE_FINDINGS_HELP);
    findings_ = titled_text(RESULTS_FINDINGS_TITLE, findings_text_);
    names_text_ = read_only_text(3);
    set_accessible(names_text_, RESULTS_NAMES_TITLE, RESULTS_ACCESSIBLE_NAMES_HELP);
    names_ = titled_text(RESULTS_NAMES_TITLE, names_text_);

    filter_ = new QLineEdit;
    filter_->setPlaceholderText(RESULTS_FILTER_PLACEHOLDER);
    filter_->setClearButtonEnabled(true);
    set_accessible(filter_, RESULTS_FILTER_PLACEHOLDER, RESULTS_ACCESSIBLE_FILTER_HELP);
    auto *filter_label = new QLabel(RESULTS_FILTER_LABEL);
    filter_label->setBuddy(filter_);

    legend_ = new QLabel(RESULTS_LEFT_OUT_LEGEND);
    legend_->setWordWrap(true);
    nothing_ = new QLabel(RESULTS_VIEW_NOTHING_TO_SHOW);
    nothing_->setAlignment(Qt::AlignCenter);
    nothing_->setWordWrap(true);
    tabs_ = new QTabWidget;
    set_accessible(tabs_, RESULTS_ACCESSIBLE_TABS, RESULTS_ACCESSIBLE_TABS_HELP);
    // Kept across runs: its tab is taken out and put back, never remade, so
    // that the sample chosen in it stays chosen.
    interpretation_ = new InterpretationPage(this);
    interpretation_->hide();

    details_ = read_only_text(6);
    set_accessible(details_, RESULTS_ACCESSIBLE_DETAILS, RESULTS_ACCESSIBLE_DETAILS_HELP);
    auto *details_label = new QLabel(RESULTS_DETAILS_LABEL);
    details_label->setBuddy(details_);

    copy_ = new QPushButton(RESULTS_COPY_BUTTON);
    set_accessible(copy_, QString(RESULTS_COPY_BUTTON).remove(u'&'), RESULTS_ACCESSIBLE_COPY_HELP);
    save_ = new QPushButton(RESULTS_SAVE_BUTTON);
    set_accessible(save_, QString(RESULTS_SAVE_BUTTON).remove(u'&'), RESULTS_ACCESSIBLE_SAVE_HELP);
    status_ = new QStatusBar;
    set_accessible(status_, RESULTS_ACCESSIBLE_STATUS);

    // The filter and the details have nothing to act on without a table, so
    // they go with the tables.
    filter_row_ = new QWidget;
    auto *filter_row = new QHBoxLayout(filter_row_);
    filter_row->setContentsMargins(0, 0, 0, 0);
    filter_row->addWidget(filter_label);
    filter_row->addWidget(filter_, 1);
    details_box_ = new QWidget;
    auto *details_layout = new QVBoxLayout(details_box_);
    details_layout->setContentsMargins(0, 0, 0, 0);
    details_layout->addWidget(details_label);
    details_layout->addWidget(details_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copy_);
    buttons->addWidget(save_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(notices_);
    layout->addWidget(findings_);
    layout->addWidget(names_);
    layout->addWidget(filter_row_);
    layout->addWidget(legend_);
    layout->addWidget(tabs_, 1);
    layout->addWidget(nothing_, 1);
    layout->addWidget(details_box_);
    layout->addLayout(buttons);
    layout->addWidget(status_);

    connect(filter_, &QLineEdit::textChanged, this, &ResultsWindow::apply_filter);
    connect(tabs_, &QTabWidget::currentChanged, this, &ResultsWindow::show_current_details);
    connect(copy_, &QPushButton::clicked, this, &ResultsWindow::copy_results);
    connect(save_, &QPushButton::clicked, this, &ResultsWindow::save_csv);

    show_run(RunOutcome{}, u"./"_s);
}

QTableView *ResultsWindow::table(int index) const
{
    Q_ASSERT_X(index < set_tabs_, "ResultsWindow::table", "the interpretation's tab has no table");
    return static_cast<QTableView *>(tabs_->widget(index));
}

int ResultsWindow::interpretation_tab() const
{
    return tabs_->indexOf(interpretation_);
}

QSortFilterProxyModel *ResultsWindow::shown_rows(int index) const
{
    return static_cast<QSortFilterProxyModel *>(table(index)->model());
}

QString ResultsWindow::status_text() const
{
    return status_->currentMessage();
}

bool ResultsWindow::has_notices() const
{
    return !notice_text_->toPlainText().isEmpty() || !names_text_->toPlainText().isEmpty();
}

void ResultsWindow::show_archive_findings(const QStringList &texts)
{
    show_texts(findings_, findings_text_, texts);
}

bool ResultsWindow::has_archive_findings() const
{
    return !findings_text_->toPlainText().isEmpty();
}

void ResultsWindow::clear_tabs()
{
    if (const int index = interpretation_tab(); index >= 0)
        tabs_->removeTab(index);
    while (tabs_->count() > 0) {
        QWidget *page = tabs_->widget(0);
        tabs_->removeTab(0);
        delete page;
    }
    set_tabs_ = 0;
}

void ResultsWindow::show_run(const RunOutcome &outcome, const QString &save_dir)
{
    const QString shown_set = tabs_->count() > 0 ? tabs_->tabText(tabs_->currentIndex()) : QString();
    // The tabs go before the filter is cleared, so that clearing it filters
    // nothing of the old run.
    {
        const QSignalBlocker quiet(tabs_);
        clear_tabs();
    }
    filter_->clear();

    const RunState &state = outcome.state;
    const bool genotyped = run_was_genotyped(state);
    show_texts(notices_, notice_text_, notice_texts(outcome.notices));
    show_texts(findings_, findings_text_, {});
    show_texts(names_, names_text_, genotyped ? names_printed_with_codes(state, QString()) : QStringList());

    const QList<ResultsSection> sections = genotyped ? results_table(state) : QList<ResultsSection>();
    if (!sections.isEmpty()) {
        const QSignalBlocker quiet(tabs_);
        const CallExplanations &explanations = outcome.explanations;
        for (const ResultsSection &section : sections) {
            QTableView *view = make_table(section, explanations, [this] { copy_results(); });
            connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, view] {
                if (tabs_->currentWidget() == view)
                    show_current_details();
            });
            tabs_->addTab(view, section.research_set);
        }
        set_tabs_ = tabs_->count();
        interpretation_->show_interpretation(interpret_run(state), INTERPRETATION_MADE_NOW);
        tabs_->addTab(interpretation_, INTERPRETATION_TAB_TITLE);
        for (int i = 0; i < tabs_->count(); ++i) {
            if (tabs_->tabText(i) == shown_set)
                tabs_->setCurrentIndex(i);
        }
    }
    // A table made now would come last in the keyboard's way through the
    // window, after the buttons; it belongs between its tab and the details.
    // The interpretation's list and text follow: only the current tab's page
    // is shown, so Tab from the tab bar reaches the one or the other.
    QWidget *previous = tabs_->tabBar();
    for (int i = 0; i < set_tabs_; ++i) {
        setTabOrder(previous, table(i));
        previous = table(i);
    }
    setTabOrder(previous, interpretation_->samples());
    setTabOrder(interpretation_->samples(), interpretation_->text());
    setTabOrder(interpretation_->text(), details_);

    genotyped_ = genotyped;
    tabs_->setVisible(genotyped);
    filter_row_->setVisible(genotyped);
    nothing_->setVisible(!genotyped);
    legend_->setVisible(any_column_left_out(sections));
    filter_->setEnabled(genotyped);
    copy_->setEnabled(genotyped);
    save_->setEnabled(genotyped);
    csv_ = genotyped ? results_csv(state) : QString();
    run_save_dir_ = save_dir;
    status_->clearMessage();
    show_current_details();
}

void ResultsWindow::show_stored_interpretation(const RunInterpretation &interpretation)
{
    interpretation_->show_interpretation(interpretation, INTERPRETATION_FROM_ARCHIVE);
    interpretation_->filter(filter_->text());
}

void ResultsWindow::show_no_interpretation(const QString &why)
{
    interpretation_->show_none(why);
}

void ResultsWindow::apply_filter(const QString &text)
{
    interpretation_->filter(text);
    for (int i = 0; i < set_tabs_; ++i) {
        QSortFilterProxyModel *rows = shown_rows(i);
        rows->setFilterFixedString(text);
        // The current cell may have been filtered away; the first shown
        // sample's first target takes its place.
        if (!table(i)->currentIndex().isValid() && rows->rowCount() > 0)
            table(i)->setCurrentIndex(rows->index(0, 1));
    }
    show_current_details();
}

void ResultsWindow::show_current_details()
{
    // The details explain a table's cell: the interpretation's tab has none.
    const bool on_table = tabs_->currentIndex() >= 0 && tabs_->currentIndex() < set_tabs_;
    details_box_->setVisible(genotyped_ && on_table);
    const QTableView *view = on_table ? table(tabs_->currentIndex()) : nullptr;
    const QString text =
        view ? view->currentIndex().data(ResultsTableModel::ExplanationRole).toString() : QString();
    details_->setPlainText(text.isEmpty() ? RESULTS_DETAILS_HINT : text);
}

void ResultsWindow::copy_results()
{
    if (tabs_->count() == 0)
        return;
    if (tabs_->currentIndex() >= set_tabs_) {
        const QString text = interpretation_->shown_text();
        if (text.isEmpty())
            return;
        QGuiApplication::clipboard()->setText(text);
        status_->showMessage(RESULTS_INTERPRETATION_COPIED.arg(interpretation_->shown_sample()));
        return;
    }
    const QSortFilterProxyModel *rows = shown_rows(tabs_->currentIndex());
    QGuiApplication::clipboard()->setText(tab_separated_text(*rows));
    status_->showMessage(RESULTS_COPIED.arg(rows->rowCount()));
}

void ResultsWindow::save_csv()
{
    if (csv_.isEmpty())
        return;
    const QString folder = last_csv_dir_.isEmpty() ? run_save_dir_ : last_csv_dir_;
    QString path = dialogs_.save_file(RESULTS_SAVE_DIALOG_TITLE, folder, RESULTS_SAVE_DIALOG_FILTER);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty()) {
        path += u".csv"_s;
        if (QFileInfo::exists(path))
            return dialogs_.error(RESULTS_SAVE_ERROR_TITLE,
                                  RESULTS_SAVE_WOULD_REPLACE.arg(QDir::toNativeSeparators(path)));
    }
    const Result<void> written = write_file_atomically(path, results_csv_bytes(csv_));
    if (!written)
        return dialogs_.error(RESULTS_SAVE_ERROR_TITLE,
                              RESULTS_SAVE_FAILED.arg(QDir::toNativeSeparators(path), written.error().text));
    last_csv_dir_ = QFileInfo(path).absolutePath();
    status_->showMessage(RESULTS_SAVED.arg(QDir::toNativeSeparators(path)));
}

} // namespace viloris
