#include "ui/results_window.h"

#include "qt_printers.h"
#include "scripted_dialogs.h"

#include "catalogue/assay_catalogue.h"
#include "genotyping/call_explanation.h"
#include "interpretation/interpretation.h"
#include "protocol/protocol_model.h"
#include "small_knowledge_base.h"
#include "ui/interpretation_page.h"
#include "ui/results_table_model.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::DialogCall;

const QString kDataDir = QStringLiteral(VILORIS_TEST_DATA_DIR);
const QString kSaveTitle = u"Сохранить результаты в CSV"_s;
const QString kSaveFilter = u"Файлы CSV (*.csv)"_s;
const QString kErrorTitle = u"Сохранение результатов в CSV"_s;
const QString kFailedColumn = u"SLCO1B1 T521C — не прошла КК"_s;
const QString kFailedReason =
    u"Мишень «SLCO1B1 T521C» не прошла контроль качества ПЦР: генотип не будет напечатан в протоколе."_s;

QString fixture(const QString &name)
{
    return kDataDir + u"/"_s + name;
}

RunOutcome loaded(const QString &name)
{
    return analyze_export(fixture(name));
}

QStringList tab_titles(const ResultsWindow &window)
{
    QStringList titles;
    for (int i = 0; i < window.tabs()->count(); ++i)
        titles.append(window.tabs()->tabText(i));
    return titles;
}

// What a table shows, heading row first, as the operator reads it.
QList<QStringList> shown_cells(const QAbstractItemModel &model)
{
    QList<QStringList> rows;
    QStringList heading;
    for (int c = 0; c < model.columnCount(); ++c)
        heading.append(model.headerData(c, Qt::Horizontal).toString());
    rows.append(heading);
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model.columnCount(); ++c)
            row.append(model.index(r, c).data().toString());
        rows.append(row);
    }
    return rows;
}

QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The results CSV that the command line writes for the export.
QByteArray cli_results_csv(const QString &export_path, const QString &csv_path)
{
    QProcess p;
    p.start(QStringLiteral(VILORIS_CLI_PATH), {u"analyze"_s, export_path, u"--results-csv"_s, csv_path});
    EXPECT_TRUE(p.waitForFinished(60000));
    return file_bytes(csv_path);
}

// The WCAG contrast ratio of two colours.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class ResultsWindowTest : public testing::Test {
protected:
    QString path(const QString &name) const { return dir_.filePath(name); }

    QList<DialogCall> errors() const
    {
        QList<DialogCall> found;
        for (const DialogCall &call : dialogs_.calls) {
            if (call.kind == u"error"_s)
                found.append(call);
        }
        return found;
    }

    QTemporaryDir dir_;
    test::ScriptedDialogs dialogs_;
    ResultsWindow window_{dialogs_};
};

TEST_F(ResultsWindowTest, OneTabPerLoadedSetInAWindowOfItsOwn)
{
    QWidget owner;
    ResultsWindow owned(dialogs_, &owner);
    EXPECT_TRUE(owned.isWindow());
    EXPECT_FALSE(owned.isModal());
    EXPECT_EQ(owned.windowTitle(), u"Результаты — ПО Вилорис"_s);

    owned.show_run(loaded(u"ui_pass.txt"_s), dir_.path());
    EXPECT_EQ(tab_titles(owned), (QStringList{u"CYP2C19"_s, u"SLCO"_s, u"Интерпретация"_s}));
    EXPECT_EQ(owned.filter_field()->placeholderText(), u"Фильтр по имени образца"_s);
    EXPECT_EQ(owned.copy_button()->text(), u"&Копировать"_s);
    EXPECT_EQ(owned.save_button()->text(), u"&Сохранить CSV…"_s);
    EXPECT_TRUE(owned.copy_button()->isEnabled());
    EXPECT_TRUE(owned.save_button()->isEnabled());
    EXPECT_FALSE(owned.legend()->isVisibleTo(&owned)) << "every target passed";
}

