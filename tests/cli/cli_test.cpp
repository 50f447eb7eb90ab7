// Runs the built viloris-cli on export fixtures (written by make_fixtures.py)
// and checks what a laboratory information system would read from it.
#include "platform/file_io.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

struct CliRun {
    int status = -1;
    QByteArray out;
    QString err;
};

CliRun run_cli(const QStringList &args)
{
    QProcess p;
    p.setProgram(QStringLiteral(VILORIS_CLI_PATH));
    p.setArguments(args);
    // The expected system error texts are the C locale's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C"_s);
    p.setProcessEnvironment(env);
    p.start();
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
}

QString fixture(const char *name)
{
    return QStringLiteral(VILORIS_TEST_DATA_DIR) + u'/' + QString::fromUtf8(name);
}

QJsonObject json_of(const CliRun &run)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(run.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    return doc.object();
}

QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &item : v.toArray())
        out.append(item.toString());
    return out;
}

const QString kNoCall = u"\u041D/\u041E"_s;
const QString kGeneDef = u"\u041E/\u0413"_s;
const QString kQcFailed = u"Контроль качества ПЦР не пройден.\nУбедитесь, что загружен верный файл.\n"_s;

TEST(CliAnalyzeJson, PassingRunGivesEveryKeyInItsOrder)
{
    const QString path = fixture("cli_passing.txt");
    const CliRun run = run_cli({u"analyze"_s, path, u"--json"_s});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonObject j = json_of(run);
    EXPECT_EQ(j.keys(), (QStringList{u"control_table"_s, u"controls"_s, u"export_sha256"_s, u"file"_s,
                                     u"io_error"_s, u"last_error"_s, u"protocol"_s, u"qc_pane"_s,
                                     u"samples"_s, u"samples_pane"_s, u"targets"_s, u"wells"_s}));
    // Keys are written in the documented order, not alphabetically.
    const QByteArray &raw = run.out;
    EXPECT_LT(raw.indexOf("\"file\""), raw.indexOf("\"export_sha256\""));
    EXPECT_LT(raw.indexOf("\"export_sha256\""), raw.indexOf("\"last_error\""));
    EXPECT_LT(raw.indexOf("\"wells\""), raw.indexOf("\"samples\""));
    EXPECT_LT(raw.indexOf("\"CYP2C19*2\":0"), raw.indexOf("\"SLCO1B1T521C\":0"));
    // Not escaped to ASCII.
    EXPECT_TRUE(raw.contains("Иванов И.И."));

    EXPECT_EQ(j[u"file"_s].toString(), path);
    EXPECT_EQ(j[u"last_error"_s].toInt(), 0);
    EXPECT_TRUE(j[u"io_error"_s].isNull());
    EXPECT_EQ(j[u"samples_pane"_s].toString(),
              u"Загружен файл "_s + path + u"\n\nФайл данных проанализирован.\n"_s);
    EXPECT_EQ(j[u"qc_pane"_s].toString(),
              u"Контроль качества ПЦР пройден по Мишеням: \"CYP2C19*2\", \"SLCO1B1 T521C\".\n\n"_s);
    EXPECT_EQ(j[u"targets"_s].toObject(), (QJsonObject{{u"CYP2C19*2"_s, 0}, {u"SLCO1B1T521C"_s, 0}}));

    const QJsonObject wells = j[u"wells"_s].toObject();
    EXPECT_EQ(wells.size(), 16);
    EXPECT_EQ(wells[u"A01"_s].toString(), u"*1/*1(GG)"_s);
    EXPECT_EQ(wells[u"A04"_s].toString(), kNoCall); // NTC, clean

    const QJsonObject samples = j[u"samples"_s].toObject();
    EXPECT_EQ(samples.size(), 4);
    EXPECT_EQ(strings(samples[u"Иванов И.И."_s][u"SLCO1B1T521C"_s]), (QStringList{u"TC"_s}));
    EXPECT_EQ(strings(samples[u"S-04"_s][u"CYP2C19*2"_s]), (QStringList{kNoCall}));
    EXPECT_EQ(strings(j[u"controls"_s][u"PKO-3"_s][u"CYP2C19*2"_s]), (QStringList{u"*1/*2(GA)"_s}));

    const QJsonArray table = j[u"control_table"_s].toArray();
    ASSERT_EQ(table.size(), 5);
    EXPECT_EQ(strings(table[0]),
              (QStringList{u"Контрольный\nобразец"_s, u"\nCYP2C19*2"_s, u"\nSLCO1B1 T521C"_s}));
    EXPECT_EQ(strings(table[4]), (QStringList{u"\nNTC"_s, u"\n"_s + kNoCall, u"\n"_s + kNoCall}));

    const QJsonArray protocol = j[u"protocol"_s].toArray();
    ASSERT_EQ(protocol.size(), 2);
    EXPECT_EQ(protocol[0][u"research_set"_s].toString(), u"CYP2C19"_s);
    EXPECT_EQ(strings(protocol[0][u"targets"_s]), (QStringList{u"CYP2C19*2"_s}));
    const QJsonArray rows = protocol[0][u"rows"_s].toArray();
    ASSERT_EQ(rows.size(), 4);
    // Code-point order: Latin before Cyrillic; "Н/О" prints as "определить нельзя".
    EXPECT_EQ(strings(rows[0]), (QStringList{u"Petrov, P."_s, u"*1/*2(GA)"_s}));
    EXPECT_EQ(strings(rows[2]), (QStringList{u"S-04"_s, u"определить нельзя"_s}));
    EXPECT_EQ(strings(rows[3]), (QStringList{u"Иванов И.И."_s, u"*1/*1(GG)"_s}));
    EXPECT_EQ(protocol[1][u"research_set"_s].toString(), u"SLCO"_s);
}

