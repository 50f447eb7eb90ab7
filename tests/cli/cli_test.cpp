// Runs the built viloris-cli on export fixtures (written by make_fixtures.py)
// and checks what a laboratory information system would read from it.
#include "catalogue/unicode_text.h"
#include "cli/verify_command.h"
#include "platform/file_io.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

struct CliRun {
    int status = -1;
    QByteArray out;
    QString err;
};

CliRun run_cli(const QStringList &args, const QList<std::pair<QString, QString>> &extra_environment = {})
{
    QProcess p;
    p.setProgram(QStringLiteral(VILORIS_CLI_PATH));
    p.setArguments(args);
    // The expected system error texts are the C locale's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C"_s);
    for (const auto &[name, value] : extra_environment)
        env.insert(name, value);
    p.setProcessEnvironment(env);
    p.start();
    // Why a program did not run or finish, where it once failed to start
    // under Wine.
    EXPECT_TRUE(p.waitForFinished(60000))
        << p.errorString().toStdString() << " (error " << int(p.error()) << ')';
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

// --interpretation adds one key at the very end, after --explain's, and
// changes nothing before it. Its samples are the protocol's samples, in its
// order, and each gene's diplotype agrees with the calls the object gives.
TEST(CliAnalyzeJson, InterpretationAddsTheLastKeyAndNothingElse)
{
    for (const char *name : {"cli_passing.txt", "cli_partial.txt", "cli_failing.txt"}) {
        SCOPED_TRACE(name);
        const CliRun plain = run_cli({u"analyze"_s, fixture(name), u"--json"_s, u"--explain"_s});
        const CliRun interpreted =
            run_cli({u"analyze"_s, fixture(name), u"--json"_s, u"--explain"_s, u"--interpretation"_s});
        EXPECT_EQ(interpreted.status, plain.status);
        const QByteArray before = plain.out.first(plain.out.size() - 2);
        ASSERT_TRUE(
            interpreted.out.startsWith(QByteArray(before + ",\"interpretation\":{\"knowledge_base\":")));
        ASSERT_TRUE(interpreted.out.endsWith("}}\n") || interpreted.out.endsWith("]}}\n"));

        const QJsonObject object = json_of(interpreted);
        const QJsonObject interpretation = object[u"interpretation"_s].toObject();
        EXPECT_EQ(interpretation.keys(), (QStringList{u"knowledge_base"_s, u"samples"_s}));
        QStringList protocol_samples;
        for (const QJsonValue &section : object[u"protocol"_s].toArray()) {
            for (const QJsonValue &row : section[u"rows"_s].toArray()) {
                const QString sample = row.toArray().first().toString();
                if (!protocol_samples.contains(sample))
                    protocol_samples.append(sample);
            }
        }
        std::sort(protocol_samples.begin(), protocol_samples.end(),
                  [](const QString &a, const QString &b) { return viloris::code_point_less(a, b); });
        QStringList interpreted_samples;
        for (const QJsonValue &sample : interpretation[u"samples"_s].toArray()) {
            interpreted_samples.append(sample[u"sample"_s].toString());
            for (const QJsonValue &gene : sample[u"genes"_s].toArray()) {
                EXPECT_EQ(gene[u"diplotype"_s].isNull(),
                          gene[u"phenotype"_s].toString() == u"Indeterminate"_s);
                EXPECT_EQ(gene[u"reason"_s].isNull(), !gene[u"diplotype"_s].isNull());
            }
        }
        EXPECT_EQ(interpreted_samples, protocol_samples);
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

// The texts of --explain keep every digit a program may compare: the
// computed limit 496.32 and the missing Cq as 255, as the exact form writes
// them (the window rounds its own texts; these stay as they are).
TEST(CliAnalyzeJson, ExplainTextsKeepTheExactDigits)
{
    const QJsonObject calls =
        json_of(run_cli({u"analyze"_s, fixture("cli_partial.txt"), u"--json"_s, u"--explain"_s}))[u"calls"_s]
            .toObject();
    const std::pair<QString, QStringList> expected[] = {
        {u"A01"_s,
         {u"гетерозигота — нет: RFU HEX 118.2 меньше 200"_s,
          u"гомозигота по аллелю 1 — да: RFU FAM 2481.6 больше RFU HEX 118.2, RFU FAM 2481.6 не меньше 200, "
          u"RFU HEX 118.2 меньше RFU FAM / 5 = 496.32, Cq FAM 24.53 не меньше 19, Cq FAM 24.53 не больше 36"_s,
          u"итог: *1/*1(GG) — гомозигота по аллелю 1"_s}},
        {u"A04"_s,
         {u"NTC — нет амплификации: Cq HEX 255 не меньше 38, Cq FAM 255 не меньше 38"_s,
          u"итог: Н/О — ожидаемый результат NTC"_s}},
        {u"A08"_s,
         {u"NTC — амплификация: Cq HEX 31.4 меньше 38"_s, u"итог: О/Г — в NTC есть амплификация"_s}},
    };
    for (const auto &[well, lines] : expected)
        EXPECT_EQ(strings(calls[well][u"text"_s]), lines) << well.toStdString();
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

// The conclusion alone or after the protocols, each file's name printed as
// it is written, in the order all-samples, per-sample, conclusion.
TEST(CliReport, WritesTheConclusionAloneOrAfterTheProtocols)
{
    QTemporaryDir dir;
    const QString all = dir.filePath(u"all.pdf"_s);
    const QString conclusion = dir.filePath(u"заключение.pdf"_s);
    const QStringList common = {
        u"report"_s, fixture("cli_passing.txt"), u"--operator"_s, u"Иванова"_s, u"--date"_s, u"2026-12-01"_s};
    const CliRun alone = run_cli(common + QStringList{u"--conclusion"_s, conclusion});
    ASSERT_EQ(alone.status, 0) << alone.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(alone.out), conclusion + u'\n');
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"заключение.pdf"_s});
    QFile file(conclusion);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    file.close();

    const CliRun both = run_cli(common + QStringList{u"--conclusion"_s, conclusion, u"--all-samples"_s, all});
    ASSERT_EQ(both.status, 0) << both.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(both.out), all + u'\n' + conclusion + u'\n');
}

// The conclusion is refused where the protocols are: a run that did not
// pass, fields that do not pass, notices under --strict; nothing is written.
TEST(CliReport, ConclusionTakesTheProtocolsRefusals)
{
    QTemporaryDir dir;
    const QString conclusion = dir.filePath(u"c.pdf"_s);
    const auto report = [&](const char *export_name, const QString &date, const QStringList &extra = {}) {
        return run_cli(QStringList{u"report"_s, fixture(export_name), u"--operator"_s, u"Иванова"_s,
                                   u"--date"_s, date, u"--conclusion"_s, conclusion} +
                       extra);
    };
    const CliRun failing = report("cli_failing.txt", u"2026-12-01"_s);
    EXPECT_EQ(failing.status, 1);
    EXPECT_EQ(failing.err, kNotPassed + u'\n');
    const CliRun bad_date = report("cli_passing.txt", u"2019-02-29"_s);
    EXPECT_EQ(bad_date.status, 2);
    EXPECT_EQ(bad_date.err, kBadDate + u'\n');
    EXPECT_TRUE(failing.out.isEmpty() && bad_date.out.isEmpty());
    EXPECT_FALSE(QFile::exists(conclusion));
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
        UsageCase{"interpretation_without_json", {u"analyze"_s, u"x.txt"_s, u"--interpretation"_s}},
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
         {u"analyze"_s, u"report"_s, u"--results-csv"_s, u"--per-sample"_s, u"Код завершения"_s})
        EXPECT_TRUE(help.contains(word)) << word.toStdString();
}

} // namespace

