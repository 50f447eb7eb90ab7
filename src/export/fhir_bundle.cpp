// Per test sample one FHIR R4 Bundle after HL7's Genomics Reporting
// Implementation Guide 3.0.0 (STU3, http://hl7.org/fhir/uv/genomics-reporting/STU3):
// a DiagnosticReport (profile genomics-report), the Patient the sample
// names, per reported target a Variant observation, per gene a Genotype
// observation and the gene's implications (TherapeuticImplication per drug,
// DiagnosticImplication for a gene the knowledge base names no drug for).
//
// The JSON is written with OrderedJson, not QJsonDocument: QJsonObject sorts
// its keys, which would put "resourceType" in the middle of each resource
// (FHIR's JSON form puts it first) and the observations' members in an order
// no reader expects; OrderedJson keeps them as written, so the same run gives
// the same bytes.

#include "export/exchange_document.h"

#include "catalogue/genotype_vocabulary.h"
#include "interpretation/knowledge_base.h"
#include "platform/ordered_json.h"

#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// Code systems and profiles, as the IG names them.
const QString LOINC = u"http://loinc.org"_s;
// IG 3.0.0 CodeSystem tbd-codes-cs: the implications' codes.
const QString TBD_CODES = u"http://hl7.org/fhir/uv/genomics-reporting/CodeSystem/tbd-codes-cs"_s;
// FHIR R4 terminology: observation category and HL7 v2 table 0074
// (diagnostic service section), "GE" Genetics, as the IG's GenomicsBase and
// genomics-report profiles require.
const QString OBSERVATION_CATEGORY = u"http://terminology.hl7.org/CodeSystem/observation-category"_s;
const QString V2_0074 = u"http://terminology.hl7.org/CodeSystem/v2-0074"_s;
const QString DATA_ABSENT = u"http://terminology.hl7.org/CodeSystem/data-absent-reason"_s;
// The IG's HGNCVS (gene-studied), dbSNP for variation-code, HGVS (HGVSVS).
const QString HGNC = u"http://www.genenames.org/geneId"_s;
const QString DBSNP = u"http://www.ncbi.nlm.nih.gov/projects/SNP"_s;
const QString HGVS = u"http://varnomen.hgvs.org"_s;
const QString PROFILE_BASE = u"http://hl7.org/fhir/uv/genomics-reporting/StructureDefinition/"_s;
const QString RELATED_ARTIFACT = u"http://hl7.org/fhir/StructureDefinition/workflow-relatedArtifact"_s;

// The namespace of this program's name-based UUIDs (RFC 4122 version 5):
// the same run, sample and target always give the same urn:uuid.
const QUuid UUID_NAMESPACE(u"6a1f3c2e-9b47-4d1a-8e55-2c0b7f4e9d13"_s);

struct Code {
    QString system;
    QString code;
    QString display;
};

void coding(OrderedJson &json, const Code &code)
{
    json.begin_object();
    json.key(u"system"_s).value(code.system);
    json.key(u"code"_s).value(code.code);
    if (!code.display.isEmpty())
        json.key(u"display"_s).value(code.display);
    json.end_object();
}

// A CodeableConcept of one coding, or of text only when `code` is empty.
void codeable(OrderedJson &json, const std::optional<Code> &code, const QString &text = {})
{
    json.begin_object();
    if (code) {
        json.key(u"coding"_s).begin_array();
        coding(json, *code);
        json.end_array();
    }
    if (!text.isEmpty())
        json.key(u"text"_s).value(text);
    json.end_object();
}

void component(OrderedJson &json, const Code &code, const std::optional<Code> &value,
               const QString &text = {})
{
    json.begin_object();
    json.key(u"code"_s);
    codeable(json, code);
    json.key(u"valueCodeableConcept"_s);
    codeable(json, value, text);
    json.end_object();
}

void notes(OrderedJson &json, const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    json.key(u"note"_s).begin_array();
    for (const QString &text : texts) {
        json.begin_object();
        json.key(u"text"_s).value(text);
        json.end_object();
    }
    json.end_array();
}

