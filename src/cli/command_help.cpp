#include "cli/command_help.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// Lines of help text are wrapped to this many characters.
constexpr qsizetype HELP_WIDTH = 79;
// Where an option's text starts in the list of options.
constexpr qsizetype OPTION_TEXT_COLUMN = 24;

const QString kUsagePrefix = u"использование: "_s;
const QString kProgram = u"viloris-cli "_s;

const QString kArchiveOption = u"archive"_s;
const QString kArchiveUrl =
    u"URL архива: путь к файлу, sqlite:///ПУТЬ или postgresql://РОЛЬ@СЕРВЕР:ПОРТ/БАЗА?sslmode=verify-full "
    u"(пароль — из ~/.pgpass); без --archive — viloris/archive.sqlite в папке данных пользователя."_s;

// Each option with the name of its value, if it takes one.
struct OptionNames {
    QStringList names;
    QString value_name;
};

const QList<OptionNames> &known_options()
{
    static const QList<OptionNames> options = {
        {{u"h"_s, u"help"_s}, {}},
        {{u"json"_s}, {}},
        {{u"explain"_s}, {}},
        {{u"interpretation"_s}, {}},
        {{u"results-csv"_s}, u"ФАЙЛ"_s},
        {{u"operator"_s}, u"ИМЯ"_s},
        {{u"date"_s}, u"ДАТА"_s},
        {{u"all-samples"_s}, u"ФАЙЛ"_s},
        {{u"per-sample"_s}, u"ФАЙЛ"_s},
        {{u"conclusion"_s}, u"ФАЙЛ"_s},
        {{u"out-dir"_s}, u"ПАПКА"_s},
        {{u"kind"_s}, u"ВИД"_s},
        {{u"overwrite"_s}, {}},
        {{u"strict"_s}, {}},
        {{u"out"_s}, u"ПУТЬ"_s},
        {{u"format"_s}, u"ФОРМАТ"_s},
        {{kArchiveOption}, u"URL"_s},
        {{u"from"_s}, u"ГГГГ-ММ-ДД"_s},
        {{u"to"_s}, u"ГГГГ-ММ-ДД"_s},
        {{u"sample"_s}, u"ИМЯ"_s},
        {{u"target"_s}, u"МИШЕНЬ"_s},
        {{u"control"_s}, u"КОНТРОЛЬ"_s},
        {{u"metric"_s}, u"ПОКАЗАТЕЛЬ"_s},
        {{u"first-runs"_s}, {}},
        {{u"mean"_s}, u"X"_s},
        {{u"sd"_s}, u"Y"_s},
        {{u"protocols"_s}, u"ПАПКА"_s},
        {{u"exchange"_s}, u"ФОРМАТЫ"_s},
    };
    return options;
}

const OptionNames &option_named(const QString &name)
{
    const QList<OptionNames> &options = known_options();
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const OptionNames &option) { return option.names.contains(name); });
    Q_ASSERT_X(found != options.end(), "option_named", "not an option of the command line");
    return *found;
}

// "--name VALUE" (or "-h, --help") as the help lists an option.
QString option_heading(const QString &name)
{
    const OptionNames &option = option_named(name);
    QStringList names;
    for (const QString &each : option.names)
        names.append((each.size() == 1 ? u"-"_s : u"--"_s) + each);
    QString heading = names.join(u", "_s);
    if (!option.value_name.isEmpty())
        heading += u' ' + option.value_name;
    return heading;
}

// The text wrapped at spaces to HELP_WIDTH, each line after `indent`
// spaces; a line break in the text starts a new line, an empty line stays
// empty. A word longer than a line stands on a line of its own.
QString wrapped(const QString &text, qsizetype indent)
{
    const QString margin(indent, u' ');
    QString result;
    for (const QString &paragraph : text.split(u'\n')) {
        QString line;
        for (const QString &word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            if (!line.isEmpty() && indent + line.size() + 1 + word.size() > HELP_WIDTH) {
                result += margin + line + u'\n';
                line.clear();
            }
            line += (line.isEmpty() ? QString() : u" "_s) + word;
        }
        result += (line.isEmpty() ? QString() : margin + line) + u'\n';
    }
    return result;
}