// For a run that passed, each table is the protocol's section: the same
// samples in the same order, the same cell texts, the targets by the
// protocol's names.
TEST_F(ResultsWindowTest, PassingTablesShowWhatTheProtocolPrints)
{
    for (const QString &name : {u"ui_pass.txt"_s, u"cli_partial.txt"_s}) {
        const RunOutcome outcome = loaded(name);
        window_.show_run(outcome, dir_.path());
        for (const ProtocolSection &section : protocol_sections(outcome.state)) {
            const int tab = int(tab_titles(window_).indexOf(section.research_set));
            ASSERT_GE(tab, 0) << section.research_set.toStdString();
            QList<QStringList> expected = {{u"Образец"_s}};
            for (const QString &target : section.targets)
                expected[0].append(targets_name_for_pdf_report().value(target));
            expected.append(section.rows);
            EXPECT_EQ(shown_cells(*window_.shown_rows(tab)), expected) << name.toStdString();
        }
    }
}

// cli_partial's SLCO1B1 T521C failed quality control (its NTC amplified):
// the protocol has no SLCO section, the view still shows the calls, marked.
TEST_F(ResultsWindowTest, TargetThatFailedQualityControlIsShownMarked)
{
    const RunOutcome outcome = loaded(u"cli_partial.txt"_s);
    window_.show_run(outcome, dir_.path());
    ASSERT_EQ(tab_titles(window_), (QStringList{u"CYP2C19"_s, u"SLCO"_s, u"Интерпретация"_s}));
    EXPECT_TRUE(window_.legend()->isVisibleTo(&window_));

    const QAbstractItemModel &slco = *window_.shown_rows(1);
    EXPECT_EQ(shown_cells(slco),
              (QList<QStringList>{
                  {u"Образец"_s, kFailedColumn}, {u"Petrov, P."_s, u"CC"_s}, {u"Иванов И.И."_s, u"TC"_s}}));
    const QModelIndex cell = slco.index(1, 1);
    EXPECT_TRUE(cell.data(Qt::FontRole).value<QFont>().italic());
    const QColor failed_background = cell.data(Qt::BackgroundRole).value<QBrush>().color();
    EXPECT_EQ(slco.index(0, 1).data(Qt::BackgroundRole).value<QBrush>().color(), failed_background)
        << "every cell of the column is greyed alike, whatever its call";
    EXPECT_GE(contrast(cell.data(Qt::ForegroundRole).value<QBrush>().color(), failed_background), 4.5);

    const QString explanation = cell.data(ResultsTableModel::ExplanationRole).toString();
    EXPECT_EQ(explanation, kFailedReason + u"\n\n"_s +
                               sample_target_explanation_text(explain_calls(outcome.state), u"Иванов И.И."_s,
                                                              u"SLCO1B1T521C"_s));
    EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().contains(u"не прошла контроль качества ПЦР"_s));
    EXPECT_EQ(slco.headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), kFailedReason);

    // The passing set's cells are neither italic nor grey.
    const QModelIndex passing = window_.shown_rows(0)->index(0, 1);
    EXPECT_FALSE(passing.data(Qt::FontRole).value<QFont>().italic());
    EXPECT_NE(passing.data(Qt::BackgroundRole).value<QBrush>().color(), failed_background);
    EXPECT_FALSE(
        passing.data(ResultsTableModel::ExplanationRole).toString().contains(u"контроль качества"_s));
}

// ui_fail: the only target failed, so the run did not pass; the calls are
// still there to see.
TEST_F(ResultsWindowTest, RunThatFailedQualityControlStillShowsItsCalls)
{
    window_.show_run(loaded(u"ui_fail.txt"_s), dir_.path());
    ASSERT_EQ(tab_titles(window_), (QStringList{u"CYP2C19"_s, u"Интерпретация"_s}));
    EXPECT_EQ(shown_cells(*window_.shown_rows(0)),
              (QList<QStringList>{{u"Образец"_s, u"CYP2C19*2 — не прошла КК"_s},
                                  {u"Иванова А.П."_s, u"*1/*2(GA)"_s},
                                  {u"Петров С.В."_s, u"*1/*1(GG)"_s}}));
    EXPECT_TRUE(window_.save_button()->isEnabled());
}