void references(OrderedJson &json, const QString &member, const QStringList &urls)
{
    if (urls.isEmpty())
        return;
    json.key(member).begin_array();
    for (const QString &url : urls) {
        json.begin_object();
        json.key(u"reference"_s).value(url);
        json.end_object();
    }
    json.end_array();
}

// The LOINC answers of LL1971-2 (the Variant profile's required value set)
// and LL381-5 (allelic state, 53034-5).
const Code PRESENT{LOINC, u"LA9633-4"_s, u"Present"_s};
const Code ABSENT{LOINC, u"LA9634-2"_s, u"Absent"_s};
const Code NO_CALL{LOINC, u"LA18198-4"_s, u"No call"_s};
const Code INDETERMINATE{LOINC, u"LA11884-6"_s, u"Indeterminate"_s};
const Code HETEROZYGOUS{LOINC, u"LA6706-1"_s, u"Heterozygous"_s};
const Code HOMOZYGOUS{LOINC, u"LA6705-3"_s, u"Homozygous"_s};
// 62374-4 reference sequence assembly, answer list LL1040-6.
const Code GRCH38{LOINC, u"LA26806-2"_s, u"GRCh38"_s};

// Copies of the variant (non-reference) allele a call gives, or absent
// for a call that counts for nothing. Where the knowledge base places the
// target on GRCh38 its reference base decides; otherwise the gene's first
// allele is its reference, as the interpretation takes it.
std::optional<int> variant_copies(const TestedVariant &variant, const KbGene *gene, const KbTarget *target)
{
    if (!variant.genotype)
        return std::nullopt;
    bool allele_1_is_reference = true;
    if (target && target->grch38)
        allele_1_is_reference = target->grch38->allele_1_is_reference;
    else if (gene && target)
        allele_1_is_reference = target->allele_1 == gene->alleles.value(0);
    switch (*variant.genotype) {
    case GenotypeCall::Allele1:
        return allele_1_is_reference ? 0 : 2;
    case GenotypeCall::Heterozygote:
        return 1;
    case GenotypeCall::Allele2:
        return allele_1_is_reference ? 2 : 0;
    case GenotypeCall::NoCall:
    case GenotypeCall::NtcGenotype:
        break;
    }
    return std::nullopt;
}

const KbTarget *find_target(const KbGene *gene, const QString &target)
{
    if (!gene)
        return nullptr;
    for (const KbTarget &entry : gene->targets) {
        if (entry.target == target)
            return &entry;
    }
    return nullptr;
}

const KbSource *find_source(const KnowledgeBase &knowledge, const QString &label)
{
    for (const KbSource &source : knowledge.sources) {
        if (source.label == label)
            return &source;
    }
    return nullptr;
}

// Letters, digits, "-", "_" and "." stay; anything else a file system could
// refuse or read as a path becomes "_".
QString safe_base_name(const QString &export_path)
{
    QString base = QFileInfo(export_path).completeBaseName();
    for (QChar &character : base) {
        if (!character.isLetterOrNumber() && character != u'-' && character != u'_' && character != u'.')
            character = u'_';
    }
    while (base.endsWith(u'.'))
        base.chop(1);
    return base.isEmpty() ? u"run"_s : base;
}

class SampleBundle {
public:
    SampleBundle(const ExchangeRun &run, const SampleInterpretation &sample, const QString &sha256)
        : run_(run)
        , sample_(sample)
        , knowledge_(builtin_knowledge_base())
        , sha256_(sha256)
    {
        issued_ = run.made_at.isValid() ? run.made_at.toUTC().toString(Qt::ISODate) : QString();
    }

    QByteArray bytes();

private:
    // urn:uuid of one resource of this sample: the run's SHA-256, the
    // sample, the kind and the key (target, gene, drug) name it.
    QString urn(const QString &kind, const QString &key = {}) const
    {
        const QString name = sha256_ + u'\n' + sample_.sample + u'\n' + kind + u'\n' + key;
        return u"urn:uuid:"_s + QUuid::createUuidV5(UUID_NAMESPACE, name).toString(QUuid::WithoutBraces);
    }
    QString text(const QString &name) const { return visible_text(name, run_.drawable); }

