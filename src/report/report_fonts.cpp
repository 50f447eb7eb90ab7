#include "report/report_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QtEndian>

#include <optional>

using namespace Qt::Literals::StringLiterals;

// Q_INIT_RESOURCE must be used outside any namespace. The font resources live
// in a static library; calling the initialiser keeps the linker from
// dropping them.
static void init_report_font_resources()
{
    Q_INIT_RESOURCE(report_fonts);
}

namespace viloris {

namespace {

struct ReportFace {
    QString resource;
    QString name;  // for messages
    QString style; // the style name Qt must list for the registered face
};

const QList<ReportFace> &report_faces()
{
    static const QList<ReportFace> faces = {
        {u":/viloris/fonts/report-regular.ttf"_s, u"Carlito Regular"_s, u"Regular"_s},
        {u":/viloris/fonts/report-italic.ttf"_s, u"Carlito Italic"_s, u"Italic"_s},
    };
    return faces;
}

quint16 read16(const QByteArray &data, qsizetype at)
{
    return qFromBigEndian<quint16>(data.constData() + at);
}

quint32 read32(const QByteArray &data, qsizetype at)
{
    return qFromBigEndian<quint32>(data.constData() + at);
}

void append16(QByteArray &data, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    data.append(bytes, 2);
}

void write32(QByteArray &data, qsizetype at, quint32 value)
{
    qToBigEndian(value, data.data() + at);
}

quint32 table_checksum(const QByteArray &table)
{
    quint32 sum = 0;
    for (qsizetype at = 0; at + 4 <= table.size(); at += 4)
        sum += read32(table, at);
    return sum;
}

struct NameRecord {
    quint16 platform, encoding, language, name_id;
    QByteArray text;
};

// The family name in the encoding of a name record: UTF-16BE for the Unicode
// and Windows platforms, one byte per character for Macintosh Roman.
QByteArray encoded_family(const NameRecord &record, const QString &family)
{
    if (record.platform == 1)
        return family.toLatin1();
    QByteArray text;
    for (QChar c : family)
        append16(text, c.unicode());
    return text;
}

bool is_family_record(const NameRecord &record)
{
    // 1 family, 16 typographic family, 21 WWS family.
    const bool family_id = record.name_id == 1 || record.name_id == 16 || record.name_id == 21;
    const bool known_platform = record.platform == 0 || record.platform == 3 || record.platform == 1;
    return family_id && known_platform;
}

std::optional<QList<NameRecord>> read_name_records(const QByteArray &font, qsizetype offset, qsizetype length)
{
    if (offset + 6 > font.size() || read16(font, offset) != 0)
        return std::nullopt;
    const quint16 count = read16(font, offset + 2);
    const qsizetype storage = offset + read16(font, offset + 4);
    if (offset + 6 + 12 * qsizetype(count) > offset + length)
        return std::nullopt;
    QList<NameRecord> records;
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype at = offset + 6 + 12 * i;
        const qsizetype start = storage + read16(font, at + 10);
        const qsizetype size = read16(font, at + 8);
        if (start + size > font.size())
            return std::nullopt;
        records.append({read16(font, at), read16(font, at + 2), read16(font, at + 4), read16(font, at + 6),
                        font.mid(start, size)});
    }
    return records;
}

QByteArray write_name_table(const QList<NameRecord> &records)
{
    QByteArray table;
    append16(table, 0);
    append16(table, quint16(records.size()));
    append16(table, quint16(6 + 12 * records.size()));
    QByteArray storage;
    for (const NameRecord &record : records) {
        append16(table, record.platform);
        append16(table, record.encoding);
        append16(table, record.language);
        append16(table, record.name_id);
        append16(table, quint16(record.text.size()));
        append16(table, quint16(storage.size()));
        storage.append(record.text);
    }
    return table + storage;
}

// Gives a TrueType face the family name `family` in memory. The Carlito files
// are installed on the system too, and Qt merges faces of one family name:
// under their own name the protocols would be set from the system files, and
// a bold request would pick up Carlito Bold from disk. Under a family of
// their own only the two compiled-in faces exist. The new name table is
// appended and the table directory pointed at it; the PostScript names stay,
// so the PDF still names the faces Carlito and Carlito-Italic.
std::optional<QString> rename_family(QByteArray &font, const QString &family)
{
    const quint32 version = font.size() >= 12 ? read32(font, 0) : 0;
    if (version != 0x00010000 && version != 0x74727565 && version != 0x4F54544F)
        return u"данные не являются шрифтом TrueType"_s;
    const quint16 tables = read16(font, 4);
    for (quint16 i = 0; i < tables; ++i) {
        const qsizetype entry = 12 + 16 * i;
        if (entry + 16 > font.size())
            break;
        if (font.mid(entry, 4) != "name")
            continue;
        auto records = read_name_records(font, read32(font, entry + 8), read32(font, entry + 12));
        if (!records)
            return u"таблица имён шрифта не читается"_s;
        for (NameRecord &record : *records) {
            if (is_family_record(record))
                record.text = encoded_family(record, family);
        }
        QByteArray table = write_name_table(*records);
        const quint32 length = quint32(table.size());
        table.append(QByteArray((4 - table.size() % 4) % 4, '\0'));
        font.append(QByteArray((4 - font.size() % 4) % 4, '\0'));
        write32(font, entry + 4, table_checksum(table));
        write32(font, entry + 8, quint32(font.size()));
        write32(font, entry + 12, length);
        font.append(table);
        return std::nullopt;
    }
    return u"в шрифте нет таблицы имён"_s;
}

std::optional<QString> register_face(const ReportFace &face)
{
    const QString failed = u"Шрифт протокола «%1» не зарегистрирован: "_s.arg(face.name);
    QFile file(face.resource);
    if (!file.open(QIODevice::ReadOnly))
        return failed + u"его нет среди ресурсов программы."_s;
    QByteArray data = file.readAll();
    if (const auto problem = rename_family(data, PDFFONTNAME))
        return failed + *problem + u"."_s;
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0)
        return failed + u"система шрифтов не приняла его данные."_s;
    if (!QFontDatabase::applicationFontFamilies(id).contains(PDFFONTNAME))
        return failed + u"он зарегистрирован не под именем семейства «%1»."_s.arg(PDFFONTNAME);
    if (!QFontDatabase::styles(PDFFONTNAME).contains(face.style))
        return failed + u"в семействе нет начертания «%1»."_s.arg(face.style);
    return std::nullopt;
}

QString register_all_faces()
{
    init_report_font_resources();
    for (const ReportFace &face : report_faces()) {
        if (const auto problem = register_face(face))
            return *problem;
    }
    return {};
}

} // namespace

bool register_report_fonts(QString *error)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (error)
            *error = u"Шрифты протокола нельзя зарегистрировать до запуска графического приложения."_s;
        return false;
    }
    // Registered once per process; later calls report the first outcome.
    static const QString problem = register_all_faces();
    if (error)
        *error = problem;
    return problem.isEmpty();
}

} // namespace viloris
