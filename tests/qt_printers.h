#pragma once

// Readable GoogleTest output for Qt types, so that a failed comparison of two
// Cyrillic texts shows the texts and not bytes.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toUtf8().toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[';
    for (qsizetype i = 0; i < l.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(l[i], os);
    }
    *os << ']';
}
QT_END_NAMESPACE

// Parameter structs of table-driven tests carry a `name`; printing only the
// name keeps test names readable in CTest.
#define VILORIS_PRINT_CASE_NAME(Type)                                                                        \
    inline void PrintTo(const Type &c, std::ostream *os)                                                     \
    {                                                                                                        \
        *os << c.name;                                                                                       \
    }
