#include "ui/control_table_widget.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_call.h"
#include "catalogue/genotype_vocabulary.h"
#include "qt_printers.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kSlco = u"SLCO1B1T521C"_s;
const QString kCyp2 = u"CYP2C19*2"_s;

// Every target has a width of its own: a missing key would give a column of
// no width.
TEST(ControlTableColumns, EveryTargetHasAWidth)
{
    EXPECT_EQ(columns_width_for_qc_table().size(), qc_table_columns_ordered_list().size());
    for (const QString &target : qc_table_columns_ordered_list())
        EXPECT_GT(columns_width_for_qc_table().value(target), 0) << target.toStdString();
}

// A run in which every control gave its expected call for each target.
RunState passed_run(const QStringList &targets)
{
    RunState state;
    for (const QString &target : targets) {
        state.target_set.insert(target);
        state.target_results_success_dict[target] = TARGET_SUCCESS;
        for (const QString &control : QC_LIST())
            state.total_qc_sample_dict[control][target] = {expected_control_call(control)};
    }
    state.LAST_ERROR = SUCCESS;
    return state;
}

QList<QStringList> cells(const QTreeWidget &table)
{
    QList<QStringList> rows;
    for (int r = 0; r < table.topLevelItemCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table.columnCount(); ++c)
            row.append(table.topLevelItem(r)->text(c));
        rows.append(row);
    }
    return rows;
}

// The table shown inside a host of the given width, as row 5 holds it.
struct Hosted {
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    ControlTableWidget *table = nullptr;

    Hosted(ControlTableWidget *t, int width)
        : table(t)
    {
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(table);
        host->resize(width, 400);
        host->show();
        QCoreApplication::processEvents();
    }
    void widen(int width)
    {
        host->resize(width, 400);
        QCoreApplication::processEvents();
    }
};

TEST(ControlTableWidgetTest, EmptyFormHasTheControlNamesAndAStretchingBlankColumn)
{
    Hosted hosted(make_empty_control_table(), 600);
    const ControlTableWidget &table = *hosted.table;

    const QList<QStringList> expected = {
        {u"Контрольный\nобразец"_s, u""_s},
        {u"\nPKO-1"_s, u""_s},
        {u"\nPKO-2"_s, u""_s},
        {u"\nPKO-3"_s, u""_s},
        {u"\nNTC"_s, u""_s},
    };
    EXPECT_EQ(cells(table), expected);
    EXPECT_EQ(table.columnWidth(0), 85);
    EXPECT_EQ(table.columnWidth(0) + table.columnWidth(1), table.viewport()->width());

    hosted.widen(900);
    EXPECT_EQ(table.columnWidth(0), 85);
    EXPECT_EQ(table.columnWidth(0) + table.columnWidth(1), table.viewport()->width())
        << "the blank column takes up the width the table gains";
}

TEST(ControlTableWidgetTest, FilledFormHasFixedTargetColumnsInColumnOrder)
{
    // The set lists SLCO first; the table must follow the column order.
    const RunState state = passed_run({kSlco, kCyp2});
    Hosted hosted(make_filled_control_table(state, explain_calls(state)), 600);
    const ControlTableWidget &table = *hosted.table;

    const QList<QStringList> expected = {
        {u"Контрольный\nобразец"_s, u"\nCYP2C19*2"_s, u"\nSLCO1B1 T521C"_s},
        {u"\nPKO-1"_s, u"\n*1/*1(GG)"_s, u"\nTT"_s},
        {u"\nPKO-2"_s, u"\n*2/*2(AA)"_s, u"\nCC"_s},
        {u"\nPKO-3"_s, u"\n*1/*2(GA)"_s, u"\nTC"_s},
        {u"\nNTC"_s, u"\n\u041D/\u041E"_s, u"\n\u041D/\u041E"_s},
    };
    EXPECT_EQ(cells(table), expected);
    EXPECT_EQ(table.columnCount(), 3);

    hosted.widen(1000);
    EXPECT_EQ(table.columnWidth(0), 90);
    EXPECT_EQ(table.columnWidth(1), 80);
    EXPECT_EQ(table.columnWidth(2), 100) << "the last column does not stretch; the rest stays blank";
}

