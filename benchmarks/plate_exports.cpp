#include "plate_exports.h"

#include "import/text_decoding.h"

#include <QHash>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

constexpr int PLATE_ROWS = 8;
constexpr int PLATE_COLUMNS = 12;

// Controls that pass for every target: an allele-1 homozygote, an allele-2
// homozygote, a heterozygote and an unamplified no-template control.
QList<PlateWell> controls(const QString &target)
{
    return {
        {target, u"PKO-1"_s, 24.118, 3312.5, std::nullopt, 85.2},
        {target, u"PKO-2"_s, std::nullopt, 97.4, 25.031, 2950.1},
        {target, u"PKO-3"_s, 25.402, 1804.3, 25.871, 1650.9},
        {target, u"NTC"_s, std::nullopt, 40.1, std::nullopt, 38.7},
    };
}

// Test samples in turn: allele-1 homozygote, heterozygote, allele-2
// homozygote and a well without amplification, so every calling rule runs.
PlateWell test_sample(const QString &target, int number)
{
    const QString sample = u"Пациент %1"_s.arg(number, 3, 10, QChar(u'0'));
    const double jitter = (number % 7) * 0.01;
    switch (number % 4) {
    case 0:
        return {target, sample, 24.6 + jitter, 3000.0 + number, std::nullopt, 90};
    case 1:
        return {target, sample, 25.1 + jitter, 1800.0 + number, 25.4, 1700};
    case 2:
        return {target, sample, std::nullopt, 100, 24.9 + jitter, 2900.0 + number};
    default:
        return {target, sample, std::nullopt, 80, std::nullopt, 70};
    }
}

QString well_id(int index, bool leading_zero)
{
    const QChar row = QChar(u'A' + index / PLATE_COLUMNS);
    const int column = index % PLATE_COLUMNS + 1;
    if (leading_zero)
        return row + u"%1"_s.arg(column, 2, 10, QChar(u'0'));
    return row + QString::number(column);
}

QString number(double value, bool decimal_comma)
{
    QString text = QString::number(value, 'f', 3);
    if (decimal_comma)
        text.replace(u'.', u',');
    return text;
}

// Qt 6.4 encodes no Windows code page and MinGW has no iconv: the code
// page's table is the program's own decoder read backwards, byte by byte
// (the generated texts hold only characters the code page has).
QByteArray to_windows_1251(const QString &text)
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> bytes;
        for (int byte = 0; byte < 256; ++byte) {
            const char single = static_cast<char>(byte);
            const std::optional<QString> decoded = decode_windows_1251(QByteArrayView(&single, 1));
            if (decoded && decoded->size() == 1)
                bytes.insert(decoded->front().unicode(), single);
        }
        return bytes;
    }();
    QByteArray out;
    out.reserve(text.size());
    for (const QChar character : text)
        out.append(table.value(character.unicode(), '?'));
    return out;
}

QString abi7500(const PlateLayout &plate)
{
    QStringList lines = {
        u"* Block Type = 96-Well Block (0.2mL)"_s,
        u"* Chemistry = TAQMAN"_s,
        u"* Experiment File Name = C:\\Applied Biosystems\\7500\\experiments\\plate.eds"_s,
        u"* Instrument Type = 7500 (96 Wells)"_s,
        u"* Passive Reference = "_s,
        QString(),
        u"[Results]"_s,
        u"Well,Sample Name,Target Name,Task,Reporter,Quencher,C\u0442,C\u0442 Mean,C\u0442 SD,Quantity,End RFU"_s,
    };
    for (qsizetype i = 0; i < plate.size(); ++i) {
        const PlateWell &w = plate[i];
        const QString head = well_id(int(i), false) + u',' + w.sample + u',' + w.target + u",UNKNOWN,"_s;
        auto row = [&](const QString &dye, std::optional<double> cq, double rfu) -> QString {
            const QString ct = cq ? number(*cq, false) : u"Undetermined"_s;
            const QString mean = cq ? ct : QString();
            return head + dye + u",NFQ-MGB,"_s + ct + u',' + mean + u",,,"_s + number(rfu, false);
        };
        lines.append(row(u"FAM"_s, w.fam_cq, w.fam_rfu));
        lines.append(row(u"HEX"_s, w.hex_cq, w.hex_rfu));
    }
    return lines.join(u"\r\n"_s) + u"\r\n"_s;
}

