#include "interpretation/knowledge_base.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_call.h"
#include "interpretation/interpretation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace viloris {
namespace {

const KnowledgeBase &knowledge()
{
    return builtin_knowledge_base();
}

TEST(KnowledgeBase, TheCompiledInFileReads)
{
    const Result<KnowledgeBase> parsed = parse_knowledge_base(builtin_knowledge_base_json());
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text.toStdString();
    EXPECT_FALSE(parsed->version.isEmpty());
    EXPECT_EQ(builtin_knowledge_base().version, parsed->version);
}

// --- Every combination of a gene's calls, through the public layer ----------

constexpr GenotypeCall CALLS[] = {GenotypeCall::Allele1, GenotypeCall::Heterozygote, GenotypeCall::Allele2};

// Copies of allele 2 a call gives.
int allele_2_copies(GenotypeCall call)
{
    return call == GenotypeCall::Allele1 ? 0 : (call == GenotypeCall::Heterozygote ? 1 : 2);
}

struct CallOutcome {
    QList<GenotypeCall> calls;
    // Copies of alleles other than the gene's reference allele the calls give;
    // more than two cannot be one person's diplotype.
    int variant_copies = 0;
    GeneInterpretation interpretation;
};

// Interprets one sample for every combination of the three calls of each
// of the gene's targets, each target passed and counted.
QList<CallOutcome> every_call_combination(const KbGene &gene)
{
    QList<CallOutcome> outcomes;
    const qsizetype targets = gene.targets.size();
    qsizetype combinations = 1;
    for (qsizetype i = 0; i < targets; ++i)
        combinations *= 3;
    for (qsizetype index = 0; index < combinations; ++index) {
        CallOutcome outcome;
        QList<TestedVariant> variants;
        qsizetype rest = index;
        for (const KbTarget &target : gene.targets) {
            const GenotypeCall call = CALLS[rest % 3];
            rest /= 3;
            outcome.calls.append(call);
            const int copies_2 = allele_2_copies(call);
            // Allele 1 is the variant where the reference is allele 2 (CES1).
            const bool allele_1_is_reference = target.allele_1 == gene.alleles.value(0);
            outcome.variant_copies += allele_1_is_reference ? copies_2 : 2 - copies_2;
            variants.append(
                {target.target, target.target, target.rsid, target.change, u"вызов"_s, true, call});
        }
        const SampleInterpretation sample = interpret_sample(u"S1"_s, variants, knowledge());
        const auto found =
            std::find_if(sample.genes.begin(), sample.genes.end(),
                         [&](const GeneInterpretation &entry) { return entry.gene == gene.gene; });
        if (found != sample.genes.end())
            outcome.interpretation = *found;
        outcomes.append(outcome);
    }
    return outcomes;
}

std::string describe(const KbGene &gene, const CallOutcome &outcome)
{
    QStringList parts;
    for (qsizetype i = 0; i < gene.targets.size(); ++i)
        parts.append(gene.targets[i].target + u'=' + QString::number(allele_2_copies(outcome.calls[i])));
    return QString(gene.gene + u": "_s + parts.join(u", "_s)).toStdString();
}

// The diplotypes reachable from some combination of consistent calls.
QSet<QString> reachable_diplotypes(const KbGene &gene)
{
    QSet<QString> reachable;
    for (const CallOutcome &outcome : every_call_combination(gene)) {
        if (outcome.interpretation.diplotype)
            reachable.insert(*outcome.interpretation.diplotype);
    }
    return reachable;
}

class EveryGene : public ::testing::TestWithParam<QString> {
protected:
    const KbGene &gene() const
    {
        const KbGene *entry = knowledge().gene(GetParam());
        Q_ASSERT(entry);
        return *entry;
    }
};

TEST_P(EveryGene, IsInTheKnowledgeBase)
{
    EXPECT_NE(knowledge().gene(GetParam()), nullptr);
}

// Consistent calls give a diplotype the file has; more than two variant
// copies give the inconsistent-calls reason, never a guessed diplotype.
TEST_P(EveryGene, EveryCombinationOfCallsIsInterpretedOrRefusedAsInconsistent)
{
    if (!knowledge().gene(GetParam()))
        GTEST_SKIP() << "not in the knowledge base; IsInTheKnowledgeBase fails";
    for (const CallOutcome &outcome : every_call_combination(gene())) {
        SCOPED_TRACE(describe(gene(), outcome));
        ASSERT_EQ(outcome.interpretation.gene, gene().gene);
        if (outcome.variant_copies > 2) {
            EXPECT_FALSE(outcome.interpretation.diplotype.has_value());
            EXPECT_EQ(outcome.interpretation.reason, knowledge().reason_inconsistent);
            continue;
        }
        ASSERT_TRUE(outcome.interpretation.diplotype.has_value())
            << outcome.interpretation.reason.value_or(QString()).toStdString();
        EXPECT_FALSE(outcome.interpretation.reason.has_value());
        EXPECT_NE(outcome.interpretation.phenotype, knowledge().indeterminate_phenotype);
    }
}

// Each reachable diplotype has exactly one entry, and no entry is one the
// panel can never call.
TEST_P(EveryGene, HasExactlyOneEntryPerReachableDiplotypeAndNoOther)
{
    if (!knowledge().gene(GetParam()))
        GTEST_SKIP() << "not in the knowledge base; IsInTheKnowledgeBase fails";
    const QSet<QString> reachable = reachable_diplotypes(gene());
    QMap<QString, int> entries;
    for (const KbDiplotype &entry : gene().diplotypes)
        ++entries[entry.diplotype];
    for (const QString &diplotype : reachable)
        EXPECT_EQ(entries.value(diplotype), 1) << gene().gene.toStdString() << ' ' << diplotype.toStdString();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        EXPECT_TRUE(reachable.contains(entry.key()))
            << gene().gene.toStdString() << ": unreachable entry " << entry.key().toStdString();
    }
}

