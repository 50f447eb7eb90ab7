// Bad input and failing files at the load: exports far beyond any run's size,
// lines of megabytes, NUL bytes, and files that vanish or become unreadable
// between the file dialog and the read. Each load must end with the exact
// texts of one of its documented endings; memory is checked as the growth of
// the peak resident set, time is never asserted.

#include "analysis/run_outcome.h"

#include "import/expected_texts.h"
#include "import/without_root.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <random>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// The tests keep their own copies of the texts (shared ones in expected_texts.h).
using namespace viloris::test;
const QString kAbiPassed = u"Контроль качества ПЦР пройден по Мишеням: \"CYP2C19*2\", \"CYP2C19*17\".\n\n"_s;

constexpr qint64 MB = 1024 * 1024;

// The peak of a load may grow by this much above the resident set before it.
// The largest input a load accepts is 32 MB; its decoded text is twice that,
// and the encoding test may hold a failed attempt beside it.
constexpr qint64 PEAK_GROWTH_LIMIT = 600 * MB;

QString loaded(const QString &path)
{
    return u"Загружен файл "_s + path + u"\n\n"_s;
}

QByteArray fixture_bytes(const char *name)
{
    QFile file(QDir(QStringLiteral(VILORIS_TEST_DATA_DIR)).filePath(QString::fromUtf8(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// One field of /proc/self/status in bytes ("VmHWM", "VmRSS"); absent when
// the kernel does not give it.
std::optional<qint64> status_bytes(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        const QList<QByteArray> parts = line.mid(prefix.size()).simplified().split(' ');
        bool ok = false;
        const qint64 kb = parts.value(0).toLongLong(&ok);
        return ok ? std::optional<qint64>(kb * 1024) : std::nullopt;
    }
    return std::nullopt;
}

// Resets the peak resident set to the current one (Linux 4.0 and later) and
// gives the current one; absent where that is not possible.
// AddressSanitizer's shadow memory, redzones and quarantine count in the
// resident set, by an amount that depends on the compiler (GCC's build stays
// under the bound, clang's not): the bound is kept by the program as it is
// built for use, and checked in that build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MEMORY_MEASURED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MEMORY_MEASURED = false;
#else
constexpr bool MEMORY_MEASURED = true;
#endif
#else
constexpr bool MEMORY_MEASURED = true;
#endif

// The resident set now, with the peak set back to it; nothing where the
// peak cannot be set back or means nothing.
std::optional<qint64> reset_peak_memory()
{
    if (!MEMORY_MEASURED)
        return std::nullopt;
    QFile clear_refs(u"/proc/self/clear_refs"_s);
    if (!clear_refs.open(QIODevice::WriteOnly) || clear_refs.write("5") != 1)
        return std::nullopt;
    clear_refs.close();
    return status_bytes("VmRSS");
}

// Streams `size` pseudo-random bytes into `file` a megabyte at a time, so
// that the test itself never holds the export. The seed is fixed: the same
// bytes on every run. Without 0x98 every byte has a Windows-1251 character.
void write_random(QFile &file, qint64 size, bool without_0x98)
{
    std::mt19937_64 random(20261215);
    QByteArray chunk(MB, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += chunk.size()) {
        for (char &byte : chunk) {
            byte = static_cast<char>(random() & 0xFF);
            if (without_0x98 && byte == '\x98')
                byte = 'x';
        }
        file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - written));
    }
}

// The 7500 fixture with the test sample's name replaced by `cell` in its
// four rows (wells A5 and B5).
QByteArray abi_with_sample(const QByteArray &cell)
{
    return fixture_bytes("abi7500_run.csv").replace("Иванова А.С.", cell);
}

// A file written for the case, then the ending of its load.
struct BigInputCase {
    const char *name;
    const char *file_name;
    std::function<void(QFile &)> write;
    int last_error;
    QString samples_after_loaded;
    QString qc;
    bool table_filled;
};
VILORIS_PRINT_CASE_NAME(BigInputCase)

class BigInput : public testing::TestWithParam<BigInputCase> {};

TEST_P(BigInput, EndsWithTheExactTextsInBoundedMemory)
{
    const BigInputCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromUtf8(c.file_name));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        c.write(file);
        ASSERT_EQ(file.error(), QFileDevice::NoError) << file.errorString().toStdString();
    }
    const std::optional<qint64> before = reset_peak_memory();

    const RunOutcome outcome = analyze_export(path);
    const RunState &state = outcome.state;
    const PaneTexts panes = pane_texts(outcome);

    if (before) {
        const std::optional<qint64> peak = status_bytes("VmHWM");
        ASSERT_TRUE(peak.has_value());
        RecordProperty("peak_growth_mb", std::to_string((*peak - *before) / MB));
        EXPECT_LT(*peak - *before, PEAK_GROWTH_LIMIT) << "peak growth in MB: " << (*peak - *before) / MB;
    }
    EXPECT_EQ(state.LAST_ERROR, c.last_error);
    EXPECT_EQ(panes.samples, loaded(path) + c.samples_after_loaded);
    EXPECT_EQ(panes.qc, c.qc);
    EXPECT_EQ(outcome.controls_analysed, c.table_filled);
    EXPECT_FALSE(outcome.read_failure.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BigInput,
    testing::Values(
        // Beyond the size limit: refused before anything is decoded.
        BigInputCase{"random_50_mb", "run.csv", [](QFile &f) { write_random(f, 50 * MB, false); },
                     NOT_YET_ANALYZED, kLoadError, kQcFailed, false},
        // Within the limit, random bytes are neither UTF-8 nor (with 0x98)
        // Windows-1251.
        BigInputCase{"random_24_mb", "run.txt", [](QFile &f) { write_random(f, 24 * MB, false); },
                     NOT_YET_ANALYZED, kLoadError, kQcFailed, false},
        // Without 0x98 they decode as Windows-1251, and the whole text is
        // searched for a header in vain.
        BigInputCase{"random_24_mb_windows_1251", "run.txt", [](QFile &f) { write_random(f, 24 * MB, true); },
                     DATA_FIELD_ERROR, kMissingFields + kAnalysed, kQcFailed, false},
        // One line of ten million empty cells: never a candidate header.
        BigInputCase{"line_of_10_mb_delimiters", "run.csv",
                     [](QFile &f) { f.write(QByteArray(10 * MB, ',')); }, DATA_FIELD_ERROR,
                     kMissingFields + kAnalysed, kQcFailed, false},
        // One line of 10 MB that is a header repeated: found, with no row
        // below it.
        BigInputCase{"line_of_10_mb_header", "run.csv",
                     [](QFile &f) {
                         const QByteArray header = "Well,Fluor,Target,Sample,Cq,End RFU,"_ba;
                         f.write(header.repeated(10 * MB / header.size()));
                     },
                     NO_CHANNEL_FOUND_ERROR, kChannels + kAnalysed, kQcFailed, false},
        // A 10 MB line of another cell count inside a good export is skipped.
        BigInputCase{"line_of_10_mb_inside_an_export", "run.csv",
                     [](QFile &f) {
                         QByteArray bytes = fixture_bytes("abi7500_run.csv");
                         const qsizetype results = bytes.indexOf("[Results]");
                         bytes.insert(results, QByteArray(10 * MB, 'x') + "\r\n");
                         f.write(bytes);
                     },
                     SUCCESS, kAnalysedEnd, kAbiPassed, true},
        // A 5 MB sample name (in four rows) is a name like any other.
        BigInputCase{"sample_name_of_5_mb", "run.csv",
                     [](QFile &f) { f.write(abi_with_sample(QByteArray(5 * MB, 's'))); }, SUCCESS,
                     kAnalysedEnd, kAbiPassed, true},
        // A Cq of ten million digits is a plain decimal beyond any double.
        BigInputCase{"cq_of_10_mb_digits", "run.csv",
                     [](QFile &f) {
                         f.write(
                             fixture_bytes("abi7500_run.csv").replace("24.771", QByteArray(10 * MB, '7')));
                     },
                     WRONG_CQ_READED_ERROR, kBadExport + kAnalysed, kQcFailed, false}),
    [](const testing::TestParamInfo<BigInputCase> &row) { return std::string(row.param.name); });

