#include "import/load_notice.h"

#include "import/data_row_reader.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace viloris {
inline void PrintTo(const LoadNotice &n, std::ostream *os)
{
    *os << notice_code(n.kind).toStdString() << " line " << n.line << " well \"" << n.well.toStdString()
        << "\" sample \"" << n.sample.toStdString() << "\" kept \"" << n.kept_sample.toStdString()
        << "\" dye " << n.dye.toStdString() << " target \"" << n.target.toStdString() << "\" cells "
        << n.cell_count << '/' << n.header_cell_count;
}
} // namespace viloris

namespace {

const QString kHeader = u"Well,Fluor,Target,Sample,Cq,End RFU\n"_s;           // line 1
const QString kWellA1 = u"A1,FAM,F2,S1,25.1,1000\nA1,HEX,F2,S1,26.2,900\n"_s; // lines 2, 3

LoadNotice short_row(qsizetype line, qsizetype cells, QString well, QString sample)
{
    return {.kind = LoadNoticeKind::RowCellCount,
            .line = line,
            .well = std::move(well),
            .sample = std::move(sample),
            .cell_count = cells,
            .header_cell_count = 6};
}
LoadNotice reused(qsizetype line, QString well, QString dye, QString sample, QString kept)
{
    return {.kind = LoadNoticeKind::WellReused,
            .line = line,
            .well = std::move(well),
            .sample = std::move(sample),
            .kept_sample = std::move(kept),
            .dye = std::move(dye)};
}
LoadNotice no_sample(qsizetype line, QString well, QString dye, QString target)
{
    return {.kind = LoadNoticeKind::SampleNameMissing,
            .line = line,
            .well = std::move(well),
            .dye = std::move(dye),
            .target = std::move(target)};
}
LoadNotice samples_differ(qsizetype line, QString well, QString hex_sample, QString fam_sample)
{
    return {.kind = LoadNoticeKind::WellSamplesDiffer,
            .line = line,
            .well = std::move(well),
            .sample = std::move(hex_sample),
            .kept_sample = std::move(fam_sample)};
}

struct NoticeCase {
    const char *name;
    QString text;
    QList<LoadNotice> notices;
    StatusCode event = SUCCESS;
};
VILORIS_PRINT_CASE_NAME(NoticeCase)

class ReaderNotices : public testing::TestWithParam<NoticeCase> {};

TEST_P(ReaderNotices, NameTheLineWellAndSample)
{
    const NoticeCase &c = GetParam();
    RunState state;
    ExportLines lines(c.text);
    const Result<ReaderOutcome> read = csv_dict_reader(lines, u',', state);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->event.error, c.event);
    EXPECT_EQ(read->notices, c.notices);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReaderNotices,
    testing::Values(
        // Nothing skipped, nothing to say.
        NoticeCase{"clean", kHeader + kWellA1, {}},
        // Blank lines (empty, white space, delimiters only) and a row of
        // another dye are no loss.
        NoticeCase{
            "blank_lines_and_rox", kHeader + u"\n  \n,,\n\t \n"_s + kWellA1 + u"A1,ROX,F2,S1,1,1\n\n"_s, {}},
        // A well whose rows stop after the Sample column: both skipped.
        NoticeCase{"short_rows",
                   kHeader + kWellA1 + u"A2,FAM,F2,S-07\nA2,HEX,F2,S-07\n"_s,
                   {short_row(4, 4, u"A2"_s, u"S-07"_s), short_row(5, 4, u"A2"_s, u"S-07"_s)}},
        // A lone CR inside a sample name ends the line: the row's two halves
        // have the wrong cell counts; the tail is no well.
        NoticeCase{"cr_inside_sample_name",
                   kHeader + kWellA1 + u"A2,FAM,F2,S-\r07,25,1\nA2,HEX,F2,S-\r07,26,1\n"_s,
                   {short_row(4, 4, u"A2"_s, u"S-"_s), short_row(5, 3, {}, {}),
                    short_row(6, 4, u"A2"_s, u"S-"_s), short_row(7, 3, {}, {})}},
        // A comma inside a name gives one cell too many; the sample as it
        // reads at the Sample column.
        NoticeCase{"comma_inside_sample_name",
                   kHeader + kWellA1 + u"A2,FAM,F2,Иванов, И.И.,25,1\n"_s,
                   {short_row(4, 7, u"A2"_s, u"Иванов"_s)}},
        // Line numbers count the lines before the header, and CR LF is one
        // line end.
        NoticeCase{"lines_before_the_header",
                   u"Run: 2026-12-01\r\nInstrument: CFX96\r\n\r\n"_s + kHeader + kWellA1 + u"A2,FAM\r\n"_s,
                   {short_row(7, 2, u"A2"_s, {})}},
        // A well id used again for another patient, both dyes: stored, never
        // genotyped.
        NoticeCase{"well_reused_for_both_dyes",
                   kHeader + kWellA1 + u"A1,FAM,F2,S-09,24,2000\nA1,HEX,F2,S-09,,100\n"_s,
                   {reused(4, u"A1"_s, u"FAM"_s, u"S-09"_s, u"S1"_s),
                    reused(5, u"A1"_s, u"HEX"_s, u"S-09"_s, u"S1"_s)}},
        // Only the HEX row repeated (same sample, a duplicated line).
        NoticeCase{"one_dye_repeated",
                   kHeader + kWellA1 + u"A1,hex,F2,S1,26.2,900\n"_s,
                   {reused(4, u"A1"_s, u"HEX"_s, u"S1"_s, u"S1"_s)}},
        // Both rows without a sample: no reading, event 14 names only the
        // target; each row is named here with its well.
        NoticeCase{"well_without_sample_names",
                   kHeader + kWellA1 + u"A2,FAM,F5,,25,1\nA2,HEX,F5, ,26,1\n"_s,
                   {no_sample(4, u"A2"_s, u"FAM"_s, u"F5 G1601A"_s),
                    no_sample(5, u"A2"_s, u"HEX"_s, u"F5 G1601A"_s)}},
        // The call goes to the FAM row's sample; the HEX row's is named.
        NoticeCase{
            "samples_differ_in_a_well",
            kHeader +
                u"A1,FAM,F2,S1,25.1,1000\nA2,FAM,F2,S2,25,1\nA1,HEX,F2,S-1,26.2,900\nA2,HEX,F2,S2,25,1\n"_s,
            {samples_differ(4, u"A1"_s, u"S-1"_s, u"S1"_s)}},
        // Control names are compared as stored: pko-1 is PKO-1.
        NoticeCase{"control_name_case_is_no_difference",
                   kHeader + u"A1,FAM,F2,pko-1,25,1\nA1,HEX,F2,PKO-1,25,1\n"_s,
                   {}},
        // A load that stops is reported by its event and goes no further:
        // no notice for the short row before the stop, no well compared.
        NoticeCase{"a_stop_gives_none",
                   kHeader + u"A2,FAM\nA1,FAM,F2,S1,25,1\nA1,HEX,F2,S2,25,1\nZ9,FAM,F2,S1,25,1\n"_s,
                   {},
                   WRONG_WELL_ID_READ_ERROR},
        // Likewise an end check that fails.
        NoticeCase{
            "failed_end_check_gives_none",
            kHeader + u"A3,FAM\nA1,FAM,F2,S1,25,1\nA1,HEX,F2,S2,25,1\nA2,FAM,F2,,25,1\nA2,FAM,F2,S1,25,1\n"_s,
            {},
            NO_CHANNEL_FOUND_ERROR}),
    [](const auto &p) { return std::string(p.param.name); });

