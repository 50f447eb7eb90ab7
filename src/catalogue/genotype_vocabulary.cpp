/*
 * Holds the control names and the genotype text of each target, stored by call class and by
 * control. Both kinds of key share one two-level table, so a call and the control expecting it
 * read the same text. The lists and the table are built on first use and then stay constant.
 */
#include "catalogue/genotype_vocabulary.h"

#include "catalogue/assay_catalogue.h"

using namespace Qt::Literals::StringLiterals;

namespace viloris {

const QStringList &etalon_sample_set()
{
    static const QStringList list = {QString(PKO_1), QString(PKO_2), QString(PKO_3), QString(NTC)};
    return list;
}

const QStringList &pko_sample_set()
{
    static const QStringList list = {QString(PKO_1), QString(PKO_2), QString(PKO_3)};
    return list;
}

// Repeats etalon_sample_set() as a separate list, so a change to the controls has to be made in
// both.
const QStringList &QC_LIST()
{
    static const QStringList list = {QString(PKO_1), QString(PKO_2), QString(PKO_3), QString(NTC)};
    return list;
}

// The outer key is a call class or a control, the inner key a canonical target.
const QHash<QString, QHash<QString, QString>> &etalon_result_dict()
{
    static const QHash<QString, QHash<QString, QString>> table = [] {
        struct Row {
            QString target;
            QString allele_1;
            QString heterozygote;
            QString allele_2;
        };
        // In every heterozygote text the allele-1 base comes first, so a
        // PKO-3 well is compared with the text its own call would give.
        const Row rows[] = {
            {CYP2C19_2, u"*1/*1(GG)"_s, u"*1/*2(GA)"_s, u"*2/*2(AA)"_s},
            {CYP2C19_3, u"*1/*1(GG)"_s, u"*1/*3(GA)"_s, u"*3/*3(AA)"_s},
            {CYP2C19_17, u"*1/*1(CC)"_s, u"*1/*17(CT)"_s, u"*17/*17(TT)"_s},
            {CES1_C33A, u"CC"_s, u"CA"_s, u"AA"_s},
            {F2_G97A, u"GG"_s, u"GA"_s, u"AA"_s},
            {F5_G1601A, u"GG"_s, u"GA"_s, u"AA"_s},
            {CYP2C9_2, u"*1/*1(CC)"_s, u"*1/*2(CT)"_s, u"*2/*2(TT)"_s},
            {CYP2C9_3, u"*1/*1(AA)"_s, u"*1/*3(AC)"_s, u"*3/*3(CC)"_s},
            {VKORC1_2, u"*1/*1(GG)"_s, u"*1/*2(GA)"_s, u"*2/*2(AA)"_s},
            {CYP4F2_3, u"*1/*1(GG)"_s, u"*1/*3(GA)"_s, u"*3/*3(AA)"_s},
            {SLCO1B1_T521C, u"TT"_s, u"TC"_s, u"CC"_s},
        };
        QHash<QString, QString> allele_1, heterozygote, allele_2, ntc;
        for (const Row &row : rows) {
            allele_1.insert(row.target, row.allele_1);
            heterozygote.insert(row.target, row.heterozygote);
            allele_2.insert(row.target, row.allele_2);
            // The no-template control expects the no-call mark for each target, not a genotype.
            ntc.insert(row.target, QC_FAILURE);
        }
        // PKO_1, PKO_2 and PKO_3 reuse the class tables, so a corrected genotype text reaches its
        // control as well.
        return QHash<QString, QHash<QString, QString>>{
            {ALLELE_1, allele_1}, {HETEROZYGOTE, heterozygote}, {ALLELE_2, allele_2}, {PKO_1, allele_1},
            {PKO_2, allele_2},    {PKO_3, heterozygote},        {NTC, ntc},
        };
    }();
    return table;
}

// The match is exact, including case and spaces, so names must already be in canonical form.
bool is_control_sample(const QString &name)
{
    return etalon_sample_set().contains(name);
}

bool is_positive_control(const QString &name)
{
    return pko_sample_set().contains(name);
}

QString etalon_text(const QString &class_key, const QString &target)
{
    return etalon_result_dict().value(class_key).value(target);
}

} // namespace viloris
