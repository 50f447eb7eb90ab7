/*
 * Turns laid-out pages, given as glyph runs and filled rectangles, into the bytes of a PDF file. A
 * first pass over the pages collects the faces and the glyphs drawn from them; each face is then
 * cut down to those glyphs, and only after that are the page streams written, because they need
 * the subset's new glyph numbers and advance widths. PdfFile hands out object numbers before the
 * objects are written, so objects can refer to each other in any order, and it records the offsets
 * for the closing cross-reference table. Tables read from a face are kept per thread and shared by
 * later calls.
 */
#include "report/pdf_page_writer.h"

#include "report/document_layout.h"
#include "report/truetype_subset.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRawFont>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace viloris {

namespace {

// A4 in whole points, and the printable area's top-left corner: the margins
// of 20 mm and 10 mm rounded to whole points.
constexpr int PAGE_WIDTH = 595;
constexpr int PAGE_HEIGHT = 842;
// 20 mm is 56.69 pt and becomes 57; 10 mm is 28.35 pt and becomes 28. The page streams shift their
// origin to this corner, so item positions count from the printable area and not from the sheet.
constexpr int BODY_LEFT = 57;
constexpr int BODY_TOP = 28;

// A length with at most four decimals and no trailing zeros: the layout's
// positions are multiples of 1/64 point, which four decimals keep to within
// 0.0001 pt.
template <typename Buffer> void append_number(Buffer &out, double value)
{
    // The value is rounded half away from zero to a whole number of ten-thousandths, and the rest
    // is integer work, so no exponent or locale can get into the PDF. A tiny negative such as
    // -0.00004 becomes 0 units and prints as "0", not "-0".
    long long units = static_cast<long long>(value * 10000 + (value < 0 ? -0.5 : 0.5));
    char buffer[24];
    char *end = buffer;
    if (units < 0) {
        *end++ = '-';
        units = -units;
    }
    end = std::to_chars(end, buffer + sizeof buffer, units / 10000).ptr;
    int fraction = int(units % 10000);
    if (fraction != 0) {
        *end++ = '.';
        // Digits are taken from the highest place down and stop when nothing is left, which drops
        // trailing zeros but keeps leading ones: 0.05 is 500 units, giving '0' and then '5', so
        // "0.05"; 12.5 gives "12.5".
        for (int digit = 1000; digit > 0 && fraction != 0; digit /= 10) {
            *end++ = char('0' + fraction / digit);
            fraction %= digit;
        }
    }
    out.append(buffer, end - buffer);
}

// Writes the low 16 bits as exactly four digits, leading zeros kept: 65 becomes 0041. The fixed
// width matters because glyph codes and UTF-16 units follow each other without a separator.
template <typename Buffer> void append_hex4(Buffer &out, quint32 value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const char text[4] = {digits[(value >> 12) & 15], digits[(value >> 8) & 15], digits[(value >> 4) & 15],
                          digits[value & 15]};
    out.append(text, 4);
}

// A PDF text string in hexadecimal: the byte order mark FEFF, then the UTF-16 units, high byte
// first, so "A" gives <FEFF0041>. Cyrillic text, brackets and backslashes need no escaping in this
// form.
QByteArray text_string(const QString &text)
{
    QByteArray out = "<FEFF";
    for (QChar c : text)
        append_hex4(out, c.unicode());
    out.append('>');
    return out;
}

QByteArray deflate(const QByteArray &data)
{
    // qCompress puts the length in four bytes before the zlib stream. The
    // fastest level: page streams and font subsets are small, and the
    // fastest level makes them nearly as small as the default.
    return qCompress(data, 1).mid(4);
}

// Reads a big-endian value, the byte order of TrueType tables. There is no bounds check here: the
// caller makes sure that two bytes exist at `offset`.
quint16 read16(const QByteArray &data, qsizetype offset)
{
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(data.constData()) + offset);
}

// As read16, for four bytes that the caller has checked to exist.
quint32 read32(const QByteArray &data, qsizetype offset)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(data.constData()) + offset);
}