    void begin_entry(const QString &url, const QString &type);
    void end_entry(const QString &type, const QString &if_none_exist = {});
    void observation_head(const QString &profile, const Code &code);
    void patient();
    void variant(const GeneInterpretation &gene, const TestedVariant &variant, const QString &url);
    void genotype(const GeneInterpretation &gene, const QStringList &variants, const QString &url);
    void implication(const GeneInterpretation &gene, const DrugImplication *drug, const QString &genotype,
                     const QString &url);
    void gene_studied(const GeneInterpretation &gene);
    void report(const QStringList &results);

    const ExchangeRun &run_;
    const SampleInterpretation &sample_;
    const KnowledgeBase &knowledge_;
    QString sha256_;
    QString issued_;
    QString patient_url_;
    OrderedJson json_;
};

void SampleBundle::begin_entry(const QString &url, const QString &type)
{
    json_.begin_object();
    json_.key(u"fullUrl"_s).value(url);
    json_.key(u"resource"_s).begin_object();
    json_.key(u"resourceType"_s).value(type);
}

void SampleBundle::end_entry(const QString &type, const QString &if_none_exist)
{
    json_.end_object(); // resource
    if (run_.settings.fhir_transaction) {
        // References between the entries are their urn:uuid fullUrls, which
        // a server resolves to the ids it assigns (FHIR R4 transaction).
        json_.key(u"request"_s).begin_object();
        json_.key(u"method"_s).value(u"POST"_s);
        json_.key(u"url"_s).value(type);
        if (!if_none_exist.isEmpty())
            json_.key(u"ifNoneExist"_s).value(if_none_exist);
        json_.end_object();
    }
    json_.end_object(); // entry
}

// What every observation of the IG's GenomicsBase carries: the profile,
// status, the categories laboratory and GE, the code, the subject, the study
// date, the time of the export and the laboratory.
void SampleBundle::observation_head(const QString &profile, const Code &code)
{
    json_.key(u"meta"_s).begin_object();
    json_.key(u"profile"_s).string_array({PROFILE_BASE + profile});
    json_.end_object();
    json_.key(u"status"_s).value(u"final"_s);
    json_.key(u"category"_s).begin_array();
    codeable(json_, Code{OBSERVATION_CATEGORY, u"laboratory"_s, u"Laboratory"_s});
    codeable(json_, Code{V2_0074, u"GE"_s, u"Genetics"_s});
    json_.end_array();
    json_.key(u"code"_s);
    codeable(json_, code);
    json_.key(u"subject"_s).begin_object();
    json_.key(u"reference"_s).value(patient_url_);
    json_.end_object();
    if (!run_.study_date.isEmpty())
        json_.key(u"effectiveDateTime"_s).value(run_.study_date);
    if (!issued_.isEmpty())
        json_.key(u"issued"_s).value(issued_);
    json_.key(u"performer"_s).begin_array();
    json_.begin_object();
    json_.key(u"display"_s).value(run_.settings.laboratory);
    json_.end_object();
    json_.end_array();
}

// The sample name is all an export says of the person, so it is the
// Patient's only identifier, under the laboratory's identifier system.
void SampleBundle::patient()
{
    const QString name = text(sample_.sample);
    begin_entry(patient_url_, u"Patient"_s);
    json_.key(u"identifier"_s).begin_array();
    json_.begin_object();
    json_.key(u"system"_s).value(run_.settings.identifier_system);
    json_.key(u"value"_s).value(name);
    json_.end_object();
    json_.end_array();
    // A conditional create, so that posting the runs of one sample makes
    // one Patient.
    const QString search = u"identifier="_s +
                           QString::fromLatin1(QUrl::toPercentEncoding(run_.settings.identifier_system)) +
                           u"%7C"_s + QString::fromLatin1(QUrl::toPercentEncoding(name));
    end_entry(u"Patient"_s, search);
}

