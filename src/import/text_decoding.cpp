#include "import/text_decoding.h"

#include <QSysInfo>

#include <cerrno>
#include <iconv.h>

namespace viloris {

namespace {

// glibc's iconv decodes both candidates. Its UTF-8 decoder is strict in
// exactly the ways the lab needs (overlong forms, surrogates, values above
// U+10FFFF and cut-off sequences are all refused), and its CP1251 table
// leaves 0x98 undefined; the tests pin both behaviours down.
class Iconv {
public:
    explicit Iconv(const char *from)
        : cd_(iconv_open(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE", from))
    {
    }
    ~Iconv()
    {
        if (valid())
            iconv_close(cd_);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input or nothing: any refused or incomplete sequence gives
    // absent, never a partial text.
    std::optional<QString> decode(QByteArrayView bytes)
    {
        // UTF-8 is built into glibc and CP1251 ships with it; a missing
        // converter is a broken installation, not a file the lab sent.
        Q_ASSERT_X(valid(), "Iconv", "glibc provides the UTF-8 and CP1251 converters");
        if (!valid())
            return std::nullopt;
        // Neither UTF-8 nor a single-byte code page yields more UTF-16 units
        // than it has bytes, so one pass normally suffices; E2BIG still grows
        // the buffer rather than trusting that.
        QString out(bytes.size() + 1, Qt::Uninitialized);
        char *in_ptr = const_cast<char *>(bytes.data());
        size_t in_left = static_cast<size_t>(bytes.size());
        qsizetype written = 0;
        while (true) {
            char *out_ptr = reinterpret_cast<char *>(out.data() + written);
            size_t out_left = static_cast<size_t>(out.size() - written) * sizeof(char16_t);
            const size_t rc = iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
            written = out.size() - static_cast<qsizetype>(out_left / sizeof(char16_t));
            if (rc != static_cast<size_t>(-1))
                break;
            if (errno != E2BIG)
                return std::nullopt; // EILSEQ: refused; EINVAL: cut off at the end
            out.resize(out.size() * 2);
        }
        out.truncate(written);
        return out;
    }

private:
    iconv_t cd_;
};

} // namespace

std::optional<QString> decode_utf8_strict(QByteArrayView bytes)
{
    Iconv converter("UTF-8");
    return converter.decode(bytes);
}

std::optional<QString> decode_windows_1251(QByteArrayView bytes)
{
    Iconv converter("CP1251");
    return converter.decode(bytes);
}

std::optional<DecodedText> decode_export_text(QByteArrayView bytes)
{
    if (auto text = decode_utf8_strict(bytes))
        return DecodedText{std::move(*text), TextEncoding::Utf8};
    if (auto text = decode_windows_1251(bytes))
        return DecodedText{std::move(*text), TextEncoding::Windows1251};
    return std::nullopt;
}

std::optional<QString> ExportLines::next_line()
{
    if (pos_ >= text_.size())
        return std::nullopt;
    const qsizetype begin = pos_;
    qsizetype end = begin;
    while (end < text_.size() && text_[end] != u'\n' && text_[end] != u'\r')
        ++end;
    if (end == text_.size()) {
        pos_ = end;
        return text_.sliced(begin);
    }
    // CR LF is one line end; a lone CR or a lone LF is one as well.
    pos_ = end + 1;
    if (text_[end] == u'\r' && pos_ < text_.size() && text_[pos_] == u'\n')
        ++pos_;
    return text_.sliced(begin, end - begin) + u'\n';
}

} // namespace viloris
