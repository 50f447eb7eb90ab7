#include "analysis/run_outcome.h"

#include "import/expected_texts.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifdef _WIN32
#include "platform/file_io.h"

#include <windows.h>
#else
#include "import/without_root.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// The tests keep their own copies of the texts (shared ones in expected_texts.h).
using namespace viloris::test;
const QString kTargetEmpty =
    u"Данные об анализируемых образцах внесены некорректно: внесите названия Мишеней в "
    u"ПЦР-файле в поле «Имя мишени» (Target Name) согласно инструкции по применению.\n\n"_s;
const QString kWrongTarget =
    u"Данные об анализируемых образцах внесены некорректно: в поле «Имя мишени» (Target "
    u"Name) указано %1 по одному из каналов. Внесите названия Мишеней в ПЦР-файле согласно "
    u"инструкции по применению.\n\n"_s;
const QString kWellTargets =
    u"Данные об анализируемых образцах внесены некорректно: в поле «Имя мишени» (Target "
    u"name) указаны разные Мишени. Внесите названия Мишеней в ПЦР-файле в поле «Имя "
    u"мишени» (Target name) согласно инструкции по применению.\n\n"_s;
const QString kEmptySample = u"Данные об анализируемых образцах внесены некорректно: для %1 внесите названия "
                             u"анализируемых образцов в ПЦР-файле в поле «Имя пробы» (Sample Name) согласно "
                             u"инструкции по применению.\n\n"_s;
const QString kQcPassed = u"Контроль качества ПЦР пройден по Мишеням: %1.\n\n"_s;
const QString kQcPartly = u"Контроль качества ПЦР НЕ пройден по Мишеням: %1.\n\n"_s;
const QString kQcAllFailedEnd =
    u"Контроль качества ПЦР не пройден.\nУбедитесь, что загружен верный файл.\n"_s;
const QString kPkoRange =
    u"Контроль качества по\u202FМишени %2 не пройден. Значения для %1 выходят за пределы "
    u"допустимого диапазона.\n\n"_s;
const QString kControlAbsent =
    u"Данные о контрольном образце %1 внесены некорректно: внесите названия контрольных "
    u"образцов в ПЦР-файле в поле «Имя пробы» (Sample Name) по Мишени %2 согласно "
    u"инструкции по применению.\n\n"_s;

QString with(const QString &text, const QString &first, const QString &second = {})
{
    if (text.contains(u"%2"_s))
        return text.arg(first, second);
    return text.arg(first);
}

QString loaded(const QString &path)
{
    return u"Загружен файл "_s + path + u"\n\n"_s;
}

const QString kCes1 = u"CES1\u042133\u0410"_s;

QString fixture(const char *name)
{
    return QDir(QStringLiteral(VILORIS_TEST_DATA_DIR)).filePath(QString::fromUtf8(name));
}

// One well of a fixture: the target and sample of both rows, then the FAM
// and the HEX reading.
struct WellRow {
    QString well;
    QString target;
    QString sample;
    double fam_cq, fam_rfu, hex_cq, hex_rfu;
};

void expect_wells(const RunState &state, const QList<WellRow> &rows)
{
    WellReadings fam, hex;
    for (const WellRow &r : rows) {
        fam[r.well].append({r.target, r.sample, r.fam_cq, r.fam_rfu});
        hex[r.well].append({r.target, r.sample, r.hex_cq, r.hex_rfu});
    }
    EXPECT_TRUE(state.d_fam == fam);
    EXPECT_TRUE(state.d_hex == hex);
    EXPECT_EQ(state.d_fam.size(), fam.size());
}

struct FixtureCase {
    const char *name;
    const char *file;
    QList<WellRow> wells;
    std::set<QString> targets;
    std::set<QString> research_sets;
    std::map<QString, TargetStatus> statuses; // after control analysis
    int last_error;
    QString samples_after_loaded; // samples pane after the event 9 entry
    QString qc;
};
VILORIS_PRINT_CASE_NAME(FixtureCase)

class LoadFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(LoadFixture, FillsTheRunAndSettlesLastError)
{
    const FixtureCase &c = GetParam();
    const QString path = fixture(c.file);
    const RunOutcome outcome = analyze_export(path);
    const RunState &state = outcome.state;
    const PaneTexts panes = pane_texts(outcome);