// Each call class has its own tint, and dark text stays readable on every
// one of them; a cell without a well is not tinted.
TEST(ResultsTableModelTest, CallClassesAreTintedReadablyAndApart)
{
    ResultsSection section{u"CYP2C19"_s, {{u"CYP2C19*2"_s, u"CYP2C19*2"_s, TARGET_SUCCESS, true}}, {}};
    const QList<std::optional<GenotypeCall>> classes = {GenotypeCall::Allele1, GenotypeCall::Heterozygote,
                                                        GenotypeCall::Allele2, GenotypeCall::NoCall,
                                                        std::nullopt};
    for (qsizetype i = 0; i < classes.size(); ++i)
        section.rows.append({u"S%1"_s.arg(i), {{u"text"_s, classes[i]}}});
    ResultsTableModel model(section, {});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    QList<QColor> tints;
    for (int r = 0; r < 4; ++r) {
        const QModelIndex cell = model.index(r, 1);
        const QColor background = cell.data(Qt::BackgroundRole).value<QBrush>().color();
        const QColor text = cell.data(Qt::ForegroundRole).value<QBrush>().color();
        EXPECT_GE(contrast(text, background), 7.0) << "row " << r;
        EXPECT_FALSE(tints.contains(background)) << "row " << r;
        tints.append(background);
    }
    EXPECT_FALSE(model.index(4, 1).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(model.index(4, 1).data(ResultsTableModel::ExplanationRole).toString(),
              u"Образец «S4» не исследовался по мишени «CYP2C19*2»."_s);
}

// A cell's tooltip is plain text: a name that looks like mark-up stays.
TEST(ResultsTableModelTest, TooltipShowsMarkUpLikeNamesAsWritten)
{
    const ResultsSection section{u"CYP2C19"_s,
                                 {{u"CYP2C19*2"_s, u"CYP2C19*2"_s, TARGET_SUCCESS, true}},
                                 {{u"<b>lab</b>"_s, {{u"x"_s, {}}}}}};
    ResultsTableModel model(section, {});
    const QString tip = model.index(0, 1).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains(u"&lt;b&gt;lab&lt;/b&gt;"_s)) << tip.toStdString();
}

TEST_F(ResultsWindowTest, FilterMatchesSampleNamesIgnoringCaseInEveryTable)
{
    window_.show_run(loaded(u"ui_pass.txt"_s), dir_.path());
    window_.filter_field()->setText(u"петр"_s);
    for (int tab = 0; tab < 2; ++tab) {
        const QSortFilterProxyModel *rows = window_.shown_rows(tab);
        ASSERT_EQ(rows->rowCount(), 1) << tab;
        EXPECT_EQ(rows->index(0, 0).data().toString(), u"Петров С.В."_s);
    }
    // A part from inside the name, in another case.
    window_.filter_field()->setText(u"А.П"_s);
    EXPECT_EQ(window_.shown_rows(1)->index(0, 0).data().toString(), u"Иванова А.П."_s);
    window_.filter_field()->setText(u"Сидоров"_s);
    EXPECT_EQ(window_.shown_rows(0)->rowCount(), 0);
    window_.filter_field()->clear();
    EXPECT_EQ(window_.shown_rows(0)->rowCount(), 2);

    // A new run starts unfiltered.
    window_.filter_field()->setText(u"петр"_s);
    window_.show_run(loaded(u"ui_pass.txt"_s), dir_.path());
    EXPECT_TRUE(window_.filter_field()->text().isEmpty());
    EXPECT_EQ(window_.shown_rows(1)->rowCount(), 2);
}

// Copy: the shown rows of the current table under its headings, a failed
// column's heading marked, a comma left as it is; Ctrl+C in the table does
// the same.
TEST_F(ResultsWindowTest, CopyPutsTheShownRowsOfTheCurrentTableOnTheClipboard)
{
    window_.show_run(loaded(u"cli_partial.txt"_s), dir_.path());
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    QTest::mouseClick(window_.copy_button(), Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), u"Образец\tCYP2C19*2\nPetrov, P.\t*1/*2(GA)\nИванов И.И.\t*1/*1(GG)\n"_s);
    EXPECT_EQ(window_.status_text(), u"Скопировано строк: 2"_s);

    window_.tabs()->setCurrentIndex(1);
    window_.filter_field()->setText(u"иванов"_s);
    clipboard->clear();
    QTest::keyClick(window_.table(1), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), u"Образец\t"_s + kFailedColumn + u"\nИванов И.И.\tTC\n"_s);
    EXPECT_EQ(window_.status_text(), u"Скопировано строк: 1"_s);
}

