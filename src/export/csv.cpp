#include "export/csv.h"

namespace viloris {

QString delimited_field(const QString &text, QChar delimiter)
{
    if (!text.contains(delimiter) && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' + quoted + u'"';
}

QString csv_line(const QStringList &fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString &field : fields)
        out.append(delimited_field(field, u','));
    return out.join(u',') + u"\r\n"_s;
}

QByteArray csv_file_bytes(const QString &csv)
{
    return QByteArray("\xEF\xBB\xBF") + csv.toUtf8();
}

} // namespace viloris