// IG Variant profile: gene-studied 48018-6 with the HGNC id (HGNCVS).
void SampleBundle::gene_studied(const GeneInterpretation &gene)
{
    const KbGene *entry = knowledge_.gene(gene.gene);
    const Code code{LOINC, u"48018-6"_s, u"Gene studied [ID]"_s};
    if (entry && !entry->hgnc.isEmpty())
        component(json_, code, Code{HGNC, entry->hgnc, gene.gene});
    else
        component(json_, code, std::nullopt, gene.gene);
}

// IG Variant (69548-6). Its value is from LL1971-2: Absent for a call of
// no variant copy, Present with the allelic state for one or two; a target
// that gave no call here (failed quality control, "определить нельзя") is a
// No call with the reason in the note, never its call, and a target that
// was not examined has no value but dataAbsentReason not-performed.
void SampleBundle::variant(const GeneInterpretation &gene, const TestedVariant &variant, const QString &url)
{
    const KbGene *kb_gene = knowledge_.gene(gene.gene);
    const KbTarget *target = find_target(kb_gene, variant.target);
    // -1: no call counts here.
    const int copies = variant.passed_qc ? variant_copies(variant, kb_gene, target).value_or(-1) : -1;
    begin_entry(url, u"Observation"_s);
    observation_head(u"variant"_s, Code{LOINC, u"69548-6"_s, u"Genetic variant assessment"_s});
    if (copies >= 0) {
        json_.key(u"valueCodeableConcept"_s);
        codeable(json_, copies == 0 ? ABSENT : PRESENT);
    } else if (variant.call == msgOutNoDataExperiment) {
        json_.key(u"dataAbsentReason"_s);
        codeable(json_, Code{DATA_ABSENT, u"not-performed"_s, u"Not Performed"_s}, variant.call);
    } else {
        json_.key(u"valueCodeableConcept"_s);
        codeable(json_, NO_CALL, variant.call);
    }
    if (copies < 0)
        notes(json_, {variant.call});
    json_.key(u"component"_s).begin_array();
    gene_studied(gene);
    if (!variant.rsid.isEmpty())
        component(json_, Code{LOINC, u"81252-9"_s, u"Discrete genetic variant"_s},
                  Code{DBSNP, variant.rsid, {}}, text(variant.name));
    if (target && !target->hgvs_genomic.isEmpty()) {
        component(json_, Code{LOINC, u"81290-9"_s, u"Genomic DNA change (gHGVS)"_s},
                  Code{HGVS, target->hgvs_genomic, {}});
        component(json_, Code{LOINC, u"62374-4"_s, u"Human reference sequence assembly version"_s}, GRCH38);
    }
    if (copies > 0)
        component(json_, Code{LOINC, u"53034-5"_s, u"Allelic state"_s},
                  copies == 1 ? HETEROZYGOUS : HOMOZYGOUS);
    json_.end_array();
    end_entry(u"Observation"_s);
}

// IG Genotype (84413-4): the diplotype as the interpretation names it, from
// the variant observations; a gene left indeterminate is Indeterminate with
// the reason.
void SampleBundle::genotype(const GeneInterpretation &gene, const QStringList &variants, const QString &url)
{
    begin_entry(url, u"Observation"_s);
    observation_head(u"genotype"_s, Code{LOINC, u"84413-4"_s, u"Genotype display name"_s});
    json_.key(u"valueCodeableConcept"_s);
    if (gene.diplotype)
        codeable(json_, std::nullopt, *gene.diplotype);
    else
        codeable(json_, INDETERMINATE, gene.phenotype_ru);
    QStringList texts;
    if (gene.reason)
        texts.append(*gene.reason);
    texts.append(gene.text);
    texts.append(gene.limitations);
    texts.removeAll(QString());
    notes(json_, texts);
    references(json_, u"derivedFrom"_s, variants);
    json_.key(u"component"_s).begin_array();
    gene_studied(gene);
    json_.end_array();
    end_entry(u"Observation"_s);
}