// Its targets are canonical targets of the catalogue, of the gene the
// catalogue names and of the research set the entry names.
TEST_P(EveryGene, TargetsAreCanonicalTargetsOfItsResearchSet)
{
    if (!knowledge().gene(GetParam()))
        GTEST_SKIP() << "not in the knowledge base; IsInTheKnowledgeBase fails";
    const QStringList &canonical = qc_table_columns_ordered_list();
    const QStringList set_targets = research_sets_dict().value(gene().research_set);
    EXPECT_FALSE(set_targets.isEmpty()) << gene().research_set.toStdString();
    for (const KbTarget &target : gene().targets) {
        SCOPED_TRACE(target.target.toStdString());
        EXPECT_TRUE(canonical.contains(target.target));
        EXPECT_TRUE(set_targets.contains(target.target));
        EXPECT_EQ(targets_gene_dict().value(target.target), gene().gene);
        EXPECT_TRUE(gene().alleles.contains(target.allele_1));
        EXPECT_TRUE(gene().alleles.contains(target.allele_2));
        EXPECT_NE(target.allele_1, target.allele_2);
    }
}

INSTANTIATE_TEST_SUITE_P(Panel, EveryGene,
                         ::testing::Values(u"CYP2C19"_s, u"CES1"_s, u"F2"_s, u"F5"_s, u"CYP2C9"_s,
                                           u"VKORC1"_s, u"CYP4F2"_s, u"SLCO1B1"_s),
                         [](const ::testing::TestParamInfo<QString> &row) {
                             return row.param.toStdString();
                         });

TEST(KnowledgeBase, GenesAreThePanelsInItsOrder)
{
    QStringList symbols;
    for (const KbGene &gene : knowledge().genes)
        symbols.append(gene.gene);
    EXPECT_EQ(symbols, (QStringList{u"CYP2C19"_s, u"CES1"_s, u"F2"_s, u"F5"_s, u"CYP2C9"_s, u"VKORC1"_s,
                                    u"CYP4F2"_s, u"SLCO1B1"_s}));
}

