#include "interpretation/knowledge_base.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

using namespace Qt::Literals::StringLiterals;

// Q_INIT_RESOURCE must be used outside any namespace. The resource lives in
// a static library; calling the initialiser keeps the linker from dropping it.
static void init_knowledge_base_resource()
{
    Q_INIT_RESOURCE(knowledge_base);
}

namespace viloris {

namespace {

// Reads members and remembers the first one that is missing or of the wrong
// type, under its path in the file ("genes[2].targets[0].rsid").
class Reader {
public:
    QString text(const QJsonObject &object, const QString &member, const QString &where)
    {
        const QJsonValue value = object.value(member);
        if (!value.isString())
            fail(where, member, u"текст"_s);
        return value.toString();
    }
    // A member that may be null or absent.
    std::optional<double> number_or_null(const QJsonObject &object, const QString &member,
                                         const QString &where)
    {
        const QJsonValue value = object.value(member);
        if (value.isNull() || value.isUndefined())
            return std::nullopt;
        if (!value.isDouble())
            fail(where, member, u"число или null"_s);
        return value.toDouble();
    }
    // A whole number from 1 up (a position on a chromosome).
    qint64 position(const QJsonObject &object, const QString &member, const QString &where)
    {
        const QJsonValue value = object.value(member);
        const double number = value.toDouble();
        if (!value.isDouble() || number < 1 || number != static_cast<double>(static_cast<qint64>(number)))
            fail(where, member, u"целое число от 1"_s);
        return static_cast<qint64>(number);
    }
    QJsonArray array(const QJsonObject &object, const QString &member, const QString &where)
    {
        const QJsonValue value = object.value(member);
        if (!value.isArray())
            fail(where, member, u"массив"_s);
        return value.toArray();
    }
    QJsonObject object(const QJsonValue &value, const QString &where)
    {
        if (!value.isObject())
            fail(where, {}, u"объект"_s);
        return value.toObject();
    }
    QStringList texts(const QJsonObject &object, const QString &member, const QString &where)
    {
        QStringList result;
        for (const QJsonValue value : array(object, member, where)) {
            if (!value.isString())
                fail(where, member, u"массив текстов"_s);
            result.append(value.toString());
        }
        return result;
    }
    bool ok() const { return error_.isEmpty(); }
    const QString &error() const { return error_; }

private:
    void fail(const QString &where, const QString &member, const QString &expected)
    {
        if (!error_.isEmpty())
            return;
        const QString path = member.isEmpty() ? where : (where.isEmpty() ? member : where + u'.' + member);
        error_ = u"база знаний: %1 — нужен %2"_s.arg(path.isEmpty() ? u"файл"_s : path, expected);
    }