QString content_of(const QString &sample, bool russian)
{
    static const QStringList english = {u"Pos Ctrl-1"_s, u"Pos Ctrl-2"_s, u"Pos Ctrl-3"_s, u"NTC"_s};
    static const QStringList russian_names = {u"Полож. контроль-1"_s, u"Полож. контроль-2"_s,
                                              u"Полож. контроль-3"_s, u"Отрицат. контроль"_s};
    static const QStringList controls_order = {u"PKO-1"_s, u"PKO-2"_s, u"PKO-3"_s, u"NTC"_s};
    const qsizetype control = controls_order.indexOf(sample);
    if (control < 0)
        return russian ? u"Образец"_s : u"Unkn-01"_s;
    return russian ? russian_names[control] : english[control];
}

QString cfx96_english(const PlateLayout &plate)
{
    QStringList lines = {u"\uFEFF\tWell\tFluor\tTarget\tContent\tSample\tBiological Set Name\tCq\tCq Mean\t"
                         u"Cq Std. Dev\tEnd RFU"_s};
    for (qsizetype i = 0; i < plate.size(); ++i) {
        const PlateWell &w = plate[i];
        auto row = [&](const QString &dye, std::optional<double> cq, double rfu) -> QString {
            const QString value = cq ? number(*cq, false) : u"NaN"_s;
            const QString mean = cq ? value : u"0.00"_s;
            return QStringList{QString(),
                               well_id(int(i), true),
                               dye,
                               w.target,
                               content_of(w.sample, false),
                               w.sample,
                               QString(),
                               value,
                               mean,
                               u"0.000"_s,
                               number(rfu, false)}
                .join(u'\t');
        };
        lines.append(row(u"FAM"_s, w.fam_cq, w.fam_rfu));
        lines.append(row(u"HEX"_s, w.hex_cq, w.hex_rfu));
    }
    return lines.join(u'\n') + u'\n';
}

QString cfx96_russian(const PlateLayout &plate)
{
    QStringList lines = {u"Файл:\tC:\\Users\\lab\\Documents\\CFX\\plate.pcrd"_s,
                         u"Дата запуска:\t03.12.2026 11:42:05"_s, QString(),
                         u"\tЛунка\tФлуор\tМишень\tСодержимое\tПроба\tCq\tСреднее Cq\tКонечные ОЕФ"_s};
    for (qsizetype i = 0; i < plate.size(); ++i) {
        const PlateWell &w = plate[i];
        auto row = [&](const QString &dye, std::optional<double> cq, double rfu) -> QString {
            const QString value = cq ? number(*cq, true) : QString();
            return QStringList{
                QString(), well_id(int(i), true), dye, w.target, content_of(w.sample, true), w.sample, value,
                value,     number(rfu, true)}
                .join(u'\t');
        };
        lines.append(row(u"FAM"_s, w.fam_cq, w.fam_rfu));
        lines.append(row(u"HEX"_s, w.hex_cq, w.hex_rfu));
    }
    return lines.join(u"\r\n"_s) + u"\r\n"_s;
}

} // namespace

const PlateLayout &one_set_plate()
{
    static const PlateLayout plate = [] {
        PlateLayout wells = controls(u"CYP2C19*2"_s);
        for (int i = 1; wells.size() < PLATE_ROWS * PLATE_COLUMNS; ++i)
            wells.append(test_sample(u"CYP2C19*2"_s, i));
        return wells;
    }();
    return plate;
}

const PlateLayout &four_set_plate()
{
    static const PlateLayout plate = [] {
        PlateLayout wells;
        for (const QString &target : {u"CYP2C19*2"_s, u"F2 G97A"_s, u"VKORC1"_s, u"SLCO1B1 T521C"_s}) {
            wells.append(controls(target));
            for (int i = 1; i <= 20; ++i)
                wells.append(test_sample(target, i));
        }
        return wells;
    }();
    return plate;
}

QByteArray export_bytes(Instrument instrument, const PlateLayout &plate)
{
    switch (instrument) {
    case Instrument::Abi7500:
        return abi7500(plate).toUtf8();
    case Instrument::Cfx96English:
        return cfx96_english(plate).toUtf8();
    case Instrument::Cfx96Russian:
        return to_windows_1251(cfx96_russian(plate));
    }
    Q_UNREACHABLE();
}

QString export_file_name(Instrument instrument)
{
    return instrument == Instrument::Abi7500 ? u"plate.csv"_s : u"plate.txt"_s;
}

} // namespace viloris::bench