const QString kArchiveRecording =
    u"записывать каждый анализ (и каждый записанный протокол) в архив; без --archive ничего не "
    u"записывается. Сбой записи не меняет ни вывода, ни кода завершения: это одна строка в потоке ошибок."_s;

// Every command, in the order the help lists them.
const QList<CommandHelp> &commands()
{
    static const QList<CommandHelp> list = {
        {u"analyze"_s,
         u"анализ выгрузок: панели, таблица контролей, JSON, таблица результатов"_s,
         {u"analyze ВЫГРУЗКА... [--json [--explain] [--interpretation]] [--results-csv ФАЙЛ] [--archive URL]"_s},
         {},
         u"Загружает каждую ВЫГРУЗКУ, как кнопка окна «Загрузить данные» (кодировка, разделитель по "
         u"расширению, заголовок, строки, генотипирование, анализ контролей), и печатает панель образцов, "
         u"таблицу контрольных образцов и панель контроля качества.\n\n"
         u"С несколькими выгрузками текст каждой идёт после строки «==> ВЫГРУЗКА <==» (между выгрузками — "
         u"пустая строка); --json печатает JSON Lines, по объекту на выгрузку в заданном порядке; "
         u"--results-csv пишет один файл, первый столбец которого, file, — путь выгрузки.\n\n"
         u"Коды завершения — в viloris-cli --help."_s,
         {{u"json"_s, u"печатать один объект JSON вместо текста."_s},
          {u"explain"_s,
           u"(с --json) добавить в объект ключ \"calls\": для каждой лунки — использованные показания, "
           u"каждое проверенное правило с его условиями и генотип."_s},
          {u"interpretation"_s,
           u"(с --json) добавить в конец объекта ключ \"interpretation\": для каждого исследуемого образца "
           u"протокола и каждого гена — диплотип, фенотип, что он значит для каждого препарата, ограничения "
           u"или причина, по которой фенотип определить нельзя, и версия базы знаний. Интерпретацию должен "
           u"рассмотреть врач."_s},
          {u"results-csv"_s,
           u"записать строки research_set,sample,target,genotype для каждого исследуемого образца и каждой "
           u"мишени, прошедшей контроль качества (UTF-8 с BOM, кавычки по RFC 4180)."_s},
          {kArchiveOption,
           kArchiveRecording +
               u" Кроме того, каждый прогон сверяется с прежними прогонами архива: генотип образца, не "
               u"совпадающий с прежним, и правила Вестгарда для контролей. Это только совет: ни генотип, ни "
               u"статус, ни код завершения не меняются; --json добавляет в конец объекта ключ \"history\", "
               u"иначе каждая находка — строка в потоке ошибок."_s}}},
        {u"report"_s,
         u"протоколы PDF прогона, прошедшего контроль качества"_s,
         {u"report ВЫГРУЗКА --operator ИМЯ --date ДАТА [--all-samples ФАЙЛ] [--per-sample ФАЙЛ] "
          u"[--conclusion ФАЙЛ] [--strict] [--archive URL]"_s,
          u"report ВЫГРУЗКА... --operator ИМЯ --date ДАТА --out-dir ПАПКА [--kind "
          u"all-samples|per-sample|both|ВИД,ВИД...] "
          u"[--overwrite] [--exchange ФОРМАТЫ] [--strict] [--archive URL]"_s},
         {},
         u"Загружает ВЫГРУЗКУ, проверяет прогон, оператора и дату, как кнопки сохранения окна, пишет "
         u"заказанные протоколы и печатает имя каждого записанного файла. Нужен хотя бы один из "
         u"--all-samples, --per-sample и --conclusion либо --out-dir.\n\n"
         u"С --out-dir оператор и дата проверяются один раз, затем для каждой ВЫГРУЗКИ, прогон которой "
         u"прошёл контроль качества, в ПАПКУ пишутся ИМЯ.all-samples.pdf и ИМЯ.per-sample.pdf (ИМЯ — имя "
         u"файла выгрузки без последнего расширения), а с --kind — заказанные документы, из них заключение "
         u"— ИМЯ.conclusion.pdf. Выгрузка, прогон которой не прошёл контроль или "
         u"которая "
         u"не читается, называется в потоке ошибок с причиной и пропускается; остальные обрабатываются. "
         u"Существующий протокол без --overwrite не заменяется, и две выгрузки одного пакета никогда не "
         u"пишут один и тот же файл.\n\n"
         u"Коды завершения — в viloris-cli --help."_s,
         {{u"operator"_s, u"оператор, как его напечатают протоколы."_s},
          {u"date"_s,
           u"дата проведения исследования, ГГГГ-ММ-ДД (месяц и день могут быть из одной цифры); дата "
           u"должна существовать."_s},
          {u"all-samples"_s, u"записать протокол всех образцов."_s},
          {u"per-sample"_s, u"записать протокол по образцам: страница на образец и набор исследований."_s},
          {u"conclusion"_s,
           u"записать заключение: для каждого образца — что его генотипы значат по клиническим руководствам "
           u"(диплотип, фенотип, препараты, ограничения), по базе знаний программы; заключение должен "
           u"рассмотреть и подписать врач. В архив оно как протокол не записывается."_s},
          {u"out-dir"_s, u"писать протоколы в эту папку (она должна существовать)."_s},
          {u"kind"_s,
           u"(с --out-dir) all-samples, per-sample или both (по умолчанию) либо список через запятую из "
           u"all-samples, per-sample и conclusion, например all-samples,conclusion."_s},
          {u"overwrite"_s, u"(с --out-dir) заменять существующие протоколы."_s},
          {u"exchange"_s,
           u"(с --out-dir) записать в ту же папку и документы для других систем, как их пишет export: "
           u"fhir, hl7v2, vcf или список через запятую. Они, в отличие от протоколов, никогда не "
           u"заменяются."_s},
          {u"strict"_s,
           u"отказать выгрузке с замечаниями (пропущенные строки, имена, напечатанные кодами): для неё "
           u"ничего не пишется, причина — в потоке ошибок, код завершения 1; в пакете остальные выгрузки "
           u"обрабатываются."_s},
          {kArchiveOption, kArchiveRecording}}},
        {u"export"_s,
         u"результаты прогона для ЛИС и других систем: FHIR, HL7 v2, VCF"_s,
         {u"export ВЫГРУЗКА... --format ФОРМАТЫ --out-dir ПАПКА --operator ИМЯ --date ДАТА [--strict] "
          u"[--archive URL]"_s},
         {},
         u"Загружает каждую ВЫГРУЗКУ, проверяет прогон, оператора и дату, как report, и пишет в ПАПКУ "
         u"документы заказанных форматов: fhir — по набору FHIR R4 (Bundle) на исследуемый образец, "
         u"hl7v2 — одно сообщение HL7 v2.5.1 ORU^R01 на прогон, vcf — по файлу VCF 4.2 и таблице "
         u"генотипов на образец; печатает путь каждого записанного файла. Выгрузка, прогон которой не "
         u"прошёл контроль качества или которая не читается, называется в потоке ошибок с причиной и "
         u"пропускается.\n\n"
         u"ПАПКА может быть папкой, которую просматривает ЛИС: каждый файл сначала пишется под временным "
         u"именем «.ИМЯ.СЛУЧАЙНОЕ.part» (точка в начале, .part в конце — такие файлы ЛИС должна "
         u"пропускать), сбрасывается на диск и только потом получает своё имя, так что под своим именем "
         u"файл всегда целый. Существующий файл никогда не заменяется: если в ПАПКЕ уже есть файл с именем "
         u"одного из документов выгрузки, ни один её документ не пишется (код завершения 3).\n\n"
         u"Система идентификаторов образцов, название лаборатории и получатель сообщения берутся из "
         u"настроек пользователя (раздел [exchange], см. документацию).\n\n"
         u"С --archive анализ записывается в архив, а после него — каждый записанный файл: формат, имя, "
         u"папка и SHA-256 (archive show НОМЕР их перечисляет); то же делает report --exchange. Если "
         u"записать в архив не удалось, об этом одна строка в потоке ошибок, а файлы, вывод и код "
         u"завершения не меняются.\n\n"
         u"Коды завершения — как у report, в viloris-cli --help."_s,
         {{u"format"_s, u"fhir, hl7v2 или vcf либо список через запятую, например fhir,hl7v2."_s},
          {u"out-dir"_s, u"писать документы в эту папку (она должна существовать)."_s},
          {u"operator"_s, u"оператор, как его напечатают документы."_s},
          {u"date"_s, u"дата проведения исследования, ГГГГ-ММ-ДД, как у report."_s},
          {u"strict"_s,
           u"отказать выгрузке с замечаниями: для неё ничего не пишется, причина — в потоке ошибок, "
           u"код завершения 1."_s},
          {kArchiveOption, kArchiveRecording}}},
        {u"plot"_s,
         u"графики аллельной дискриминации, по одному на мишень"_s,
         {u"plot ВЫГРУЗКА --out ПАПКА [--format png|svg|pdf]"_s},
         {},
         u"Загружает ВЫГРУЗКУ и пишет в ПАПКУ по графику аллельной дискриминации на каждую загруженную "
         u"мишень, под её отображаемым именем (CYP2C19*2 → CYP2C19_2.png), и печатает путь каждого файла. "
         u"Графики пишутся, прошёл ли прогон контроль качества или нет, и не пишутся, если загрузка "
         u"остановилась до генотипирования. Изображение с тем же именем заменяется. Код завершения — как у "
         u"analyze."_s,
         {{u"out"_s, u"папка для изображений (она должна существовать)."_s},
          {u"format"_s, u"png (по умолчанию), svg или pdf."_s}}},
        {u"verify"_s,
         u"сделан ли протокол из этой выгрузки; записан ли он в архив"_s,
         {u"verify ПРОТОКОЛ.pdf ВЫГРУЗКА [--archive URL]"_s},
         {},
         u"Отвечает, сделан ли протокол из ВЫГРУЗКИ: протоколы несут SHA-256 байтов своей выгрузки в "
         u"сведениях о документе (Keywords). Код завершения 0 — да, только для протокола ровно в том виде, в "
         u"каком программа его сохранила; 1 — нет (другая выгрузка, файл изменён после сохранения, его "
         u"метаданные XMP расходятся со сведениями о документе); 2 — ответить нельзя (файл не читается, PDF "
         u"повреждён или его сведения не называют контрольной суммы). Без --archive «да» говорит только, что "
         u"файл сохранён так, как программа сохраняет протоколы: такой файл может записать кто угодно, и "
         u"содержание протокола этим не доказано. С --archive протокол ищется по SHA-256 файла среди "
         u"записанных в архив: «да: … — протокол № N анализа № M, записан в архив …» или «нет: … — не "
         u"записанный протокол». Ответ — строка «да: …» или «нет: …» в стандартном выводе либо «ответить "
         u"нельзя: …» в потоке ошибок, с причиной.\n\n"_s +
             kArchiveUrl,
         {{kArchiveOption, u"архив, в котором искать протокол (архива по умолчанию verify не читает)."_s}}},
        {u"archive"_s,
         u"архив анализов: list, show, sample, import, verify, head"_s,
         {u"archive [--archive URL] list [--from ГГГГ-ММ-ДД] [--to ГГГГ-ММ-ДД] [--sample ИМЯ] [--target МИШЕНЬ]"_s,
          u"archive [--archive URL] show НОМЕР [--json]"_s, u"archive [--archive URL] sample ИМЯ [--json]"_s,
          u"archive [--archive URL] import ВЫГРУЗКА..."_s,
          u"archive [--archive URL] verify [--protocols ПАПКА]"_s, u"archive [--archive URL] head"_s},
         {},
         u"Архив анализов: записи об анализах и протоколах только добавляются, и каждая связана с "
         u"предыдущей её SHA-256.\n"
         u"list — анализы (записанные в заданные дни по местному времени, с образцом или с мишенью);\n"
         u"show — анализ под этим НОМЕРОМ с его лунками и протоколами; пропущенный Cq печатается как «нет», "
         u"статус мишени — числом и именем; в конце — интерпретация генотипов, записанная вместе с анализом "
         u"(в JSON ключ «interpretation», null у анализа, записанного без неё), затем доставки его "
         u"документов "
         u"обмена, если они были (в JSON последний ключ «deliveries»);\n"
         u"sample — каждый генотип, который образец с этим именем когда-либо получал;\n"
         u"import — анализирует каждую ВЫГРУЗКУ и записывает её;\n"
         u"verify — проверяет цепочку записей (называет каждую нарушенную запись и каждый пропуск в "
         u"нумерации) "
         u"и заново анализирует каждую сохранённую выгрузку этой версией: "
         u"код завершения 0 — всё сходится, 1 — цепочка нарушена или статус либо генотип изменились бы (они "
         u"перечисляются), 2 — ошибка вызова или архив не открывается. Verify также сверяет цепочку с "
         u"последней "
         u"записью, которую видело это рабочее место (она запоминается при каждой записи, проверке и head): "
         u"если её в цепочке нет, из архива удалены последние записи или он восстановлен из старой копии "
         u"(код 1). Verify также заново интерпретирует каждый анализ по базе знаний этой версии и "
         u"перечисляет анализы, чья интерпретация изменилась бы (номер, версия базы знаний тогда и теперь, "
         u"образцы и гены); это список для повторной проверки, код завершения он не меняет, но "
         u"интерпретация, "
         u"не совпадающая с той, что даёт та же версия базы знаний, пропавшая или изменённая — нарушение "
         u"(код 1). С --protocols verify проверяет каждый протокол (файл PDF) в ПАПКЕ, без вложенных папок: "
         u"протокол, выпущенный из записанного анализа, несёт в метаданных XMP номер записи анализа и её "
         u"хеш; протокол, чьей записи в цепочке нет или чья запись там с другим хешем (запись изменена и "
         u"цепочка пересчитана), называется, и код завершения — 1; протокол без привязки называется так "
         u"и ошибкой не считается;\n"
         u"head — номер и хеш последней записи, для журнала лаборатории.\n\n"_s +
             kArchiveUrl,
         {{kArchiveOption, u"архив."_s},
          {u"from"_s, u"(list) анализы, записанные с этого дня (по местному времени)."_s},
          {u"to"_s, u"(list) анализы, записанные по этот день (по местному времени)."_s},
          {u"sample"_s, u"(list) анализы с этим образцом."_s},
          {u"target"_s, u"(list) анализы с этой мишенью."_s},
          {u"json"_s, u"(show, sample) в виде JSON."_s},
          {u"protocols"_s, u"(verify) проверить привязку к архиву каждого протокола в этой папке."_s}}},
        {u"trend"_s,
         u"карта Леви–Дженнингса контроля из архива"_s,
         {u"trend [--archive URL] --target МИШЕНЬ --control КОНТРОЛЬ --metric ПОКАЗАТЕЛЬ [--from ГГГГ-ММ-ДД] "
          u"[--to ГГГГ-ММ-ДД] [--format png|svg|pdf|csv] [--out ФАЙЛ]"_s},
         u"КОНТРОЛЬ: PKO-1, PKO-2, PKO-3, NTC; ПОКАЗАТЕЛЬ: fam-rfu, hex-rfu, fam-cq, hex-cq, ratio"_s,
         u"Карта Леви–Дженнингса контрольного образца по мишени и показателю: точка на прогон, правила "
         u"Вестгарда оцениваются по всей серии, показываются точки заданных дней. CSV — в стандартный вывод, "
         u"если не задан --out; изображению нужен --out (формат — из --format или из расширения файла).\n\n"_s +
             kArchiveUrl,
         {{kArchiveOption, u"архив."_s},
          {u"target"_s, u"ключ или отображаемое имя мишени."_s},
          {u"control"_s, u"PKO-1, PKO-2, PKO-3 или NTC."_s},
          {u"metric"_s, u"fam-rfu, hex-rfu, fam-cq, hex-cq или ratio."_s},
          {u"from"_s, u"точки с этого дня."_s},
          {u"to"_s, u"точки по этот день."_s},
          {u"format"_s, u"png, svg, pdf или csv."_s},
          {u"out"_s, u"записать карту в этот файл."_s}}},
        {u"baseline"_s,
         u"базовый период, по которому правила судят контроль"_s,
         {u"baseline [--archive URL] --target МИШЕНЬ --control КОНТРОЛЬ --metric ПОКАЗАТЕЛЬ [--first-runs | "
          u"--from ГГГГ-ММ-ДД --to ГГГГ-ММ-ДД | --mean X --sd Y]"_s},
         u"КОНТРОЛЬ: PKO-1, PKO-2, PKO-3, NTC; ПОКАЗАТЕЛЬ: fam-rfu, hex-rfu, fam-cq, hex-cq, ratio"_s,
         u"Печатает базовый период, по которому правила судят показатель контрольного образца по мишени; с "
         u"настройкой сначала записывает её в архив: первые 20 принятых прогонов, принятые прогоны диапазона "
         u"дней или среднее и стандартное отклонение, которые даёт лаборатория.\n\n"_s +
             kArchiveUrl,
         {{kArchiveOption, u"архив."_s},
          {u"target"_s, u"ключ или отображаемое имя мишени."_s},
          {u"control"_s, u"PKO-1, PKO-2, PKO-3 или NTC."_s},
          {u"metric"_s, u"fam-rfu, hex-rfu, fam-cq, hex-cq или ratio."_s},
          {u"first-runs"_s, u"первые 20 принятых прогонов."_s},
          {u"from"_s, u"принятые прогоны с этого дня (вместе с --to)."_s},
          {u"to"_s, u"принятые прогоны по этот день (вместе с --from)."_s},
          {u"mean"_s, u"среднее, которое даёт лаборатория (вместе с --sd)."_s},
          {u"sd"_s, u"стандартное отклонение, которое даёт лаборатория (вместе с --mean)."_s}}},
    };
    return list;
}