namespace {

// verify says yes only for a protocol exactly as the program saved it. Every
// case starts from one real protocol, made from cli_passing.txt copied under
// a name with spaces, a semicolon and Cyrillic, and changes its bytes the
// way a person, a PDF editor or a damaged copy would. Each row gives the exit
// status and the whole line verify must print: {P} the protocol, {E} the
// export, {SHA} the SHA-256 the protocol names, {ESHA} the export's.

// The offset after the last "startxref".
qint64 last_startxref(const QByteArray &pdf)
{
    const qsizetype at = pdf.lastIndexOf("startxref") + 9;
    return pdf.mid(at, 24).trimmed().split('\n').first().trimmed().toLongLong();
}

// "N G R" of a key in the last trailer.
QByteArray trailer_reference(const QByteArray &pdf, const char *key)
{
    const QString trailer = QString::fromLatin1(pdf.mid(pdf.lastIndexOf("trailer")));
    const QRegularExpressionMatch match =
        QRegularExpression(u"/%1\\s+(\\d+\\s+\\d+\\s+R)"_s.arg(QLatin1StringView(key))).match(trailer);
    EXPECT_TRUE(match.hasMatch()) << key;
    return match.captured(1).toLatin1();
}

int object_number(const QByteArray &reference)
{
    return reference.split(' ').first().toInt();
}

// An incremental update as PDF editors append one: the objects (number,
// body), a table listing them, and a trailer with `trailer`, where %PREV
// stands for the previous table's offset, %SELF for this one's, and %ROOT and
// %INFO for the previous trailer's references.
QByteArray append_update(QByteArray pdf, const QList<std::pair<int, QByteArray>> &objects,
                         QByteArray trailer = "/Size 9999 /Root %ROOT /Info %INFO /Prev %PREV")
{
    trailer.replace("%PREV", QByteArray::number(last_startxref(pdf)));
    for (const char *key : {"Root", "Info"}) {
        const QByteArray placeholder = '%' + QByteArray(key).toUpper();
        if (trailer.contains(placeholder))
            trailer.replace(placeholder, trailer_reference(pdf, key));
    }
    QByteArray table = "xref\n";
    for (const auto &[number, body] : objects) {
        table += QByteArray::number(number) + " 1\n" +
                 QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const QByteArray self = QByteArray::number(pdf.size());
    trailer.replace("%SELF", self);
    pdf += table + "trailer\n<< " + trailer + " >>\nstartxref\n" + self + "\n%%EOF\n";
    return pdf;
}

// Where the program's update starts: after the PDF writer's own %%EOF.
qsizetype update_start(const QByteArray &pdf)
{
    qsizetype at = pdf.indexOf("%%EOF") + 5;
    while (pdf[at] == '\r' || pdf[at] == '\n')
        ++at;
    return at;
}

QByteArray writer_file(const QByteArray &pdf)
{
    return pdf.left(update_start(pdf));
}

// The information dictionary that the program's update holds.
QByteArray update_information(const QByteArray &pdf)
{
    const qsizetype begin = pdf.indexOf("<<", update_start(pdf));
    return pdf.mid(begin, pdf.indexOf("endobj", begin) - begin).trimmed();
}

int information_object(const QByteArray &pdf)
{
    return object_number(trailer_reference(pdf, "Info"));
}

// `bytes` put into the last update at `at`, with its startxref moved along.
QByteArray insert_into_update(const QByteArray &pdf, qsizetype at, const QByteArray &bytes)
{
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    const QByteArray head = pdf.left(at) + bytes + pdf.mid(at, startxref - at);
    return head + "startxref\n" + QByteArray::number(last_startxref(pdf) + bytes.size()) + "\n%%EOF\n";
}

// The first page with its content replaced by an empty stream, as an update.
QByteArray blank_first_page(const QByteArray &pdf)
{
    const QRegularExpressionMatch page =
        QRegularExpression(u"(\\d+) 0 obj\\s*<<\\s*/Type\\s*/Page\\b(?:(?!endobj).)*?endobj"_s,
                           QRegularExpression::DotMatchesEverythingOption)
            .match(QString::fromLatin1(pdf));
    EXPECT_TRUE(page.hasMatch());
    QString body = page.captured(0).section(u"obj"_s, 1).chopped(6).trimmed();
    const int empty = 9000;
    body.replace(QRegularExpression(u"/Contents\\s+\\d+\\s+\\d+\\s+R"_s), u"/Contents %1 0 R"_s.arg(empty));
    EXPECT_TRUE(body.contains(u"/Contents 9000 0 R"_s)) << body.toStdString();
    return append_update(
        pdf, {{page.captured(1).toInt(), body.toLatin1()}, {empty, "<< /Length 0 >>\nstream\n\nendstream"}});
}

QByteArray with_qpdf(const QByteArray &pdf, const QStringList &options)
{
    const QString qpdf = QStandardPaths::findExecutable(u"qpdf"_s);
    if (qpdf.isEmpty())
        return {};
    QTemporaryDir dir;
    QFile in(dir.filePath(u"in.pdf"_s));
    if (!in.open(QIODevice::WriteOnly) || in.write(pdf) != pdf.size())
        return {};
    in.close();
    if (QProcess::execute(qpdf, options + QStringList{in.fileName(), dir.filePath(u"out.pdf"_s)}) != 0)
        return {};
    QFile out(dir.filePath(u"out.pdf"_s));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

using Change = QByteArray (*)(const QByteArray &protocol);

struct VerifyCase {
    const char *name;
    Change change;
    const char *export_fixture; // nullptr: the export the protocol was made from
    int status;
    QString said;
};
VILORIS_PRINT_CASE_NAME(VerifyCase)

class CliVerify : public testing::TestWithParam<VerifyCase> {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        ASSERT_TRUE(QFile::copy(fixture("cli_passing.txt"), export_path()));
        const QString path = dir_->filePath(u"protocol.pdf"_s);
        const CliRun report = run_cli({u"report"_s, export_path(), u"--operator"_s, u"Иванова А. А."_s,
                                       u"--date"_s, u"2026-12-01"_s, u"--all-samples"_s, path});
        ASSERT_EQ(report.status, 0) << report.err.toStdString();
        const viloris::Result<QByteArray> read = viloris::read_whole_file(path, 1 << 24);
        ASSERT_TRUE(read);
        protocol_ = *read;
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static QString export_path() { return dir_->filePath(u"план; прогон 1.txt"_s); }

    static inline QTemporaryDir *dir_ = nullptr;
    static inline QByteArray protocol_;
};

QString sha256_of_file(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

TEST_P(CliVerify, AnswersYesOnlyForTheProtocolAsSaved)
{
    const VerifyCase &c = GetParam();
    ASSERT_FALSE(protocol_.isEmpty());
    const QByteArray changed = c.change ? c.change(protocol_) : protocol_;
    if (changed.isEmpty())
        GTEST_SKIP() << "qpdf not installed";
    QTemporaryDir case_dir;
    const QString protocol = case_dir.filePath(u"protocol.pdf"_s);
    {
        QFile file(protocol);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(changed), changed.size());
    }
    const QString export_file = c.export_fixture ? fixture(c.export_fixture) : export_path();
    QString out_text;
    QString err_text;
    QTextStream out(&out_text);
    QTextStream err(&err_text);
    const int status = viloris::verify_protocol(protocol, export_file, std::nullopt, out, err);
    out.flush();
    err.flush();
    QString said = c.said;
    said.replace(u"{P}"_s, protocol)
        .replace(u"{E}"_s, export_file)
        .replace(u"{SHA}"_s, sha256_of_file(export_path()))
        .replace(u"{ESHA}"_s, sha256_of_file(export_file));
    EXPECT_EQ(out_text + err_text, said);
    EXPECT_EQ(status, c.status);
    // Yes and no go to standard output, cannot tell to standard error.
    EXPECT_EQ(err_text.isEmpty(), status != 2);
}

const QString kYes =
    u"да: протокол {P} сохранён так, как программа сохраняет протоколы, и в нём записана выгрузка {E} "
    u"(SHA-256 {SHA}); содержание протокола этим не доказано\n"_s;
const QString kCompressedStream =
    u"ответить нельзя: {P}: PDF хранит таблицу перекрёстных ссылок в сжатом потоке (файл пересохранён другой "
    u"программой?); так его сведения о документе не прочитать\n"_s;
const QString kNotAsSaved = u"нет: протокол {P} не в том виде, в каком программа сохраняет протоколы: "_s;

INSTANTIATE_TEST_SUITE_P(
    Cases, CliVerify,
    testing::Values(
        VerifyCase{"made_from_it", nullptr, nullptr, 0, kYes},
        // The same bytes under another name are the same export.
        VerifyCase{"same_bytes_elsewhere", nullptr, "cli_passing.txt", 0, kYes},
        VerifyCase{
            "another_export", nullptr, "cli_partial.txt", 1,
            u"нет: протокол {P} сделан из выгрузки с SHA-256 {SHA} (план; прогон 1.txt), а у выгрузки {E} "
            u"SHA-256 {ESHA}\n"_s},
        // A file that lost its last line end still holds every byte that counts.
        VerifyCase{"final_end_of_line_lost", [](const QByteArray &p) -> QByteArray { return p.chopped(1); },
                   nullptr, 0, kYes},
        // The update as a PDF/A writer would make it: /ID in its trailer.
        VerifyCase{"update_with_id",
                   [](const QByteArray &p) -> QByteArray {
                       return append_update(
                           writer_file(p), {{information_object(p), update_information(p)}},
                           "/Size 9999 /Root %ROOT /Info %INFO /ID [<00ff><11ee>] /Prev %PREV");
                   },
                   nullptr, 0, kYes},

        // Changed after saving: the answer is no, whatever the Keywords say.
        VerifyCase{"later_update_blanks_page_1", blank_first_page, nullptr, 1,
                   u"нет: протокол {P} изменён после сохранения: дописано обновлений: 1\n"_s},
        VerifyCase{"thousand_later_updates",
                   [](const QByteArray &p) -> QByteArray {
                       const QByteArray trailer = "/Size 9999 /Root " + trailer_reference(p, "Root") +
                                                  " /Info " + trailer_reference(p, "Info") + " /Prev %PREV";
                       const QList<std::pair<int, QByteArray>> objects = {
                           {information_object(p), update_information(p)}};
                       QByteArray out = p;
                       for (int k = 0; k < 1000; ++k)
                           out = append_update(std::move(out), objects, trailer);
                       return out;
                   },
                   nullptr, 1, u"нет: протокол {P} изменён после сохранения: дописано обновлений: 1000\n"_s},
        // Readers show the last of two Keywords: here another export's.
        VerifyCase{
            "second_keywords",
            [](const QByteArray &p) -> QByteArray {
                const QByteArray dictionary = update_information(p);
                return insert_into_update(p, p.indexOf(dictionary) + dictionary.size() - 2,
                                          "/Keywords (other.txt; SHA-256 " + QByteArray(64, 'a') + ")\n");
            },
            nullptr, 1, kNotAsSaved + u"в его сведениях о документе несколько записей Keywords (2)\n"_s},
        VerifyCase{
            "update_holds_a_page_too",
            [](const QByteArray &p) -> QByteArray {
                return append_update(writer_file(p), {{information_object(p), update_information(p)},
                                                      {9000, "<< /Type /Page >>"}});
            },
            nullptr, 1,
            kNotAsSaved +
                u"его первое обновление перечисляет объекты (2), а не только сведения о документе\n"_s},
        // The XMP packet edited in place, its length kept: the dictionary
        // and the packet no longer say the same.
        VerifyCase{"xmp_producer_edited",
                   [](const QByteArray &p) -> QByteArray {
                       QByteArray out = p;
                       return out.replace("<pdf:Producer>Qt ", "<pdf:Producer>Rt ");
                   },
                   nullptr, 1,
                   kNotAsSaved +
                       u"его метаданные XMP расходятся со сведениями о документе: Producer «Qt %1», а "
                       u"pdf:Producer «Rt %1»\n"_s.arg(QString::fromLatin1(qVersion()))},
        VerifyCase{"xmp_keywords_edited",
                   [](const QByteArray &p) -> QByteArray {
                       QByteArray out = p;
                       return out.replace(QByteArray(QByteArray("<pdf:Keywords>") + u"план"_s.toUtf8()),
                                          QByteArray(QByteArray("<pdf:Keywords>") + u"рлан"_s.toUtf8()));
                   },
                   nullptr, 1,
                   kNotAsSaved +
                       u"его метаданные XMP расходятся со сведениями о документе: Keywords «план; прогон "
                       u"1.txt; SHA-256 {SHA}», а pdf:Keywords «рлан; прогон 1.txt; SHA-256 {SHA}»\n"_s},
        VerifyCase{"update_names_another_catalog",
                   [](const QByteArray &p) -> QByteArray {
                       return append_update(writer_file(p), {{information_object(p), update_information(p)}},
                                            "/Size 9999 /Root 1 0 R /Info %INFO /Prev %PREV");
                   },
                   nullptr, 1,
                   kNotAsSaved +
                       u"трейлер его первого обновления называет другой каталог документа (/Root)\n"_s},
        VerifyCase{"original_saved_twice",
                   [](const QByteArray &p) -> QByteArray {
                       const QByteArray twice =
                           append_update(writer_file(p), {}, "/Size 9999 /Root %ROOT /Info %INFO");
                       return append_update(twice, {{information_object(p), update_information(p)}});
                   },
                   nullptr, 1, kNotAsSaved + u"его исходная часть сохранена больше одного раза\n"_s},
        VerifyCase{
            "rewritten_whole",
            [](const QByteArray &p) -> QByteArray { return with_qpdf(p, {u"--object-streams=disable"_s}); },
            nullptr, 1,
            kNotAsSaved + u"он записан целиком, без обновления, которое добавляет сведения о документе\n"_s},

        // Damaged or unreadable: cannot tell, and why.
        VerifyCase{"bytes_after_eof", [](const QByteArray &p) -> QByteArray { return p + "junk\n"; }, nullptr,
                   2,
                   u"ответить нельзя: {P}: после последнего %%EOF идут ещё байты (5): файл повреждён или "
                   u"изменён после "
                   u"сохранения\n"_s},
        VerifyCase{
            "cut_inside_the_update",
            [](const QByteArray &p) -> QByteArray { return p.left(last_startxref(p)); }, nullptr, 2,
            u"ответить нельзя: {P}: PDF повреждён: файл кончается внутри обновления после последнего %%EOF "
            u"(файл обрезан?)\n"_s},
        VerifyCase{"cut_in_half", [](const QByteArray &p) -> QByteArray { return p.left(p.size() / 2); },
                   nullptr, 2, u"ответить нельзя: {P}: PDF повреждён: в конце файла нет startxref\n"_s},
        VerifyCase{
            "cut_inside_eof_marker",
            [](const QByteArray &p) -> QByteArray { return p.left(p.lastIndexOf("%%EOF") + 3); }, nullptr, 2,
            u"ответить нельзя: {P}: PDF повреждён: после последнего startxref нет %%EOF (файл обрезан?)\n"_s},
        VerifyCase{
            "wrong_offset_in_the_original",
            [](const QByteArray &p) -> QByteArray {
                // The table's first entry after the free head, one byte off.
                const qsizetype entry = p.indexOf(" 65535 f") + 8;
                const qsizetype at = p.indexOf('\n', entry) + 1;
                QByteArray out = p;
                out.replace(at, 10,
                            QByteArray::number(p.mid(at, 10).toLongLong() + 1).rightJustified(10, '0'));
                return out;
            },
            nullptr, 2,
            u"ответить нельзя: {P}: PDF повреждён: таблица перекрёстных ссылок даёт неверное смещение объекта 1\n"_s},
        VerifyCase{
            "prev_loop",
            [](const QByteArray &p) -> QByteArray {
                return append_update(p, {{information_object(p), update_information(p)}},
                                     "/Size 9999 /Root %ROOT /Info %INFO /Prev %SELF");
            },
            nullptr, 2,
            u"ответить нельзя: {P}: PDF повреждён: разделы перекрёстных ссылок ссылаются друг на друга по кругу\n"_s},
        VerifyCase{"later_update_as_cross_reference_stream",
                   [](const QByteArray &p) -> QByteArray {
                       const qsizetype at = p.size();
                       return p + "9000 0 obj\n<< /Type /XRef /Size 9001 /W [1 4 1] /Prev " +
                              QByteArray::number(last_startxref(p)) +
                              " /Length 0 >>\nstream\n\nendstream\nendobj\nstartxref\n" +
                              QByteArray::number(at) + "\n%%EOF\n";
                   },
                   nullptr, 2, kCompressedStream},
        VerifyCase{"later_update_with_a_hybrid_stream",
                   [](const QByteArray &p) -> QByteArray {
                       return append_update(p, {{information_object(p), update_information(p)}},
                                            "/Size 9999 /Root %ROOT /Info %INFO /Prev %PREV /XRefStm 0");
                   },
                   nullptr, 2, kCompressedStream},
        VerifyCase{
            "resaved_with_object_streams",
            [](const QByteArray &p) -> QByteArray { return with_qpdf(p, {u"--object-streams=generate"_s}); },
            nullptr, 2, kCompressedStream},
        VerifyCase{
            "later_update_encrypts",
            [](const QByteArray &p) -> QByteArray {
                return append_update(p, {}, "/Size 9999 /Root %ROOT /Info %INFO /Prev %PREV /Encrypt 1 0 R");
            },
            nullptr, 2, u"ответить нельзя: {P}: PDF зашифрован; его сведения о документе не прочитать\n"_s},
        VerifyCase{"later_update_drops_the_information",
                   [](const QByteArray &p) -> QByteArray {
                       return append_update(p, {}, "/Size 9999 /Root %ROOT /Prev %PREV");
                   },
                   nullptr, 2, u"ответить нельзя: {P}: в PDF нет сведений о документе\n"_s},
        VerifyCase{
            "later_update_drops_the_checksum",
            [](const QByteArray &p) -> QByteArray {
                return append_update(p, {{information_object(p), "<< /Keywords (run.txt) >>"}});
            },
            nullptr, 2,
            u"ответить нельзя: {P}: в сведениях о документе нет контрольной суммы выгрузки (это не протокол "
            u"программы, протокол записан до того, как протоколы стали её нести, или изменён после)\n"_s},
        VerifyCase{"not_a_pdf",
                   [](const QByteArray &) -> QByteArray {
                       QFile file(fixture("cli_passing.txt"));
                       return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                   },
                   nullptr, 2, u"ответить нельзя: {P}: это не файл PDF (нет заголовка %PDF-)\n"_s}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(CliVerifyFiles, AMissingFileCannotTell)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString absent = dir.filePath(u"absent.pdf"_s);
    const CliRun no_protocol = run_cli({u"verify"_s, absent, fixture("cli_passing.txt")});
    EXPECT_EQ(no_protocol.status, 2);
    EXPECT_TRUE(no_protocol.err.startsWith(u"ответить нельзя: "_s + absent + u": "_s))
        << no_protocol.err.toStdString();
    const QString no_export_path = dir.filePath(u"no-such-export.txt"_s);
    const CliRun no_export = run_cli({u"verify"_s, fixture("cli_passing.txt"), no_export_path});
    EXPECT_EQ(no_export.status, 2);
    EXPECT_TRUE(no_export.err.startsWith(u"ответить нельзя: "_s + no_export_path + u": "_s))
        << no_export.err.toStdString();
}

// The information is added without touching a page: the protocol's text is
// what it was, and the operator and date stand in Subject.
TEST(CliReport, ProtocolsCarryOperatorDateAndExportInTheirInformation)
{
    const QString pdfinfo = QStandardPaths::findExecutable(u"pdfinfo"_s);
    if (pdfinfo.isEmpty())
        GTEST_SKIP() << "poppler-utils (pdfinfo) not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString all = dir.filePath(u"a.pdf"_s);
    const QString per = dir.filePath(u"p.pdf"_s);
    const QString conclusion = dir.filePath(u"c.pdf"_s);
    ASSERT_EQ(run_cli({u"report"_s, fixture("cli_passing.txt"), u"--operator"_s, u"Иванова А. А."_s,
                       u"--date"_s, u"2026-12-01"_s, u"--all-samples"_s, all, u"--per-sample"_s, per,
                       u"--conclusion"_s, conclusion})
                  .status,
              0);
    // The conclusion carries what the protocols carry, under its own title.
    for (const auto &[pdf, title] : {std::pair{all, u"Протокол"_s}, std::pair{per, u"Протокол"_s},
                                     std::pair{conclusion, u"Заключение"_s}}) {
        QProcess info;
        info.start(pdfinfo, {pdf});
        ASSERT_TRUE(info.waitForFinished(30000));
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        EXPECT_TRUE(
            text.contains(u"Subject:         Оператор: Иванова А. А.; дата исследования: 2026-12-01\n"_s))
            << text.toStdString();
        EXPECT_TRUE(text.contains(u"Keywords:        cli_passing.txt; SHA-256 "
                                  u"1c1dc2689d09d1f7f89441fa32551ed89bcd570b0c6556895b245a27988073d2\n"_s))
            << text.toStdString();
        EXPECT_TRUE(text.contains(u"Title:           "_s + title + u'\n')) << text.toStdString();
    }
}

} // namespace

namespace {

// Several exports in one process: each export's output is exactly what it
// gives alone.
TEST(CliBatch, JsonLinesEqualTheOneExportObjects)
{
    const QStringList exports = {fixture("cli_passing.txt"), fixture("cli_failing.txt"),
                                 fixture("cli_partial.txt")};
    const CliRun batch = run_cli(QStringList{u"analyze"_s} + exports + QStringList{u"--json"_s});
    EXPECT_EQ(batch.status, 1) << "the worst of 0, 1 and 0";
    EXPECT_TRUE(batch.err.isEmpty()) << batch.err.toStdString();
    QList<QByteArray> lines = batch.out.split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.takeLast().isEmpty());
    for (qsizetype k = 0; k < exports.size(); ++k) {
        const CliRun one = run_cli({u"analyze"_s, exports[k], u"--json"_s});
        EXPECT_EQ(lines[k] + '\n', one.out) << k;
    }
}

TEST(CliBatch, TextNamesEachExportBeforeItsResult)
{
    const QString missing = QDir::tempPath() + u"/viloris-no-such-export.txt"_s;
    const QStringList exports = {fixture("cli_partial.txt"), missing, fixture("cli_passing.txt")};
    const CliRun batch = run_cli(QStringList{u"analyze"_s} + exports);
    EXPECT_EQ(batch.status, 2) << "an unreadable export is the worst";
    QString expected;
    for (qsizetype k = 0; k < exports.size(); ++k) {
        const CliRun one = run_cli({u"analyze"_s, exports[k]});
        expected +=
            (k ? u"\n"_s : QString()) + u"==> "_s + exports[k] + u" <==\n"_s + QString::fromUtf8(one.out);
    }
    EXPECT_EQ(QString::fromUtf8(batch.out), expected);
    EXPECT_TRUE(batch.err.contains(u"Ошибка ввода/вывода (2)"_s)) << batch.err.toStdString();
}

TEST(CliBatch, ResultsCsvHasAFileColumn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString csv = dir.filePath(u"results.csv"_s);
    const QString failing = fixture("cli_failing.txt");
    const QString passing = fixture("cli_passing.txt");
    const CliRun run = run_cli({u"analyze"_s, failing, passing, u"--results-csv"_s, csv});
    EXPECT_EQ(run.status, 1);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 10) << "header, the failing run's no rows, 4 samples x 2 targets, final empty";
    EXPECT_EQ(lines[0], u"file,research_set,sample,target,genotype"_s);
    EXPECT_EQ(lines[1], passing + u",CYP2C19,\"Petrov, P.\",CYP2C19*2,*1/*2(GA)"_s);
    EXPECT_EQ(lines[5], passing + u",SLCO,\"Petrov, P.\",SLCO1B1 T521C,CC"_s);
}

struct Folder {
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
};

QStringList report_batch(const QStringList &exports, const QString &out_dir, const QStringList &extra = {})
{
    return QStringList{u"report"_s} + exports + QStringList{u"--operator"_s, u"Иванова А. А."_s, u"--date"_s,
                                                            u"2026-12-01"_s, u"--out-dir"_s,     out_dir} +
           extra;
}

TEST(CliBatchReport, WritesPassingExportsAndNamesTheOthers)
{
    Folder out;
    ASSERT_TRUE(out.dir.isValid());
    const QString missing = QDir::tempPath() + u"/viloris-no-such-export.txt"_s;
    const CliRun run = run_cli(
        report_batch({fixture("cli_failing.txt"), missing, fixture("cli_passing.txt")}, out.dir.path()));
    EXPECT_EQ(run.status, 2) << "failing 1, unreadable 2, passing 0";
    EXPECT_EQ(out.files(), (QStringList{u"cli_passing.all-samples.pdf"_s, u"cli_passing.per-sample.pdf"_s}));
    EXPECT_EQ(QString::fromUtf8(run.out), out.path(u"cli_passing.all-samples.pdf"_s) + u"\n"_s +
                                              out.path(u"cli_passing.per-sample.pdf"_s) + u"\n"_s);
    EXPECT_TRUE(
        run.err.contains(fixture("cli_failing.txt") + u": пропущена: Не прошел контроль качества ПЦР"_s))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(missing + u": пропущена: Ошибка ввода/вывода (2)"_s))
        << run.err.toStdString();
    // Each protocol names its own export.
    const CliRun verify =
        run_cli({u"verify"_s, out.path(u"cli_passing.per-sample.pdf"_s), fixture("cli_passing.txt")});
    EXPECT_EQ(verify.status, 0);
}

TEST(CliBatchReport, NeverReplacesAProtocolWithoutOverwrite)
{
    Folder out;
    ASSERT_TRUE(out.dir.isValid());
    const QString existing = out.path(u"cli_passing.all-samples.pdf"_s);
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a protocol filed yesterday");
    }
    const CliRun kept = run_cli(report_batch({fixture("cli_passing.txt")}, out.dir.path()));
    EXPECT_EQ(kept.status, 3);
    EXPECT_TRUE(kept.err.contains(u"--overwrite"_s)) << kept.err.toStdString();
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "a protocol filed yesterday");
    file.close();
    // The other kind was written all the same.
    EXPECT_TRUE(QFileInfo::exists(out.path(u"cli_passing.per-sample.pdf"_s)));

    const CliRun replaced =
        run_cli(report_batch({fixture("cli_passing.txt")}, out.dir.path(), {u"--overwrite"_s}));
    EXPECT_EQ(replaced.status, 0) << replaced.err.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF-"));
}

