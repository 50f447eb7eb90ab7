// The VCF of each test sample and the outside-call file beside it.
//
// VCF 4.2 (samtools/hts-specs VCFv4.2): one sample column, one record per
// target of every gene the sample was examined for, GRCh38 with "chr" names,
// the plus-strand reference and alternate bases of the knowledge base,
// unphased genotypes, "0/0" written out for a reference homozygote and "./."
// for a target that gave no call. The outside-call file is PharmCAT's
// (pharmcat.org, "Outside Call Format"): tab-separated, a line per gene
// ("HGNC symbol<TAB>diplotype<TAB>phenotype<TAB>activity score", fields
// after the symbol optional), lines starting with "#" ignored.
//
// Both are written here as text. Qt has no VCF writer; Debian's htslib
// (libhts) has one, but this layer links QtCore only, so that the window and
// the command line (and the Windows build) carry no further library, and a
// file of a dozen fixed records needs none of htslib's indexing or
// compression. bcftools, htslib's own tool, reads every file back in the
// tests.

#include "export/exchange_document.h"

#include "platform/version.h"

#include <QHash>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

struct Contig {
    QStringView name;
    qint64 length;
};

// GRCh38 primary assembly (GCA_000001405.15), the lengths of its
// chromosomes as the assembly report gives them, in the order the records
// are sorted by.
constexpr std::array<Contig, 25> GRCH38_CONTIGS{{
    {u"chr1", 248956422},  {u"chr2", 242193529},  {u"chr3", 198295559},  {u"chr4", 190214555},
    {u"chr5", 181538259},  {u"chr6", 170805979},  {u"chr7", 159345973},  {u"chr8", 145138636},
    {u"chr9", 138394717},  {u"chr10", 133797422}, {u"chr11", 135086622}, {u"chr12", 133275309},
    {u"chr13", 114364328}, {u"chr14", 107043718}, {u"chr15", 101991189}, {u"chr16", 90338345},
    {u"chr17", 83257441},  {u"chr18", 80373285},  {u"chr19", 58617616},  {u"chr20", 64444167},
    {u"chr21", 46709983},  {u"chr22", 50818468},  {u"chrX", 156040895},  {u"chrY", 57227415},
    {u"chrM", 16569},
}};

qsizetype contig_index(const QString &chromosome)
{
    const auto found = std::find_if(GRCH38_CONTIGS.begin(), GRCH38_CONTIGS.end(),
                                    [&](const Contig &contig) { return contig.name == chromosome; });
    return found == GRCH38_CONTIGS.end() ? -1 : found - GRCH38_CONTIGS.begin();
}

// How PharmCAT takes a gene's result. Its genes (pharmcat.org "Genes &
// Drugs") are matched to recommendations by their own allele names, so only
// genes it knows go into the file, each in the form PharmCAT reads:
// - StarDiplotype: the diplotype as it is ("*1/*2"; CYP2C19, CYP2C9, CYP4F2
//   use PharmVar's names, which are ours).
// - PositionAlleles: a gene of one position whose alleles PharmCAT names
//   "rs9923231 reference (C)" and "rs9923231 variant (T)" (VKORC1); ours are
//   the gene-strand bases.
// - PhenotypeOnly: SLCO1B1 from rs4149056 alone names no star allele (521C
//   is in *5, *15 and others), so the line gives CPIC's phenotype in the
//   third field and leaves the diplotype empty.
// CES1, F2 and F5 have no PharmCAT gene and are left out.
enum class OutsideCallForm { StarDiplotype, PositionAlleles, PhenotypeOnly };

const QHash<QString, OutsideCallForm> &pharmcat_genes()
{
    static const QHash<QString, OutsideCallForm> genes{
        {u"CYP2C19"_s, OutsideCallForm::StarDiplotype}, {u"CYP2C9"_s, OutsideCallForm::StarDiplotype},
        {u"CYP4F2"_s, OutsideCallForm::StarDiplotype},  {u"VKORC1"_s, OutsideCallForm::PositionAlleles},
        {u"SLCO1B1"_s, OutsideCallForm::PhenotypeOnly},
    };
    return genes;
}

struct PlacedTarget {
    const KbGene *gene = nullptr;
    const KbTarget *target = nullptr;
};

QHash<QString, PlacedTarget> targets_by_key(const KnowledgeBase &knowledge)
{
    QHash<QString, PlacedTarget> targets;
    for (const KbGene &gene : knowledge.genes) {
        for (const KbTarget &target : gene.targets)
            targets.insert(target.target, {&gene, &target});
    }
    return targets;
}

