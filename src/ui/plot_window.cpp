#include "ui/plot_window.h"

#include "plot/plot_image.h"
#include "ui/accessible.h"
#include "ui/window_keys.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace viloris {

namespace {

// The details area shows about this many lines before it scrolls, so that
// the details of a crowded spot do not push the plot off the screen.
constexpr int DETAILS_VISIBLE_LINES = 9;

} // namespace

PlotCanvas::PlotCanvas(PlotModel model, QWidget *parent)
    : SceneCanvas(parent)
    , model_(std::move(model))
{
    setMinimumSize(SMALLEST_PLOT_SIZE);
    set_accessible(this, PLOT_ACCESSIBLE_CANVAS.arg(model_.title), PLOT_ACCESSIBLE_CANVAS_HELP);
}

void PlotCanvas::set_scale(AxisScale scale)
{
    if (scale == scale_)
        return;
    scale_ = scale;
    forget_scene();
}

PlotScene PlotCanvas::make_scene(QSize size)
{
    return build_plot_scene(model_, size, scale_, window_scene_style());
}

QString PlotCanvas::hover_text(const QList<int> &points)
{
    return points_details_text(model_, points);
}

void PlotCanvas::chosen(const QList<int> &points)
{
    // A screen reader reads the chosen point where the focus is.
    const std::optional<int> point = current_point();
    set_accessible(this, PLOT_ACCESSIBLE_CANVAS.arg(model_.title),
                   point ? points_details_text(model_, {*point}) : PLOT_ACCESSIBLE_CANVAS_HELP);
    if (on_points_chosen)
        on_points_chosen(points);
}

PlotWindow::PlotWindow(Dialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , dialogs_(dialogs)
{
    setWindowTitle(PLOT_WINDOW_TITLE);
    resize(1000, 760);
    add_close_keys(this);

    log_scale_ = new QCheckBox(PLOT_LOG_SCALE, this);
    save_ = new QPushButton(PLOT_SAVE_BUTTON, this);
    tabs_ = new QTabWidget(this);
    nothing_ = new QLabel(PLOT_NOTHING_TO_SHOW, this);
    nothing_->setAlignment(Qt::AlignCenter);
    details_ = new QLabel(PLOT_DETAILS_HINT);
    details_->setWordWrap(true);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    details_area_ = new QScrollArea(this);
    details_area_->setWidget(details_);
    details_area_->setWidgetResizable(true);
    details_area_->setFrameShape(QFrame::NoFrame);
    details_area_->setMaximumHeight(DETAILS_VISIBLE_LINES * details_->fontMetrics().lineSpacing());
    status_ = new QLabel(this);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for its line from the start, so that the plot does not jump when
    // a save fills it.
    status_->setMinimumHeight(status_->fontMetrics().lineSpacing());

    set_accessible(tabs_, PLOT_ACCESSIBLE_TABS, PLOT_ACCESSIBLE_TABS_HELP);
    set_accessible(log_scale_, PLOT_ACCESSIBLE_LOG_SCALE, PLOT_ACCESSIBLE_LOG_SCALE_HELP);
    set_accessible(save_, PLOT_ACCESSIBLE_SAVE, PLOT_ACCESSIBLE_SAVE_HELP);
    set_accessible(details_, PLOT_ACCESSIBLE_DETAILS);
    set_accessible(status_, PLOT_ACCESSIBLE_STATUS);

    auto *controls = new QHBoxLayout;
    controls->addWidget(log_scale_);
    controls->addStretch();
    controls->addWidget(save_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(tabs_, 1);
    layout->addWidget(nothing_, 1);
    layout->addWidget(details_area_);
    layout->addWidget(status_);

    connect(log_scale_, &QCheckBox::toggled, this, &PlotWindow::set_scale_of_all);
    connect(save_, &QPushButton::clicked, this, &PlotWindow::save_image);
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { details_->setText(PLOT_DETAILS_HINT); });

    show_run(RunOutcome{}, u"./"_s);
}

PlotCanvas *PlotWindow::canvas(int index) const
{
    return static_cast<PlotCanvas *>(tabs_->widget(index));
}

void PlotWindow::show_run(const RunOutcome &outcome, const QString &save_dir)
{
    const PlotCanvas *shown = tabs_->count() > 0 ? canvas(tabs_->currentIndex()) : nullptr;
    const QString shown_target = shown ? shown->model().target : QString();
    while (tabs_->count() > 0) {
        QWidget *page = tabs_->widget(0);
        tabs_->removeTab(0);
        delete page;
    }

    const AxisScale scale = log_scale_->isChecked() ? AxisScale::Logarithmic : AxisScale::Linear;
    // Tab goes from the switch to the button, the tabs, the shown plot and
    // its details, in the order they read.
    setTabOrder(log_scale_, save_);
    setTabOrder(save_, tabs_);
    QWidget *previous = tabs_;
    for (PlotModel &model : build_plot_models(outcome.state, outcome.explanations, outcome.analysed_at)) {
        const QString title = model.title;
        auto *page = new PlotCanvas(std::move(model));
        page->set_scale(scale);
        page->on_points_chosen = [this, page](const QList<int> &points) { show_details(*page, points); };
        const int index = tabs_->addTab(page, title);
        if (page->model().target == shown_target)
            tabs_->setCurrentIndex(index);
        setTabOrder(previous, page);
        previous = page;
    }
    setTabOrder(previous, details_area_);

    const bool any = tabs_->count() > 0;
    tabs_->setVisible(any);
    nothing_->setVisible(!any);
    save_->setEnabled(any);
    log_scale_->setEnabled(any);
    details_->setText(PLOT_DETAILS_HINT);
    status_->clear();
    run_save_dir_ = save_dir;
}

void PlotWindow::set_scale_of_all(bool logarithmic)
{
    for (int i = 0; i < tabs_->count(); ++i)
        canvas(i)->set_scale(logarithmic ? AxisScale::Logarithmic : AxisScale::Linear);
}

void PlotWindow::show_details(const PlotCanvas &canvas, const QList<int> &points)
{
    details_->setText(points.isEmpty() ? PLOT_DETAILS_HINT : points_details_text(canvas.model(), points));
}

void PlotWindow::refuse_save(const QString &text)
{
    status_->clear();
    dialogs_.error(PLOT_SAVE_ERROR_TITLE, text);
}

void PlotWindow::save_image()
{
    if (tabs_->count() == 0)
        return;
    const PlotCanvas *shown = canvas(tabs_->currentIndex());
    const QString folder = last_image_dir_.isEmpty() ? run_save_dir_ : last_image_dir_;
    const QString proposed = QDir(folder).filePath(plot_file_stem(shown->model().target) + u".png"_s);
    QString path = dialogs_.save_file(PLOT_SAVE_DIALOG_TITLE, proposed, PLOT_SAVE_DIALOG_FILTER);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty()) {
        path += u".png"_s;
        if (QFileInfo::exists(path))
            return refuse_save(PLOT_SAVE_WOULD_REPLACE.arg(QDir::toNativeSeparators(path)));
    }
    const std::optional<ImageFormat> format = image_format_for_path(path);
    if (!format)
        return refuse_save(PLOT_SAVE_UNKNOWN_FORMAT.arg(QDir::toNativeSeparators(path)));
    const Result<void> outcome = save_plot_image(shown->model(), path, *format, shown->scale());
    if (!outcome)
        return refuse_save(PLOT_SAVE_FAILED.arg(QDir::toNativeSeparators(path), outcome.error().text));
    last_image_dir_ = QFileInfo(path).absolutePath();
    status_->setText(PLOT_SAVED.arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

} // namespace viloris
