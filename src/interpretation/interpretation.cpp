#include "interpretation/interpretation.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_vocabulary.h"
#include "catalogue/unicode_text.h"
#include "platform/ordered_json.h"
#include "protocol/protocol_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

const KbTarget *find_target(const KbGene &gene, const QString &target)
{
    const auto found = std::find_if(gene.targets.begin(), gene.targets.end(),
                                    [&](const KbTarget &entry) { return entry.target == target; });
    return found == gene.targets.end() ? nullptr : &*found;
}

std::optional<QString> strength_or_null(const QString &strength)
{
    if (strength.isEmpty())
        return std::nullopt;
    return strength;
}

DrugImplication implication(const KbDrugText &drug, const KnowledgeBase &knowledge)
{
    const KbSource *source = knowledge.source(drug.source);
    return {drug.drug, drug.drug_ru, drug.text, source ? source->label : drug.source,
            strength_or_null(drug.strength)};
}

// The two alleles a call gives, in the target's allele names.
QStringList call_alleles(GenotypeCall call, const KbTarget &target)
{
    switch (call) {
    case GenotypeCall::Allele1:
        return {target.allele_1, target.allele_1};
    case GenotypeCall::Heterozygote:
        return {target.allele_1, target.allele_2};
    case GenotypeCall::Allele2:
        return {target.allele_2, target.allele_2};
    case GenotypeCall::NoCall:
    case GenotypeCall::NtcGenotype:
        break;
    }
    return {};
}

// The diplotype of the counted calls: every allele other than the reference
// that a call gives lies on a chromosome of its own (phase cannot be seen,
// and different variants are taken to be on different chromosomes); the
// chromosomes left are the reference. Absent when that needs more than two.
std::optional<QString> diplotype_of(const KbGene &gene, const QList<TestedVariant> &variants)
{
    const QString &reference = gene.alleles.value(0);
    QStringList found;
    for (const TestedVariant &variant : variants) {
        const KbTarget *target = find_target(gene, variant.target);
        if (!target || !variant.genotype)
            continue;
        for (const QString &allele : call_alleles(*variant.genotype, *target)) {
            if (allele != reference)
                found.append(allele);
        }
    }
    if (found.size() > 2)
        return std::nullopt;
    while (found.size() < 2)
        found.append(reference);
    std::sort(found.begin(), found.end(), [&](const QString &left, const QString &right) {
        return gene.alleles.indexOf(left) < gene.alleles.indexOf(right);
    });
    return found.join(u'/');
}

GeneInterpretation indeterminate(GeneInterpretation result, const KbGene &gene,
                                 const KnowledgeBase &knowledge, const QString &reason)
{
    result.diplotype.reset();
    result.phenotype = knowledge.indeterminate_phenotype;
    result.phenotype_ru = knowledge.indeterminate_phenotype_ru;
    result.activity_score.reset();
    result.text = gene.indeterminate_text;
    result.drugs.clear();
    for (const KbDrugText &drug : gene.indeterminate_drugs)
        result.drugs.append(implication(drug, knowledge));
    result.reason = reason;
    return result;
}

// Why a target gave no counted call, as the reason lists it.
QString why_no_call(const TestedVariant &variant, const KnowledgeBase &knowledge)
{
    if (variant.call == msgOutNoDataExperiment)
        return knowledge.why_not_examined;
    if (!variant.passed_qc)
        return knowledge.why_failed_qc;
    return knowledge.why_undetermined;
}

GeneInterpretation interpret_gene(const KbGene &gene, const QList<TestedVariant> &variants,
                                  const KnowledgeBase &knowledge)
{
    GeneInterpretation result;
    result.gene = gene.gene;
    result.variants = variants;
    result.limitations = gene.limitations;
    QStringList missing;
    for (const TestedVariant &variant : variants) {
        if (!variant.genotype)
            missing.append(u"%1 (%2)"_s.arg(variant.name, why_no_call(variant, knowledge)));
    }
    if (!missing.isEmpty())
        return indeterminate(result, gene, knowledge, knowledge.reason_missing.arg(missing.join(u", "_s)));
    const std::optional<QString> diplotype = diplotype_of(gene, variants);
    if (!diplotype)
        return indeterminate(result, gene, knowledge, knowledge.reason_inconsistent);
    const auto entry =
        std::find_if(gene.diplotypes.begin(), gene.diplotypes.end(),
                     [&](const KbDiplotype &candidate) { return candidate.diplotype == *diplotype; });
    if (entry == gene.diplotypes.end()) {
        // The knowledge base's tests rule this out; should a file ever lack
        // an entry, nothing is concluded rather than something guessed.
        return indeterminate(result, gene, knowledge,
                             u"диплотипа %1 нет в базе знаний %2"_s.arg(*diplotype, knowledge.version));
    }
    result.diplotype = entry->diplotype;
    result.phenotype = entry->phenotype;
    result.phenotype_ru = entry->phenotype_ru;
    result.activity_score = entry->activity_score;
    result.text = entry->text;
    for (const KbDrugText &drug : entry->drugs)
        result.drugs.append(implication(drug, knowledge));
    return result;
}

