// json_string writes plain ASCII itself and leaves the rest to Qt's JSON
// writer: either way the bytes are those QJsonDocument writes, so the
// machine outputs do not change with the path a text takes.

#include "platform/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris {
namespace {

QByteArray qt_json_string(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

TEST(JsonString, IsWhatQtsJsonWriterWrites)
{
    const QList<QString> texts{
        QString(),                    // empty
        u"resourceType"_s,            // a key
        u"http://loinc.org"_s,        // a slash stays a slash
        u" ~"_s,                      // the ends of printable ASCII
        u"say \"no\""_s,              // a quote
        u"C:\\runs\\plate.txt"_s,     // backslashes
        u"tab\there"_s,               // a control character below the space
        QString(QChar(0x1f)),         // the last control character
        QString(QChar(0x7f)),         // DEL, the first above printable ASCII
        u"определить нельзя"_s,       // Cyrillic
        u"K-02 <R&D>"_s,              // characters HTML would escape
        u"*1/*2 \u2014 \U0001F9EC"_s, // a dash and a character outside the BMP
    };
    for (const QString &text : texts)
        EXPECT_EQ(json_string(text), qt_json_string(text)) << text.toStdString();
}

} // namespace
} // namespace viloris
