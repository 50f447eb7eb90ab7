#include "pdf/pdf_font_names.h"

#include <QList>
#include <QMap>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// One object of the file: its number and the bytes from its "N 0 obj" up
// to the next object (or the cross-reference table).
struct ObjectBytes {
    int number = 0;
    qsizetype offset = 0;
    QByteArray bytes;
};

bool ends_name(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '/' || c == '>' || c == '[' || c == '<' ||
           c == '(' || c == ']';
}

// The dictionary part of an object: everything before its stream, if any,
// so that bytes of a font program are never read as keys.
QByteArray dictionary_part(const QByteArray &object)
{
    const qsizetype stream = object.indexOf("stream");
    return stream < 0 ? object : object.left(stream);
}

// The name that follows `key` ("/BaseFont"), without its slash.
std::optional<QByteArray> name_after(const QByteArray &dictionary, const QByteArray &key)
{
    qsizetype at = dictionary.indexOf(QByteArray(key + ' '));
    if (at < 0)
        return std::nullopt;
    at += key.size() + 1;
    if (at >= dictionary.size() || dictionary[at] != '/')
        return std::nullopt;
    const qsizetype start = ++at;
    while (at < dictionary.size() && !ends_name(dictionary[at]))
        ++at;
    return dictionary.mid(start, at - start);
}

