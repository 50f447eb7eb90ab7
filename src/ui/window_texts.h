#pragma once

// The fixed texts of the main window, its menu, its dialogs and the save
// commands' message boxes.

#include "platform/version.h"

#include <QString>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

inline const QString WINDOW_TITLE = u"ПО Вилорис"_s;
// The title of a window of its own: what it shows, then the program's name,
// once. A window that shows part of another names both in `what`.
inline QString program_window_title(const QString &what)
{
    return what + u" — "_s + WINDOW_TITLE;
}
// %1 the reason given by the font registration.
inline const QString FONTS_NOT_REGISTERED =
    u"Не удалось подключить шрифты протоколов. Программа будет закрыта.\n\n%1"_s;

// Font of the entry fields and the status panes.
inline const QString FONTTEXT = u"helvetica"_s;
inline constexpr int FONTTEXTSIZE = 10;

inline const QString version = VILORIS_VERSION.toString();
inline const QString version_date = u"2018-10-10"_s;

// Labels of the layout, top to bottom.
inline const QString LABEL_OPERATOR = u"Оператор : "_s;
inline const QString LABEL_DATE = u"Дата проведения исследования (ГГГГ-ММ-ДД): "_s;
inline const QString LABEL_SAMPLES = u"1. Контроль качества ПЦР\n1.1. Данные об анализируемых образцах"_s;
inline const QString LABEL_CONTROLS = u"1.2. Анализ контрольных образцов"_s;
inline const QString LABEL_QC = u"1.3. Результат контроля качества ПЦР"_s;
inline const QString LABEL_TEST_SAMPLES = u"2. Анализ исследуемых образцов"_s;
inline const QString BUTTON_BY_SAMPLE = u"Результаты по каждому образцу"_s;
inline const QString BUTTON_ALL = u"Результаты по всем образцам"_s;

// Menu bar.
inline const QString MENU_LOAD = u"Загрузить данные"_s;
inline const QString MENU_PLOT = u"График"_s;
inline const QString MENU_ABOUT = u"О программе"_s;
inline const QString MENU_EXIT = u"Выход"_s;
// The drop-down beside them holds every command with its shortcut, so that
// the keyboard reaches each and the shortcuts can be read off the menu.
inline const QString MENU_COMMANDS = u"&Действия"_s;
inline const QString MENU_ITEM_LOAD = u"&Загрузить данные…"_s;
inline const QString MENU_ITEM_RESULTS = u"&Результаты анализа…"_s;
inline const QString MENU_ITEM_PLOT = u"&График…"_s;
inline const QString MENU_ITEM_ARCHIVE = u"&Архив…"_s;
inline const QString MENU_ITEM_TRENDS = u"&Контроль качества по сериям…"_s;
inline const QString MENU_ITEM_SAVE_ALL = u"Сохранить результаты по &всем образцам…"_s;
inline const QString MENU_ITEM_SAVE_BY_SAMPLE = u"Сохранить результаты по &каждому образцу…"_s;
// Only in the drop-down: the conclusion is no protocol and has no button.
inline const QString MENU_ITEM_SAVE_CONCLUSION = u"Сохранить &заключение…"_s;
inline const QString MENU_ITEM_SEND_TO_LIS = u"Отправить в &ЛИС"_s;
inline const QString MENU_ITEM_ABOUT = u"&О программе"_s;
inline const QString MENU_ITEM_EXIT = u"В&ыход"_s;

// The load dialog and the load's I/O error box.
inline const QString LOAD_DIALOG_TITLE = u"Выберите файл"_s;
inline const QString LOAD_DIALOG_FILTER = u"Файлы данных (*.txt)"_s;
inline const QString LOAD_ERROR_TITLE = u"Открытие файла"_s;

// The plot command's box when no load has reached genotyping.
inline const QString PLOT_NOTHING_TO_PLOT =
    u"Нет данных для графика: загрузите файл данных. График строится, когда загрузка доходит до "
    u"определения генотипов."_s;

