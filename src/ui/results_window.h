#pragma once

// The test samples' genotypes of the loaded run in a window of their own,
// before anything is signed: what the load set aside, what the check against
// the archive found, one table per research
// set with every loaded target (those the protocol leaves out greyed and
// named so), after them the "Интерпретация" tab (interpretation_page.h), a
// filter by sample name over both, and the table copied to the clipboard or
// saved as the command line's results CSV.

#include "analysis/run_outcome.h"
#include "interpretation/interpretation.h"
#include "ui/dialogs.h"
#include "ui/window_texts.h"

#include <QString>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStatusBar;
class QTabWidget;
class QTableView;

namespace viloris {

class InterpretationPage;

inline const QString RESULTS_WINDOW_NAME = u"Результаты"_s;
inline const QString RESULTS_WINDOW_TITLE = program_window_title(RESULTS_WINDOW_NAME);
inline const QString RESULTS_NOTICES_TITLE = u"Замечания при загрузке файла данных"_s;
inline const QString RESULTS_FINDINGS_TITLE = u"Расхождения с архивом (не влияют на результаты и протокол)"_s;
inline const QString RESULTS_NAMES_TITLE = u"Имена, которые в протоколе будут напечатаны с кодами символов"_s;
inline const QString RESULTS_FILTER_LABEL = u"&Фильтр:"_s;
inline const QString RESULTS_FILTER_PLACEHOLDER = u"Фильтр по имени образца"_s;
inline const QString RESULTS_LEFT_OUT_LEGEND =
    u"Серым курсивом — мишени, которые не прошли контроль качества или загрузку: их генотипы не будут "
    u"напечатаны в протоколе."_s;
inline const QString RESULTS_VIEW_NOTHING_TO_SHOW =
    u"Нет результатов: загрузка файла данных не дошла до определения генотипов."_s;
inline const QString RESULTS_DETAILS_LABEL = u"&Пояснение к ячейке:"_s;
inline const QString RESULTS_DETAILS_HINT =
    u"Перейдите к ячейке с генотипом (стрелками или щелчком), чтобы увидеть здесь, как он определён."_s;
inline const QString RESULTS_COPY_BUTTON = u"&Копировать"_s;
inline const QString RESULTS_SAVE_BUTTON = u"&Сохранить CSV…"_s;
// %1 how many rows (the heading row not counted).
inline const QString RESULTS_COPIED = u"Скопировано строк: %1"_s;
// %1 the file's path.
inline const QString RESULTS_SAVED = u"Таблица сохранена: %1"_s;
inline const QString RESULTS_SAVE_DIALOG_TITLE = u"Сохранить результаты в CSV"_s;
inline const QString RESULTS_SAVE_DIALOG_FILTER = u"Файлы CSV (*.csv)"_s;
inline const QString RESULTS_SAVE_ERROR_TITLE = u"Сохранение результатов в CSV"_s;
// %1 the path with ".csv" added to a name chosen without an extension.
inline const QString RESULTS_SAVE_WOULD_REPLACE =
    u"Файл %1 уже существует. Чтобы заменить его, выберите его имя вместе с расширением."_s;
// %1 the path, %2 the reason.
inline const QString RESULTS_SAVE_FAILED = u"Не удалось записать файл CSV\n%1\n\n%2"_s;

// Names and descriptions for screen readers.
inline const QString RESULTS_ACCESSIBLE_NOTICES_HELP =
    u"Строки файла данных, пропущенные или не использованные, только для чтения"_s;
inline const QString RESULTS_ACCESSIBLE_FINDINGS_HELP =
    u"Исследуемые образцы с другим генотипом, чем в прежних анализах, и контрольные образцы, нарушившие "
    u"правила Вестгарда; только для чтения"_s;
inline const QString RESULTS_ACCESSIBLE_NAMES_HELP =
    u"Имена образцов с невидимыми символами или символами, которых нет в шрифте протокола, только для "
    u"чтения"_s;
inline const QString RESULTS_ACCESSIBLE_FILTER_HELP =
    u"Таблицы показывают только образцы, в имени которых есть этот текст; регистр букв не важен"_s;
inline const QString RESULTS_ACCESSIBLE_TABS = u"Наборы исследований"_s;
inline const QString RESULTS_ACCESSIBLE_TABS_HELP =
    u"Одна вкладка на каждый набор, последняя — интерпретация генотипов; Ctrl+Tab переходит к следующей "
    u"вкладке"_s;
// %1 the sample.
inline const QString RESULTS_INTERPRETATION_COPIED = u"Скопирована интерпретация образца «%1»"_s;
// %1 the research set.
inline const QString RESULTS_ACCESSIBLE_TABLE = u"Результаты набора %1"_s;
inline const QString RESULTS_ACCESSIBLE_TABLE_HELP =
    u"Строки — исследуемые образцы, столбцы — мишени. Стрелки переходят по ячейкам, пояснение к текущей "
    u"ячейке — под таблицей. Ctrl+C копирует показанные строки."_s;
inline const QString RESULTS_ACCESSIBLE_DETAILS = u"Пояснение к текущей ячейке"_s;
inline const QString RESULTS_ACCESSIBLE_DETAILS_HELP =
    u"Как определён генотип текущей ячейки таблицы, только для чтения"_s;
inline const QString RESULTS_ACCESSIBLE_COPY_HELP =
    u"Копирует показанные строки текущей таблицы с заголовками столбцов, через табуляцию. С клавиатуры: "
    u"Ctrl+C в таблице"_s;
inline const QString RESULTS_ACCESSIBLE_SAVE_HELP =
    u"Записывает в файл CSV генотипы всех исследуемых образцов по мишеням, прошедшим контроль качества, как "
    u"они будут напечатаны в протоколе"_s;
inline const QString RESULTS_ACCESSIBLE_STATUS = u"Строка состояния"_s;

class ResultsWindow final : public QWidget {
public:
    // A window of its own, not modal, even with a parent (which owns it).
    // `dialogs` asks for the CSV's file name and shows errors; it must
    // outlive the window.
    explicit ResultsWindow(Dialogs &dialogs, QWidget *parent = nullptr);