    expect_wells(state, c.wells);
    EXPECT_EQ(state.target_set, c.targets);
    EXPECT_EQ(state.loaded_research_sets, c.research_sets);
    EXPECT_EQ(state.target_results_success_dict, c.statuses);
    EXPECT_EQ(state.LAST_ERROR, c.last_error);
    EXPECT_EQ(panes.samples, loaded(path) + c.samples_after_loaded);
    EXPECT_EQ(panes.qc, c.qc);
    EXPECT_TRUE(outcome.controls_analysed);
    EXPECT_FALSE(outcome.read_failure);
    EXPECT_EQ(state.d_res.size(), state.d_fam.size());
}

const double U = 255.0; // "Undetermined", "NaN" or an empty Cq cell

INSTANTIATE_TEST_SUITE_P(
    InstrumentExports, LoadFixture,
    testing::Values(
        // 7500: "*" preamble, [Results], comma-separated UTF-8 with CR LF,
        // Cq column "Cт" with a Cyrillic te, a control written "ntc".
        FixtureCase{"abi7500",
                    "abi7500_run.csv",
                    {
                        {u"A1"_s, u"CYP2C19*2"_s, u"PKO-1"_s, 24.118, 3312.5, U, 85.2},
                        {u"A2"_s, u"CYP2C19*2"_s, u"PKO-2"_s, U, 97.4, 25.031, 2950.1},
                        {u"A3"_s, u"CYP2C19*2"_s, u"PKO-3"_s, 25.402, 1804.3, 25.871, 1650.9},
                        {u"A4"_s, u"CYP2C19*2"_s, u"NTC"_s, U, 40.1, U, 38.7},
                        {u"A5"_s, u"CYP2C19*2"_s, u"Иванова А.С."_s, 24.771, 3101.0, 25.102, 1702.6},
                        {u"B1"_s, u"CYP2C19*17"_s, u"PKO-1"_s, 23.904, 2875.0, U, 120.3},
                        {u"B2"_s, u"CYP2C19*17"_s, u"PKO-2"_s, U, 110.8, 24.655, 2604.2},
                        {u"B3"_s, u"CYP2C19*17"_s, u"PKO-3"_s, 24.988, 1500.0, 25.313, 1420.7},
                        {u"B4"_s, u"CYP2C19*17"_s, u"NTC"_s, U, 35.0, U, 41.9},
                        {u"B5"_s, u"CYP2C19*17"_s, u"Иванова А.С."_s, U, 150.2, 24.120, 2999.9},
                    },
                    {u"CYP2C19*2"_s, u"CYP2C19*17"_s},
                    {u"CYP2C19"_s},
                    {{u"CYP2C19*2"_s, TARGET_SUCCESS}, {u"CYP2C19*17"_s, TARGET_SUCCESS}},
                    SUCCESS,
                    kAnalysedEnd,
                    with(kQcPassed, u"\"CYP2C19*2\", \"CYP2C19*17\""_s)},
        // English CFX96: tab-separated UTF-8 with a byte-order mark, an empty
        // first column, NaN for no Cq, a Cy5 row, an unused well without a
        // sample, and a PKO-3 that gives no call.
        FixtureCase{"cfx96_english",
                    "cfx96_en_run.txt",
                    {
                        {u"A01"_s, u"F2G97A"_s, u"PKO-1"_s, 24.51, 2987.33, U, 60.12},
                        {u"A02"_s, u"F2G97A"_s, u"PKO-2"_s, U, 75.40, 25.02, 3120.55},
                        {u"A03"_s, u"F2G97A"_s, u"PKO-3"_s, 25.33, 1876.10, 25.91, 1710.42},
                        {u"A04"_s, u"F2G97A"_s, u"NTC"_s, U, 12.30, U, 15.77},
                        {u"A05"_s, u"F2G97A"_s, u"Smirnov_01"_s, 24.80, 2650.00, U, 90.00},
                        {u"B01"_s, u"F5G1601A"_s, u"PKO-1"_s, 23.95, 3050.20, U, 80.00},
                        {u"B02"_s, u"F5G1601A"_s, u"PKO-2"_s, U, 70.10, 24.77, 2890.64},
                        {u"B03"_s, u"F5G1601A"_s, u"PKO-3"_s, 25.12, 2100.00, 26.00, 600.00},
                        {u"B04"_s, u"F5G1601A"_s, u"NTC"_s, U, 10.00, U, 11.00},
                        {u"B05"_s, u"F5G1601A"_s, u"Smirnov_01"_s, 25.00, 1500.00, 25.50, 1400.00},
                    },
                    {u"F2G97A"_s, u"F5G1601A"_s, u"SLCO1B1T521C"_s},
                    {u"F2F5"_s, u"SLCO"_s},
                    {{u"F2G97A"_s, TARGET_SUCCESS},
                     {u"F5G1601A"_s, TARGET_FAILED_ON_QC},
                     {u"SLCO1B1T521C"_s, TARGET_FAILED_ON_LOAD}},
                    SUCCESS,
                    with(kEmptySample, u"\"SLCO1B1 T521C\""_s) +
                        with(kPkoRange, u"\"PKO-3\""_s, u"\"F5 G1601A\""_s) + kAnalysedEnd,
                    with(kQcPartly, u"\"F5 G1601A\", \"SLCO1B1 T521C\""_s) +
                        with(kQcPassed, u"\"F2 G97A\""_s)},
        // Russian CFX96: tab-separated Windows-1251 with CR LF, run lines
        // before the header, decimal commas, empty Cq cells, a CES1 name
        // typed with Cyrillic look-alikes, "pko-2" and trailing spaces.
        FixtureCase{"cfx96_russian_cp1251",
                    "cfx96_ru_cp1251.txt",
                    {
                        {u"A01"_s, kCes1, u"PKO-1"_s, 23.87, 3105.44, U, 55.10},
                        {u"A02"_s, kCes1, u"PKO-2"_s, U, 64.00, 24.55, 2870.90},
                        {u"A03"_s, kCes1, u"PKO-3"_s, 24.90, 1750.25, 25.30, 1690.00},
                        {u"A04"_s, kCes1, u"NTC"_s, U, 14.20, U, 13.90},
                        {u"A05"_s, kCes1, u"Петров П.П."_s, 24.10, 2200.00, 24.60, 1900.00},
                        {u"B01"_s, u"VKORC1*2"_s, u"PKO-1"_s, 24.00, 2950.00, U, 70.00},
                        {u"B02"_s, u"VKORC1*2"_s, u"PKO-2"_s, U, 80.00, 25.10, 2700.00},
                        {u"B03"_s, u"VKORC1*2"_s, u"PKO-3"_s, 25.00, 1600.00, 25.40, 1550.00},
                        {u"B04"_s, u"VKORC1*2"_s, u"NTC"_s, U, 9.00, U, 8.50},
                        {u"B05"_s, u"VKORC1*2"_s, u"Петров П.П."_s, U, 95.00, 24.80, 2500.00},
                    },
                    {kCes1, u"VKORC1*2"_s},
                    {u"CES1"_s, u"VKORC"_s},
                    {{kCes1, TARGET_SUCCESS}, {u"VKORC1*2"_s, TARGET_SUCCESS}},
                    SUCCESS,
                    kAnalysedEnd,
                    with(kQcPassed, u"\"CES1 c(-33)a\", \"VKORC1*2\""_s)}));