// Spreadsheets read a quoted field back as one cell.
TEST(ResultsCopyText, QuotesFieldsWithTabsBreaksOrQuotes)
{
    QStandardItemModel model(3, 2);
    model.setHorizontalHeaderLabels({u"Образец"_s, u"A\"B"_s});
    const QStringList names = {u"tab\there"_s, u"line\nbreak"_s, u"plain, comma"_s};
    for (int r = 0; r < 3; ++r) {
        model.setItem(r, 0, new QStandardItem(names[r]));
        model.setItem(r, 1, new QStandardItem(u"TT"_s));
    }
    EXPECT_EQ(tab_separated_text(model),
              u"Образец\t\"A\"\"B\"\n\"tab\there\"\tTT\n\"line\nbreak\"\tTT\nplain, comma\tTT\n"_s);
}

struct CsvCase {
    const char *name;
    QString fixture;
};
VILORIS_PRINT_CASE_NAME(CsvCase)

class ResultsWindowCsv : public testing::TestWithParam<CsvCase> {};

// The saved file is byte for byte what viloris-cli analyze --results-csv
// writes for the export, whatever the filter shows.
TEST_P(ResultsWindowCsv, SavesExactlyTheCommandLinesResultsCsv)
{
    QTemporaryDir dir;
    test::ScriptedDialogs dialogs;
    ResultsWindow window(dialogs);
    const QString export_path = fixture(GetParam().fixture);
    window.show_run(analyze_export(export_path), dir.path());
    window.filter_field()->setText(u"Иванов"_s);
    const QString saved = dir.filePath(u"window.csv"_s);
    dialogs.save_answers = {saved};
    QTest::mouseClick(window.save_button(), Qt::LeftButton);

    EXPECT_EQ(dialogs.calls, (QList<DialogCall>{{u"save"_s, kSaveTitle, dir.path(), kSaveFilter}}));
    const QByteArray expected = cli_results_csv(export_path, dir.filePath(u"cli.csv"_s));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(file_bytes(saved), expected);
    EXPECT_EQ(window.status_text(), u"Таблица сохранена: "_s + QDir::toNativeSeparators(saved));
}

INSTANTIATE_TEST_SUITE_P(Exports, ResultsWindowCsv,
                         testing::Values(
                             // Two passing sets.
                             CsvCase{"passing", u"ui_pass.txt"_s},
                             // One set passed, one failed: only the first is written;
                             // a name with a comma is quoted.
                             CsvCase{"partial", u"cli_partial.txt"_s},
                             // The run failed: the header only.
                             CsvCase{"failing", u"ui_fail.txt"_s}),
                         [](const testing::TestParamInfo<CsvCase> &row) {
                             return std::string(row.param.name);
                         });

TEST_F(ResultsWindowTest, NameWithoutExtensionGetsCsvAndTheNextDialogOpensWhereTheLastWent)
{
    window_.show_run(loaded(u"ui_pass.txt"_s), dir_.path());
    QDir(dir_.path()).mkdir(u"tables"_s);
    dialogs_.save_answers = {path(u"tables/run"_s), path(u"again.csv"_s)};
    window_.save_csv();
    window_.save_csv();
    EXPECT_EQ(dialogs_.calls, (QList<DialogCall>{{u"save"_s, kSaveTitle, dir_.path(), kSaveFilter},
                                                 {u"save"_s, kSaveTitle, path(u"tables"_s), kSaveFilter}}));
    EXPECT_TRUE(file_bytes(path(u"tables/run.csv"_s)).startsWith("\xEF\xBB\xBFresearch_set,sample"));
    EXPECT_FALSE(QFileInfo::exists(path(u"tables/run"_s)));
    EXPECT_TRUE(QFileInfo::exists(path(u"again.csv"_s)));
}