// The genes of each research set together hold exactly its targets, and
// every canonical target belongs to one gene.
TEST(KnowledgeBase, EachResearchSetIsTheUnionOfItsGenesTargets)
{
    QMap<QString, QSet<QString>> by_set;
    QMap<QString, int> genes_of_target;
    for (const KbGene &gene : knowledge().genes) {
        for (const KbTarget &target : gene.targets) {
            by_set[gene.research_set].insert(target.target);
            ++genes_of_target[target.target];
        }
    }
    for (const QString &set : research_sets_ordered_list()) {
        const QStringList targets = research_sets_dict().value(set);
        EXPECT_EQ(by_set.value(set), QSet<QString>(targets.begin(), targets.end())) << set.toStdString();
    }
    EXPECT_EQ(QSet<QString>(by_set.keyBegin(), by_set.keyEnd()),
              QSet<QString>(research_sets_ordered_list().begin(), research_sets_ordered_list().end()));
    for (const QString &target : qc_table_columns_ordered_list())
        EXPECT_EQ(genes_of_target.value(target), 1) << target.toStdString();
}

// --- Tables over several genes ------------------------------------------

QList<QSet<QString>> reachable_of(const QStringList &genes)
{
    QList<QSet<QString>> reachable;
    for (const QString &symbol : genes) {
        const KbGene *gene = knowledge().gene(symbol);
        reachable.append(gene ? reachable_diplotypes(*gene) : QSet<QString>{});
    }
    return reachable;
}

// Every tuple of reachable diplotypes, one per gene, in the genes' order.
QList<QStringList> every_tuple(const QList<QSet<QString>> &reachable)
{
    QList<QStringList> tuples{{}};
    for (const QSet<QString> &diplotypes : reachable) {
        QList<QStringList> longer;
        QStringList sorted(diplotypes.begin(), diplotypes.end());
        sorted.sort();
        for (const QStringList &tuple : tuples) {
            for (const QString &diplotype : sorted)
                longer.append(tuple + QStringList{diplotype});
        }
        tuples = longer;
    }
    return tuples;
}

TEST(KnowledgeBase, EachCombinationCoversEveryReachablePairExactlyOnce)
{
    ASSERT_FALSE(knowledge().combinations.isEmpty());
    for (const KbCombination &combination : knowledge().combinations) {
        SCOPED_TRACE(combination.drug.toStdString());
        EXPECT_TRUE(combination.genes.contains(combination.attach_to));
        for (const QString &symbol : combination.genes)
            EXPECT_NE(knowledge().gene(symbol), nullptr) << symbol.toStdString();
        QMap<QStringList, int> rows;
        for (const KbCombinationRow &row : combination.rows) {
            EXPECT_EQ(row.diplotypes.size(), combination.genes.size())
                << row.diplotypes.join(u' ').toStdString();
            ++rows[row.diplotypes];
        }
        // The combination owns its drug: no entry of its genes names it as well.
        for (const QString &symbol : combination.genes) {
            const KbGene *gene = knowledge().gene(symbol);
            if (!gene)
                continue;
            for (const KbDiplotype &entry : gene->diplotypes) {
                for (const KbDrugText &drug : entry.drugs)
                    EXPECT_NE(drug.drug, combination.drug)
                        << symbol.toStdString() << ' ' << entry.diplotype.toStdString();
            }
            for (const KbDrugText &drug : gene->indeterminate_drugs)
                EXPECT_NE(drug.drug, combination.drug) << symbol.toStdString() << " indeterminate";
        }
        const QList<QStringList> tuples = every_tuple(reachable_of(combination.genes));
        for (const QStringList &tuple : tuples)
            EXPECT_EQ(rows.value(tuple), 1) << tuple.join(u" + "_s).toStdString();
        EXPECT_EQ(rows.size(), tuples.size()) << "a row names a diplotype the panel cannot call";
    }
}

TEST(KnowledgeBase, JointFindingsNameReachableDiplotypesOfTheirGenes)
{
    for (const KbJointFinding &finding : knowledge().joint_findings) {
        EXPECT_TRUE(finding.genes.contains(finding.attach_to));
        const QList<QSet<QString>> reachable = reachable_of(finding.genes);
        QSet<QStringList> seen;
        for (const KbCombinationRow &row : finding.rows) {
            ASSERT_EQ(row.diplotypes.size(), finding.genes.size());
            for (qsizetype i = 0; i < row.diplotypes.size(); ++i)
                EXPECT_TRUE(reachable[i].contains(row.diplotypes[i])) << row.diplotypes[i].toStdString();
            EXPECT_FALSE(seen.contains(row.diplotypes)) << "duplicate row";
            seen.insert(row.diplotypes);
        }
    }
}

