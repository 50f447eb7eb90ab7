// FHIR bundles against the command line's run JSON (`viloris-cli analyze
// EXPORT --json --interpretation`) of the same export: every call in the
// protocol and every diplotype and phenotype of the interpretation is in the
// bundles as it is there; plus the bundles' identity and determinism. The
// R4 schema and the IG's codes are checked by npm's validators
// (fhir_bundle_check.js).

#include "fhir_fixture_runs.h"

#include "catalogue/genotype_call.h"
#include "catalogue/genotype_vocabulary.h"
#include "interpretation/knowledge_base.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace viloris {
namespace {

const QString TEST_DATA = QStringLiteral(VILORIS_TEST_DATA_DIR);

QJsonObject run_json(const QString &path)
{
    QProcess cli;
    cli.start(QStringLiteral(VILORIS_CLI_PATH), {u"analyze"_s, path, u"--json"_s, u"--interpretation"_s});
    EXPECT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
}

QString code_of(const QJsonObject &codeable)
{
    return codeable.value(u"coding"_s).toArray().at(0).toObject().value(u"code"_s).toString();
}

QJsonObject component(const QJsonObject &observation, const QString &code)
{
    for (const QJsonValue &entry : observation.value(u"component"_s).toArray()) {
        if (code_of(entry.toObject().value(u"code"_s).toObject()) == code)
            return entry.toObject().value(u"valueCodeableConcept"_s).toObject();
    }
    return {};
}

// What one sample's bundle says, by its own codes.
struct BundleFacts {
    QString patient;
    std::map<QString, QString>
        variant_by_rsid; // "Absent" | "Heterozygous" | "Homozygous" | "No call" | "Not examined"
    std::map<QString, QString> diplotype_by_gene; // the genotype's text, "" for Indeterminate
    std::map<QString, QStringList> phenotypes_by_gene;
    std::map<QString, QStringList> drugs_by_gene;
};

BundleFacts facts_of(const QByteArray &bytes)
{
    BundleFacts facts;
    const QJsonObject bundle = QJsonDocument::fromJson(bytes).object();
    std::map<QString, QString> gene_of_genotype; // fullUrl -> gene
    QList<QJsonObject> implications;
    for (const QJsonValue &value : bundle.value(u"entry"_s).toArray()) {
        const QJsonObject entry = value.toObject();
        const QJsonObject resource = entry.value(u"resource"_s).toObject();
        const QString type = resource.value(u"resourceType"_s).toString();
        if (type == u"Patient") {
            facts.patient =
                resource.value(u"identifier"_s).toArray().at(0).toObject().value(u"value"_s).toString();
            continue;
        }
        if (type != u"Observation")
            continue;
        const QString code = code_of(resource.value(u"code"_s).toObject());
        const QString gene = component(resource, u"48018-6"_s)
                                 .value(u"coding"_s)
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value(u"display"_s)
                                 .toString();
        if (code == u"69548-6") {
            const QString rsid = code_of(component(resource, u"81252-9"_s));
            const QString answer = code_of(resource.value(u"valueCodeableConcept"_s).toObject());
            const QString state = code_of(component(resource, u"53034-5"_s));
            QString fact = resource.contains(u"dataAbsentReason"_s)        ? u"Not examined"_s
                           : answer == u"LA9634-2"                         ? u"Absent"_s
                           : answer == u"LA18198-4"                        ? u"No call"_s
                           : answer == u"LA9633-4" && state == u"LA6706-1" ? u"Heterozygous"_s
                           : answer == u"LA9633-4" && state == u"LA6705-3" ? u"Homozygous"_s
                                                                           : u"?"_s;
            facts.variant_by_rsid[rsid] = fact;
        } else if (code == u"84413-4") {
            const QJsonObject answer = resource.value(u"valueCodeableConcept"_s).toObject();
            facts.diplotype_by_gene[gene] =
                answer.contains(u"coding"_s) ? QString() : answer.value(u"text"_s).toString();
            gene_of_genotype[entry.value(u"fullUrl"_s).toString()] = gene;
        } else {
            implications.append(resource);
        }
    }
    for (const QJsonObject &implication : implications) {
        const QString from =
            implication.value(u"derivedFrom"_s).toArray().at(0).toObject().value(u"reference"_s).toString();
        const QString gene = gene_of_genotype[from];
        const bool therapeutic =
            code_of(implication.value(u"code"_s).toObject()) == u"therapeutic-implication";
        facts.phenotypes_by_gene[gene].append(
            component(implication, therapeutic ? u"therapeutic-implication"_s : u"81259-4"_s)
                .value(u"text"_s)
                .toString());
        if (therapeutic)
            facts.drugs_by_gene[gene].append(
                component(implication, u"51963-7"_s).value(u"text"_s).toString());
    }
    return facts;
}

// The fact a protocol cell states, read with the catalogue's call texts
// and the knowledge base's placement of the target (which allele is the
// reference base on GRCh38).
QString expected_fact(const QString &target, const QString &cell)
{
    if (cell == msgOutNoDataExperiment)
        return u"Not examined"_s;
    const KbTarget *placed = nullptr;
    for (const KbGene &gene : builtin_knowledge_base().genes) {
        for (const KbTarget &entry : gene.targets) {
            if (entry.target == target)
                placed = &entry;
        }
    }
    if (!placed)
        return u"?"_s;
    const bool allele_1_reference = !placed->grch38 || placed->grch38->allele_1_is_reference;
    if (cell == call_text(GenotypeCall::Heterozygote, target))
        return u"Heterozygous"_s;
    if (cell == call_text(GenotypeCall::Allele1, target))
        return allele_1_reference ? u"Absent"_s : u"Homozygous"_s;
    if (cell == call_text(GenotypeCall::Allele2, target))
        return allele_1_reference ? u"Homozygous"_s : u"Absent"_s;
    return u"No call"_s;
}

QString rsid_of(const QString &target)
{
    for (const KbGene &gene : builtin_knowledge_base().genes) {
        for (const KbTarget &entry : gene.targets) {
            if (entry.target == target)
                return entry.rsid;
        }
    }
    return {};
}

struct RoundTripCase {
    const char *name;
    bool full_plate;
};

void PrintTo(const RoundTripCase &row, std::ostream *out)
{
    *out << row.name;
}

class FhirRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(FhirRoundTrip, EveryCallDiplotypeAndPhenotypeIsTheRunJsons)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path =
        GetParam().full_plate ? test::write_full_plate(folder.path()) : TEST_DATA + u"/conclusion_run.txt"_s;
    const test::FixtureRun run = test::analyse_fixture(path);
    ASSERT_EQ(run.outcome.state.LAST_ERROR, SUCCESS);
    const QList<ExchangeDocument> documents = fhir_documents(test::fixture_exchange_run(run));
    const QJsonObject json = run_json(path);