// Per drug an IG TherapeuticImplication: the phenotype in its
// therapeutic-implication component (CPIC's English term, then the Russian
// one), the drug in medication-assessed (51963-7), the recommendation
// strength as evidence-level (93044-6), the source as the IG's
// workflow-relatedArtifact, the text for the doctor as the note; derived
// from the genotype. A gene without a drug gets a DiagnosticImplication with
// the phenotype as predicted-phenotype (81259-4).
void SampleBundle::implication(const GeneInterpretation &gene, const DrugImplication *drug,
                               const QString &genotype, const QString &url)
{
    const QString phenotype = u"%1 (%2)"_s.arg(gene.phenotype, gene.phenotype_ru);
    begin_entry(url, u"Observation"_s);
    if (drug) {
        if (const KbSource *source = find_source(knowledge_, drug->source)) {
            json_.key(u"extension"_s).begin_array();
            json_.begin_object();
            json_.key(u"url"_s).value(RELATED_ARTIFACT);
            json_.key(u"valueRelatedArtifact"_s).begin_object();
            json_.key(u"type"_s).value(u"citation"_s);
            json_.key(u"label"_s).value(source->label);
            json_.key(u"citation"_s).value(source->citation);
            if (!source->url.isEmpty())
                json_.key(u"url"_s).value(source->url);
            json_.end_object();
            json_.end_object();
            json_.end_array();
        }
        observation_head(u"therapeutic-implication"_s,
                         Code{TBD_CODES, u"therapeutic-implication"_s, u"Therapeutic Implication"_s});
    } else {
        observation_head(u"diagnostic-implication"_s,
                         Code{TBD_CODES, u"diagnostic-implication"_s, u"Diagnostic Implication"_s});
    }
    QStringList texts;
    if (drug)
        texts.append(drug->text);
    texts.append(gene.text);
    texts.removeAll(QString());
    notes(json_, texts);
    references(json_, u"derivedFrom"_s, {genotype});
    json_.key(u"component"_s).begin_array();
    if (drug) {
        component(json_, Code{TBD_CODES, u"therapeutic-implication"_s, u"Therapeutic Implication"_s},
                  std::nullopt, phenotype);
        component(json_, Code{LOINC, u"51963-7"_s, u"Medication assessed [ID]"_s}, std::nullopt,
                  u"%1 (%2)"_s.arg(drug->drug_ru, drug->drug));
        if (drug->strength)
            component(json_, Code{LOINC, u"93044-6"_s, u"Level of evidence"_s}, std::nullopt,
                      u"%1: %2"_s.arg(drug->source, *drug->strength));
        else if (!drug->source.isEmpty())
            component(json_, Code{LOINC, u"93044-6"_s, u"Level of evidence"_s}, std::nullopt, drug->source);
    } else {
        component(json_, Code{LOINC, u"81259-4"_s, u"Associated phenotype"_s}, std::nullopt, phenotype);
    }
    json_.end_array();
    end_entry(u"Observation"_s);
}

// IG genomics-report: LOINC 51969-4, category GE, the run's identity (the
// export file and its SHA-256, when the export was made, who ran it, the
// study date) and every observation of the bundle as a result.
void SampleBundle::report(const QStringList &results)
{
    begin_entry(urn(u"DiagnosticReport"_s), u"DiagnosticReport"_s);
    json_.key(u"meta"_s).begin_object();
    json_.key(u"profile"_s).string_array({PROFILE_BASE + u"genomics-report"_s});
    json_.end_object();
    json_.key(u"identifier"_s).begin_array();
    json_.begin_object();
    json_.key(u"type"_s).begin_object().key(u"text"_s).value(u"Файл выгрузки прибора"_s).end_object();
    json_.key(u"value"_s).value(QFileInfo(run_.outcome.state.export_path).fileName());
    json_.end_object();
    json_.begin_object();
    json_.key(u"type"_s).begin_object().key(u"text"_s).value(u"SHA-256 файла выгрузки"_s).end_object();
    json_.key(u"value"_s).value(sha256_);
    json_.end_object();
    json_.end_array();
    json_.key(u"status"_s).value(u"final"_s);
    json_.key(u"category"_s).begin_array();
    codeable(json_, Code{V2_0074, u"GE"_s, u"Genetics"_s});
    json_.end_array();
    json_.key(u"code"_s);
    codeable(json_, Code{LOINC, u"51969-4"_s, u"Genetic analysis report"_s});
    json_.key(u"subject"_s).begin_object();
    json_.key(u"reference"_s).value(patient_url_);
    json_.end_object();
    if (!run_.study_date.isEmpty())
        json_.key(u"effectiveDateTime"_s).value(run_.study_date);
    if (!issued_.isEmpty())
        json_.key(u"issued"_s).value(issued_);
    json_.key(u"performer"_s).begin_array();
    if (!run_.operator_name.isEmpty())
        json_.begin_object().key(u"display"_s).value(text(run_.operator_name)).end_object();
    json_.begin_object().key(u"display"_s).value(run_.settings.laboratory).end_object();
    json_.end_array();
    references(json_, u"result"_s, results);
    QStringList conclusion{run_.interpretation.method, run_.interpretation.review};
    conclusion.append(run_.interpretation.limitations);
    conclusion.removeAll(QString());
    if (!conclusion.isEmpty())
        json_.key(u"conclusion"_s).value(conclusion.join(u' '));
    end_entry(u"DiagnosticReport"_s);
}

