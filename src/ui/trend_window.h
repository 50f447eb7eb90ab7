#pragma once

// The controls run after run, from the archive, in a window of its own: the
// Levey–Jennings chart of one target, control and metric, Westgard's rules
// it is judged by, the baseline in use and the laboratory's choice of it,
// and the chart saved as an image or as CSV. The chart is advice beside the
// run's own control checks: nothing here changes a call, a verdict or a
// protocol. The archive is the one the settings name, opened anew by each
// command; only setting a baseline writes to it.

#include "archive/run_archive.h"
#include "plot/plot_scene.h"
#include "trends/trend_chart.h"
#include "ui/dialogs.h"
#include "ui/scene_canvas.h"
#include "ui/window_texts.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace viloris {

class ArchiveWorker;

using Qt::Literals::StringLiterals::operator""_s;

inline const QString SERIES_WINDOW_TITLE = program_window_title(u"Контроль качества по сериям"_s);
inline const QString SERIES_TARGET_LABEL = u"&Мишень:"_s;
inline const QString SERIES_CONTROL_LABEL = u"&Контроль:"_s;
inline const QString SERIES_METRIC_LABEL = u"&Показатель:"_s;
inline const QString SERIES_FROM_LABEL = u"Анализы &с:"_s;
inline const QString SERIES_TO_LABEL = u"п&о:"_s;
inline const QString SERIES_SHOW_BUTTON = u"Показат&ь"_s;
inline const QString SERIES_DETAILS_HINT =
    u"Наведите указатель на точку, чтобы увидеть её анализ; щелчок оставляет его здесь. С клавиатуры: "
    u"перейдите на график клавишей Tab и выбирайте точки стрелками."_s;
inline const QString SERIES_RULES_TITLE = u"Правила &Вестгарда"_s;
inline const QStringList SERIES_RULE_COLUMNS = {u"Правило"_s, u"Что означает"_s, u"Вид"_s};
inline const QString SERIES_RULE_REJECTS = u"отбраковка"_s;
inline const QString SERIES_RULE_WARNS = u"предупреждение"_s;
inline const QString SERIES_SAVE_IMAGE_BUTTON = u"Сохранить &изображение…"_s;
inline const QString SERIES_SAVE_CSV_BUTTON = u"Сохранить CS&V…"_s;

// The baseline.
inline const QString SERIES_BASELINE_TITLE = u"&Базовые значения"_s;
// %1 how many runs.
inline const QString SERIES_BASELINE_FIRST_RUNS = u"П&ервые %1 принятых анализов"_s;
inline const QString SERIES_BASELINE_RANGE = u"Принятые анализы &за дни с:"_s;
inline const QString SERIES_BASELINE_RANGE_TO = u"по:"_s;
inline const QString SERIES_BASELINE_ENTERED = u"З&аданные лабораторией: среднее"_s;
inline const QString SERIES_BASELINE_SD = u"SD:"_s;
inline const QString SERIES_BASELINE_SET_BUTTON = u"&Установить"_s;
// What is in use. %1 how many runs (BASELINE_RUNS).
inline const QString SERIES_IN_USE_FIRST_RUNS = u"Сейчас: первые %1 принятых анализов"_s;
// %1 and %2 the first and last day.
inline const QString SERIES_IN_USE_RANGE = u"Сейчас: принятые анализы с %1 по %2"_s;
inline const QString SERIES_IN_USE_ENTERED = u"Сейчас: значения, заданные лабораторией"_s;
// %1 the mean, %2 the SD, %3 how many values they were taken from.
inline const QString SERIES_IN_USE_VALUES = u" — среднее %1, SD %2 (значений: %3)."_s;
inline const QString SERIES_IN_USE_ENTERED_VALUES = u" — среднее %1, SD %2."_s;
// %1 how many values there are, %2 how many are needed.
inline const QString SERIES_IN_USE_TOO_FEW = u" — значений пока %1 из %2: правила не применяются."_s;
inline const QString SERIES_IN_USE_NO_SPREAD = u" — разброс значений равен нулю: правила не применяются."_s;
inline const QString SERIES_BASELINE_SET = u"Базовые значения записаны в архив."_s;
inline const QString SERIES_BASELINE_NOT_SET = u"Базовые значения не записаны."_s;
// The question before entered values far from the recorded ones are set
// (entered_baseline_doubt). %1 what the chart is of, %2 what is far (the
// parts below, joined by "; "), %3 how many values are recorded, %4 and %5
// the lowest and highest, %6 their mean, %7 their SD.
inline const QString SERIES_BASELINE_DOUBT_TITLE = u"Проверка базовых значений"_s;
inline const QString SERIES_BASELINE_DOUBT =
    u"Заданные базовые значения (%1) далеки от значений, записанных в архиве: %2.\n\nЗаписано значений: "
    u"%3, от %4 до %5, среднее %6, SD %7.\n\nЗаписать заданные значения как базовые?"_s;
