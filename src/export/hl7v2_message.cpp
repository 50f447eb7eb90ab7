#include "export/hl7v2_message.h"

#include "catalogue/genotype_vocabulary.h"
#include "export/exchange_document.h"

#include <QCryptographicHash>

// One ORU^R01 (HL7 v2.5.1, chapter 7 "Observation Reporting", message
// structure ORU_R01) for the run:
//
//   MSH
//   per test sample:  PID, ORC, OBR, NTE (the run's method, review, limitations)
//     per gene:       OBX sub-ID g      genotype 84413-4, phenotype 53040-2 (or local), text
//       per target:   OBX sub-ID g.1.t  gene 48018-6, rsID 81252-9, genomic HGVS 81290-9,
//                                       variant 69548-6, allelic state 53034-5, call
//       per drug:     OBX sub-ID g.2.d  medication 51963-7, implication text
//
// The LOINC codes are those the Genomics Reporting IG (FHIR, 3.0.0) gives the
// same facts (its Variant, Genotype and TherapeuticImplication profiles), so
// that the two exports say the same thing in the same codes. OBX-4 sub-IDs
// group one gene's and one target's observations in the dotted form chapter
// 7 describes for OBX-4 ("1.3" style, original mode) and the HL7 v2.5.1
// clinical genomics guide (fully LOINC-qualified genetic variation model)
// uses for its variant groups. Facts with no LOINC code of their own (the
// protocol cell's text, the Russian texts) carry a local code under "99VIL":
// chapter 2 reserves coding-system names beginning with 99 for local use.

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// A field's components joined by "^", each already escaped.
QString components(std::initializer_list<QString> parts)
{
    QStringList list(parts);
    while (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list.join(u'^');
}

// CWE: identifier^text^coding system, and the original text (CWE-9) where
// given (chapter 2A, CWE).
QString coded(const QString &code, const QString &text, const QString &system, const QString &original = {})
{
    return components(
        {hl7_escape(code), hl7_escape(text), hl7_escape(system), {}, {}, {}, {}, {}, hl7_escape(original)});
}

QString loinc(const QString &code, const QString &text)
{
    return coded(code, text, u"LN"_s);
}

QString local(const QString &code, const QString &text)
{
    return coded(code, text, u"99VIL"_s);
}

// TS to the second, in UTC (chapter 2A, DTM): YYYYMMDDHHMMSS+0000.
QString timestamp(const QDateTime &at)
{
    return at.toUTC().toString(u"yyyyMMddHHmmss"_s) + u"+0000"_s;
}

// The assigning authority of PID-3 (CX-4, an HD): universal ID and its type,
// "ISO" for an OID, "URI" for anything else (HL7 table 0301).
QString assigning_authority(const QString &system)
{
    static constexpr QStringView oid_prefix = u"urn:oid:";
    if (system.startsWith(oid_prefix))
        return u"&"_s + hl7_escape(system.mid(oid_prefix.size())) + u"&ISO"_s;
    return u"&"_s + hl7_escape(system) + u"&URI"_s;
}

const KbTarget *knowledge_target(const KbGene *gene, const QString &target)
{
    if (gene == nullptr)
        return nullptr;
    for (const KbTarget &known : gene->targets) {
        if (known.target == target)
            return &known;
    }
    return nullptr;
}

// Whether allele 1 (FAM) is the reference allele: as placed on GRCh38, or,
// for a target not placed, as the gene's first (reference) allele says.
bool allele_1_is_reference(const KbGene *gene, const KbTarget *target)
{
    if (target == nullptr)
        return true;
    if (target->grch38)
        return target->grch38->allele_1_is_reference;
    return gene == nullptr || gene->alleles.isEmpty() || target->allele_1 == gene->alleles.first();
}

// Why a target has no call that counts, in the interpretation's words.
QString why_not_determined(const TestedVariant &variant, const KnowledgeBase &knowledge)
{
    if (variant.call == msgOutNoDataExperiment)
        return knowledge.why_not_examined;
    if (!variant.passed_qc)
        return knowledge.why_failed_qc;
    return knowledge.why_undetermined;
}

// The OBX segments of one OBR, numbered as they are added (OBX-1).
class ObservationList {
public:
    explicit ObservationList(QString observed_at)
        : observed_at_(std::move(observed_at))
    {
    }

    // OBX-2 value type (HL7 table 0125: CWE coded, ST a short string, TX
    // text for a person), OBX-3 the observation, OBX-4 its sub-ID, OBX-5 the
    // value (escaped already), OBX-11 result status (table 0085: F final,
    // X "results cannot be obtained for this observation"), OBX-14 when.
    void add(const QString &type, const QString &observation, const QString &sub_id, const QString &value,
             bool obtained = true)
    {
        ++count_;
        segments_.append(u"OBX|%1|%2|%3|%4|%5||||||%6|||%7"_s.arg(QString::number(count_), type, observation,
                                                                  sub_id, value, obtained ? u"F"_s : u"X"_s,
                                                                  observed_at_));
    }

    // A fact that could not be determined: its value says so, with why.
    void not_determined(const QString &observation, const QString &sub_id, const QString &reason)
    {
        add(u"ST"_s, observation, sub_id, hl7_escape(QString(u"не определено: "_s + reason)), false);
    }

    const QStringList &segments() const { return segments_; }

private:
    QString observed_at_;
    QStringList segments_;
    int count_ = 0;
};

void add_target(ObservationList &obx, const QString &sub_id, const TestedVariant &variant, const KbGene *gene,
                const QString &gene_symbol, const KnowledgeBase &knowledge, DrawablePredicate drawable)
{
    const KbTarget *target = knowledge_target(gene, variant.target);
    // The gene studied with its HGNC code (HL7 table 0396 "HGNC").
    obx.add(u"CWE"_s, loinc(u"48018-6"_s, u"Gene studied [ID]"_s), sub_id,
            coded(gene != nullptr ? gene->hgnc : QString(), gene_symbol, u"HGNC"_s));
    // The variant as dbSNP names it, and its genomic HGVS on GRCh38.
    if (!variant.rsid.isEmpty())
        obx.add(u"CWE"_s, loinc(u"81252-9"_s, u"Discrete genetic variant"_s), sub_id,
                coded(variant.rsid, visible_text(variant.name, drawable), u"dbSNP"_s));
    if (target != nullptr && !target->hgvs_genomic.isEmpty())
        obx.add(u"CWE"_s, loinc(u"81290-9"_s, u"Genomic DNA change (gHGVS)"_s), sub_id,
                coded(target->hgvs_genomic, target->hgvs_genomic, u"HGVS"_s));
    const QString variant_code = loinc(u"69548-6"_s, u"Genetic variant assessment"_s);
    // Only a target that passed, with calls that agree, reports a call.
    if (!variant.genotype) {
        obx.not_determined(variant_code, sub_id, why_not_determined(variant, knowledge));
        return;
    }
    const bool reference_1 = allele_1_is_reference(gene, target);
    const GenotypeCall call = *variant.genotype;
    const bool homozygous_reference =
        (call == GenotypeCall::Allele1 && reference_1) || (call == GenotypeCall::Allele2 && !reference_1);
    // LOINC answer list LL1971-2: LA9633-4 Present, LA9634-2 Absent.
    obx.add(u"CWE"_s, variant_code, sub_id,
            homozygous_reference ? loinc(u"LA9634-2"_s, u"Absent"_s) : loinc(u"LA9633-4"_s, u"Present"_s));
    // Allelic state (answer list LL381-5): only for a variant that is there.
    if (!homozygous_reference)
        obx.add(u"CWE"_s, loinc(u"53034-5"_s, u"Allelic state"_s), sub_id,
                call == GenotypeCall::Heterozygote ? loinc(u"LA6706-1"_s, u"Heterozygous"_s)
                                                   : loinc(u"LA6705-3"_s, u"Homozygous"_s));
    // The protocol cell's text, as the laboratory reports the call.
    obx.add(u"ST"_s, local(u"CALL"_s, u"Результат по мишени"_s), sub_id,
            hl7_escape(visible_text(variant.call, drawable)));
}

// Whether any drug's implication depends on the gene, alone or in a
// combination.
bool informs_a_drug(const KbGene *gene, const KnowledgeBase &knowledge)
{
    if (gene == nullptr)
        return false;
    if (!gene->indeterminate_drugs.isEmpty())
        return true;
    for (const KbDiplotype &diplotype : gene->diplotypes) {
        if (!diplotype.drugs.isEmpty())
            return true;
    }
    for (const KbCombination &combination : knowledge.combinations) {
        if (combination.genes.contains(gene->gene))
            return true;
    }
    return false;
}

void add_gene(ObservationList &obx, int gene_number, const GeneInterpretation &interpreted,
              const KnowledgeBase &knowledge, DrawablePredicate drawable)
{
    const QString sub_id = QString::number(gene_number);
    const KbGene *gene = knowledge.gene(interpreted.gene);
    const QString genotype_code = loinc(u"84413-4"_s, u"Genotype display name"_s);
    if (interpreted.diplotype)
        obx.add(u"ST"_s, genotype_code, sub_id, hl7_escape(*interpreted.diplotype));
    else
        obx.not_determined(genotype_code, sub_id, interpreted.reason.value_or(QString()));
    // The phenotype as CPIC names it, its Russian as the original text
    // (CWE-9). For a gene that informs a drug, 53040-2, the IG's
    // predicted-phenotype component of a therapeutic implication; a gene no
    // drug depends on (F2, F5) has no effect on drug metabolism to state, so
    // its phenotype carries the local code.
    const QString phenotype_code =
        informs_a_drug(gene, knowledge)
            ? loinc(u"53040-2"_s, u"Genetic variation's effect on drug metabolism"_s)
            : local(u"PHENOTYPE"_s, u"Фенотип"_s);
    obx.add(u"CWE"_s, phenotype_code, sub_id, coded({}, interpreted.phenotype, {}, interpreted.phenotype_ru),
            !interpreted.indeterminate());
    if (!interpreted.text.isEmpty())
        obx.add(u"TX"_s, local(u"GENE-TEXT"_s, u"Интерпретация"_s), sub_id, hl7_escape(interpreted.text));
    for (qsizetype t = 0; t < interpreted.variants.size(); ++t)
        add_target(obx, u"%1.1.%2"_s.arg(sub_id).arg(t + 1), interpreted.variants[t], gene, interpreted.gene,
                   knowledge, drawable);
    for (qsizetype d = 0; d < interpreted.drugs.size(); ++d) {
        const DrugImplication &drug = interpreted.drugs[d];
        const QString drug_id = u"%1.2.%2"_s.arg(sub_id).arg(d + 1);
        obx.add(u"CWE"_s, loinc(u"51963-7"_s, u"Medication assessed [ID]"_s), drug_id,
                coded({}, drug.drug, {}, drug.drug_ru));
        const QString source = drug.source.isEmpty() ? QString() : u" ("_s + drug.source + u")"_s;
        obx.add(u"TX"_s, local(u"DRUG-TEXT"_s, u"Значение для препарата"_s), drug_id,
                hl7_escape(QString(drug.text + source)));
    }
}

// MSH-10 is an ST of at most 20 characters in v2.5.1: the first 20 hex
// digits of SHA-256 over the run's own SHA-256 and the time of the export,
// so that the same export made again gives the same message, and a later
// export of the run another control ID.
QString control_id(const ExchangeRun &run)
{
    const QByteArray seed = export_sha256(run.outcome.state) + '|' + timestamp(run.made_at).toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(20));
}

} // namespace