TEST(CliAnalyzeJson, PartialRunReportsOnlyThePassingSet)
{
    const CliRun run = run_cli({u"analyze"_s, fixture("cli_partial.txt"), u"--json"_s});
    ASSERT_EQ(run.status, 0);
    const QJsonObject j = json_of(run);
    EXPECT_EQ(j[u"targets"_s].toObject(), (QJsonObject{{u"CYP2C19*2"_s, 0}, {u"SLCO1B1T521C"_s, 2}}));
    EXPECT_EQ(j[u"qc_pane"_s].toString(),
              u"Контроль качества ПЦР НЕ пройден по Мишеням: \"SLCO1B1 T521C\".\n\n"
              u"Контроль качества ПЦР пройден по Мишеням: \"CYP2C19*2\".\n\n"_s);
    EXPECT_TRUE(j[u"samples_pane"_s].toString().contains(
        u"Контроль качества по Мишени \"SLCO1B1 T521C\" не пройден. Определен генотип у контрольного образца "
        u"NTC.\n\n"_s));
    EXPECT_EQ(strings(j[u"control_table"_s][4]),
              (QStringList{u"\nNTC"_s, u"\n"_s + kNoCall, u"\n"_s + kGeneDef}));
    const QJsonArray protocol = j[u"protocol"_s].toArray();
    ASSERT_EQ(protocol.size(), 1);
    EXPECT_EQ(protocol[0][u"research_set"_s].toString(), u"CYP2C19"_s);
}

TEST(CliAnalyzeJson, FailingRunHasNoProtocolAndExitsOne)
{
    const CliRun run = run_cli({u"analyze"_s, fixture("cli_failing.txt"), u"--json"_s});
    EXPECT_EQ(run.status, 1);
    const QJsonObject j = json_of(run);
    EXPECT_EQ(j[u"last_error"_s].toInt(), 46);
    EXPECT_EQ(j[u"qc_pane"_s].toString(), kQcFailed);
    EXPECT_EQ(j[u"protocol"_s].toArray(), QJsonArray());
    EXPECT_EQ(strings(j[u"control_table"_s][3]), (QStringList{u"\nPKO-3"_s, u"\n"_s + kNoCall}));
}

