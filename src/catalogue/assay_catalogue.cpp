/*
 * Keeps one row per assay target and serves its columns as lookup tables, so a fact about a target
 * is entered once. The accessors build their tables on first call, keep them as function-local
 * statics and return const references, so no set-up call is needed. The order of the research sets
 * is written out by hand instead of being taken from the rows. The two text functions at the end
 * turn names or target keys into quoted lists for messages.
 */
#include "catalogue/assay_catalogue.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// One target: its key and everything the system keeps about it. The
// constructor takes every column, so a row cannot leave one out (an
// aggregate would quietly zero a forgotten rfu_fraction, and every
// homozygote of that target would become a no-call).
struct TargetRow {
    // The first five parameters share one type, so the compiler accepts swapped texts; the
    // argument order must follow the column heading above the rows.
    TargetRow(QString key_, QString research_set_, QString gene_, QString match_key_, QString display_name_,
              int rfu_fraction_)
        : key(std::move(key_))
        , research_set(std::move(research_set_))
        , gene(std::move(gene_))
        , match_key(std::move(match_key_))
        , display_name(std::move(display_name_))
        , rfu_fraction(rfu_fraction_)
    {
    }

    QString key;
    QString research_set;
    QString gene;
    QString match_key;
    QString display_name;
    int rfu_fraction;
};

// One row per target, in column order. Everything the catalogue offers is
// derived from this one table so the tables cannot drift apart.
const QList<TargetRow> &target_rows()
{
    // Reordering these rows also reorders the protocol columns, the targets within a research set
    // and the walk over match keys.
    static const QList<TargetRow> rows = {
        // key, research set, gene, match key, display name, rfu_fraction
        {CYP2C19_2, CYP2C19, u"CYP2C19"_s, u"CYP2C192"_s, u"CYP2C19*2"_s, 5},
        {CYP2C19_3, CYP2C19, u"CYP2C19"_s, u"CYP2C193"_s, u"CYP2C19*3"_s, 5},
        {CYP2C19_17, CYP2C19, u"CYP2C19"_s, u"CYP2C1917"_s, u"CYP2C19*17"_s, 5},
        // The display name is all Latin, unlike the key.
        {CES1_C33A, CES1, u"CES1"_s, u"CES1C33A"_s, u"CES1 c(-33)a"_s, 4},
        {F2_G97A, F2F5, u"F2"_s, u"F2G97A"_s, u"F2 G97A"_s, 5},
        {F5_G1601A, F2F5, u"F5"_s, u"F5G1601A"_s, u"F5 G1601A"_s, 5},
        {CYP2C9_2, VKORC, u"CYP2C9"_s, u"CYP2C92"_s, u"CYP2C9*2"_s, 4},
        {CYP2C9_3, VKORC, u"CYP2C9"_s, u"CYP2C93"_s, u"CYP2C9*3"_s, 4},
        {VKORC1_2, VKORC, u"VKORC1"_s, u"VKORC12"_s, u"VKORC1*2"_s, 4},
        {CYP4F2_3, VKORC, u"CYP4F2"_s, u"CYP4F23"_s, u"CYP4F2*3"_s, 4},
        {SLCO1B1_T521C, SLCO, u"SLCO1B1"_s, u"SLCO1B1T521C"_s, u"SLCO1B1 T521C"_s, 4},
    };
    return rows;
}

// The member pointer picks the column and fixes the value type: &TargetRow::rfu_fraction gives a
// QHash<QString, int>. Keys must be unique among the rows, since insert replaces an earlier entry.
template <typename Value> QHash<QString, Value> by_target(Value TargetRow::*field)
{
    QHash<QString, Value> table;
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

// A research set newly used in a row must be added here too, as nothing derives this list from the
// rows.
const QStringList &research_sets_ordered_list()
{
    static const QStringList list = {QString(CYP2C19), QString(CES1), QString(F2F5), QString(VKORC),
                                     QString(SLCO)};
    return list;
}

// A set may span genes: VKORC collects CYP2C9*2, CYP2C9*3, VKORC1*2 and CYP4F2*3, in row order.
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

// A list of pairs despite its name, because a QHash would not keep the row order.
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

// This table and the next two read the same column, so giving one of them a different text takes a
// new column.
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

// Look up canonical keys only: value() on an unknown key returns 0, which cannot serve as a
// divisor.
const QHash<QString, int> &targets_param_dict()
{
    static const QHash<QString, int> table = by_target(&TargetRow::rfu_fraction);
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
    // value_or returns its list by value, so the loop keeps it alive. An absent result becomes an
    // empty list and the text is then empty.
    for (const QString &key : get_sorted_target_list(targets).value_or(QStringList()))
        names.append(targets_name_for_error_report().value(key));
    return quote_and_join(names, u", "_s);
}

} // namespace viloris
