// viloris-cli over a planted history (tests/planted_history.h): analyze
// --archive says what the history shows, trend draws a control's chart,
// baseline shows and sets what the rules are judged against.
#include "planted_history.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using namespace viloris::testing_support;

namespace {

struct CliRun {
    int status = -1;
    QByteArray out;
    QString err;
};

class CliHistory : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home_ = new QTemporaryDir;
        QStringList args = {u"archive"_s, u"--archive"_s, archive(), u"import"_s};
        for (int run = 1; run <= PLANTED_RUNS; ++run) {
            const QString path = home_->filePath(planted_export_name(run));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(planted_export(run));
            args.append(path);
        }
        const CliRun imported = run(args);
        ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete home_;
        home_ = nullptr;
    }

    static QString archive() { return home_->filePath(u"a.sqlite"_s); }
    static QString path(const QString &name) { return home_->filePath(name); }

    static CliRun run(const QStringList &args)
    {
        QProcess process;
        process.setProgram(QStringLiteral(VILORIS_CLI_PATH));
        process.setArguments(args);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home_->path());
        env.insert(u"XDG_DATA_HOME"_s, home_->filePath(u"data"_s));
        process.setProcessEnvironment(env);
        process.start();
        EXPECT_TRUE(process.waitForFinished(120000))
            << process.errorString().toStdString() << " (error " << int(process.error()) << ')';
        return {process.exitCode(), process.readAllStandardOutput(),
                QString::fromUtf8(process.readAllStandardError())};
    }

    static CliRun trend(QStringList more)
    {
        return run(QStringList{u"trend"_s, u"--archive"_s, archive(), u"--target"_s, u"CYP2C19*2"_s,
                               u"--control"_s, u"PKO-1"_s, u"--metric"_s, u"fam-cq"_s} +
                   more);
    }

    static QTemporaryDir *home_;
};

QTemporaryDir *CliHistory::home_ = nullptr;

TEST_F(CliHistory, AnalyzeSaysWhatTheHistoryShows)
{
    // Run 55 again: its own first record is no earlier run, run 12 is.
    const CliRun json = run({u"analyze"_s, u"--archive"_s, archive(), u"--json"_s, path(u"run-55.txt"_s)});
    EXPECT_EQ(json.status, 0) << json.err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(json.out).object();
    EXPECT_EQ(object.keys().size(), 13);
    const QJsonObject history = object.value(u"history"_s).toObject();
    const QJsonArray identity = history.value(u"identity"_s).toArray();
    ASSERT_EQ(identity.size(), 1);
    EXPECT_EQ(identity[0][u"sample"_s].toString(), u"Пациент 07"_s);
    EXPECT_EQ(identity[0][u"target"_s].toString(), u"CYP2C19*2"_s);
    EXPECT_EQ(identity[0][u"call"_s].toString(), u"*1/*2(GA)"_s);
    EXPECT_EQ(identity[0][u"earlier_call"_s].toString(), u"*1/*1(GG)"_s);
    EXPECT_EQ(identity[0][u"earlier_run"_s].toString(), u"12"_s);
    EXPECT_EQ(identity[0][u"earlier_file"_s].toString(), u"run-12.txt"_s);
    EXPECT_TRUE(history.value(u"controls"_s).toArray().isEmpty());
    EXPECT_EQ(history.value(u"texts"_s).toArray().size(), 1);

    // Run 30 in words, on standard error; standard output as always.
    const CliRun text = run({u"analyze"_s, u"--archive"_s, archive(), path(u"run-30.txt"_s)});
    const CliRun plain = run({u"analyze"_s, path(u"run-30.txt"_s)});
    EXPECT_EQ(text.out, plain.out);
    EXPECT_EQ(text.status, plain.status);
    EXPECT_EQ(text.err, path(u"run-30.txt"_s) +
                            u": Контроль качества по сериям, правило 1-3s: CYP2C19*2, PKO-1, FAM, Cq — PKO-1 "
                            u"25,577 (+3,5 SD, этот анализ).\n"_s);
}

