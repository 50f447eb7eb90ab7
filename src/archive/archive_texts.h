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
inline const QString ARCHIVE_NOT_CONFIGURED = u"Архив не задан."_s;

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
inline const QString QUEUE_RUN_GONE =
    u"анализ, к которому относится протокол, не найден ни в архиве, ни в очереди отложенных записей"_s;
// %1 the entry's file, %2 why it was held: the run of a protocol was held.
inline const QString QUEUE_RUN_HELD =
    u"протокол не записан: отложенная запись его анализа «%1» задержана (%2)"_s;

// Why a queued entry is held rather than written (check_queue_entry).
inline const QString QUEUE_HELD_UNREADABLE = u"запись не читается: %1"_s;
inline const QString QUEUE_HELD_UNKNOWN_FIELD = u"в записи есть поле «%1», которого программа не пишет"_s;
inline const QString QUEUE_HELD_NO_MAC =
    u"у записи нет подписи очереди: её сделала не эта программа на этом рабочем месте или более ранняя "
    u"версия"_s;
inline const QString QUEUE_HELD_NO_KEY = u"ключ подписи очереди не прочитан: %1"_s;
inline const QString QUEUE_HELD_BAD_MAC =
    u"подпись очереди не сходится: запись изменена после постановки в очередь или перенесена из другой "
    u"очереди или под другим именем"_s;
// %1 what the record is ("анализ", "протокол «…»").
inline const QString QUEUE_HELD_BAD_TIME = u"%1: время записи пустое или не читается"_s;
// %1 what, %2 the time.
inline const QString QUEUE_HELD_FUTURE_TIME = u"%1: время записи %2 позже текущего"_s;
inline const QString QUEUE_HELD_NO_PLACE =
    u"%1: не указаны рабочее место, версия программы или идентификатор записи"_s;
// %1 what, %2 the entry's workstation, %3 its user, %4 this workstation, %5 this user.
inline const QString QUEUE_HELD_OTHER_OWNER =
    u"%1: запись сделана на рабочем месте «%2» пользователем «%3», а очередь — пользователя «%5» на "
    u"рабочем месте «%4»"_s;
inline const QString QUEUE_HELD_EXPORT_CHANGED =
    u"SHA-256 байтов выгрузки не совпадает с указанным в записи: выгрузка изменена"_s;
// %1 the run's id in the archive.
inline const QString QUEUE_HELD_DUPLICATE =
    u"этот анализ уже записан в архив: анализ № %1 с той же выгрузкой, временем, рабочим местом и "
    u"пользователем"_s;
inline const QString QUEUE_HELD_IDENTITY_TAKEN =
    u"идентификатор записи в архиве принадлежит анализу № %1 другой выгрузки"_s;
inline const QString QUEUE_HELD_NO_RUN = u"в архиве нет анализа № %1 с выгрузкой, указанной в записи"_s;
// %1 the protocol's path.
inline const QString QUEUE_HELD_PROTOCOL_NOT_ABSOLUTE = u"путь к протоколу «%1» не абсолютный"_s;
inline const QString QUEUE_HELD_PROTOCOL_NOT_FILE =
    u"протокол «%1» — не обычный файл (символическая ссылка, устройство или папка)"_s;
// %1 the path, %2 the system's reason.
inline const QString QUEUE_HELD_PROTOCOL_UNREADABLE = u"файл протокола «%1» не читается: %2"_s;
inline const QString QUEUE_HELD_PROTOCOL_NOT_PDF = u"файл протокола «%1» — не PDF"_s;
inline const QString QUEUE_HELD_PROTOCOL_CHANGED =
    u"SHA-256 файла протокола «%1» не совпадает с указанным в записи: файл изменён или другой"_s;
// %1 what, %2 the protocol's time, %3 its run's.
inline const QString QUEUE_HELD_PROTOCOL_BEFORE_RUN = u"%1: время записи %2 раньше времени его анализа %3"_s;
inline const QString QUEUE_HELD_PROTOCOL_OTHER_EXPORT =
    u"протокол «%1» сделан не из выгрузки этого анализа: в сведениях о документе нет её SHA-256 или там "
    u"другая"_s;
// %1 the archive's reason.
inline const QString QUEUE_HELD_REFUSED = u"архив отказался принять запись: %1"_s;
inline const QString QUEUE_HOLD_FAILED = u"Отложенная запись «%1» не перенесена в папку задержанных: %2"_s;

// The laboratory's baselines of the controls.
inline const QString BASELINE_UNKNOWN_TARGET = u"Мишень «%1» не входит в панель."_s;
inline const QString BASELINE_UNKNOWN_CONTROL =
    u"«%1» — не контрольный образец (PKO-1, PKO-2, PKO-3 или NTC)."_s;
inline const QString BASELINE_BAD_RANGE =
    u"Базовый период по датам: нужны обе даты, и первая не позже второй."_s;
inline const QString BASELINE_BAD_VALUES =
    u"Среднее и стандартное отклонение должны быть числами, а стандартное отклонение — больше нуля."_s;

// What re-interpretation found about a run's stored interpretation
// (reanalysis.h). %1 the sample's name, %2 the gene.
inline const QString INTERPRETATION_SAMPLE_GONE =
    u"образец «%1»: в записанной интерпретации есть, в новой нет"_s;
inline const QString INTERPRETATION_SAMPLE_NEW =
    u"образец «%1»: в записанной интерпретации нет, в новой есть"_s;
inline const QString INTERPRETATION_GENE_GONE =
    u"образец «%1», %2: в записанной интерпретации есть, в новой нет"_s;
inline const QString INTERPRETATION_GENE_NEW =
    u"образец «%1», %2: в записанной интерпретации нет, в новой есть"_s;
// %3 what changed: INTERPRETATION_DIPLOTYPE, INTERPRETATION_PHENOTYPE, joined
// with "; ", or INTERPRETATION_TEXTS.
inline const QString INTERPRETATION_GENE_CHANGED = u"образец «%1», %2: %3"_s;
// %1 and %2 the stored and the new value ("—" for none).
inline const QString INTERPRETATION_DIPLOTYPE = u"диплотип %1 → %2"_s;
inline const QString INTERPRETATION_PHENOTYPE = u"фенотип %1 → %2"_s;
inline const QString INTERPRETATION_TEXTS = u"тексты, рекомендации или ограничения"_s;
// %1 the run's number.
inline const QString INTERPRETATION_MISSING = u"анализ № %1 записан после того, как архив стал хранить "
                                              u"интерпретации, но его интерпретации в архиве нет "
                                              u"(строка удалена)"_s;
// %1 the run's number, %2 the SHA-256 stored, %3 that of the bytes.
inline const QString INTERPRETATION_HASH_DIFFERS =
    u"интерпретация анализа № %1 изменена: её SHA-256 %3 не сходится с записанным %2"_s;
// %1 the run's number, %2 why its stored form does not read (interpretation_from_stored's text).
inline const QString INTERPRETATION_UNREADABLE = u"анализ № %1: %2"_s;
// %1 the run's number, %2 the version in the row, %3 the version in the interpretation itself.
inline const QString INTERPRETATION_VERSION_DIFFERS =
    u"интерпретация анализа № %1: версия базы знаний в строке архива (%2) не та, что в самой интерпретации (%3)"_s;

} // namespace viloris