// Hovering a control's cell shows that control's wells for the target with
// their explanations; a control without wells for the target shows nothing.
TEST(ControlTableWidgetTest, ControlCellsExplainTheirWellsOnHover)
{
    RunState state = passed_run({kCyp2, kSlco});
    const auto add = [&state](const QString &well, const QString &target, const QString &sample,
                              double fam_rfu, double hex_rfu) {
        state.d_fam[well].append(ChannelReading{target, sample, 25, fam_rfu});
        state.d_hex[well].append(ChannelReading{target, sample, 25, hex_rfu});
    };
    add(u"A01"_s, kCyp2, u"PKO-1"_s, 2481.6, 118.2);
    add(u"A02"_s, kCyp2, u"PKO-1"_s, 600, 150);
    add(u"A03"_s, kSlco, u"NTC"_s, 0, 0);
    state.d_res = {{u"A01"_s, {}}, {u"A02"_s, {}}, {u"A03"_s, {}}}; // genotyped
    Hosted hosted(make_filled_control_table(state, explain_calls(state)), 600);
    const ControlTableWidget &table = *hosted.table;

    const QString pko1_cyp2 = table.topLevelItem(1)->toolTip(1);
    EXPECT_TRUE(pko1_cyp2.startsWith(u"A01, PKO-1: RFU FAM 2481.6"_s)) << pko1_cyp2.toStdString();
    EXPECT_TRUE(pko1_cyp2.contains(u"\n\nA02, PKO-1: RFU FAM 600, RFU HEX 150"_s));
    EXPECT_TRUE(
        pko1_cyp2.contains(u"гомозигота по аллелю 1 — нет: RFU HEX 150 не меньше RFU FAM / 5 = 120"_s));
    // Rounded for people: 2481.6 / 5 is 496.32, which reads 496.3.
    EXPECT_TRUE(pko1_cyp2.contains(u"RFU HEX 118.2 меньше RFU FAM / 5 = 496.3, "_s))
        << pko1_cyp2.toStdString();
    EXPECT_TRUE(table.topLevelItem(4)->toolTip(2).startsWith(u"A03, NTC:"_s));
    EXPECT_TRUE(table.topLevelItem(2)->toolTip(1).isEmpty());
    EXPECT_TRUE(table.topLevelItem(1)->toolTip(0).isEmpty()) << "the label column explains nothing";
}

TEST(ControlTableWidgetTest, AllElevenTargetsTakeTheirWidthsFromTheTable)
{
    const QStringList all = {u"CYP2C19*2"_s, u"CYP2C19*3"_s, u"CYP2C19*17"_s,  u"CES1\u042133\u0410"_s,
                             u"F2G97A"_s,    u"F5G1601A"_s,  u"CYP2C9*2"_s,    u"CYP2C9*3"_s,
                             u"VKORC1*2"_s,  u"CYP4F2*3"_s,  u"SLCO1B1T521C"_s};
    const RunState run = passed_run(all);
    Hosted hosted(make_filled_control_table(run, explain_calls(run)), 980);
    const ControlTableWidget &table = *hosted.table;

    ASSERT_EQ(table.columnCount(), 12);
    const QList<int> widths = {90, 80, 80, 80, 80, 60, 70, 65, 65, 65, 65, 100};
    QList<int> shown;
    int targets_total = 0;
    for (int c = 0; c < table.columnCount(); ++c) {
        shown.append(table.columnWidth(c));
        targets_total += c ? table.columnWidth(c) : 0;
    }
    EXPECT_EQ(shown, widths);
    EXPECT_EQ(targets_total, 810);
    EXPECT_EQ(table.topLevelItem(0)->text(4), u"\nCES1 c(-33)a"_s);
}

TEST(ControlTableWidgetTest, RowsAreTwoTitleLinesHighAndSixRowsShow)
{
    Hosted hosted(make_empty_control_table(), 600);
    const ControlTableWidget &table = *hosted.table;
    const int row_height = 2 * QFontMetrics(QFont(u"helvetica"_s, 8, QFont::Bold)).lineSpacing();

    for (int r = 0; r < table.topLevelItemCount(); ++r)
        EXPECT_EQ(table.visualItemRect(table.topLevelItem(r)).height(), row_height) << "row " << r;
    EXPECT_EQ(table.viewport()->height(), 6 * row_height) << "five rows and one empty row below them";
    EXPECT_TRUE(table.isHeaderHidden());
}

TEST(ControlTableWidgetTest, TitleRowIsBoldEightPointAndValueRowsNineNormal)
{
    const RunState run = passed_run({kCyp2});
    Hosted hosted(make_filled_control_table(run, explain_calls(run)), 600);
    const ControlTableWidget &table = *hosted.table;

    for (int c = 0; c < table.columnCount(); ++c) {
        const QFont title = table.topLevelItem(0)->font(c);
        EXPECT_EQ(title.family(), u"helvetica"_s);
        EXPECT_EQ(title.pointSize(), 8);
        EXPECT_EQ(title.weight(), QFont::Bold);
        for (int r = 1; r < table.topLevelItemCount(); ++r) {
            const QFont value = table.topLevelItem(r)->font(c);
            EXPECT_EQ(value.pointSize(), 9) << "row " << r;
            EXPECT_EQ(value.weight(), QFont::Normal) << "row " << r;
        }
    }
}

TEST(ControlTableWidgetTest, ClicksSelectNothingAndEditNothing)
{
    const RunState run = passed_run({kCyp2});
    Hosted hosted(make_filled_control_table(run, explain_calls(run)), 600);
    ControlTableWidget &table = *hosted.table;
    QTreeWidgetItem *cell_row = table.topLevelItem(1);
    const QPoint cell = table.visualItemRect(cell_row).center() + QPoint(60, 0);

    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell);
    QTest::keyClick(table.viewport(), Qt::Key_F2);

    EXPECT_TRUE(table.selectedItems().isEmpty());
    EXPECT_EQ(table.findChildren<QLineEdit *>().size(), 0) << "no editor was opened";
    EXPECT_EQ(cell_row->text(1), u"\n*1/*1(GG)"_s);
}

} // namespace
} // namespace viloris
