/*
 * Checks the exact texts that one StatusEvent adds to the samples and QC panes, and that several
 * events of one load add up in order. Each MessageCase pairs an event, built by ev() from a number
 * and optional strings, with the whole text expected in either pane. The parameterised test sends
 * that event through output_error_message into panes that already hold some text, then compares
 * both panes in full. The closing test hands a list of events to pane_texts instead and compares
 * the joined result.
 */
#include "status/message_catalogue.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// The tests keep their own copies of the texts: a typo in the catalogue must
// not be copied into the expectation.
const QString kAnalysed = u"Файл данных проанализирован.\n\n"_s;
// Ends with a blank line. The all_failed case shows the same two sentences with a single line
// break at the end, so it spells its text out and cannot use this constant.
const QString kQcFailed = u"Контроль качества ПЦР не пройден.\nУбедитесь, что загружен верный файл.\n\n"_s;
// Only the first paragraph of what these events write to the samples pane. The cases add kAnalysed
// behind it, because the same event also reports that the file was analysed.
const QString kBadExport =
    u"Ошибка чтения и/или разбора файла данных.\nНеверно экспортированы данные, повторите "
    u"экспорт согласно инструкции по применению.\n\n"_s;
const QString kChannels =
    u"Данные об анализируемых образцах внесены некорректно: укажите каналы флуоресценции FAM "
    u"и HEX в ПЦР-файле согласно инструкции по применению.\n\n"_s;

// Texts are compared whole, line breaks included. An empty samples or qc is an expectation too:
// the event must leave that pane untouched.
struct MessageCase {
    const char *name;
    StatusEvent event;
    // Holds only what the event adds; the test puts its own "before|" in front when comparing.
    QString samples;
    // The whole QC pane, which starts out empty in the test.
    QString qc;
};
VILORIS_PRINT_CASE_NAME(MessageCase)

class MessageCatalogue : public testing::TestWithParam<MessageCase> {};

TEST_P(MessageCatalogue, AppendsTheExactTextsToTheRightPanes)
{
    // The seed shows that texts are appended: for load_error the samples pane must read "before|"
    // followed by the message, and code that assigned the text would lose the seed.
    PaneTexts panes{u"before|"_s, {}};

    output_error_message(GetParam().event, panes);

    EXPECT_EQ(panes.samples, u"before|"_s + GetParam().samples);
    EXPECT_EQ(panes.qc, GetParam().qc);
}

// Builds an event from the fields a case needs; the others stay empty. Skipped fields are written
// as {}, so ev(16, {}, u"C3"_s) sets the well alone, and ev(49, {}, {}, u"\"A\""_s) sets the
// targets alone.
StatusEvent ev(int code, QString value = {}, QString well = {}, QString targets = {}, QString qc = {},
               QString target = {})
{
    // The five strings share one type and go in by position. Two of them swapped would still
    // compile and would show up only as a wrong text in a pane.
    return StatusEvent{StatusCode(code), value, well, targets, qc, target};
}