// Cancel writes nothing; a name without extension whose ".csv" file exists
// is refused, the file kept; a folder that does not exist fails with the
// path and the system's reason, and no file is left behind.
TEST_F(ResultsWindowTest, RefusalsCancelAndFailuresWriteNothingAndSaySo)
{
    window_.show_run(loaded(u"ui_pass.txt"_s), dir_.path());
    {
        QFile existing(path(u"kept.csv"_s));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
    }
    const QString missing = path(u"нет/results.csv"_s);
    dialogs_.save_answers = {QString(), path(u"kept"_s), missing};
    for (int i = 0; i < 3; ++i)
        window_.save_csv();

    const QList<DialogCall> boxes = errors();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0], (DialogCall{u"error"_s,
                                    kErrorTitle,
                                    u"Файл "_s + QDir::toNativeSeparators(path(u"kept.csv"_s)) +
                                        u" уже существует. Чтобы заменить его, выберите его имя вместе с "
                                        u"расширением."_s,
                                    {}}));
    EXPECT_EQ(boxes[1].title, kErrorTitle);
    const QString failed_start =
        u"Не удалось записать файл CSV\n"_s + QDir::toNativeSeparators(missing) + u"\n\n"_s;
    EXPECT_TRUE(boxes[1].detail.startsWith(failed_start)) << boxes[1].detail.toStdString();
    EXPECT_GT(boxes[1].detail.size(), failed_start.size()) << "the system's reason follows";

    EXPECT_EQ(file_bytes(path(u"kept.csv"_s)), QByteArray("kept"));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{u"kept.csv"_s});
    EXPECT_TRUE(window_.status_text().isEmpty()) << "nothing was saved";
}

// The load's notices and the names printed with codes stand at the top,
// each in its titled box, and only while the shown run has them.
TEST_F(ResultsWindowTest, NoticesAreShownOnlyForARunThatHasThem)
{
    window_.show_run(loaded(u"ui_pass.txt"_s), dir_.path());
    EXPECT_FALSE(window_.has_notices());
    EXPECT_FALSE(window_.notice_area()->isVisibleTo(&window_));
    EXPECT_FALSE(window_.names_area()->isVisibleTo(&window_));

    // Line 4 is one cell short; P\u00A002's name holds a no-break space.
    const QByteArray noticed = "Well,Fluor,Target,Sample,Cq,End RFU\n"
                               "A1,FAM,CYP2C19*2,PKO-1,24.8,3120\nA1,HEX,CYP2C19*2,PKO-1,,95\n"
                               "A9,FAM,CYP2C19*2,P-09\n"
                               "A2,FAM,CYP2C19*2,PKO-2,,60\nA2,HEX,CYP2C19*2,PKO-2,25.9,2870\n"
                               "A3,FAM,CYP2C19*2,PKO-3,25.1,1510\nA3,HEX,CYP2C19*2,PKO-3,26.0,1390\n"
                               "A4,FAM,CYP2C19*2,NTC,,12\nA4,HEX,CYP2C19*2,NTC,,9\n"
                               "A5,FAM,CYP2C19*2,P\xC2\xA0"
                               "02,25.4,1620\nA5,HEX,CYP2C19*2,P\xC2\xA0"
                               "02,26.2,1480\n"_ba;
    const RunOutcome outcome = analyze_export_bytes(u"run.csv"_s, noticed);
    ASSERT_EQ(outcome.notices.size(), 1);
    window_.show_run(outcome, dir_.path());
    EXPECT_TRUE(window_.has_notices());
    EXPECT_TRUE(window_.notice_area()->isVisibleTo(&window_));
    EXPECT_EQ(window_.notice_area()->title(), u"Замечания при загрузке файла данных"_s);
    EXPECT_EQ(window_.notice_text()->toPlainText(), notice_texts(outcome.notices).join(u'\n'));
    EXPECT_TRUE(window_.names_area()->isVisibleTo(&window_));
    EXPECT_EQ(window_.names_area()->title(),
              u"Имена, которые в протоколе будут напечатаны с кодами символов"_s);
    EXPECT_EQ(window_.names_text()->toPlainText(),
              u"Образец «P‹U+00A0›02»: символы U+00A0 невидимы или их нет в шрифте протокола, в протоколе "
              u"вместо них напечатаны их коды."_s);

    window_.show_run(loaded(u"cli_partial.txt"_s), dir_.path());
    EXPECT_FALSE(window_.has_notices());
    EXPECT_FALSE(window_.notice_area()->isVisibleTo(&window_));
    EXPECT_FALSE(window_.names_area()->isVisibleTo(&window_));
}

