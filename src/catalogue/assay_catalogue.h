#pragma once

// The fixed knowledge of the assay panel: the eleven targets, the five
// research sets, how export target names map onto targets, the column order
// and the names shown for each target. Built once, never changed.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

// Research set keys.
inline const QString CYP2C19 = u"CYP2C19"_s;
inline const QString CES1 = u"CES1"_s;
inline const QString F2F5 = u"F2F5"_s;
inline const QString VKORC = u"VKORC"_s;
inline const QString SLCO = u"SLCO"_s;

// The two fluorescence channels: FAM reads allele 1, HEX allele 2.
inline const QString FAM = u"FAM"_s;
inline const QString HEX = u"HEX"_s;

// The eleven canonical target keys. Every table keyed by target is keyed by
// these constants, so a key is typed once. The CES1 key mixes scripts: Latin
// C, E, S and 1, a Cyrillic capital Es, 3, 3 and a Cyrillic capital A; its
// all-Latin look-alike "CES1C33A" is only a match key and finds nothing in a
// target-keyed table.
inline const QString CYP2C19_2 = u"CYP2C19*2"_s;
inline const QString CYP2C19_3 = u"CYP2C19*3"_s;
inline const QString CYP2C19_17 = u"CYP2C19*17"_s;
inline const QString CES1_C33A = u"CES1\u042133\u0410"_s;
inline const QString F2_G97A = u"F2G97A"_s;
inline const QString F5_G1601A = u"F5G1601A"_s;
inline const QString CYP2C9_2 = u"CYP2C9*2"_s;
inline const QString CYP2C9_3 = u"CYP2C9*3"_s;
inline const QString VKORC1_2 = u"VKORC1*2"_s;
inline const QString CYP4F2_3 = u"CYP4F2*3"_s;
inline const QString SLCO1B1_T521C = u"SLCO1B1T521C"_s;

// The eleven canonical target keys in column order.
const QStringList &qc_table_columns_ordered_list();
// CYP2C19, CES1, F2F5, VKORC, SLCO: the order of protocol sections.
const QStringList &research_sets_ordered_list();
// Research set key -> its targets in protocol column order.
const QHash<QString, QStringList> &research_sets_dict();
// Canonical target key -> research set key.
const QHash<QString, QString> &targets_by_set_dict();
// Match key (ASCII, upper case, letters and digits only) -> canonical key.
// Ordered as in column order so that callers walking it are deterministic.
const QList<std::pair<QString, QString>> &research_targets_dict();
// Display names; the three tables hold the same text for every target.
const QHash<QString, QString> &targets_name_for_error_report();
const QHash<QString, QString> &targets_names_for_qc_table();
const QHash<QString, QString> &targets_name_for_pdf_report();
// Canonical target key -> gene symbol.
const QHash<QString, QString> &targets_gene_dict();
// Canonical target key -> rfu_fraction, the divisor of the homozygote rules
// of genotype calling: the weaker channel must stay below the dominant one
// divided by it. A column of the target's own catalogue row, so a target
// cannot exist without it.
const QHash<QString, int> &targets_param_dict();

// Puts a collection of target keys into column order, each once. Keys that
// are no canonical target are dropped. An absent or empty input gives
// absent; an input made only of unknown keys gives an empty list.
template <typename Collection>
std::optional<QStringList> get_sorted_target_list(const std::optional<Collection> &targets)
{
    if (!targets || targets->empty())
        return std::nullopt;
    QStringList sorted;
    for (const QString &key : qc_table_columns_ordered_list()) {
        if (std::find(targets->begin(), targets->end(), key) != targets->end())
            sorted.append(key);
    }
    return sorted;
}

template <typename Collection> std::optional<QStringList> get_sorted_target_list(const Collection &targets)
{
    return get_sorted_target_list(std::optional<Collection>(targets));
}

// Each name in double quotes, joined by the separator: the form in which
// status events carry lists of controls and targets.
QString quote_and_join(const QStringList &names, const QString &separator);

// The display names (for status messages) of the given targets, put into
// column order, quoted and joined by ", ".
QString quoted_target_names(const QStringList &targets);

} // namespace viloris
