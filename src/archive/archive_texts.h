#pragma once

// The run archive's texts, in one place. Each message that names a file or a
// record takes it as %1 (and %2) so that a test can build its own copy.

#include <QString>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

inline const QString ARCHIVE_BAD_URL =
    u"Адрес архива «%1» не понят: ожидается путь к файлу, sqlite:///путь или postgresql://пользователь@сервер:порт/база."_s;
inline const QString ARCHIVE_PG_PASSWORD_IN_URL =
    u"Адрес архива «%1» содержит пароль: программа пароли не хранит и не передаёт. Уберите пароль из адреса "
    u"и "
    u"запишите его в файл паролей PostgreSQL (~/.pgpass, в Windows %APPDATA%\\postgresql\\pgpass.conf)."_s;
inline const QString ARCHIVE_PG_UNKNOWN_OPTION =
    u"Параметр «%1» в адресе архива не поддерживается; допустимы: %2."_s;
inline const QString ARCHIVE_PG_BAD_OPTION_VALUE =
    u"Значение «%2» параметра «%1» в адресе архива недопустимо: оно не может быть пустым и не может "
    u"содержать «;»."_s;
// %1 what holds it ("имя пользователя", "значение параметра «sslmode»"), %2
// the characters' codes ("U+0009"): the value itself is not repeated, since
// its control characters would break the message's line.
inline const QString ARCHIVE_PG_CONTROL_CHARACTER =
    u"Адрес архива не принят: %1 содержит управляющий знак (%2). Такой знак мог бы изменить другие "
    u"параметры соединения; уберите его из адреса."_s;
inline const QString ARCHIVE_PG_PART_USER = u"имя пользователя"_s;
inline const QString ARCHIVE_PG_PART_HOST = u"имя сервера"_s;
inline const QString ARCHIVE_PG_PART_DATABASE = u"имя базы"_s;
inline const QString ARCHIVE_PG_PART_OPTION = u"значение параметра «%1»"_s;
inline const QString ARCHIVE_PG_NO_DRIVER =
    u"Драйвер PostgreSQL для Qt (QPSQL, пакет libqt6sql6-psql) не найден: архив на сервере не может быть открыт."_s;
inline const QString ARCHIVE_PG_NUL_IN_TEXT =
    u"Анализ не записан: %1 содержит символ NUL, который архив на PostgreSQL хранить не может. "
    u"Исправьте имя в выгрузке и проанализируйте её снова."_s;
inline const QString ARCHIVE_PG_NUL_IN_PROTOCOL =
    u"Протокол не записан: %1 содержит символ NUL, который архив на PostgreSQL хранить не может."_s;
inline const QString ARCHIVE_PG_DAMAGED =
    u"Архив «%1» на сервере повреждён (%2); архив не изменён. Восстановите базу из резервной копии."_s;
inline const QString ARCHIVE_PG_FOREIGN =
    u"База «%1» не является архивом программы (в ней есть таблицы, но нет таблицы schema_version); база не изменена."_s;
inline const QString ARCHIVE_NO_DRIVER =
    u"Драйвер SQLite для Qt (QSQLITE) не найден: архив не может быть открыт."_s;
inline const QString ARCHIVE_CANNOT_OPEN = u"Архив «%1» не открыт: %2"_s;
// %2 whose the file is or who may write it (foreign_file_refusal).
inline const QString ARCHIVE_NOT_OWN =
    u"Архив «%1» не открыт: %2; записи в таком файле мог изменить или подменить другой пользователь. "
    u"Свой архив должен принадлежать вам и быть закрыт для записи другим; общий архив лаборатории "
    u"задаётся в настройках архива."_s;
// What kind of failure it was, before the archive's own text
// (archive_failure_text).
inline const QString ARCHIVE_KIND_BUSY = u"архив занят другой программой"_s;
inline const QString ARCHIVE_KIND_UNREACHABLE = u"архив недоступен"_s;
inline const QString ARCHIVE_KIND_READ_ONLY = u"в архив нельзя записывать"_s;
inline const QString ARCHIVE_KIND_FULL = u"для записи в архив нет места"_s;
inline const QString ARCHIVE_KIND_NO_ANSWER = u"сервер архива не отвечает"_s;
inline const QString ARCHIVE_NOT_DATABASE =
    u"Файл «%1» не является архивом (это не база данных SQLite); файл не изменён."_s;
inline const QString ARCHIVE_DAMAGED =
    u"Архив «%1» повреждён (%2); файл не изменён. Восстановите его из резервной копии."_s;