// %1 the mean entered.
inline const QString SERIES_DOUBT_MEAN = u"среднее %1 лежит далеко за пределами записанных значений"_s;
// %1 the SD entered, %2 the factor.
inline const QString SERIES_DOUBT_SD = u"SD %1 отличается от SD записанных значений более чем в %2 раза"_s;

// When there is no chart to show. %1 the reason (the archive's, or
// ARCHIVE_NOT_CREATED's).
inline const QString SERIES_NO_CHART = u"График не построен: %1"_s;

inline const QString SERIES_SAVE_DIALOG_TITLE = u"Сохранить график"_s;
inline const QString SERIES_CSV_DIALOG_TITLE = u"Сохранить значения графика в CSV"_s;
inline const QString SERIES_CSV_DIALOG_FILTER = u"Файлы CSV (*.csv)"_s;
inline const QString SERIES_CSV_ERROR_TITLE = u"Сохранение значений графика"_s;
// %1 the path, %2 the reason.
inline const QString SERIES_CSV_FAILED = u"Не удалось записать файл CSV\n%1\n\n%2"_s;
// %1 the path.
inline const QString SERIES_CSV_SAVED = u"Значения графика сохранены: %1"_s;

// For screen readers.
// %1 what the chart is of; without a chart the name alone.
inline const QString SERIES_ACCESSIBLE_CANVAS = u"График Леви — Дженнингса: %1"_s;
inline const QString SERIES_ACCESSIBLE_NO_CANVAS = u"График Леви — Дженнингса"_s;
inline const QString SERIES_ACCESSIBLE_TARGET = u"Мишень"_s;
inline const QString SERIES_ACCESSIBLE_CONTROL = u"Контрольный образец"_s;
inline const QString SERIES_ACCESSIBLE_METRIC = u"Показатель контроля"_s;
inline const QString SERIES_ACCESSIBLE_CANVAS_HELP =
    u"Точки — анализы по порядку записи. Стрелки вправо и вниз выбирают следующую точку, влево и вверх — "
    u"предыдущую, Home и End — первую и последнюю, Escape снимает выбор. Анализ выбранной точки "
    u"показывается под графиком."_s;
inline const QString SERIES_ACCESSIBLE_FROM = u"Показывать анализы, записанные не раньше даты"_s;
inline const QString SERIES_ACCESSIBLE_TO = u"Показывать анализы, записанные не позже даты"_s;
inline const QString SERIES_ACCESSIBLE_RANGE_FROM = u"Первый день базового периода"_s;
inline const QString SERIES_ACCESSIBLE_RANGE_TO = u"Последний день базового периода"_s;
inline const QString SERIES_ACCESSIBLE_DATE_HELP = u"Дата в формате ГГГГ-ММ-ДД"_s;
inline const QString SERIES_ACCESSIBLE_MEAN = u"Среднее, заданное лабораторией"_s;
inline const QString SERIES_ACCESSIBLE_SD = u"Стандартное отклонение, заданное лабораторией"_s;
inline const QString SERIES_ACCESSIBLE_NUMBER_HELP = u"Число; дробная часть — после запятой или точки"_s;
inline const QString SERIES_ACCESSIBLE_IN_USE = u"Базовые значения, по которым строится график"_s;
inline const QString SERIES_ACCESSIBLE_BASELINE_PROBLEM = u"Почему базовые значения не установлены"_s;
inline const QString SERIES_ACCESSIBLE_RULES = u"Правила Вестгарда, по которым проверяются точки"_s;
inline const QString SERIES_ACCESSIBLE_DETAILS = u"Анализ выбранной точки"_s;
inline const QString SERIES_ACCESSIBLE_STATUS = u"Строка состояния"_s;

