// The run's ORU^R01, read back by a real parser (Debian's python3-hl7, in
// hl7v2_check.py) and checked against the run's JSON from this build's
// command line: every call, diplotype, phenotype and drug.

#include "hl7_test_support.h"

#include "export/hl7v2_message.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::AnalysedFixture;

QByteArray run_program(const QString &program, const QStringList &arguments, int *exit_code,
                       QByteArray *errors)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    *exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    *errors = process.readAllStandardError();
    return process.readAllStandardOutput();
}

bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct ParseCase {
    const char *fixture;
    ExchangeSettings settings;
};

class Hl7v2ParsedBack : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Hl7v2ParsedBack, EveryCallAndPhenotypeEqualsTheRunJson)
{
    if (test::debian_python().isEmpty())
        GTEST_SKIP() << "python3-hl7 runs on Linux only";
    const QString fixture = QString::fromUtf8(GetParam().fixture);
    const AnalysedFixture analysed(fixture);
    ASSERT_FALSE(analysed.interpretation.samples.isEmpty());
    const QList<ExchangeDocument> documents = hl7v2_documents(analysed.run(GetParam().settings));
    ASSERT_EQ(documents.size(), 1);
    EXPECT_TRUE(documents[0].file_name.endsWith(u".hl7"_s));
    EXPECT_FALSE(documents[0].sample.has_value());

    QTemporaryDir dir;
    const QString message = dir.filePath(u"message.hl7"_s);
    const QString json = dir.filePath(u"run.json"_s);
    const QString settings = dir.filePath(u"settings.json"_s);
    int code = 0;
    QByteArray errors;
    const QByteArray run_json =
        run_program(QStringLiteral(VILORIS_CLI_PATH),
                    {u"analyze"_s, QStringLiteral(VILORIS_TEST_DATA_DIR) + u'/' + fixture, u"--json"_s,
                     u"--interpretation"_s},
                    &code, &errors);
    ASSERT_EQ(code, 0) << errors.toStdString();
    const ExchangeSettings &s = GetParam().settings;
    const QJsonObject settings_json{{u"laboratory"_s, s.laboratory},
                                    {u"receiving_application"_s, s.receiving_application},
                                    {u"receiving_facility"_s, s.receiving_facility},
                                    {u"identifier_system"_s, s.identifier_system}};
    ASSERT_TRUE(write_file(message, documents[0].bytes));
    ASSERT_TRUE(write_file(json, run_json));
    ASSERT_TRUE(write_file(settings, QJsonDocument(settings_json).toJson()));
    const QByteArray report = run_program(test::debian_python(),
                                          {QStringLiteral(VILORIS_EXPORT_TEST_DIR) + u"/hl7v2_check.py"_s,
                                           message, json, QStringLiteral(VILORIS_KNOWLEDGE_BASE), settings},
                                          &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString() << report.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
}

ExchangeSettings laboratory_settings()
{
    ExchangeSettings settings;
    settings.identifier_system = u"urn:oid:1.2.643.5.1.13.13.12.2.77.7963"_s;
    settings.laboratory = u"Лаборатория №2 | ПЦР"_s;
    settings.receiving_application = u"ЛИС^Главная"_s;
    settings.receiving_facility = u"Больница & поликлиника"_s;
    return settings;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Hl7v2ParsedBack,
                         ::testing::Values(
                             // Most of the panel: diplotypes, drugs, warfarin's combination, a
                             // CYP2C19*2 without a call, CES1 failing on its NTC, "&" in a name.
                             ParseCase{"conclusion_run.txt", {}},
                             // The same under an OID, with delimiters and Cyrillic in the header.
                             ParseCase{"conclusion_run.txt", laboratory_settings()},
                             // Cyrillic names, a comma and quotes, a no-call.
                             ParseCase{"cli_passing.txt", {}},
                             // A target that failed quality control beside one that passed.
                             ParseCase{"cli_partial.txt", {}},
                             // Every delimiter of MSH-2 in a Cyrillic sample name.
                             ParseCase{"hl7_delimiters_run.txt", {}}));

TEST(Hl7v2Message, RunThatDidNotPassGivesNoMessage)
{
    const AnalysedFixture analysed(u"cli_failing.txt"_s);
    ASSERT_FALSE(analysed.outcome.state.LAST_ERROR == SUCCESS);
    EXPECT_TRUE(hl7v2_documents(analysed.run()).isEmpty());
}

TEST(Hl7v2Message, SameRunSameBytesAndALaterExportAnotherControlId)
{
    const AnalysedFixture analysed(u"conclusion_run.txt"_s);
    const QList<ExchangeDocument> first = hl7v2_documents(analysed.run());
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(hl7v2_documents(analysed.run()), first);
    ExchangeRun later = analysed.run();
    later.made_at = later.made_at.addSecs(1);
    const QList<ExchangeDocument> second = hl7v2_documents(later);
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(second[0].file_name, first[0].file_name);
    // MSH-10 names the file, so a retried send keeps its control ID.
    const QByteArray id = first[0].file_name.chopped(4).toLatin1();
    EXPECT_EQ(id.size(), 20);
    EXPECT_TRUE(first[0].bytes.contains(QByteArray("|ORU^R01^ORU_R01|" + id + "|P|2.5.1|")));
    EXPECT_TRUE(first[0].bytes.startsWith("MSH|^~\\&|Viloris|Viloris|LIS||20270104130509+0000||"));
}

struct EscapeCase {
    const char16_t *text;
    const char16_t *escaped;
};

class Hl7Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Hl7Escape, WritesTheDelimitersAsEscapeSequences)
{
    EXPECT_EQ(hl7_escape(QStringView(GetParam().text)), QString::fromUtf16(GetParam().escaped));
}

INSTANTIATE_TEST_SUITE_P(Table, Hl7Escape,
                         ::testing::Values(
                             // Plain text and Cyrillic stay as they are.
                             EscapeCase{u"Иванов И.И. *1/*2", u"Иванов И.И. *1/*2"},
                             // Each delimiter of "MSH|^~\&".
                             EscapeCase{u"a|b^c~d&e", u"a\\F\\b\\S\\c\\R\\d\\T\\e"},
                             // The escape character first, so that a sequence is not escaped twice.
                             EscapeCase{u"\\F\\", u"\\E\\F\\E\\"},
                             // A line end would end the segment, <VT> and <FS> the MLLP
                             // block: control characters as hexadecimal data.
                             EscapeCase{u"one\r\ntwo", u"one\\X0D\\\\X0A\\two"},
                             EscapeCase{u"\x0b\x1c\t\x7f", u"\\X0B\\\\X1C\\\\X09\\\\X7F\\"},
                             EscapeCase{u"", u""}));

} // namespace
} // namespace viloris
