#pragma once

// Every fixed text in which a genotype result is written: the genotype texts
// of each target, what each control must show, the marks that stand in place
// of a genotype, and the words the protocols print where none can be given.

#include <QHash>
#include <QString>
#include <QStringList>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

// Control sample names.
inline const QString PKO_1 = u"PKO-1"_s;
inline const QString PKO_2 = u"PKO-2"_s;
inline const QString PKO_3 = u"PKO-3"_s;
inline const QString NTC = u"NTC"_s;

// Call classes of etalon_result_dict.
inline const QString ALLELE_1 = u"АЛЛЕЛЬ-1"_s;
inline const QString HETEROZYGOTE = u"ГЕТЕРОЗИГОТА"_s;
inline const QString ALLELE_2 = u"АЛЛЕЛЬ-2"_s;

// Marks: the no-call (Cyrillic En, slash, Cyrillic O), a genotype found in
// the no-template control (Cyrillic O, slash, Cyrillic Ghe), and no data.
inline const QString QC_FAILURE = u"\u041D/\u041E"_s;
inline const QString QC_GENE_DEF = u"\u041E/\u0413"_s;
inline const QString QC_NOT_LOADED = u"\u2014"_s;

// Report words.
inline const QString msgOutGenotipUndefined = u"определить нельзя"_s;
inline const QString msgOutNoDataExperiment = u"не исследовалось"_s;

// Controls in the order control analysis visits them.
const QStringList &etalon_sample_set();
// The positive controls.
const QStringList &pko_sample_set();
// Row order of the control results table.
const QStringList &QC_LIST();

// Class key (three call classes and four control names) -> canonical
// target -> genotype text. Every inner map holds exactly the eleven targets.
const QHash<QString, QHash<QString, QString>> &etalon_result_dict();

// Exact, case-sensitive membership tests.
bool is_control_sample(const QString &name);
bool is_positive_control(const QString &name);

// Expected text of a control (or call text of a class) for a target; an
// empty text when either key is unknown.
QString etalon_text(const QString &class_key, const QString &target);

} // namespace viloris