TEST(CliAnalyzeJson, InputOutputFailureIsReportedWithTheBoxText)
{
    const QString missing = QDir::tempPath() + u"/viloris-no-such-export.txt"_s;
    const CliRun run = run_cli({u"analyze"_s, missing, u"--json"_s});
    EXPECT_EQ(run.status, 2);
    const QJsonObject j = json_of(run);
#ifdef _WIN32
    // Windows' own text for "file not found", in the PC's language.
    EXPECT_EQ(j[u"io_error"_s].toString(), u"Ошибка ввода/вывода (2): "_s + viloris::system_error_text(2));
#else
    EXPECT_EQ(j[u"io_error"_s].toString(), u"Ошибка ввода/вывода (2): No such file or directory"_s);
#endif
    EXPECT_EQ(j[u"last_error"_s].toInt(), -1);
    EXPECT_TRUE(j[u"export_sha256"_s].isNull());
    EXPECT_EQ(j[u"samples_pane"_s].toString(), u"Загружен файл "_s + missing + u"\n\n"_s);
    EXPECT_EQ(j[u"qc_pane"_s].toString(), QString());
    EXPECT_EQ(j[u"wells"_s].toObject(), QJsonObject());
    EXPECT_EQ(strings(j[u"control_table"_s][0]), (QStringList{u"Контрольный\nобразец"_s, QString()}));
    EXPECT_TRUE(run.err.contains(u"Ошибка ввода/вывода (2)"_s));
}

// --explain adds one key at the end and changes nothing before it; every
// explained call is the call the object already gives for the well.
TEST(CliAnalyzeJson, ExplainAddsTheCallsKeyAndNothingElse)
{
    for (const char *name : {"cli_passing.txt", "cli_partial.txt", "cli_failing.txt"}) {
        SCOPED_TRACE(name);
        const CliRun plain = run_cli({u"analyze"_s, fixture(name), u"--json"_s});
        const CliRun explained = run_cli({u"analyze"_s, fixture(name), u"--json"_s, u"--explain"_s});
        EXPECT_EQ(explained.status, plain.status);
        ASSERT_TRUE(plain.out.endsWith("}\n"));
        const QByteArray before = plain.out.first(plain.out.size() - 2);
        ASSERT_TRUE(explained.out.startsWith(QByteArray(before + ",\"calls\":{")));

        const QJsonObject object = json_of(explained);
        EXPECT_EQ(object.keys().size(), json_of(plain).keys().size() + 1);
        const QJsonObject wells = object[u"wells"_s].toObject();
        const QJsonObject calls = object[u"calls"_s].toObject();
        EXPECT_EQ(calls.keys(), wells.keys());
        for (const QString &well : wells.keys()) {
            const QJsonObject call = calls[well].toObject();
            EXPECT_EQ(call[u"call"_s].toString(), wells[well].toString()) << well.toStdString();
            const QJsonArray trials = call[u"trials"_s].toArray();
            ASSERT_FALSE(trials.isEmpty());
            // The rule named as deciding is the last one tried, and it held.
            if (!call[u"rule"_s].isNull()) {
                EXPECT_EQ(trials.last()[u"rule"_s], call[u"rule"_s]);
                EXPECT_TRUE(trials.last()[u"held"_s].toBool());
            }
        }
    }
}

