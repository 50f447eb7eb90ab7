#include "ui/trend_window.h"

#include "session/archive_worker.h"

#include "archive/archive_location.h"
#include "archive/archive_settings.h"
#include "archive/control_history.h"
#include "catalogue/assay_catalogue.h"
#include "export/trend_csv.h"
#include "plot/plot_image.h"
#include "plot/plot_model.h"
#include "plot/trend_scene.h"
#include "ui/accessible.h"
#include "ui/archive_window.h"
#include "ui/plot_window.h"
#include "ui/window_keys.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace viloris {

namespace {

// The chart stays readable down to this; the window scrolls nothing, so
// below it the labels crowd.
constexpr QSize SMALLEST_CANVAS{480, 260};
constexpr int DATE_FIELD_WIDTH = 110;
constexpr int NUMBER_FIELD_WIDTH = 90;
// The room under the chart: the six rules, or the baseline's form with a
// refusal of two lines; the same for both tabs, so that the chart keeps
// its size.
constexpr int LOWER_HEIGHT = 210;

const QString ISO_DAY = u"yyyy-MM-dd"_s;

QString day_text(const std::optional<QDate> &day)
{
    return day ? day->toString(ISO_DAY) : QString();
}

// An empty field is no date; a text that is not one is refused.
Result<std::optional<QDate>> date_of(const QLineEdit *field)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return std::optional<QDate>();
    const QDate date = QDate::fromString(text, ISO_DAY);
    if (!date.isValid())
        return failure(ARCHIVE_BAD_DATE.arg(text));
    return std::optional<QDate>(date);
}

QLineEdit *short_field(int width, const QString &accessible, const QString &help,
                       const QString &placeholder = {})
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setMaximumWidth(width);
    set_accessible(field, accessible, help);
    return field;
}

QLabel *label_for(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// The archive's reasons end with or without a full stop; here each stands
// as a sentence of its own.
QString as_sentence(const QString &reason)
{
    if (reason.endsWith(u'.') || reason.endsWith(u'!') || reason.endsWith(u'?'))
        return reason;
    return reason + u'.';
}

// What the chart is of, as its title says it.
QString chart_name(const TrendChartModel &chart)
{
    if (chart.target.isEmpty())
        return QString();
    return targets_names_for_qc_table().value(chart.target, chart.target) + u" — "_s + chart.control +
           u" — "_s + metric_title(chart.metric);
}

} // namespace

QString number_text(double value)
{
    if (!std::isfinite(value))
        return QString();
    // Four significant digits, as the chart's caption reads: an RFU in the
    // thousands whole, a ratio near one to three decimals; never more than
    // six decimals.
    const int magnitude = value == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(std::abs(value))));
    return russian_number(value, std::clamp(3 - magnitude, 0, 6));
}

QString number_field_text(double value)
{
    if (!std::isfinite(value))
        return QString();
    // Every digit the laboratory may have entered: the field reads back to
    // the same value.
    QString text = QString::number(value, 'g', 15);
    text.replace(u'.', u',');
    return text;
}