struct TextCase {
    const char *name;
    LoadNotice notice;
    QString code;
    QString text;
};
VILORIS_PRINT_CASE_NAME(TextCase)

class NoticeTexts : public testing::TestWithParam<TextCase> {};

TEST_P(NoticeTexts, AreRussianWithNamesInGuillemets)
{
    const TextCase &c = GetParam();
    EXPECT_EQ(notice_code(c.notice.kind), c.code);
    EXPECT_EQ(notice_text(c.notice), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NoticeTexts,
    testing::Values(
        TextCase{"short_row", short_row(12, 4, u"A07"_s, u"S-07"_s), u"row_cell_count"_s,
                 u"Строка 12: 4 поля вместо 6 — строка пропущена, лунка «A07», образец «S-07»."_s},
        TextCase{"short_row_unknown_well_and_sample", short_row(3, 1, {}, {}), u"row_cell_count"_s,
                 u"Строка 3: 1 поле вместо 6 — строка пропущена."_s},
        // Russian counts: 5-20 and 11-14 take "полей", 21 "поле", 22 "поля".
        TextCase{"five_fields", short_row(3, 5, {}, {}), u"row_cell_count"_s,
                 u"Строка 3: 5 полей вместо 6 — строка пропущена."_s},
        TextCase{"eleven_fields", short_row(3, 11, {}, {}), u"row_cell_count"_s,
                 u"Строка 3: 11 полей вместо 6 — строка пропущена."_s},
        TextCase{"twelve_fields", short_row(3, 12, {}, {}), u"row_cell_count"_s,
                 u"Строка 3: 12 полей вместо 6 — строка пропущена."_s},
        TextCase{"twenty_one_fields", short_row(3, 21, {}, {}), u"row_cell_count"_s,
                 u"Строка 3: 21 поле вместо 6 — строка пропущена."_s},
        TextCase{"twenty_two_fields", short_row(3, 22, {}, {}), u"row_cell_count"_s,
                 u"Строка 3: 22 поля вместо 6 — строка пропущена."_s},
        TextCase{
            "well_reused", reused(20, u"A01"_s, u"FAM"_s, u"P-09"_s, u"P-01"_s), u"well_reused"_s,
            u"Строка 20: лунка «A01», канал FAM, уже занята образцом «P-01» — показания образца «P-09» не "
            u"используются."_s},
        TextCase{"sample_name_missing", no_sample(14, u"A07"_s, u"HEX"_s, u"F2 G97A"_s),
                 u"sample_name_missing"_s,
                 u"Строка 14: лунка «A07», канал HEX, мишень «F2 G97A» — нет имени образца, показания не "
                 u"сохранены."_s},
        TextCase{
            "samples_differ", samples_differ(15, u"A03"_s, u"P-04"_s, u"P-03"_s), u"well_samples_differ"_s,
            u"Строка 15: лунка «A03» — образец канала HEX «P-04» не совпадает с образцом канала FAM «P-03», "
            u"результат лунки отнесён к образцу «P-03»."_s},
        TextCase{"one_more", LoadNotice{.kind = LoadNoticeKind::MoreNotices, .count = 1}, u"more_notices"_s,
                 u"Ещё 1 замечание о строках файла не показано."_s},
        TextCase{"many_more", LoadNotice{.kind = LoadNoticeKind::MoreNotices, .count = 25}, u"more_notices"_s,
                 u"Ещё 25 замечаний о строках файла не показаны."_s},
        // A notice without a line starts with a capital letter.
        TextCase{"without_a_line", samples_differ(0, u"A03"_s, u"P-04"_s, u"P-03"_s),
                 u"well_samples_differ"_s,
                 u"Лунка «A03» — образец канала HEX «P-04» не совпадает с образцом канала FAM «P-03», "
                 u"результат лунки отнесён к образцу «P-03»."_s}),
    [](const auto &p) { return std::string(p.param.name); });

// A file of endless short lines keeps a bounded list: the first notices,
// then one that counts the rest.
TEST(ReaderNotices, KeepTheFirstAndCountTheRest)
{
    QString text = kHeader + kWellA1;
    for (qsizetype i = 0; i < MAX_ROW_NOTICES + 3; ++i)
        text += u"A2,FAM\n"_s;
    RunState state;
    ExportLines lines(text);
    const Result<ReaderOutcome> read = csv_dict_reader(lines, u',', state);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->notices.size(), MAX_ROW_NOTICES + 1);
    EXPECT_EQ(read->notices[MAX_ROW_NOTICES - 1], short_row(MAX_ROW_NOTICES + 3, 2, u"A2"_s, {}));
    EXPECT_EQ(read->notices.last(), (LoadNotice{.kind = LoadNoticeKind::MoreNotices, .count = 3}));
    EXPECT_EQ(notice_text(read->notices.last()), u"Ещё 3 замечания о строках файла не показаны."_s);
}

TEST(NoticeTexts, ListsTextsInOrder)
{
    const QList<LoadNotice> notices = {short_row(3, 1, {}, {}), reused(4, u"A1"_s, u"FAM"_s, u"B"_s, u"A"_s)};
    EXPECT_EQ(notice_texts(notices), (QStringList{notice_text(notices[0]), notice_text(notices[1])}));
    EXPECT_TRUE(notice_texts({}).isEmpty());
}

} // namespace
