/*
 * Builds a smaller TrueType font that holds just the glyphs a document uses, for embedding in a
 * PDF. The source tables are checked first, then the set of glyphs is widened by the parts that
 * composite glyphs refer to, and the kept glyphs are renumbered without gaps. Outlines, offsets
 * and metrics are rewritten in that new order, and the tables are assembled into one file with
 * fresh checksums. The result carries the old-to-new glyph map and the advances along with the
 * font; missing or inconsistent tables give no result.
 */
#include "report/truetype_subset.h"

#include <QMap>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace viloris {

namespace {

// TrueType numbers are big-endian. Nothing here checks bounds, so the caller must know that the
// bytes at `offset` exist.
quint16 read16(const QByteArray &data, qsizetype offset)
{
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(data.constData()) + offset);
}

quint32 read32(const QByteArray &data, qsizetype offset)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(data.constData()) + offset);
}

void write16(QByteArray &data, qsizetype offset, quint16 value)
{
    // data() detaches, so writing to a table does not change another QByteArray that shares its
    // bytes.
    qToBigEndian<quint16>(value, reinterpret_cast<uchar *>(data.data()) + offset);
}

void write32(QByteArray &data, qsizetype offset, quint32 value)
{
    qToBigEndian<quint32>(value, reinterpret_cast<uchar *>(data.data()) + offset);
}

void append16(QByteArray &data, quint16 value)
{
    const qsizetype at = data.size();
    data.resize(at + 2);
    write16(data, at, value);
}

void append32(QByteArray &data, quint32 value)
{
    const qsizetype at = data.size();
    data.resize(at + 4);
    write32(data, at, value);
}

// Composite glyph flags.
constexpr quint16 ARG_1_AND_2_ARE_WORDS = 0x0001;
constexpr quint16 WE_HAVE_A_SCALE = 0x0008;
constexpr quint16 MORE_COMPONENTS = 0x0020;
constexpr quint16 WE_HAVE_AN_X_AND_Y_SCALE = 0x0040;
constexpr quint16 WE_HAVE_A_TWO_BY_TWO = 0x0080;

struct GlyphTable {
    QByteArray glyf;
    // Glyph i occupies the bytes from offsets[i] up to offsets[i + 1]; the extra last entry closes
    // the last glyph. Equal neighbours mean an empty glyph, such as a space.
    QList<quint32> offsets; // numGlyphs + 1 entries

    QByteArray glyph(quint32 index) const
    {
        return glyf.mid(offsets[index], offsets[index + 1] - offsets[index]);
    }
};

std::optional<GlyphTable> read_glyph_table(const QByteArray &loca, const QByteArray &glyf, int num_glyphs,
                                           bool long_offsets)
{
    const qsizetype entry = long_offsets ? 4 : 2;
    if (loca.size() < (num_glyphs + 1) * entry)
        return std::nullopt;
    GlyphTable table{glyf, {}};
    table.offsets.reserve(num_glyphs + 1);
    for (int i = 0; i <= num_glyphs; ++i) {
        // The short form stores half the byte offset, so a stored 50 means byte 100.
        const quint32 offset = long_offsets ? read32(loca, i * 4) : quint32(read16(loca, i * 2)) * 2;
        // Offsets that never fall and stay inside `glyf` let glyph() slice without checks of its
        // own.
        if (offset > quint32(glyf.size()) || (i > 0 && offset < table.offsets.last()))
            return std::nullopt;
        table.offsets.append(offset);
    }
    return table;
}

// Walks the components of a composite glyph: `visit(offset of the glyph
// index field)` for each. False when the record runs past the glyph's end.
template <typename Visit> bool for_each_component(const QByteArray &glyph, Visit visit)
{
    // A negative contour count marks a composite. Simple and empty glyphs have no components,
    // which counts as success.
    if (glyph.size() < 10 || qint16(read16(glyph, 0)) >= 0)
        return true;
    qsizetype at = 10;
    for (;;) {
        if (at + 4 > glyph.size())
            return false;
        // The flags are read before the visit, so a visitor may rewrite the flags or the glyph
        // index in place without disturbing the walk.
        const quint16 flags = read16(glyph, at);
        visit(at + 2);
        at += 4 + ((flags & ARG_1_AND_2_ARE_WORDS) ? 4 : 2);
        if (flags & WE_HAVE_A_SCALE)
            at += 2;
        else if (flags & WE_HAVE_AN_X_AND_Y_SCALE)
            at += 4;
        else if (flags & WE_HAVE_A_TWO_BY_TWO)
            at += 8;
        if (!(flags & MORE_COMPONENTS))
            return at <= glyph.size();
    }
}

