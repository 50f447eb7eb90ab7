// Writes a generated full-plate export: plate_export INSTRUMENT PLATE FILE,
// INSTRUMENT one of abi7500, cfx96_english, cfx96_russian and PLATE one of
// one_set, four_sets.

#include "plate_exports.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace viloris::bench;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(
            stderr,
            "usage: viloris_plate_export abi7500|cfx96_english|cfx96_russian one_set|four_sets FILE\n");
        return 1;
    }
    const Instrument instrument = args[1] == u"cfx96_english"   ? Instrument::Cfx96English
                                  : args[1] == u"cfx96_russian" ? Instrument::Cfx96Russian
                                                                : Instrument::Abi7500;
    const PlateLayout &plate = args[2] == u"four_sets" ? four_set_plate() : one_set_plate();
    QFile file(args[3]);
    if (!file.open(QIODevice::WriteOnly) || file.write(export_bytes(instrument, plate)) < 0)
        return 2;
    return 0;
}