TEST(BigInput, BytesInMemoryBeyondTheLimitAreRefusedLikeAFile)
{
    QByteArray bytes(50 * MB, Qt::Uninitialized);
    std::mt19937_64 random(7);
    for (char &byte : bytes)
        byte = static_cast<char>(random() & 0xFF);

    const RunOutcome outcome = analyze_export_bytes(u"/runs/run.csv"_s, std::move(bytes));
    const RunState &state = outcome.state;
    const PaneTexts panes = pane_texts(outcome);

    EXPECT_EQ(state.LAST_ERROR, NOT_YET_ANALYZED);
    EXPECT_EQ(panes.samples, loaded(u"/runs/run.csv"_s) + kLoadError);
    EXPECT_EQ(panes.qc, kQcFailed);
    EXPECT_FALSE(outcome.controls_analysed);
    EXPECT_FALSE(outcome.read_failure.has_value());
}

// NUL bytes are characters of both encodings: they reach the reader as
// U+0000 like any other character. Header cells keep letters and digits only,
// so a NUL there vanishes; a field text keeps it, so it spoils a well id or
// a number and stays part of a sample name.
struct NulCase {
    const char *name;
    QByteArray bytes;
    const char *file_name;
    int last_error;
    QString samples_after_loaded;
    QString qc;
};
VILORIS_PRINT_CASE_NAME(NulCase)