TEST_F(CliHistory, TrendWritesTheChartAsCsvOrImages)
{
    const CliRun csv = trend({});
    ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
    const QStringList rows = QString::fromUtf8(csv.out).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), PLANTED_RUNS + 1);
    EXPECT_EQ(rows[0], u"run,recorded_at,export,accepted,value,z,mean,sd,rules"_s);
    EXPECT_TRUE(rows[30].startsWith(u"30,"_s));
    EXPECT_TRUE(rows[30].endsWith(u",1-2s 1-3s"_s)) << rows[30].toStdString();
    EXPECT_TRUE(rows[50].endsWith(u",1-2s R-4s"_s)) << rows[50].toStdString();
    EXPECT_TRUE(rows[31].endsWith(u','));
    // The bytes of the window's "Сохранить CSV…" (tests/ui/trend_window_test),
    // UTF-8 after a byte-order mark, on standard output as in a file.
    EXPECT_TRUE(csv.out.startsWith("\xEF\xBB\xBFrun,recorded_at,"));
    const CliRun to_file = trend({u"--format"_s, u"csv"_s, u"--out"_s, path(u"chart.csv"_s)});
    EXPECT_EQ(to_file.status, 0) << to_file.err.toStdString();
    EXPECT_TRUE(to_file.out.isEmpty());
    QFile chart_file(path(u"chart.csv"_s));
    ASSERT_TRUE(chart_file.open(QIODevice::ReadOnly));
    EXPECT_EQ(chart_file.readAll(), csv.out);

    const struct {
        const char *name;
        QByteArray start;
    } images[] = {{"chart.png", "\x89PNG"}, {"chart.svg", "<?xml"}, {"chart.pdf", "%PDF"}};
    for (const auto &image : images) {
        const QString file = path(QString::fromUtf8(image.name));
        const CliRun written = trend({u"--out"_s, file});
        EXPECT_EQ(written.status, 0) << written.err.toStdString();
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << image.name;
        EXPECT_TRUE(saved.readAll().startsWith(image.start)) << image.name;
    }
    const CliRun svg = trend({u"--format"_s, u"svg"_s, u"--out"_s, path(u"chart-as.data"_s)});
    EXPECT_EQ(svg.status, 0);

    const struct {
        const char *name;
        QStringList args;
        QString err;
    } refused[] = {
        {"image_without_file",
         {u"--format"_s, u"png"_s},
         u"viloris-cli: для изображения нужен --out ФАЙЛ\n"_s},
        {"unknown_format", {u"--format"_s, u"gif"_s}, u"viloris-cli: --format — png, svg, pdf или csv\n"_s},
        {"option_of_baseline",
         {u"--mean"_s, u"1"_s},
         u"viloris-cli: параметр «--mean» не относится к команде trend\n"
         u"использование: viloris-cli trend [--archive URL] --target МИШЕНЬ --control КОНТРОЛЬ --metric "
         u"ПОКАЗАТЕЛЬ [--from ГГГГ-ММ-ДД] [--to ГГГГ-ММ-ДД] [--format png|svg|pdf|csv] [--out ФАЙЛ]\n"
         u"КОНТРОЛЬ: PKO-1, PKO-2, PKO-3, NTC; ПОКАЗАТЕЛЬ: fam-rfu, hex-rfu, fam-cq, hex-cq, ratio\n"_s},
    };
    for (const auto &row : refused) {
        const CliRun failed = trend(row.args);
        EXPECT_EQ(failed.status, 2) << row.name;
        EXPECT_EQ(failed.err, row.err) << row.name;
        EXPECT_TRUE(failed.out.isEmpty()) << row.name;
    }
    const CliRun metric = run({u"trend"_s, u"--archive"_s, archive(), u"--target"_s, u"CYP2C19*2"_s,
                               u"--control"_s, u"PKO-1"_s, u"--metric"_s, u"cq"_s});
    EXPECT_EQ(metric.status, 2);
    EXPECT_TRUE(metric.err.startsWith(u"viloris-cli: неизвестный показатель «cq»\n"_s));
    // The display name names the target as well as its key.
    const CliRun display = run({u"trend"_s, u"--archive"_s, archive(), u"--target"_s, u"SLCO1B1 T521C"_s,
                                u"--control"_s, u"NTC"_s, u"--metric"_s, u"hex-rfu"_s});
    EXPECT_EQ(display.status, 0) << display.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(display.out).count(u"\r\n"_s), PLANTED_RUNS + 1);
}

TEST_F(CliHistory, BaselineShowsAndSetsWhatTheRulesUse)
{
    const auto baseline = [&](QStringList more) {
        return run(QStringList{u"baseline"_s, u"--archive"_s, archive(), u"--target"_s, u"CYP2C19*2"_s,
                               u"--control"_s, u"PKO-3"_s, u"--metric"_s, u"fam-rfu"_s} +
                   more);
    };
    EXPECT_EQ(QString::fromUtf8(baseline({}).out),
              u"first-runs values=20 mean=1500 sd=41.03913408340616 (правила применяются)\n"_s);
    const CliRun entered = baseline({u"--mean"_s, u"1490"_s, u"--sd"_s, u"12.5"_s});
    EXPECT_EQ(entered.status, 0) << entered.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(entered.out), u"entered mean=1490 sd=12.5 (правила применяются)\n"_s);
    const CliRun bad = baseline({u"--mean"_s, u"1490"_s, u"--sd"_s, u"-1"_s});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(
        bad.err,
        u"Среднее и стандартное отклонение должны быть числами, а стандартное отклонение — больше нуля.\n"_s);
    const CliRun both = baseline({u"--first-runs"_s, u"--mean"_s, u"1"_s, u"--sd"_s, u"1"_s});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(QString::fromUtf8(baseline({}).out), u"entered mean=1490 sd=12.5 (правила применяются)\n"_s);
    EXPECT_EQ(QString::fromUtf8(baseline({u"--first-runs"_s}).out),
              u"first-runs values=20 mean=1500 sd=41.03913408340616 (правила применяются)\n"_s);
}

} // namespace
