/*
 * Turns inline mark-up into runs of text that are italic or not. read_markup walks the string
 * token by token: token_at recognises a tag, an entity or a single character, italic tags change a
 * depth counter, and append_text extends the last run or starts a new one. What is not recognised
 * falls through as text, so no input is an error.
 */
#include "report/markup_text.h"

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

enum class Tag { ItalicOn, ItalicOff, BoldOn, BoldOff, LineBreak };

struct Token {
    qsizetype length = 0;
    std::optional<Tag> tag;
    QString text;
};

std::optional<Tag> tag_of(QStringView inner)
{
    // Removing the inner spaces as well lets "BR /" and "br/" both match "br/".
    const QString name = inner.toString().simplified().toLower().remove(u' ');
    if (name == u"i")
        return Tag::ItalicOn;
    if (name == u"/i")
        return Tag::ItalicOff;
    if (name == u"b")
        return Tag::BoldOn;
    if (name == u"/b")
        return Tag::BoldOff;
    if (name == u"br" || name == u"br/")
        return Tag::LineBreak;
    return std::nullopt;
}

std::optional<QString> entity_text(QStringView name)
{
    if (name == u"lt")
        return u"<"_s;
    if (name == u"gt")
        return u">"_s;
    if (name == u"amp")
        return u"&"_s;
    if (name == u"quot")
        return u"\""_s;
    if (name == u"apos")
        return u"'"_s;
    if (!name.startsWith(u'#') || name.size() < 2)
        return std::nullopt;
    bool ok = false;
    const bool hex = name[1] == u'x' || name[1] == u'X';
    // "#x41" skips two characters and "#65" one; both give "A".
    const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
    // Zero, surrogates and values above the Unicode range are refused, so such an entity prints as
    // typed.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    const char32_t point = code;
    return QString::fromUcs4(&point, 1);
}

// The token that starts at `at`: a known tag, a known entity, or one
// character of text.
Token token_at(QStringView markup, qsizetype at)
{
    const QChar c = markup[at];
    if (c == u'<') {
        const qsizetype end = markup.indexOf(u'>', at + 1);
        // A stray "<" may find the ">" of a later tag. That longer inner text matches no tag, so
        // just the "<" is taken and the later tag is still read when its turn comes.
        if (end > at) {
            if (const auto tag = tag_of(markup.mid(at + 1, end - at - 1)))
                return {end - at + 1, tag, {}};
        }
    }
    if (c == u'&') {
        const qsizetype end = markup.indexOf(u';', at + 1);
        if (end > at) {
            if (const auto text = entity_text(markup.mid(at + 1, end - at - 1)))
                return {end - at + 1, std::nullopt, *text};
        }
    }
    return {1, std::nullopt, QString(c)};
}

void append_text(QList<MarkupRun> &runs, const QString &text, bool italic)
{
    if (text.isEmpty())
        return;
    if (!runs.isEmpty() && runs.last().italic == italic) {
        runs.last().text += text;
        return;
    }
    runs.append({text, italic});
}

} // namespace

QList<MarkupRun> read_markup(QStringView markup)
{
    QList<MarkupRun> runs;
    // Italic tags may nest: after two opening tags and one closing tag the depth is 1, and text
    // stays italic.
    int italic_depth = 0;
    for (qsizetype at = 0; at < markup.size();) {
        const Token token = token_at(markup, at);
        at += token.length;
        if (!token.tag) {
            append_text(runs, token.text, italic_depth > 0);
            continue;
        }
        switch (*token.tag) {
        case Tag::ItalicOn:
            ++italic_depth;
            break;
        case Tag::ItalicOff:
            // A stray closing tag must not take the depth below zero, or the next opening tag
            // would have no effect.
            italic_depth = qMax(0, italic_depth - 1);
            break;
        case Tag::LineBreak:
            append_text(runs, QString(QChar::LineSeparator), italic_depth > 0);
            break;
        case Tag::BoldOn:
        case Tag::BoldOff:
            // The family has no bold face: bold prints in the face it is in.
            break;
        }
    }
    return runs;
}

QString markup_plain_text(QStringView markup)
{
    QString text;
    for (const MarkupRun &run : read_markup(markup))
        text += run.text;
    return text;
}

} // namespace viloris
