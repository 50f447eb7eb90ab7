#pragma once

// The run archive in a window of its own: the runs recorded, by date, with
// filters; a past run opened read-only as it was shown then; a sample's
// every call across runs; the protocols issued from a run and whether a
// protocol file on disk is the one recorded; and where the archive is.
// Nothing here writes to the archive.

#include "analysis/run_outcome.h"
#include "archive/archive_settings.h"
#include "archive/run_archive.h"
#include "ui/dialogs.h"
#include "ui/window_texts.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

class ArchiveWorker;
class ControlTableWidget;
class PlotWindow;
class ResultsWindow;

inline const QString ARCHIVE_WINDOW_TITLE = program_window_title(u"Архив"_s);
// %1 the archive's path or URL.
inline const QString ARCHIVE_WHERE = u"Архив: %1"_s;
inline const QString ARCHIVE_TAB_RUNS = u"&Анализы"_s;
inline const QString ARCHIVE_TAB_HISTORY = u"&История образца"_s;
inline const QString ARCHIVE_FROM_LABEL = u"&С:"_s;
inline const QString ARCHIVE_TO_LABEL = u"&По:"_s;
inline const QString ARCHIVE_DATE_PLACEHOLDER = u"ГГГГ-ММ-ДД"_s;
inline const QString ARCHIVE_TARGET_LABEL = u"&Мишень:"_s;
inline const QString ARCHIVE_SAMPLE_LABEL = u"&Образец:"_s;
inline const QString ARCHIVE_FIND_BUTTON = u"&Найти"_s;
inline const QString ARCHIVE_OPEN_BUTTON = u"&Открыть анализ"_s;
inline const QString ARCHIVE_SETTINGS_BUTTON = u"Настройки &архива…"_s;
inline const QString ARCHIVE_PROTOCOLS_TITLE = u"Протоколы, выданные по анализу"_s;
inline const QString ARCHIVE_CHECK_BUTTON = u"&Проверить файл протокола"_s;
inline const QString ARCHIVE_HISTORY_LABEL = u"Имя &образца:"_s;
inline const QString ARCHIVE_HISTORY_BUTTON = u"&Показать"_s;
inline const QStringList ARCHIVE_RUN_COLUMNS = {
    u"№"_s,           u"Дата"_s, u"Файл данных"_s, u"Прибор"_s, u"Контроль качества"_s, u"Рабочее место"_s,
    u"Пользователь"_s};
inline const QStringList ARCHIVE_PROTOCOL_COLUMNS = {u"Дата"_s, u"Вид"_s, u"Файл"_s, u"Оператор"_s,
                                                     u"Дата исследования"_s};
inline const QStringList ARCHIVE_HISTORY_COLUMNS = {u"Дата"_s,  u"Анализ №"_s, u"Файл данных"_s, u"Мишень"_s,
                                                    u"Лунка"_s, u"Генотип"_s,  u"КК мишени"_s};
inline const QString ARCHIVE_ANY_TARGET = u"любая"_s;
// %1 and %2 the days as typed.
inline const QString ARCHIVE_DAYS_REVERSED =
    u"Дата «С» (%1) позже даты «По» (%2): анализов в таком промежутке быть не может. Поменяйте даты "
    u"местами."_s;
// %1 the text typed.
inline const QString ARCHIVE_UNKNOWN_TARGET =
    u"Мишени «%1» нет в панели: выберите её из списка или введите её название (например, F5 G1601A)."_s;