    QString error_;
};

QString at(const QString &where, const QString &member, qsizetype index)
{
    return (where.isEmpty() ? member : where + u'.' + member) + u'[' + QString::number(index) + u']';
}

QList<KbDrugText> read_drugs(Reader &reader, const QJsonObject &object, const QString &member,
                             const QString &where)
{
    QList<KbDrugText> drugs;
    const QJsonArray array = reader.array(object, member, where);
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString here = at(where, member, i);
        const QJsonObject drug = reader.object(array[i], here);
        drugs.append({reader.text(drug, u"drug"_s, here), reader.text(drug, u"drug_ru"_s, here),
                      reader.text(drug, u"text"_s, here), reader.text(drug, u"source"_s, here),
                      drug.value(u"strength"_s).toString()});
    }
    return drugs;
}

KbGene read_gene(Reader &reader, const QJsonObject &object, const QString &where)
{
    KbGene gene;
    gene.gene = reader.text(object, u"gene"_s, where);
    gene.hgnc = reader.text(object, u"hgnc"_s, where);
    gene.research_set = reader.text(object, u"research_set"_s, where);
    gene.alleles = reader.texts(object, u"alleles"_s, where);
    const QJsonArray targets = reader.array(object, u"targets"_s, where);
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QString here = at(where, u"targets"_s, i);
        const QJsonObject target = reader.object(targets[i], here);
        KbTarget entry{reader.text(target, u"target"_s, here),   reader.text(target, u"rsid"_s, here),
                       reader.text(target, u"change"_s, here),   reader.text(target, u"allele_1"_s, here),
                       reader.text(target, u"allele_2"_s, here), std::nullopt,
                       target.value(u"hgvs_g"_s).toString()};
        if (target.contains(u"grch38"_s)) {
            const QString there = here + u".grch38"_s;
            const QJsonObject grch38 = reader.object(target.value(u"grch38"_s), there);
            const QString allele_1 = reader.text(grch38, u"allele_1"_s, there);
            entry.grch38 = KbGenomicPosition{reader.text(grch38, u"chrom"_s, there),
                                             reader.position(grch38, u"pos"_s, there),
                                             reader.text(grch38, u"ref"_s, there),
                                             reader.text(grch38, u"alt"_s, there), allele_1 == u"ref"_s};
        }
        gene.targets.append(entry);
    }
    const QJsonArray diplotypes = reader.array(object, u"diplotypes"_s, where);
    for (qsizetype i = 0; i < diplotypes.size(); ++i) {
        const QString here = at(where, u"diplotypes"_s, i);
        const QJsonObject entry = reader.object(diplotypes[i], here);
        gene.diplotypes.append(
            {reader.text(entry, u"diplotype"_s, here), reader.text(entry, u"phenotype"_s, here),
             reader.text(entry, u"phenotype_ru"_s, here),
             reader.number_or_null(entry, u"activity_score"_s, here), reader.text(entry, u"text"_s, here),
             read_drugs(reader, entry, u"drugs"_s, here)});
    }
    const QString indeterminate_where = where + u".indeterminate"_s;
    const QJsonObject indeterminate = reader.object(object.value(u"indeterminate"_s), indeterminate_where);
    gene.indeterminate_text = reader.text(indeterminate, u"text"_s, indeterminate_where);
    gene.indeterminate_drugs = read_drugs(reader, indeterminate, u"drugs"_s, indeterminate_where);
    gene.limitations = reader.texts(object, u"limitations"_s, where);
    gene.sources = reader.texts(object, u"sources"_s, where);
    return gene;
}

KbCombination read_combination(Reader &reader, const QJsonObject &object, const QString &where)
{
    KbCombination combination;
    combination.drug = reader.text(object, u"drug"_s, where);
    combination.drug_ru = reader.text(object, u"drug_ru"_s, where);
    combination.genes = reader.texts(object, u"genes"_s, where);
    combination.attach_to = reader.text(object, u"attach_to"_s, where);
    combination.source = reader.text(object, u"source"_s, where);
    combination.strength = object.value(u"strength"_s).toString();
    combination.indeterminate_text = reader.text(object, u"indeterminate_text"_s, where);
    const QJsonArray rows = reader.array(object, u"rows"_s, where);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString here = at(where, u"rows"_s, i);
        const QJsonObject row = reader.object(rows[i], here);
        combination.rows.append(
            {reader.texts(row, u"diplotypes"_s, here), reader.text(row, u"text"_s, here)});
    }
    return combination;
}

KbJointFinding read_joint_finding(Reader &reader, const QJsonObject &object, const QString &where)
{
    KbJointFinding finding;
    finding.genes = reader.texts(object, u"genes"_s, where);
    finding.attach_to = reader.text(object, u"attach_to"_s, where);
    const QJsonArray rows = reader.array(object, u"rows"_s, where);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString here = at(where, u"rows"_s, i);
        const QJsonObject row = reader.object(rows[i], here);
        finding.rows.append({reader.texts(row, u"diplotypes"_s, here), reader.text(row, u"text"_s, here)});
    }
    return finding;
}

} // namespace

const KbGene *KnowledgeBase::gene(const QString &symbol) const
{
    for (const KbGene &entry : genes) {
        if (entry.gene == symbol)
            return &entry;
    }
    return nullptr;
}

