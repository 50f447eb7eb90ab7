#pragma once

// A knowledge base of one gene, CYP2C19 read from the CYP2C19*2 target, for
// tests that need two versions of it: `version` and a word put into every
// phenotype's English term (`phenotype_word`) and into every text
// (`text_word`), so that two of them differ in what the test chooses. Read
// through parse_knowledge_base, as the compiled-in file is.

#include "interpretation/knowledge_base.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace viloris::test {

inline KnowledgeBase small_knowledge_base(const QString &version, const QString &phenotype_word,
                                          const QString &text_word)
{
    using namespace Qt::Literals::StringLiterals;
    const auto diplotype = [&](const QString &name, const QString &phenotype, const QString &russian) {
        return QJsonObject{
            {u"diplotype"_s, name},
            {u"phenotype"_s, QString(phenotype + u' ' + phenotype_word)},
            {u"phenotype_ru"_s, russian},
            {u"activity_score"_s, QJsonValue(QJsonValue::Null)},
            {u"text"_s, QString(u"Текст для "_s + name + u", "_s + text_word + u'.')},
            {u"drugs"_s, QJsonArray{QJsonObject{{u"drug"_s, u"clopidogrel"_s},
                                                {u"drug_ru"_s, u"клопидогрел"_s},
                                                {u"text"_s, QString(u"Рекомендация, "_s + text_word + u'.')},
                                                {u"source"_s, u"guideline"_s},
                                                {u"strength"_s, u"strong"_s}}}}};
    };
    const QJsonObject gene{
        {u"gene"_s, u"CYP2C19"_s},
        {u"hgnc"_s, u"HGNC:2621"_s},
        {u"research_set"_s, u"CYP2C19"_s},
        {u"alleles"_s, QJsonArray{u"*1"_s, u"*2"_s}},
        {u"targets"_s, QJsonArray{QJsonObject{{u"target"_s, u"CYP2C19*2"_s},
                                              {u"rsid"_s, u"rs4244285"_s},
                                              {u"change"_s, u"c.681G>A"_s},
                                              {u"allele_1"_s, u"*1"_s},
                                              {u"allele_2"_s, u"*2"_s}}}},
        {u"diplotypes"_s, QJsonArray{diplotype(u"*1/*1"_s, u"Normal"_s, u"нормальный"_s),
                                     diplotype(u"*1/*2"_s, u"Intermediate"_s, u"промежуточный"_s),
                                     diplotype(u"*2/*2"_s, u"Poor"_s, u"медленный"_s)}},
        {u"indeterminate"_s, QJsonObject{{u"text"_s, u"Не определён."_s}, {u"drugs"_s, QJsonArray{}}}},
        {u"limitations"_s, QJsonArray{u"Ограничение гена."_s}},
        {u"sources"_s, QJsonArray{u"guideline"_s}}};
    const QJsonObject root{{u"version"_s, version},
                           {u"date"_s, u"2027-01-01"_s},
                           {u"method"_s, u"Метод."_s},
                           {u"review"_s, u"Рассмотреть врачу."_s},
                           {u"reasons"_s, QJsonObject{{u"missing"_s, u"Нет результата: %1."_s},
                                                      {u"inconsistent"_s, u"Противоречие."_s},
                                                      {u"not_examined"_s, u"не исследовалось"_s},
                                                      {u"undetermined"_s, u"определить нельзя"_s},
                                                      {u"failed_qc"_s, u"не прошла КК"_s}}},
                           {u"indeterminate"_s, QJsonObject{{u"phenotype"_s, u"Indeterminate"_s},
                                                            {u"phenotype_ru"_s, u"не определён"_s}}},
                           {u"limitations"_s, QJsonArray{u"Общее ограничение."_s}},
                           {u"sources"_s, QJsonArray{QJsonObject{{u"id"_s, u"guideline"_s},
                                                                 {u"label"_s, u"Guideline 2027"_s},
                                                                 {u"citation"_s, u"A test's own."_s},
                                                                 {u"url"_s, u"https://example.org/"_s}}}},
                           {u"genes"_s, QJsonArray{gene}},
                           {u"combinations"_s, QJsonArray{}},
                           {u"joint_findings"_s, QJsonArray{}}};
    Result<KnowledgeBase> parsed = parse_knowledge_base(QJsonDocument(root).toJson());
    Q_ASSERT_X(parsed.has_value(), "small_knowledge_base", "the test's knowledge base reads");
    return std::move(*parsed);
}

} // namespace viloris::test
