#pragma once

// The allelic-discrimination plots of the loaded run in a window of their
// own, beside the main window: one tab per plotted target in column order, a
// logarithmic-scale switch for all tabs, and the saving of the shown plot as
// a PNG, SVG or PDF file. Everything in it can be reached from the keyboard.

#include "analysis/run_outcome.h"
#include "plot/plot_model.h"
#include "plot/plot_scene.h"
#include "ui/dialogs.h"
#include "ui/scene_canvas.h"
#include "ui/window_texts.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace viloris {

inline const QString PLOT_WINDOW_NAME = u"График"_s;
inline const QString PLOT_WINDOW_TITLE = program_window_title(PLOT_WINDOW_NAME);
// "&" marks the mnemonic: Alt+Л, Alt+И.
inline const QString PLOT_LOG_SCALE = u"&Логарифмическая шкала"_s;
inline const QString PLOT_SAVE_BUTTON = u"Сохранить &изображение"_s;
inline const QString PLOT_DETAILS_HINT = u"Наведите указатель на точку, чтобы увидеть её данные; щелчок "
                                         u"оставляет их здесь. С клавиатуры: перейдите на график клавишей "
                                         u"Tab и выбирайте точки стрелками."_s;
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
// The status line after a save; %1 the path as the system writes it.
inline const QString PLOT_SAVED = u"Изображение сохранено: %1"_s;

// For screen readers. %1 the target's display name.
inline const QString PLOT_ACCESSIBLE_CANVAS = u"График аллельной дискриминации: %1"_s;
inline const QString PLOT_ACCESSIBLE_CANVAS_HELP =
    u"Стрелки вправо и вниз выбирают следующую точку, влево и вверх — предыдущую, Home и End — первую "
    u"и последнюю, Escape снимает выбор. Данные выбранной точки показываются под графиком."_s;
inline const QString PLOT_ACCESSIBLE_TABS = u"Мишени"_s;
inline const QString PLOT_ACCESSIBLE_TABS_HELP =
    u"Один график на каждую Мишень; Ctrl+Tab переходит к следующей."_s;
inline const QString PLOT_ACCESSIBLE_LOG_SCALE = u"Логарифмическая шкала"_s;
inline const QString PLOT_ACCESSIBLE_LOG_SCALE_HELP = u"Обе оси всех графиков в логарифмическом масштабе."_s;
inline const QString PLOT_ACCESSIBLE_SAVE = u"Сохранить изображение"_s;
inline const QString PLOT_ACCESSIBLE_SAVE_HELP =
    u"Сохраняет показанный график в файл PNG, SVG или PDF с именем файла данных, результатом контроля "
    u"качества и временем анализа."_s;
inline const QString PLOT_ACCESSIBLE_DETAILS = u"Данные точки"_s;
inline const QString PLOT_ACCESSIBLE_STATUS = u"Строка состояния"_s;

// One target's plot, laid out anew whenever its size or scale changes.
// A tooltip over a spot shows the details of every point under it; a click
// there hands those points to on_points_chosen. With the keyboard focus the
// arrow keys step through the points in the order of their wells, each
// handed alone to on_points_chosen and ringed on the canvas; the ring is no
// part of the scene, so no saved image shows it.
class PlotCanvas final : public SceneCanvas {
public:
    explicit PlotCanvas(PlotModel model, QWidget *parent = nullptr);

    const PlotModel &model() const { return model_; }
    AxisScale scale() const { return scale_; }
    void set_scale(AxisScale scale);

    // Indices into model().points, the one on top first.
    std::function<void(const QList<int> &)> on_points_chosen;

protected:
    PlotScene make_scene(QSize size) override;
    QString hover_text(const QList<int> &points) override;
    void chosen(const QList<int> &points) override;

private:
    PlotModel model_;
    AxisScale scale_ = AxisScale::Linear;
};

class PlotWindow final : public QWidget {
public:
    // A window of its own, not modal, even with a parent (which owns it).
    // `dialogs` asks for the image's file name and shows errors; it must
    // outlive the window.
    explicit PlotWindow(Dialogs &dialogs, QWidget *parent = nullptr);

    // Replaces the tabs with the plots of `outcome`'s run, keeping the tab of
    // the same target selected when the new run has one and the scale
    // switch as it was. Each plot carries the caption of the run
    // (plot_caption: the export's file name, the target's verdict, the time
    // of the analysis). A run that was not genotyped (run_was_genotyped)
    // shows PLOT_NOTHING_TO_SHOW and cannot be saved. The window keeps
    // copies: the run may change afterwards. `save_dir` is where the first
    // save dialog opens. The status line is cleared.
    void show_run(const RunOutcome &outcome, const QString &save_dir);

    // The save button's command, for the selected tab. A name chosen
    // without an extension gets ".png", unless a file of that name exists:
    // the file dialog asked about replacing the name without it, so the
    // existing file is left alone and the operator told. The format follows
    // the extension; any other extension is refused. The first dialog opens
    // in the save_dir given with the run, later ones where the last image was
    // saved. A written image is named in the status line (PLOT_SAVED); a
    // refusal or a failure is shown in an error box and clears it.
    void save_image();

    QTabWidget *tabs() const { return tabs_; }
    PlotCanvas *canvas(int index) const;
    QCheckBox *log_scale_box() const { return log_scale_; }
    QPushButton *save_button() const { return save_; }
    QLabel *details() const { return details_; }
    QLabel *status_line() const { return status_; }

private:
    void set_scale_of_all(bool logarithmic);
    void show_details(const PlotCanvas &canvas, const QList<int> &points);
    void refuse_save(const QString &text);

    Dialogs &dialogs_;
    QTabWidget *tabs_ = nullptr;
    QLabel *nothing_ = nullptr;
    QCheckBox *log_scale_ = nullptr;
    QPushButton *save_ = nullptr;
    QScrollArea *details_area_ = nullptr;
    QLabel *details_ = nullptr;
    QLabel *status_ = nullptr;
    QString run_save_dir_;
    QString last_image_dir_;
};

} // namespace viloris