inline const QString ARCHIVE_FOREIGN =
    u"Файл «%1» — база данных, но не архив программы (в ней нет таблицы schema_version); файл не изменён."_s;
inline const QString ARCHIVE_NEWER_SCHEMA =
    u"Архив создан более новой версией программы (схема %1); эта версия знает схему %2. Архив не изменён."_s;
inline const QString ARCHIVE_PG_NO_ANSWER = u"за %1 с ответа не было, соединение прервано."_s;
// %1 where the archive is, %2 and %3 the link this workstation saw (number,
// the start of its hash), %4 and %5 the chain's head now.
inline const QString ARCHIVE_CHAIN_REWOUND =
    u"Цепочка записей архива «%1» не содержит последней записи, которую видело это рабочее место "
    u"(№ %2, хеш %3…); последняя запись архива сейчас — № %4 (хеш %5…). Так бывает, когда из архива "
    u"удалены последние записи или его восстановили из старой резервной копии. Сообщите ответственному "
    u"за архив."_s;
// %1 the file.
inline const QString ARCHIVE_SEEN_HEAD_NOT_KEPT =
    u"Не удалось запомнить последнюю запись архива в файле %1."_s;
inline const QString ARCHIVE_SQL_FAILED = u"Ошибка архива: %1"_s;
inline const QString ARCHIVE_NO_EXPORT_BYTES = u"Анализ не прочитал файл выгрузки: записывать нечего."_s;
inline const QString ARCHIVE_NO_RUN = u"В архиве нет анализа № %1."_s;

// Whether a sample's call had its target pass quality control in its run
// (sample_call_qc_text).
inline const QString SAMPLE_CALL_QC_PASSED = u"пройден"_s;
inline const QString SAMPLE_CALL_QC_FAILED = u"не пройден"_s;
inline const QString SAMPLE_CALL_QC_FAILED_ON_LOAD = u"ошибка загрузки"_s;
inline const QString SAMPLE_CALL_QC_NOT_ANALYZED = u"не проанализирована"_s;
inline const QString SAMPLE_CALL_QC_RUN_FAILED = u"пройден, анализ не пройден"_s;

// verify_chain's findings about one record.
inline const QString CHAIN_RECORD_CHANGED = u"запись %1 (%2) изменена: её хеш не сходится с её полями"_s;
inline const QString CHAIN_LINK_BROKEN =
    u"запись %1 (%2): ссылка на предыдущую запись не сходится — запись перед ней удалена, изменена или переставлена"_s;
// %1 the number, %2 and %3 the records either side.
inline const QString CHAIN_NUMBER_MISSING =
    u"номера %1 нет ни у одной записи (между записями %2 и %3): запись удалена"_s;
// %1 the first, %2 the last number, %3 and %4 the records either side.
inline const QString CHAIN_NUMBERS_MISSING =
    u"номеров %1–%2 нет ни у одной записи (между записями %3 и %4): записи удалены"_s;
// %1 the number, %2 the kind of the second record.
inline const QString CHAIN_NUMBER_TWICE =
    u"запись %1 (%2): этот номер уже есть у другой записи — запись добавлена не программой"_s;

} // namespace viloris

namespace viloris {

// The queue of records waiting for the archive. %1 the entry's file, %2 the reason.
inline const QString QUEUE_ENTRY_UNREADABLE = u"Отложенная запись «%1» не читается: %2"_s;
inline const QString QUEUE_NOT_WRITTEN = u"Отложенная запись «%1» не сохранена: %2"_s;
// %1 the run's id in the archive.
inline const QString QUEUE_WRONG_RUN =
    u"отложенный протокол относится к анализу № %1, но в этом архиве под этим номером другой анализ"_s;
inline const QString QUEUE_RUN_GONE =
    u"анализ, к которому относится протокол, не найден ни в архиве, ни в очереди отложенных записей"_s;

// The laboratory's baselines of the controls.
inline const QString BASELINE_UNKNOWN_TARGET = u"Мишень «%1» не входит в панель."_s;
inline const QString BASELINE_UNKNOWN_CONTROL =
    u"«%1» — не контрольный образец (PKO-1, PKO-2, PKO-3 или NTC)."_s;
inline const QString BASELINE_BAD_RANGE =
    u"Базовый период по датам: нужны обе даты, и первая не позже второй."_s;
inline const QString BASELINE_BAD_VALUES =
    u"Среднее и стандартное отклонение должны быть числами, а стандартное отклонение — больше нуля."_s;

} // namespace viloris