class NulBytes : public testing::TestWithParam<NulCase> {};

TEST_P(NulBytes, AreOrdinaryCharacters)
{
    const NulCase &c = GetParam();
    const QString path = u"/runs/"_s + QString::fromUtf8(c.file_name);

    const RunOutcome outcome = analyze_export_bytes(path, c.bytes);
    const RunState &state = outcome.state;
    const PaneTexts panes = pane_texts(outcome);

    EXPECT_EQ(state.LAST_ERROR, c.last_error);
    EXPECT_EQ(panes.samples, loaded(path) + c.samples_after_loaded);
    EXPECT_EQ(panes.qc, c.qc);
}

QByteArray abi_replaced(const QByteArray &before, const QByteArray &after)
{
    return fixture_bytes("abi7500_run.csv").replace(before, after);
}

const QByteArray NUL(1, '\0');

// The English CFX96 fixture as a spreadsheet would save it "as Unicode":
// UTF-16LE with a byte-order mark, every ASCII character followed by a NUL.
QByteArray cfx96_as_utf16le()
{
    const QString text = QString::fromUtf8(fixture_bytes("cfx96_en_run.txt"));
    QByteArray bytes = "\xFF\xFE"_ba;
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Positions, NulBytes,
    testing::Values(
        // In a header cell: cleaning drops it and the column is found.
        NulCase{"in_header_cell", abi_replaced("Sample Name", "Sample" + NUL + " Name"), "run.csv", SUCCESS,
                kAnalysedEnd, kAbiPassed},
        // In the run information before the header: that line is no header.
        NulCase{"in_preamble", abi_replaced("TAQMAN", "TAQ" + NUL + "MAN"), "run.csv", SUCCESS, kAnalysedEnd,
                kAbiPassed},
        // After the last line: a line of one cell, skipped.
        NulCase{"at_end", fixture_bytes("abi7500_run.csv") + NUL + NUL + NUL, "run.csv", SUCCESS,
                kAnalysedEnd, kAbiPassed},
        // In a target name: matching keeps letters and digits only.
        NulCase{"in_target_name", abi_replaced("CYP2C19 *17", "CYP2C19" + NUL + " *17"), "run.csv", SUCCESS,
                kAnalysedEnd, kAbiPassed},
        // In a well id: no well.
        NulCase{"in_well_id", abi_replaced("\nA5,", "\nA" + NUL + "5,"), "run.csv", WRONG_WELL_ID_READ_ERROR,
                kBadExport + kAnalysed, kQcFailed},
        // Trimming removes white space only, so a NUL after a number spoils it.
        NulCase{"after_a_cq", abi_replaced(",24.771,", ",24.771" + NUL + ","), "run.csv",
                WRONG_CQ_READED_ERROR, kBadExport + kAnalysed, kQcFailed},
        NulCase{"after_an_rfu", abi_replaced(",3101.0", ",3101.0" + NUL), "run.csv", WRONG_RFU_READED_ERROR,
                kBadExport + kAnalysed, kQcFailed},
        // In a dye: that row is of no known dye, so well A1 lacks FAM.
        NulCase{"in_dye",
                abi_replaced("A1,PKO-1,CYP2C19*2,UNKNOWN,FAM", "A1,PKO-1,CYP2C19*2,UNKNOWN,F" + NUL + "AM"),
                "run.csv", NO_CHANNEL_FOUND_ERROR, kChannels + kAnalysed, kQcFailed},
        // A whole file of NULs is one line of one cell.
        NulCase{"only_nuls", QByteArray(4096, '\0'), "run.csv", DATA_FIELD_ERROR, kMissingFields + kAnalysed,
                kQcFailed},
        // UTF-16LE reads as Windows-1251: its header cells still clean to the
        // column names, but every well id carries NULs.
        NulCase{"utf16le_export", cfx96_as_utf16le(), "run.txt", WRONG_WELL_ID_READ_ERROR,
                kBadExport + kAnalysed, kQcFailed}),
    [](const testing::TestParamInfo<NulCase> &row) { return std::string(row.param.name); });