TEST(CliAnalyzeJson, ExplainsAnAmplifiedNtcAndAnAllele1Control)
{
    const QJsonObject calls =
        json_of(run_cli({u"analyze"_s, fixture("cli_partial.txt"), u"--json"_s, u"--explain"_s}))[u"calls"_s]
            .toObject();
    // A01: PKO-1 with HEX read as NaN (RFU 118.2); A04: the NTC.
    const QJsonObject pko = calls[u"A01"_s].toObject();
    EXPECT_EQ(pko[u"rule"_s].toString(), u"allele1_homozygote"_s);
    EXPECT_EQ(pko[u"hex_cq"_s].toDouble(), 255.0);
    EXPECT_TRUE(pko[u"ratio"_s].isNull());
    const QJsonObject failed = pko[u"trials"_s][0][u"checks"_s][1].toObject();
    EXPECT_EQ(failed[u"condition"_s].toString(), u"hex_rfu_floor"_s);
    EXPECT_EQ(failed[u"value"_s].toDouble(), 118.2);
    EXPECT_EQ(failed[u"relation"_s].toString(), u">="_s);
    EXPECT_EQ(failed[u"passed"_s].toBool(), false);
    EXPECT_EQ(strings(pko[u"text"_s]).first(), u"гетерозигота — нет: RFU HEX 118.2 меньше 200"_s);

    const QJsonObject ntc = calls[u"A04"_s].toObject();
    EXPECT_TRUE(ntc[u"ntc"_s].toBool());
    EXPECT_TRUE(ntc[u"rfu_fraction"_s].isNull());
    EXPECT_EQ(ntc[u"rule"_s].toString(), u"ntc_no_amplification"_s);
    EXPECT_EQ(ntc[u"call"_s].toString(), u"\u041D/\u041E"_s);
}

TEST(CliAnalyzeText, PrintsPanesAroundTheControlTable)
{
    const CliRun run = run_cli({u"analyze"_s, fixture("cli_partial.txt")});
    EXPECT_EQ(run.status, 0);
    const QString text = QString::fromUtf8(run.out);
    const qsizetype table = text.indexOf(u"Контрольный"_s);
    ASSERT_GE(table, 0);
    EXPECT_LT(text.indexOf(u"Загружен файл"_s), table);
    EXPECT_GT(text.indexOf(u"Контроль качества ПЦР пройден по Мишеням"_s), table);
    EXPECT_TRUE(text.contains(u"NTC"_s));
}

TEST(CliResultsCsv, LongFormWithBomAndQuoting)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(u"results.csv"_s);
    const CliRun run = run_cli({u"analyze"_s, fixture("cli_passing.txt"), u"--results-csv"_s, csv});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 10); // header, 4 samples x 2 targets, final empty
    EXPECT_EQ(lines[0], u"research_set,sample,target,genotype"_s);
    EXPECT_EQ(lines[1], u"CYP2C19,\"Petrov, P.\",CYP2C19*2,*1/*2(GA)"_s);
    EXPECT_EQ(lines[2], u"CYP2C19,\"S-03 \"\"repeat\"\"\",CYP2C19*2,*2/*2(AA)"_s);
    EXPECT_EQ(lines[3], u"CYP2C19,S-04,CYP2C19*2,определить нельзя"_s);
    EXPECT_EQ(lines[5], u"SLCO,\"Petrov, P.\",SLCO1B1 T521C,CC"_s);
    EXPECT_EQ(lines[9], QString());
}

struct RefusalCase {
    const char *name;
    const char *fixture;
    QString operator_name;
    QString date;
    int status;
    QString message;
};
VILORIS_PRINT_CASE_NAME(RefusalCase)

class CliReportRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(CliReportRefusals, RefuseInTheSaveButtonsOrder)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"out.pdf"_s);
    const RefusalCase &c = GetParam();
    const CliRun run = run_cli({u"report"_s, fixture(c.fixture), u"--operator"_s, c.operator_name,
                                u"--date"_s, c.date, u"--all-samples"_s, pdf});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.message + u'\n');
    EXPECT_FALSE(QFile::exists(pdf));
}

const QString kNotPassed =
    u"Не прошел контроль качества ПЦР или не анализировались данные. Вывести результаты невозможно."_s;