// Error paths: a file written for the case, then the exact pane texts.
struct ErrorCase {
    const char *name;
    const char *file_name;
    QByteArray bytes;
    int last_error;
    QString samples_after_loaded;
    QString qc;
    bool table_filled = false;
};
VILORIS_PRINT_CASE_NAME(ErrorCase)

class LoadErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(LoadErrors, LeaveTheExactTexts)
{
    const ErrorCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8(c.file_name));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
    }
    const RunOutcome outcome = analyze_export(path);
    const PaneTexts panes = pane_texts(outcome);

    EXPECT_EQ(outcome.state.LAST_ERROR, c.last_error);
    EXPECT_EQ(panes.samples, loaded(path) + c.samples_after_loaded);
    EXPECT_EQ(panes.qc, c.qc);
    // The filled table is drawn for either verdict of control analysis,
    // never after the reader stopped.
    EXPECT_EQ(outcome.controls_analysed, c.table_filled);
    EXPECT_FALSE(outcome.read_failure);
}

const QByteArray kCsvHeader = "Well,Fluor,Target,Sample,Cq,End RFU\n"_ba;
const QByteArray kGoodWell = "A1,FAM,F2,S1,25.1,1000\nA1,HEX,F2,S1,26.2,900\n"_ba;

INSTANTIATE_TEST_SUITE_P(
    Endings, LoadErrors,
    testing::Values(
        // Not UTF-8, and 0x98 rules out Windows-1251: event 13, no box.
        ErrorCase{"no_encoding_fits", "run.csv", kCsvHeader + "A1,FAM,F2,\xCB\xF3\x98,25,1\n"_ba,
                  NOT_YET_ANALYZED, kLoadError, kQcFailed},
        // An empty file is UTF-8 without a header.
        ErrorCase{"empty_file", "run.txt", QByteArray(), DATA_FIELD_ERROR, kMissingFields + kAnalysed,
                  kQcFailed},
        // A tab-separated export saved as .csv is read with commas.
        ErrorCase{"tab_file_named_csv", "run.csv", "Well\tFluor\tTarget\tSample\tCq\tEnd RFU\n"_ba,
                  DATA_FIELD_ERROR, kMissingFields + kAnalysed, kQcFailed},
        ErrorCase{"comma_file_named_txt", "run.TXT", kCsvHeader + kGoodWell, DATA_FIELD_ERROR,
                  kMissingFields + kAnalysed, kQcFailed},
        ErrorCase{"field_position_beyond_cells", "run.csv",
                  "a,b,c,d,e,f,Target,Well,Fluor,Sample\nFluor,Cq,End RFU,x,y,z\nA1,FAM,F2,S1,25,1\n"_ba,
                  NOT_YET_ANALYZED, kLoadError, kQcFailed},
        ErrorCase{"bad_well", "run.csv", kCsvHeader + "A0,FAM,F2,S1,25,1\n"_ba, WRONG_WELL_ID_READ_ERROR,
                  kBadExport + kAnalysed, kQcFailed},
        ErrorCase{"bad_cq", "run.csv", kCsvHeader + "A1,FAM,F2,S1,2x,1\n"_ba, WRONG_CQ_READED_ERROR,
                  kBadExport + kAnalysed, kQcFailed},
        ErrorCase{"bad_rfu", "run.csv", kCsvHeader + "A1,FAM,F2,S1,25,-\n"_ba, WRONG_RFU_READED_ERROR,
                  kBadExport + kAnalysed, kQcFailed},
        ErrorCase{"empty_target", "run.csv", kCsvHeader + "A1,FAM, ,S1,25,1\n"_ba, TARGET_NAME_EMPTY_ERROR,
                  kTargetEmpty + kAnalysed, kQcFailed},
        ErrorCase{"no_hex", "run.csv", kCsvHeader + "A1,FAM,F2,S1,25,1\n"_ba, NO_CHANNEL_FOUND_ERROR,
                  kChannels + kAnalysed, kQcFailed},
        ErrorCase{"unknown_target", "run.csv", kCsvHeader + kGoodWell + "A2,HEX,CYP2C9,S1,25,1\n"_ba,
                  WRONG_TARGET_FOUND_ERROR, with(kWrongTarget, u"\"CYP2C9\""_s) + kAnalysed, kQcFailed},
        ErrorCase{"targets_differ_in_well", "run.csv",
                  kCsvHeader + "A1,FAM,F2,S1,25,1\nA1,HEX,F5,S1,25,1\n"_ba, WELL_TARGET_DATA_ERROR,
                  kWellTargets + kAnalysed, kQcFailed},
        // Event 14 first; the half well then stops the load.
        ErrorCase{"empty_sample_then_missing_channel", "run.csv",
                  kCsvHeader + kGoodWell + "A2,FAM,F5,,25,1\nA2,HEX,F5,S2,25,1\n"_ba, NO_CHANNEL_FOUND_ERROR,
                  with(kEmptySample, u"\"F5 G1601A\""_s) + kChannels + kAnalysed, kQcFailed},
        // Every row without a sample: reading succeeds with no well, the
        // target failed on load and is not examined, nothing passes.
        ErrorCase{"every_sample_empty", "run.csv", kCsvHeader + "A1,FAM,F2,,25,1\nA1,HEX,F2,,25,1\n"_ba,
                  QC_SAMPLE_ALL_TARGET_ERROR, with(kEmptySample, u"\"F2 G97A\""_s), kQcAllFailedEnd, true},
        // No controls at all: control analysis passes nothing, and the
        // filled table is still drawn.
        ErrorCase{"no_target_passes", "run.csv", kCsvHeader + kGoodWell, QC_SAMPLE_ALL_TARGET_ERROR,
                  with(kControlAbsent, u"\"PKO-1\", \"PKO-2\", \"PKO-3\", \"NTC\""_s, u"\"F2 G97A\""_s),
                  kQcAllFailedEnd, true}));