// The sample name keeps its NUL: it is a test sample of its own.
TEST(NulBytesInASampleName, StayInTheName)
{
    const QByteArray name = "Иванова" + NUL + " А.С.";

    const RunOutcome outcome = analyze_export_bytes(u"/runs/run.csv"_s, abi_with_sample(name));
    const RunState &state = outcome.state;
    const PaneTexts panes = pane_texts(outcome);

    EXPECT_EQ(state.LAST_ERROR, SUCCESS);
    const QString sample = QString::fromUtf8(name);
    ASSERT_EQ(sample.size(), 13);
    EXPECT_TRUE(state.total_sample_dict.contains(sample));
    EXPECT_EQ(state.total_sample_dict.size(), 1u);
}

// Writes the 7500 fixture to `path`; the file is readable by everyone.
bool write_export(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(fixture_bytes("abi7500_run.csv")) > 0 &&
           file.setPermissions(file.permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup);
}

// A file gone or unreadable by the time the load reads it. A good export is
// loaded first, so the test also shows that the failed load discarded it.
struct VanishCase {
    const char *name;
    // Given the folder, prepares the failure and gives the path to load.
    std::function<QString(const QDir &)> vanish;
    QString box_text; // glibc's error text in the C locale
};
VILORIS_PRINT_CASE_NAME(VanishCase)

class VanishedFile : public testing::TestWithParam<VanishCase> {};

TEST_P(VanishedFile, ShowsTheBoxAndDiscardsThePreviousRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The unprivileged reader may enter the folder unless the case says not.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString path = GetParam().vanish(QDir(dir.path()));
    // The reader gets its own copy of the good export: the checkout may sit
    // in a folder that only root may enter (a clone under /root or in a
    // mode-0700 temporary folder), where the fixture is out of its reach.
    const QString good = dir.filePath(u"good.csv"_s);
    ASSERT_TRUE(write_export(good));

    // One observation per line, so that one comparison shows all that differs.
    const std::optional<QByteArray> seen = testing_support::run_without_root([&]() -> QByteArray {
        RunOutcome outcome = analyze_export(good);
        const int first = outcome.state.LAST_ERROR;
        const bool first_filled = outcome.controls_analysed;
        outcome = analyze_export(path);
        const RunState &state = outcome.state;
        const PaneTexts panes = pane_texts(outcome);
        const QString box = outcome.read_failure ? read_failure_text(*outcome.read_failure) : u"(no box)"_s;
        const QStringList observed = {QString::number(first),
                                      QString::number(first_filled),
                                      QString::number(state.LAST_ERROR),
                                      panes.samples,
                                      panes.qc,
                                      QString::number(outcome.controls_analysed),
                                      u"Открытие файла: "_s + box,
                                      QString::number(state.d_fam.size() + state.total_sample_dict.size())};
        return observed.join(u"\n--\n"_s).toUtf8();
    });
    // Open again whatever the case closed, so that the folder can be removed.
    ::chmod(QFile::encodeName(dir.filePath(u"runs"_s)).constData(), 0755);
    ASSERT_TRUE(seen.has_value());
    const QStringList expected = {QString::number(SUCCESS),
                                  QString::number(true),
                                  QString::number(NOT_YET_ANALYZED),
                                  loaded(path),
                                  QString(),
                                  QString::number(false),
                                  u"Открытие файла: "_s + GetParam().box_text,
                                  u"0"_s};
    EXPECT_EQ(QString::fromUtf8(*seen), expected.join(u"\n--\n"_s));
}