// The lowest code point of the Basic Multilingual Plane that the face's
// Unicode character map gives each glyph.
QHash<quint32, char16_t> code_points_of(const QByteArray &cmap)
{
    QHash<quint32, char16_t> codes;
    // Several codes can share one glyph, as a space and a no-break space often do; the smaller
    // code wins whatever order they come in. Code 0 and codes above 0xFFFF are left out, the
    // latter because the result holds a single UTF-16 unit.
    const auto note = [&](quint32 code, quint32 glyph) {
        if (code > 0xFFFF || code == 0)
            return;
        auto found = codes.find(glyph);
        if (found == codes.end() || code < *found)
            codes.insert(glyph, char16_t(code));
    };
    if (cmap.size() < 4)
        return codes;
    const int tables = read16(cmap, 2);
    qsizetype format4 = -1;
    qsizetype format12 = -1;
    // The directory has a four-byte header and then records of eight bytes: platform, encoding and
    // the subtable's offset. The loop also ends where the data does, so a count larger than the
    // table does no harm.
    for (int i = 0; i < tables && 4 + i * 8 + 8 <= cmap.size(); ++i) {
        const quint16 platform = read16(cmap, 4 + i * 8);
        const quint16 encoding = read16(cmap, 6 + i * 8);
        const quint32 offset = read32(cmap, 8 + i * 8);
        if (offset + 4 > quint32(cmap.size()))
            continue;
        // Platform 0 is Unicode; platform 3 is Windows, where encoding 1 covers the Basic
        // Multilingual Plane and 10 all of Unicode. Other maps give codes that are not Unicode and
        // would spoil the text a reader extracts.
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!unicode)
            continue;
        const quint16 format = read16(cmap, offset);
        if (format == 12 && format12 < 0)
            format12 = offset;
        else if (format == 4 && format4 < 0)
            format4 = offset;
    }
    // A format 12 map is preferred, and when there is one format 4 is not consulted. Its groups of
    // 12 bytes start at byte 16, each with a first code, a last code and the glyph of the first.
    if (format12 >= 0 && format12 + 16 <= cmap.size()) {
        const quint32 groups = read32(cmap, format12 + 12);
        for (quint32 g = 0; g < groups && format12 + 16 + (g + 1) * 12 <= quint32(cmap.size()); ++g) {
            const qsizetype at = format12 + 16 + g * 12;
            const quint32 first = read32(cmap, at);
            // Capping the end at 0xFFFF keeps the loop short for groups that run past the Basic
            // Multilingual Plane; a group that starts beyond it has first > last and adds nothing.
            const quint32 last = std::min<quint32>(read32(cmap, at + 4), 0xFFFF);
            const quint32 glyph = read32(cmap, at + 8);
            // Glyphs run on with the codes: in a group that starts at code 65 with glyph 36, code
            // 67 has glyph 38.
            for (quint32 code = first; code <= last; ++code)
                note(code, glyph + (code - first));
        }
        return codes;
    }
    if (format4 < 0 || format4 + 14 > cmap.size())
        return codes;
    // Format 4 stores twice the number of segments, and then four parallel arrays of 16-bit
    // values: end codes, start codes, deltas and range offsets. Two padding bytes follow the end
    // codes, hence the + 2 in `starts`.
    const int segments = read16(cmap, format4 + 6) / 2;
    const qsizetype ends = format4 + 14;
    const qsizetype starts = ends + segments * 2 + 2;
    const qsizetype deltas = starts + segments * 2;
    const qsizetype ranges = deltas + segments * 2;
    if (ranges + segments * 2 > cmap.size())
        return codes;
    for (int s = 0; s < segments; ++s) {
        const quint32 end = read16(cmap, ends + s * 2);
        const quint32 start = read16(cmap, starts + s * 2);
        const quint16 delta = read16(cmap, deltas + s * 2);
        const quint16 range = read16(cmap, ranges + s * 2);
        // Code 0xFFFF is skipped: it belongs to the segment that closes the list and stands for no
        // character.
        for (quint32 code = start; code <= end && code != 0xFFFF; ++code) {
            quint32 glyph = 0;
            if (range == 0) {
                // The sum wraps at 65536, which is how a delta lowers a code: 65 + 65507 = 65572,
                // which wraps to glyph 36.
                glyph = quint16(code + delta);
            } else {
                // A range offset counts in bytes from its own place in the range array, so the
                // address starts at that entry and moves on two bytes for each code after the
                // segment's start.
                const qsizetype at = ranges + s * 2 + range + (code - start) * 2;
                if (at + 2 > cmap.size())
                    break;
                glyph = read16(cmap, at);
                // A 0 in the glyph array means that the character is missing; adding the delta
                // would turn it into some real glyph.
                if (glyph != 0)
                    glyph = quint16(glyph + delta);
            }
            if (glyph != 0)
                note(code, glyph);
        }
    }
    return codes;
}

