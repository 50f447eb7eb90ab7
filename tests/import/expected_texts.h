#pragma once

// The pane texts that several import tests expect, kept here once and
// written out by hand: the tests never compare against the catalogue's own
// constants.

#include <QString>

namespace viloris::test {

using namespace Qt::Literals::StringLiterals;

inline const QString kLoadError =
    u"Ошибка чтения и/или разбора файла данных.\nНеверный формат файла данных.\n\n"_s;
inline const QString kQcFailed =
    u"Контроль качества ПЦР не пройден.\nУбедитесь, что загружен верный файл.\n\n"_s;
inline const QString kAnalysed = u"Файл данных проанализирован.\n\n"_s;
inline const QString kAnalysedEnd = u"Файл данных проанализирован.\n"_s;
inline const QString kBadExport =
    u"Ошибка чтения и/или разбора файла данных.\nНеверно экспортированы данные, повторите "
    u"экспорт согласно инструкции по применению.\n\n"_s;
inline const QString kChannels =
    u"Данные об анализируемых образцах внесены некорректно: укажите каналы флуоресценции FAM "
    u"и HEX в ПЦР-файле согласно инструкции по применению.\n\n"_s;
inline const QString kMissingFields =
    u"Неверно экспортированы данные или неверный формат файла. Отсутствуют данные по "
    u"одному или нескольким обязательным полям: \"Лунка\" (Well), \"Флуорофор\" "
    u"(Fluorophore/Reporter), \"Имя пробы\" (Sample Name), \"Имя мишени\" (Target Name), "
    u"\"Cq\"/\"Cт\", \"Конечные ОЕФ\" (End RFU) .\n\n"_s;

} // namespace viloris::test