TEST(AnalyzeExport, AFileAboveTheSizeLimitIsAFormatFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"huge.csv"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(64LL * 1024 * 1024)); // sparse
    }
    const RunOutcome outcome = analyze_export(path);
    const PaneTexts panes = pane_texts(outcome);
    EXPECT_EQ(outcome.state.LAST_ERROR, NOT_YET_ANALYZED);
    EXPECT_EQ(panes.samples, loaded(path) + kLoadError);
    EXPECT_EQ(panes.qc, kQcFailed);
}

#ifndef _WIN32
struct IoCase {
    const char *name;
    QString text; // the box text; glibc's error text in the C locale
};
VILORIS_PRINT_CASE_NAME(IoCase)

class LoadIoFailures : public testing::TestWithParam<IoCase> {};

TEST_P(LoadIoFailures, ShowTheBoxAndKeepTheLoadedEntry)
{
    QTemporaryDir dir;
    // The folder itself must not be what refuses the unprivileged reader.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QString path = dir.filePath(u"removed after the dialog.txt"_s);
    const std::string name = GetParam().name;
    if (name == "directory") {
        path = dir.filePath(u"exports"_s);
        ASSERT_TRUE(QDir(dir.path()).mkdir(u"exports"_s));
    }
    if (name == "permission_denied") {
        path = dir.filePath(u"locked.txt"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    }
    // Each observation on a line of its own, so that one comparison shows
    // everything that differs.
    const std::optional<QByteArray> seen = testing_support::run_without_root([&]() -> QByteArray {
        const RunOutcome outcome = analyze_export(path);
        const PaneTexts panes = pane_texts(outcome);
        const QStringList observed = {QString::number(outcome.state.LAST_ERROR), panes.samples, panes.qc,
                                      outcome.read_failure ? read_failure_text(*outcome.read_failure)
                                                           : u"-"_s,
                                      QString::number(outcome.controls_analysed)};
        return observed.join(u"\n--\n"_s).toUtf8();
    });
    ASSERT_TRUE(seen.has_value());
    const QStringList expected = {QString::number(NOT_YET_ANALYZED), loaded(path), QString(), GetParam().text,
                                  u"0"_s};
    EXPECT_EQ(QString::fromUtf8(*seen), expected.join(u"\n--\n"_s));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LoadIoFailures,
    testing::Values(IoCase{"missing_file", u"Ошибка ввода/вывода (2): No such file or directory"_s},
                    IoCase{"directory", u"Ошибка ввода/вывода (21): Is a directory"_s},
                    IoCase{"permission_denied", u"Ошибка ввода/вывода (13): Permission denied"_s}));

#else
// The same box on Windows, with the system's own number and text (in the
// language of the PC's Windows).
TEST(LoadIoFailuresOnWindows, ShowTheBoxWithTheSystemsNumberAndText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"exports"_s));
    struct Case {
        QString path;
        DWORD error;
    };
    for (const Case &c : {Case{dir.filePath(u"removed after the dialog.txt"_s), ERROR_FILE_NOT_FOUND},
                          Case{dir.filePath(u"exports"_s), ERROR_ACCESS_DENIED}}) {
        const RunOutcome outcome = analyze_export(c.path);
        const QString box =
            u"Ошибка ввода/вывода (%1): %2"_s.arg(QString::number(c.error), system_error_text(int(c.error)));
        EXPECT_EQ(outcome.state.LAST_ERROR, NOT_YET_ANALYZED);
        EXPECT_EQ(pane_texts(outcome).samples, loaded(c.path));
        ASSERT_TRUE(outcome.read_failure);
        EXPECT_EQ(read_failure_text(*outcome.read_failure), box);
    }
}
#endif

