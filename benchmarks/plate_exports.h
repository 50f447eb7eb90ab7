#pragma once

// Full 96-well exports of the three supported instrument programs, made in
// memory in the shapes of the fixtures under tests/data: the 7500's comma-
// separated UTF-8 with its "*" preamble and CR LF, the English CFX96's tab-
// separated UTF-8 with a byte-order mark, and the Russian CFX96's
// tab-separated Windows-1251 with decimal commas and CR LF.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace viloris::bench {

enum class Instrument {
    Abi7500,
    Cfx96English,
    Cfx96Russian,
};

// One well: both channel readings of one sample for one target. An absent
// Cq is written the way the instrument writes "no Cq".
struct PlateWell {
    QString target; // as the operator typed it in the instrument software
    QString sample;
    std::optional<double> fam_cq;
    double fam_rfu = 0;
    std::optional<double> hex_cq;
    double hex_rfu = 0;
};

// 96 wells in plate order (A1, A2, ... H12).
using PlateLayout = QList<PlateWell>;

// One research set: the four controls and 92 test samples of CYP2C19*2.
const PlateLayout &one_set_plate();

// Four research sets (CYP2C19*2, F2 G97A, VKORC1, SLCO1B1 T521C), each with
// its four controls and the same 20 test samples.
const PlateLayout &four_set_plate();

// The export file's bytes and a file name whose extension gives the
// instrument's delimiter.
QByteArray export_bytes(Instrument instrument, const PlateLayout &plate);
QString export_file_name(Instrument instrument);

} // namespace viloris::bench