// The PostScript name of a face from its naming table, without characters a
// PDF name cannot hold plainly.
QByteArray postscript_name(const QByteArray &name_table)
{
    QByteArray name;
    if (name_table.size() >= 6) {
        const int count = read16(name_table, 2);
        const int strings = read16(name_table, 4);
        // Records are 12 bytes each after a six-byte header, and name identifier 6 is the
        // PostScript name. A Windows record ends the search; a name from another platform is kept
        // only until a later record replaces it.
        for (int i = 0; i < count && 6 + (i + 1) * 12 <= name_table.size(); ++i) {
            const qsizetype record = 6 + i * 12;
            const quint16 platform = read16(name_table, record);
            if (read16(name_table, record + 6) != 6)
                continue;
            const quint16 length = read16(name_table, record + 8);
            const quint16 offset = read16(name_table, record + 10);
            if (strings + offset + length > name_table.size())
                continue;
            const QByteArray raw = name_table.mid(strings + offset, length);
            QByteArray text;
            if (platform == 3 || platform == 0) {
                // These platforms store two bytes per character, high byte first. Taking the low
                // byte is enough for ASCII, and the filter below drops what is not printable
                // ASCII.
                for (qsizetype k = 0; k + 1 < raw.size(); k += 2)
                    text.append(char(raw[k + 1]));
            } else {
                text = raw;
            }
            name = text;
            if (platform == 3)
                break;
        }
    }
    QByteArray clean;
    for (char c : name) {
        if (c > 32 && c < 127 && !QByteArray("()<>[]{}/%#").contains(c))
            clean.append(c);
    }
    // The name is written straight after a slash in the font objects, so it must not be empty;
    // "Font" takes its place when no usable character is left.
    return clean.isEmpty() ? QByteArray("Font") : clean;
}

// What the writer reads of a face: its tables, the code point of each glyph
// and its PostScript name. A face's data never changes, so it is read once
// per thread and kept.
struct FaceData {
    QHash<QByteArray, QByteArray> tables;
    QHash<quint32, char16_t> code_points;
    QByteArray postscript_name;

    QByteArray table(const char *tag) const { return tables.value(QByteArray(tag)); }
};

// The key holds the same four properties that write_pdf_pages compares to tell faces apart. Size
// is not among them, so one face set in 10 pt and 12 pt is read once. The line breaks keep
// neighbouring parts from running together.
QString face_key(const QRawFont &face)
{
    return face.familyName() + u'\n' + face.styleName() + u'\n' + QString::number(face.weight()) + u'\n' +
           QString::number(int(face.style()));
}

// The returned reference outlives later calls on the same thread: the hash may move its entries as
// it grows, but the data itself sits behind a shared pointer and entries are not removed.
// EmbeddedFont::data relies on this. One cache per thread means no locking.
const FaceData &face_data(const QRawFont &face)
{
    thread_local QHash<QString, std::shared_ptr<const FaceData>> faces;
    const QString key = face_key(face);
    if (auto found = faces.constFind(key); found != faces.cend())
        return **found;
    auto data = std::make_shared<FaceData>();
    for (const char *tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "OS/2", "name", "post", "cmap"})
        data->tables.insert(QByteArray(tag), face.fontTable(tag));
    data->code_points = code_points_of(data->table("cmap"));
    data->postscript_name = postscript_name(data->table("name"));
    return **faces.insert(key, std::move(data));
}

// One face as embedded in the file. `used` and `glyphs` are filled together in the first pass: the
// flags make the test for a repeat quick, and the list holds each glyph once, in order of first
// use. `subset` is valid only after that pass, and its new_glyph turns the face's glyph numbers
// into those of the embedded font.
struct EmbeddedFont {
    QRawFont face;
    const FaceData *data = nullptr;
    std::vector<bool> used; // by glyph index
    QList<quint32> glyphs;
    TrueTypeSubset subset;
    QByteArray resource; // "F1", ...
};