// The lambda makes each case's name part of the test name, so googletest needs the names to be
// unique, not empty and free of spaces and dots. The placeholder cases guard against chained
// QString::arg calls: once a target "%1" is inserted, the next call would fill that marker, being
// the lowest one left, and not the intended "%2".
INSTANTIATE_TEST_SUITE_P(
    Catalogue, MessageCatalogue,
    testing::Values(
        MessageCase{
            "file_loaded", ev(9, u"/data/run {1}.txt"_s), u"Загружен файл /data/run {1}.txt\n\n"_s, {}},
        // A field's own placeholders are text: a file name may hold "%1".
        MessageCase{"file_name_with_placeholders",
                    ev(9, u"/data/run %1 %2.txt"_s),
                    u"Загружен файл /data/run %1 %2.txt\n\n"_s,
                    {}},
        MessageCase{"load_error", ev(13),
                    u"Ошибка чтения и/или разбора файла данных.\nНеверный формат файла данных.\n\n"_s,
                    kQcFailed},
        // A space stands before the closing full stop.
        MessageCase{
            "no_header", ev(12, u"\"a\", \"b\""_s),
            u"Неверно экспортированы данные или неверный формат файла. Отсутствуют данные по одному или "
            u"нескольким обязательным полям: \"a\", \"b\" .\n\n"_s +
                kAnalysed,
            kQcFailed},
        // 1111, 1113 and 1114 share one entry and never show the well.
        MessageCase{"bad_cq", ev(1111, u"A1"_s), kBadExport + kAnalysed, kQcFailed},
        MessageCase{"bad_rfu", ev(1113, u"A1"_s), kBadExport + kAnalysed, kQcFailed},
        MessageCase{"bad_well", ev(1114, u"Z9"_s), kBadExport + kAnalysed, kQcFailed},
        MessageCase{
            "empty_target", ev(1115, u"A1"_s),
            u"Данные об анализируемых образцах внесены некорректно: внесите названия Мишеней в ПЦР-файле "
            u"в поле «Имя мишени» (Target Name) согласно инструкции по применению.\n\n"_s +
                kAnalysed,
            kQcFailed},
        // 1116 writes the same with and without a well.
        MessageCase{"no_channel", ev(1116), kChannels + kAnalysed, kQcFailed},
        MessageCase{"no_channel_well", ev(1116, {}, u"B7"_s), kChannels + kAnalysed, kQcFailed},
        MessageCase{
            "wrong_target", ev(1117, {}, {}, u"\"X\",\"Y\""_s),
            u"Данные об анализируемых образцах внесены некорректно: в поле «Имя мишени» (Target Name) "
            u"указано \"X\",\"Y\" по одному из каналов. Внесите названия Мишеней в ПЦР-файле согласно "
            u"инструкции по применению.\n\n"_s +
                kAnalysed,
            kQcFailed},
        MessageCase{
            "well_targets_differ", ev(16, {}, u"C3"_s),
            u"Данные об анализируемых образцах внесены некорректно: в поле «Имя мишени» (Target name) "
            u"указаны разные Мишени. Внесите названия Мишеней в ПЦР-файле в поле «Имя мишени» (Target "
            u"name) согласно инструкции по применению.\n\n"_s +
                kAnalysed,
            kQcFailed},
        MessageCase{
            "empty_sample",
            ev(14, {}, {}, u"\"CYP2C19*2\", \"F2 G97A\""_s),
            u"Данные об анализируемых образцах внесены некорректно: для \"CYP2C19*2\", \"F2 G97A\" внесите "
            u"названия анализируемых образцов в ПЦР-файле в поле «Имя пробы» (Sample Name) согласно "
            u"инструкции по применению.\n\n"_s,
            {}},
        MessageCase{
            "control_absent",
            ev(42, {}, {}, {}, u"\"PKO-1\", \"NTC\""_s, u"\"F2 G97A\""_s),
            u"Данные о контрольном образце \"PKO-1\", \"NTC\" внесены некорректно: внесите названия "
            u"контрольных образцов в ПЦР-файле в поле «Имя пробы» (Sample Name) по Мишени \"F2 G97A\" "
            u"согласно инструкции по применению.\n\n"_s,
            {}},
        MessageCase{"wrong_genotype",
                    ev(44, {}, {}, {}, u"\"PKO-1\""_s, u"\"CES1 c(-33)a\""_s),
                    u"Контроль качества по Мишени \"CES1 c(-33)a\" не пройден. Неверно определен генотип "
                    u"\"PKO-1\".\n\n"_s,
                    {}},
        // Two fields filled in one pass: the first field's "%2" is not taken
        // for the second placeholder, nor the second field's "%1" for the first.
        MessageCase{"wrong_genotype_fields_with_placeholders",
                    ev(44, {}, {}, {}, u"\"PKO-%2\""_s, u"\"%1\""_s),
                    u"Контроль качества по Мишени \"%1\" не пройден. Неверно определен генотип "
                    u"\"PKO-%2\".\n\n"_s,
                    {}},
        // A narrow no-break space between "по" and "Мишени".
        MessageCase{"out_of_range",
                    ev(50, {}, {}, {}, u"\"PKO-2\""_s, u"\"SLCO1B1 T521C\""_s),
                    u"Контроль качества по\u202FМишени \"SLCO1B1 T521C\" не пройден. Значения для \"PKO-2\" "
                    u"выходят за пределы допустимого диапазона.\n\n"_s,
                    {}},
        // The control name is not shown.
        MessageCase{"ntc_amplified",
                    ev(45, {}, {}, {}, u"\"NTC\""_s, u"\"CYP2C19*2\""_s),
                    u"Контроль качества по Мишени \"CYP2C19*2\" не пройден. Определен генотип у контрольного "
                    u"образца NTC.\n\n"_s,
                    {}},
        // One line break only, QC pane only.
        MessageCase{"all_failed",
                    ev(46),
                    {},
                    u"Контроль качества ПЦР не пройден.\nУбедитесь, что загружен верный файл.\n"_s},
        MessageCase{"partial",
                    ev(49, {}, {}, u"\"F2 G97A\""_s),
                    {},
                    u"Контроль качества ПЦР НЕ пройден по Мишеням: \"F2 G97A\".\n\n"_s},
        MessageCase{"success", ev(40, u"\"CYP2C19*2\", \"F5 G1601A\""_s), u"Файл данных проанализирован.\n"_s,
                    u"Контроль качества ПЦР пройден по Мишеням: \"CYP2C19*2\", \"F5 G1601A\".\n\n"_s}),
    [](const auto &p) { return std::string(p.param.name); });

// Order is kept within each pane, not across the two. Event 9 writes to the samples pane alone, 49
// to the QC pane alone and 40 to both, so the samples pane shows 9 then 40 and the QC pane 49 then
// 40.
TEST(MessageCatalogue, MessagesOfOneLoadBuildUpInTheirOrder)
{
    const PaneTexts panes = pane_texts({ev(9, u"f.txt"_s), ev(49, {}, {}, u"\"A\""_s), ev(40, u"\"B\""_s)});
    EXPECT_EQ(panes.samples, u"Загружен файл f.txt\n\nФайл данных проанализирован.\n"_s);
    EXPECT_EQ(panes.qc, u"Контроль качества ПЦР НЕ пройден по Мишеням: \"A\".\n\n"
                        u"Контроль качества ПЦР пройден по Мишеням: \"B\".\n\n"_s);
    // Without events nothing may be written, not even a line break.
    EXPECT_EQ(pane_texts({}), PaneTexts());
}

} // namespace