// --kind takes a list: exactly the documents it names, in the fixed order
// all-samples, per-sample, conclusion, whatever the list's order.
TEST(CliBatchReport, KindListWritesExactlyTheNamedDocuments)
{
    struct KindCase {
        QString kind;
        QStringList files;
    };
    const QList<KindCase> cases = {
        {u"conclusion"_s, {u"cli_passing.conclusion.pdf"_s}},
        {u"conclusion,all-samples"_s, {u"cli_passing.all-samples.pdf"_s, u"cli_passing.conclusion.pdf"_s}},
        {u"per-sample,all-samples"_s, {u"cli_passing.all-samples.pdf"_s, u"cli_passing.per-sample.pdf"_s}},
        {u"all-samples,per-sample,conclusion"_s,
         {u"cli_passing.all-samples.pdf"_s, u"cli_passing.conclusion.pdf"_s,
          u"cli_passing.per-sample.pdf"_s}},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        Folder out;
        ASSERT_TRUE(out.dir.isValid());
        const CliRun run = run_cli(report_batch({fixture("cli_failing.txt"), fixture("cli_passing.txt")},
                                                out.dir.path(), {u"--kind"_s, c.kind}));
        EXPECT_EQ(run.status, 1) << "the failing export is skipped: " << run.err.toStdString();
        EXPECT_EQ(out.files(), c.files);
        QStringList printed;
        for (const QString &suffix : {u".all-samples.pdf"_s, u".per-sample.pdf"_s, u".conclusion.pdf"_s}) {
            if (c.files.contains(u"cli_passing"_s + suffix))
                printed.append(out.path(u"cli_passing"_s + suffix));
        }
        EXPECT_EQ(QString::fromUtf8(run.out), printed.join(u'\n') + u'\n');
    }
}