    std::map<QString, BundleFacts> bundles;
    for (const ExchangeDocument &document : documents) {
        ASSERT_TRUE(document.sample.has_value());
        bundles[*document.sample] = facts_of(document.bytes);
    }

    // The samples: those the interpretation reports, one bundle each.
    const QJsonArray samples = json.value(u"interpretation"_s).toObject().value(u"samples"_s).toArray();
    ASSERT_FALSE(samples.isEmpty());
    ASSERT_EQ(bundles.size(), std::size_t(samples.size()));
    int genes_seen = 0;
    for (const QJsonValue &value : samples) {
        const QJsonObject sample = value.toObject();
        const QString name = sample.value(u"sample"_s).toString();
        ASSERT_TRUE(bundles.count(name)) << name.toStdString();
        const BundleFacts &facts = bundles[name];
        EXPECT_EQ(facts.patient, name);
        for (const QJsonValue &gene_value : sample.value(u"genes"_s).toArray()) {
            const QJsonObject gene = gene_value.toObject();
            const QString symbol = gene.value(u"gene"_s).toString();
            ++genes_seen;
            ASSERT_TRUE(facts.diplotype_by_gene.count(symbol)) << symbol.toStdString();
            EXPECT_EQ(facts.diplotype_by_gene.at(symbol), gene.value(u"diplotype"_s).toString())
                << name.toStdString() << " " << symbol.toStdString();
            const QString phenotype = gene.value(u"phenotype"_s).toString();
            const QStringList phenotypes =
                facts.phenotypes_by_gene.count(symbol) ? facts.phenotypes_by_gene.at(symbol) : QStringList();
            ASSERT_FALSE(phenotypes.isEmpty()) << symbol.toStdString();
            for (const QString &text : phenotypes)
                EXPECT_TRUE(text.startsWith(phenotype + u" ("_s)) << text.toStdString();
            QStringList drugs;
            for (const QJsonValue &drug : gene.value(u"drugs"_s).toArray())
                drugs.append(drug.toObject().value(u"drug"_s).toString());
            const QStringList medications =
                facts.drugs_by_gene.count(symbol) ? facts.drugs_by_gene.at(symbol) : QStringList();
            ASSERT_EQ(medications.size(), drugs.size()) << symbol.toStdString();
            for (qsizetype index = 0; index < drugs.size(); ++index)
                EXPECT_TRUE(medications[index].endsWith(u'(' + drugs[index] + u')'))
                    << medications[index].toStdString();
        }
    }
    EXPECT_GT(genes_seen, 0);

