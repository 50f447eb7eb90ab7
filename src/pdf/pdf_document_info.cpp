#include "pdf/pdf_document_info.h"

#include "pdf/pdf_metadata.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// A parsed PDF value: only what the information dictionary and the trailer
// need. Strings keep their raw bytes; text is decoded where it is used.
struct PdfValue {
    enum class Kind { Null, Boolean, Number, String, Name, Array, Dictionary, Reference } kind = Kind::Null;
    QByteArray bytes; // String and Name; Number as written
    int object = 0;   // Reference
    int generation = 0;
    QList<PdfValue> items;                          // Array
    QList<std::pair<QByteArray, PdfValue>> entries; // Dictionary, in file order

    // The entry readers use when a dictionary names a key twice: the last.
    const PdfValue *find(const QByteArray &key) const
    {
        for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
            if (entry->first == key)
                return &entry->second;
        }
        return nullptr;
    }

    qsizetype count(const QByteArray &key) const
    {
        return std::count_if(entries.cbegin(), entries.cend(),
                             [&key](const auto &entry) { return entry.first == key; });
    }
};

bool is_white(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool is_delimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A reader of PDF tokens and objects over the whole file. Every read is
// bounded by the file's end and the nesting depth, so a damaged or hostile
// file ends in a failure, never in a crash or a hang.
class Parser {
public:
    explicit Parser(const QByteArray &data)
        : data_(data)
    {
    }

    qsizetype pos() const { return pos_; }
    void seek(qsizetype pos) { pos_ = pos; }
    bool at_end() const { return pos_ >= data_.size(); }

    void skip_white()
    {
        while (pos_ < data_.size()) {
            const char c = data_[pos_];
            if (is_white(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    // The keyword or number at the position, without consuming it.
    QByteArray peek_word()
    {
        skip_white();
        qsizetype end = pos_;
        while (end < data_.size() && !is_white(data_[end]) && !is_delimiter(data_[end]))
            ++end;
        return data_.mid(pos_, end - pos_);
    }

    // `bytes` exactly at the position, after nothing but blanks and line ends
    // (no comment: "%%EOF" is itself one).
    bool accept_bytes(const QByteArray &bytes)
    {
        qsizetype at = std::min(pos_, data_.size());
        while (at < data_.size() && is_white(data_[at]))
            ++at;
        if (!QByteArrayView(data_).sliced(at).startsWith(bytes))
            return false;
        pos_ = at + bytes.size();
        return true;
    }

    // One end of line, if there is one.
    void skip_end_of_line()
    {
        if (pos_ < data_.size() && data_[pos_] == '\r')
            ++pos_;
        if (pos_ < data_.size() && data_[pos_] == '\n')
            ++pos_;
    }

    bool accept_word(const QByteArray &word)
    {
        if (peek_word() != word)
            return false;
        pos_ += word.size();
        return true;
    }

    std::optional<qint64> read_integer()
    {
        const QByteArray word = peek_word();
        if (word.isEmpty() || word.size() > 18)
            return std::nullopt;
        for (const char c : word) {
            if (!is_digit(c))
                return std::nullopt;
        }
        pos_ += word.size();
        return word.toLongLong();
    }

    Result<PdfValue> read_value(int depth = 0)
    {
        if (depth > 32)
            return failure(u"объекты вложены слишком глубоко"_s);
        skip_white();
        if (at_end())
            return failure(u"файл кончается внутри объекта"_s);
        const char c = data_[pos_];
        if (c == '/')
            return read_name();
        if (c == '(')
            return read_literal_string();
        if (c == '<') {
            if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '<')
                return read_dictionary(depth);
            return read_hex_string();
        }
        if (c == '[')
            return read_array(depth);
        if (is_digit(c) || c == '-' || c == '+' || c == '.')
            return read_number_or_reference();
        const QByteArray word = peek_word();
        if (word == "true" || word == "false" || word == "null") {
            pos_ += word.size();
            PdfValue value;
            value.kind = word == "null" ? PdfValue::Kind::Null : PdfValue::Kind::Boolean;
            value.bytes = word;
            return value;
        }
        return failure(u"неожиданные байты на смещении %1"_s.arg(pos_));
    }

private:
    PdfValue read_name()
    {
        ++pos_; // the slash
        PdfValue value;
        value.kind = PdfValue::Kind::Name;
        while (pos_ < data_.size() && !is_white(data_[pos_]) && !is_delimiter(data_[pos_])) {
            const char c = data_[pos_++];
            if (c == '#' && pos_ + 1 < data_.size() && hex_digit(data_[pos_]) >= 0 &&
                hex_digit(data_[pos_ + 1]) >= 0) {
                value.bytes.append(char(hex_digit(data_[pos_]) * 16 + hex_digit(data_[pos_ + 1])));
                pos_ += 2;
            } else {
                value.bytes.append(c);
            }
        }
        return value;
    }

    Result<PdfValue> read_literal_string()
    {
        ++pos_; // the opening parenthesis
        PdfValue value;
        value.kind = PdfValue::Kind::String;
        int open = 1;
        while (pos_ < data_.size()) {
            const char c = data_[pos_++];
            if (c == '\\') {
                if (pos_ >= data_.size())
                    break;
                read_escape(value.bytes);
                continue;
            }
            if (c == '(')
                ++open;
            else if (c == ')' && --open == 0)
                return value;
            value.bytes.append(c);
        }
        return failure(u"строка не закрыта"_s);
    }

    // The escape after a backslash inside a literal string, appended as the
    // byte it stands for: a letter escape, up to three octal digits, a line
    // end that joins the lines (nothing), or the escaped byte itself.
    void read_escape(QByteArray &bytes)
    {
        const char e = data_[pos_++];
        switch (e) {
        case 'n':
            bytes.append('\n');
            return;
        case 'r':
            bytes.append('\r');
            return;
        case 't':
            bytes.append('\t');
            return;
        case 'b':
            bytes.append('\b');
            return;
        case 'f':
            bytes.append('\f');
            return;
        case '\r':
            if (pos_ < data_.size() && data_[pos_] == '\n')
                ++pos_;
            return;
        case '\n':
            return;
        default:
            break;
        }
        if (e < '0' || e > '7') {
            bytes.append(e); // \( \) \\ and any other escaped byte
            return;
        }
        int code = e - '0';
        for (int k = 0; k < 2 && pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '7'; ++k)
            code = code * 8 + (data_[pos_++] - '0');
        bytes.append(char(code & 0xFF));
    }

    Result<PdfValue> read_hex_string()
    {
        ++pos_; // '<'
        PdfValue value;
        value.kind = PdfValue::Kind::String;
        int high = -1;
        while (pos_ < data_.size()) {
            const char c = data_[pos_++];
            if (c == '>') {
                if (high >= 0)
                    value.bytes.append(char(high * 16)); // an odd digit count ends in 0
                return value;
            }
            if (is_white(c))
                continue;
            const int digit = hex_digit(c);
            if (digit < 0)
                return failure(
                    u"в шестнадцатеричной строке есть байт, который не является шестнадцатеричной цифрой"_s);
            if (high < 0) {
                high = digit;
            } else {
                value.bytes.append(char(high * 16 + digit));
                high = -1;
            }
        }
        return failure(u"шестнадцатеричная строка не закрыта"_s);
    }

    Result<PdfValue> read_array(int depth)
    {
        ++pos_; // '['
        PdfValue value;
        value.kind = PdfValue::Kind::Array;
        for (;;) {
            skip_white();
            if (at_end())
                return failure(u"массив не закрыт"_s);
            if (data_[pos_] == ']') {
                ++pos_;
                return value;
            }
            Result<PdfValue> item = read_value(depth + 1);
            if (!item)
                return item;
            value.items.append(std::move(*item));
        }
    }

    Result<PdfValue> read_dictionary(int depth)
    {
        pos_ += 2; // "<<"
        PdfValue value;
        value.kind = PdfValue::Kind::Dictionary;
        for (;;) {
            skip_white();
            if (pos_ + 1 >= data_.size())
                return failure(u"словарь не закрыт"_s);
            if (data_[pos_] == '>' && data_[pos_ + 1] == '>') {
                pos_ += 2;
                return value;
            }
            if (data_[pos_] != '/')
                return failure(u"ключ словаря на смещении %1 — не имя"_s.arg(pos_));
            const QByteArray key = read_name().bytes;
            Result<PdfValue> item = read_value(depth + 1);
            if (!item)
                return item;
            value.entries.append({key, std::move(*item)});
        }
    }

    Result<PdfValue> read_number_or_reference()
    {
        const qsizetype start = pos_;
        qsizetype end = pos_;
        while (end < data_.size() &&
               (is_digit(data_[end]) || data_[end] == '-' || data_[end] == '+' || data_[end] == '.'))
            ++end;
        PdfValue value;
        value.kind = PdfValue::Kind::Number;
        value.bytes = data_.mid(start, end - start);
        pos_ = end;
        // "12 0 R" is a reference: two whole numbers and the letter R.
        const qsizetype after_first = pos_;
        if (const std::optional<qint64> generation = read_integer()) {
            if (accept_word("R")) {
                bool ok = false;
                const int object = value.bytes.toInt(&ok);
                if (ok && object > 0 && *generation <= 65535) {
                    value.kind = PdfValue::Kind::Reference;
                    value.object = object;
                    value.generation = int(*generation);
                    return value;
                }
            }
        }
        pos_ = after_first;
        return value;
    }

    const QByteArray &data_;
    qsizetype pos_ = 0;
};

// Text of a PDF text string: UTF-16BE after its byte-order mark, UTF-8 after
// its own mark, else PDFDocEncoding, read here as Latin-1 (the two differ
// only in a few typographic marks that no protocol writes).
QString decode_text(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromLatin1(bytes);
}

// Printable ASCII as it is, which is also what a date ("D:2026...") must
// be; anything else as UTF-16BE after its byte-order mark.
QByteArray encode_text(const QString &text)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(),
                                   [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
    if (ascii)
        return text.toLatin1();
    QByteArray out("\xFE\xFF");
    for (const QChar unit : text) {
        out.append(char(unit.unicode() >> 8));
        out.append(char(unit.unicode() & 0xFF));
    }
    return out;
}

QByteArray serialize(const PdfValue &value)
{
    switch (value.kind) {
    case PdfValue::Kind::Null:
    case PdfValue::Kind::Boolean:
    case PdfValue::Kind::Number:
        return value.kind == PdfValue::Kind::Null ? QByteArray("null") : value.bytes;
    case PdfValue::Kind::String:
        return '<' + value.bytes.toHex() + '>';
    case PdfValue::Kind::Name: {
        QByteArray out("/");
        for (const char c : value.bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x21 || byte > 0x7E || is_delimiter(c) || c == '#')
                out += '#' + QByteArray(1, c).toHex();
            else
                out += c;
        }
        return out;
    }
    case PdfValue::Kind::Array: {
        QByteArray out("[");
        for (const PdfValue &item : value.items)
            out += serialize(item) + ' ';
        return out + ']';
    }
    case PdfValue::Kind::Dictionary: {
        QByteArray out("<<\n");
        for (const auto &[key, item] : value.entries) {
            PdfValue name;
            name.kind = PdfValue::Kind::Name;
            name.bytes = key;
            out += serialize(name) + ' ' + serialize(item) + '\n';
        }
        return out + ">>";
    }
    case PdfValue::Kind::Reference:
        return QByteArray::number(value.object) + ' ' + QByteArray::number(value.generation) + " R";
    }
    return {};
}

// One cross-reference section as it stands in the file.
struct XrefSection {
    qint64 offset = 0; // where its table starts
    qsizetype end = 0; // just after its trailer dictionary
    PdfValue trailer;
};

// One entry of a cross-reference table.
struct XrefEntry {
    int object = 0;
    int generation = 0;
    qint64 offset = -1; // -1 for a free entry
};

// What the reader learns from the cross-reference sections.
struct DocumentStructure {
    std::map<int, qint64> offsets; // object number -> offset, newest section first
    QList<XrefSection> sections;   // newest first
    PdfValue trailer;              // the newest trailer
    qint64 last_xref = 0;
    qsizetype startxref = 0; // where the last "startxref" stands
    PdfValue info;           // the information dictionary, every entry as written
    PdfValue info_reference;
};

QString cross_reference_stream_reason()
{
    return u"PDF хранит таблицу перекрёстных ссылок в сжатом потоке (файл пересохранён другой программой?); "
           u"так его сведения о документе не прочитать"_s;
}

// Whether the parser stands at "N G obj << /Type /XRef ...": a
// cross-reference stream, whose objects may sit in compressed object
// streams, which this reader does not open.
bool at_xref_stream(Parser &parser)
{
    if (!parser.read_integer() || !parser.read_integer() || !parser.accept_word("obj"))
        return false;
    const Result<PdfValue> value = parser.read_value();
    if (!value || value->kind != PdfValue::Kind::Dictionary)
        return false;
    const PdfValue *type = value->find("Type");
    return type && type->kind == PdfValue::Kind::Name && type->bytes == "XRef";
}

// The cross-reference table at `offset` and its trailer; the table's entries
// are appended to `entries`.
Result<XrefSection> read_xref_section(Parser &parser, qint64 offset, QList<XrefEntry> &entries)
{
    parser.seek(offset);
    if (!parser.accept_word("xref")) {
        parser.seek(offset);
        if (at_xref_stream(parser))
            return failure(cross_reference_stream_reason());
        return failure(u"PDF повреждён: на смещении %1 нет таблицы перекрёстных ссылок"_s.arg(offset));
    }
    while (!parser.accept_word("trailer")) {
        const std::optional<qint64> first = parser.read_integer();
        const std::optional<qint64> count = parser.read_integer();
        if (!first || !count || *first > 10'000'000 || *count > 10'000'000)
            return failure(u"PDF повреждён: таблица перекрёстных ссылок не читается"_s);
        for (qint64 k = 0; k < *count; ++k) {
            const std::optional<qint64> entry_offset = parser.read_integer();
            const std::optional<qint64> generation = parser.read_integer();
            const QByteArray type = parser.peek_word();
            if (!entry_offset || !generation || *generation > 65535 || (type != "n" && type != "f"))
                return failure(u"PDF повреждён: строка таблицы перекрёстных ссылок не читается"_s);
            parser.accept_word(type);
            entries.append({int(*first + k), int(*generation), type == "n" ? *entry_offset : -1});
        }
    }
    Result<PdfValue> trailer = parser.read_value();
    if (!trailer)
        return failure(u"PDF повреждён: трейлер не читается (%1)"_s.arg(trailer.error().text));
    if (trailer->kind != PdfValue::Kind::Dictionary)
        return failure(u"PDF повреждён: трейлер — не словарь"_s);
    // A hybrid file: readers that know cross-reference streams take the
    // objects this stream lists before the table's, so the table alone does
    // not tell what they show.
    if (trailer->find("XRefStm"))
        return failure(cross_reference_stream_reason());
    return XrefSection{offset, parser.pos(), std::move(*trailer)};
}

// Every cross-reference section, from the newest at `first_xref` back
// through /Prev; the newest trailer is the document's. Each section is read
// once and a /Prev that leads back is refused, so the walk ends; there is no
// cap on the number of updates, as each takes bytes of its own.
Result<void> read_xref_sections(Parser &parser, qint64 first_xref, qsizetype file_size,
                                DocumentStructure &structure)
{
    QSet<qint64> seen;
    std::optional<qint64> section = first_xref;
    while (section) {
        if (seen.contains(*section))
            return failure(u"PDF повреждён: разделы перекрёстных ссылок ссылаются друг на друга по кругу"_s);
        seen.insert(*section);
        if (*section < 0 || *section >= file_size)
            return failure(u"PDF повреждён: смещение раздела перекрёстных ссылок лежит за пределами файла"_s);
        QList<XrefEntry> entries;
        Result<XrefSection> read = read_xref_section(parser, *section, entries);
        if (!read)
            return tl::unexpected(read.error());
        // The newest section defines an object; older ones only fill in what
        // it leaves out.
        for (const XrefEntry &entry : entries)
            structure.offsets.emplace(entry.object, entry.offset);
        structure.sections.append(std::move(*read));
        const PdfValue *previous = structure.sections.last().trailer.find("Prev");
        section.reset();
        if (previous && previous->kind == PdfValue::Kind::Number) {
            bool ok = false;
            section = previous->bytes.toLongLong(&ok);
            if (!ok)
                return failure(u"PDF повреждён: /Prev — не смещение"_s);
        }
    }
    structure.trailer = structure.sections.first().trailer;
    return {};
}

// The information dictionary the newest trailer's /Info names, read where
// the cross-reference tables put its object.
Result<void> read_info_object(Parser &parser, qsizetype file_size, DocumentStructure &structure)
{
    if (structure.trailer.find("Encrypt"))
        return failure(u"PDF зашифрован; его сведения о документе не прочитать"_s);
    const PdfValue *info = structure.trailer.find("Info");
    if (!info || info->kind != PdfValue::Kind::Reference)
        return failure(u"в PDF нет сведений о документе"_s);
    structure.info_reference = *info;
    const auto at = structure.offsets.find(info->object);
    if (at == structure.offsets.end() || at->second < 0 || at->second >= file_size)
        return failure(u"PDF повреждён: объекта сведений о документе в файле нет"_s);
    parser.seek(at->second);
    const std::optional<qint64> number = parser.read_integer();
    const std::optional<qint64> generation = parser.read_integer();
    if (number != info->object || generation != info->generation || !parser.accept_word("obj"))
        return failure(u"PDF повреждён: объект сведений о документе не там, где указывает таблица"_s);
    Result<PdfValue> value = parser.read_value();
    if (!value)
        return failure(u"PDF повреждён: сведения о документе не читаются (%1)"_s.arg(value.error().text));
    if (value->kind != PdfValue::Kind::Dictionary)
        return failure(u"PDF повреждён: сведения о документе — не словарь"_s);
    structure.info = std::move(*value);
    return {};
}

Result<DocumentStructure> read_structure(const QByteArray &pdf)
{
    if (!pdf.startsWith("%PDF-"))
        return failure(u"это не файл PDF (нет заголовка %PDF-)"_s);
    // A reader looks for the last startxref near the end of the file.
    const qsizetype tail = std::max<qsizetype>(0, pdf.size() - 2048);
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    if (startxref < tail)
        return failure(u"PDF повреждён: в конце файла нет startxref"_s);
    Parser parser(pdf);
    parser.seek(startxref + 9);
    const std::optional<qint64> first_xref = parser.read_integer();
    if (!first_xref || *first_xref >= pdf.size())
        return failure(u"PDF повреждён: startxref указывает за пределы файла"_s);

    DocumentStructure structure;
    structure.last_xref = *first_xref;
    structure.startxref = startxref;
    if (Result<void> sections = read_xref_sections(parser, *first_xref, pdf.size(), structure); !sections)
        return tl::unexpected(sections.error());
    if (Result<void> info = read_info_object(parser, pdf.size(), structure); !info)
        return tl::unexpected(info.error());
    return structure;
}

// The text entries of an information dictionary, each name once with the
// value readers show (the last).
PdfInfoEntries text_entries(const PdfValue &info)
{
    PdfInfoEntries entries;
    for (const auto &[key, value] : info.entries) {
        if (value.kind == PdfValue::Kind::String && info.find(key) == &value)
            entries.append({key, decode_text(value.bytes)});
    }
    return entries;
}

bool same_reference(const PdfValue *a, const PdfValue *b)
{
    return a && b && a->kind == PdfValue::Kind::Reference && b->kind == PdfValue::Kind::Reference &&
           a->object == b->object && a->generation == b->generation;
}

// Whether "N G obj" stands exactly at the entry's offset. Only a few bytes
// are looked at, so a table of many entries that all point into one long
// run of blanks stays linear.
bool object_starts_at(const QByteArray &pdf, const XrefEntry &entry)
{
    if (entry.offset < 0 || entry.offset >= pdf.size() || !is_digit(pdf[entry.offset]))
        return false;
    const QByteArray head = pdf.mid(entry.offset, 32);
    Parser parser(head);
    return parser.read_integer() == entry.object && parser.read_integer() == entry.generation &&
           parser.accept_word("obj");
}

// After a trailer that ends at `at`: "startxref", the section's offset and
// "%%EOF", with nothing but blanks between; gives where the keyword
// "startxref" stands.
std::optional<qsizetype> read_file_end(Parser &parser, qsizetype at, qint64 section_offset)
{
    parser.seek(at);
    if (!parser.accept_bytes("startxref"))
        return std::nullopt;
    const qsizetype keyword = parser.pos() - 9;
    if (parser.read_integer() != section_offset || !parser.accept_bytes("%%EOF"))
        return std::nullopt;
    return keyword;
}

// Whether the bytes after a file's end are the start of an update: an
// object or a cross-reference table.
bool at_update_start(Parser &parser)
{
    const qsizetype at = parser.pos();
    if (parser.accept_word("xref"))
        return true;
    parser.seek(at);
    return parser.read_integer() && parser.read_integer() && parser.accept_word("obj");
}

// Damage that a reader passes over: bytes after the final %%EOF (a file cut
// short inside an update ends that way), no %%EOF, an encrypted original, an
// offset in the original table that does not point at its object.
Result<void> check_not_damaged(const QByteArray &pdf, const DocumentStructure &structure)
{
    Parser parser(pdf);
    // The end: a reader uses the last startxref, but a file cut short inside
    // an update still has the previous one near its end.
    parser.seek(structure.startxref + 9);
    parser.read_integer();
    if (!parser.accept_bytes("%%EOF"))
        return failure(u"PDF повреждён: после последнего startxref нет %%EOF (файл обрезан?)"_s);
    parser.skip_end_of_line();
    if (!parser.at_end()) {
        const qsizetype extra = pdf.size() - parser.pos();
        if (at_update_start(parser))
            return failure(
                u"PDF повреждён: файл кончается внутри обновления после последнего %%EOF (файл обрезан?)"_s);
        return failure(
            u"после последнего %%EOF идут ещё байты (%1): файл повреждён или изменён после сохранения"_s.arg(
                extra));
    }

    // Readers take /Encrypt from the newest trailer only, but an update
    // without it does not make the original's strings and streams plain.
    const XrefSection &original = structure.sections.last();
    if (original.trailer.find("Encrypt"))
        return failure(u"PDF зашифрован; его сведения о документе не прочитать"_s);

    // The original's table must point at its objects. Offsets are what a
    // reader trusts; a wrong one makes readers rebuild the file by guessing.
    QList<XrefEntry> listed;
    if (Result<XrefSection> again = read_xref_section(parser, original.offset, listed); !again)
        return tl::unexpected(again.error());
    for (const XrefEntry &entry : std::as_const(listed)) {
        if (entry.offset >= 0 && !object_starts_at(pdf, entry))
            return failure(
                u"PDF повреждён: таблица перекрёстных ссылок даёт неверное смещение объекта %1"_s.arg(
                    entry.object));
    }
    return {};
}

// The object a reference names, read where the cross-reference tables put
// it; the parser is left just after its value. `what` names it for the
// message ("каталог документа").
Result<PdfValue> read_referenced_object(Parser &parser, const QByteArray &pdf,
                                        const DocumentStructure &structure, const PdfValue &reference,
                                        const QString &what)
{
    const auto at = structure.offsets.find(reference.object);
    if (at == structure.offsets.end() || at->second < 0 || at->second >= pdf.size())
        return failure(u"PDF повреждён: объекта «%1» в файле нет"_s.arg(what));
    parser.seek(at->second);
    const std::optional<qint64> number = parser.read_integer();
    const std::optional<qint64> generation = parser.read_integer();
    if (number != reference.object || generation != reference.generation || !parser.accept_word("obj"))
        return failure(u"PDF повреждён: объект «%1» не там, где указывает таблица"_s.arg(what));
    Result<PdfValue> value = parser.read_value();
    if (!value)
        return failure(u"PDF повреждён: объект «%1» не читается (%2)"_s.arg(what, value.error().text));
    return value;
}

// The XMP packet of the catalogue's /Metadata stream, as its bytes stand in
// the file (PDF/A keeps it unfiltered); absent when the catalogue names
// none. Fails when the catalogue or the stream cannot be read.
Result<std::optional<QByteArray>> read_metadata_packet(const QByteArray &pdf,
                                                       const DocumentStructure &structure)
{
    const PdfValue *root = structure.trailer.find("Root");
    if (!root || root->kind != PdfValue::Kind::Reference)
        return failure(u"PDF повреждён: трейлер не называет каталог документа"_s);
    Parser parser(pdf);
    const Result<PdfValue> catalog =
        read_referenced_object(parser, pdf, structure, *root, u"каталог документа"_s);
    if (!catalog)
        return tl::unexpected(catalog.error());
    const PdfValue *metadata = catalog->find("Metadata");
    if (!metadata)
        return std::optional<QByteArray>();
    const QString what = u"метаданные XMP"_s;
    if (metadata->kind != PdfValue::Kind::Reference)
        return failure(u"PDF повреждён: /Metadata каталога — не ссылка на поток"_s);
    const Result<PdfValue> stream = read_referenced_object(parser, pdf, structure, *metadata, what);
    if (!stream)
        return tl::unexpected(stream.error());
    const PdfValue *length = stream->kind == PdfValue::Kind::Dictionary ? stream->find("Length") : nullptr;
    bool ok = length && length->kind == PdfValue::Kind::Number;
    const qint64 size = ok ? length->bytes.toLongLong(&ok) : 0;
    if (!ok || stream->find("Filter") || !parser.accept_word("stream"))
        return failure(u"PDF повреждён: метаданные XMP — не несжатый поток с длиной"_s);
    parser.skip_end_of_line();
    const qsizetype start = parser.pos();
    if (size < 0 || size > pdf.size() - start)
        return failure(u"PDF повреждён: поток метаданных XMP длиннее файла"_s);
    parser.seek(start + size);
    if (!parser.accept_bytes("endstream"))
        return failure(u"PDF повреждён: поток метаданных XMP не кончается там, где говорит его длина"_s);
    return std::optional<QByteArray>(pdf.mid(start, size));
}

std::optional<QString> not_as_saved(const QString &detail)
{
    return u"не в том виде, в каком программа сохраняет протоколы: "_s + detail;
}

// How the first update (after the original, which ends where `update_start`
// is) differs from the one the program writes, or nothing.
Result<std::optional<QString>>
first_update_difference(const QByteArray &pdf, const DocumentStructure &structure, qsizetype update_start)
{
    const qsizetype sections = structure.sections.size();
    const XrefSection &original = structure.sections.last();
    const XrefSection &update = structure.sections[sections - 2];
    Parser parser(pdf);
    QList<XrefEntry> listed;
    if (Result<XrefSection> again = read_xref_section(parser, update.offset, listed); !again)
        return tl::unexpected(again.error());
    if (listed.size() != 1)
        return not_as_saved(
            u"его первое обновление перечисляет объекты (%1), а не только сведения о документе"_s.arg(
                listed.size()));
    const XrefEntry &object = listed.first();
    const PdfValue *original_info = original.trailer.find("Info");
    if (!original_info || original_info->kind != PdfValue::Kind::Reference ||
        object.object != original_info->object || object.generation != original_info->generation ||
        object.offset < 0)
        return not_as_saved(
            u"его первое обновление содержит объект %1, а не сведения о документе"_s.arg(object.object));
    for (const auto &[key, value] : update.trailer.entries) {
        if (key != "Size" && key != "Root" && key != "Info" && key != "Prev" && key != "ID")
            return not_as_saved(
                u"в трейлере его первого обновления есть /%1, которого программа не пишет"_s.arg(
                    QString::fromLatin1(key)));
    }
    if (!same_reference(update.trailer.find("Info"), original_info))
        return not_as_saved(u"трейлер его первого обновления называет другой объект сведений о документе"_s);
    const PdfValue *root = update.trailer.find("Root");
    const PdfValue *original_root = original.trailer.find("Root");
    if (root && (!original_root || serialize(*root) != serialize(*original_root)))
        return not_as_saved(u"трейлер его первого обновления называет другой каталог документа (/Root)"_s);

    // The update's bytes, in order: the object, its table, its trailer (and,
    // when no update follows, the file's end).
    const auto holds_only_its_object = [&]() {
        parser.seek(update_start);
        if (object.offset != update_start || parser.read_integer() != object.object ||
            parser.read_integer() != object.generation || !parser.accept_word("obj"))
            return false;
        const Result<PdfValue> value = parser.read_value();
        if (!value || value->kind != PdfValue::Kind::Dictionary || !parser.accept_word("endobj") ||
            !parser.accept_bytes("xref") || parser.pos() - 4 != update.offset)
            return false;
        return sections > 2 || read_file_end(parser, update.end, update.offset) == structure.startxref;
    };
    if (!holds_only_its_object())
        return not_as_saved(u"его первое обновление содержит больше, чем объект сведений о документе"_s);
    return std::nullopt;
}

// The file against the form in which the program saves a protocol: the PDF
// writer's file, with one classic cross-reference table, then one
// incremental update that holds only the information object, then nothing
// but an end of line. Fails when the file is damaged; otherwise gives the
// first difference in file order, or nothing when there is none.
Result<std::optional<QString>> saved_form_change(const QByteArray &pdf, const DocumentStructure &structure)
{
    if (Result<void> intact = check_not_damaged(pdf, structure); !intact)
        return tl::unexpected(intact.error());

    // The original ends at its first startxref: a save that a later program
    // wrote as a whole table, without /Prev, would leave an earlier one.
    Parser parser(pdf);
    const XrefSection &original = structure.sections.last();
    const std::optional<qsizetype> original_end = read_file_end(parser, original.end, original.offset);
    if (!original_end)
        return not_as_saved(u"его исходная часть не кончается startxref и %%EOF после трейлера"_s);
    if (pdf.indexOf("startxref") < *original_end)
        return not_as_saved(u"его исходная часть сохранена больше одного раза"_s);
    parser.skip_end_of_line();
    const qsizetype sections = structure.sections.size();
    if (sections == 1 && *original_end != structure.startxref)
        return not_as_saved(
            u"после %%EOF его исходной части идут байты, которых не называет ни одна таблица перекрёстных ссылок"_s);
    if (sections == 1)
        return not_as_saved(u"он записан целиком, без обновления, которое добавляет сведения о документе"_s);

    Result<std::optional<QString>> update = first_update_difference(pdf, structure, parser.pos());
    if (!update || *update)
        return update;
    if (sections > 2) {
        const qsizetype later = sections - 2;
        return u"изменён после сохранения: дописано обновлений: %1"_s.arg(later);
    }
    if (const qsizetype keywords = structure.info.count("Keywords"); keywords > 1)
        return not_as_saved(u"в его сведениях о документе несколько записей Keywords (%1)"_s.arg(keywords));
    // The two forms of the information are written from one value; a file
    // in which they differ was changed in one of them.
    const Result<std::optional<QByteArray>> packet = read_metadata_packet(pdf, structure);
    if (!packet)
        return tl::unexpected(packet.error());
    if (!*packet)
        return not_as_saved(u"в нём нет метаданных XMP"_s);
    if (std::optional<QString> differs = xmp_disagreement(**packet, text_entries(structure.info)))
        return not_as_saved(*differs);
    return std::nullopt;
}

} // namespace

Result<PdfInfoEntries> read_pdf_document_info(const QByteArray &pdf)
{
    const Result<DocumentStructure> structure = read_structure(pdf);
    if (!structure)
        return tl::unexpected(structure.error());
    return text_entries(structure->info);
}

Result<SavedPdfInfo> read_saved_pdf_document_info(const QByteArray &pdf)
{
    const Result<DocumentStructure> structure = read_structure(pdf);
    if (!structure)
        return tl::unexpected(structure.error());
    Result<std::optional<QString>> change = saved_form_change(pdf, *structure);
    if (!change)
        return tl::unexpected(change.error());
    return SavedPdfInfo{text_entries(structure->info), std::move(*change)};
}

Result<std::optional<QByteArray>> read_pdf_xmp_packet(const QByteArray &pdf)
{
    const Result<DocumentStructure> structure = read_structure(pdf);
    if (!structure)
        return tl::unexpected(structure.error());
    return read_metadata_packet(pdf, *structure);
}

std::optional<QString> pdf_info_value(const PdfInfoEntries &entries, const QByteArray &name)
{
    for (const auto &[key, value] : entries) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

Result<QByteArray> with_pdf_document_info(const QByteArray &pdf, const PdfInfoEntries &additions)
{
    const Result<DocumentStructure> read = read_structure(pdf);
    if (!read)
        return tl::unexpected(read.error());
    const DocumentStructure &structure = *read;

    PdfValue info = structure.info;
    for (const auto &addition : additions) {
        const auto &key = addition.first;
        PdfValue string;
        string.kind = PdfValue::Kind::String;
        string.bytes = encode_text(addition.second);
        auto existing = std::find_if(info.entries.begin(), info.entries.end(),
                                     [&key](const auto &entry) { return entry.first == key; });
        if (existing != info.entries.end())
            existing->second = string;
        else
            info.entries.append({key, string});
    }

    // The update: the information object again, under its own number, a
    // cross-reference section naming only it, and a trailer that points
    // back to the previous section.
    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    const qint64 object_offset = out.size();
    const PdfValue &reference = structure.info_reference;
    out += QByteArray::number(reference.object) + ' ' + QByteArray::number(reference.generation) + " obj\n" +
           serialize(info) + "\nendobj\n";
    const qint64 xref_offset = out.size();
    out += "xref\n" + QByteArray::number(reference.object) + " 1\n" +
           QByteArray::number(object_offset).rightJustified(10, '0') + ' ' +
           QByteArray::number(reference.generation).rightJustified(5, '0') + " n \n";
    PdfValue trailer;
    trailer.kind = PdfValue::Kind::Dictionary;
    for (const char *key : {"Size", "Root", "ID"}) {
        if (const PdfValue *value = structure.trailer.find(key))
            trailer.entries.append({key, *value});
    }
    trailer.entries.append({"Info", reference});
    PdfValue previous;
    previous.kind = PdfValue::Kind::Number;
    previous.bytes = QByteArray::number(structure.last_xref);
    trailer.entries.append({"Prev", previous});
    out += "trailer\n" + serialize(trailer) + "\nstartxref\n" + QByteArray::number(xref_offset) + "\n%%EOF\n";
    return out;
}

QString export_trace_keywords(const QString &export_file_name, const QByteArray &sha256_hex)
{
    return export_file_name + u"; SHA-256 "_s + QString::fromLatin1(sha256_hex);
}

std::optional<QByteArray> sha256_of_trace_keywords(const QString &keywords)
{
    static const QString marker = u"; SHA-256 "_s;
    constexpr qsizetype digits = 64;
    if (keywords.size() < marker.size() + digits)
        return std::nullopt;
    const QStringView tail = QStringView(keywords).right(digits);
    if (QStringView(keywords).chopped(digits).right(marker.size()) != marker)
        return std::nullopt;
    for (const QChar c : tail) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return std::nullopt;
    }
    return tail.toLatin1();
}

} // namespace viloris