TEST(AnalyzeExport, EachAnalysisStartsFromAnEmptyOutcome)
{
    RunOutcome outcome = analyze_export(fixture("cfx96_en_run.txt"));
    ASSERT_EQ(outcome.state.LAST_ERROR, SUCCESS);

    const QString path = fixture("abi7500_run.csv");
    outcome = analyze_export(path);
    const RunState &state = outcome.state;
    const PaneTexts panes = pane_texts(outcome);
    EXPECT_EQ(state.LAST_ERROR, SUCCESS);
    EXPECT_EQ(state.target_set, (std::set<QString>{u"CYP2C19*2"_s, u"CYP2C19*17"_s}));
    EXPECT_EQ(state.loaded_research_sets, (std::set<QString>{u"CYP2C19"_s}));
    EXPECT_FALSE(state.total_sample_dict.contains(u"Smirnov_01"_s));
    EXPECT_TRUE(state.total_sample_dict.contains(u"Иванова А.С."_s));
    EXPECT_EQ(panes.samples, loaded(path) + kAnalysedEnd);
}

} // namespace

namespace {

// The outcome keeps the SHA-256 of exactly the bytes it analysed, whatever
// the verdict, and has none when the file could not be read.
TEST(AnalyzeExport, RemembersTheChecksumOfTheBytesItAnalysed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"abc.txt"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();

    const RunOutcome from_file = analyze_export(path);
    EXPECT_NE(from_file.state.LAST_ERROR, SUCCESS) << "three bytes are no export";
    // The published SHA-256 of "abc".
    EXPECT_EQ(export_sha256(from_file.state),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(from_file.state.export_path, path);

    const RunOutcome from_memory = analyze_export_bytes(u"memory.txt"_s, QByteArray());
    EXPECT_EQ(export_sha256(from_memory.state),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(from_memory.state.export_path, u"memory.txt"_s);

    const QString missing = dir.filePath(u"missing.txt"_s);
    const RunOutcome unreadable = analyze_export(missing);
    EXPECT_TRUE(export_sha256(unreadable.state).isEmpty());
    EXPECT_EQ(unreadable.state.export_path, missing);
}

// Every analysis is stamped with the time it ran, in UTC, whatever its
// verdict: a saved plot says it. An outcome no analysis made has none.
TEST(AnalyzeExport, StampsTheTimeOfTheAnalysisInUtc)
{
    EXPECT_FALSE(RunOutcome().analysed_at.isValid());
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const RunOutcome outcomes[] = {
        analyze_export(fixture("cfx96_en_run.txt")),
        analyze_export(fixture("missing.txt")),
        analyze_export_bytes(u"memory.txt"_s, QByteArray("abc")),
    };
    const QDateTime after = QDateTime::currentDateTimeUtc();
    for (const RunOutcome &outcome : outcomes) {
        SCOPED_TRACE(outcome.state.export_path.toStdString());
        ASSERT_TRUE(outcome.analysed_at.isValid());
        EXPECT_EQ(outcome.analysed_at.timeSpec(), Qt::UTC);
        EXPECT_LE(before, outcome.analysed_at);
        EXPECT_LE(outcome.analysed_at, after);
    }
}

} // namespace

namespace {

// The events in the order the load reported them: event 9 first, event 14
// where the reader reported it, before the event that stopped reading.
struct EventOrderCase {
    const char *name;
    QByteArray bytes;
    QList<int> codes;
    bool controls_analysed;
};
VILORIS_PRINT_CASE_NAME(EventOrderCase)

class EventOrder : public testing::TestWithParam<EventOrderCase> {};

TEST_P(EventOrder, KeepsTheOrderOfReporting)
{
    const EventOrderCase &c = GetParam();
    const RunOutcome outcome = analyze_export_bytes(u"/runs/run.csv"_s, c.bytes);
    QList<int> codes;
    for (const StatusEvent &event : outcome.events)
        codes.append(event.error);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(outcome.events.first().value, u"/runs/run.csv"_s);
    EXPECT_EQ(outcome.controls_analysed, c.controls_analysed);
    EXPECT_FALSE(outcome.read_failure);
}

const QByteArray kHeader = "Well,Fluor,Target,Sample,Cq,End RFU\n"_ba;

INSTANTIATE_TEST_SUITE_P(
    Loads, EventOrder,
    testing::Values(
        // The reader stops: its event follows event 9, the run status takes it.
        EventOrderCase{"reader_stops", kHeader + "A1,FAM,F2,S1,2x,1\n"_ba, {9, 1111}, false},
        // Event 14 is reported while reading goes on; the half well then stops.
        EventOrderCase{"empty_sample_before_the_stop",
                       kHeader +
                           "A1,FAM,F2,S1,25,1\nA1,HEX,F2,S1,26,9\nA2,FAM,F5,,25,1\nA2,HEX,F5,S2,25,1\n"_ba,
                       {9, 14, 1116},
                       false},
        // Event 14 stays before control analysis's events.
        EventOrderCase{"empty_sample_then_controls",
                       kHeader + "A1,FAM,F2,,25,1\nA1,HEX,F2,,25,1\n"_ba,
                       {9, 14, 46},
                       true},
        // Neither encoding fits: event 13 after event 9.
        EventOrderCase{"no_encoding", kHeader + "A1,FAM,F2,\xCB\xF3\x98,25,1\n"_ba, {9, 13}, false},
        // Missing controls: one event per target, then the verdict.
        EventOrderCase{
            "controls_absent", kHeader + "A1,FAM,F2,S1,25,1\nA1,HEX,F2,S1,26,9\n"_ba, {9, 42, 46}, true}));

} // namespace