// A conclusion already in the folder is kept without --overwrite, like a
// protocol; the conclusion traces to its export as a protocol does.
TEST(CliBatchReport, KeepsAnExistingConclusionWithoutOverwrite)
{
    Folder out;
    ASSERT_TRUE(out.dir.isValid());
    const QString existing = out.path(u"cli_passing.conclusion.pdf"_s);
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("signed yesterday");
    }
    const CliRun kept =
        run_cli(report_batch({fixture("cli_passing.txt")}, out.dir.path(), {u"--kind"_s, u"conclusion"_s}));
    EXPECT_EQ(kept.status, 3);
    EXPECT_EQ(kept.err, fixture("cli_passing.txt") + u": "_s + existing +
                            u": не записан: файл уже есть (чтобы заменить его, задайте --overwrite)\n"_s);
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "signed yesterday");
    file.close();
    const CliRun replaced = run_cli(report_batch({fixture("cli_passing.txt")}, out.dir.path(),
                                                 {u"--kind"_s, u"conclusion"_s, u"--overwrite"_s}));
    EXPECT_EQ(replaced.status, 0) << replaced.err.toStdString();
    EXPECT_EQ(run_cli({u"verify"_s, existing, fixture("cli_passing.txt")}).status, 0);
}

// Two exports of one name from two folders would make the same protocol
// names: the second is refused even with --overwrite, which would otherwise
// lose the first one's protocol without a word.
TEST(CliBatchReport, TwoExportsNeverWriteTheSameFile)
{
    Folder in;
    Folder out;
    ASSERT_TRUE(in.dir.isValid() && out.dir.isValid());
    ASSERT_TRUE(QDir(in.dir.path()).mkpath(u"a"_s) && QDir(in.dir.path()).mkpath(u"b"_s));
    ASSERT_TRUE(QFile::copy(fixture("cli_passing.txt"), in.path(u"a/run.txt"_s)));
    ASSERT_TRUE(QFile::copy(fixture("cli_partial.txt"), in.path(u"b/run.txt"_s)));
    const CliRun run =
        run_cli(report_batch({in.path(u"a/run.txt"_s), in.path(u"b/run.txt"_s)}, out.dir.path(),
                             {u"--overwrite"_s, u"--kind"_s, u"all-samples"_s}));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(out.files(), (QStringList{u"run.all-samples.pdf"_s}));
    EXPECT_TRUE(run.err.contains(in.path(u"b/run.txt"_s) + u": "_s)) << run.err.toStdString();
    EXPECT_EQ(run_cli({u"verify"_s, out.path(u"run.all-samples.pdf"_s), in.path(u"a/run.txt"_s)}).status, 0);
}

