#include "platform/machine_number.h"

#include <QLocale>

namespace viloris {

QString machine_integer(qint64 value)
{
    return QString::number(value);
}

QString machine_decimal(double value)
{
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}

QString machine_general(double value)
{
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace viloris