// A drug whose implication needs several genes, added to the drugs of the
// gene it is listed with.
void add_combination(SampleInterpretation &sample, const KbCombination &combination,
                     const KnowledgeBase &knowledge)
{
    const auto attach =
        std::find_if(sample.genes.begin(), sample.genes.end(),
                     [&](const GeneInterpretation &gene) { return gene.gene == combination.attach_to; });
    if (attach == sample.genes.end())
        return;
    QStringList diplotypes;
    QStringList undetermined;
    for (const QString &symbol : combination.genes) {
        const auto gene = std::find_if(sample.genes.begin(), sample.genes.end(),
                                       [&](const GeneInterpretation &entry) { return entry.gene == symbol; });
        if (gene == sample.genes.end() || !gene->diplotype)
            undetermined.append(symbol);
        else
            diplotypes.append(*gene->diplotype);
    }
    KbDrugText drug{combination.drug, combination.drug_ru, {}, combination.source, combination.strength};
    if (!undetermined.isEmpty()) {
        drug.text = combination.indeterminate_text.arg(undetermined.join(u", "_s));
        drug.strength.clear();
    } else {
        const auto row =
            std::find_if(combination.rows.begin(), combination.rows.end(),
                         [&](const KbCombinationRow &entry) { return entry.diplotypes == diplotypes; });
        if (row == combination.rows.end())
            return;
        drug.text = row->text;
    }
    attach->drugs.append(implication(drug, knowledge));
}

void add_joint_finding(SampleInterpretation &sample, const KbJointFinding &finding)
{
    const auto attach =
        std::find_if(sample.genes.begin(), sample.genes.end(),
                     [&](const GeneInterpretation &gene) { return gene.gene == finding.attach_to; });
    if (attach == sample.genes.end())
        return;
    QStringList diplotypes;
    for (const QString &symbol : finding.genes) {
        const auto gene = std::find_if(sample.genes.begin(), sample.genes.end(),
                                       [&](const GeneInterpretation &entry) { return entry.gene == symbol; });
        if (gene == sample.genes.end() || !gene->diplotype)
            return;
        diplotypes.append(*gene->diplotype);
    }
    for (const KbCombinationRow &row : finding.rows) {
        if (row.diplotypes == diplotypes)
            attach->text += u' ' + row.text;
    }
}

} // namespace

QList<TestedVariant> tested_variants(const RunState &state, const QString &sample,
                                     const KnowledgeBase &knowledge)
{
    QList<TestedVariant> variants;
    const auto sample_entry = state.total_sample_dict.find(sample);
    if (sample_entry == state.total_sample_dict.end())
        return variants;
    const TargetCallLists &calls = sample_entry->second;
    const auto &display_names = targets_name_for_pdf_report();
    for (const KbGene &gene : knowledge.genes) {
        const bool examined =
            std::any_of(gene.targets.begin(), gene.targets.end(), [&](const KbTarget &target) {
                const auto entry = calls.find(target.target);
                return entry != calls.end() && !entry->second.isEmpty();
            });
        if (!examined)
            continue;
        for (const KbTarget &target : gene.targets) {
            TestedVariant variant;
            variant.target = target.target;
            variant.name = display_names.value(target.target, target.target);
            variant.rsid = target.rsid;
            variant.change = target.change;
            const auto status = state.target_results_success_dict.find(target.target);
            variant.passed_qc =
                status != state.target_results_success_dict.end() && status->second == TARGET_SUCCESS;
            variant.call = protocol_cell_text(calls, target.target);
            const auto entry = calls.find(target.target);
            if (variant.passed_qc && entry != calls.end() && !entry->second.isEmpty() &&
                variant.call != msgOutGenotipUndefined && variant.call != msgOutNoDataExperiment)
                variant.genotype = entry->second.first();
            else if (!variant.passed_qc && variant.call != msgOutNoDataExperiment)
                variant.call = knowledge.why_failed_qc; // only passing targets' calls are reported
            variants.append(variant);
        }
    }
    return variants;
}