// The double heterozygote reaches the doctor as one further sentence of F5.
TEST(KnowledgeBase, TheDoubleHeterozygoteAddsItsSentenceToF5Only)
{
    const QList<TestedVariant> variants{
        {F2_G97A, F2_G97A, {}, {}, u"вызов"_s, true, GenotypeCall::Heterozygote},
        {F5_G1601A, F5_G1601A, {}, {}, u"вызов"_s, true, GenotypeCall::Heterozygote}};
    const SampleInterpretation sample = interpret_sample(u"S1"_s, variants, knowledge());
    ASSERT_EQ(sample.genes.size(), 2);
    const KbGene *f2 = knowledge().gene(u"F2"_s);
    const KbGene *f5 = knowledge().gene(u"F5"_s);
    ASSERT_TRUE(f2 && f5);
    const auto entry_text = [](const KbGene &gene, const QString &diplotype) -> QString {
        for (const KbDiplotype &entry : gene.diplotypes) {
            if (entry.diplotype == diplotype)
                return entry.text;
        }
        return {};
    };
    EXPECT_EQ(sample.genes[0].text, entry_text(*f2, u"G/A"_s));
    EXPECT_TRUE(sample.genes[1].text.startsWith(entry_text(*f5, u"G/A"_s) + u' '));
    EXPECT_TRUE(sample.genes[1].text.contains(u"двойная гетерозигота"_s));
}

// --- References, grades, texts -----------------------------------------

struct DrugAt {
    QString where;
    KbDrugText drug;
};

QList<DrugAt> every_drug()
{
    QList<DrugAt> drugs;
    for (const KbGene &gene : knowledge().genes) {
        for (const KbDiplotype &entry : gene.diplotypes) {
            for (const KbDrugText &drug : entry.drugs)
                drugs.append({gene.gene + u' ' + entry.diplotype, drug});
        }
        for (const KbDrugText &drug : gene.indeterminate_drugs)
            drugs.append({gene.gene + u" indeterminate"_s, drug});
    }
    for (const KbCombination &combination : knowledge().combinations) {
        drugs.append({u"combination "_s + combination.drug,
                      {combination.drug, combination.drug_ru, combination.indeterminate_text,
                       combination.source, combination.strength}});
    }
    return drugs;
}

TEST(KnowledgeBase, EverySourceCitedExistsAndEverySourceIsCited)
{
    QSet<QString> ids;
    for (const KbSource &source : knowledge().sources) {
        EXPECT_FALSE(ids.contains(source.id)) << "duplicate source " << source.id.toStdString();
        ids.insert(source.id);
    }
    QSet<QString> cited;
    for (const KbGene &gene : knowledge().genes) {
        EXPECT_FALSE(gene.sources.isEmpty()) << gene.gene.toStdString();
        for (const QString &id : gene.sources) {
            EXPECT_TRUE(ids.contains(id)) << gene.gene.toStdString() << ": " << id.toStdString();
            cited.insert(id);
        }
    }
    for (const DrugAt &entry : every_drug()) {
        EXPECT_TRUE(ids.contains(entry.drug.source))
            << entry.where.toStdString() << ": " << entry.drug.source.toStdString();
        cited.insert(entry.drug.source);
    }
    EXPECT_EQ(cited, ids) << "a source no entry cites";
}

TEST(KnowledgeBase, StrengthsAreTheGuidelinesGrades)
{
    const QSet<QString> grades{u"strong"_s, u"moderate"_s, u"optional"_s, QString()};
    for (const DrugAt &entry : every_drug()) {
        EXPECT_TRUE(grades.contains(entry.drug.strength))
            << entry.where.toStdString() << ": " << entry.drug.strength.toStdString();
    }
}

// A drug is named by its INN in lower-case Latin letters and once per entry.
TEST(KnowledgeBase, DrugsAreLowerCaseInnsOncePerEntry)
{
    static const QRegularExpression inn(u"^[a-z]+$"_s);
    for (const KbGene &gene : knowledge().genes) {
        QList<QList<KbDrugText>> lists{gene.indeterminate_drugs};
        for (const KbDiplotype &entry : gene.diplotypes)
            lists.append(entry.drugs);
        for (const QList<KbDrugText> &drugs : lists) {
            QSet<QString> seen;
            for (const KbDrugText &drug : drugs) {
                EXPECT_TRUE(inn.match(drug.drug).hasMatch()) << drug.drug.toStdString();
                EXPECT_FALSE(seen.contains(drug.drug))
                    << gene.gene.toStdString() << ' ' << drug.drug.toStdString();
                seen.insert(drug.drug);
            }
        }
    }
}