// Names and descriptions that screen readers announce.
inline const QString ACCESSIBLE_OPERATOR = u"Оператор"_s;
inline const QString ACCESSIBLE_OPERATOR_HELP = u"Фамилия и инициалы оператора для протокола"_s;
inline const QString ACCESSIBLE_DATE = u"Дата проведения исследования"_s;
inline const QString ACCESSIBLE_DATE_HELP = u"Дата в формате ГГГГ-ММ-ДД, например 2027-01-03"_s;
inline const QString ACCESSIBLE_SAMPLES_PANE = u"Данные об анализируемых образцах"_s;
inline const QString ACCESSIBLE_SAMPLES_PANE_HELP = u"Сообщения о загрузке файла данных, только для чтения"_s;
inline const QString ACCESSIBLE_QC_PANE = u"Результат контроля качества ПЦР"_s;
inline const QString ACCESSIBLE_QC_PANE_HELP =
    u"Мишени, прошедшие и не прошедшие контроль качества, только для чтения"_s;
inline const QString ACCESSIBLE_NOTICES = u"Замечания при загрузке файла данных"_s;
inline const QString ACCESSIBLE_NOTICES_HELP = u"Строки файла данных, пропущенные или не использованные"_s;
inline const QString ACCESSIBLE_CONTROL_TABLE = u"Анализ контрольных образцов"_s;
inline const QString ACCESSIBLE_CONTROL_TABLE_HELP =
    u"Результат каждого контрольного образца по каждой мишени. Стрелки переходят по ячейкам, пробел "
    u"показывает, как получен результат."_s;
inline const QString ACCESSIBLE_SAVE_BY_SAMPLE_HELP =
    u"Протокол PDF, по странице на каждый образец. С клавиатуры: Ctrl+Shift+S"_s;
inline const QString ACCESSIBLE_SAVE_ALL_HELP =
    u"Протокол PDF со всеми образцами набора. С клавиатуры: Ctrl+S"_s;
// The control table's column names for screen readers, which read the
// title cell's two lines as one.
inline const QString ACCESSIBLE_CONTROL_COLUMN = u"Контрольный образец"_s;

// The results command and its box when no load has reached genotyping.
inline const QString MENU_RESULTS = u"Результаты анализа"_s;
inline const QString RESULTS_NOTHING_TO_SHOW =
    u"Нет результатов для просмотра: загрузите файл данных. Результаты появляются, когда загрузка доходит до "
    u"определения генотипов."_s;

// The about box.
inline const QString ABOUT_TITLE = u"О программе"_s;
inline const QString ABOUT_VERSION_TEMPLATE = u"Версия %1 от %2"_s;
inline const QString ABOUT_MAKER_NOTICE = u"© Вилорис, 2018. Все права защищены."_s;

// The save commands (their refusal texts live with the save rules).
inline const QString SAVE_DIALOG_TITLE = u"Сохранить как..."_s;
inline const QString SAVE_DIALOG_FILTER = u"Файлы pdf (*.pdf)"_s;
// %1 the chosen path, %2 the system's reason.
inline const QString SAVE_WRITE_FAILED = u"Не удалось записать файл протокола\n%1\n\n%2"_s;

// The load notices: the area under the QC pane, and the question a save
// command asks before anything is written (%1 the notices, one per line).
inline const QString NOTICE_AREA_TITLE = u"Замечания при загрузке файла данных"_s;
// The title while the area also lists what the check against the archive
// found.
inline const QString NOTICE_AREA_TITLE_WITH_FINDINGS =
    u"Замечания при загрузке файла данных и расхождения с архивом (на результаты и протокол не влияют)"_s;
inline const QString SAVE_LOAD_NOTICES =
    u"При загрузке файла данных часть строк пропущена или не использована:\n\n%1\n\n"
    u"Протокол может быть неполным."_s;
// After the load notices the question has room for (%1 how many more).
inline const QString SAVE_MORE_NOTICES =
    u"…и ещё %1, весь список — в окне под результатом контроля качества ПЦР."_s;
// Names that the protocol prints with codes (%1 the list).
inline const QString SAVE_NAME_NOTICES =
    u"В протоколе некоторые имена будут напечатаны с кодами символов:\n\n%1"_s;
inline const QString SAVE_MORE_NAMES = u"…и ещё %1."_s;
// What the check against the archive found (%1 the findings, one per line).
inline const QString SAVE_ARCHIVE_FINDINGS =
    u"Сравнение с прежними анализами в архиве показало расхождения (на результаты и протокол они не "
    u"влияют):\n\n%1"_s;
inline const QString SAVE_ANYWAY = u"Всё равно сохранить результаты?"_s;
// A save while the archive is still comparing the run with its earlier
// runs: its findings are not known yet.
inline const QString SAVE_TITLE_CHECK_PENDING = u"Сохранить результаты"_s;
inline const QString SAVE_CHECK_PENDING =
    u"Сравнение этого анализа с прежними анализами в архиве ещё не закончено: расхождения с прежними "
    u"анализами, если они есть, пока не известны. Их покажет окно под результатом контроля качества ПЦР, "
    u"как только сравнение закончится.\n\nСохранить результаты, не дожидаясь сравнения?"_s;