SampleInterpretation interpret_sample(const QString &sample, const QList<TestedVariant> &variants,
                                      const KnowledgeBase &knowledge)
{
    SampleInterpretation result{sample, {}};
    const auto &display_names = targets_name_for_pdf_report();
    for (const KbGene &gene : knowledge.genes) {
        QList<TestedVariant> own;
        bool any = false;
        for (const KbTarget &target : gene.targets) {
            const auto found =
                std::find_if(variants.begin(), variants.end(),
                             [&](const TestedVariant &variant) { return variant.target == target.target; });
            if (found != variants.end()) {
                own.append(*found);
                any = true;
            } else {
                own.append({target.target, display_names.value(target.target, target.target), target.rsid,
                            target.change, msgOutNoDataExperiment, false, std::nullopt});
            }
        }
        if (any)
            result.genes.append(interpret_gene(gene, own, knowledge));
    }
    for (const KbCombination &combination : knowledge.combinations)
        add_combination(result, combination, knowledge);
    for (const KbJointFinding &finding : knowledge.joint_findings)
        add_joint_finding(result, finding);
    return result;
}

RunInterpretation interpret_run(const RunState &state, const KnowledgeBase &knowledge)
{
    RunInterpretation result{knowledge.version, knowledge.date,        knowledge.method,
                             knowledge.review,  knowledge.limitations, {}};
    if (state.LAST_ERROR != SUCCESS)
        return result;
    QSet<QString> reported;
    for (const ProtocolSection &section : protocol_sections(state)) {
        for (const QStringList &row : section.rows)
            reported.insert(row.front());
    }
    // total_sample_dict is in code-point order of the names already.
    for (const auto &[sample, calls] : state.total_sample_dict) {
        if (reported.contains(sample))
            result.samples.append(
                interpret_sample(sample, tested_variants(state, sample, knowledge), knowledge));
    }
    return result;
}

QByteArray interpretation_json(const RunInterpretation &interpretation)
{
    OrderedJson json;
    json.begin_object();
    json.key(u"knowledge_base"_s).value(interpretation.knowledge_base);
    json.key(u"samples"_s).begin_array();
    for (const SampleInterpretation &sample : interpretation.samples) {
        json.begin_object();
        json.key(u"sample"_s).value(sample.sample);
        json.key(u"genes"_s).begin_array();
        for (const GeneInterpretation &gene : sample.genes) {
            json.begin_object();
            json.key(u"gene"_s).value(gene.gene);
            json.key(u"diplotype"_s);
            gene.diplotype ? json.value(*gene.diplotype) : json.null();
            json.key(u"phenotype"_s).value(gene.phenotype);
            json.key(u"activity_score"_s);
            gene.activity_score ? json.real(*gene.activity_score) : json.null();
            json.key(u"text"_s).value(gene.text);
            json.key(u"drugs"_s).begin_array();
            for (const DrugImplication &drug : gene.drugs) {
                json.begin_object();
                json.key(u"drug"_s).value(drug.drug);
                json.key(u"text"_s).value(drug.text);
                json.key(u"source"_s).value(drug.source);
                json.key(u"strength"_s);
                drug.strength ? json.value(*drug.strength) : json.null();
                json.end_object();
            }
            json.end_array();
            json.key(u"limitations"_s).string_array(gene.limitations + interpretation.limitations);
            json.key(u"reason"_s);
            gene.reason ? json.value(*gene.reason) : json.null();
            json.end_object();
        }
        json.end_array();
        json.end_object();
    }
    json.end_array();
    json.end_object();
    return json.bytes();
}