constexpr quint16 WE_HAVE_INSTRUCTIONS = 0x0100;

// A glyph without its hinting instructions: the embedded font carries no
// hinting programs (PDF viewers do not hint), so the instructions would only
// refer to functions that are not there.
QByteArray without_instructions(QByteArray glyph)
{
    if (glyph.size() < 10)
        return glyph;
    const qint16 contours = qint16(read16(glyph, 0));
    if (contours >= 0) {
        // The instruction length follows the 10-byte header and one 16-bit end point per contour:
        // with 2 contours it stands at byte 14 and the instructions start at 16.
        const qsizetype length_at = 10 + 2 * qsizetype(contours);
        if (length_at + 2 > glyph.size())
            return glyph;
        const quint16 length = read16(glyph, length_at);
        if (length == 0 || length_at + 2 + length > glyph.size())
            return glyph;
        glyph.remove(length_at + 2, length);
        write16(glyph, length_at, 0);
        return glyph;
    }
    qsizetype end = -1;
    qsizetype last_flags = -1;
    bool instructions = false;
    for_each_component(glyph, [&](qsizetype at) {
        last_flags = at - 2;
        const quint16 flags = read16(glyph, last_flags);
        instructions = instructions || (flags & WE_HAVE_INSTRUCTIONS);
        // Must advance exactly as for_each_component does. `at` is the index field, 2 bytes into
        // the component: a first component with byte arguments and no scale has `at` 12 and ends
        // at 16.
        qsizetype next = at + 2 + ((flags & ARG_1_AND_2_ARE_WORDS) ? 4 : 2);
        if (flags & WE_HAVE_A_SCALE)
            next += 2;
        else if (flags & WE_HAVE_AN_X_AND_Y_SCALE)
            next += 4;
        else if (flags & WE_HAVE_A_TWO_BY_TWO)
            next += 8;
        end = next;
        write16(glyph, last_flags, flags & ~WE_HAVE_INSTRUCTIONS);
    });
    // A composite's instructions follow its last component, so cutting there removes them. If the
    // components themselves run past the glyph, its length is left alone.
    if (instructions && end > 0 && end <= glyph.size())
        glyph.truncate(end);
    return glyph;
}

// Sums the table as big-endian 32-bit words, wrapping on overflow. The zero padding matches the
// padding font_file writes, so a 10-byte table is summed as 12 bytes.
quint32 table_checksum(const QByteArray &data)
{
    quint32 sum = 0;
    QByteArray padded = data;
    padded.append(QByteArray((4 - padded.size() % 4) % 4, '\0'));
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += read32(padded, i);
    return sum;
}

QByteArray font_file(const QMap<QByteArray, QByteArray> &tables)
{
    const auto count = quint16(tables.size());
    quint16 entry_selector = 0;
    while ((2u << entry_selector) <= count)
        ++entry_selector;
    // The largest power of two not above the table count, times 16. For 9 tables the selector is
    // 3, this is 128 and the remaining range shift is 16.
    const quint16 search_range = quint16((1u << entry_selector) * 16);

    QByteArray file;
    append32(file, 0x00010000);
    append16(file, count);
    append16(file, search_range);
    append16(file, entry_selector);
    append16(file, quint16(count * 16 - search_range));
    quint32 offset = 12 + 16 * quint32(count);
    qsizetype head_offset = -1;
    // QMap iterates in key order, which gives the directory its required sorting by tag. The loop
    // that appends the data runs in the same order, so the offsets recorded here hold.
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        file.append(it.key());
        append32(file, table_checksum(it.value()));
        append32(file, offset);
        append32(file, quint32(it.value().size()));
        if (it.key() == "head")
            head_offset = offset;
        offset += quint32((it.value().size() + 3) & ~3);
    }
    for (const QByteArray &table : tables) {
        file.append(table);
        file.append(QByteArray((4 - table.size() % 4) % 4, '\0'));
    }
    // Comes last because the sum covers the finished file. It relies on the adjustment field in
    // `head` still being zero, as subset_truetype leaves it.
    if (head_offset >= 0)
        write32(file, head_offset + 8, 0xB1B0AFBA - table_checksum(file));
    return file;
}

} // namespace