// Collects the file as one growing byte array. Call reserve for a number, then object or stream
// once for each reserved number, in any order, and finish last.
class PdfFile {
public:
    // The second line is a PDF comment of bytes above 127, the customary sign to other programs
    // that the file is binary.
    PdfFile() { data_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"; }

    // Numbers start at 1, since object 0 is the head of the free list, so object n has its offset
    // at index n - 1. The -1 stands until the object is written; a number left unwritten would put
    // it into the cross-reference table.
    int reserve()
    {
        offsets_.append(-1);
        return int(offsets_.size());
    }

    void object(int number, const QByteArray &body)
    {
        begin(number);
        data_.append(body);
        data_.append("\nendobj\n");
    }

    // /Length counts `bytes` alone; the line break before "endstream" is not part of it.
    // `dictionary` holds entries without the enclosing brackets, and `bytes` must already be
    // encoded as its /Filter says.
    void stream(int number, const QByteArray &dictionary, const QByteArray &bytes)
    {
        begin(number);
        data_.append("<<");
        data_.append(dictionary);
        data_.append(" /Length ");
        data_.append(QByteArray::number(bytes.size()));
        data_.append(">>\nstream\n");
        data_.append(bytes);
        data_.append("\nendstream\nendobj\n");
    }

    // Writes the cross-reference table and the trailer, and moves the data out, so nothing can be
    // added afterwards. /Size is one more than the number of reserved objects because it counts
    // object 0.
    QByteArray finish(int catalog, int info)
    {
        const qsizetype xref = data_.size();
        data_.append("xref\n0 ");
        data_.append(QByteArray::number(offsets_.size() + 1));
        data_.append("\n0000000000 65535 f \n");
        for (qsizetype offset : offsets_) {
            // An entry must be exactly 20 bytes, since readers find object n by multiplying: ten
            // digits of offset, then ten characters that include the space before the line break.
            data_.append(QByteArray::number(offset).rightJustified(10, '0'));
            data_.append(" 00000 n \n");
        }
        data_.append("trailer\n<< /Size ");
        data_.append(QByteArray::number(offsets_.size() + 1));
        data_.append(" /Root ");
        data_.append(QByteArray::number(catalog));
        data_.append(" 0 R /Info ");
        data_.append(QByteArray::number(info));
        data_.append(" 0 R >>\nstartxref\n");
        data_.append(QByteArray::number(xref));
        data_.append("\n%%EOF\n");
        return std::move(data_);
    }

private:
    void begin(int number)
    {
        offsets_[number - 1] = data_.size();
        data_.append(QByteArray::number(number));
        data_.append(" 0 obj\n");
    }

    QByteArray data_;
    QList<qsizetype> offsets_;
};

QByteArray ref(int number)
{
    return QByteArray::number(number) + " 0 R";
}

// Six capital letters that name a subset, from its glyphs: the same subset
// gets the same tag.
QByteArray subset_tag(const TrueTypeSubset &subset)
{
    const QByteArray digest = QCryptographicHash::hash(subset.font, QCryptographicHash::Sha1);
    QByteArray tag;
    // The cast to unsigned matters where char is signed: a negative byte would give a negative
    // remainder and a character before 'A'. A byte of 27 gives 'B'.
    for (int i = 0; i < 6; ++i)
        tag.append(char('A' + uchar(digest[i]) % 26));
    return tag;
}

// The map that lets a reader search and copy text: from the glyph numbers written in the page
// streams to Unicode. The codes arrive under the face's own glyph numbers and are re-keyed to the
// subset's, in ascending order; new glyph 5 for "A" gives the line <0005> <0041>.
QByteArray to_unicode_map(const QHash<quint32, char16_t> &codes, const TrueTypeSubset &subset)
{
    std::map<quint32, char16_t> by_cid;
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
        by_cid.emplace(subset.new_glyph.value(it.key()), it.value());
    QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto it = by_cid.cbegin();
    while (it != by_cid.cend()) {
        // A bfchar block may hold at most 100 entries, so 250 codes go out as blocks of 100, 100
        // and 50. With no codes there is no block at all.
        const qsizetype chunk = std::min<qsizetype>(100, qsizetype(std::distance(it, by_cid.cend())));
        map.append(QByteArray::number(chunk));
        map.append(" beginbfchar\n");
        for (qsizetype i = 0; i < chunk; ++i, ++it) {
            map.append('<');
            append_hex4(map, it->first);
            map.append("> <");
            append_hex4(map, it->second);
            map.append(">\n");
        }
        map.append("endbfchar\n");
    }
    map.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    return map;
}

// Font units to thousandths of the type size, the unit of PDF font metrics: 1229 units of 2048
// give 600.1.
double scaled(int units, int units_per_em)
{
    return units * 1000.0 / units_per_em;
}

// Writes the five objects of one font. The caller has reserved `type0`, because the resources
// refer to it; the other four numbers are reserved here, before the first body that names them.
void write_font(PdfFile &pdf, int type0, const EmbeddedFont &font)
{
    const TrueTypeSubset &subset = font.subset;
    const QByteArray head = font.data->table("head");
    const QByteArray hhea = font.data->table("hhea");
    const QByteArray post = font.data->table("post");
    const int em = std::max(1, subset.units_per_em);
    const QByteArray &name = font.data->postscript_name;

    const int cid_font = pdf.reserve();
    const int descriptor = pdf.reserve();
    const int font_file = pdf.reserve();
    const int to_unicode = pdf.reserve();

    QByteArray body = "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                      " /Encoding /Identity-H /DescendantFonts [" + ref(cid_font) + "] /ToUnicode " +
                      ref(to_unicode) + " >>";
    pdf.object(type0, body);

    body = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
           " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
           " /FontDescriptor " +
           ref(descriptor) + " /CIDToGIDMap /Identity /W [0 [";
    // One list of widths starting at glyph 0, in the subset's own order. Rounding to whole
    // thousandths must match the rounding in append_run, which predicts from these widths where a
    // reader puts the next glyph.
    for (quint16 advance : subset.advances) {
        body.append(QByteArray::number(qRound(scaled(advance, em))));
        body.append(' ');
    }
    body.append("]] >>");
    pdf.object(cid_font, body);

    // A missing or short table gives 0 here, so a face without it still gets a complete
    // descriptor.
    const auto signed16 = [](const QByteArray &table, qsizetype at) {
        return table.size() >= at + 2 ? int(qint16(read16(table, at))) : 0;
    };
    const int ascent = qRound(scaled(signed16(hhea, 4), em));
    const int descent = qRound(scaled(signed16(hhea, 6), em));
    body = "<< /Type /FontDescriptor /FontName /" + subset_tag(subset) + '+' + name + " /Flags 4 /FontBBox [";
    // These four places in the head table hold xMin, yMin, xMax and yMax of the whole face, in the
    // order /FontBBox wants them.
    for (qsizetype at : {36, 38, 40, 42}) {
        append_number(body, scaled(signed16(head, at), em));
        body.append(' ');
    }
    body.append("] /ItalicAngle 0 /Ascent ");
    body.append(QByteArray::number(ascent));
    body.append(" /Descent ");
    body.append(QByteArray::number(descent));
    body.append(" /CapHeight ");
    body.append(QByteArray::number(ascent));
    body.append(" /StemV ");
    append_number(body, scaled(signed16(post, 10), em));
    body.append(" /FontFile2 " + ref(font_file) + " >>");
    pdf.object(descriptor, body);

    // /Length1 is the font's size before compression, as opposed to the /Length that PdfFile adds.
    pdf.stream(font_file, " /Length1 " + QByteArray::number(subset.font.size()) + " /Filter /FlateDecode",
               deflate(subset.font));
    QHash<quint32, char16_t> codes;
    // A glyph without a code point, such as a ligature that only a substitution reaches, gets no
    // entry: it prints, but yields no text when copied.
    for (quint32 glyph : font.glyphs) {
        if (auto found = font.data->code_points.constFind(glyph); found != font.data->code_points.cend())
            codes.insert(glyph, *found);
    }
    pdf.stream(to_unicode, " /Filter /FlateDecode", deflate(to_unicode_map(codes, subset)));
}

// The text operators of one glyph run: its first glyph placed by the text
// matrix, each further glyph where the advance width the font declares puts
// it, or moved by the difference where that is off by more than 0.004 pt.
void append_run(std::string &content, const QGlyphRun &run, const EmbeddedFont &font)
{
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    if (glyphs.isEmpty())
        return;
    const double size = run.rawFont().pixelSize();
    const double scale = size / std::max(1, font.subset.units_per_em);
    content.append("BT /");
    content.append(font.resource.constData(), font.resource.size());
    content.push_back(' ');
    append_number(content, size);
    content.append(" Tf\n");
    qsizetype i = 0;
    // Each turn writes one stretch of glyphs on a common baseline. The first glyph is compared
    // with its own height, so a turn uses up at least one glyph and the loop ends.
    while (i < glyphs.size()) {
        const QPointF start = positions[i];
        // The page stream has turned the y axis downwards; the -1 turns it back for the text,
        // which would otherwise print upside down.
        content.append("1 0 0 -1 ");
        append_number(content, start.x());
        content.push_back(' ');
        append_number(content, start.y());
        content.append(" Tm [<");
        double pen = start.x();
        for (; i < glyphs.size(); ++i) {
            if (std::abs(positions[i].y() - start.y()) > 1e-6)
                break;
            const quint32 cid = font.subset.new_glyph.value(glyphs[i]);
            // `pen` is where a reader would draw the next glyph. A number in a TJ array moves it
            // back by thousandths of the size: at 12 pt, with the pen at 100 and the glyph due at
            // 99.94, the difference 0.06 is written as 5. The pen then takes the glyph's true
            // position, so small errors do not add up.
            const double off = pen - positions[i].x();
            if (std::abs(off) > 0.004) {
                content.push_back('>');
                append_number(content, off * 1000.0 / size);
                content.push_back('<');
                pen = positions[i].x();
            }
            append_hex4(content, cid);
            // The declared width, in thousandths of the size, rounded as the
            // font's width array has it.
            const double declared =
                std::round(font.subset.advances.value(qsizetype(cid)) * scale * 1000.0 / size);
            // Advancing by the rounded width keeps `pen` in step with the reader: 1229 units of
            // 2048 at 12 pt are 7.2012 pt, but the font declares 600 thousandths, so the reader
            // moves 7.2 pt.
            pen += declared * size / 1000.0;
        }
        content.append(">] TJ\n");
    }
    content.append("ET\n");
}

} // namespace