// What the baseline in use is, in words: where it comes from, and its mean,
// SD and number of values, or why the rules are not applied with it.
QString baseline_in_use_text(const Baseline &baseline, const BaselineChoice &choice);

// A number as the laboratory reads it: four significant digits, a decimal
// comma, a typographic minus. number_field_text keeps every digit, for a
// field that is read back; number_of reads either, with a comma or a point,
// and a text that is no number as NaN, which set_baseline_choice refuses
// with its own reason.
QString number_text(double value);
QString number_field_text(double value);
double number_of(const QString &text);

// One chart, laid out anew whenever its size or chart changes. A tooltip
// over a point shows its marker's title (the run, its date, the value, the
// rules broken); a click there hands the point to on_point_chosen. With the
// keyboard focus the arrow keys step through the points, each ringed on the
// canvas; the ring is no part of the scene, so no saved image shows it.
class TrendCanvas final : public SceneCanvas {
public:
    explicit TrendCanvas(QWidget *parent = nullptr);

    void set_chart(TrendChartModel chart);
    const TrendChartModel &chart() const { return chart_; }
    // The hover text of a point of the chart; empty for one without a marker.
    QString point_text(int point);

    // An index into chart().points; absent when the choice was let go.
    std::function<void(std::optional<int>)> on_point_chosen;

protected:
    PlotScene make_scene(QSize size) override;
    QString hover_text(const QList<int> &points) override;
    void chosen(const QList<int> &points) override;

private:
    TrendChartModel chart_;
};

class TrendWindow final : public QWidget {
public:
    // A window of its own, not modal, even with a parent (which owns it).
    // The archive is the one the settings in `settings_file` name
    // (read_archive_settings). `dialogs` asks for file names and shows the
    // save errors; it must outlive the window.
    TrendWindow(Dialogs &dialogs, QString settings_file, QWidget *parent = nullptr);
    ~TrendWindow() override;

    // Whether a read or a write of the archive is still on its way: the
    // archive is used on a thread of the window's own, and the chart, the
    // form and the status line follow when it answers.
    bool archive_work_pending() const;

    // Selects a target by its canonical key; an unknown key changes nothing.
    void choose_target(const QString &target);

    // Reads the chart of the chosen target, control and metric, the points
    // kept to the dates given, and the baseline in use. An archive that is
    // not there or cannot be read, or a date that is not understood, is said
    // in place of the chart, and nothing can be saved or set. The baseline's form
    // shows the laboratory's choice whenever another chart is chosen or a
    // baseline was set, and keeps what was typed otherwise.
    void refresh();
    // The baseline the form chooses, set in the archive for the chosen
    // target, control and metric (set_baseline_choice, with who and when);
    // the chart is then read again. A refusal is said under the form, with
    // its reason, and changes nothing. Entered values far from the values
    // the chart holds (entered_baseline_doubt) are set only after a yes to
    // SERIES_BASELINE_DOUBT, which names the recorded values; a no writes
    // nothing.
    void set_baseline();
    // The chart as PNG, SVG or PDF by the chosen file's suffix, as the plot
    // window saves a plot: a name without a suffix gets ".png" unless a file
    // of that name exists, another suffix is refused.
    void save_image();
    // The chart's values as CSV (trend_csv_bytes: the bytes `viloris-cli
    // trend` writes); a name without a suffix gets ".csv".
    void save_csv();

    // The chart shown; absent while there is none.
    const std::optional<TrendChartModel> &chart() const { return chart_; }