TEST_F(ResultsWindowTest, RunThatStoppedBeforeGenotypingHasNothingToCopyOrSave)
{
    window_.show_run(loaded(u"ui_pass.txt"_s), dir_.path());
    const RunOutcome stopped = loaded(u"cli_reader_stops.txt"_s);
    ASSERT_FALSE(run_was_genotyped(stopped.state));
    window_.show_run(stopped, dir_.path());

    EXPECT_EQ(window_.tabs()->count(), 0);
    EXPECT_FALSE(window_.tabs()->isVisibleTo(&window_));
    EXPECT_TRUE(window_.nothing_label()->isVisibleTo(&window_));
    EXPECT_EQ(window_.nothing_label()->text(),
              u"Нет результатов: загрузка файла данных не дошла до определения генотипов."_s);
    EXPECT_FALSE(window_.copy_button()->isEnabled());
    EXPECT_FALSE(window_.save_button()->isEnabled());
    EXPECT_FALSE(window_.filter_field()->isEnabled());
    EXPECT_FALSE(window_.filter_field()->isVisibleTo(&window_));
    EXPECT_FALSE(window_.details()->isVisibleTo(&window_));

    QGuiApplication::clipboard()->setText(u"before"_s);
    window_.copy_results();
    window_.save_csv();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s);
    EXPECT_TRUE(dialogs_.calls.isEmpty());
    EXPECT_TRUE(window_.status_text().isEmpty());
}

// Tab walks the window top to bottom; in the table the arrows move the
// current cell, and the details under it explain that cell.
TEST_F(ResultsWindowTest, KeyboardReachesEveryControlAndTheDetailsFollowTheCurrentCell)
{
    const RunOutcome outcome = loaded(u"ui_pass.txt"_s);
    window_.show_run(outcome, dir_.path());
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));

    const QList<QWidget *> stops = {window_.filter_field(), window_.tabs()->tabBar(), window_.table(0),
                                    window_.details(),      window_.copy_button(),    window_.save_button()};
    const QStringList names = {u"filter"_s, u"tab bar"_s, u"table"_s, u"details"_s, u"copy"_s, u"save"_s};
    window_.filter_field()->setFocus(Qt::TabFocusReason);
    QStringList walked;
    for (int i = 0; i < 7; ++i) {
        QWidget *focused = QApplication::focusWidget();
        walked.append(names.value(stops.indexOf(focused), u"other"_s));
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // The notice boxes are hidden without notices, so Tab passes them by.
    EXPECT_EQ(walked, names + QStringList{u"filter"_s});

    QTableView *table = window_.table(0);
    table->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(table->currentIndex().row(), 0);
    EXPECT_EQ(table->currentIndex().column(), 1);
    const CallExplanations explanations = explain_calls(outcome.state);
    EXPECT_EQ(window_.details()->toPlainText(),
              sample_target_explanation_text(explanations, u"Иванова А.П."_s, u"CYP2C19*2"_s));
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(window_.details()->toPlainText(),
              sample_target_explanation_text(explanations, u"Петров С.В."_s, u"CYP2C19*2"_s));
    QTest::keyClick(table, Qt::Key_Left);
    EXPECT_EQ(
        window_.details()->toPlainText(),
        u"Перейдите к ячейке с генотипом (стрелками или щелчком), чтобы увидеть здесь, как он определён."_s);

    // Another tab shows its own current cell.
    window_.tabs()->setCurrentIndex(1);
    EXPECT_EQ(window_.details()->toPlainText(),
              sample_target_explanation_text(explanations, u"Иванова А.П."_s, u"SLCO1B1T521C"_s));
}

// The tab of the shown set stays shown when the next run has it.
TEST_F(ResultsWindowTest, NextRunKeepsTheShownSet)
{
    window_.show_run(loaded(u"ui_pass.txt"_s), dir_.path());
    window_.tabs()->setCurrentIndex(1);
    window_.show_run(loaded(u"cli_partial.txt"_s), dir_.path());
    EXPECT_EQ(window_.tabs()->tabText(window_.tabs()->currentIndex()), u"SLCO"_s);
    window_.show_run(loaded(u"ui_fail.txt"_s), dir_.path());
    EXPECT_EQ(window_.tabs()->currentIndex(), 0);
}

