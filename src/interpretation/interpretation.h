#pragma once

// What a run's genotypes mean for each test sample: per gene the tested
// variants and their calls, the diplotype, the phenotype, the drug
// implications and the limitations, or "indeterminate" with the reason. The
// interpretation reads the run state as the protocols do (only targets that
// passed quality control count) and the knowledge base; it holds no clinical
// text of its own. It is a separate document beside the protocols and never
// part of them.

#include "catalogue/run_state.h"
#include "interpretation/knowledge_base.h"
#include "platform/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace viloris {

// One target of a gene as the sample's protocol cell shows it.
struct TestedVariant {
    QString target; // canonical key
    QString name;   // display name, as the protocols print it: "CYP2C19*2"
    QString rsid;   // "rs4244285"
    QString change; // "c.681G>A"
    QString call; // the protocol cell's text: the call, "определить нельзя" or "не исследовалось"
    bool passed_qc = false; // the target passed quality control in this run
    // The genotype that counts toward the diplotype: set only when the
    // target passed and the sample's calls for it agree on a genotype.
    std::optional<GenotypeCall> genotype;

    friend bool operator==(const TestedVariant &, const TestedVariant &) = default;
};

struct DrugImplication {
    QString drug;                    // English: "clopidogrel"
    QString drug_ru;                 // "клопидогрел"
    QString text;                    // Russian
    QString source;                  // the source's label: "CPIC 2022"
    std::optional<QString> strength; // "strong" | "moderate" | "optional"

    friend bool operator==(const DrugImplication &, const DrugImplication &) = default;
};

struct GeneInterpretation {
    QString gene;                     // "CYP2C19"
    QList<TestedVariant> variants;    // the gene's targets, in the catalogue's order
    std::optional<QString> diplotype; // "*1/*2"; absent when indeterminate
    QString phenotype;                // CPIC's term in English, or "Indeterminate"
    QString phenotype_ru;
    std::optional<double> activity_score;
    QString text; // Russian
    QList<DrugImplication> drugs;
    QStringList limitations;       // Russian: the gene's own (those of every gene are the run's)
    std::optional<QString> reason; // Russian: why indeterminate; absent otherwise

    bool indeterminate() const { return reason.has_value(); }
    friend bool operator==(const GeneInterpretation &, const GeneInterpretation &) = default;
};

struct SampleInterpretation {
    QString sample;
    QList<GeneInterpretation> genes; // in the panel's order

    friend bool operator==(const SampleInterpretation &, const SampleInterpretation &) = default;
};

struct RunInterpretation {
    QString knowledge_base; // the knowledge base's version
    QString knowledge_base_date;
    QString method;          // the method line (Russian)
    QString review;          // the clinician-review line (Russian)
    QStringList limitations; // those of every gene (Russian)
    // The test samples the protocols report (those with a cell in at least
    // one section), in code-point order of their names; each with the genes
    // it has any call for, whether or not the gene's targets passed.
    QList<SampleInterpretation> samples;

    friend bool operator==(const RunInterpretation &, const RunInterpretation &) = default;
};

// The interpretation of a run. A run that did not pass quality control
// (LAST_ERROR other than SUCCESS) has no samples.
RunInterpretation interpret_run(const RunState &state,
                                const KnowledgeBase &knowledge = builtin_knowledge_base());

// The sample's targets as its protocol cells show them: every target of
// every gene of the knowledge base for which the sample has any entry in
// total_sample_dict, in the catalogue's order.
QList<TestedVariant> tested_variants(const RunState &state, const QString &sample,
                                     const KnowledgeBase &knowledge = builtin_knowledge_base());

// One sample from its tested variants: a gene is interpreted when any of
// its targets is among `variants`; a target of it that is not there counts
// as not examined. interpret_run is this for each sample of the run.
SampleInterpretation interpret_sample(const QString &sample, const QList<TestedVariant> &variants,
                                      const KnowledgeBase &knowledge = builtin_knowledge_base());

// The machine form, one JSON object with keys in this order:
// {"knowledge_base": VERSION, "samples": [{"sample", "genes": [{"gene",
// "diplotype" (or null), "phenotype", "activity_score" (or null), "text",
// "drugs": [{"drug", "text", "source", "strength" (or null)}],
// "limitations": [the gene's own, then those of every gene], "reason" (or
// null)}]}]}. No trailing newline.
QByteArray interpretation_json(const RunInterpretation &interpretation);

// The stored form (the archive's): everything RunInterpretation holds, read
// back by interpretation_from_stored. Deterministic: the same value gives
// the same bytes.
QByteArray interpretation_to_stored(const RunInterpretation &interpretation);
Result<RunInterpretation> interpretation_from_stored(const QByteArray &bytes);

} // namespace viloris
