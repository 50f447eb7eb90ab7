#pragma once

// A JSON object writer that keeps keys in the order they are written. The
// results name targets in column order and wells in code-point order, which
// an alphabetically sorted QJsonObject would not keep. Scalars are encoded by
// Qt's JSON classes, so escaping follows QJsonDocument (UTF-8, not escaped
// to ASCII).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace viloris {

class OrderedJson {
public:
    // Containers; every begin has its end. Inside an object, call key() first.
    OrderedJson &begin_object();
    OrderedJson &end_object();
    OrderedJson &begin_array();
    OrderedJson &end_array();
    OrderedJson &key(const QString &name);

    OrderedJson &value(const QString &text);
    OrderedJson &value(int number);
    // The shortest digits that read back to the same double, never an
    // exponent; null for infinities and NaN, which JSON cannot hold.
    OrderedJson &real(double number);
    OrderedJson &boolean(bool flag);
    OrderedJson &null();
    OrderedJson &string_array(const QStringList &texts);
    // A value another writer made, whole (an object or an array), as it is.
    OrderedJson &written(const QByteArray &json);

    const QByteArray &bytes() const { return out_; }

private:
    void separate();

    QByteArray out_;
    // One flag per open container: whether it already holds an element.
    QList<bool> has_element_;
    bool after_key_ = false;
};

QByteArray json_string(const QString &text);

} // namespace viloris
