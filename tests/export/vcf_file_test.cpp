// The VCF and outside-call files of a run, read back by Debian's bcftools
// and compared with what `viloris-cli analyze --json --interpretation` says
// about the same export.

#include "export/exchange_document.h"

#include "analysis/run_outcome.h"
#include "catalogue/genotype_call.h"
#include "interpretation/interpretation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

using namespace Qt::Literals::StringLiterals;

namespace viloris {
namespace {

// The panel on GRCh38 (dbSNP placements, checked against public tables), our own copy: plus-strand position,
// REF, ALT, and the plus-strand base of allele 1 (FAM) and allele 2 (HEX). For the genes on the minus strand
// the bases are the complements of the gene-strand ones. CES1's allele 1 is the gene-strand C (the minor
// allele), G on the plus strand, which is GRCh38's reference base.
struct Placement {
    QString rsid;
    QString chromosome;
    qint64 position;
    QString reference;
    QString alternate;
    QString allele_1;
    QString allele_2;
};

const QList<Placement> &panel()
{
    static const QList<Placement> placements{
        {u"rs4244285"_s, u"chr10"_s, 94781859, u"G"_s, u"A"_s, u"G"_s, u"A"_s},
        {u"rs4986893"_s, u"chr10"_s, 94780653, u"G"_s, u"A"_s, u"G"_s, u"A"_s},
        {u"rs12248560"_s, u"chr10"_s, 94761900, u"C"_s, u"T"_s, u"C"_s, u"T"_s},
        {u"rs2244613"_s, u"chr16"_s, 55810697, u"G"_s, u"T"_s, u"G"_s, u"T"_s},
        {u"rs1799963"_s, u"chr11"_s, 46739505, u"G"_s, u"A"_s, u"G"_s, u"A"_s},
        {u"rs6025"_s, u"chr1"_s, 169549811, u"C"_s, u"T"_s, u"C"_s, u"T"_s},
        {u"rs1799853"_s, u"chr10"_s, 94942290, u"C"_s, u"T"_s, u"C"_s, u"T"_s},
        {u"rs1057910"_s, u"chr10"_s, 94981296, u"A"_s, u"C"_s, u"A"_s, u"C"_s},
        {u"rs9923231"_s, u"chr16"_s, 31096368, u"C"_s, u"T"_s, u"C"_s, u"T"_s},
        {u"rs2108622"_s, u"chr19"_s, 15879621, u"C"_s, u"T"_s, u"C"_s, u"T"_s},
        {u"rs4149056"_s, u"chr12"_s, 21178615, u"T"_s, u"C"_s, u"T"_s, u"C"_s},
    };
    return placements;
}

const Placement *placement_of_rsid(const QString &rsid)
{
    for (const Placement &placement : panel()) {
        if (placement.rsid == rsid)
            return &placement;
    }
    return nullptr;
}

// The knowledge base's target key of a dbSNP rsID.
QString target_of_rsid(const QString &rsid)
{
    for (const KbGene &gene : builtin_knowledge_base().genes) {
        for (const KbTarget &target : gene.targets) {
            if (target.rsid == rsid)
                return target.target;
        }
    }
    return {};
}

struct Ran {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

Ran run_program(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Ran ran;
    if (!process.waitForFinished(60000)) {
        ran.err = "did not finish";
        return ran;
    }
    ran.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

QString bcftools()
{
    return QStandardPaths::findExecutable(u"bcftools"_s);
}

QDateTime made_at()
{
    return QDateTime(QDate(2027, 1, 4), QTime(9, 30, 5), Qt::UTC);
}

void write_documents(const QString &folder, const QList<ExchangeDocument> &documents)
{
    for (const ExchangeDocument &document : documents) {
        QFile file(folder + u'/' + document.file_name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << document.file_name.toStdString();
        file.write(document.bytes);
    }
}

// What the run JSON says a target's genotype is, in plus-strand bases as
// bcftools prints them (%TGT: REF first for a heterozygote), or "./.".
QString expected_bases(const QJsonObject &run_json, const QString &sample, const Placement &placement)
{
    const QString target = target_of_rsid(placement.rsid);
    const QJsonValue status = run_json[u"targets"_s][target];
    const QJsonArray calls = run_json[u"samples"_s][sample][target].toArray();
    if (status.toInt(-1) != 0 || calls.isEmpty())
        return u"./."_s;
    const QString text = calls.first().toString();
    for (const QJsonValue &call : calls) {
        if (call.toString() != text)
            return u"./."_s;
    }
    if (text == call_text(GenotypeCall::Allele1, target))
        return placement.allele_1 + u'/' + placement.allele_1;
    if (text == call_text(GenotypeCall::Allele2, target))
        return placement.allele_2 + u'/' + placement.allele_2;
    if (text == call_text(GenotypeCall::Heterozygote, target))
        return placement.reference + u'/' + placement.alternate;
    return u"./."_s;
}

// The outside-call lines PharmCAT is to read for a gene of the JSON, in its
// allele names (pharmcat.org's phenotype list), or none.
std::optional<QString> expected_outside_call(const QJsonObject &gene)
{
    const QString symbol = gene[u"gene"_s].toString();
    if (gene[u"diplotype"_s].isNull())
        return std::nullopt;
    const QString diplotype = gene[u"diplotype"_s].toString();
    if (symbol == u"CYP2C19"_s || symbol == u"CYP2C9"_s || symbol == u"CYP4F2"_s)
        return symbol + u'\t' + diplotype;
    if (symbol == u"VKORC1"_s) {
        static const std::map<QString, QString> names{
            {u"G/G"_s, u"rs9923231 reference (C)/rs9923231 reference (C)"_s},
            {u"G/A"_s, u"rs9923231 reference (C)/rs9923231 variant (T)"_s},
            {u"A/A"_s, u"rs9923231 variant (T)/rs9923231 variant (T)"_s},
        };
        return symbol + u'\t' + names.at(diplotype);
    }
    if (symbol == u"SLCO1B1"_s)
        return symbol + u"\t\t"_s + gene[u"phenotype"_s].toString();
    return std::nullopt; // CES1, F2, F5: no PharmCAT gene
}

class VcfRoundTrip : public ::testing::TestWithParam<const char *> {};

// Each sample's VCF passes bcftools view; its records are the panel's
// targets of the genes the sample was examined for, at GRCh38's places, in
// order, with the genotypes the run JSON gives; the outside calls are the
// JSON's determined diplotypes of PharmCAT's genes.
TEST_P(VcfRoundTrip, BcftoolsReadsWhatTheRunJsonSays)
{
    ASSERT_FALSE(bcftools().isEmpty()) << "bcftools is missing: scripts/install-deps installs it";
    const QString path = QStringLiteral(VILORIS_TEST_DATA_DIR "/") + QString::fromUtf8(GetParam());
    const Ran cli = run_program(QStringLiteral(VILORIS_CLI_PATH),
                                {u"analyze"_s, path, u"--json"_s, u"--interpretation"_s});
    ASSERT_EQ(cli.exit_code, 0) << cli.err.toStdString();
    const QJsonObject run_json = QJsonDocument::fromJson(cli.out).object();
    const QJsonArray json_samples = run_json[u"interpretation"_s][u"samples"_s].toArray();
    ASSERT_FALSE(json_samples.isEmpty());

    const RunOutcome outcome = analyze_export(path);
    const RunInterpretation interpretation = interpret_run(outcome.state);
    const QList<ExchangeDocument> documents =
        vcf_documents({outcome, interpretation, u"Оператор"_s, u"2027-01-04"_s, made_at()});
    ASSERT_EQ(documents.size(), json_samples.size() * 2);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    write_documents(folder.path(), documents);

    const QString stem = QFileInfo(path).completeBaseName();
    for (qsizetype i = 0; i < json_samples.size(); ++i) {
        const QJsonObject json_sample = json_samples.at(i).toObject();
        const QString sample = json_sample[u"sample"_s].toString();
        SCOPED_TRACE(sample.toStdString());
        const QString number = u"%1"_s.arg(static_cast<qlonglong>(i + 1), 2, 10, QChar(u'0'));
        const ExchangeDocument &vcf = documents.at(i * 2);
        const ExchangeDocument &tsv = documents.at(i * 2 + 1);
        EXPECT_EQ(vcf.file_name, stem + u'.' + number + u".vcf"_s);
        EXPECT_EQ(tsv.file_name, stem + u'.' + number + u".outside-calls.tsv"_s);
        EXPECT_EQ(vcf.sample, sample);
        EXPECT_EQ(tsv.sample, sample);
        const QString vcf_path = folder.path() + u'/' + vcf.file_name;

        const Ran view = run_program(bcftools(), {u"view"_s, vcf_path});
        EXPECT_EQ(view.exit_code, 0) << view.err.toStdString();
        EXPECT_FALSE(view.err.contains("Warn")) << view.err.toStdString();
        // Indexing refuses records out of order or outside their contig.
        const QString compressed = vcf_path + u".gz"_s;
        const Ran bgzf = run_program(bcftools(), {u"view"_s, u"-Oz"_s, u"-o"_s, compressed, vcf_path});
        EXPECT_EQ(bgzf.exit_code, 0) << bgzf.err.toStdString();
        const Ran index = run_program(bcftools(), {u"index"_s, compressed});
        EXPECT_EQ(index.exit_code, 0) << index.err.toStdString();
        const Ran names = run_program(bcftools(), {u"query"_s, u"-l"_s, vcf_path});
        EXPECT_EQ(QString::fromUtf8(names.out), sample + u'\n');

        const Ran query =
            run_program(bcftools(), {u"query"_s, u"-f"_s,
                                     u"%CHROM\t%POS\t%ID\t%REF\t%ALT\t%FILTER[\t%GT][\t%TGT]\n"_s, vcf_path});
        ASSERT_EQ(query.exit_code, 0) << query.err.toStdString();
        QStringList lines = QString::fromUtf8(query.out).split(u'\n');
        ASSERT_EQ(lines.takeLast(), QString());

        // The records: every target of every gene the JSON interprets for
        // the sample, once, sorted by chromosome and position.
        QStringList expected_targets;
        for (const QJsonValue &gene : json_sample[u"genes"_s].toArray()) {
            const KbGene *entry = builtin_knowledge_base().gene(gene[u"gene"_s].toString());
            ASSERT_NE(entry, nullptr);
            for (const KbTarget &target : entry->targets)
                expected_targets.append(target.target);
        }
        QStringList seen_targets;
        QString previous_chromosome;
        qint64 previous_position = 0;
        for (const QString &line : std::as_const(lines)) {
            const QStringList fields = line.split(u'\t');
            ASSERT_EQ(fields.size(), 8) << line.toStdString();
            const Placement *placement = placement_of_rsid(fields[2]);
            ASSERT_NE(placement, nullptr) << line.toStdString();
            seen_targets.append(target_of_rsid(placement->rsid));
            EXPECT_EQ(fields[0], placement->chromosome);
            EXPECT_EQ(fields[1].toLongLong(), placement->position);
            EXPECT_EQ(fields[3], placement->reference);
            EXPECT_EQ(fields[4], placement->alternate);
            const QString bases = expected_bases(run_json, sample, *placement);
            EXPECT_EQ(fields[7], bases) << line.toStdString();
            EXPECT_EQ(fields[5], bases == u"./."_s ? u"nocall"_s : u"PASS"_s) << line.toStdString();
            EXPECT_FALSE(fields[6].contains(u'|')) << "phased: " << line.toStdString();
            if (fields[0] == previous_chromosome) {
                EXPECT_LT(previous_position, fields[1].toLongLong()) << line.toStdString();
            }
            previous_chromosome = fields[0];
            previous_position = fields[1].toLongLong();
        }
        std::sort(expected_targets.begin(), expected_targets.end());
        std::sort(seen_targets.begin(), seen_targets.end());
        EXPECT_EQ(seen_targets, expected_targets);

        QStringList outside_calls;
        for (const QString &line : QString::fromUtf8(tsv.bytes).split(u'\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith(u'#'))
                outside_calls.append(line);
        }
        QStringList expected_calls;
        for (const QJsonValue &gene : json_sample[u"genes"_s].toArray()) {
            if (const auto call = expected_outside_call(gene.toObject()))
                expected_calls.append(*call);
        }
        EXPECT_EQ(outside_calls, expected_calls);
        EXPECT_TRUE(tsv.bytes.startsWith("#")) << tsv.bytes.toStdString();
    }
}

// conclusion_run: CES1 failing its NTC, a CYP2C19*2 no-call, a name with
// mark-up; vcf_run: a target absent from the plate, one failing its
// controls, a sample without a well for a target, SLCO1B1 without a call,
// CES1 passing with each genotype, a Cyrillic name.
// full_plate_four_sets: a generated 96-well plate of four research sets
// (benchmarks/plate_export_tool: abi7500 four_sets).
INSTANTIATE_TEST_SUITE_P(Fixtures, VcfRoundTrip,
                         ::testing::Values("conclusion_run.txt", "vcf_run.txt", "full_plate_four_sets.csv"));

// The same run's genotypes, written out for a reader to see: CES1's
// allele-1 homozygote (the minor allele C on the gene's strand) is GRCh38's
// reference, so 0/0; the allele-2 homozygote 1/1.
TEST(VcfFile, Ces1MinorAlleleIsTheReference)
{
    const RunOutcome outcome = analyze_export(QStringLiteral(VILORIS_TEST_DATA_DIR "/vcf_run.txt"));
    const RunInterpretation interpretation = interpret_run(outcome.state);
    const QList<ExchangeDocument> documents =
        vcf_documents({outcome, interpretation, {}, u"2027-01-04"_s, made_at()});
    QStringList ces1;
    for (const ExchangeDocument &document : documents) {
        for (const QByteArray &line : document.bytes.split('\n')) {
            if (line.startsWith("chr16\t55810697\t"))
                ces1.append(document.sample.value_or(QString()) + u": "_s + QString::fromUtf8(line));
        }
    }
    EXPECT_EQ(ces1, (QStringList{
                        u"V-01: chr16\t55810697\trs2244613\tG\tT\t.\tPASS\tGENE=CES1\tGT\t0/0"_s,
                        u"V-02: chr16\t55810697\trs2244613\tG\tT\t.\tPASS\tGENE=CES1\tGT\t1/1"_s,
                        u"Сидоров С.С.: chr16\t55810697\trs2244613\tG\tT\t.\tPASS\tGENE=CES1\tGT\t0/1"_s,
                    }));
}

// The header: date from the time the export is made, the program, GRCh38,
// a contig line with its length for each chromosome used and only those.
TEST(VcfFile, HeaderNamesTheReferenceAndTheContigsUsed)
{
    const RunOutcome outcome = analyze_export(QStringLiteral(VILORIS_TEST_DATA_DIR "/conclusion_run.txt"));
    const RunInterpretation interpretation = interpret_run(outcome.state);
    const QList<ExchangeDocument> documents =
        vcf_documents({outcome, interpretation, {}, u"2027-01-04"_s, made_at()});
    ASSERT_FALSE(documents.isEmpty());
    QStringList meta;
    for (const QByteArray &line : documents.first().bytes.split('\n')) {
        if (line.startsWith("##fileformat") || line.startsWith("##fileDate") ||
            line.startsWith("##reference") || line.startsWith("##contig") || line.startsWith("##source"))
            meta.append(QString::fromUtf8(line));
    }
    EXPECT_EQ(meta, (QStringList{
                        u"##fileformat=VCFv4.2"_s,
                        u"##fileDate=20270104"_s,
                        u"##source=Viloris 1.0"_s,
                        u"##reference=GRCh38"_s,
                        u"##contig=<ID=chr1,length=248956422,assembly=GRCh38>"_s,
                        u"##contig=<ID=chr10,length=133797422,assembly=GRCh38>"_s,
                        u"##contig=<ID=chr11,length=135086622,assembly=GRCh38>"_s,
                        u"##contig=<ID=chr16,length=90338345,assembly=GRCh38>"_s,
                    }));
}

// A sample name that holds a tab, a line break or a direction override
// cannot break the header line: it is printed with the codes the protocols
// print, bcftools reads it back as one sample, and the file names come from
// the export's name made safe, never from the sample's.
TEST(VcfFile, NamesThatCannotStandInAVcf)
{
    ASSERT_FALSE(bcftools().isEmpty()) << "bcftools is missing: scripts/install-deps installs it";
    struct Case {
        QString export_path;
        QString sample;
        QString column;
        QString file_name;
    };
    const QList<Case> cases{
        // A tab and a line break in the name.
        {u"/runs/plate 7 (repeat).txt"_s, u"A\tB\nC"_s, u"A‹U+0009›B‹U+000A›C"_s,
         u"plate_7__repeat_.01.vcf"_s},
        // A right-to-left override; a Windows device name as the export's.
        {u"C:\\runs\\con.txt"_s, u"S\u202E-01"_s, u"S‹U+202E›-01"_s, u"con_.01.vcf"_s},
        // A Cyrillic export name stays; a path in the sample name goes
        // nowhere near the file name.
        {u"/runs/прогон.csv"_s, u"../../etc/passwd"_s, u"../../etc/passwd"_s, u"прогон.01.vcf"_s},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.sample.toStdString());
        RunOutcome outcome;
        outcome.state.export_path = entry.export_path;
        RunInterpretation interpretation;
        SampleInterpretation sample;
        sample.sample = entry.sample;
        GeneInterpretation gene;
        gene.gene = u"F2"_s;
        gene.variants.append({u"F2G97A"_s, u"F2 G97A"_s, u"rs1799963"_s, u"c.*97G>A"_s, u"G/A"_s, true,
                              GenotypeCall::Heterozygote});
        gene.diplotype = u"G/A"_s;
        sample.genes.append(gene);
        interpretation.samples.append(sample);
        const QList<ExchangeDocument> documents =
            vcf_documents({outcome, interpretation, {}, u"2027-01-04"_s, made_at()});
        ASSERT_EQ(documents.size(), 2);
        EXPECT_EQ(documents.at(0).file_name, entry.file_name);
        EXPECT_EQ(documents.at(1).file_name,
                  QString(entry.file_name).replace(u".vcf"_s, u".outside-calls.tsv"_s));
        QTemporaryDir folder;
        write_documents(folder.path(), documents);
        const QString vcf_path = folder.path() + u'/' + documents.at(0).file_name;
        const Ran names = run_program(bcftools(), {u"query"_s, u"-l"_s, vcf_path});
        EXPECT_EQ(names.exit_code, 0) << names.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(names.out), entry.column + u'\n');
        const Ran genotypes = run_program(bcftools(), {u"query"_s, u"-f"_s, u"%ID[\t%GT]\n"_s, vcf_path});
        EXPECT_EQ(QString::fromUtf8(genotypes.out), u"rs1799963\t0/1\n"_s);
        // F2 is no PharmCAT gene: the outside-call file is its comment only.
        const QStringList tsv = QString::fromUtf8(documents.at(1).bytes).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(tsv.size(), 1);
        EXPECT_TRUE(tsv.first().startsWith(u'#'));
        EXPECT_TRUE(tsv.first().endsWith(entry.column)) << tsv.first().toStdString();
    }
}

// A run with no test sample interpreted gives no file.
TEST(VcfFile, NoSampleNoDocument)
{
    RunOutcome outcome;
    outcome.state.export_path = u"/runs/empty.txt"_s;
    const RunInterpretation interpretation;
    EXPECT_TRUE(vcf_documents({outcome, interpretation, {}, {}, made_at()}).isEmpty());
}

} // namespace
} // namespace viloris
