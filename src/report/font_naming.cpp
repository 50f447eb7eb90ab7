/*
 * Puts a new family name into font data held in memory by working on its table directory and name
 * table. rename_font_family finds the name entry, decodes its records, swaps the text of the
 * family ones and writes a fresh table at the end of the data. The directory entry is then pointed
 * there, while the old table's bytes stay in place. The font is not written to before the last
 * check has passed, so each error return leaves it as it came.
 */
#include "report/font_naming.h"

#include <QList>
#include <QtEndian>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// Reads without a bounds check: the caller must know that two bytes exist at `at`.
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
    // Bytes after the last whole word are not summed, so the table must be padded to four bytes
    // first; the sum wraps at 32 bits.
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
    // The size test stands first so that read16 stays inside the data; a table whose format is not
    // 0 is refused.
    if (offset + 6 > font.size() || offset + length > font.size() || read16(font, offset) != 0)
        return std::nullopt;
    const quint16 count = read16(font, offset + 2);
    const qsizetype storage = offset + read16(font, offset + 4);
    if (offset + 6 + 12 * qsizetype(count) > offset + length)
        return std::nullopt;
    QList<NameRecord> records;
    for (quint16 i = 0; i < count; ++i) {
        // Records of 12 bytes follow a 6-byte header, so record 2 starts 30 bytes into the table;
        // its text offset counts from `storage`.
        const qsizetype at = offset + 6 + qsizetype{12} * i;
        const qsizetype start = storage + read16(font, at + 10);
        const qsizetype size = read16(font, at + 8);
        if (start + size > font.size())
            return std::nullopt;
        records.append({read16(font, at), read16(font, at + 2), read16(font, at + 4), read16(font, at + 6),
                        font.mid(start, size)});
    }
    return records;
}

// The name table of `records`, or nothing when its strings exceed the 64 KiB
// that 16-bit offsets can address.
std::optional<QByteArray> write_name_table(const QList<NameRecord> &records)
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
        // The size so far is this record's text offset, so it is tested before the text is added.
        if (storage.size() > 0xFFFF)
            return std::nullopt;
        append16(table, quint16(storage.size()));
        storage.append(record.text);
    }
    return table + storage;
}

} // namespace

std::optional<QString> rename_font_family(QByteArray &font, const QString &family)
{
    const bool ascii = std::all_of(family.begin(), family.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (family.isEmpty() || !ascii)
        return u"имя семейства должно быть непустым и состоять из символов ASCII"_s;
    const quint32 version = font.size() >= 12 ? read32(font, 0) : 0;
    if (version != 0x00010000 && version != 0x74727565 && version != 0x4F54544F)
        return u"данные не являются шрифтом TrueType или OpenType"_s;
    const quint16 tables = read16(font, 4);
    for (quint16 i = 0; i < tables; ++i) {
        // Entries of 16 bytes follow the 12-byte header: entry 1 starts at 28, with checksum,
        // offset and length at 4, 8 and 12 bytes into it.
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
        const std::optional<QByteArray> written = write_name_table(*records);
        if (!written)
            return u"таблица имён шрифта слишком велика"_s;
        QByteArray table = *written;
        // The length is taken before padding, since the directory holds the real size while the
        // checksum covers the padded bytes.
        const quint32 length = quint32(table.size());
        // The outer % 4 turns a padding of 4 into 0: a size of 10 gets two bytes, a size of 12
        // none.
        table.append(QByteArray((4 - table.size() % 4) % 4, '\0'));
        font.append(QByteArray((4 - font.size() % 4) % 4, '\0'));
        write32(font, entry + 4, table_checksum(table));
        // The font's size is the new table's offset, so this must come after the font is padded
        // and before the table is appended.
        write32(font, entry + 8, quint32(font.size()));
        write32(font, entry + 12, length);
        font.append(table);
        return std::nullopt;
    }
    return u"в шрифте нет таблицы имён"_s;
}

} // namespace viloris