// What a screen reader announces: each field, table and button by a Russian
// name, the columns by their headings and a cell with its sample and target.
TEST_F(ResultsWindowTest, EveryPartHasAnAccessibleName)
{
    window_.show_run(loaded(u"cli_partial.txt"_s), dir_.path());
    EXPECT_EQ(window_.filter_field()->accessibleName(), u"Фильтр по имени образца"_s);
    EXPECT_FALSE(window_.filter_field()->accessibleDescription().isEmpty());
    EXPECT_EQ(window_.tabs()->accessibleName(), u"Наборы исследований"_s);
    EXPECT_EQ(window_.table(0)->accessibleName(), u"Результаты набора CYP2C19"_s);
    EXPECT_FALSE(window_.table(0)->accessibleDescription().isEmpty());
    EXPECT_EQ(window_.details()->accessibleName(), u"Пояснение к текущей ячейке"_s);
    EXPECT_EQ(window_.copy_button()->accessibleName(), u"Копировать"_s);
    EXPECT_EQ(window_.save_button()->accessibleName(), u"Сохранить CSV…"_s);
    EXPECT_FALSE(window_.save_button()->accessibleDescription().isEmpty());
    EXPECT_EQ(window_.notice_text()->accessibleName(), u"Замечания при загрузке файла данных"_s);

    const QAbstractItemModel &slco = *window_.shown_rows(1);
    EXPECT_EQ(slco.index(1, 1).data(Qt::AccessibleTextRole).toString(),
              u"Иванов И.И., "_s + kFailedColumn + u": TC"_s);
    EXPECT_TRUE(slco.index(1, 1).data(Qt::AccessibleDescriptionRole).toString().startsWith(kFailedReason));
}

