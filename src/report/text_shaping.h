#pragma once

// The lines and glyphs of the texts of a protocol: each distinct text is
// shaped and broken into lines once per document, however often it prints
// (the header rows of every table, the genotype texts, the footer), and the
// glyph runs are reused wherever it stands.
//
// Texts are laid out by QTextLayout with exactly the options the document
// layout used for a block (family PDFFONTNAME in pixel sizes, design metrics,
// vertical hinting, wrapping at word boundaries or anywhere, the paragraph's
// alignment made visual by the text's direction), so lines break and glyphs
// sit where they always did.

#include "report/report_document.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace viloris {

// A length in 1/64 point, rounded the way the text layout rounds: the page
// layout adds and compares lengths in these units so that every row and line
// lands on the same 1/64 point as before.
struct Fixed {
    int value = 0;

    static constexpr Fixed from_int(int points) { return {points * 64}; }
    // Truncates toward zero, as the text layout does.
    static constexpr Fixed from_real(double points) { return {int(points * 64)}; }
    constexpr double to_real() const { return value / 64.0; }
    constexpr Fixed round() const { return {(value + 32) & -64}; }
    constexpr Fixed ceil() const { return {(value + 63) & -64}; }
    constexpr int truncate() const { return value >> 6; }

    friend constexpr Fixed operator+(Fixed a, Fixed b) { return {a.value + b.value}; }
    friend constexpr Fixed operator-(Fixed a, Fixed b) { return {a.value - b.value}; }
    friend constexpr Fixed operator-(Fixed a) { return {-a.value}; }
    friend constexpr Fixed operator*(Fixed a, int b) { return {a.value * b}; }
    friend constexpr Fixed operator/(Fixed a, int b) { return {a.value / b}; }
    Fixed &operator+=(Fixed other)
    {
        value += other.value;
        return *this;
    }
    Fixed &operator-=(Fixed other)
    {
        value -= other.value;
        return *this;
    }
    friend constexpr auto operator<=>(Fixed, Fixed) = default;
};

// A block of text as the document layout saw it: the text with U+2028 for
// line breaks, the italic ranges, the font size in points and the logical
// alignment.
struct TextBlock {
    QString text;
    QList<std::pair<int, int>> italic_ranges; // start, length
    int font_size = 0;
    Qt::Alignment alignment = Qt::AlignLeft;

    friend bool operator==(const TextBlock &, const TextBlock &) = default;
};

TextBlock text_block_of(const Paragraph &paragraph);
TextBlock plain_text_block(const QString &text, int font_size);

struct ShapedLine {
    Fixed ascent;
    Fixed descent;
    Fixed leading;
    // The glyphs with their baseline origins relative to the line's top-left
    // corner at (0, 0): alignment and justification applied.
    QList<QGlyphRun> runs;

    // Height as the layout's bounding rectangle counts it (the leading
    // included).
    Fixed height() const { return ascent + descent + (leading.value > 0 ? leading : Fixed{}); }
};

struct ShapedBlock {
    QList<ShapedLine> lines; // at least one, also for an empty text
    // The widest line, without its trailing spaces.
    Fixed natural_width;
};

class TextShaper {
public:
    // The text block of `paragraph`, its mark-up read once per document.
    TextBlock paragraph_block(const Paragraph &paragraph);

    // `text` broken into lines of at most `width`.
    const ShapedBlock &shape(const TextBlock &text, Fixed width);
    // The narrowest width `text` can be set in without a word broken: what
    // the document layout's table asks of a cell before it fixes its columns.
    Fixed minimum_width(const TextBlock &text);

private:
    struct Key {
        TextBlock text;
        int width;
        friend bool operator==(const Key &, const Key &) = default;
    };
    friend size_t qHash(const Key &key, size_t seed);

    const QFont &font(int font_size);

    QHash<std::pair<QString, int>, TextBlock> paragraphs_;
    QHash<int, QFont> fonts_;

    QHash<Key, std::shared_ptr<ShapedBlock>> blocks_;
    QHash<Key, Fixed> minimum_widths_;
};

// Whether `text` holds a character the document layout would have taken as
// the start of a new block (a paragraph separator or a line end), which a
// single laid-out block cannot show the same way.
bool splits_into_blocks(const QString &text);

} // namespace viloris
