// The command line and the window run one pipeline: for the same export the
// JSON of viloris-cli carries exactly the pane texts and control-table cells
// that the window shows.
#include "ui/main_window.h"

#include "qt_printers.h"
#include "scripted_dialogs.h"
#include "ui/control_table_widget.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

// The same path goes to both sides unchanged. The loaded-file message quotes it, so two spellings
// of one path would make the panes differ.
struct ParityCase {
    const char *name;
    QString path;
};
VILORIS_PRINT_CASE_NAME(ParityCase)

QString data(const char *file)
{
    // Does not look whether the file exists; the "missing" case depends on that.
    return QStringLiteral(VILORIS_TEST_DATA_DIR) + u'/' + QString::fromUtf8(file);
}

// Gives an empty object when the output is not a JSON object, which the caller's check for an
// empty result turns into a failure.
QJsonObject cli_json(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral(VILORIS_CLI_PATH), {u"analyze"_s, path, u"--json"_s});
    // Also false when the program could not be started. EXPECT is used because ASSERT works only
    // in functions that return void.
    EXPECT_TRUE(p.waitForFinished(60000));
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Brings the JSON table into the row form read from the widget. A missing table becomes an empty
// list and a cell that is not a string becomes empty text, so a malformed answer ends as a
// mismatch in the comparison.
QList<QStringList> json_table(const QJsonValue &value)
{
    QList<QStringList> rows;
    for (const QJsonValue &row : value.toArray()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells.append(cell.toString());
        rows.append(cells);
    }
    return rows;
}

class CliWindowParity : public ::testing::TestWithParam<ParityCase> {};

TEST_P(CliWindowParity, SamePanesAndSameTable)
{
    test::ScriptedDialogs dialogs;
    MainWindow window(QSize(1366, 768), &dialogs);
    window.show();
    // Queued before the command is triggered, because the window asks for its file while the
    // command runs.
    dialogs.open_answers.append(GetParam().path);
    for (QAction *action : window.menuBar()->actions()) {
        if (action->text() == u"Загрузить данные"_s)
            action->trigger();
    }
    QCoreApplication::processEvents();

    QList<QStringList> window_table;
    const auto tables = window.findChildren<ControlTableWidget *>();
    // ASSERT, since the loops below index tables[0].
    ASSERT_EQ(tables.size(), 1);
    for (int r = 0; r < tables[0]->topLevelItemCount(); ++r) {
        QStringList row;
        for (int c = 0; c < tables[0]->columnCount(); ++c)
            row.append(tables[0]->topLevelItem(r)->text(c));
        window_table.append(row);
    }

    const QJsonObject json = cli_json(GetParam().path);
    ASSERT_FALSE(json.isEmpty());
    EXPECT_EQ(json[u"samples_pane"_s].toString(),
              window.findChild<QPlainTextEdit *>(u"statusSamplesText"_s)->toPlainText());
    EXPECT_EQ(json[u"qc_pane"_s].toString(),
              window.findChild<QPlainTextEdit *>(u"statusQcText"_s)->toPlainText());
    EXPECT_EQ(json_table(json[u"control_table"_s]), window_table);
    EXPECT_EQ(json[u"last_error"_s].toInt(), window.outcome().state.LAST_ERROR);
    // An unreadable export shows the same box text in both.
    const bool box_shown = !dialogs.calls.isEmpty() && dialogs.calls.last().kind == u"error"_s;
    // A missing key is undefined in Qt, not null, so a load without an error box passes only if
    // the output carries io_error with an explicit null.
    EXPECT_EQ(json[u"io_error"_s].isNull(), !box_shown);
    if (box_shown) {
        EXPECT_EQ(json[u"io_error"_s].toString(), dialogs.calls.last().detail);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Exports, CliWindowParity,
    ::testing::Values(
        // A full pass, a partial pass, every target failing, a reader error
        // with an empty-sample message first, and a file that is not there.
        ParityCase{"passing", data("cli_passing.txt")}, ParityCase{"partial", data("cli_partial.txt")},
        ParityCase{"failing", data("cli_failing.txt")}, ParityCase{"english_cfx", data("cfx96_en_run.txt")},
        ParityCase{"russian_cfx", data("cfx96_ru_cp1251.txt")},
        ParityCase{"abi_7500", data("abi7500_run.csv")}, ParityCase{"missing", data("no-such-export.txt")}),
    [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace viloris