struct BatchUsageCase {
    const char *name;
    QStringList args;
};
VILORIS_PRINT_CASE_NAME(BatchUsageCase)

class CliBatchUsage : public testing::TestWithParam<BatchUsageCase> {};

TEST_P(CliBatchUsage, ExitsTwoAndWritesNothing)
{
    Folder out;
    ASSERT_TRUE(out.dir.isValid());
    QStringList args = GetParam().args;
    args.replaceInStrings(u"OUT"_s, out.dir.path());
    args.replaceInStrings(u"PASSING"_s, fixture("cli_passing.txt"));
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(run.err.isEmpty());
    EXPECT_TRUE(out.files().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBatchUsage,
    testing::Values(
        BatchUsageCase{"several_exports_without_folder",
                       {u"report"_s, u"PASSING"_s, u"PASSING"_s, u"--operator"_s, u"A"_s, u"--date"_s,
                        u"2026-12-01"_s, u"--all-samples"_s, u"OUT/a.pdf"_s}},
        BatchUsageCase{"files_and_folder",
                       report_batch({u"PASSING"_s}, u"OUT"_s, {u"--all-samples"_s, u"OUT/a.pdf"_s})},
        BatchUsageCase{"unknown_kind", report_batch({u"PASSING"_s}, u"OUT"_s, {u"--kind"_s, u"summary"_s})},
        BatchUsageCase{"overwrite_without_folder",
                       {u"report"_s, u"PASSING"_s, u"--operator"_s, u"A"_s, u"--date"_s, u"2026-12-01"_s,
                        u"--all-samples"_s, u"OUT/a.pdf"_s, u"--overwrite"_s}},
        BatchUsageCase{"folder_missing", report_batch({u"PASSING"_s}, u"OUT/none"_s)},
        BatchUsageCase{"malformed_date",
                       {u"report"_s, u"PASSING"_s, u"--operator"_s, u"A"_s, u"--date"_s, u"01.12.2026"_s,
                        u"--out-dir"_s, u"OUT"_s}},
        BatchUsageCase{"folder_option_on_analyze", {u"analyze"_s, u"PASSING"_s, u"--out-dir"_s, u"OUT"_s}}),
    [](const auto &p) { return std::string(p.param.name); });

// Analysis and verification need no GUI: they run where no platform plugin
// could start (the named one does not exist), which a GUI application would
// refuse with an abort.
TEST(CliBatch, AnalyzeAndVerifyStartNoGuiApplication)
{
    const QList<std::pair<QString, QString>> no_platform = {{u"QT_QPA_PLATFORM"_s, u"no-such-platform"_s}};
    EXPECT_EQ(run_cli({u"analyze"_s, fixture("cli_passing.txt"), u"--json"_s}, no_platform).status, 0);
    EXPECT_EQ(
        run_cli({u"verify"_s, fixture("cli_passing.txt"), fixture("cli_passing.txt")}, no_platform).status,
        2);
    EXPECT_NE(run_cli({u"report"_s, fixture("cli_passing.txt"), u"--operator"_s, u"A"_s, u"--date"_s,
                       u"2026-12-01"_s, u"--all-samples"_s, QDir::tempPath() + u"/viloris-never.pdf"_s},
                      no_platform)
                  .status,
              0)
        << "report draws, so it does need the platform";
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + u"/viloris-never.pdf"_s));
}