const KbSource *KnowledgeBase::source(const QString &id) const
{
    for (const KbSource &entry : sources) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

Result<KnowledgeBase> parse_knowledge_base(const QByteArray &json)
{
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject())
        return tl::make_unexpected(
            Error{u"база знаний: не JSON-объект (%1)"_s.arg(parse_error.errorString())});
    const QJsonObject root = document.object();
    Reader reader;
    KnowledgeBase knowledge;
    knowledge.version = reader.text(root, u"version"_s, {});
    knowledge.date = reader.text(root, u"date"_s, {});
    knowledge.method = reader.text(root, u"method"_s, {});
    knowledge.review = reader.text(root, u"review"_s, {});
    const QJsonObject reasons = reader.object(root.value(u"reasons"_s), u"reasons"_s);
    knowledge.reason_missing = reader.text(reasons, u"missing"_s, u"reasons"_s);
    knowledge.reason_inconsistent = reader.text(reasons, u"inconsistent"_s, u"reasons"_s);
    knowledge.why_not_examined = reader.text(reasons, u"not_examined"_s, u"reasons"_s);
    knowledge.why_undetermined = reader.text(reasons, u"undetermined"_s, u"reasons"_s);
    knowledge.why_failed_qc = reader.text(reasons, u"failed_qc"_s, u"reasons"_s);
    const QJsonObject indeterminate = reader.object(root.value(u"indeterminate"_s), u"indeterminate"_s);
    knowledge.indeterminate_phenotype = reader.text(indeterminate, u"phenotype"_s, u"indeterminate"_s);
    knowledge.indeterminate_phenotype_ru = reader.text(indeterminate, u"phenotype_ru"_s, u"indeterminate"_s);
    knowledge.limitations = reader.texts(root, u"limitations"_s, {});
    const QJsonArray sources = reader.array(root, u"sources"_s, {});
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString here = at({}, u"sources"_s, i);
        const QJsonObject source = reader.object(sources[i], here);
        knowledge.sources.append({reader.text(source, u"id"_s, here), reader.text(source, u"label"_s, here),
                                  reader.text(source, u"citation"_s, here),
                                  reader.text(source, u"url"_s, here)});
    }
    const QJsonArray genes = reader.array(root, u"genes"_s, {});
    for (qsizetype i = 0; i < genes.size(); ++i) {
        const QString here = at({}, u"genes"_s, i);
        knowledge.genes.append(read_gene(reader, reader.object(genes[i], here), here));
    }
    const QJsonArray combinations = reader.array(root, u"combinations"_s, {});
    for (qsizetype i = 0; i < combinations.size(); ++i) {
        const QString here = at({}, u"combinations"_s, i);
        knowledge.combinations.append(read_combination(reader, reader.object(combinations[i], here), here));
    }
    const QJsonArray findings = reader.array(root, u"joint_findings"_s, {});
    for (qsizetype i = 0; i < findings.size(); ++i) {
        const QString here = at({}, u"joint_findings"_s, i);
        knowledge.joint_findings.append(read_joint_finding(reader, reader.object(findings[i], here), here));
    }
    if (!reader.ok())
        return tl::make_unexpected(Error{reader.error()});
    return knowledge;
}

QByteArray builtin_knowledge_base_json()
{
    init_knowledge_base_resource();
    QFile file(u":/viloris/interpretation/knowledge_base.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

const KnowledgeBase &builtin_knowledge_base()
{
    // Read once; the file is part of the program, so a file that does not
    // read is a build fault, which the knowledge base's tests catch. The
    // program then interprets nothing rather than something wrong.
    static const KnowledgeBase knowledge = [] {
        Result<KnowledgeBase> parsed = parse_knowledge_base(builtin_knowledge_base_json());
        return parsed ? std::move(*parsed) : KnowledgeBase{};
    }();
    return knowledge;
}

} // namespace viloris