double number_of(const QString &text)
{
    QString plain = text.trimmed();
    plain.replace(u',', u'.');
    plain.replace(u'\u2212', u'-');
    bool ok = false;
    const double value = plain.toDouble(&ok);
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

QString baseline_in_use_text(const Baseline &baseline, const BaselineChoice &choice)
{
    QString text;
    switch (baseline.source) {
    case BaselineSource::FirstRuns:
        text = SERIES_IN_USE_FIRST_RUNS.arg(BASELINE_RUNS);
        break;
    case BaselineSource::DateRange:
        text = SERIES_IN_USE_RANGE.arg(day_text(choice.from), day_text(choice.to));
        break;
    case BaselineSource::Entered:
        return SERIES_IN_USE_ENTERED +
               SERIES_IN_USE_ENTERED_VALUES.arg(number_text(baseline.mean), number_text(baseline.sd));
    }
    if (baseline.values < BASELINE_RUNS)
        return text + SERIES_IN_USE_TOO_FEW.arg(baseline.values).arg(BASELINE_RUNS);
    if (!baseline.usable())
        return text + SERIES_IN_USE_NO_SPREAD;
    return text + SERIES_IN_USE_VALUES.arg(number_text(baseline.mean), number_text(baseline.sd))
                      .arg(baseline.values);
}

TrendCanvas::TrendCanvas(QWidget *parent)
    : SceneCanvas(parent)
{
    setMinimumSize(SMALLEST_CANVAS);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    set_accessible(this, SERIES_ACCESSIBLE_NO_CANVAS, SERIES_ACCESSIBLE_CANVAS_HELP);
}

void TrendCanvas::set_chart(TrendChartModel chart)
{
    chart_ = std::move(chart);
    forget_scene();
    let_go();
}

PlotScene TrendCanvas::make_scene(QSize size)
{
    return build_trend_scene(chart_, size, window_scene_style());
}

QString TrendCanvas::point_text(int point)
{
    const SceneMarker *marker = marker_of_point(scene(), point);
    return marker ? marker->title : QString();
}

QString TrendCanvas::hover_text(const QList<int> &points)
{
    return point_text(points.first());
}

void TrendCanvas::chosen(const QList<int> &)
{
    const std::optional<int> point = current_point();
    const QString text = point ? point_text(*point) : QString();
    // A screen reader reads the chosen point where the focus is.
    const QString name = chart_name(chart_);
    set_accessible(this, name.isEmpty() ? SERIES_ACCESSIBLE_NO_CANVAS : SERIES_ACCESSIBLE_CANVAS.arg(name),
                   text.isEmpty() ? SERIES_ACCESSIBLE_CANVAS_HELP : text);
    if (on_point_chosen)
        on_point_chosen(point);
}

TrendWindow::~TrendWindow() = default;

bool TrendWindow::archive_work_pending() const
{
    return reader_->pending() > 0;
}

TrendWindow::TrendWindow(Dialogs &dialogs, QString settings_file, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , dialogs_(dialogs)
    , settings_file_(std::move(settings_file))
    , reader_(std::make_unique<ArchiveWorker>(SessionArchive{}))
{
    setWindowTitle(SERIES_WINDOW_TITLE);
    resize(1100, 780);
    add_close_keys(this);

    where_ = new QLabel;
    where_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // What is charted: every target of the panel by its display name, the
    // four controls, the five metrics.
    target_ = new QComboBox;
    for (const QString &target : qc_table_columns_ordered_list())
        target_->addItem(targets_names_for_qc_table().value(target, target), target);
    control_ = new QComboBox;
    control_->addItems(trend_controls());
    metric_ = new QComboBox;
    for (ControlMetric metric : ALL_CONTROL_METRICS)
        metric_->addItem(metric_title(metric), static_cast<int>(metric));
    set_accessible(target_, SERIES_ACCESSIBLE_TARGET);
    set_accessible(control_, SERIES_ACCESSIBLE_CONTROL);
    set_accessible(metric_, SERIES_ACCESSIBLE_METRIC);
    from_ = short_field(DATE_FIELD_WIDTH, SERIES_ACCESSIBLE_FROM, ARCHIVE_ACCESSIBLE_DATE_HELP,
                        ARCHIVE_DATE_PLACEHOLDER);
    to_ = short_field(DATE_FIELD_WIDTH, SERIES_ACCESSIBLE_TO, ARCHIVE_ACCESSIBLE_DATE_HELP,
                      ARCHIVE_DATE_PLACEHOLDER);
    auto *show = new QPushButton(SERIES_SHOW_BUTTON);
    auto *choice_row = new QHBoxLayout;
    choice_row->addWidget(label_for(SERIES_TARGET_LABEL, target_));
    choice_row->addWidget(target_);
    choice_row->addSpacing(8);
    choice_row->addWidget(label_for(SERIES_CONTROL_LABEL, control_));
    choice_row->addWidget(control_);
    choice_row->addSpacing(8);
    choice_row->addWidget(label_for(SERIES_METRIC_LABEL, metric_));
    choice_row->addWidget(metric_);
    choice_row->addStretch(1);
    choice_row->addWidget(label_for(SERIES_FROM_LABEL, from_));
    choice_row->addWidget(from_);
    choice_row->addWidget(label_for(SERIES_TO_LABEL, to_));
    choice_row->addWidget(to_);
    choice_row->addWidget(show);

    // The chart, or why there is none.
    canvas_ = new TrendCanvas;
    canvas_->on_point_chosen = [this](std::optional<int> point) { show_point(point); };
    no_chart_ = new QLabel;
    no_chart_->setAlignment(Qt::AlignCenter);
    no_chart_->setWordWrap(true);
    no_chart_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    no_chart_->setMinimumHeight(SMALLEST_CANVAS.height());
    no_chart_->setVisible(false);
    details_ = new QLabel(SERIES_DETAILS_HINT);
    details_->setWordWrap(true);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Two lines from the start, so that the chart does not jump when a
    // point's longer text fills it.
    details_->setMinimumHeight(2 * details_->fontMetrics().lineSpacing());
    set_accessible(details_, SERIES_ACCESSIBLE_DETAILS);

    // The baseline: what is in use, and the laboratory's choice.
    in_use_ = new QLabel;
    in_use_->setWordWrap(true);
    in_use_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_accessible(in_use_, SERIES_ACCESSIBLE_IN_USE);
    first_runs_ = new QRadioButton(SERIES_BASELINE_FIRST_RUNS.arg(BASELINE_RUNS));
    range_ = new QRadioButton(SERIES_BASELINE_RANGE);
    entered_ = new QRadioButton(SERIES_BASELINE_ENTERED);
    sources_ = new QButtonGroup(this);
    sources_->addButton(first_runs_, static_cast<int>(BaselineSource::FirstRuns));
    sources_->addButton(range_, static_cast<int>(BaselineSource::DateRange));
    sources_->addButton(entered_, static_cast<int>(BaselineSource::Entered));
    // The archive's default until a chart shows the laboratory's choice.
    first_runs_->setChecked(true);
    range_from_ = short_field(DATE_FIELD_WIDTH, SERIES_ACCESSIBLE_RANGE_FROM, SERIES_ACCESSIBLE_DATE_HELP,
                              ARCHIVE_DATE_PLACEHOLDER);
    range_to_ = short_field(DATE_FIELD_WIDTH, SERIES_ACCESSIBLE_RANGE_TO, SERIES_ACCESSIBLE_DATE_HELP,
                            ARCHIVE_DATE_PLACEHOLDER);
    mean_ = short_field(NUMBER_FIELD_WIDTH, SERIES_ACCESSIBLE_MEAN, SERIES_ACCESSIBLE_NUMBER_HELP);
    sd_ = short_field(NUMBER_FIELD_WIDTH, SERIES_ACCESSIBLE_SD, SERIES_ACCESSIBLE_NUMBER_HELP);
    set_ = new QPushButton(SERIES_BASELINE_SET_BUTTON);
    baseline_problem_ = new QLabel;
    baseline_problem_->setWordWrap(true);
    baseline_problem_->setStyleSheet(u"QLabel { color: #a00000; }"_s);
    baseline_problem_->setVisible(false);
    set_accessible(baseline_problem_, SERIES_ACCESSIBLE_BASELINE_PROBLEM);
    // A field belongs to its choice: typing in it chooses it.
    connect(range_from_, &QLineEdit::textEdited, range_, [this] { range_->setChecked(true); });
    connect(range_to_, &QLineEdit::textEdited, range_, [this] { range_->setChecked(true); });
    connect(mean_, &QLineEdit::textEdited, entered_, [this] { entered_->setChecked(true); });
    connect(sd_, &QLineEdit::textEdited, entered_, [this] { entered_->setChecked(true); });

    baseline_page_ = new QWidget;
    auto *baseline_page = baseline_page_;
    auto *choices = new QGridLayout;
    choices->addWidget(first_runs_, 0, 0, 1, 5);
    choices->addWidget(range_, 1, 0);
    choices->addWidget(range_from_, 1, 1);
    choices->addWidget(new QLabel(SERIES_BASELINE_RANGE_TO), 1, 2, Qt::AlignRight);
    choices->addWidget(range_to_, 1, 3);
    choices->addWidget(entered_, 2, 0);
    choices->addWidget(mean_, 2, 1);
    choices->addWidget(label_for(SERIES_BASELINE_SD, sd_), 2, 2, Qt::AlignRight);
    choices->addWidget(sd_, 2, 3);
    choices->setColumnStretch(4, 1);
    auto *set_row = new QHBoxLayout;
    set_row->addWidget(set_);
    set_row->addStretch(1);
    auto *baseline_layout = new QVBoxLayout(baseline_page);
    baseline_layout->addWidget(in_use_);
    baseline_layout->addLayout(choices);
    baseline_layout->addLayout(set_row);
    baseline_layout->addWidget(baseline_problem_);
    baseline_layout->addStretch(1);

    // The rules, as westgard_rules() has them.
    rules_ = new QTableWidget(static_cast<int>(westgard_rules().size()),
                              static_cast<int>(SERIES_RULE_COLUMNS.size()));
    rules_->setHorizontalHeaderLabels(SERIES_RULE_COLUMNS);
    rules_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rules_->setSelectionMode(QAbstractItemView::NoSelection);
    rules_->setFocusPolicy(Qt::NoFocus);
    rules_->setWordWrap(true);
    rules_->verticalHeader()->setVisible(false);
    rules_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rules_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    rules_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    rules_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    for (int row = 0; row < westgard_rules().size(); ++row) {
        const WestgardRuleInfo &rule = westgard_rules().at(row);
        rules_->setItem(row, 0, new QTableWidgetItem(rule.name));
        rules_->setItem(row, 1, new QTableWidgetItem(rule.description));
        rules_->setItem(row, 2, new QTableWidgetItem(rule.rejects ? SERIES_RULE_REJECTS : SERIES_RULE_WARNS));
    }
    set_accessible(rules_, SERIES_ACCESSIBLE_RULES);
    // A description wraps to the width its column gets.
    connect(rules_->horizontalHeader(), &QHeaderView::sectionResized, rules_,
            [this] { rules_->resizeRowsToContents(); });

    // The chart takes the height; the baseline and the rules share the
    // room under it, one at a time.
    lower_ = new QTabWidget;
    lower_->addTab(baseline_page, SERIES_BASELINE_TITLE);
    lower_->addTab(rules_, SERIES_RULES_TITLE);
    lower_->setFixedHeight(LOWER_HEIGHT);

    save_image_ = new QPushButton(SERIES_SAVE_IMAGE_BUTTON);
    save_csv_ = new QPushButton(SERIES_SAVE_CSV_BUTTON);
    status_ = new QLabel;
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setMinimumHeight(status_->fontMetrics().lineSpacing());
    set_accessible(status_, SERIES_ACCESSIBLE_STATUS);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(save_image_);
    bottom->addWidget(save_csv_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(where_);
    layout->addLayout(choice_row);
    layout->addWidget(canvas_, 1);
    layout->addWidget(no_chart_, 1);
    layout->addWidget(details_);
    layout->addWidget(lower_);
    layout->addLayout(bottom);

    for (QComboBox *box : {target_, control_, metric_})
        connect(box, &QComboBox::currentIndexChanged, this, &TrendWindow::refresh);
    connect(show, &QPushButton::clicked, this, &TrendWindow::refresh);
    for (QLineEdit *field : {from_, to_})
        connect(field, &QLineEdit::returnPressed, this, &TrendWindow::refresh);
    connect(set_, &QPushButton::clicked, this, &TrendWindow::set_baseline);
    for (QLineEdit *field : {range_from_, range_to_, mean_, sd_})
        connect(field, &QLineEdit::returnPressed, this, &TrendWindow::set_baseline);
    connect(save_image_, &QPushButton::clicked, this, &TrendWindow::save_image);
    connect(save_csv_, &QPushButton::clicked, this, &TrendWindow::save_csv);
}

void TrendWindow::choose_target(const QString &target)
{
    const int index = target_->findData(target);
    if (index >= 0)
        target_->setCurrentIndex(index);
}

TrendWindow::Shown TrendWindow::chosen() const
{
    return {target_->currentData().toString(), control_->currentText(),
            static_cast<ControlMetric>(metric_->currentData().toInt())};
}

Result<QString> TrendWindow::archive_url() const
{
    const QString url = archive_url_of(read_archive_settings(settings_file_));
    where_->setText(ARCHIVE_WHERE.arg(QDir::toNativeSeparators(url)));
    // A missing default archive is not made for a look at it, nor for a
    // baseline that no run would stand on.
    if (url == default_archive_path() && !QFileInfo::exists(url))
        return failure(ARCHIVE_NOT_CREATED.arg(QDir::toNativeSeparators(url)));
    return url;
}

void TrendWindow::show_no_chart(const QString &reason)
{
    chart_.reset();
    canvas_->set_chart({});
    canvas_->setVisible(false);
    no_chart_->setText(SERIES_NO_CHART.arg(as_sentence(reason)));
    no_chart_->setVisible(true);
    details_->setText(SERIES_DETAILS_HINT);
    details_->setVisible(false);
    in_use_->clear();
    // Nothing to set a baseline for, or nowhere to keep it.
    baseline_page_->setEnabled(false);
    save_image_->setEnabled(false);
    save_csv_->setEnabled(false);
}

void TrendWindow::refresh()
{
    const quint64 asked = ++asked_chart_;
    status_->clear();
    const Result<DayRange> days = typed_day_range(from_->text(), to_->text());
    if (!days)
        return show_no_chart(days.error().text);
    const Result<QString> url = archive_url();
    if (!url)
        return show_no_chart(url.error().text);
    const Shown shown = chosen();
    reader_->with_archive<ChartAndChoice>(
        *url, ArchiveUse::Read, this,
        [shown, days = *days](RunArchive &archive) -> Result<ChartAndChoice> {
            Result<TrendChartModel> chart =
                archive_trend_chart(archive, shown.target, shown.control, shown.metric, days.from, days.to);
            if (!chart)
                return tl::unexpected(chart.error());
            const Result<BaselineChoice> choice =
                baseline_choice(archive, shown.target, shown.control, shown.metric);
            if (!choice)
                return tl::unexpected(choice.error());
            return ChartAndChoice{std::move(*chart), *choice};
        },
        [this, asked, shown](Result<ChartAndChoice> read) {
            if (asked == asked_chart_)
                show_chart(shown, std::move(read));
        });
}

void TrendWindow::show_chart(const Shown &shown, Result<ChartAndChoice> read)
{
    if (!read)
        return show_no_chart(read.error().text);
    chart_ = read->chart;
    canvas_->set_chart(std::move(read->chart));
    canvas_->setVisible(true);
    no_chart_->setVisible(false);
    details_->setText(SERIES_DETAILS_HINT);
    details_->setVisible(true);
    baseline_page_->setEnabled(true);
    in_use_->setText(baseline_in_use_text(chart_->baseline, read->choice));
    if (form_of_ != shown) {
        fill_baseline_form(read->choice);
        form_of_ = shown;
    }
    save_image_->setEnabled(true);
    save_csv_->setEnabled(true);
}

void TrendWindow::fill_baseline_form(const BaselineChoice &choice)
{
    sources_->button(static_cast<int>(choice.source))->setChecked(true);
    range_from_->setText(day_text(choice.from));
    range_to_->setText(day_text(choice.to));
    const bool entered = choice.source == BaselineSource::Entered;
    mean_->setText(entered ? number_field_text(choice.mean) : QString());
    sd_->setText(entered ? number_field_text(choice.sd) : QString());
    baseline_problem_->clear();
    baseline_problem_->setVisible(false);
}

void TrendWindow::set_baseline()
{
    const auto refuse = [this](const QString &text) {
        baseline_problem_->setText(as_sentence(text));
        baseline_problem_->setVisible(true);
        status_->clear();
    };
    BaselineChoice choice;
    choice.source = static_cast<BaselineSource>(sources_->checkedId());
    if (choice.source == BaselineSource::DateRange) {
        const Result<std::optional<QDate>> from = date_of(range_from_);
        const Result<std::optional<QDate>> to = date_of(range_to_);
        if (!from || !to)
            return refuse(!from ? from.error().text : to.error().text);
        choice.from = *from;
        choice.to = *to;
    } else if (choice.source == BaselineSource::Entered) {
        choice.mean = number_of(mean_->text());
        choice.sd = number_of(sd_->text());
        if (!entered_values_confirmed(choice.mean, choice.sd)) {
            baseline_problem_->clear();
            baseline_problem_->setVisible(false);
            status_->setText(SERIES_BASELINE_NOT_SET);
            return;
        }
    }
    const Result<QString> url = archive_url();
    if (!url)
        return refuse(url.error().text);
    const Shown shown = chosen();
    // The button waits for the archive's answer: a second press would set
    // the same baseline twice.
    set_->setEnabled(false);
    reader_->with_archive<void>(
        *url, ArchiveUse::Record, this,
        [shown, choice, context = current_record_context()](RunArchive &archive) {
            return set_baseline_choice(archive, shown.target, shown.control, shown.metric, choice, context);
        },
        [this, refuse](const Result<void> &set) {
            set_->setEnabled(true);
            if (!set)
                return refuse(set.error().text);
            // The form shows the choice as the archive now holds it.
            form_of_.reset();
            refresh();
            status_->setText(SERIES_BASELINE_SET);
        });
}

bool TrendWindow::entered_values_confirmed(double mean, double sd)
{
    // Values the archive refuses anyway (no number, no spread) are left to
    // its reason.
    if (!chart_ || !std::isfinite(mean) || !std::isfinite(sd) || !(sd > 0.0))
        return true;
    QList<double> recorded;
    for (const TrendPoint &point : chart_->points)
        recorded.append(point.value);
    const std::optional<EnteredBaselineDoubt> doubt = entered_baseline_doubt(mean, sd, recorded);
    if (!doubt)
        return true;
    QStringList far;
    if (doubt->mean_far)
        far.append(SERIES_DOUBT_MEAN.arg(number_text(mean)));
    if (doubt->sd_far)
        far.append(SERIES_DOUBT_SD.arg(number_text(sd), russian_number(ENTERED_SD_FACTOR, 0)));
    const QString question = SERIES_BASELINE_DOUBT.arg(chart_name(*chart_), far.join(u"; "_s))
                                 .arg(doubt->recorded.values)
                                 .arg(number_text(doubt->lowest), number_text(doubt->highest),
                                      number_text(doubt->recorded.mean), number_text(doubt->recorded.sd));
    const bool yes = dialogs_.confirm(SERIES_BASELINE_DOUBT_TITLE, question);
    come_back();
    return yes;
}

void TrendWindow::show_point(std::optional<int> point)
{
    const QString text = point ? canvas_->point_text(*point) : QString();
    details_->setText(text.isEmpty() ? SERIES_DETAILS_HINT : text);
}

QString TrendWindow::proposed_path(const QString &suffix) const
{
    const Shown shown = chosen();
    const QString stem = plot_file_stem(shown.target) + u'_' + shown.control + u'_' + metric_id(shown.metric);
    return QDir(last_dir_.isEmpty() ? QDir::homePath() : last_dir_).filePath(stem + u'.' + suffix);
}

void TrendWindow::come_back()
{
    // The dialogs are the main window's, modal to it: when one closes, the
    // window system brings the main window to the front, over this one.
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

void TrendWindow::refuse_save(const QString &title, const QString &text)
{
    status_->clear();
    dialogs_.error(title, text);
    come_back();
}

void TrendWindow::save_image()
{
    if (!chart_)
        return;
    QString path =
        dialogs_.save_file(SERIES_SAVE_DIALOG_TITLE, proposed_path(u"png"_s), PLOT_SAVE_DIALOG_FILTER);
    come_back();
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty()) {
        path += u".png"_s;
        if (QFileInfo::exists(path))
            return refuse_save(PLOT_SAVE_ERROR_TITLE,
                               PLOT_SAVE_WOULD_REPLACE.arg(QDir::toNativeSeparators(path)));
    }
    const std::optional<ImageFormat> format = image_format_for_path(path);
    if (!format)
        return refuse_save(PLOT_SAVE_ERROR_TITLE,
                           PLOT_SAVE_UNKNOWN_FORMAT.arg(QDir::toNativeSeparators(path)));
    const Result<void> saved = save_trend_image(*chart_, path, *format);
    if (!saved)
        return refuse_save(PLOT_SAVE_ERROR_TITLE,
                           PLOT_SAVE_FAILED.arg(QDir::toNativeSeparators(path), saved.error().text));
    last_dir_ = QFileInfo(path).absolutePath();
    status_->setText(PLOT_SAVED.arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

void TrendWindow::save_csv()
{
    if (!chart_)
        return;
    QString path =
        dialogs_.save_file(SERIES_CSV_DIALOG_TITLE, proposed_path(u"csv"_s), SERIES_CSV_DIALOG_FILTER);
    come_back();
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty()) {
        path += u".csv"_s;
        if (QFileInfo::exists(path))
            return refuse_save(SERIES_CSV_ERROR_TITLE,
                               PLOT_SAVE_WOULD_REPLACE.arg(QDir::toNativeSeparators(path)));
    }
    const Result<void> written = write_file_atomically(path, trend_csv_bytes(*chart_));
    if (!written)
        return refuse_save(SERIES_CSV_ERROR_TITLE,
                           SERIES_CSV_FAILED.arg(QDir::toNativeSeparators(path), written.error().text));
    last_dir_ = QFileInfo(path).absolutePath();
    status_->setText(SERIES_CSV_SAVED.arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

} // namespace viloris
