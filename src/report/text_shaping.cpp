#include "report/text_shaping.h"

#include "report/markup_text.h"
#include "report/report_fonts.h"

#include <QCoreApplication>
#include <QTextLayout>

#include <climits>

namespace viloris {

namespace {

// The widest line the layout knows: a cell is measured at this width before
// its table's columns are fixed.
constexpr Fixed UNBOUNDED_WIDTH{INT_MAX / 256};

QFont block_font(int font_size)
{
    QFont font(PDFFONTNAME);
    font.setPixelSize(font_size);
    font.setItalic(false);
    // The family has no bold face; normal weight keeps Qt from faking one.
    font.setWeight(QFont::Normal);
    // Named rather than left to the system, as the PDF must not depend on
    // the machine: see the note on hinting in document_layout.cpp.
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

// The direction of a block: that of its first strongly directed character,
// left to right when there is none.
Qt::LayoutDirection block_direction(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        switch (QChar::direction(code)) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return Qt::LeftToRight;
}

// Left and right alignments swap for a right-to-left block, as the document
// layout has it.
Qt::Alignment visual_alignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

QTextOption block_option(const TextBlock &text, QTextOption::WrapMode wrap)
{
    const Qt::LayoutDirection direction = block_direction(text.text);
    QTextOption option;
    option.setWrapMode(wrap);
    option.setUseDesignMetrics(true);
    option.setTextDirection(direction);
    option.setAlignment(visual_alignment(direction, text.alignment));
    return option;
}

Fixed fixed_of(qreal value)
{
    return Fixed::from_real(value);
}

// Runs QTextLayout over `text` with lines of `width`, as the document layout
// does for one block: when a line cannot be made narrow enough (a single
// character wider than the line), it is set as wide as it must be and the
// rest of the block wraps at word boundaries only.
void lay_out_lines(QTextLayout &layout, const TextBlock &text, Fixed width)
{
    QTextOption option = block_option(text, QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(width.to_real());
        if (fixed_of(line.naturalTextWidth()) > width) {
            line.setLineWidth(width.to_real());
            if (fixed_of(line.naturalTextWidth()) > width) {
                option.setWrapMode(QTextOption::WrapAnywhere);
                layout.setTextOption(option);
                line.setLineWidth(std::max(line.naturalTextWidth(), width.to_real()));
                option.setWrapMode(QTextOption::WordWrap);
                layout.setTextOption(option);
            }
        }
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

void set_up(QTextLayout &layout, const TextBlock &text, const QFont &font)
{
    layout.setText(text.text);
    layout.setFont(font);
    if (text.italic_ranges.isEmpty())
        return;
    QList<QTextLayout::FormatRange> formats;
    for (const auto &[start, length] : text.italic_ranges) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = length;
        range.format.setFontItalic(true);
        formats.append(range);
    }
    layout.setFormats(formats);
}

} // namespace

size_t qHash(const TextShaper::Key &key, size_t seed)
{
    return qHashMulti(seed, key.text.text, key.text.font_size, int(key.text.alignment), key.width,
                      key.text.italic_ranges.size());
}

TextBlock text_block_of(const Paragraph &paragraph)
{
    const ParagraphStyleSpec look = paragraph_style_spec(paragraph.style);
    TextBlock block{{}, {}, look.font_size, look.alignment};
    for (const MarkupRun &run : read_markup(paragraph.markup)) {
        if (run.italic)
            block.italic_ranges.append({int(block.text.size()), int(run.text.size())});
        block.text += run.text;
    }
    return block;
}

TextBlock plain_text_block(const QString &text, int font_size)
{
    return {text, {}, font_size, Qt::AlignLeft};
}

TextBlock TextShaper::paragraph_block(const Paragraph &paragraph)
{
    const std::pair<QString, int> key{paragraph.markup, int(paragraph.style)};
    auto found = paragraphs_.constFind(key);
    if (found != paragraphs_.cend())
        return *found;
    return *paragraphs_.insert(key, text_block_of(paragraph));
}

const ShapedBlock &TextShaper::shape(const TextBlock &text, Fixed width)
{
    Key key{text, width.value};
    auto found = blocks_.constFind(key);
    if (found != blocks_.cend())
        return **found;

    QTextLayout layout;
    set_up(layout, text, font(text.font_size));
    lay_out_lines(layout, text, width);
    auto shaped = std::make_shared<ShapedBlock>();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        ShapedLine out;
        out.ascent = fixed_of(line.ascent());
        out.descent = fixed_of(line.descent());
        out.leading = fixed_of(line.leading());
        out.runs = line.glyphRuns();
        shaped->natural_width = std::max(shaped->natural_width, fixed_of(line.naturalTextWidth()));
        shaped->lines.append(std::move(out));
    }
    Q_ASSERT_X(!shaped->lines.isEmpty(), "TextShaper::shape", "every block has a line");
    return **blocks_.insert(key, std::move(shaped));
}

Fixed TextShaper::minimum_width(const TextBlock &text)
{
    Key key{text, UNBOUNDED_WIDTH.value};
    auto found = minimum_widths_.constFind(key);
    if (found != minimum_widths_.cend())
        return *found;
    QTextLayout layout;
    set_up(layout, text, font(text.font_size));
    lay_out_lines(layout, text, UNBOUNDED_WIDTH);
    return *minimum_widths_.insert(key, fixed_of(layout.minimumWidth()));
}

namespace {

// The report fonts of the running application, one per size. A new font of
// the same description looks its faces up in the font database again
// (fontconfig's substitution included), which costs more than shaping a
// page of text; so the fonts are kept, and kept by the application, so that
// they go before the font database does.
class ApplicationFonts : public QObject {
public:
    using QObject::QObject;
    QHash<int, QFont> fonts;
};

QHash<int, QFont> *application_fonts()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return nullptr;
    for (QObject *child : application->children()) {
        if (auto *kept = dynamic_cast<ApplicationFonts *>(child))
            return &kept->fonts;
    }
    return &(new ApplicationFonts(application))->fonts;
}

} // namespace

const QFont &TextShaper::font(int font_size)
{
    auto found = fonts_.constFind(font_size);
    if (found != fonts_.cend())
        return *found;
    QFont font = block_font(font_size);
    if (QHash<int, QFont> *kept = application_fonts()) {
        auto known = kept->constFind(font_size);
        if (known != kept->cend())
            font = *known;
        else
            kept->insert(font_size, font);
    }
    return *fonts_.insert(font_size, font);
}

bool splits_into_blocks(const QString &text)
{
    for (QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\n' || code == u'\r' || code == QChar::ParagraphSeparator || code == 0xFDD0 ||
            code == 0xFDD1)
            return true;
    }
    return false;
}

} // namespace viloris