const QString kProgramIntro =
    u"ПО Вилорис, командная строка: тот же анализ выгрузок приборов ПЦР в реальном времени, что у кнопки "
    u"окна «Загрузить данные», и те же протоколы, что у кнопок сохранения, — без окна, для скриптов и "
    u"лабораторных информационных систем."_s;

const QString kProgramNotes =
    u"Замечания: строки, которые чтение пропустило или отложило без сообщения в панелях, при загрузке, "
    u"дошедшей до генотипирования (строка с другим числом ячеек, чем в заголовке, строка без имени образца, "
    u"лунка, повторённая для того же красителя, лунка, строки FAM и HEX которой называют разные образцы); у "
    u"остановившейся загрузки их нет. Для report также имена (и имя оператора), которые протоколы печатают "
    u"кодами: символы, которые не видны или которых нет в шрифте протокола, печатаются как «‹U+202E›». "
    u"analyze и report печатают каждое замечание в потоке ошибок как «ВЫГРУЗКА: текст»; analyze --json "
    u"добавляет в конец объекта ключ \"notices\", только когда они есть.\n\n"
    u"Когда поток ошибок — терминал, пакет больше чем из трёх выгрузок показывает там ход работы; в канал "
    u"или файл ничего лишнего не печатается."_s;

// Set by hand: the codes stand in a column.
const QString kExitStatuses =
    u"Код завершения analyze и report:\n"
    u"  0  прогон прошёл контроль качества хотя бы по одной мишени (и каждый\n"
    u"     заказанный файл записан)\n"
    u"  1  загрузка закончилась любым другим статусом (протокол выводить нельзя)\n"
    u"     или report --strict отказал выгрузке с замечаниями\n"
    u"  2  ошибка вызова, ошибка ввода-вывода на ВЫГРУЗКЕ, пустой оператор или\n"
    u"     дата, неверная дата\n"
    u"  3  заказанный файл не удалось записать (ничего неполного не остаётся)\n"
    u"  С несколькими выгрузками — наибольший код любой из них: 3 выше 2, 2 выше 1,\n"
    u"  1 выше 0.\n"_s;

} // namespace