    // Replaces everything with the run of `outcome`: its notices, one tab
    // per loaded research set in protocol order (the tab of the same set
    // stays selected when the new run has it), an empty filter, an empty
    // status line, no findings. A run that was not genotyped (run_was_genotyped) shows
    // RESULTS_VIEW_NOTHING_TO_SHOW and has nothing to copy or save. The window
    // keeps what it shows: the run may change afterwards. `save_dir` is where
    // the first save dialog opens.
    //
    // The "Интерпретация" tab, last, shows interpret_run(outcome.state) for
    // a genotyped run; show_stored_interpretation and show_no_interpretation
    // replace it for a run from the archive.
    void show_run(const RunOutcome &outcome, const QString &save_dir);

    // The interpretation stored with a past run, in place of one made now.
    void show_stored_interpretation(const RunInterpretation &interpretation);
    // A text saying why a past run has no interpretation to show.
    void show_no_interpretation(const QString &why);

    // The load set something aside (notice_texts) or the protocols would
    // print a sample's name with codes (names_printed_with_codes; the
    // operator's name is not known here): the main window opens the view by
    // itself then.
    bool has_notices() const;

    // The findings of the run's check against the archive (finding_texts),
    // in a section of their own under the notices, shown only when there
    // are any; the next show_run empties it.
    void show_archive_findings(const QStringList &texts);
    bool has_archive_findings() const;

    // The copy command (the button, Ctrl+C in a table): the current table's
    // shown rows under its headings, tab-separated, to the clipboard; on
    // the interpretation's tab the chosen sample's interpretation as text.
    void copy_results();

    // The save command: exactly the file `viloris-cli analyze --results-csv`
    // writes for the export, whatever the filter shows. A name chosen
    // without an extension gets ".csv", unless a file of that name exists:
    // the file dialog asked about replacing the name without it, so the
    // existing file is left alone and the operator told. A failed write
    // leaves no file and names the file and the reason. The first dialog
    // opens in the save_dir given with the run, later ones where the last
    // CSV was saved.
    void save_csv();

    QGroupBox *notice_area() const { return notices_; }
    QPlainTextEdit *notice_text() const { return notice_text_; }
    QGroupBox *findings_area() const { return findings_; }
    QPlainTextEdit *findings_text() const { return findings_text_; }
    QGroupBox *names_area() const { return names_; }
    QPlainTextEdit *names_text() const { return names_text_; }
    QLineEdit *filter_field() const { return filter_; }
    QLabel *legend() const { return legend_; }
    QLabel *nothing_label() const { return nothing_; }
    QTabWidget *tabs() const { return tabs_; }
    // The interpretation's tab: its index (-1 when the run has none) and page.
    int interpretation_tab() const;
    InterpretationPage *interpretation() const { return interpretation_; }
    // The table of tab `index` (a research set's), and what it shows (the
    // filtered rows).
    QTableView *table(int index) const;
    QSortFilterProxyModel *shown_rows(int index) const;
    QPlainTextEdit *details() const { return details_; }
    QPushButton *copy_button() const { return copy_; }
    QPushButton *save_button() const { return save_; }
    QString status_text() const;

private:
    void clear_tabs();
    void apply_filter(const QString &text);
    void show_current_details();

    Dialogs &dialogs_;
    QGroupBox *notices_ = nullptr;
    QPlainTextEdit *notice_text_ = nullptr;
    QGroupBox *findings_ = nullptr;
    QPlainTextEdit *findings_text_ = nullptr;
    QGroupBox *names_ = nullptr;
    QPlainTextEdit *names_text_ = nullptr;
    QWidget *filter_row_ = nullptr;
    QLineEdit *filter_ = nullptr;
    QLabel *legend_ = nullptr;
    QLabel *nothing_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    InterpretationPage *interpretation_ = nullptr;
    int set_tabs_ = 0; // the research sets' tabs, before the interpretation's
    bool genotyped_ = false;
    QWidget *details_box_ = nullptr;
    QPlainTextEdit *details_ = nullptr;
    QPushButton *copy_ = nullptr;
    QPushButton *save_ = nullptr;
    QStatusBar *status_ = nullptr;
    // The results CSV of the shown run; empty when it was not genotyped.
    QString csv_;
    QString run_save_dir_;
    QString last_csv_dir_;
};

} // namespace viloris