QString hl7_escape(QStringView text)
{
    // Chapter 2.7 "Use of escape sequences in text fields": the escape
    // character first, so that the sequences added are not escaped again;
    // control characters as hexadecimal data (\X0D\): a CR would end the
    // segment, a <VT> or <FS> the MLLP block.
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            escaped += u"\\E\\"_s;
            break;
        case u'|':
            escaped += u"\\F\\"_s;
            break;
        case u'^':
            escaped += u"\\S\\"_s;
            break;
        case u'&':
            escaped += u"\\T\\"_s;
            break;
        case u'~':
            escaped += u"\\R\\"_s;
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                escaped += u"\\X%1\\"_s.arg(c.unicode(), 2, 16, QChar(u'0')).toUpper();
            else
                escaped += c;
        }
    }
    return escaped;
}

QList<ExchangeDocument> hl7v2_documents(const ExchangeRun &run)
{
    // A run with nothing reported (it did not pass, or it had controls only)
    // gives no message: an ORU^R01 without a patient result is none.
    if (run.outcome.state.LAST_ERROR != SUCCESS || run.interpretation.samples.isEmpty())
        return {};
    const KnowledgeBase &knowledge = builtin_knowledge_base();
    const ExchangeSettings &settings = run.settings;
    const QString id = control_id(run);
    QStringList segments;
    // MSH (chapter 2.15.9): MSH-3 sending application, MSH-4 sending
    // facility (the laboratory), MSH-5/6 the receiver, MSH-7 the time of the
    // message, MSH-9 ORU^R01^ORU_R01, MSH-10 control ID, MSH-11 P
    // (production), MSH-12 2.5.1, MSH-18 the character set (table 0211:
    // "UNICODE UTF-8"). MSH-15/16 stay empty: original acknowledgement mode,
    // the receiver answers every message with an ACK.
    segments.append(u"MSH|^~\\&|Viloris|%1|%2|%3|%4||ORU^R01^ORU_R01|%5|P|2.5.1||||||UNICODE UTF-8"_s.arg(
        hl7_escape(settings.laboratory), hl7_escape(settings.receiving_application),
        hl7_escape(settings.receiving_facility), timestamp(run.made_at), id));
    const QString observed_at = run.study_date.isEmpty() ? QString() : QString(run.study_date).remove(u'-');
    const QString reported_at = timestamp(run.made_at);
    int order = 0;
    for (const SampleInterpretation &sample : run.interpretation.samples) {
        ++order;
        const QString name = hl7_escape(visible_text(sample.sample, run.drawable));
        // PID-3 the sample name under the laboratory's identifier system as
        // assigning authority (CX-4); PID-5, required, is the sample name as
        // a coded pseudo-name (name type S, table 0200): the export holds
        // nothing about the person.
        segments.append(
            u"PID|1||%1^^^%2||%1^^^^^^S"_s.arg(name, assigning_authority(settings.identifier_system)));
        // ORC-1 RE (observations to follow), ORC-3 filler order number (EI),
        // ORC-5 CM (order completed).
        const QString filler = u"%1-%2^%3"_s.arg(id).arg(order).arg(hl7_escape(settings.laboratory));
        segments.append(u"ORC|RE||%1||CM"_s.arg(filler));
        // OBR-4 51969-4 Genetic analysis report, OBR-7 the study date,
        // OBR-22 when reported, OBR-24 GE (genetics, table 0074), OBR-25 F
        // (final), OBR-34 the operator as technician (NDL, the name in CNN-2).
        segments.append(u"OBR|1||%1|%2|||%3|||||||||||||||%4||GE|F|||||||||%5"_s.arg(
            filler, loinc(u"51969-4"_s, u"Genetic analysis report"_s), observed_at, reported_at,
            run.operator_name.isEmpty()
                ? QString()
                : u"&"_s + hl7_escape(visible_text(run.operator_name, run.drawable))));
        // NTE-2 L (from the filler), the run's lines every sample shares.
        QStringList notes{run.interpretation.method, run.interpretation.review};
        notes += run.interpretation.limitations;
        int note = 0;
        for (const QString &text : std::as_const(notes)) {
            if (!text.isEmpty())
                segments.append(u"NTE|%1|L|%2"_s.arg(++note).arg(hl7_escape(text)));
        }
        ObservationList obx(observed_at);
        for (qsizetype g = 0; g < sample.genes.size(); ++g)
            add_gene(obx, static_cast<int>(g + 1), sample.genes[g], knowledge, run.drawable);
        segments += obx.segments();
    }
    // Segments end with a CR (chapter 2.6), the last one too.
    const QByteArray bytes = (segments.join(u'\r') + u'\r').toUtf8();
    return {ExchangeDocument{u"%1.hl7"_s.arg(id), bytes, std::nullopt}};
}

} // namespace viloris