// The object number of the reference that follows `key` ("/FontDescriptor
// 12 0 R", "/DescendantFonts [12 0 R]").
std::optional<int> reference_after(const QByteArray &dictionary, const QByteArray &key)
{
    qsizetype at = dictionary.indexOf(key);
    if (at < 0)
        return std::nullopt;
    at += key.size();
    while (at < dictionary.size() && (dictionary[at] == ' ' || dictionary[at] == '['))
        ++at;
    const qsizetype start = at;
    while (at < dictionary.size() && dictionary[at] >= '0' && dictionary[at] <= '9')
        ++at;
    bool ok = false;
    const int number = dictionary.mid(start, at - start).toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

bool is_subset_name(const QByteArray &name)
{
    if (name.size() < 8 || name[6] != '+')
        return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

struct XrefTable {
    QByteArray header;          // "xref\n0 N\n"
    QList<QByteArray> entries;  // by object number, 20 bytes each
    QByteArray trailer;         // from "trailer" up to "startxref"
    QList<ObjectBytes> objects; // in file order
};

Result<XrefTable> read_single_xref_table(const QByteArray &pdf)
{
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    if (startxref < 0)
        return failure(u"нет startxref"_s);
    bool ok = false;
    const qsizetype xref =
        pdf.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || xref <= 0 || xref >= startxref || !pdf.mid(xref).startsWith("xref\n0 "))
        return failure(u"нет таблицы перекрёстных ссылок, начинающейся с объекта 0"_s);
    const qsizetype header_end = pdf.indexOf('\n', xref + 5);
    const int count = pdf.mid(xref + 7, header_end - xref - 7).toInt(&ok);
    // Entries are 20 bytes each: "0000012345 00000 n \n".
    const qsizetype entries = header_end + 1;
    const qsizetype trailer = entries + qsizetype(count) * 20;
    if (!ok || count < 1 || header_end < 0 || trailer > startxref || !pdf.mid(trailer).startsWith("trailer"))
        return failure(u"неожиданная таблица перекрёстных ссылок"_s);
    if (pdf.mid(trailer, startxref - trailer).contains("/Prev"))
        return failure(u"больше одного раздела перекрёстных ссылок"_s);

    XrefTable table;
    table.header = pdf.mid(xref, entries - xref);
    table.trailer = pdf.mid(trailer, startxref - trailer);
    for (int number = 0; number < count; ++number) {
        const QByteArray entry = pdf.mid(entries + qsizetype(number) * 20, 20);
        table.entries.append(entry);
        if (number == 0 || entry[17] != 'n')
            continue;
        const qsizetype offset = entry.left(10).toLongLong(&ok);
        if (!ok || offset <= 0 || offset >= xref)
            return failure(u"смещение объекта за пределами файла"_s);
        table.objects.append({number, offset, {}});
    }
    std::sort(table.objects.begin(), table.objects.end(),
              [](const ObjectBytes &a, const ObjectBytes &b) { return a.offset < b.offset; });
    for (qsizetype k = 0; k < table.objects.size(); ++k) {
        const qsizetype end = k + 1 < table.objects.size() ? table.objects[k + 1].offset : xref;
        table.objects[k].bytes = pdf.mid(table.objects[k].offset, end - table.objects[k].offset);
    }
    return table;
}

// Replaces the name after "/BaseFont " in `object` by `name`.
void set_base_font(QByteArray &object, const QByteArray &name)
{
    const std::optional<QByteArray> old = name_after(dictionary_part(object), "/BaseFont");
    if (!old || *old == name)
        return;
    object.replace(object.indexOf(QByteArray("/BaseFont /" + *old)), 11 + old->size(),
                   QByteArray("/BaseFont /" + name));
}

// Every Type0 font whose CIDFontType2 descendant has a descriptor with a
// tagged /FontName gets that name as /BaseFont, and so does the descendant.
void tag_type0_fonts(QList<ObjectBytes> &objects)
{
    QMap<int, qsizetype> index_of; // object number -> position in `objects`
    for (qsizetype k = 0; k < objects.size(); ++k)
        index_of.insert(objects[k].number, k);
    const auto dictionary_of = [&](std::optional<int> number) -> std::optional<QByteArray> {
        const auto at = number ? index_of.constFind(*number) : index_of.cend();
        if (at == index_of.cend())
            return std::nullopt;
        return dictionary_part(objects[*at].bytes);
    };
    for (ObjectBytes &type0 : objects) {
        const QByteArray dictionary = dictionary_part(type0.bytes);
        if (!dictionary.contains("/Subtype /Type0"))
            continue;
        const std::optional<int> descendant = reference_after(dictionary, "/DescendantFonts");
        const std::optional<QByteArray> cid_font = dictionary_of(descendant);
        if (!cid_font || !cid_font->contains("/Subtype /CIDFontType2"))
            continue;
        const std::optional<QByteArray> descriptor =
            dictionary_of(reference_after(*cid_font, "/FontDescriptor"));
        const std::optional<QByteArray> tagged =
            descriptor ? name_after(*descriptor, "/FontName") : std::nullopt;
        if (!tagged || !is_subset_name(*tagged))
            continue;
        set_base_font(type0.bytes, *tagged);
        set_base_font(objects[index_of.value(*descendant)].bytes, *tagged);
    }
}

// The file again: the bytes before the first object, the objects in their
// order, and a table of their new offsets under the same trailer.
QByteArray reassembled(const QByteArray &pdf, const XrefTable &table)
{
    QByteArray out = pdf.left(table.objects.front().offset);
    QMap<int, qsizetype> offsets;
    for (const ObjectBytes &object : table.objects) {
        offsets.insert(object.number, out.size());
        out += object.bytes;
    }
    const qsizetype xref = out.size();
    out += table.header;
    for (int number = 0; number < table.entries.size(); ++number) {
        const QByteArray &entry = table.entries[number];
        const auto moved = offsets.constFind(number);
        out += moved == offsets.cend() ? entry
                                       : QByteArray::number(*moved).rightJustified(10, '0') + entry.mid(10);
    }
    out += table.trailer + "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace

Result<QByteArray> with_subset_tags_in_base_fonts(const QByteArray &pdf)
{
    Result<XrefTable> read = read_single_xref_table(pdf);
    if (!read)
        return failure(u"шрифты PDF нельзя переименовать: "_s + read.error().text);
    if (read->objects.isEmpty())
        return pdf;
    tag_type0_fonts(read->objects);
    return reassembled(pdf, *read);
}

} // namespace viloris