const QString kEmpty = u"Не заполнены поля \"Оператор\" и\\или \"Дата проведения исследования\""_s;
const QString kBadDate =
    u"Не верный формат поля \"Дата проведения исследования\"\nВведите дату в формате \"ГГГГ-ММ-ДД\""_s;

INSTANTIATE_TEST_SUITE_P(
    Cases, CliReportRefusals,
    testing::Values(
        // The run status is checked first, even with good fields.
        RefusalCase{"run_not_passed", "cli_failing.txt", u"Иванова"_s, u"2026-12-01"_s, 1, kNotPassed},
        // An operator of spaces is empty; the date is not looked at then.
        RefusalCase{"operator_blank", "cli_passing.txt", u"   "_s, u"01.12.2026"_s, 2, kEmpty},
        RefusalCase{"date_empty", "cli_passing.txt", u"Иванова"_s, QString(), 2, kEmpty},
        RefusalCase{"date_malformed", "cli_passing.txt", u"Иванова"_s, u"2019-02-29"_s, 2, kBadDate}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(CliReport, WritesBothProtocols)
{
    QTemporaryDir dir;
    const QString all = dir.filePath(u"all.pdf"_s);
    const QString per = dir.filePath(u"per sample"_s); // no extension: written as named
    const CliRun run =
        run_cli({u"report"_s, fixture("cli_passing.txt"), u"--operator"_s, u"Иванова <А.А.>"_s, u"--date"_s,
                 u"2026-12-1"_s, u"--all-samples"_s, all, u"--per-sample"_s, per});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    for (const QString &path : {all, per}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    }
    EXPECT_EQ(QString::fromUtf8(run.out), all + u'\n' + per + u'\n');
}

TEST(CliReport, FailedWriteSaysWhyAndLeavesNothing)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"missing-folder/out.pdf"_s);
    const CliRun run = run_cli({u"report"_s, fixture("cli_passing.txt"), u"--operator"_s, u"A"_s, u"--date"_s,
                                u"2026-12-01"_s, u"--all-samples"_s, pdf});
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(run.err.startsWith(pdf + u": "_s)) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
}

struct UsageCase {
    const char *name;
    QStringList args;
};
VILORIS_PRINT_CASE_NAME(UsageCase)

class CliUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, ExitsTwoWithAMessage)
{
    const CliRun run = run_cli(GetParam().args);
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(run.err.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsage,
    testing::Values(
        UsageCase{"no_arguments", {}}, UsageCase{"unknown_command", {u"print"_s, u"x.txt"_s}},
        UsageCase{"missing_export", {u"analyze"_s}},
        UsageCase{"report_without_output",
                  {u"report"_s, u"x.txt"_s, u"--operator"_s, u"A"_s, u"--date"_s, u"2026-12-01"_s}},
        // A report option on analyze is a mistake, not something to ignore.
        UsageCase{"option_of_other_command", {u"analyze"_s, u"x.txt"_s, u"--all-samples"_s, u"a.pdf"_s}},
        UsageCase{"unknown_option", {u"analyze"_s, u"x.txt"_s, u"--xml"_s}},
        // Explanations exist only in the JSON object.
        UsageCase{"explain_without_json", {u"analyze"_s, u"x.txt"_s, u"--explain"_s}},
        UsageCase{"explain_on_report",
                  {u"report"_s, u"x.txt"_s, u"--explain"_s, u"--operator"_s, u"A"_s, u"--date"_s,
                   u"2026-12-01"_s, u"--all-samples"_s, u"a.pdf"_s}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(CliUsage, HelpExplainsExitStatuses)
{
    const CliRun run = run_cli({u"--help"_s});
    EXPECT_EQ(run.status, 0);
    const QString help = QString::fromUtf8(run.out);
    for (const QString &word :
         {u"analyze"_s, u"report"_s, u"--results-csv"_s, u"--per-sample"_s, u"Exit status"_s})
        EXPECT_TRUE(help.contains(word)) << word.toStdString();
}

} // namespace
