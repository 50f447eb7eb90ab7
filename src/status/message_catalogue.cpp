/*
 * Turns status events into the Russian texts of the two panes. A fixed table maps each event code
 * to a list of texts per pane, and each text names the event fields that fill its placeholders.
 * pane_texts walks the events in order and passes each to output_error_message, which looks up the
 * code, has filled insert the field values and appends the results to the panes. The table is
 * read-only once built, so the PaneTexts being extended is the only thing that changes between
 * events.
 */
#include "status/message_catalogue.h"

#include <QList>

#include <map>

namespace viloris {

namespace {

// A field of the event that a message text shows.
using EventField = QString StatusEvent::*;

// One text appended to a pane. Its placeholders %1 and %2 stand for the
// event's `fields`, in that order.
struct PaneText {
    // Carries its own trailing line breaks, since nothing is inserted between texts when they are
    // appended.
    QString text;
    // Must hold as many fields as the text has placeholders. The order follows the placeholder
    // numbers, not where they stand in the sentence.
    QList<EventField> fields;
};

// What an event code writes: texts for the samples pane, then for the QC pane.
struct MessageEntry {
    // An empty list leaves that pane as it was.
    QList<PaneText> samples;
    QList<PaneText> qc;
};

// Every code the stages report, with its texts.
const std::map<int, MessageEntry> &message_table()
{
    // Built once, on the first call, by a lambda that runs at once, so the texts shared by several
    // entries stay local to it.
    static const std::map<int, MessageEntry> table = [] {
        // Follows the specific error as a second samples text. DATAFILE_LOAD_ERROR leaves it out,
        // and QC_COMMON_SUCCESS has its own variant with a single line break.
        const PaneText analysed{u"Файл данных проанализирован.\n\n"_s, {}};
        const PaneText qc_not_passed{
            u"Контроль качества ПЦР не пройден.\nУбедитесь, что загружен верный файл.\n\n"_s, {}};
        // The three codes of an unreadable number or well id share one entry
        // and never show the well.
        const MessageEntry bad_export{
            {{u"Ошибка чтения и/или разбора файла данных.\nНеверно экспортированы данные, повторите "
              u"экспорт согласно инструкции по применению.\n\n"_s,
              {}},
             analysed},
            {qc_not_passed}};
        // Each code may stand here only once: the map keeps one entry per key and drops a
        // duplicate without an error.
        return std::map<int, MessageEntry>{
            {DATA_FILE_NAME_LOADED_INFO, {{{u"Загружен файл %1\n\n"_s, {&StatusEvent::value}}}, {}}},
            {DATAFILE_LOAD_ERROR,
             {{{u"Ошибка чтения и/или разбора файла данных.\nНеверный формат файла данных.\n\n"_s, {}}},
              {qc_not_passed}}},
            {DATA_FIELD_ERROR,
             {{{u"Неверно экспортированы данные или неверный формат файла. Отсутствуют данные по одному "
                u"или нескольким обязательным полям: %1 .\n\n"_s,
                {&StatusEvent::value}},
               analysed},
              {qc_not_passed}}},
            {WRONG_CQ_READED_ERROR, bad_export},
            {WRONG_RFU_READED_ERROR, bad_export},
            {WRONG_WELL_ID_READ_ERROR, bad_export},
            {TARGET_NAME_EMPTY_ERROR,
             {{{u"Данные об анализируемых образцах внесены некорректно: внесите названия Мишеней в "
                u"ПЦР-файле в поле «Имя мишени» (Target Name) согласно инструкции по применению.\n\n"_s,
                {}},
               analysed},
              {qc_not_passed}}},
            {NO_CHANNEL_FOUND_ERROR,
             {{{u"Данные об анализируемых образцах внесены некорректно: укажите каналы флуоресценции FAM "
                u"и HEX в ПЦР-файле согласно инструкции по применению.\n\n"_s,
                {}},
               analysed},
              {qc_not_passed}}},
            {WRONG_TARGET_FOUND_ERROR,
             {{{u"Данные об анализируемых образцах внесены некорректно: в поле «Имя мишени» (Target Name) "
                u"указано %1 по одному из каналов. Внесите названия Мишеней в ПЦР-файле согласно "
                u"инструкции по применению.\n\n"_s,
                {&StatusEvent::targets}},
               analysed},
              {qc_not_passed}}},
            {WELL_TARGET_DATA_ERROR,
             {{{u"Данные об анализируемых образцах внесены некорректно: в поле «Имя мишени» (Target name) "
                u"указаны разные Мишени. Внесите названия Мишеней в ПЦР-файле в поле «Имя мишени» (Target "
                u"name) согласно инструкции по применению.\n\n"_s,
                {}},
               analysed},
              {qc_not_passed}}},
            {SAMPLE_NAME_EMPTY_ERROR,
             {{{u"Данные об анализируемых образцах внесены некорректно: для %1 внесите названия "
                u"анализируемых образцов в ПЦР-файле в поле «Имя пробы» (Sample Name) согласно инструкции "
                u"по применению.\n\n"_s,
                {&StatusEvent::targets}}},
              {}}},
            {QC_SAMPLE_TARGET_ABSENT_ERROR,
             {{{u"Данные о контрольном образце %1 внесены некорректно: внесите названия контрольных "
                u"образцов в ПЦР-файле в поле «Имя пробы» (Sample Name) по Мишени %2 согласно инструкции "
                u"по применению.\n\n"_s,
                {&StatusEvent::qc, &StatusEvent::target}}},
              {}}},
            {QC_PKO_SAMPLE_TARGET_DATA_ERROR,
             {{{u"Контроль качества по Мишени %2 не пройден. Неверно определен генотип %1.\n\n"_s,
                {&StatusEvent::qc, &StatusEvent::target}}},
              {}}},
            // A narrow no-break space stands between "по" and "Мишени" here.
            {QC_PKO_RANGE_SAMPLE_TARGET_DATA_ERROR,
             {{{u"Контроль качества по\u202FМишени %2 не пройден. Значения для %1 выходят за пределы "
                u"допустимого диапазона.\n\n"_s,
                {&StatusEvent::qc, &StatusEvent::target}}},
              {}}},
            {QC_NTC_OKV_SAMPLE_TARGET_DATA_ERROR,
             {{{u"Контроль качества по Мишени %1 не пройден. Определен генотип у контрольного образца "
                u"NTC.\n\n"_s,
                {&StatusEvent::target}}},
              {}}},
            // The same sentence as elsewhere, but ending with one line break.
            {QC_SAMPLE_ALL_TARGET_ERROR,
             {{}, {{u"Контроль качества ПЦР не пройден.\nУбедитесь, что загружен верный файл.\n"_s, {}}}}},
            {QC_PARTIALLY_UNSUCCESS,
             {{}, {{u"Контроль качества ПЦР НЕ пройден по Мишеням: %1.\n\n"_s, {&StatusEvent::targets}}}}},
            {QC_COMMON_SUCCESS,
             {{{u"Файл данных проанализирован.\n"_s, {}}},
              {{u"Контроль качества ПЦР пройден по Мишеням: %1.\n\n"_s, {&StatusEvent::value}}}}},
        };
    }();
    return table;
}

// The text with its placeholders filled in one pass: a field that itself
// holds "%1" (a file or sample name may) is never read as a placeholder.
QString filled(const PaneText &pane_text, const StatusEvent &event)
{
    // fields[0] fills %1 and fields[1] fills %2. For QC_PKO_SAMPLE_TARGET_DATA_ERROR, with fields
    // qc and target, the sentence shows the target first because %2 comes before %1 in it.
    const QList<EventField> &fields = pane_text.fields;
    switch (fields.size()) {
    case 0:
        return pane_text.text;
    case 1:
        return pane_text.text.arg(event.*fields[0]);
    // Both values go into one arg call. Chained calls would search the first inserted value for
    // placeholders again.
    case 2:
        return pane_text.text.arg(event.*fields[0], event.*fields[1]);
    }
    // A text with three fields needs its own case above, as reaching this point is undefined
    // behaviour.
    Q_UNREACHABLE();
    return pane_text.text;
}

} // namespace

void output_error_message(const StatusEvent &event, PaneTexts &panes)
{
    const auto entry = message_table().find(event.error);
    // Stops a debug build on an unknown code. Where assertions are compiled out, the check below
    // returns with both panes unchanged.
    Q_ASSERT_X(entry != message_table().end(), "output_error_message",
               "every code handed to the catalogue has an entry");
    if (entry == message_table().end())
        return;
    // Texts are added after what the pane already holds. A DATA_FIELD_ERROR event, for example,
    // adds two texts to the samples pane, the missing fields and then the analysed line, and one
    // to the QC pane.
    for (const PaneText &text : entry->second.samples)
        panes.samples += filled(text, event);
    for (const PaneText &text : entry->second.qc)
        panes.qc += filled(text, event);
}

// Repeats are kept: two events whose entries both hold the failed-QC text put that text in the QC
// pane twice. An empty list gives two empty texts.
PaneTexts pane_texts(const QList<StatusEvent> &events)
{
    PaneTexts panes;
    for (const StatusEvent &event : events)
        output_error_message(event, panes);
    return panes;
}

} // namespace viloris