// The table's model and its filter keep the item-model contract through a
// run's lifetime.
TEST_F(ResultsWindowTest, ModelsKeepTheItemModelContract)
{
    window_.show_run(loaded(u"ui_pass.txt"_s), dir_.path());
    QSortFilterProxyModel *rows = window_.shown_rows(0);
    QAbstractItemModelTester source(rows->sourceModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester filtered(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    window_.filter_field()->setText(u"ива"_s);
    window_.filter_field()->setText(u"zzz"_s);
    window_.filter_field()->clear();
    EXPECT_EQ(rows->rowCount(), 2);
}

// The interpretation's tab, after the sets': each test sample of the run in
// a list, and the chosen one's genes with every part a doctor reads, as
// interpret_run made them; the filter narrows the list, the keyboard walks
// it, the copy command takes the chosen sample's text.
TEST_F(ResultsWindowTest, TheInterpretationTabShowsEverySampleGeneByGene)
{
    const RunOutcome outcome = loaded(u"ui_pass.txt"_s);
    window_.show_run(outcome, dir_.path());
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    const RunInterpretation expected = interpret_run(outcome.state);
    ASSERT_GE(expected.samples.size(), 2);

    const int tab = window_.interpretation_tab();
    ASSERT_EQ(tab, window_.tabs()->count() - 1);
    EXPECT_EQ(window_.tabs()->tabText(tab), u"Интерпретация"_s);
    window_.tabs()->setCurrentIndex(tab);
    InterpretationPage &page = *window_.interpretation();
    EXPECT_FALSE(window_.details()->isVisibleTo(&window_)) << "no cell to explain on this tab";
    EXPECT_EQ(page.source_line()->text(),
              u"Интерпретация по базе знаний %1 от %2, составлена программой для этой загрузки."_s.arg(
                  expected.knowledge_base, expected.knowledge_base_date));
    EXPECT_EQ(page.review_line()->text(), expected.method + u'\n' + expected.review);
    QStringList listed;
    for (int row = 0; row < page.samples()->count(); ++row)
        listed.append(page.samples()->item(row)->text());
    QStringList names;
    for (const SampleInterpretation &sample : expected.samples)
        names.append(sample.sample);
    EXPECT_EQ(listed, names);

    // Every part of every gene of each sample is in its text.
    const auto check_sample = [&](const SampleInterpretation &sample) {
        EXPECT_EQ(page.shown_sample(), sample.sample);
        const QString text = page.text()->toPlainText();
        EXPECT_TRUE(text.startsWith(sample.sample)) << text.toStdString();
        for (const GeneInterpretation &gene : sample.genes) {
            QStringList parts = {gene.gene, gene.phenotype, gene.phenotype_ru, gene.text};
            if (gene.diplotype)
                parts.append(*gene.diplotype);
            if (gene.reason)
                parts.append(*gene.reason);
            for (const TestedVariant &variant : gene.variants)
                parts += {variant.name, variant.rsid, variant.change, variant.call};
            for (const DrugImplication &drug : gene.drugs)
                parts += {drug.drug, drug.drug_ru, drug.text, drug.source};
            parts += gene.limitations;
            for (const QString &part : parts)
                EXPECT_TRUE(text.contains(part)) << sample.sample.toStdString() << ": " << part.toStdString();
        }
    };
    check_sample(expected.samples[0]);

    // The keyboard: Tab from the tab bar reaches the list, the arrows choose.
    window_.tabs()->tabBar()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window_.tabs()->tabBar(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page.samples());
    QTest::keyClick(page.samples(), Qt::Key_Down);
    check_sample(expected.samples[1]);
    QTest::keyClick(page.samples(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page.text());

    window_.copy_results();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page.text()->toPlainText());
    EXPECT_EQ(window_.status_text(),
              u"Скопирована интерпретация образца «%1»"_s.arg(expected.samples[1].sample));

    // The filter narrows the list as it does the tables.
    window_.filter_field()->setText(expected.samples[0].sample.left(3));
    EXPECT_TRUE(page.samples()->item(1)->isHidden());
    check_sample(expected.samples[0]);
    window_.filter_field()->clear();
    EXPECT_FALSE(page.samples()->item(1)->isHidden());

    EXPECT_EQ(page.samples()->accessibleName(), u"Образцы для интерпретации"_s);
    EXPECT_FALSE(page.samples()->accessibleDescription().isEmpty());
    EXPECT_EQ(page.text()->accessibleName(), u"Интерпретация выбранного образца"_s);
    EXPECT_FALSE(page.text()->accessibleDescription().isEmpty());
}

// A past run shows the interpretation stored with it, under the knowledge
// base it was made with, or says why it has none; the next run shows its own.
TEST_F(ResultsWindowTest, APastRunShowsItsStoredInterpretationOrWhyItHasNone)
{
    const RunOutcome outcome = loaded(u"ui_pass.txt"_s);
    window_.show_run(outcome, dir_.path());
    InterpretationPage &page = *window_.interpretation();
    const RunInterpretation stored =
        interpret_run(outcome.state, test::small_knowledge_base(u"0.9"_s, u"Old"_s, u"тогда"_s));
    window_.show_stored_interpretation(stored);
    EXPECT_EQ(page.source_line()->text(),
              u"Интерпретация, записанная в архив вместе с анализом: база знаний 0.9 от 2027-01-01."_s);
    EXPECT_TRUE(page.text()->toPlainText().contains(stored.samples[0].genes[0].text));

    const QString why =
        u"Анализ записан в архив до того, как архив стал хранить интерпретации: интерпретации того времени нет."_s;
    window_.show_no_interpretation(why);
    EXPECT_EQ(page.none_label()->text(), why);
    EXPECT_TRUE(page.none_label()->isVisibleTo(&page));
    EXPECT_FALSE(page.samples()->isVisibleTo(&page));
    EXPECT_TRUE(page.shown_text().isEmpty());

    // A run without test samples in the protocols says so.
    window_.show_run(loaded(u"ui_fail.txt"_s), dir_.path());
    EXPECT_TRUE(page.none_label()->isVisibleTo(&page));
    EXPECT_EQ(page.none_label()->text(),
              u"Исследуемых образцов для интерпретации нет: анализ не прошёл контроль качества или ни один "
              u"образец не попадает в протокол."_s);
}

} // namespace
} // namespace viloris