inline const QString ARCHIVE_NO_INSTRUMENT = u"—"_s;
inline const QString ARCHIVE_PROTOCOL_ALL = u"по всем образцам"_s;
inline const QString ARCHIVE_PROTOCOL_BY_SAMPLE = u"по каждому образцу"_s;
// The run's verdict, from its LAST_ERROR.
inline const QString VERDICT_PASSED = u"пройден"_s;
inline const QString VERDICT_PARTLY = u"пройден не по всем мишеням"_s;
inline const QString VERDICT_FAILED = u"не пройден"_s;
inline const QString VERDICT_NOT_READ = u"не прочитан"_s;
// %1 how many runs the filter shows.
inline const QString ARCHIVE_RUNS_FOUND = u"Найдено анализов: %1"_s;
inline const QString ARCHIVE_BAD_DATE = u"Дата «%1» не понята: введите её в виде ГГГГ-ММ-ДД."_s;
// %1 how many calls.
inline const QString ARCHIVE_HISTORY_FOUND = u"Найдено генотипов: %1"_s;
inline const QString ARCHIVE_CHECK_MATCHES = u"Файл протокола совпадает с записанным."_s;
inline const QString ARCHIVE_CHECK_CHANGED =
    u"Файл протокола изменён или другой: его SHA-256 не совпадает с записанным."_s;
inline const QString ARCHIVE_CHECK_MISSING = u"Файла протокола нет: %1"_s;
// %1 the archive's path.
inline const QString ARCHIVE_NOT_CREATED = u"Архив %1 ещё не создан: в него пока ничего не записано."_s;
inline const QString ARCHIVE_CHECK_CHOOSE = u"Выберите протокол в списке."_s;
inline const QString ARCHIVE_READING = u"Чтение архива…"_s;

// The view of one past run.
// %1 the export's file name, %2 the date it was recorded.
inline const QString ARCHIVED_RUN_NAME = u"Анализ из архива: %1, %2"_s;
inline const QString ARCHIVED_RUN_HEADING =
    u"Анализ из архива (только просмотр): файл %1, записан %2, рабочее место %3, пользователь %4."_s;
// %1 how many differences, %2 the first of them, one per line.
inline const QString ARCHIVED_RUN_DIFFERS =
    u"Внимание: повторный анализ сохранённого файла данных этой версией программы даёт не те результаты, "
    u"что записаны в архиве (различий: %1). Ниже показан повторный анализ.\n%2"_s;
inline const QString ARCHIVED_LABEL_SAMPLES = u"1.1. Данные об анализируемых образцах"_s;
inline const QString ARCHIVED_LABEL_CONTROLS = u"1.2. Анализ контрольных образцов"_s;
inline const QString ARCHIVED_LABEL_QC = u"1.3. Результат контроля качества ПЦР"_s;
inline const QString ARCHIVED_RUN_RESULTS_BUTTON = u"&Результаты анализа"_s;
inline const QString ARCHIVED_RUN_PLOT_BUTTON = u"&График"_s;

// The settings dialog.
inline const QString ARCHIVE_SETTINGS_TITLE = u"Настройки архива"_s;
inline const QString ARCHIVE_SETTINGS_LOCAL = u"Архив &этого компьютера: %1"_s;
inline const QString ARCHIVE_SETTINGS_SHARED = u"&Общий архив лаборатории:"_s;
inline const QString ARCHIVE_SETTINGS_URL_PLACEHOLDER =
    u"путь к файлу на сетевой папке или postgresql://пользователь@сервер:порт/база"_s;
inline const QString ARCHIVE_SETTINGS_NOTE =
    u"Новое место архива действует со следующей записи. Уже записанное остаётся в прежнем архиве."_s;
inline const QString ARCHIVE_SETTINGS_EMPTY_URL = u"Укажите, где общий архив лаборатории."_s;

// For screen readers.
inline const QString ARCHIVE_ACCESSIBLE_RUNS = u"Анализы в архиве"_s;
inline const QString ARCHIVE_ACCESSIBLE_RUNS_HELP =
    u"По строке на анализ, по дате записи. Enter открывает выбранный анализ."_s;
inline const QString ARCHIVE_ACCESSIBLE_FROM = u"Записан не раньше даты"_s;
inline const QString ARCHIVE_ACCESSIBLE_TO = u"Записан не позже даты"_s;
inline const QString ARCHIVE_ACCESSIBLE_DATE_HELP = u"Дата в формате ГГГГ-ММ-ДД; пусто — без ограничения"_s;
inline const QString ARCHIVE_ACCESSIBLE_TARGET = u"Мишень"_s;
inline const QString ARCHIVE_ACCESSIBLE_SAMPLE = u"Имя образца"_s;
inline const QString ARCHIVE_ACCESSIBLE_FILTER_HELP = u"Точное совпадение; пусто — любые"_s;
inline const QString ARCHIVE_ACCESSIBLE_TARGET_HELP =
    u"Выберите мишень из списка или введите её название или ключ; пусто — любая"_s;