const CommandHelp *find_command(const QString &name)
{
    const QList<CommandHelp> &list = commands();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const CommandHelp &command) { return command.name == name; });
    return found == list.end() ? nullptr : &*found;
}

QList<QCommandLineOption> cli_options()
{
    QList<QCommandLineOption> options;
    for (const OptionNames &option : known_options())
        options.append(cli_option(option.names.last()));
    return options;
}

QCommandLineOption cli_option(const QString &name)
{
    const OptionNames &option = option_named(name);
    // The parser's own help is never printed, so the options carry no text.
    return QCommandLineOption(option.names, QString(), option.value_name);
}

QString command_usage(const QString &name)
{
    const CommandHelp *command = find_command(name);
    Q_ASSERT_X(command, "command_usage", "not a command of the command line");
    QString usage;
    for (const QString &form : command->forms)
        usage +=
            (usage.isEmpty() ? kUsagePrefix : QString(kUsagePrefix.size(), u' ')) + kProgram + form + u'\n';
    if (!command->usage_note.isEmpty())
        usage += command->usage_note + u'\n';
    return usage;
}

QString command_help(const QString &name)
{
    const CommandHelp *command = find_command(name);
    Q_ASSERT_X(command, "command_help", "not a command of the command line");
    QString help = command_usage(name) + u'\n' + wrapped(command->description, 0) + u"\nПараметры:\n"_s;
    QList<std::pair<QString, QString>> options = command->options;
    options.append({u"help"_s, u"эта справка."_s});
    for (const auto &[option, text] : options) {
        const QString heading = u"  "_s + option_heading(option);
        if (heading.size() + 2 > OPTION_TEXT_COLUMN) {
            help += heading + u'\n' + wrapped(text, OPTION_TEXT_COLUMN);
            continue;
        }
        const QString first = wrapped(text, OPTION_TEXT_COLUMN);
        help += heading + first.mid(heading.size());
    }
    return help;
}

QString program_help()
{
    QString help = wrapped(kProgramIntro, 0) + u'\n' + kUsagePrefix + kProgram +
                   u"КОМАНДА [ПАРАМЕТРЫ]\nСправка по команде: viloris-cli КОМАНДА --help\n\nКоманды:\n"_s;
    for (const CommandHelp &command : commands())
        help += u"  "_s + command.name.leftJustified(10) + command.summary + u'\n';
    help += u"\nВызов:\n"_s;
    for (const CommandHelp &command : commands()) {
        for (const QString &form : command.forms)
            help += u"  "_s + kProgram + form + u'\n';
    }
    help += u"\n"_s + wrapped(kArchiveUrl, 0) + u'\n' + wrapped(kProgramNotes, 0) + u'\n' + kExitStatuses;
    return help;
}

QString no_command_message()
{
    return u"viloris-cli: не указана команда; список команд: viloris-cli --help\n"_s;
}

QString unknown_command_message(const QString &name)
{
    return u"viloris-cli: неизвестная команда «%1»; список команд: viloris-cli --help\n"_s.arg(name);
}

} // namespace viloris