// Every text a doctor reads is there and is Russian (has Cyrillic letters).
TEST(KnowledgeBase, NoRussianTextIsEmpty)
{
    static const QRegularExpression cyrillic(u"\\p{Cyrillic}"_s);
    QList<std::pair<std::string, QString>> texts;
    const auto add = [&](const QString &where, const QString &text) {
        texts.append({where.toStdString(), text});
    };
    const KnowledgeBase &kb = knowledge();
    add(u"method"_s, kb.method);
    add(u"review"_s, kb.review);
    add(u"reasons.missing"_s, kb.reason_missing);
    add(u"reasons.inconsistent"_s, kb.reason_inconsistent);
    add(u"reasons.not_examined"_s, kb.why_not_examined);
    add(u"reasons.undetermined"_s, kb.why_undetermined);
    add(u"reasons.failed_qc"_s, kb.why_failed_qc);
    add(u"indeterminate.phenotype_ru"_s, kb.indeterminate_phenotype_ru);
    EXPECT_FALSE(kb.limitations.isEmpty());
    for (const QString &text : kb.limitations)
        add(u"limitations"_s, text);
    for (const KbGene &gene : kb.genes) {
        add(gene.gene + u" indeterminate"_s, gene.indeterminate_text);
        EXPECT_FALSE(gene.limitations.isEmpty()) << gene.gene.toStdString();
        for (const QString &text : gene.limitations)
            add(gene.gene + u" limitations"_s, text);
        for (const KbDiplotype &entry : gene.diplotypes) {
            add(gene.gene + u' ' + entry.diplotype + u" phenotype_ru"_s, entry.phenotype_ru);
            add(gene.gene + u' ' + entry.diplotype + u" text"_s, entry.text);
        }
    }
    for (const DrugAt &entry : every_drug()) {
        add(entry.where + u' ' + entry.drug.drug + u" drug_ru"_s, entry.drug.drug_ru);
        add(entry.where + u' ' + entry.drug.drug + u" text"_s, entry.drug.text);
    }
    for (const KbCombination &combination : kb.combinations) {
        for (const KbCombinationRow &row : combination.rows)
            add(combination.drug + u' ' + row.diplotypes.join(u'+'), row.text);
    }
    for (const KbJointFinding &finding : kb.joint_findings) {
        for (const KbCombinationRow &row : finding.rows)
            add(finding.genes.join(u'+') + u' ' + row.diplotypes.join(u'+'), row.text);
    }
    for (const KbSource &source : kb.sources) {
        EXPECT_FALSE(source.label.trimmed().isEmpty()) << source.id.toStdString();
        EXPECT_FALSE(source.citation.trimmed().isEmpty()) << source.id.toStdString();
        EXPECT_TRUE(source.url.startsWith(u"https://"_s)) << source.id.toStdString();
    }
    for (const auto &[where, text] : texts) {
        EXPECT_FALSE(text.trimmed().isEmpty()) << where;
        EXPECT_TRUE(cyrillic.match(text).hasMatch()) << where << ": " << text.toStdString();
    }
}

// Placeholders the layer fills in are present, and only where it fills them.
TEST(KnowledgeBase, PlaceholdersAreWhereTheLayerFillsThem)
{
    EXPECT_TRUE(knowledge().reason_missing.contains(u"%1"_s));
    EXPECT_FALSE(knowledge().reason_inconsistent.contains(u'%'));
    for (const KbCombination &combination : knowledge().combinations) {
        EXPECT_TRUE(combination.indeterminate_text.contains(u"%1"_s));
        for (const KbCombinationRow &row : combination.rows)
            EXPECT_FALSE(row.text.contains(u'%')) << row.diplotypes.join(u'+').toStdString();
    }
}

// --- A broken file is refused at its first wrong member -------------------