    QLabel *where_label() const { return where_; }
    QComboBox *target_box() const { return target_; }
    QComboBox *control_box() const { return control_; }
    QComboBox *metric_box() const { return metric_; }
    QLineEdit *from_field() const { return from_; }
    QLineEdit *to_field() const { return to_; }
    TrendCanvas *canvas() const { return canvas_; }
    QLabel *no_chart_label() const { return no_chart_; }
    QLabel *details() const { return details_; }
    QLabel *baseline_in_use() const { return in_use_; }
    QRadioButton *first_runs_choice() const { return first_runs_; }
    QRadioButton *range_choice() const { return range_; }
    QRadioButton *entered_choice() const { return entered_; }
    QLineEdit *range_from_field() const { return range_from_; }
    QLineEdit *range_to_field() const { return range_to_; }
    QLineEdit *mean_field() const { return mean_; }
    QLineEdit *sd_field() const { return sd_; }
    QPushButton *set_button() const { return set_; }
    QLabel *baseline_problem() const { return baseline_problem_; }
    QTableWidget *rules_table() const { return rules_; }
    // The baseline's form and the rules, a tab each.
    QTabWidget *lower_tabs() const { return lower_; }
    QPushButton *image_button() const { return save_image_; }
    QPushButton *csv_button() const { return save_csv_; }
    QLabel *status_line() const { return status_; }

private:
    struct Shown {
        QString target;
        QString control;
        ControlMetric metric = ControlMetric::FamRfu;
        friend bool operator==(const Shown &, const Shown &) = default;
    };
    Shown chosen() const;
    // The archive the settings name, or why there is none to look at yet.
    Result<QString> archive_url() const;
    struct ChartAndChoice {
        TrendChartModel chart;
        BaselineChoice choice;
    };
    void show_chart(const Shown &shown, Result<ChartAndChoice> read);
    void show_no_chart(const QString &reason);
    void fill_baseline_form(const BaselineChoice &choice);
    void show_point(std::optional<int> point);
    void refuse_save(const QString &title, const QString &text);
    // Whether entered values may be set: a yes to the question when they
    // lie far from the chart's values; true when they do not.
    bool entered_values_confirmed(double mean, double sd);
    // Back in front after a dialog.
    void come_back();
    // The file name proposed for the chart: the target, control and metric.
    QString proposed_path(const QString &suffix) const;

    Dialogs &dialogs_;
    QString settings_file_;
    // Reads and writes the archive off the window's thread.
    std::unique_ptr<ArchiveWorker> reader_;
    // The latest chart asked for: an earlier answer is not shown over it.
    quint64 asked_chart_ = 0;
    std::optional<TrendChartModel> chart_;
    // The chart whose baseline the form shows.
    std::optional<Shown> form_of_;
    QString last_dir_;

    QLabel *where_ = nullptr;
    QComboBox *target_ = nullptr;
    QComboBox *control_ = nullptr;
    QComboBox *metric_ = nullptr;
    QLineEdit *from_ = nullptr;
    QLineEdit *to_ = nullptr;
    TrendCanvas *canvas_ = nullptr;
    QLabel *no_chart_ = nullptr;
    QLabel *details_ = nullptr;
    QLabel *in_use_ = nullptr;
    QWidget *baseline_page_ = nullptr;
    QButtonGroup *sources_ = nullptr;
    QRadioButton *first_runs_ = nullptr;
    QRadioButton *range_ = nullptr;
    QRadioButton *entered_ = nullptr;
    QLineEdit *range_from_ = nullptr;
    QLineEdit *range_to_ = nullptr;
    QLineEdit *mean_ = nullptr;
    QLineEdit *sd_ = nullptr;
    QPushButton *set_ = nullptr;
    QLabel *baseline_problem_ = nullptr;
    QTableWidget *rules_ = nullptr;
    QTabWidget *lower_ = nullptr;
    QPushButton *save_image_ = nullptr;
    QPushButton *save_csv_ = nullptr;
    QLabel *status_ = nullptr;
};

} // namespace viloris
