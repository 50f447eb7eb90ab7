#pragma once

// The allelic-discrimination plots of the loaded run in a window of their
// own, beside the main window: one tab per plotted target in column order, a
// logarithmic-scale switch for all tabs, and the saving of the shown plot as
// a PNG, SVG or PDF file.

#include "catalogue/run_state.h"
#include "plot/plot_model.h"
#include "plot/plot_scene.h"
#include "ui/dialogs.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace viloris {

inline const QString PLOT_WINDOW_TITLE = u"График — ПО Вилорис"_s;
inline const QString PLOT_LOG_SCALE = u"Логарифмическая шкала"_s;
inline const QString PLOT_SAVE_BUTTON = u"Сохранить изображение"_s;
inline const QString PLOT_DETAILS_HINT = u"Наведите указатель на точку, чтобы увидеть её данные; щелчок "
                                         u"оставляет их здесь."_s;
inline const QString PLOT_NOTHING_TO_SHOW =
    u"Нет данных для графика: загрузка не дошла до генотипирования."_s;
inline const QString PLOT_SAVE_DIALOG_TITLE = u"Сохранить изображение"_s;
inline const QString PLOT_SAVE_DIALOG_FILTER =
    u"Изображение PNG (*.png);;Изображение SVG (*.svg);;Документ PDF (*.pdf)"_s;
inline const QString PLOT_SAVE_ERROR_TITLE = u"Сохранение изображения"_s;
// %1 the chosen path.
inline const QString PLOT_SAVE_UNKNOWN_FORMAT =
    u"Формат изображения задаётся расширением имени файла: .png, .svg или .pdf.\n%1"_s;
// %1 the path with ".png" added to a name chosen without an extension.
inline const QString PLOT_SAVE_WOULD_REPLACE =
    u"Файл %1 уже существует. Чтобы заменить его, выберите его имя вместе с расширением."_s;
// %1 the path, %2 the reason.
inline const QString PLOT_SAVE_FAILED = u"Не удалось записать файл изображения\n%1\n\n%2"_s;

// One target's plot, laid out anew whenever its size or scale changes.
// A tooltip over a point shows its details; a click on a point hands the
// point to on_point_clicked.
class PlotCanvas final : public QWidget {
public:
    explicit PlotCanvas(PlotModel model, QWidget *parent = nullptr);

    const PlotModel &model() const { return model_; }
    AxisScale scale() const { return scale_; }
    void set_scale(AxisScale scale);
    // The scene as painted at the canvas' present size.
    const PlotScene &scene();

    std::function<void(const PlotPoint &)> on_point_clicked;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    PlotModel model_;
    AxisScale scale_ = AxisScale::Linear;
    std::optional<PlotScene> scene_;
};

class PlotWindow final : public QWidget {
public:
    // A window of its own, not modal, even with a parent (which owns it).
    // `dialogs` asks for the image's file name and shows errors; it must
    // outlive the window.
    explicit PlotWindow(Dialogs &dialogs, QWidget *parent = nullptr);

    // Replaces the tabs with the plots of `state`, keeping the tab of the
    // same target selected when the new run has one and the scale switch as
    // it was. A run that was not genotyped (run_was_genotyped) shows
    // PLOT_NOTHING_TO_SHOW and cannot be saved. The window keeps copies: the
    // run may change afterwards. `save_dir` is where the first save dialog
    // opens.
    void show_run(const RunState &state, const QString &save_dir);

    // The save button's command, for the selected tab. A name chosen
    // without an extension gets ".png", unless a file of that name exists:
    // the file dialog asked about replacing the name without it, so the
    // existing file is left alone and the operator told. The format follows
    // the extension; any other extension is refused. The first dialog opens
    // in the save_dir given with the run, later ones where the last image was saved.
    void save_image();

    QTabWidget *tabs() const { return tabs_; }
    PlotCanvas *canvas(int index) const;
    QCheckBox *log_scale_box() const { return log_scale_; }
    QPushButton *save_button() const { return save_; }
    QLabel *details() const { return details_; }

private:
    void set_scale_of_all(bool logarithmic);
    void show_details(const PlotPoint &point);

    Dialogs &dialogs_;
    QTabWidget *tabs_ = nullptr;
    QLabel *nothing_ = nullptr;
    QCheckBox *log_scale_ = nullptr;
    QPushButton *save_ = nullptr;
    QLabel *details_ = nullptr;
    QString run_save_dir_;
    QString last_image_dir_;
};

} // namespace viloris
