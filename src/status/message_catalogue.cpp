#include "status/message_catalogue.h"

#include <QList>

#include <initializer_list>

namespace viloris {

namespace {

const QString &file_analysed()
{
    static const QString text = u"Файл данных проанализирован.\n\n"_s;
    return text;
}

const QString &qc_not_passed()
{
    static const QString text =
        u"Контроль качества ПЦР не пройден.\nУбедитесь, что загружен верный файл.\n\n"_s;
    return text;
}

// Fills "{0}", "{1}" and "{}" in one pass, so that a field's own text is
// never read as a placeholder (a sample or file name may hold braces).
QString fill(const QString &templ, std::initializer_list<QString> fields)
{
    const QList<QString> values(fields);
    QString out;
    out.reserve(templ.size());
    qsizetype auto_index = 0;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        if (templ[i] == u'{' && i + 1 < templ.size()) {
            if (templ[i + 1] == u'}') {
                out += values.value(auto_index++);
                ++i;
                continue;
            }
            if (i + 2 < templ.size() && templ[i + 1].isDigit() && templ[i + 2] == u'}') {
                out += values.value(templ[i + 1].digitValue());
                i += 2;
                continue;
            }
        }
        out += templ[i];
    }
    return out;
}

void write(StatusPanes &panes, std::initializer_list<QString> samples, std::initializer_list<QString> qc)
{
    for (const QString &text : samples)
        panes.append(Pane::Samples, text);
    for (const QString &text : qc)
        panes.append(Pane::Qc, text);
}

void dispatch(const StatusEvent &e, StatusPanes &panes)
{
    switch (e.error) {
    case DATA_FILE_NAME_LOADED_INFO:
        write(panes, {fill(u"Загружен файл {0}\n\n"_s, {e.value})}, {});
        return;
    case DATAFILE_LOAD_ERROR:
        write(panes, {u"Ошибка чтения и/или разбора файла данных.\nНеверный формат файла данных.\n\n"_s},
              {qc_not_passed()});
        return;
    case DATA_FIELD_ERROR:
        write(panes,
              {fill(u"Неверно экспортированы данные или неверный формат файла. Отсутствуют данные по одному "
                    u"или нескольким обязательным полям: {0} .\n\n"_s,
                    {e.value}),
               file_analysed()},
              {qc_not_passed()});
        return;
    case WRONG_CQ_READED_ERROR:
    case WRONG_RFU_READED_ERROR:
    case WRONG_WELL_ID_READ_ERROR:
        write(panes,
              {u"Ошибка чтения и/или разбора файла данных.\nНеверно экспортированы данные, повторите экспорт "
               u"согласно инструкции по применению.\n\n"_s,
               file_analysed()},
              {qc_not_passed()});
        return;
    case TARGET_NAME_EMPTY_ERROR:
        write(
            panes,
            {u"Данные об анализируемых образцах внесены некорректно: внесите названия Мишеней в ПЦР-файле в "
             u"поле «Имя мишени» (Target Name) согласно инструкции по применению.\n\n"_s,
             file_analysed()},
            {qc_not_passed()});
        return;
    case NO_CHANNEL_FOUND_ERROR:
        write(panes,
              {u"Данные об анализируемых образцах внесены некорректно: укажите каналы флуоресценции FAM и "
               u"HEX в "
               u"ПЦР-файле согласно инструкции по применению.\n\n"_s,
               file_analysed()},
              {qc_not_passed()});
        return;
    case WRONG_TARGET_FOUND_ERROR:
        write(
            panes,
            {fill(u"Данные об анализируемых образцах внесены некорректно: в поле «Имя мишени» (Target Name) "
                  u"указано {0} по одному из каналов. Внесите названия Мишеней в ПЦР-файле согласно "
                  u"инструкции по применению.\n\n"_s,
                  {e.targets}),
             file_analysed()},
            {qc_not_passed()});
        return;
    case WELL_TARGET_DATA_ERROR:
        write(
            panes,
            {u"Данные об анализируемых образцах внесены некорректно: в поле «Имя мишени» (Target name) "
             u"указаны разные Мишени. Внесите названия Мишеней в ПЦР-файле в поле «Имя мишени» (Target name) "
             u"согласно инструкции по применению.\n\n"_s,
             file_analysed()},
            {qc_not_passed()});
        return;
    case SAMPLE_NAME_EMPTY_ERROR:
        write(
            panes,
            {fill(
                u"Данные об анализируемых образцах внесены некорректно: для {0} внесите названия "
                u"анализируемых образцов в ПЦР-файле в поле «Имя пробы» (Sample Name) согласно инструкции по "
                u"применению.\n\n"_s,
                {e.targets})},
            {});
        return;
    case QC_SAMPLE_TARGET_ABSENT_ERROR:
        write(
            panes,
            {fill(
                u"Данные о контрольном образце {0} внесены некорректно: внесите названия контрольных "
                u"образцов в ПЦР-файле в поле «Имя пробы» (Sample Name) по Мишени {1} согласно инструкции по "
                u"применению.\n\n"_s,
                {e.qc, e.target})},
            {});
        return;
    case QC_PKO_SAMPLE_TARGET_DATA_ERROR:
        write(panes,
              {fill(u"Контроль качества по Мишени {1} не пройден. Неверно определен генотип {0}.\n\n"_s,
                    {e.qc, e.target})},
              {});
        return;
    case QC_PKO_RANGE_SAMPLE_TARGET_DATA_ERROR:
        // A narrow no-break space stands between "по" and "Мишени" here.
        write(panes,
              {fill(u"Контроль качества по\u202FМишени {1} не пройден. Значения для {0} выходят за пределы "
                    u"допустимого диапазона.\n\n"_s,
                    {e.qc, e.target})},
              {});
        return;
    case QC_NTC_OKV_SAMPLE_TARGET_DATA_ERROR:
        write(panes,
              {fill(u"Контроль качества по Мишени {0} не пройден. Определен генотип у контрольного образца "
                    u"NTC.\n\n"_s,
                    {e.target})},
              {});
        return;
    case QC_SAMPLE_ALL_TARGET_ERROR:
        // The same sentence as elsewhere, but ending with one line break.
        write(panes, {}, {u"Контроль качества ПЦР не пройден.\nУбедитесь, что загружен верный файл.\n"_s});
        return;
    case QC_PARTIALLY_UNSUCCESS:
        write(panes, {}, {fill(u"Контроль качества ПЦР НЕ пройден по Мишеням: {}.\n\n"_s, {e.targets})});
        return;
    case QC_COMMON_SUCCESS:
        write(panes, {u"Файл данных проанализирован.\n"_s},
              {fill(u"Контроль качества ПЦР пройден по Мишеням: {}.\n\n"_s, {e.value})});
        return;
    default:
        Q_ASSERT_X(false, "output_error_message", "every code handed to the dispatcher has an entry");
        return;
    }
}

} // namespace

void output_error_message(const StatusEvent &event, StatusPanes &panes)
{
    panes.set_read_only(Pane::Samples, false);
    panes.set_read_only(Pane::Qc, false);
    dispatch(event, panes);
    panes.set_read_only(Pane::Samples, true);
    panes.set_read_only(Pane::Qc, true);
}

void clear_status_panes(StatusPanes &panes)
{
    for (const Pane pane : {Pane::Samples, Pane::Qc}) {
        panes.set_read_only(pane, false);
        panes.clear(pane);
        panes.set_read_only(pane, true);
    }
}

} // namespace viloris
