#pragma once

// The interpretation's knowledge, as data: which targets inform each gene and
// what allele each call means, diplotype -> phenotype (CPIC's terms and their
// Russian, activity scores where CPIC defines them), phenotype -> drug
// implications (the guideline, its year, the strength), the combinations of
// genes a drug's dose depends on, the limitations, and the file's own version
// and date. It is read from one JSON file compiled in as a resource
// (resources/interpretation/knowledge_base.json); no clinical text or table
// lives in the code. docs/interpretation.md describes the file.

#include "platform/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace viloris {

// A published source: a guideline, a label, a database entry.
struct KbSource {
    QString id;       // the key other entries cite it by
    QString label;    // as the outputs name it: "CPIC 2022"
    QString citation; // authors, title, journal, year; PMID/PMCID
    QString url;
};

// What one drug's guideline says for one phenotype (or one combination).
struct KbDrugText {
    QString drug;    // English INN in lower case: "clopidogrel"
    QString drug_ru; // "клопидогрел"
    QString text;    // Russian, for the doctor
    QString source;  // a KbSource id
    // "strong", "moderate", "optional", or empty where the source grades
    // nothing (a label, a research finding).
    QString strength;
};

// Where a target's variant lies on GRCh38, on the plus strand: VCF's
// chromosome, position, reference and alternate base, and which of the two
// allele 1 (FAM) is (for a gene on the minus strand the bases are the
// complements of the gene-strand ones).
struct KbGenomicPosition {
    QString chromosome; // "chr10"
    qint64 position = 0;
    QString reference; // "G"
    QString alternate; // "A"
    bool allele_1_is_reference = true;
};

struct KbTarget {
    QString target;   // the canonical target key
    QString rsid;     // "rs4244285"
    QString change;   // HGVS on the gene's strand, as laboratories cite it: "c.681G>A"
    QString allele_1; // what a copy of allele 1 (FAM) is, in the gene's allele names: "*1"
    QString allele_2; // what a copy of allele 2 (HEX) is: "*2"
    std::optional<KbGenomicPosition> grch38;
    QString hgvs_genomic; // "NC_000010.11:g.94781859G>A"; empty when not given
};

struct KbDiplotype {
    QString diplotype;    // two allele names joined by "/", in the gene's allele order: "*1/*2"
    QString phenotype;    // CPIC's term in English: "Intermediate Metabolizer"
    QString phenotype_ru; // "промежуточный метаболизатор"
    std::optional<double> activity_score;
    QString text; // Russian: what the phenotype means
    QList<KbDrugText> drugs;
};

struct KbGene {
    QString gene;         // HGNC symbol: "CYP2C19"
    QString hgnc;         // "HGNC:2621"
    QString research_set; // the research set whose targets inform it
    // The allele names in diplotype order; the first is the reference allele
    // (*1, or the common base), the one every untested chromosome is taken to be.
    QStringList alleles;
    QList<KbTarget> targets;
    QList<KbDiplotype> diplotypes;
    // What stands for a gene that cannot be interpreted: its text and, for
    // each drug the gene informs, what a doctor does without a result.
    QString indeterminate_text;
    QList<KbDrugText> indeterminate_drugs;
    QStringList limitations; // Russian
    QStringList sources;     // KbSource ids
};

// A drug whose implication depends on the diplotypes of several genes
// (warfarin: CYP2C9 x VKORC1). Its text is listed with the gene `attach_to`.
struct KbCombinationRow {
    QStringList diplotypes; // one per gene of the combination, in its order
    QString text;
};

struct KbCombination {
    QString drug;
    QString drug_ru;
    QStringList genes;
    QString attach_to;
    QString source;
    QString strength;
    // When a gene of the combination is indeterminate; %1 names the genes.
    QString indeterminate_text;
    QList<KbCombinationRow> rows;
};

// A finding that needs several genes but is no drug's (F2 and F5 both
// heterozygous): a row whose diplotypes all match adds its text, as a further
// sentence, to the text of the gene `attach_to`.
struct KbJointFinding {
    QStringList genes;
    QString attach_to;
    QList<KbCombinationRow> rows;
};

struct KnowledgeBase {
    QString version; // "1.0.0"
    QString date;    // "2027-01-04"
    QString method;  // the method line of the conclusion (Russian)
    QString review;  // that a clinician is to review the interpretation (Russian)
    // The texts of the reasons a gene is indeterminate (Russian). In
    // `missing`, %1 is the list of targets with why each gave no call,
    // each as "NAME (WHY)", joined with ", ".
    QString reason_missing;
    QString reason_inconsistent;
    // Why a target gave no call: not examined, calls that disagree or no
    // call, and a target that failed quality control.
    QString why_not_examined;
    QString why_undetermined;
    QString why_failed_qc;
    QString indeterminate_phenotype;    // "Indeterminate"
    QString indeterminate_phenotype_ru; // "не определён"
    QStringList limitations;            // for every gene (Russian)
    QList<KbSource> sources;
    QList<KbGene> genes; // in the panel's order
    QList<KbCombination> combinations;
    QList<KbJointFinding> joint_findings;

    const KbGene *gene(const QString &symbol) const;
    const KbSource *source(const QString &id) const;
};

// Reads a knowledge base from its JSON. Refuses a file that does not have
// every member the structures above hold, with the first member found
// wrong; says nothing about the clinical content (the tests check that).
Result<KnowledgeBase> parse_knowledge_base(const QByteArray &json);

// The knowledge base compiled into the program, read once.
const KnowledgeBase &builtin_knowledge_base();

// The compiled-in file's bytes, as they are.
QByteArray builtin_knowledge_base_json();

} // namespace viloris
