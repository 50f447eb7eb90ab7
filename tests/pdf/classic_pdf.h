#pragma once

// A small PDF built the way writers build one, for the tests of the PDF
// readers and rewriters: numbered objects from 1, a cross-reference table of
// their offsets from object 0, a trailer and startxref.

#include <QByteArray>
#include <QList>

namespace viloris::test {

// `trailer` is the trailer dictionary's body, in which %SIZE stands for the
// table's number of entries. Object 1 is the information dictionary and
// object 2 the catalog unless `trailer` says otherwise.
inline QByteArray make_pdf(const QList<QByteArray> &objects,
                           const QByteArray &trailer = "/Size %SIZE /Root 2 0 R /Info 1 0 R")
{
    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype k = 0; k < objects.size(); ++k) {
        offsets.append(out.size());
        out += QByteArray::number(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    QByteArray dictionary = trailer;
    dictionary.replace("%SIZE", QByteArray::number(objects.size() + 1));
    out += "trailer\n<< " + dictionary + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace viloris::test
