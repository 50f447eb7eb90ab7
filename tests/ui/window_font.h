#pragma once

// The face the window's text font "helvetica" resolves to. On Windows that
// is Arial; on Linux fontconfig picks whatever face its aliases find, which
// depends on the fonts a machine happens to have. scripts/install-deps and
// the Debian package bring fonts-urw-base35, whose Nimbus Sans fontconfig
// ranks first for Helvetica: its advance widths are Helvetica's, which are
// Arial's (Latin and Cyrillic alike), so text breaks where it does on
// Windows. The window tests measure layouts made with it; a machine that
// resolves "helvetica" to another face (DejaVu Sans, wider and with
// shorter lines, where Nimbus Sans is missing) must fail loudly rather than
// let them measure another font.

#include <QFont>
#include <QFontInfo>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include <cmath>
#include <optional>

namespace viloris::test {

using namespace Qt::Literals::StringLiterals;

// Advance widths in thousandths of the em, from Helvetica's and Arial's
// metrics (both faces give the same): the letters of the window's own
// texts, Latin and Cyrillic, digits and punctuation.
struct Advance {
    char16_t character;
    double width;
};
inline constexpr Advance HELVETICA_ADVANCES[] = {
    {u' ', 278}, {u'a', 556}, {u'i', 222}, {u'm', 833}, {u'W', 944}, {u'0', 556}, {u':', 278}, {u'-', 333},
    {u'П', 719}, {u'О', 778}, {u'Д', 677}, {u'Ж', 923}, {u'и', 559}, {u'т', 458}, {u'щ', 823}, {u'с', 500},
};
// Nimbus Sans's line spacing (ascent and descent, no leading), in em: taller
// than Arial's 1.149, and what the window's panes, a number of lines high,
// are measured with.
inline constexpr double NIMBUS_SANS_LINE_SPACING = 1.374;

// Why `font` does not have the metrics the window's layout is made for, in
// words; nothing when it has.
inline std::optional<QString> window_font_mismatch(QFont font)
{
    font.setPixelSize(1000);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QRawFont raw = QRawFont::fromFont(font);
    const QString family = QFontInfo(font).family();
    QStringList wrong;
    for (const Advance &a : HELVETICA_ADVANCES) {
        const QString text(QChar(a.character));
        const QList<quint32> glyphs = raw.glyphIndexesForString(text);
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
        const double width = advances.isEmpty() || glyphs.value(0) == 0 ? 0.0 : advances[0].x();
        if (std::abs(width - a.width) > 1.0)
            wrong.append(u"'%1' %2 instead of %3"_s.arg(text).arg(width, 0, 'f', 1).arg(a.width));
    }
    const double spacing = (raw.ascent() + raw.descent()) / 1000.0;
    if (std::abs(spacing - NIMBUS_SANS_LINE_SPACING) > 0.005)
        wrong.append(
            u"line spacing %1 em instead of %2"_s.arg(spacing, 0, 'f', 3).arg(NIMBUS_SANS_LINE_SPACING));
    if (wrong.isEmpty())
        return std::nullopt;
    return u"the font \"%1\" resolves to \"%2\", whose metrics are not those the window is laid out with "
           u"(Nimbus Sans, Helvetica's widths): %3. scripts/install-deps installs fonts-urw-base35, which "
           u"brings it; fc-match \"%1\" tells what this machine resolves it to."_s.arg(font.family(), family,
                                                                                       wrong.join(u"; "_s));
}

} // namespace viloris::test