    // The calls: every protocol cell of a reported sample; a target that did
    // not pass quality control (absent from the protocol) is a No call.
    int cells = 0;
    for (const QJsonValue &section_value : json.value(u"protocol"_s).toArray()) {
        const QJsonObject section = section_value.toObject();
        const QJsonArray targets = section.value(u"targets"_s).toArray();
        for (const QJsonValue &row_value : section.value(u"rows"_s).toArray()) {
            const QJsonArray row = row_value.toArray();
            const QString sample = row.at(0).toString();
            ASSERT_TRUE(bundles.count(sample)) << sample.toStdString();
            for (qsizetype column = 0; column < targets.size(); ++column) {
                const QString target = targets.at(column).toString();
                const QString rsid = rsid_of(target);
                if (rsid.isEmpty())
                    continue; // a target no gene of the knowledge base interprets
                ++cells;
                const auto &found = bundles[sample].variant_by_rsid;
                ASSERT_TRUE(found.count(rsid)) << sample.toStdString() << " " << target.toStdString();
                EXPECT_EQ(found.at(rsid), expected_fact(target, row.at(column + 1).toString()))
                    << sample.toStdString() << " " << target.toStdString() << " "
                    << row.at(column + 1).toString().toStdString();
            }
        }
    }
    EXPECT_GT(cells, 0);
    const QJsonObject statuses = json.value(u"targets"_s).toObject();
    for (auto status = statuses.begin(); status != statuses.end(); ++status) {
        const QString rsid = rsid_of(status.key());
        if (status.value().toInt() == 0 || rsid.isEmpty())
            continue;
        for (const auto &[sample, facts] : bundles) {
            if (facts.variant_by_rsid.count(rsid)) {
                EXPECT_EQ(facts.variant_by_rsid.at(rsid), u"No call"_s) << status.key().toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, FhirRoundTrip,
                         testing::Values(
                             // Most of the panel, a target failed, a no-call cell.
                             RoundTripCase{"conclusion_run", false},
                             // A generated 96-well plate of four research sets.
                             RoundTripCase{"full_plate", true}),
                         [](const testing::TestParamInfo<RoundTripCase> &param) { return param.param.name; });

TEST(FhirBundles, TheSameRunGivesTheSameBytesAndSafeUniqueNames)
{
    const test::FixtureRun run = test::analyse_fixture(TEST_DATA + u"/conclusion_run.txt"_s);
    const QList<ExchangeDocument> first = fhir_documents(test::fixture_exchange_run(run));
    const QList<ExchangeDocument> second = fhir_documents(test::fixture_exchange_run(run));
    ASSERT_EQ(first, second);
    ASSERT_EQ(first.size(), 2);
    std::set<QString> names;
    const QRegularExpression safe(u"^conclusion_run\\.[0-9]{2}\\.fhir\\.json$"_s);
    for (const ExchangeDocument &document : first) {
        EXPECT_TRUE(safe.match(document.file_name).hasMatch()) << document.file_name.toStdString();
        names.insert(document.file_name);
    }
    EXPECT_EQ(names.size(), first.size());
    // "K-02 <R&D>": a sample name with characters no file name may hold
    // stays out of the names.
    EXPECT_EQ(first[1].sample, u"K-02 <R&D>"_s);

    // Another export time changes the times, not the ids.
    ExchangeRun later = test::fixture_exchange_run(run);
    later.made_at = later.made_at.addSecs(3600);
    const QList<ExchangeDocument> third = fhir_documents(later);
    const QRegularExpression uuid(u"urn:uuid:[0-9a-f-]{36}"_s);
    auto ids = [&](const QByteArray &bytes) -> QStringList {
        QStringList found;
        for (auto match = uuid.globalMatch(QString::fromUtf8(bytes)); match.hasNext();)
            found.append(match.next().captured());
        return found;
    };
    EXPECT_EQ(ids(third[0].bytes), ids(first[0].bytes));
    EXPECT_NE(third[0].bytes, first[0].bytes);
    EXPECT_TRUE(third[0].bytes.contains("2027-01-04T11:30:00Z"));
    // Different samples never share an id.
    const QStringList one = ids(first[0].bytes);
    for (const QString &id : ids(first[1].bytes))
        EXPECT_FALSE(one.contains(id)) << id.toStdString();
}

TEST(FhirBundles, TheRunsIdentityAndTheBundleType)
{
    const test::FixtureRun run = test::analyse_fixture(TEST_DATA + u"/conclusion_run.txt"_s);
    for (const bool transaction : {false, true}) {
        const QList<ExchangeDocument> documents =
            fhir_documents(test::fixture_exchange_run(run, transaction));
        ASSERT_FALSE(documents.isEmpty());
        const QJsonObject bundle = QJsonDocument::fromJson(documents[0].bytes).object();
        EXPECT_EQ(bundle.value(u"type"_s).toString(), transaction ? u"transaction"_s : u"collection"_s);
        const QJsonArray entries = bundle.value(u"entry"_s).toArray();
        for (const QJsonValue &entry : entries)
            EXPECT_EQ(entry.toObject().contains(u"request"_s), transaction);
        const QJsonObject report = entries.at(0).toObject().value(u"resource"_s).toObject();
        ASSERT_EQ(report.value(u"resourceType"_s).toString(), u"DiagnosticReport"_s);
        const QJsonArray identifiers = report.value(u"identifier"_s).toArray();
        EXPECT_EQ(identifiers.at(0).toObject().value(u"value"_s).toString(), u"conclusion_run.txt"_s);
        EXPECT_EQ(identifiers.at(1).toObject().value(u"value"_s).toString(),
                  QString::fromLatin1(export_sha256(run.outcome.state)));
        EXPECT_EQ(report.value(u"issued"_s).toString(), u"2027-01-04T10:30:00Z"_s);
        EXPECT_EQ(report.value(u"effectiveDateTime"_s).toString(), u"2027-01-04"_s);
        EXPECT_EQ(report.value(u"performer"_s).toArray().at(0).toObject().value(u"display"_s).toString(),
                  u"Иванова А. А."_s);
        // Entries after the report and the patient are the results, in order.
        const QJsonArray results = report.value(u"result"_s).toArray();
        ASSERT_EQ(results.size(), entries.size() - 2);
        for (qsizetype index = 0; index < results.size(); ++index)
            EXPECT_EQ(results.at(index).toObject().value(u"reference"_s).toString(),
                      entries.at(index + 2).toObject().value(u"fullUrl"_s).toString());
    }
}

struct UndeterminedCase {
    const char *name;
    QString call;   // the protocol cell's text
    bool passed_qc; // the target's quality control
    QString value;  // the expected LL1971-2 answer, or empty for dataAbsentReason
};

void PrintTo(const UndeterminedCase &row, std::ostream *out)
{
    *out << row.name;
}

class FhirUndeterminedTarget : public testing::TestWithParam<UndeterminedCase> {};

// K-01's CYP2C19*2 is heterozygous in the fixture; whatever its genotype
// still says, a target that gave no call here is reported without it.
TEST_P(FhirUndeterminedTarget, SaysWhyAndNeverItsCall)
{
    test::FixtureRun run = test::analyse_fixture(TEST_DATA + u"/conclusion_run.txt"_s);
    TestedVariant &variant = run.interpretation.samples[0].genes[0].variants[0];
    ASSERT_EQ(variant.target, u"CYP2C19*2"_s);
    ASSERT_TRUE(variant.genotype.has_value());
    variant.call = GetParam().call;
    variant.passed_qc = GetParam().passed_qc;
    if (GetParam().passed_qc)
        variant.genotype.reset(); // a passing target without a counted call
    const QList<ExchangeDocument> documents = fhir_documents(test::fixture_exchange_run(run));
    const QJsonObject bundle = QJsonDocument::fromJson(documents.at(0).bytes).object();
    const QJsonObject observation =
        bundle.value(u"entry"_s).toArray().at(2).toObject().value(u"resource"_s).toObject();
    ASSERT_EQ(code_of(component(observation, u"81252-9"_s)), u"rs4244285"_s);
    if (GetParam().value.isEmpty()) {
        EXPECT_FALSE(observation.contains(u"valueCodeableConcept"_s));
        EXPECT_EQ(code_of(observation.value(u"dataAbsentReason"_s).toObject()), u"not-performed"_s);
    } else {
        EXPECT_EQ(code_of(observation.value(u"valueCodeableConcept"_s).toObject()), GetParam().value);
    }
    EXPECT_TRUE(component(observation, u"53034-5"_s).isEmpty());
    EXPECT_EQ(observation.value(u"note"_s).toArray().at(0).toObject().value(u"text"_s).toString(),
              GetParam().call);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, FhirUndeterminedTarget,
    testing::Values(
        // Failed quality control: its genotype is not reported.
        UndeterminedCase{"failed_qc", u"мишень не прошла контроль качества"_s, false, u"LA18198-4"_s},
        // Passed, but the calls give none.
        UndeterminedCase{"undetermined", msgOutGenotipUndefined, true, u"LA18198-4"_s},
        // Not examined for this sample: no value at all.
        UndeterminedCase{"not_examined", msgOutNoDataExperiment, true, QString()}),
    [](const testing::TestParamInfo<UndeterminedCase> &param) { return param.param.name; });

TEST(FhirBundles, ARunWithoutReportedSamplesGivesNoBundle)
{
    const test::FixtureRun run = test::analyse_fixture(TEST_DATA + u"/cli_failing.txt"_s);
    EXPECT_TRUE(run.interpretation.samples.isEmpty());
    EXPECT_TRUE(fhir_documents(test::fixture_exchange_run(run)).isEmpty());
}

} // namespace
} // namespace viloris