inline const QString ARCHIVE_ACCESSIBLE_PROTOCOLS = u"Протоколы выбранного анализа"_s;
inline const QString ARCHIVE_ACCESSIBLE_CHECK_RESULT = u"Результат проверки файла протокола"_s;
inline const QString ARCHIVE_ACCESSIBLE_HISTORY = u"Генотипы образца во всех анализах"_s;
inline const QString ARCHIVE_ACCESSIBLE_STATUS = u"Строка состояния архива"_s;
inline const QString ARCHIVED_ACCESSIBLE_SAMPLES = u"Данные об анализируемых образцах, из архива"_s;
inline const QString ARCHIVED_ACCESSIBLE_QC = u"Результат контроля качества ПЦР, из архива"_s;
inline const QString ARCHIVED_ACCESSIBLE_DIFFERS = u"Расхождение с записанными результатами"_s;

// The days a filter's two fields give, both included; an empty field is no
// bound. A text that is no day (ARCHIVE_BAD_DATE) and a first day after the
// last (ARCHIVE_DAYS_REVERSED, which would find nothing) are refused.
struct DayRange {
    std::optional<QDate> from;
    std::optional<QDate> to;
};
Result<DayRange> typed_day_range(const QString &from, const QString &to);

// The canonical key of the target a filter's field names (target_named);
// absent for an empty field; ARCHIVE_UNKNOWN_TARGET for a name of no target.
Result<std::optional<QString>> typed_target(const QString &typed);

// The verdict of a run of `last_error` with `targets_not_passed` targets
// that did not pass: "пройден", "пройден не по всем мишеням", "не пройден"
// or "не прочитан".
QString run_verdict(int last_error, int targets_not_passed);

// One past run, read-only: the panes, the control table, the results and
// the plot of its export analysed again from the stored bytes under the
// stored name, and a prominent line when that analysis differs from the
// calls stored.
class ArchivedRunView final : public QWidget {
public:
    ArchivedRunView(Dialogs &dialogs, const StoredRun &run, QWidget *parent = nullptr);

    const RunOutcome &outcome() const { return outcome_; }
    QLabel *heading() const { return heading_; }
    QLabel *difference() const { return difference_; }
    QPlainTextEdit *samples_pane() const { return samples_; }
    QPlainTextEdit *qc_pane() const { return qc_; }
    ControlTableWidget *control_table() const { return table_; }
    void show_results();
    void show_plot();
    ResultsWindow *results_window() const { return results_; }
    PlotWindow *plot_window() const { return plot_; }

private:
    Dialogs &dialogs_;
    RunOutcome outcome_;
    // What the results view's interpretation tab shows for the run: what
    // the archive stored with it, or why there is none.
    std::optional<StoredInterpretation> stored_interpretation_;
    bool recorded_before_interpretations_ = false;
    // What the view shows, "Анализ из архива: file, time", for its title and
    // those of its results and plot.
    QString name_;
    QLabel *heading_ = nullptr;
    QLabel *difference_ = nullptr;
    QPlainTextEdit *samples_ = nullptr;
    QPlainTextEdit *qc_ = nullptr;
    ControlTableWidget *table_ = nullptr;
    ResultsWindow *results_ = nullptr;
    PlotWindow *plot_ = nullptr;
};

// Where the archive is: this computer's own, or one the laboratory shares.
class ArchiveSettingsDialog final : public QDialog {
public:
    ArchiveSettingsDialog(const QString &settings_file, QWidget *parent = nullptr);

    QCheckBox *shared_box() const { return shared_; }
    QLineEdit *url_field() const { return url_; }
    QLabel *problem() const { return problem_; }
    // The OK button's command: refuses a shared archive without a place,
    // else stores the settings and closes.
    void save();

private:
    QString settings_file_;
    QCheckBox *shared_ = nullptr;
    QLineEdit *url_ = nullptr;
    QLabel *problem_ = nullptr;
};

