#include "ui/archive_window.h"

#include "archive/archive_location.h"
#include "archive/reanalysis.h"
#include "archive/seen_heads.h"
#include "catalogue/assay_catalogue.h"
#include "import/target_matching.h"
#include "platform/local_days.h"
#include "session/archive_worker.h"
#include "ui/accessible.h"
#include "ui/control_table_widget.h"
#include "ui/interpretation_page.h"
#include "ui/plot_window.h"
#include "ui/results_table_model.h"
#include "ui/results_window.h"
#include "ui/window_keys.h"
#include "ui/window_placement.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace viloris {

namespace {

// The differences the view lists itself; the rest are counted.
constexpr qsizetype DIFFERENCES_LISTED = 5;

QTableWidget *make_list(const QStringList &columns, const QString &name, const QString &help = {})
{
    auto *table = new QTableWidget(0, static_cast<int>(columns.size()));
    table->setHorizontalHeaderLabels(columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setTabKeyNavigation(false);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setStretchLastSection(true);
    set_accessible(table, name, help);
    return table;
}

void set_row(QTableWidget *table, int row, const QStringList &cells)
{
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

QLineEdit *filter_field(const QString &accessible, const QString &help, const QString &placeholder = {})
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    set_accessible(field, accessible, help);
    return field;
}

// The panel's targets to choose from, by their display names; a name, key
// or match key may be typed instead (typed_target). Empty: any target.
QComboBox *make_target_box(const QString &accessible, const QString &help)
{
    auto *box = new QComboBox;
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const QString &target : qc_table_columns_ordered_list())
        box->addItem(targets_name_for_pdf_report().value(target, target), target);
    box->setCurrentIndex(-1);
    box->lineEdit()->setPlaceholderText(ARCHIVE_ANY_TARGET);
    box->setMinimumContentsLength(14);
    set_accessible(box, accessible, help);
    return box;
}

// `label` names `field` with its mnemonic.
void add_labelled(QHBoxLayout *row, const QString &label, QWidget *field)
{
    auto *text = new QLabel(label);
    text->setBuddy(field);
    row->addWidget(text);
    row->addWidget(field);
}

Result<std::optional<QDate>> date_of(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::optional<QDate>();
    const QDate date = QDate::fromString(text, u"yyyy-MM-dd"_s);
    if (!date.isValid())
        return failure(ARCHIVE_BAD_DATE.arg(text));
    return std::optional<QDate>(date);
}

std::optional<QString> optional_text(const QLineEdit *field)
{
    const QString text = field->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QPlainTextEdit *read_only_pane(const QString &name)
{
    auto *pane = new QPlainTextEdit;
    pane->setReadOnly(true);
    pane->setTabChangesFocus(true);
    set_accessible(pane, name);
    return pane;
}

// The differences of a new analysis against the stored calls, in words.
QStringList differences(const ReanalysisReport &report)
{
    QStringList lines;
    for (const StatusChange &change : report.status_changes)
        lines.append(u"%1: %2 → %3"_s.arg(change.what).arg(change.stored).arg(change.now));
    for (const CallChange &change : report.call_changes) {
        lines.append(u"лунка %1, %2: %3 → %4"_s.arg(
            change.well, change.target, change.stored_call.isEmpty() ? u"—"_s : change.stored_call,
            change.new_call.isEmpty() ? u"—"_s : change.new_call));
    }
    // An interpretation another version of the knowledge base makes
    // otherwise is an update, which `archive verify` lists; one the same
    // version makes otherwise is a fault.
    for (const InterpretationChange &change : report.interpretation_changes) {
        if (!change.same_knowledge_base())
            continue;
        for (const QString &line : change.changes)
            lines.append(u"интерпретация (база знаний %1): %2"_s.arg(change.stored_version, line));
    }
    for (const InterpretationFault &fault : report.interpretation_faults)
        lines.append(fault.text);
    return lines;
}

QString or_dash(const QString &text)
{
    return text.isEmpty() ? u"—"_s : text;
}

// How a history row says whether its call was reported, and why not.
void mark_history_row(QTableWidget *table, int row, const SampleCall &call)
{
    if (call.reported)
        return;
    const QString name = targets_name_for_pdf_report().value(call.target, call.target);
    const QString why = left_out_reason(call.target_status, call.reported, name);
    QFont italic = table->font();
    italic.setItalic(true);
    for (int column = 0; column < table->columnCount(); ++column) {
        QTableWidgetItem *item = table->item(row, column);
        item->setBackground(QBrush(RESULTS_LEFT_OUT_BACKGROUND));
        item->setForeground(QBrush(RESULTS_LEFT_OUT_TEXT));
        item->setFont(italic);
        item->setToolTip(why);
    }
}

} // namespace

Result<DayRange> typed_day_range(const QString &from, const QString &to)
{
    const Result<std::optional<QDate>> first = date_of(from);
    if (!first)
        return tl::unexpected(first.error());
    const Result<std::optional<QDate>> last = date_of(to);
    if (!last)
        return tl::unexpected(last.error());
    if (*first && *last && **first > **last)
        return failure(ARCHIVE_DAYS_REVERSED.arg(from.trimmed(), to.trimmed()));
    return DayRange{*first, *last};
}

Result<std::optional<QString>> typed_target(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::optional<QString>();
    if (const std::optional<QString> target = target_named(text))
        return target;
    return failure(ARCHIVE_UNKNOWN_TARGET.arg(text));
}

QString run_verdict(int last_error, int targets_not_passed)
{
    switch (last_error) {
    case SUCCESS:
    case QC_COMMON_SUCCESS:
        // A run passes when one target does; the others are left out of
        // its protocols.
        return targets_not_passed > 0 ? VERDICT_PARTLY : VERDICT_PASSED;
    case QC_PARTIALLY_UNSUCCESS:
        return VERDICT_PARTLY;
    case QC_SAMPLE_TARGET_ABSENT_ERROR:
    case QC_PKO_SAMPLE_TARGET_DATA_ERROR:
    case QC_NTC_OKV_SAMPLE_TARGET_DATA_ERROR:
    case QC_SAMPLE_ALL_TARGET_ERROR:
    case QC_PKO_RANGE_SAMPLE_TARGET_DATA_ERROR:
        return VERDICT_FAILED;
    default:
        // The reader stopped (or nothing was analysed): there was no
        // control analysis to pass or fail.
        return VERDICT_NOT_READ;
    }
}

ArchivedRunView::ArchivedRunView(Dialogs &dialogs, const StoredRun &run, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , dialogs_(dialogs)
    , outcome_(analyze_export_bytes(run.export_path, run.export_bytes))
    , stored_interpretation_(run.interpretation)
    , recorded_before_interpretations_(run.recorded_before_interpretations)
{
    const RunSummary &summary = run.summary;
    const QString when = local_time_text(summary.recorded_at);
    name_ = ARCHIVED_RUN_NAME.arg(summary.export_name, when);
    setWindowTitle(program_window_title(name_));
    resize(900, 720);
    // The plot is stamped with the time of the analysis, which is the time
    // it was recorded, not the time it is looked at.
    outcome_.analysed_at = QDateTime::fromString(summary.recorded_at, Qt::ISODateWithMs);
    add_close_keys(this);

    heading_ = new QLabel(ARCHIVED_RUN_HEADING.arg(QDir::toNativeSeparators(run.export_path), when,
                                                   or_dash(summary.workstation), or_dash(summary.os_user)));
    heading_->setWordWrap(true);
    heading_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    ReanalysisReport report;
    compare_with_new_analysis(run, report);
    const QStringList found = differences(report);
    difference_ = new QLabel;
    difference_->setObjectName(u"archivedRunDifference"_s);
    difference_->setWordWrap(true);
    difference_->setStyleSheet(u"QLabel { color: #a00000; font-weight: bold; border: 2px solid #a00000; "
                               u"padding: 6px; }"_s);
    set_accessible(difference_, ARCHIVED_ACCESSIBLE_DIFFERS);
    if (!found.isEmpty()) {
        QStringList listed = found.mid(0, DIFFERENCES_LISTED);
        if (found.size() > DIFFERENCES_LISTED)
            listed.append(u"…"_s);
        difference_->setText(ARCHIVED_RUN_DIFFERS.arg(found.size()).arg(listed.join(u'\n')));
    }
    difference_->setVisible(!found.isEmpty());

    const PaneTexts texts = pane_texts(outcome_);
    samples_ = read_only_pane(ARCHIVED_ACCESSIBLE_SAMPLES);
    samples_->setPlainText(texts.samples);
    qc_ = read_only_pane(ARCHIVED_ACCESSIBLE_QC);
    qc_->setPlainText(texts.qc);
    table_ = outcome_.controls_analysed ? make_filled_control_table(outcome_.state, outcome_.explanations)
                                        : make_empty_control_table();

    auto *results_button = new QPushButton(ARCHIVED_RUN_RESULTS_BUTTON);
    auto *plot_button = new QPushButton(ARCHIVED_RUN_PLOT_BUTTON);
    const bool genotyped = run_was_genotyped(outcome_.state);
    results_button->setEnabled(genotyped);
    plot_button->setEnabled(genotyped);
    connect(results_button, &QPushButton::clicked, this, &ArchivedRunView::show_results);
    connect(plot_button, &QPushButton::clicked, this, &ArchivedRunView::show_plot);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(difference_);
    layout->addWidget(new QLabel(ARCHIVED_LABEL_SAMPLES));
    layout->addWidget(samples_, 1);
    layout->addWidget(new QLabel(ARCHIVED_LABEL_CONTROLS));
    layout->addWidget(table_);
    layout->addWidget(new QLabel(ARCHIVED_LABEL_QC));
    layout->addWidget(qc_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(results_button);
    buttons->addWidget(plot_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void ArchivedRunView::show_results()
{
    if (!run_was_genotyped(outcome_.state))
        return;
    if (!results_) {
        results_ = new ResultsWindow(dialogs_, this);
        results_->show_run(outcome_, QDir::homePath());
        // What was concluded when the run was recorded, not what this
        // version's knowledge base would conclude now.
        if (!stored_interpretation_) {
            results_->show_no_interpretation(recorded_before_interpretations_
                                                 ? INTERPRETATION_NOT_STORED
                                                 : INTERPRETATION_MISSING_IN_ARCHIVE);
        } else if (const Result<RunInterpretation> stored =
                       interpretation_from_stored(stored_interpretation_->stored);
                   stored) {
            results_->show_stored_interpretation(*stored);
        } else {
            results_->show_no_interpretation(INTERPRETATION_UNREADABLE.arg(stored.error().text));
        }
        results_->setWindowTitle(program_window_title(name_ + u" — "_s + RESULTS_WINDOW_NAME));
    }
    raise_window(results_, this);
}

void ArchivedRunView::show_plot()
{
    if (!run_was_genotyped(outcome_.state))
        return;
    if (!plot_) {
        plot_ = new PlotWindow(dialogs_, this);
        plot_->show_run(outcome_, QDir::homePath());
        plot_->setWindowTitle(program_window_title(name_ + u" — "_s + PLOT_WINDOW_NAME));
    }
    raise_window(plot_, this);
}

ArchiveSettingsDialog::ArchiveSettingsDialog(const QString &settings_file, QWidget *parent)
    : QDialog(parent)
    , settings_file_(settings_file)
{
    setWindowTitle(ARCHIVE_SETTINGS_TITLE);
    const ArchiveSettings settings = read_archive_settings(settings_file_);
    auto *local = new QLabel(ARCHIVE_SETTINGS_LOCAL.arg(QDir::toNativeSeparators(default_archive_path())));
    local->setWordWrap(true);
    shared_ = new QCheckBox(ARCHIVE_SETTINGS_SHARED);
    shared_->setChecked(settings.shared);
    url_ = new QLineEdit(settings.url);
    url_->setPlaceholderText(ARCHIVE_SETTINGS_URL_PLACEHOLDER);
    url_->setMinimumWidth(480);
    url_->setEnabled(settings.shared);
    set_accessible(url_, ARCHIVE_SETTINGS_SHARED, ARCHIVE_SETTINGS_URL_PLACEHOLDER);
    connect(shared_, &QCheckBox::toggled, url_, &QWidget::setEnabled);
    auto *note = new QLabel(ARCHIVE_SETTINGS_NOTE);
    note->setWordWrap(true);
    problem_ = new QLabel;
    problem_->setStyleSheet(u"QLabel { color: #a00000; }"_s);
    problem_->setVisible(false);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ArchiveSettingsDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(local);
    layout->addWidget(shared_);
    layout->addWidget(url_);
    layout->addWidget(note);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
}

void ArchiveSettingsDialog::save()
{
    const ArchiveSettings settings{shared_->isChecked(), url_->text().trimmed()};
    if (settings.shared && settings.url.isEmpty()) {
        problem_->setText(ARCHIVE_SETTINGS_EMPTY_URL);
        problem_->setVisible(true);
        return;
    }
    if (settings.shared) {
        if (const Result<ArchiveLocation> location = parse_archive_url(settings.url); !location) {
            problem_->setText(location.error().text);
            problem_->setVisible(true);
            return;
        }
    }
    if (const Result<void> written = write_archive_settings(settings_file_, settings); !written) {
        problem_->setText(written.error().text);
        problem_->setVisible(true);
        return;
    }
    accept();
}

ArchiveWindow::ArchiveWindow(Dialogs &dialogs, QString settings_file, QString seen_heads_file,
                             QWidget *parent)
    : QWidget(parent, Qt::Window)
    , dialogs_(dialogs)
    , settings_file_(std::move(settings_file))
    , seen_heads_file_(std::move(seen_heads_file))
    , reader_(std::make_unique<ArchiveWorker>(SessionArchive{}))
{
    setWindowTitle(ARCHIVE_WINDOW_TITLE);
    resize(1000, 680);
    add_close_keys(this);

    where_ = new QLabel;
    where_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *settings = new QPushButton(ARCHIVE_SETTINGS_BUTTON);
    connect(settings, &QPushButton::clicked, this, &ArchiveWindow::edit_settings);
    auto *top = new QHBoxLayout;
    top->addWidget(where_, 1);
    top->addWidget(settings);

    // The runs: filters, the list, the protocols of the selected run.
    from_ = filter_field(ARCHIVE_ACCESSIBLE_FROM, ARCHIVE_ACCESSIBLE_DATE_HELP, ARCHIVE_DATE_PLACEHOLDER);
    to_ = filter_field(ARCHIVE_ACCESSIBLE_TO, ARCHIVE_ACCESSIBLE_DATE_HELP, ARCHIVE_DATE_PLACEHOLDER);
    from_->setMaximumWidth(110);
    to_->setMaximumWidth(110);
    target_ = make_target_box(ARCHIVE_ACCESSIBLE_TARGET, ARCHIVE_ACCESSIBLE_TARGET_HELP);
    sample_ = filter_field(ARCHIVE_ACCESSIBLE_SAMPLE, ARCHIVE_ACCESSIBLE_FILTER_HELP);
    auto *find = new QPushButton(ARCHIVE_FIND_BUTTON);
    auto *filters = new QHBoxLayout;
    add_labelled(filters, ARCHIVE_FROM_LABEL, from_);
    add_labelled(filters, ARCHIVE_TO_LABEL, to_);
    add_labelled(filters, ARCHIVE_TARGET_LABEL, target_);
    add_labelled(filters, ARCHIVE_SAMPLE_LABEL, sample_);
    filters->addWidget(find);
    connect(find, &QPushButton::clicked, this, &ArchiveWindow::refresh);
    for (QLineEdit *field : {from_, to_, target_->lineEdit(), sample_})
        connect(field, &QLineEdit::returnPressed, this, &ArchiveWindow::refresh);

    runs_ = make_list(ARCHIVE_RUN_COLUMNS, ARCHIVE_ACCESSIBLE_RUNS, ARCHIVE_ACCESSIBLE_RUNS_HELP);
    connect(runs_, &QTableWidget::itemSelectionChanged, this, &ArchiveWindow::show_protocols);
    connect(runs_, &QTableWidget::cellActivated, this, &ArchiveWindow::open_selected_run);
    auto *open = new QPushButton(ARCHIVE_OPEN_BUTTON);
    connect(open, &QPushButton::clicked, this, &ArchiveWindow::open_selected_run);

    protocols_ = make_list(ARCHIVE_PROTOCOL_COLUMNS, ARCHIVE_ACCESSIBLE_PROTOCOLS);
    protocols_->setMaximumHeight(150);
    connect(protocols_, &QTableWidget::itemSelectionChanged, this, [this] { check_result_->clear(); });
    check_ = new QPushButton(ARCHIVE_CHECK_BUTTON);
    connect(check_, &QPushButton::clicked, this, &ArchiveWindow::check_selected_protocol);
    check_result_ = new QLabel;
    check_result_->setWordWrap(true);
    set_accessible(check_result_, ARCHIVE_ACCESSIBLE_CHECK_RESULT);

    auto *runs_page = new QWidget;
    auto *runs_layout = new QVBoxLayout(runs_page);
    runs_layout->addLayout(filters);
    runs_layout->addWidget(runs_, 1);
    auto *open_row = new QHBoxLayout;
    open_row->addWidget(open);
    open_row->addStretch(1);
    runs_layout->addLayout(open_row);
    runs_layout->addWidget(new QLabel(ARCHIVE_PROTOCOLS_TITLE));
    runs_layout->addWidget(protocols_);
    auto *check_row = new QHBoxLayout;
    check_row->addWidget(check_);
    check_row->addWidget(check_result_, 1);
    runs_layout->addLayout(check_row);

    // A sample's history.
    history_name_ = filter_field(ARCHIVE_ACCESSIBLE_SAMPLE, ARCHIVE_ACCESSIBLE_FILTER_HELP);
    auto *show = new QPushButton(ARCHIVE_HISTORY_BUTTON);
    connect(show, &QPushButton::clicked, this, &ArchiveWindow::show_history);
    connect(history_name_, &QLineEdit::returnPressed, this, &ArchiveWindow::show_history);
    auto *history_row = new QHBoxLayout;
    add_labelled(history_row, ARCHIVE_HISTORY_LABEL, history_name_);
    history_row->addWidget(show);
    history_ = make_list(ARCHIVE_HISTORY_COLUMNS, ARCHIVE_ACCESSIBLE_HISTORY);
    auto *history_page = new QWidget;
    auto *history_layout = new QVBoxLayout(history_page);
    history_layout->addLayout(history_row);
    history_layout->addWidget(history_, 1);

    tabs_ = new QTabWidget;
    tabs_->addTab(runs_page, ARCHIVE_TAB_RUNS);
    tabs_->addTab(history_page, ARCHIVE_TAB_HISTORY);

    status_ = new QLabel;
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_accessible(status_, ARCHIVE_ACCESSIBLE_STATUS);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tabs_, 1);
    layout->addWidget(status_);
}

Result<QString> ArchiveWindow::archive_url() const
{
    const QString url = archive_url_of(read_archive_settings(settings_file_));
    where_->setText(ARCHIVE_WHERE.arg(QDir::toNativeSeparators(url)));
    // Only read: a missing default archive is not made for a look at it.
    if (url == default_archive_path() && !QFileInfo::exists(url))
        return failure(ARCHIVE_NOT_CREATED.arg(QDir::toNativeSeparators(url)));
    return url;
}

ArchiveWindow::~ArchiveWindow() = default;

bool ArchiveWindow::archive_work_pending() const
{
    return reader_->pending() > 0;
}

void ArchiveWindow::refresh()
{
    ++asked_runs_;
    runs_->setRowCount(0);
    show_protocols();
    const Result<DayRange> days = typed_day_range(from_->text(), to_->text());
    if (!days) {
        status_->setText(days.error().text);
        return;
    }
    const Result<std::optional<QString>> target = typed_target(target_->currentText());
    if (!target) {
        status_->setText(target.error().text);
        return;
    }
    const Result<QString> url = archive_url();
    if (!url) {
        status_->setText(url.error().text);
        return;
    }
    const RunFilter filter{days->from, days->to, *target, optional_text(sample_)};
    status_->setText(ARCHIVE_READING);
    reader_->with_archive<RunsRead>(
        *url, ArchiveUse::Read, this,
        [filter, heads = seen_heads_file_](RunArchive &archive) -> Result<RunsRead> {
            Result<QList<RunSummary>> runs = archive.list_runs(filter);
            if (!runs)
                return tl::unexpected(runs.error());
            RunsRead read{std::move(*runs), std::nullopt};
            if (const Result<void> seen = SeenHeads(heads).check_and_note(archive);
                !seen && seen.error().kind == ErrorKind::Rewound)
                read.rewound = seen.error();
            return read;
        },
        [this, asked = asked_runs_](const Result<RunsRead> &read) {
            if (asked == asked_runs_)
                show_runs(read);
        });
}

void ArchiveWindow::show_runs(const Result<RunsRead> &read)
{
    if (!read) {
        status_->setText(read.error().text);
        return;
    }
    const QList<RunSummary> *runs = &read->runs;
    runs_->setRowCount(static_cast<int>(runs->size()));
    // Newest first: the run a person looks for is most often today's.
    int row = 0;
    for (auto run = runs->crbegin(); run != runs->crend(); ++run, ++row) {
        set_row(runs_, row,
                {QString::number(run->id), local_time_text(run->recorded_at), run->export_name,
                 run->instrument.value_or(ARCHIVE_NO_INSTRUMENT),
                 run_verdict(run->last_error, run->targets_not_passed), run->workstation, run->os_user});
        runs_->item(row, 0)->setData(Qt::UserRole, run->id);
    }
    runs_->resizeColumnsToContents();
    status_->setText(read->rewound ? read->rewound->text + u'\n' + ARCHIVE_RUNS_FOUND.arg(runs->size())
                                   : ARCHIVE_RUNS_FOUND.arg(runs->size()));
    if (runs_->rowCount() > 0)
        runs_->selectRow(0);
    show_protocols();
}

std::optional<qint64> ArchiveWindow::selected_run() const
{
    const QList<QTableWidgetItem *> selected = runs_->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return runs_->item(selected.first()->row(), 0)->data(Qt::UserRole).toLongLong();
}

void ArchiveWindow::show_protocols()
{
    const quint64 asked = ++asked_protocols_;
    protocols_->setRowCount(0);
    shown_protocols_.clear();
    check_result_->clear();
    const std::optional<qint64> id = selected_run();
    if (!id)
        return;
    const Result<QString> url = archive_url();
    if (!url)
        return;
    reader_->with_archive<QList<StoredProtocol>>(
        *url, ArchiveUse::Read, this,
        [id = *id](RunArchive &archive) { return archive.protocols_of_run(id); },
        [this, asked](const Result<QList<StoredProtocol>> &protocols) {
            if (asked != asked_protocols_)
                return;
            if (!protocols) {
                status_->setText(protocols.error().text);
                return;
            }
            shown_protocols_ = *protocols;
            protocols_->setRowCount(static_cast<int>(protocols->size()));
            for (int row = 0; row < protocols->size(); ++row) {
                const StoredProtocol &stored = protocols->at(row);
                const ProtocolRecord &p = stored.protocol;
                set_row(
                    protocols_, row,
                    {local_time_text(stored.recorded_at),
                     p.kind == ProtocolKind::AllSamples ? ARCHIVE_PROTOCOL_ALL : ARCHIVE_PROTOCOL_BY_SAMPLE,
                     QDir::toNativeSeparators(p.path), p.operator_name, p.study_date});
            }
            protocols_->resizeColumnsToContents();
            if (protocols_->rowCount() > 0)
                protocols_->selectRow(0);
        });
}

void ArchiveWindow::check_selected_protocol()
{
    const QList<QTableWidgetItem *> selected = protocols_->selectedItems();
    if (selected.isEmpty()) {
        check_result_->setText(ARCHIVE_CHECK_CHOOSE);
        return;
    }
    const ProtocolRecord &protocol = shown_protocols_.at(selected.first()->row()).protocol;
    if (!QFileInfo::exists(protocol.path)) {
        check_result_->setText(ARCHIVE_CHECK_MISSING.arg(QDir::toNativeSeparators(protocol.path)));
        return;
    }
    const Result<bool> matches = protocol_file_matches(protocol);
    if (!matches) {
        check_result_->setText(matches.error().text);
        return;
    }
    check_result_->setText(*matches ? ARCHIVE_CHECK_MATCHES : ARCHIVE_CHECK_CHANGED);
}

void ArchiveWindow::open_selected_run()
{
    const quint64 asked = ++asked_run_;
    const std::optional<qint64> id = selected_run();
    if (!id)
        return;
    const Result<QString> url = archive_url();
    if (!url) {
        status_->setText(url.error().text);
        return;
    }
    reader_->with_archive<StoredRun>(
        *url, ArchiveUse::Read, this, [id = *id](RunArchive &archive) { return archive.run(id); },
        [this, asked](const Result<StoredRun> &run) {
            if (asked != asked_run_)
                return;
            if (!run) {
                status_->setText(run.error().text);
                return;
            }
            run_view_ = new ArchivedRunView(dialogs_, *run, this);
            run_view_->setAttribute(Qt::WA_DeleteOnClose);
            raise_window(run_view_, this);
        });
}

void ArchiveWindow::show_history()
{
    const quint64 asked = ++asked_history_;
    history_->setRowCount(0);
    const QString name = history_name_->text().trimmed();
    if (name.isEmpty())
        return;
    const Result<QString> url = archive_url();
    if (!url) {
        status_->setText(url.error().text);
        return;
    }
    status_->setText(ARCHIVE_READING);
    reader_->with_archive<QList<SampleCall>>(
        *url, ArchiveUse::Read, this, [name](RunArchive &archive) { return archive.sample_history(name); },
        [this, asked](Result<QList<SampleCall>> calls) {
            if (asked != asked_history_)
                return;
            if (!calls) {
                status_->setText(calls.error().text);
                return;
            }
            std::stable_sort(calls->begin(), calls->end(),
                             [](const SampleCall &a, const SampleCall &b) { return a.target < b.target; });
            history_->setRowCount(static_cast<int>(calls->size()));
            for (int row = 0; row < calls->size(); ++row) {
                const SampleCall &call = calls->at(row);
                set_row(history_, row,
                        {local_time_text(call.recorded_at), QString::number(call.run_id), call.export_name,
                         targets_name_for_pdf_report().value(call.target, call.target), call.well, call.call,
                         sample_call_qc_text(call)});
                mark_history_row(history_, row, call);
            }
            history_->resizeColumnsToContents();
            status_->setText(ARCHIVE_HISTORY_FOUND.arg(calls->size()));
        });
}

void ArchiveWindow::edit_settings()
{
    ArchiveSettingsDialog dialog(settings_file_, this);
    if (dialog.exec() == QDialog::Accepted)
        refresh();
}

} // namespace viloris