#ifndef _WIN32
// A long batch shows "выгрузка N из M" on a terminal; the tests above, whose
// standard error is a pipe, show that it prints nothing extra there.
TEST(CliBatch, ShowsProgressOnATerminalOnly)
{
    const QString script = QStandardPaths::findExecutable(u"script"_s);
    if (script.isEmpty())
        GTEST_SKIP() << "script (util-linux) not installed";
    QString command = QStringLiteral(VILORIS_CLI_PATH) + u" analyze"_s;
    for (int k = 0; k < 4; ++k)
        command += u' ' + fixture("cli_passing.txt");
    command += u" --json >/dev/null"_s;
    QProcess p;
    p.start(script, {u"-qec"_s, command, u"/dev/null"_s});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString terminal = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(terminal.contains(u"выгрузка 4 из 4"_s)) << terminal.toStdString();
    EXPECT_EQ(p.exitCode(), 0);
}
#endif

} // namespace

namespace {

// Plots are written whether or not the run passed (a failed run is when the
// operator needs them most), none when the load stopped before genotyping;
// exit statuses as analyze.
struct PlotCase {
    const char *name;
    QStringList args; // OUT stands for the output folder
    int status;
    QStringList files;
};
VILORIS_PRINT_CASE_NAME(PlotCase)

class CliPlot : public testing::TestWithParam<PlotCase> {};

TEST_P(CliPlot, WritesOneImagePerLoadedTarget)
{
    const PlotCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList args = c.args;
    args.replaceInStrings(u"OUT"_s, dir.path());
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.status, c.status) << run.err.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), c.files);
    QString expected_out;
    for (const QString &file : c.files)
        expected_out += dir.filePath(file) + u'\n';
    EXPECT_EQ(QString::fromUtf8(run.out), expected_out);
    for (const QString &file : c.files) {
        QFile image(dir.filePath(file));
        ASSERT_TRUE(image.open(QIODevice::ReadOnly));
        const QByteArray head = image.read(8);
        if (file.endsWith(u".png"_s))
            EXPECT_EQ(head, QByteArray("\x89PNG\r\n\x1A\n", 8)) << file.toStdString();
        else if (file.endsWith(u".pdf"_s))
            EXPECT_TRUE(head.startsWith("%PDF-")) << file.toStdString();
        else
            EXPECT_TRUE(head.startsWith("<?xml") || head.startsWith("<svg")) << file.toStdString();
    }
}

const QString kPlotPassing = QStringLiteral(VILORIS_TEST_DATA_DIR "/cli_passing.txt");
const QString kPlotFailing = QStringLiteral(VILORIS_TEST_DATA_DIR "/cli_failing.txt");

