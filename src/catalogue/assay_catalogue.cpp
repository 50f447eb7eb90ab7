#include "catalogue/assay_catalogue.h"

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

struct TargetRow {
    QString key;
    QString research_set;
    QString gene;
    QString match_key;
    QString display_name;
};

// One row per target, in column order. Everything the catalogue offers is
// derived from this one table so the tables cannot drift apart.
const QList<TargetRow> &target_rows()
{
    static const QList<TargetRow> rows = {
        {u"CYP2C19*2"_s, QString(CYP2C19), u"CYP2C19"_s, u"CYP2C192"_s, u"CYP2C19*2"_s},
        {u"CYP2C19*3"_s, QString(CYP2C19), u"CYP2C19"_s, u"CYP2C193"_s, u"CYP2C19*3"_s},
        {u"CYP2C19*17"_s, QString(CYP2C19), u"CYP2C19"_s, u"CYP2C1917"_s, u"CYP2C19*17"_s},
        // Latin C, E, S, 1, Cyrillic Es, 3, 3, Cyrillic A.
        {u"CES1\u042133\u0410"_s, QString(CES1), u"CES1"_s, u"CES1C33A"_s, u"CES1 c(-33)a"_s},
        {u"F2G97A"_s, QString(F2F5), u"F2"_s, u"F2G97A"_s, u"F2 G97A"_s},
        {u"F5G1601A"_s, QString(F2F5), u"F5"_s, u"F5G1601A"_s, u"F5 G1601A"_s},
        {u"CYP2C9*2"_s, QString(VKORC), u"CYP2C9"_s, u"CYP2C92"_s, u"CYP2C9*2"_s},
        {u"CYP2C9*3"_s, QString(VKORC), u"CYP2C9"_s, u"CYP2C93"_s, u"CYP2C9*3"_s},
        {u"VKORC1*2"_s, QString(VKORC), u"VKORC1"_s, u"VKORC12"_s, u"VKORC1*2"_s},
        {u"CYP4F2*3"_s, QString(VKORC), u"CYP4F2"_s, u"CYP4F23"_s, u"CYP4F2*3"_s},
        {u"SLCO1B1T521C"_s, QString(SLCO), u"SLCO1B1"_s, u"SLCO1B1T521C"_s, u"SLCO1B1 T521C"_s},
    };
    return rows;
}

template <typename Field>
QHash<QString, QString> by_target(Field field)
{
    QHash<QString, QString> table;
    for (const TargetRow &row : target_rows())
        table.insert(row.key, row.*field);
    return table;
}

} // namespace

const QStringList &qc_table_columns_ordered_list()
{
    static const QStringList list = [] {
        QStringList keys;
        for (const TargetRow &row : target_rows())
            keys.append(row.key);
        return keys;
    }();
    return list;
}

const QStringList &research_sets_ordered_list()
{
    static const QStringList list = {QString(CYP2C19), QString(CES1), QString(F2F5), QString(VKORC),
                                     QString(SLCO)};
    return list;
}

const QHash<QString, QStringList> &research_sets_dict()
{
    static const QHash<QString, QStringList> table = [] {
        QHash<QString, QStringList> sets;
        for (const TargetRow &row : target_rows())
            sets[row.research_set].append(row.key);
        return sets;
    }();
    return table;
}

const QHash<QString, QString> &targets_by_set_dict()
{
    static const QHash<QString, QString> table = by_target(&TargetRow::research_set);
    return table;
}

const QList<std::pair<QString, QString>> &research_targets_dict()
{
    static const QList<std::pair<QString, QString>> table = [] {
        QList<std::pair<QString, QString>> keys;
        for (const TargetRow &row : target_rows())
            keys.append({row.match_key, row.key});
        return keys;
    }();
    return table;
}

const QHash<QString, QString> &targets_name_for_error_report()
{
    static const QHash<QString, QString> table = by_target(&TargetRow::display_name);
    return table;
}

const QHash<QString, QString> &targets_names_for_qc_table()
{
    static const QHash<QString, QString> table = by_target(&TargetRow::display_name);
    return table;
}

const QHash<QString, QString> &targets_name_for_pdf_report()
{
    static const QHash<QString, QString> table = by_target(&TargetRow::display_name);
    return table;
}

const QHash<QString, QString> &targets_gene_dict()
{
    static const QHash<QString, QString> table = by_target(&TargetRow::gene);
    return table;
}

QString quote_and_join(const QStringList &names, const QString &separator)
{
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString &name : names)
        quoted.append(u'"' + name + u'"');
    return quoted.join(separator);
}

QString quoted_target_names(const QStringList &targets)
{
    QStringList names;
    for (const QString &key : get_sorted_target_list(targets).value_or(QStringList()))
        names.append(targets_name_for_error_report().value(key));
    return quote_and_join(names, u", "_s);
}

} // namespace viloris