QByteArray SampleBundle::bytes()
{
    patient_url_ = urn(u"Patient"_s);
    const QString bundle = urn(u"Bundle"_s);
    json_.begin_object();
    json_.key(u"resourceType"_s).value(u"Bundle"_s);
    json_.key(u"id"_s).value(bundle.mid(9));
    json_.key(u"identifier"_s).begin_object();
    json_.key(u"system"_s).value(u"urn:ietf:rfc:3986"_s);
    json_.key(u"value"_s).value(bundle);
    json_.end_object();
    json_.key(u"type"_s).value(run_.settings.fhir_transaction ? u"transaction"_s : u"collection"_s);
    if (!issued_.isEmpty())
        json_.key(u"timestamp"_s).value(issued_);

    // The report first, as readers look for it; its result list names
    // every observation, whose urn:uuid are known before they are written.
    QStringList results;
    for (const GeneInterpretation &gene : sample_.genes) {
        for (const TestedVariant &tested : gene.variants)
            results.append(urn(u"Variant"_s, tested.target));
        results.append(urn(u"Genotype"_s, gene.gene));
        if (gene.drugs.isEmpty())
            results.append(urn(u"Implication"_s, gene.gene));
        for (const DrugImplication &drug : gene.drugs)
            results.append(urn(u"Implication"_s, gene.gene + u'\n' + drug.drug));
    }
    json_.key(u"entry"_s).begin_array();
    report(results);
    patient();
    for (const GeneInterpretation &gene : sample_.genes) {
        QStringList variants;
        for (const TestedVariant &tested : gene.variants) {
            const QString url = urn(u"Variant"_s, tested.target);
            variant(gene, tested, url);
            variants.append(url);
        }
        const QString genotype_url = urn(u"Genotype"_s, gene.gene);
        genotype(gene, variants, genotype_url);
        if (gene.drugs.isEmpty())
            implication(gene, nullptr, genotype_url, urn(u"Implication"_s, gene.gene));
        for (const DrugImplication &drug : gene.drugs)
            implication(gene, &drug, genotype_url, urn(u"Implication"_s, gene.gene + u'\n' + drug.drug));
    }
    json_.end_array();
    json_.end_object();
    return json_.bytes();
}

} // namespace

QList<ExchangeDocument> fhir_documents(const ExchangeRun &run)
{
    QList<ExchangeDocument> documents;
    const QList<SampleInterpretation> &samples = run.interpretation.samples;
    const QString base = safe_base_name(run.outcome.state.export_path);
    // Hashed once: the export's bytes are the same for every sample.
    const QString sha256 = QString::fromLatin1(export_sha256(run.outcome.state));
    const int width = std::max(2, int(QString::number(samples.size()).size()));
    for (qsizetype index = 0; index < samples.size(); ++index) {
        SampleBundle bundle(run, samples[index], sha256);
        documents.append({u"%1.%2.fhir.json"_s.arg(base).arg(int(index + 1), width, 10, QChar(u'0')),
                          bundle.bytes(), samples[index].sample});
    }
    return documents;
}

} // namespace viloris