INSTANTIATE_TEST_SUITE_P(
    Cases, CliPlot,
    testing::Values(
        PlotCase{"passing_png",
                 {u"plot"_s, kPlotPassing, u"--out"_s, u"OUT"_s},
                 0,
                 {u"CYP2C19_2.png"_s, u"SLCO1B1_T521C.png"_s}},
        PlotCase{"passing_pdf",
                 {u"plot"_s, kPlotPassing, u"--out"_s, u"OUT"_s, u"--format"_s, u"pdf"_s},
                 0,
                 {u"CYP2C19_2.pdf"_s, u"SLCO1B1_T521C.pdf"_s}},
        PlotCase{"failing_run_still_plotted",
                 {u"plot"_s, kPlotFailing, u"--out"_s, u"OUT"_s, u"--format"_s, u"svg"_s},
                 1,
                 {u"F2_G97A.svg"_s}},
        PlotCase{
            "stopped_before_genotyping",
            {u"plot"_s, QStringLiteral(VILORIS_TEST_DATA_DIR "/cli_reader_stops.txt"), u"--out"_s, u"OUT"_s},
            1,
            {}},
        PlotCase{"unreadable_export", {u"plot"_s, u"OUT/none.txt"_s, u"--out"_s, u"OUT"_s}, 2, {}},
        PlotCase{"unknown_format",
                 {u"plot"_s, kPlotPassing, u"--out"_s, u"OUT"_s, u"--format"_s, u"gif"_s},
                 2,
                 {}},
        PlotCase{"missing_folder", {u"plot"_s, kPlotPassing, u"--out"_s, u"OUT/none"_s}, 2, {}},
        PlotCase{"no_folder", {u"plot"_s, kPlotPassing}, 2, {}},
        PlotCase{"option_of_analyze", {u"plot"_s, kPlotPassing, u"--out"_s, u"OUT"_s, u"--json"_s}, 2, {}},
        PlotCase{"plot_option_on_analyze", {u"analyze"_s, kPlotPassing, u"--format"_s, u"png"_s}, 2, {}}),
    [](const auto &p) { return std::string(p.param.name); });

// Each image says which export it shows, whether its target passed and
// when the export was analysed; the plot of a failed target is not to pass
// for one of a passing run.
TEST(CliPlotCaption, SaysTheExportTheVerdictAndTheTimeOfTheAnalysis)
{
    const struct {
        QString export_path;
        QString image;
        QString verdict;
    } cases[] = {
        {kPlotPassing, u"CYP2C19_2.svg"_s, u"Контроль качества по Мишени пройден"_s},
        {kPlotFailing, u"F2_G97A.svg"_s, u"Контроль качества по Мишени не пройден"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.image.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The time is said to the minute.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
        run_cli({u"plot"_s, c.export_path, u"--out"_s, dir.path(), u"--format"_s, u"svg"_s});
        const QDateTime after = QDateTime::currentDateTime();
        QFile svg(dir.filePath(c.image));
        ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(svg.readAll());
        const QRegularExpression desc(u"<desc>(.*) · (.*) · Анализ: (.*)</desc>"_s);
        const QRegularExpressionMatch m = desc.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.left(600).toStdString();
        EXPECT_EQ(m.captured(1), u"Файл данных: "_s + QFileInfo(c.export_path).fileName());
        EXPECT_EQ(m.captured(2), c.verdict);
        const QDateTime at = QDateTime::fromString(m.captured(3), u"yyyy-MM-dd HH:mm"_s);
        ASSERT_TRUE(at.isValid()) << m.captured(3).toStdString();
        EXPECT_LE(before, at);
        EXPECT_LE(at, after);
        // Drawn under the title too.
        EXPECT_TRUE(text.contains(u">"_s + c.verdict + u"</text>"_s));
    }
}

} // namespace

namespace {

// Load notices on the command line: rows the reader skipped or set aside.
// The run below passes for CYP2C19*2; the header is line 1, the controls
// and two patients are lines 2-13.
const QByteArray kNoticeRun = "Well,Fluor,Target,Sample,Cq,End RFU\n"
                              "A1,FAM,CYP2C19*2,PKO-1,24.8,3120\nA1,HEX,CYP2C19*2,PKO-1,,95\n"
                              "A2,FAM,CYP2C19*2,PKO-2,,60\nA2,HEX,CYP2C19*2,PKO-2,25.9,2870\n"
                              "A3,FAM,CYP2C19*2,PKO-3,25.1,1510\nA3,HEX,CYP2C19*2,PKO-3,26.0,1390\n"
                              "A4,FAM,CYP2C19*2,NTC,,12\nA4,HEX,CYP2C19*2,NTC,,9\n"
                              "A5,FAM,CYP2C19*2,P-01,25.4,1620\nA5,HEX,CYP2C19*2,P-01,26.2,1480\n"
                              "A6,FAM,CYP2C19*2,P-02,24.9,2950\nA6,HEX,CYP2C19*2,P-02,Undetermined,110\n"_ba;
// Patient P-03's rows stop after the Sample column (lines 14, 15), and line
// 16 holds neither a well nor a sample.
const QByteArray kShortRows = "A7,FAM,CYP2C19*2,P-03\nA7,HEX,CYP2C19*2,P-03\nend of table\n"_ba;
const QString kNotice14 = u"Строка 14: 4 поля вместо 6 — строка пропущена, лунка «A7», образец «P-03»."_s;
const QString kNotice15 = u"Строка 15: 4 поля вместо 6 — строка пропущена, лунка «A7», образец «P-03»."_s;
const QString kNotice16 = u"Строка 16: 1 поле вместо 6 — строка пропущена."_s;
const QString kStrictRefused = u"в выгрузке есть замечания, а задан --strict"_s;

// The same file name in two folders: the clean run and the one with notices.
struct NoticeExports {
    QTemporaryDir clean_dir;
    QTemporaryDir noticed_dir;
    QString clean;
    QString noticed;