// A copy of the compiled-in file with the member at `path` (dot-separated;
// numbers index arrays) replaced by `value`, or removed when it is absent.
QJsonValue edited(const QJsonValue &node, QStringList path, const std::optional<QJsonValue> &value)
{
    const QString step = path.takeFirst();
    bool is_index = false;
    const qsizetype index = step.toLongLong(&is_index);
    if (is_index) {
        QJsonArray array = node.toArray();
        if (path.isEmpty()) {
            if (value)
                array[index] = *value;
            else
                array.removeAt(index);
        } else {
            array[index] = edited(array.at(index), path, value);
        }
        return array;
    }
    QJsonObject object = node.toObject();
    if (path.isEmpty()) {
        if (value)
            object[step] = *value;
        else
            object.remove(step);
    } else {
        object[step] = edited(object.value(step), path, value);
    }
    return object;
}

QByteArray broken(const QList<std::pair<QString, std::optional<QJsonValue>>> &edits)
{
    QJsonValue root = QJsonDocument::fromJson(builtin_knowledge_base_json()).object();
    for (const auto &[path, value] : edits)
        root = edited(root, path.split(u'.'), value);
    return QJsonDocument(root.toObject()).toJson();
}

struct BrokenFile {
    const char *what;
    QByteArray json;
    QString error;
};

// Failure messages name the case, not the whole file's bytes.
void PrintTo(const BrokenFile &file, std::ostream *out)
{
    *out << file.what;
}

class BrokenKnowledgeBase : public ::testing::TestWithParam<BrokenFile> {};

TEST_P(BrokenKnowledgeBase, IsRefusedNamingTheFirstWrongMember)
{
    const Result<KnowledgeBase> parsed = parse_knowledge_base(GetParam().json);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().text, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenKnowledgeBase,
    ::testing::Values(
        // JSON, but not an object.
        BrokenFile{"array", "[]", u"база знаний: не JSON-объект (no error occurred)"_s},
        // A top-level text missing.
        BrokenFile{"no_version", broken({{u"version"_s, std::nullopt}}),
                   u"база знаний: version — нужен текст"_s},
        // An object that is a number.
        BrokenFile{"reasons_number", broken({{u"reasons"_s, QJsonValue(5)}}),
                   u"база знаний: reasons — нужен объект"_s},
        // A member deep in a gene, named with its whole path.
        BrokenFile{"no_rsid", broken({{u"genes.0.targets.0.rsid"_s, std::nullopt}}),
                   u"база знаний: genes[0].targets[0].rsid — нужен текст"_s},
        BrokenFile{"score_text", broken({{u"genes.4.diplotypes.1.activity_score"_s, QJsonValue(u"1.5"_s)}}),
                   u"база знаний: genes[4].diplotypes[1].activity_score — нужен число или null"_s},
        BrokenFile{"allele_number", broken({{u"genes.1.alleles.1"_s, QJsonValue(3)}}),
                   u"база знаний: genes[1].alleles — нужен массив текстов"_s},
        BrokenFile{"indeterminate_drug_text",
                   broken({{u"genes.0.indeterminate.drugs.0.text"_s, std::nullopt}}),
                   u"база знаний: genes[0].indeterminate.drugs[0].text — нужен текст"_s},
        BrokenFile{"row_not_object", broken({{u"combinations.0.rows.3"_s, QJsonValue(u"x"_s)}}),
                   u"база знаний: combinations[0].rows[3] — нужен объект"_s},
        BrokenFile{"joint_genes", broken({{u"joint_findings.0.genes"_s, std::nullopt}}),
                   u"база знаний: joint_findings[0].genes — нужен массив"_s},
        BrokenFile{"source_url", broken({{u"sources.0.url"_s, std::nullopt}}),
                   u"база знаний: sources[0].url — нужен текст"_s},
        // Two faults: the one read first is named.
        BrokenFile{
            "two_faults",
            broken({{u"genes.7.targets.0.allele_2"_s, std::nullopt}, {u"genes.2.hgnc"_s, QJsonValue(1)}}),
            u"база знаний: genes[2].hgnc — нужен текст"_s}),
    [](const ::testing::TestParamInfo<BrokenFile> &row) { return std::string(row.param.what); });

} // namespace
} // namespace viloris