// Absent when the subset of one of the faces cannot be made; no part of the file has been built by
// then. Pages appear in the order of `pages`, and all share one resource dictionary.
std::optional<QByteArray> write_pdf_pages(const QList<PageContent> &pages, const PdfDocumentText &information)
{
    // The faces, with the glyphs each page draws from them.
    QList<EmbeddedFont> fonts;
    // One embedded font per face, whatever sizes it is set in.
    const auto same_face = [](const QRawFont &a, const QRawFont &b) {
        return a.familyName() == b.familyName() && a.styleName() == b.styleName() &&
               a.weight() == b.weight() && a.style() == b.style();
    };
    // Finds the entry of a face or adds one. It returns an index because adding can move the
    // entries, so a reference into `fonts` holds only until the next addition.
    const auto font_index = [&fonts, &same_face](const QRawFont &face) {
        for (qsizetype i = 0; i < fonts.size(); ++i) {
            if (same_face(fonts[i].face, face))
                return i;
        }
        fonts.append({face, &face_data(face), {}, {}, {}, "F" + QByteArray::number(fonts.size() + 1)});
        return fonts.size() - 1;
    };
    for (const PageContent &page : pages) {
        for (const PageItem &item : page.items) {
            if (const auto *run = std::get_if<QGlyphRun>(&item)) {
                EmbeddedFont &font = fonts[font_index(run->rawFont())];
                for (quint32 glyph : run->glyphIndexes()) {
                    if (glyph >= font.used.size())
                        font.used.resize(glyph + 1, false);
                    if (!font.used[glyph]) {
                        font.used[glyph] = true;
                        font.glyphs.append(glyph);
                    }
                }
            }
        }
    }
    for (EmbeddedFont &font : fonts) {
        const FaceData &data = *font.data;
        auto subset = subset_truetype([&data](const char *tag) { return data.table(tag); }, font.glyphs);
        if (!subset)
            return std::nullopt;
        font.subset = std::move(*subset);
    }

    PdfFile pdf;
    const int catalog = pdf.reserve();
    const int page_tree = pdf.reserve();
    const int info = pdf.reserve();
    const int resources = pdf.reserve();
    // The fonts are numbered now but written last; the resources need only their numbers.
    QList<int> font_objects;
    for (qsizetype i = 0; i < fonts.size(); ++i)
        font_objects.append(pdf.reserve());

    pdf.object(catalog, "<< /Type /Catalog /Pages " + ref(page_tree) + " >>");
    // The creation time is converted to UTC, which the closing Z states.
    QByteArray info_body =
        "<< /Title " + text_string(information.title) + " /Creator " + text_string(information.creator) +
        " /Producer " + text_string(information.producer) +
        " /CreationDate (D:" + information.created.toUTC().toString(u"yyyyMMddHHmmss").toLatin1() + "Z) >>";
    pdf.object(info, info_body);

    QByteArray kids;
    // Nothing prints outside the printable area.
    const QByteArray body_clip = [] {
        // "re W n" makes the rectangle the clip without painting it. The text is the same for each
        // page and is added after the page's transformation, so it too counts from the printable
        // area's corner.
        const QSizeF body = protocol_page_body();
        QByteArray clip = "0 0 ";
        append_number(clip, body.width());
        clip.append(' ');
        append_number(clip, body.height());
        clip.append(" re W n\n");
        return clip;
    }();
    for (const PageContent &page : pages) {
        const int page_object = pdf.reserve();
        const int content_object = pdf.reserve();
        // Moves the origin to the top-left corner of the printable area and turns y downwards, as
        // the layout measures: 842 - 28 = 814, so an item 100 pt down the body lands 714 pt above
        // the sheet's bottom edge.
        std::string content = "1 0 0 -1 " + std::to_string(BODY_LEFT) + ' ' +
                              std::to_string(PAGE_HEIGHT - BODY_TOP) + " cm\n" + body_clip.toStdString();
        content.reserve(8192);
        for (const PageItem &item : page.items) {
            // Rectangles are filled in the initial colour, black, since the stream sets no other.
            if (const auto *rect = std::get_if<QRectF>(&item)) {
                append_number(content, rect->x());
                content.push_back(' ');
                append_number(content, rect->y());
                content.push_back(' ');
                append_number(content, rect->width());
                content.push_back(' ');
                append_number(content, rect->height());
                content.append(" re f\n");
                continue;
            }
            const QGlyphRun &run = std::get<QGlyphRun>(item);
            // The first pass has met this face already, so font_index only looks it up here; an
            // entry added at this point would have no subset.
            append_run(content, run, fonts[font_index(run.rawFont())]);
        }
        // fromRawData does not copy: `content` has to stay unchanged until deflate returns, which
        // it does within this statement.
        pdf.stream(content_object, " /Filter /FlateDecode",
                   deflate(QByteArray::fromRawData(content.data(), qsizetype(content.size()))));
        pdf.object(page_object, "<< /Type /Page /Parent " + ref(page_tree) + " /MediaBox [0 0 " +
                                    QByteArray::number(PAGE_WIDTH) + ' ' + QByteArray::number(PAGE_HEIGHT) +
                                    "] /Resources " + ref(resources) + " /Contents " + ref(content_object) +
                                    " >>");
        kids.append(ref(page_object));
        kids.append(' ');
    }
    pdf.object(page_tree,
               "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    QByteArray resource_body = "<< /ProcSet [/PDF /Text] /Font <<";
    for (qsizetype i = 0; i < fonts.size(); ++i)
        resource_body.append(" /" + fonts[i].resource + ' ' + ref(font_objects[i]));
    resource_body.append(" >> >>");
    pdf.object(resources, resource_body);
    // The resource name and the object number of a font share the index i, so "F1" in a page
    // stream leads to the first face collected.
    for (qsizetype i = 0; i < fonts.size(); ++i)
        write_font(pdf, font_objects[i], fonts[i]);
    return pdf.finish(catalog, info);
}

} // namespace viloris