class ArchiveWindow final : public QWidget {
public:
    // A window of its own, not modal, even with a parent (which owns it).
    // The archive is the one the settings in `settings_file` name
    // (read_archive_settings), opened anew by each command, on a thread of
    // the window's own: each command asks, and its list is filled when the
    // archive answers.
    // `seen_heads_file`: where this workstation keeps the newest link it saw
    // of each archive (archive/seen_heads.h), compared at each list.
    ArchiveWindow(Dialogs &dialogs, QString settings_file, QString seen_heads_file,
                  QWidget *parent = nullptr);
    ~ArchiveWindow() override;

    // Lists the runs the filter admits, newest first; the protocols of the
    // selected one below. A chain that no longer holds the newest link this
    // workstation saw (seen_heads.h) is said first in the status line. The days are local days, as the list
    // shows the times. An archive that cannot be opened, a date that is not understood, a reversed pair of
    // dates or a target the panel does not have is said in the status line and lists nothing.
    void refresh();
    // The selected run in a view of its own; nothing without a selection.
    void open_selected_run();
    // Every call the name in the history field got, by target, each
    // target's calls in the order recorded, with whether the target passed
    // quality control in that run; a call the run's protocols left out is
    // greyed as the results view greys its column, with the reason.
    void show_history();
    // Whether the selected protocol's file is the one recorded.
    void check_selected_protocol();
    // The settings dialog, modal; the list follows the archive chosen.
    void edit_settings();

    QLineEdit *from_field() const { return from_; }
    QLineEdit *to_field() const { return to_; }
    // Editable: a target chosen from the list, or typed.
    QComboBox *target_box() const { return target_; }
    QLineEdit *sample_field() const { return sample_; }
    QTableWidget *runs_table() const { return runs_; }
    QTableWidget *protocols_table() const { return protocols_; }
    QPushButton *check_button() const { return check_; }
    QLabel *check_result() const { return check_result_; }
    QLineEdit *history_field() const { return history_name_; }
    QTableWidget *history_table() const { return history_; }
    QTabWidget *tabs() const { return tabs_; }
    QLabel *status_line() const { return status_; }
    QLabel *where_label() const { return where_; }
    // The view the last open_selected_run made.
    ArchivedRunView *run_view() const { return run_view_; }

    // Whether a look at the archive is still on its way: the archive is
    // read on a thread of its own, and the lists are filled when it answers.
    bool archive_work_pending() const;

private:
    // The archive the settings name, or why there is none to look at yet.
    Result<QString> archive_url() const;
    // The runs found, and, when the chain lost the newest link this
    // workstation saw, what that means.
    struct RunsRead {
        QList<RunSummary> runs;
        std::optional<Error> rewound;
    };
    void show_runs(const Result<RunsRead> &read);
    void show_protocols();
    std::optional<qint64> selected_run() const;

    Dialogs &dialogs_;
    QString settings_file_;
    QString seen_heads_file_;
    QLabel *where_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QLineEdit *from_ = nullptr;
    QLineEdit *to_ = nullptr;
    QComboBox *target_ = nullptr;
    QLineEdit *sample_ = nullptr;
    QTableWidget *runs_ = nullptr;
    QTableWidget *protocols_ = nullptr;
    QPushButton *check_ = nullptr;
    QLabel *check_result_ = nullptr;
    QLineEdit *history_name_ = nullptr;
    QTableWidget *history_ = nullptr;
    QLabel *status_ = nullptr;
    QList<StoredProtocol> shown_protocols_;
    ArchivedRunView *run_view_ = nullptr;
    // Reads the archive off the window's thread; a window of its own, so
    // that a look never waits behind the main window's records.
    std::unique_ptr<ArchiveWorker> reader_;
    // The latest question of each kind: an answer to an earlier one, which
    // a person has since replaced, is not shown.
    quint64 asked_runs_ = 0;
    quint64 asked_protocols_ = 0;
    quint64 asked_run_ = 0;
    quint64 asked_history_ = 0;
};

} // namespace viloris