// "Отправить в ЛИС": its boxes' title, and what it says when no outbox is
// configured (%1 the settings file).
inline const QString LIS_TITLE = u"Отправить в ЛИС"_s;
inline const QString LIS_NOT_CONFIGURED =
    u"Папка для ЛИС не настроена. Укажите её в файле настроек\n%1\nв разделе [exchange]: "
    u"outbox=ПАПКА (папка, которую просматривает ЛИС); там же formats=fhir,hl7v2,vcf — какие "
    u"документы в неё писать."_s;
// %1 the folder, %2 the files, comma-separated.
inline const QString LIS_WRITTEN = u"В папку ЛИС «%1» записаны файлы: %2"_s;
// %1 the folder, %2 the reason (it names what was written before it stopped).
inline const QString LIS_NOT_WRITTEN = u"Документы для ЛИС не записаны в папку «%1».\n\n%2"_s;
// The HL7 v2 message over MLLP. %1 the document, %2 host:port.
inline const QString LIS_SENT = u"Сообщение HL7 «%1» отправлено в ЛИС (%2), получено подтверждение."_s;
// %1 the reason, %2 how many wait.
inline const QString LIS_SEND_FAILED =
    u"Сообщение HL7 не отправлено в ЛИС: %1. Неотправленные сообщения (%2) сохранены на этом компьютере и "
    u"будут отправлены при следующей загрузке или отправке."_s;
// What the archive did not record of a delivery: %1 the file or message,
// %2 the reason.
inline const QString LIS_DELIVERY_NOT_RECORDED = u"Доставка «%1» не записана в архив: %2"_s;
// The reason when the run itself is not (yet) in the archive.
inline const QString LIS_RUN_NOT_IN_ARCHIVE =
    u"анализ не записан в архив (архив не задан, недоступен или запись ещё не закончена)."_s;
// %1 the document, %2 the reason.
inline const QString LIS_NOT_QUEUED = u"Сообщение HL7 «%1» не сохранено для отправки в ЛИС: %2"_s;
// %1 the names in formats= that are no format.
inline const QString LIS_UNKNOWN_FORMATS =
    u"В настройках [exchange] formats= названы неизвестные форматы: %1. Известны fhir, hl7v2 и vcf."_s;

// The archive's lines in the notice area. %1 the archive's reason.
inline const QString ARCHIVE_RUN_NOT_RECORDED =
    u"Этот анализ не записан в архив: %1 Запись сохранена в очереди на этом компьютере и будет записана в "
    u"архив при следующем подключении к нему."_s;
// %1 the protocol's path, %2 the archive's reason.
inline const QString ARCHIVE_PROTOCOL_NOT_RECORDED =
    u"Протокол %1 не записан в архив: %2 Запись сохранена в очереди на этом компьютере и будет записана в "
    u"архив при следующем подключении к нему."_s;
// Not even the queue took the record. %1 why.
inline const QString ARCHIVE_RECORD_LOST =
    u"Запись не сохранена и в очереди на этом компьютере: %1 Сообщите об этом администратору."_s;
// %1 how many queued entries were written.
inline const QString ARCHIVE_QUEUE_DRAINED = u"Записаны в архив отложенные записи: %1"_s;
// A queued entry the drain would not write. %1 its file, %2 where it was
// moved, %3 why.
inline const QString ARCHIVE_QUEUE_HELD =
    u"Отложенная запись «%1» не записана в архив: %3 Файл перенесён без изменений в «%2»; он не удалён, "
    u"решение о нём принимает ответственный за архив."_s;
// The check of the run against the archive's earlier runs could not be
// made. %1 the archive's reason.
inline const QString ARCHIVE_CHECK_NOT_MADE =
    u"Сравнение этого анализа с прежними анализами в архиве не выполнено: %1 На результаты и протокол это "
    u"не влияет."_s;
// The archive did not take the run (the line before says why): it is not
// asked again for the comparison.
inline const QString ARCHIVE_CHECK_SKIPPED =
    u"Сравнение этого анализа с прежними анализами в архиве не выполнено, так как анализ не записан в архив. "
    u"На результаты и протокол это не влияет."_s;

} // namespace viloris