namespace {

QJsonValue optional_text(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

std::optional<QString> text_or_null(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

QStringList texts(const QJsonValue &value)
{
    QStringList result;
    for (const QJsonValue entry : value.toArray())
        result.append(entry.toString());
    return result;
}

QJsonObject stored_gene(const GeneInterpretation &gene)
{
    QJsonArray variants;
    for (const TestedVariant &variant : gene.variants) {
        variants.append(
            QJsonObject{{u"target"_s, variant.target},
                        {u"name"_s, variant.name},
                        {u"rsid"_s, variant.rsid},
                        {u"change"_s, variant.change},
                        {u"call"_s, variant.call},
                        {u"passed_qc"_s, variant.passed_qc},
                        {u"genotype"_s, variant.genotype ? QJsonValue(static_cast<int>(*variant.genotype))
                                                         : QJsonValue(QJsonValue::Null)}});
    }
    QJsonArray drugs;
    for (const DrugImplication &drug : gene.drugs) {
        drugs.append(QJsonObject{{u"drug"_s, drug.drug},
                                 {u"drug_ru"_s, drug.drug_ru},
                                 {u"text"_s, drug.text},
                                 {u"source"_s, drug.source},
                                 {u"strength"_s, optional_text(drug.strength)}});
    }
    return QJsonObject{{u"gene"_s, gene.gene},
                       {u"variants"_s, variants},
                       {u"diplotype"_s, optional_text(gene.diplotype)},
                       {u"phenotype"_s, gene.phenotype},
                       {u"phenotype_ru"_s, gene.phenotype_ru},
                       {u"activity_score"_s, gene.activity_score ? QJsonValue(*gene.activity_score)
                                                                 : QJsonValue(QJsonValue::Null)},
                       {u"text"_s, gene.text},
                       {u"drugs"_s, drugs},
                       {u"limitations"_s, QJsonArray::fromStringList(gene.limitations)},
                       {u"reason"_s, optional_text(gene.reason)}};
}

GeneInterpretation gene_from_stored(const QJsonObject &object)
{
    GeneInterpretation gene;
    gene.gene = object.value(u"gene"_s).toString();
    for (const QJsonValue value : object.value(u"variants"_s).toArray()) {
        const QJsonObject variant = value.toObject();
        TestedVariant tested{variant.value(u"target"_s).toString(),
                             variant.value(u"name"_s).toString(),
                             variant.value(u"rsid"_s).toString(),
                             variant.value(u"change"_s).toString(),
                             variant.value(u"call"_s).toString(),
                             variant.value(u"passed_qc"_s).toBool(),
                             std::nullopt};
        if (const QJsonValue genotype = variant.value(u"genotype"_s); genotype.isDouble())
            tested.genotype = static_cast<GenotypeCall>(genotype.toInt());
        gene.variants.append(tested);
    }
    gene.diplotype = text_or_null(object.value(u"diplotype"_s));
    gene.phenotype = object.value(u"phenotype"_s).toString();
    gene.phenotype_ru = object.value(u"phenotype_ru"_s).toString();
    if (const QJsonValue score = object.value(u"activity_score"_s); score.isDouble())
        gene.activity_score = score.toDouble();
    gene.text = object.value(u"text"_s).toString();
    for (const QJsonValue value : object.value(u"drugs"_s).toArray()) {
        const QJsonObject drug = value.toObject();
        gene.drugs.append({drug.value(u"drug"_s).toString(), drug.value(u"drug_ru"_s).toString(),
                           drug.value(u"text"_s).toString(), drug.value(u"source"_s).toString(),
                           text_or_null(drug.value(u"strength"_s))});
    }
    gene.limitations = texts(object.value(u"limitations"_s));
    gene.reason = text_or_null(object.value(u"reason"_s));
    return gene;
}

} // namespace

QByteArray interpretation_to_stored(const RunInterpretation &interpretation)
{
    QJsonArray samples;
    for (const SampleInterpretation &sample : interpretation.samples) {
        QJsonArray genes;
        for (const GeneInterpretation &gene : sample.genes)
            genes.append(stored_gene(gene));
        samples.append(QJsonObject{{u"sample"_s, sample.sample}, {u"genes"_s, genes}});
    }
    // QJsonObject keeps its keys sorted, so one value has one form.
    return QJsonDocument(
               QJsonObject{{u"knowledge_base"_s, interpretation.knowledge_base},
                           {u"knowledge_base_date"_s, interpretation.knowledge_base_date},
                           {u"method"_s, interpretation.method},
                           {u"review"_s, interpretation.review},
                           {u"limitations"_s, QJsonArray::fromStringList(interpretation.limitations)},
                           {u"samples"_s, samples}})
        .toJson(QJsonDocument::Compact);
}

Result<RunInterpretation> interpretation_from_stored(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return tl::make_unexpected(
            Error{u"сохранённая интерпретация не читается: %1"_s.arg(error.errorString())});
    const QJsonObject root = document.object();
    RunInterpretation interpretation{
        root.value(u"knowledge_base"_s).toString(), root.value(u"knowledge_base_date"_s).toString(),
        root.value(u"method"_s).toString(),         root.value(u"review"_s).toString(),
        texts(root.value(u"limitations"_s)),        {}};
    for (const QJsonValue value : root.value(u"samples"_s).toArray()) {
        const QJsonObject sample = value.toObject();
        SampleInterpretation entry{sample.value(u"sample"_s).toString(), {}};
        for (const QJsonValue gene : sample.value(u"genes"_s).toArray())
            entry.genes.append(gene_from_stored(gene.toObject()));
        interpretation.samples.append(entry);
    }
    return interpretation;
}

} // namespace viloris
