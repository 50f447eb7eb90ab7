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

const QStringList &QC_LIST()
{
    static const QStringList list = {QString(PKO_1), QString(PKO_2), QString(PKO_3), QString(NTC)};
    return list;
}

const QHash<QString, QHash<QString, QString>> &etalon_result_dict()
{
    static const QHash<QString, QHash<QString, QString>> table = [] {
        struct Row {
            const char16_t *allele_1;
            const char16_t *heterozygote;
            const char16_t *allele_2;
        };
        // In column order. In every heterozygote text the allele-1 base
        // comes first.
        static const Row rows[] = {
            {u"*1/*1(GG)", u"*1/*2(GA)", u"*2/*2(AA)"},   // CYP2C19*2
            {u"*1/*1(GG)", u"*1/*3(GA)", u"*3/*3(AA)"},   // CYP2C19*3
            {u"*1/*1(CC)", u"*1/*17(CT)", u"*17/*17(TT)"}, // CYP2C19*17
            {u"CC", u"CA", u"AA"},                         // CES1
            {u"GG", u"GA", u"AA"},                         // F2G97A
            {u"GG", u"GA", u"AA"},                         // F5G1601A
            {u"*1/*1(CC)", u"*1/*2(CT)", u"*2/*2(TT)"},   // CYP2C9*2
            {u"*1/*1(AA)", u"*1/*3(AC)", u"*3/*3(CC)"},   // CYP2C9*3
            {u"*1/*1(GG)", u"*1/*2(GA)", u"*2/*2(AA)"},   // VKORC1*2
            {u"*1/*1(GG)", u"*1/*3(GA)", u"*3/*3(AA)"},   // CYP4F2*3
            {u"TT", u"TC", u"CC"},                         // SLCO1B1T521C
        };
        const QStringList &targets = qc_table_columns_ordered_list();
        Q_ASSERT_X(targets.size() == qsizetype(std::size(rows)), "etalon_result_dict",
                   "one genotype row per target");
        QHash<QString, QString> allele_1, heterozygote, allele_2, ntc;
        for (qsizetype i = 0; i < targets.size(); ++i) {
            allele_1.insert(targets[i], QString::fromUtf16(rows[i].allele_1));
            heterozygote.insert(targets[i], QString::fromUtf16(rows[i].heterozygote));
            allele_2.insert(targets[i], QString::fromUtf16(rows[i].allele_2));
            ntc.insert(targets[i], QString(QC_FAILURE));
        }
        return QHash<QString, QHash<QString, QString>>{
            {QString(ALLELE_1), allele_1},     {QString(HETEROZYGOTE), heterozygote},
            {QString(ALLELE_2), allele_2},     {QString(PKO_1), allele_1},
            {QString(PKO_2), allele_2},        {QString(PKO_3), heterozygote},
            {QString(NTC), ntc},
        };
    }();
    return table;
}

bool is_control_sample(const QString &name) { return etalon_sample_set().contains(name); }

bool is_positive_control(const QString &name) { return pko_sample_set().contains(name); }

QString etalon_text(const QString &class_key, const QString &target)
{
    return etalon_result_dict().value(class_key).value(target);
}

} // namespace viloris