std::optional<TrueTypeSubset> subset_truetype(const FontTableReader &tables, const QList<quint32> &glyphs)
{
    QByteArray head = tables("head");
    QByteArray hhea = tables("hhea");
    QByteArray maxp = tables("maxp");
    const QByteArray hmtx = tables("hmtx");
    const QByteArray loca = tables("loca");
    const QByteArray glyf = tables("glyf");
    if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || hmtx.isEmpty() || loca.isEmpty() ||
        glyf.isEmpty())
        return std::nullopt;

    const int num_glyphs = read16(maxp, 4);
    const int metrics = read16(hhea, 34);
    // `hmtx` holds an advance and a bearing for each of the first `metrics` glyphs, then bearings
    // alone. This check covers the reads made from it further down.
    if (num_glyphs == 0 || metrics == 0 || metrics > num_glyphs ||
        hmtx.size() < metrics * 4 + (num_glyphs - metrics) * 2)
        return std::nullopt;
    const auto source = read_glyph_table(loca, glyf, num_glyphs, qint16(read16(head, 50)) != 0);
    if (!source)
        return std::nullopt;

    // The glyphs to keep: .notdef, the used ones and, transitively, the
    // components of composite glyphs.
    std::vector<bool> keep(num_glyphs, false);
    keep[0] = true;
    QList<quint32> pending;
    for (quint32 glyph : glyphs) {
        // Duplicates and numbers beyond the font are skipped; the latter get no entry in
        // `new_glyph`.
        if (glyph < quint32(num_glyphs) && !keep[glyph]) {
            keep[glyph] = true;
            pending.append(glyph);
        }
    }
    while (!pending.isEmpty()) {
        const QByteArray data = source->glyph(pending.takeLast());
        bool sound = for_each_component(data, [&](qsizetype at) {
            const quint16 component = read16(data, at);
            if (component < num_glyphs && !keep[component]) {
                // Marked when queued, so a shared component is queued once and composites that
                // refer to each other cannot loop forever.
                keep[component] = true;
                pending.append(component);
            }
        });
        if (!sound)
            return std::nullopt;
    }

    TrueTypeSubset subset;
    subset.units_per_em = read16(head, 18);
    QList<quint32> kept;
    // Ascending order keeps .notdef at 0. If 0, 5 and 9 are kept they become 0, 1 and 2, and a
    // component that named glyph 9 is rewritten to 2.
    for (int glyph = 0; glyph < num_glyphs; ++glyph) {
        if (keep[glyph]) {
            subset.new_glyph.insert(quint32(glyph), quint32(kept.size()));
            kept.append(quint32(glyph));
        }
    }

    QByteArray new_glyf;
    QByteArray new_loca;
    QByteArray new_hmtx;
    for (quint32 glyph : kept) {
        append32(new_loca, quint32(new_glyf.size()));
        QByteArray data = without_instructions(source->glyph(glyph));
        for_each_component(data, [&](qsizetype at) {
            write16(data, at, quint16(subset.new_glyph.value(read16(data, at))));
        });
        new_glyf.append(data);
        new_glyf.append(QByteArray((4 - data.size() % 4) % 4, '\0'));
        // Glyphs past the full entries share the last advance. With 3 full entries, glyph 5 takes
        // its advance from entry 2 and its bearing from byte 3 * 4 + 2 * 2 = 16.
        const int metric = std::min<int>(int(glyph), metrics - 1);
        const quint16 advance = read16(hmtx, metric * 4);
        const quint16 bearing = int(glyph) < metrics ? read16(hmtx, glyph * 4 + 2)
                                                     : read16(hmtx, metrics * 4 + (glyph - metrics) * 2);
        append16(new_hmtx, advance);
        append16(new_hmtx, bearing);
        subset.advances.append(advance);
    }
    // The closing offset, which gives the last glyph its end.
    append32(new_loca, quint32(new_glyf.size()));

    write32(head, 8, 0);  // checkSumAdjustment, set over the whole file
    write16(head, 50, 1); // long loca offsets
    // Each kept glyph was written with its own advance, so the count of full metrics equals the
    // glyph count.
    write16(hhea, 34, quint16(kept.size()));
    write16(maxp, 4, quint16(kept.size()));

    QMap<QByteArray, QByteArray> out = {
        {"head", head},     {"hhea", hhea},     {"maxp", maxp},
        {"hmtx", new_hmtx}, {"loca", new_loca}, {"glyf", new_glyf},
    };
    // The naming and metric tables travel unchanged; the hinting programs
    // stay behind with the instructions, and the character map too, the PDF
    // maps its own codes to glyphs.
    for (const char *tag : {"OS/2", "name"}) {
        const QByteArray table = tables(tag);
        if (!table.isEmpty())
            out.insert(QByteArray(tag), table);
    }
    QByteArray post = tables("post");
    if (post.size() >= 32) {
        // The first 32 bytes are the fixed header; the glyph names behind it follow the old
        // numbering.
        post.truncate(32);
        write32(post, 0, 0x00030000); // no glyph names
        out.insert("post", post);
    }
    subset.font = font_file(out);
    return subset;
}

} // namespace viloris
