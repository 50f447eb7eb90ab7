#include "platform/ordered_json.h"

#include "platform/machine_number.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace viloris {

QByteArray json_string(const QString &text)
{
    // Printable ASCII other than a quote or a backslash is written as it
    // is, as QJsonDocument writes it; only other text pays for a document
    // (keys and codes are the common case of every machine output).
    QByteArray plain;
    plain.reserve(text.size() + 2);
    plain += '"';
    bool simple = true;
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (code < 0x20 || code > 0x7e || code == u'"' || code == u'\\') {
            simple = false;
            break;
        }
        plain += char(code);
    }
    if (simple)
        return plain += '"';
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // strip the brackets of ["..."]
}

void OrderedJson::separate()
{
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_element_.isEmpty())
        return;
    if (has_element_.last())
        out_ += ',';
    has_element_.last() = true;
}

OrderedJson &OrderedJson::begin_object()
{
    separate();
    out_ += '{';
    has_element_.append(false);
    return *this;
}

OrderedJson &OrderedJson::end_object()
{
    Q_ASSERT(!has_element_.isEmpty());
    has_element_.removeLast();
    out_ += '}';
    return *this;
}

OrderedJson &OrderedJson::begin_array()
{
    separate();
    out_ += '[';
    has_element_.append(false);
    return *this;
}

OrderedJson &OrderedJson::end_array()
{
    Q_ASSERT(!has_element_.isEmpty());
    has_element_.removeLast();
    out_ += ']';
    return *this;
}

OrderedJson &OrderedJson::key(const QString &name)
{
    separate();
    out_ += json_string(name);
    out_ += ':';
    after_key_ = true;
    return *this;
}

OrderedJson &OrderedJson::value(const QString &text)
{
    separate();
    out_ += json_string(text);
    return *this;
}

OrderedJson &OrderedJson::value(int number)
{
    separate();
    out_ += machine_integer(number).toLatin1();
    return *this;
}

OrderedJson &OrderedJson::real(double number)
{
    if (!std::isfinite(number))
        return null();
    separate();
    out_ += machine_decimal(number).toLatin1();
    return *this;
}

OrderedJson &OrderedJson::boolean(bool flag)
{
    separate();
    out_ += flag ? "true" : "false";
    return *this;
}

OrderedJson &OrderedJson::null()
{
    separate();
    out_ += "null";
    return *this;
}

OrderedJson &OrderedJson::raw(const QByteArray &encoded)
{
    separate();
    out_ += encoded;
    return *this;
}

OrderedJson &OrderedJson::string_array(const QStringList &texts)
{
    begin_array();
    for (const QString &text : texts)
        value(text);
    return end_array();
}

} // namespace viloris