    NoticeExports()
    {
        clean = clean_dir.filePath(u"run.csv"_s);
        noticed = noticed_dir.filePath(u"run.csv"_s);
        write(clean, kNoticeRun);
        write(noticed, kNoticeRun + kShortRows);
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString stderr_lines() const
    {
        return noticed + u": "_s + kNotice14 + u'\n' + noticed + u": "_s + kNotice15 + u'\n' + noticed +
               u": "_s + kNotice16 + u'\n';
    }
};

// Everything but the keys that repeat the file's path or checksum.
QJsonObject without_file_keys(QJsonObject j)
{
    for (const QString &key : {u"file"_s, u"export_sha256"_s, u"samples_pane"_s})
        j.remove(key);
    return j;
}

TEST(CliNotices, JsonHasTheKeyLastAndOnlyWithNotices)
{
    const NoticeExports exports;
    const CliRun clean = run_cli({u"analyze"_s, exports.clean, u"--json"_s});
    const CliRun noticed = run_cli({u"analyze"_s, exports.noticed, u"--json"_s});
    ASSERT_EQ(clean.status, 0) << clean.err.toStdString();
    ASSERT_EQ(noticed.status, 0) << "notices change no exit status";
    EXPECT_FALSE(clean.out.contains("\"notices\""));
    EXPECT_TRUE(clean.err.isEmpty()) << clean.err.toStdString();

    // The key closes the object, its objects' keys in their order, nulls
    // where the line names no well or sample.
    const QByteArray expected_tail =
        ",\"notices\":[{\"line\":14,\"well\":\"A7\",\"sample\":\"P-03\",\"kind\":\"row_cell_count\",\"text\":"
        "\"" +
        kNotice14.toUtf8() +
        "\"},{\"line\":15,\"well\":\"A7\",\"sample\":\"P-03\",\"kind\":\"row_cell_count\",\"text\":\"" +
        kNotice15.toUtf8() +
        "\"},{\"line\":16,\"well\":null,\"sample\":null,\"kind\":\"row_cell_count\",\"text\":\"" +
        kNotice16.toUtf8() + "\"}]}\n";
    EXPECT_TRUE(noticed.out.endsWith(expected_tail)) << noticed.out.toStdString();

    // Everything else is what the export without those lines gives.
    QJsonObject noticed_json = json_of(noticed);
    EXPECT_EQ(noticed_json[u"notices"_s].toArray().size(), 3);
    noticed_json.remove(u"notices"_s);
    EXPECT_EQ(without_file_keys(noticed_json), without_file_keys(json_of(clean)));
    EXPECT_EQ(noticed_json[u"samples_pane"_s].toString(),
              u"Загружен файл "_s + exports.noticed + u"\n\nФайл данных проанализирован.\n"_s);

    // With --explain the key still comes last, after "calls".
    const CliRun explained = run_cli({u"analyze"_s, exports.noticed, u"--json"_s, u"--explain"_s});
    EXPECT_LT(explained.out.indexOf("\"calls\":"), explained.out.indexOf("\"notices\":"));
    EXPECT_TRUE(explained.out.endsWith(expected_tail));
}

TEST(CliNotices, GoToStandardErrorOneLineEachWithTheFileName)
{
    const NoticeExports exports;
    const CliRun clean = run_cli({u"analyze"_s, exports.clean});
    const CliRun noticed = run_cli({u"analyze"_s, exports.noticed});
    EXPECT_EQ(noticed.status, 0);
    EXPECT_EQ(noticed.err, exports.stderr_lines());
    EXPECT_TRUE(clean.err.isEmpty()) << clean.err.toStdString();
    // Standard output is what it always was.
    EXPECT_EQ(QString::fromUtf8(noticed.out).replace(exports.noticed, exports.clean),
              QString::fromUtf8(clean.out));
    const CliRun json = run_cli({u"analyze"_s, exports.noticed, u"--json"_s});
    EXPECT_EQ(json.err, exports.stderr_lines());
}

QStringList report_args(const QString &export_path, const QString &all, const QString &per)
{
    return {u"report"_s,        export_path,
            u"--operator"_s,    u"Иванова А. А."_s,
            u"--date"_s,        u"2026-12-01"_s,
            u"--all-samples"_s, all,
            u"--per-sample"_s,  per};
}

TEST(CliNotices, ReportWritesWithNoticesUnlessStrict)
{
    const NoticeExports exports;
    QTemporaryDir out;
    const QString all = out.filePath(u"all.pdf"_s);
    const QString per = out.filePath(u"per.pdf"_s);

    const CliRun strict = run_cli(report_args(exports.noticed, all, per) + QStringList{u"--strict"_s});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, exports.stderr_lines() + exports.noticed + u": протоколы не записаны: "_s +
                              kStrictRefused + u'\n');
    EXPECT_TRUE(strict.out.isEmpty());
    EXPECT_FALSE(QFile::exists(all));
    EXPECT_FALSE(QFile::exists(per));

    const CliRun lenient = run_cli(report_args(exports.noticed, all, per));
    EXPECT_EQ(lenient.status, 0) << lenient.err.toStdString();
    EXPECT_EQ(lenient.err, exports.stderr_lines());
    EXPECT_TRUE(QFile::exists(all));
    EXPECT_TRUE(QFile::exists(per));

    // A clean export is written under --strict.
    QFile::remove(all);
    const CliRun clean = run_cli(report_args(exports.clean, all, per) + QStringList{u"--strict"_s});
    EXPECT_EQ(clean.status, 0) << clean.err.toStdString();
    EXPECT_TRUE(clean.err.isEmpty());
    EXPECT_TRUE(QFile::exists(all));
}

TEST(CliNotices, StrictBatchSkipsTheExportWithNoticesAndGoesOn)
{
    QTemporaryDir in;
    QTemporaryDir out;
    const QString noticed = in.filePath(u"noticed.csv"_s);
    const QString clean = in.filePath(u"clean.csv"_s);
    NoticeExports::write(noticed, kNoticeRun + kShortRows);
    NoticeExports::write(clean, kNoticeRun);
    const QStringList args = {u"report"_s,        noticed,      clean,           u"--operator"_s,
                              u"Иванова А. А."_s, u"--date"_s,  u"2026-12-01"_s, u"--out-dir"_s,
                              out.path(),         u"--strict"_s};
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.status, 1);
    QStringList written = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written, (QStringList{u"clean.all-samples.pdf"_s, u"clean.per-sample.pdf"_s}));
    EXPECT_EQ(run.err, noticed + u": "_s + kNotice14 + u'\n' + noticed + u": "_s + kNotice15 + u'\n' +
                           noticed + u": "_s + kNotice16 + u'\n' + noticed + u": пропущена: "_s +
                           kStrictRefused + u'\n');

    // Without --strict both are written and the notices still printed.
    const CliRun lenient = run_cli(args.mid(0, args.size() - 1) + QStringList{u"--overwrite"_s});
    EXPECT_EQ(lenient.status, 0) << lenient.err.toStdString();
    written = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written.size(), 4);
    EXPECT_TRUE(lenient.err.startsWith(noticed + u": "_s + kNotice14)) << lenient.err.toStdString();
}

TEST(CliNotices, StrictBelongsToReportOnly)
{
    const NoticeExports exports;
    for (const QString &command : {u"analyze"_s, u"plot"_s}) {
        const CliRun run = run_cli({command, exports.noticed, u"--strict"_s});
        EXPECT_EQ(run.status, 2) << command.toStdString();
        EXPECT_TRUE(run.err.startsWith(u"viloris-cli: параметр «--strict» не относится к команде "_s +
                                       command + u'\n'))
            << run.err.toStdString();
    }
    const CliRun help = run_cli({u"--help"_s});
    EXPECT_TRUE(QString::fromUtf8(help.out).contains(u"--strict"_s));
}

// A name the protocols print with codes is a notice for `report` (not for
// `analyze`, which prints no name): the hidden character of a patient's
// name, the Hebrew one that the report font cannot draw, and the
// operator's no-break space. --strict refuses such an export too.
TEST(CliNotices, NamesPrintedWithCodesAreReportNotices)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"names.csv"_s);
    QByteArray bytes = kNoticeRun;
    bytes.replace("P-01", QString(u"P-\u200B01"_s).toUtf8());
    bytes.replace("P-02", QString(u"\u05E9\u05DC"_s).toUtf8());
    NoticeExports::write(path, bytes);
    const QString all = dir.filePath(u"all.pdf"_s);
    const QString per = dir.filePath(u"per.pdf"_s);
    QStringList args = report_args(path, all, per);
    args[3] = u"Иванова\u00A0А. А."_s;
    const QString expected =
        path +
        u": Оператор «Иванова‹U+00A0›А. А.»: символы U+00A0 невидимы или их нет в шрифте протокола, в "
        u"протоколе вместо них напечатаны их коды.\n"_s +
        path +
        u": Образец «P-‹U+200B›01»: символы U+200B невидимы или их нет в шрифте протокола, в "
        u"протоколе вместо них напечатаны их коды.\n"_s +
        path +
        u": Образец «‹U+05E9›‹U+05DC›»: символы U+05E9, U+05DC невидимы или их нет в шрифте "
        u"протокола, в протоколе вместо них напечатаны их коды.\n"_s;

    const CliRun strict = run_cli(args + QStringList{u"--strict"_s});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, expected + path + u": протоколы не записаны: "_s + kStrictRefused + u'\n');
    EXPECT_FALSE(QFile::exists(all));

    const CliRun written = run_cli(args);
    EXPECT_EQ(written.status, 0) << written.err.toStdString();
    EXPECT_EQ(written.err, expected);
    EXPECT_TRUE(QFile::exists(all) && QFile::exists(per));

    const CliRun analyzed = run_cli({u"analyze"_s, path});
    EXPECT_TRUE(analyzed.err.isEmpty()) << analyzed.err.toStdString();
}

} // namespace
