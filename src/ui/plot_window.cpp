#include "ui/plot_window.h"

#include "genotyping/call_explanation.h"
#include "plot/plot_image.h"
#include "plot/plot_painter.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace viloris {

PlotCanvas::PlotCanvas(PlotModel model, QWidget *parent)
    : QWidget(parent)
    , model_(std::move(model))
{
    setMinimumSize(SMALLEST_PLOT_SIZE);
}

void PlotCanvas::set_scale(AxisScale scale)
{
    if (scale == scale_)
        return;
    scale_ = scale;
    scene_.reset();
    update();
}

const PlotScene &PlotCanvas::scene()
{
    if (!scene_)
        scene_ = build_plot_scene(model_, size(), scale_, window_scene_style());
    return *scene_;
}

bool PlotCanvas::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const std::optional<int> point = point_at(scene(), help->pos());
    if (!point) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), point_details(model_.points[*point]).join(u'\n'), this);
    return true;
}

void PlotCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint_plot_scene(painter, scene());
}

void PlotCanvas::mousePressEvent(QMouseEvent *event)
{
    const std::optional<int> point = point_at(scene(), event->position());
    if (point && on_point_clicked)
        on_point_clicked(model_.points[*point]);
    QWidget::mousePressEvent(event);
}

void PlotCanvas::resizeEvent(QResizeEvent *event)
{
    scene_.reset();
    QWidget::resizeEvent(event);
}

PlotWindow::PlotWindow(Dialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , dialogs_(dialogs)
{
    setWindowTitle(PLOT_WINDOW_TITLE);
    resize(1000, 720);

    tabs_ = new QTabWidget(this);
    nothing_ = new QLabel(PLOT_NOTHING_TO_SHOW, this);
    nothing_->setAlignment(Qt::AlignCenter);
    log_scale_ = new QCheckBox(PLOT_LOG_SCALE, this);
    save_ = new QPushButton(PLOT_SAVE_BUTTON, this);
    details_ = new QLabel(PLOT_DETAILS_HINT, this);
    details_->setWordWrap(true);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details_->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto *controls = new QHBoxLayout;
    controls->addWidget(log_scale_);
    controls->addStretch();
    controls->addWidget(save_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(tabs_, 1);
    layout->addWidget(nothing_, 1);
    layout->addWidget(details_);

    connect(log_scale_, &QCheckBox::toggled, this, &PlotWindow::set_scale_of_all);
    connect(save_, &QPushButton::clicked, this, &PlotWindow::save_image);
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { details_->setText(PLOT_DETAILS_HINT); });

    show_run(RunState{}, u"./"_s);
}

PlotCanvas *PlotWindow::canvas(int index) const
{
    return static_cast<PlotCanvas *>(tabs_->widget(index));
}

void PlotWindow::show_run(const RunState &state, const QString &save_dir)
{
    const PlotCanvas *shown = tabs_->count() > 0 ? canvas(tabs_->currentIndex()) : nullptr;
    const QString shown_target = shown ? shown->model().target : QString();
    while (tabs_->count() > 0) {
        QWidget *page = tabs_->widget(0);
        tabs_->removeTab(0);
        delete page;
    }

    const AxisScale scale = log_scale_->isChecked() ? AxisScale::Logarithmic : AxisScale::Linear;
    for (PlotModel &model : build_plot_models(state)) {
        const QString title = model.title;
        auto *page = new PlotCanvas(std::move(model));
        page->set_scale(scale);
        page->on_point_clicked = [this](const PlotPoint &point) { show_details(point); };
        const int index = tabs_->addTab(page, title);
        if (page->model().target == shown_target)
            tabs_->setCurrentIndex(index);
    }

    const bool any = tabs_->count() > 0;
    tabs_->setVisible(any);
    nothing_->setVisible(!any);
    save_->setEnabled(any);
    log_scale_->setEnabled(any);
    details_->setText(PLOT_DETAILS_HINT);
    run_save_dir_ = save_dir;
}

void PlotWindow::set_scale_of_all(bool logarithmic)
{
    for (int i = 0; i < tabs_->count(); ++i)
        canvas(i)->set_scale(logarithmic ? AxisScale::Logarithmic : AxisScale::Linear);
}

void PlotWindow::show_details(const PlotPoint &point)
{
    details_->setText(point_details(point).join(u'\n'));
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
            return dialogs_.error(PLOT_SAVE_ERROR_TITLE,
                                  PLOT_SAVE_WOULD_REPLACE.arg(QDir::toNativeSeparators(path)));
    }
    const std::optional<ImageFormat> format = image_format_for_path(path);
    if (!format)
        return dialogs_.error(PLOT_SAVE_ERROR_TITLE,
                              PLOT_SAVE_UNKNOWN_FORMAT.arg(QDir::toNativeSeparators(path)));
    const Result<void> outcome = save_plot_image(shown->model(), path, *format, shown->scale());
    if (!outcome)
        return dialogs_.error(PLOT_SAVE_ERROR_TITLE,
                              PLOT_SAVE_FAILED.arg(QDir::toNativeSeparators(path), outcome.error().text));
    last_image_dir_ = QFileInfo(path).absolutePath();
}

} // namespace viloris