// The VCF genotype of a call: allele 1 (FAM) is the reference or the
// alternate base as the knowledge base places it.
QString vcf_genotype(const std::optional<GenotypeCall> &call, bool allele_1_is_reference)
{
    if (!call)
        return u"./."_s;
    switch (*call) {
    case GenotypeCall::Allele1:
        return allele_1_is_reference ? u"0/0"_s : u"1/1"_s;
    case GenotypeCall::Heterozygote:
        return u"0/1"_s;
    case GenotypeCall::Allele2:
        return allele_1_is_reference ? u"1/1"_s : u"0/0"_s;
    case GenotypeCall::NoCall:
    case GenotypeCall::NtcGenotype:
        break;
    }
    return u"./."_s;
}

struct Record {
    qsizetype contig = 0;
    qint64 position = 0;
    QString line;
};

// A file name part from the export's name: letters, digits, "-" and "_"
// stay, anything else becomes "_", so that no name of a sample or an export
// reaches the file system; a Windows device name is never the whole stem.
QString file_stem(const QString &export_path)
{
    QString name = export_path.section(u'/', -1).section(u'\\', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    QString stem;
    for (const QChar c : std::as_const(name))
        stem.append(c.isLetterOrNumber() || c == u'-' || c == u'_' ? c : u'_');
    if (stem.isEmpty())
        return u"run"_s;
    static const QStringList devices{u"CON"_s,  u"PRN"_s,  u"AUX"_s,  u"NUL"_s,  u"COM1"_s, u"COM2"_s,
                                     u"COM3"_s, u"COM4"_s, u"COM5"_s, u"COM6"_s, u"COM7"_s, u"COM8"_s,
                                     u"COM9"_s, u"LPT1"_s, u"LPT2"_s, u"LPT3"_s, u"LPT4"_s, u"LPT5"_s,
                                     u"LPT6"_s, u"LPT7"_s, u"LPT8"_s, u"LPT9"_s};
    if (devices.contains(stem, Qt::CaseInsensitive))
        stem.append(u'_');
    return stem;
}

// The sample as the protocols print it. visible_text writes every control
// character (a tab, a line break) as its code, so the name can stand in a
// tab-separated header line and in a comment line as it is.
QString printed_name(const QString &sample, DrawablePredicate drawable)
{
    QString name = visible_text(sample, drawable);
    Q_ASSERT_X(!name.contains(u'\t') && !name.contains(u'\n') && !name.contains(u'\r'), "vcf_documents",
               "visible_text leaves no control character");
    return name;
}

QByteArray vcf_bytes(const ExchangeRun &run, const SampleInterpretation &sample,
                     const QHash<QString, PlacedTarget> &targets)
{
    QList<Record> records;
    for (const GeneInterpretation &gene : sample.genes) {
        for (const TestedVariant &variant : gene.variants) {
            const PlacedTarget placed = targets.value(variant.target);
            if (placed.target == nullptr || !placed.target->grch38)
                continue; // a target the knowledge base does not place cannot be written
            const KbGenomicPosition &at = *placed.target->grch38;
            const qsizetype contig = contig_index(at.chromosome);
            Q_ASSERT_X(contig >= 0, "vcf_documents", "the knowledge base's schema allows chr1-22, X, Y");
            const QString genotype = vcf_genotype(variant.genotype, at.allele_1_is_reference);
            // PASS for a reported genotype; "nocall" for a target that did
            // not pass quality control, was not examined or gave no call.
            const QString filter = variant.genotype ? u"PASS"_s : u"nocall"_s;
            records.append(
                {contig, at.position,
                 QStringList{at.chromosome, QString::number(at.position), variant.rsid, at.reference,
                             at.alternate, u"."_s, filter, u"GENE="_s + gene.gene, u"GT"_s, genotype}
                     .join(u'\t')});
        }
    }
    std::stable_sort(records.begin(), records.end(), [](const Record &a, const Record &b) {
        return a.contig != b.contig ? a.contig < b.contig : a.position < b.position;
    });

    QString text;
    text += u"##fileformat=VCFv4.2\n"_s;
    text += u"##fileDate="_s + run.made_at.toUTC().toString(u"yyyyMMdd"_s) + u'\n';
    text += u"##source=Viloris "_s + VILORIS_VERSION.toString() + u'\n';
    text += u"##reference=GRCh38\n"_s;
    QList<qsizetype> used;
    for (const Record &record : std::as_const(records)) {
        if (!used.contains(record.contig))
            used.append(record.contig);
    }
    for (const qsizetype contig : std::as_const(used)) {
        const Contig &entry = GRCH38_CONTIGS.at(static_cast<std::size_t>(contig));
        text += u"##contig=<ID="_s + entry.name + u",length="_s + QString::number(entry.length) +
                u",assembly=GRCh38>\n"_s;
    }
    text += u"##INFO=<ID=GENE,Number=1,Type=String,Description=\"HGNC symbol of the gene the variant "
            u"is tested for\">\n"_s;
    text += u"##FILTER=<ID=PASS,Description=\"All filters passed\">\n"_s;
    text += u"##FILTER=<ID=nocall,Description=\"No genotype reported: the target did not pass the run's "
            u"quality control, was not examined for the sample, or its calls gave none\">\n"_s;
    text += u"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"_s;
    text += u"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t"_s +
            printed_name(sample.sample, run.drawable) + u'\n';
    for (const Record &record : std::as_const(records))
        text += record.line + u'\n';
    return text.toUtf8();
}

// A diplotype in PharmCAT's names for a gene of one position: each of our
// allele names (the gene-strand base of allele 1 or 2) becomes "RSID
// reference (BASE)" or "RSID variant (BASE)" by the plus-strand placement.
std::optional<QString> position_diplotype(const KbGene &gene, const QString &diplotype)
{
    if (gene.targets.size() != 1 || !gene.targets.first().grch38)
        return std::nullopt;
    const KbTarget &target = gene.targets.first();
    const KbGenomicPosition &at = *target.grch38;
    const QString reference = target.rsid + u" reference ("_s + at.reference + u')';
    const QString variant = target.rsid + u" variant ("_s + at.alternate + u')';
    QStringList names;
    for (const QString &allele : diplotype.split(u'/')) {
        if (allele == target.allele_1)
            names.append(at.allele_1_is_reference ? reference : variant);
        else if (allele == target.allele_2)
            names.append(at.allele_1_is_reference ? variant : reference);
        else
            return std::nullopt;
    }
    if (names.size() != 2)
        return std::nullopt;
    return names.join(u'/');
}

QByteArray outside_call_bytes(const ExchangeRun &run, const SampleInterpretation &sample,
                              const KnowledgeBase &knowledge)
{
    QString text = u"# Viloris "_s + VILORIS_VERSION.toString() + u", knowledge base "_s +
                   run.interpretation.knowledge_base + u": PharmCAT outside calls for sample "_s +
                   printed_name(sample.sample, run.drawable) + u'\n';
    for (const GeneInterpretation &gene : sample.genes) {
        const auto form = pharmcat_genes().constFind(gene.gene);
        if (form == pharmcat_genes().cend() || !gene.diplotype || gene.indeterminate())
            continue;
        switch (*form) {
        case OutsideCallForm::StarDiplotype:
            text += gene.gene + u'\t' + *gene.diplotype + u'\n';
            break;
        case OutsideCallForm::PositionAlleles: {
            const KbGene *entry = knowledge.gene(gene.gene);
            const std::optional<QString> named =
                entry ? position_diplotype(*entry, *gene.diplotype) : std::nullopt;
            if (named)
                text += gene.gene + u'\t' + *named + u'\n';
            break;
        }
        case OutsideCallForm::PhenotypeOnly:
            text += gene.gene + u"\t\t"_s + gene.phenotype + u'\n';
            break;
        }
    }
    return text.toUtf8();
}

} // namespace

QList<ExchangeDocument> vcf_documents(const ExchangeRun &run)
{
    const KnowledgeBase &knowledge = builtin_knowledge_base();
    const QHash<QString, PlacedTarget> targets = targets_by_key(knowledge);
    const QString stem = file_stem(run.outcome.state.export_path);
    const qsizetype count = run.interpretation.samples.size();
    const int width = std::max(2, static_cast<int>(QString::number(count).size()));
    QList<ExchangeDocument> documents;
    documents.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i) {
        const SampleInterpretation &sample = run.interpretation.samples.at(i);
        const QString base = stem + u'.' + u"%1"_s.arg(static_cast<qlonglong>(i + 1), width, 10, QChar(u'0'));
        documents.append({base + u".vcf"_s, vcf_bytes(run, sample, targets), sample.sample});
        documents.append(
            {base + u".outside-calls.tsv"_s, outside_call_bytes(run, sample, knowledge), sample.sample});
    }
    return documents;
}

} // namespace viloris