INSTANTIATE_TEST_SUITE_P(Failures, VanishedFile,
                         testing::Values(
                             // The file was deleted after the dialog returned its name.
                             VanishCase{"file_deleted",
                                        [](const QDir &dir) {
                                            const QString path = dir.filePath(u"run.csv"_s);
                                            write_export(path);
                                            QFile::remove(path);
                                            return path;
                                        },
                                        u"Ошибка ввода/вывода (2): No such file or directory"_s},
                             // Its whole folder was deleted.
                             VanishCase{"folder_deleted",
                                        [](const QDir &dir) {
                                            dir.mkdir(u"runs"_s);
                                            const QString path = dir.filePath(u"runs/run.csv"_s);
                                            write_export(path);
                                            QDir(dir.filePath(u"runs"_s)).removeRecursively();
                                            return path;
                                        },
                                        u"Ошибка ввода/вывода (2): No such file or directory"_s},
                             // The folder was replaced by a file of the same name.
                             VanishCase{"folder_became_a_file",
                                        [](const QDir &dir) {
                                            dir.mkdir(u"runs"_s);
                                            const QString path = dir.filePath(u"runs/run.csv"_s);
                                            write_export(path);
                                            QDir(dir.filePath(u"runs"_s)).removeRecursively();
                                            write_export(dir.filePath(u"runs"_s));
                                            return path;
                                        },
                                        u"Ошибка ввода/вывода (20): Not a directory"_s},
                             // A link to an export that was deleted.
                             VanishCase{"link_target_deleted",
                                        [](const QDir &dir) {
                                            const QString target = dir.filePath(u"run.csv"_s);
                                            write_export(target);
                                            QFile::link(target, dir.filePath(u"link.csv"_s));
                                            QFile::remove(target);
                                            return dir.filePath(u"link.csv"_s);
                                        },
                                        u"Ошибка ввода/вывода (2): No such file or directory"_s},
                             // Two links that point at each other.
                             VanishCase{"link_loop",
                                        [](const QDir &dir) {
                                            QFile::link(dir.filePath(u"b.csv"_s), dir.filePath(u"a.csv"_s));
                                            QFile::link(dir.filePath(u"a.csv"_s), dir.filePath(u"b.csv"_s));
                                            return dir.filePath(u"a.csv"_s);
                                        },
                                        u"Ошибка ввода/вывода (40): Too many levels of symbolic links"_s},
                             // The folder lost its search permission: the file is there, but
                             // cannot be reached.
                             VanishCase{"folder_closed",
                                        [](const QDir &dir) {
                                            dir.mkdir(u"runs"_s);
                                            const QString path = dir.filePath(u"runs/run.csv"_s);
                                            write_export(path);
                                            ::chmod(QFile::encodeName(dir.filePath(u"runs"_s)).constData(),
                                                    0);
                                            return path;
                                        },
                                        u"Ошибка ввода/вывода (13): Permission denied"_s}),
                         [](const testing::TestParamInfo<VanishCase> &row) {
                             return std::string(row.param.name);
                         });

} // namespace
