#include "archive/archive_location.h"
#include "archive/control_history.h"
#include "archive/reanalysis.h"
#include "archive/run_archive.h"
#include "archive_engines.h"
#include "archive_fixtures.h"
#include "genotyping/call_explanation.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;
using namespace viloris::testing_support;

namespace {

// The test's own copies of the texts it expects.
const QString kNewer =
    u"Архив создан более новой версией программы (схема 8); эта версия знает схему 7. Архив не изменён."_s;

struct TempArchive {
    QTemporaryDir dir;
    QString path = dir.filePath(u"archive.sqlite"_s);

    RunArchive open() const
    {
        Result<RunArchive> archive = RunArchive::open(path);
        EXPECT_TRUE(archive.has_value()) << (archive ? "" : archive.error().text.toStdString());
        return std::move(*archive);
    }
};

// What the archive must hold for an outcome, built from the analysis' own
// explanation rather than through the archive's code.
QList<StoredWell> expected_wells(const RunOutcome &outcome)
{
    QList<StoredWell> wells;
    for (const auto &[well, e] : explain_calls(outcome.state)) {
        wells.append({well, e.target, e.sample, e.signal.fam_rfu, e.signal.hex_rfu, e.signal.fam_cq,
                      e.signal.hex_cq, call_text(e.call, e.target),
                      e.deciding_rule ? rule_id(*e.deciding_rule) : QString(), e.call});
    }
    return wells;
}

using RoundTrip = EngineCase<const char *>;

TEST_P(RoundTrip, ShowGivesBackWhatWasAnalysed)
{
    RunArchive archive = site.open();
    const QString path = fixture(QString::fromUtf8(row()));
    const RunOutcome outcome = analyze_export(path);
    const Result<qint64> id = archive.record_run(outcome, fixed_context());
    ASSERT_TRUE(id.has_value()) << id.error().text.toStdString();
    EXPECT_EQ(*id, 1);

    const Result<StoredRun> run = archive.run(*id);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->wells, expected_wells(outcome));
    EXPECT_EQ(run->summary.last_error, outcome.state.LAST_ERROR);
    QList<StoredTarget> targets;
    for (const auto &[target, status] : outcome.state.target_results_success_dict)
        targets.append({target, status});
    EXPECT_EQ(run->targets, targets);
    EXPECT_EQ(run->export_bytes, file_bytes(path));
    EXPECT_EQ(
        run->export_sha256,
        QString::fromLatin1(QCryptographicHash::hash(file_bytes(path), QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(run->export_path, path);
    EXPECT_EQ(run->summary.export_name, QString::fromUtf8(row()));
    EXPECT_EQ(run->summary.recorded_at, u"2026-12-15T09:30:00.000Z"_s);
    EXPECT_EQ(run->summary.workstation, u"lab-pc-1"_s);
    EXPECT_EQ(run->summary.os_user, u"ivanova"_s);
    EXPECT_EQ(run->program_version, u"1.0"_s);
    // The instrument program the export's header line names.
    const QString file = QString::fromUtf8(row());
    const QString instrument = file.startsWith(u"abi7500"_s)    ? u"Applied Biosystems 7500"_s
                               : file.startsWith(u"cfx96_ru"_s) ? u"Bio-Rad CFX96 (русский)"_s
                                                                : u"Bio-Rad CFX96 (English)"_s;
    EXPECT_EQ(run->summary.instrument, instrument);
    EXPECT_TRUE(run->previous_hash.isEmpty());
    EXPECT_EQ(run->record_hash.size(), 64);

    const Result<ChainReport> chain = archive.verify_chain();
    ASSERT_TRUE(chain.has_value());
    EXPECT_EQ(chain->records, 1);
    EXPECT_TRUE(chain->whole());
    const Result<ReanalysisReport> again = reanalyse_archive(archive);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->all_good());
    EXPECT_EQ(again->runs_checked, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Exports, RoundTrip,
    testing::Combine(kEngines,
                     testing::Values("cli_passing.txt",        // every control and sample called
                                     "abi7500_run.csv",        // the 7500's comma export
                                     "cfx96_ru_cp1251.txt",    // Russian CFX96 in Windows-1251
                                     "cli_failing.txt",        // QC failed: the calls are kept all the same
                                     "cli_reader_stops.txt")), // no calls: a run without wells
    [](const testing::TestParamInfo<RoundTrip::ParamType> &param_info) {
        std::string name = engine_name(std::get<0>(param_info.param)) + "_" + std::get<1>(param_info.param);
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

using RunArchiveOnEngine = OnEngine;

// The record hash the archive holds for the baseline at chain number 2.
QString chain_hash_of_baseline(const ArchiveSite &site)
{
    RunArchive archive = site.open();
    // holds() is what is tested; the hash is read back through verify's
    // own walk: a whole chain's link 3 points to it.
    const StoredRun third = archive.run(3).value();
    return third.previous_hash;
}

TEST_P(RunArchiveOnEngine, RefusesAnOutcomeWithoutExportBytes)
{
    RunArchive archive = site.open();
    const RunOutcome unreadable = analyze_export(site.dir.filePath(u"missing.txt"_s));
    const Result<qint64> id = archive.record_run(unreadable, fixed_context());
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error().text, u"Анализ не прочитал файл выгрузки: записывать нечего."_s);
    EXPECT_TRUE(archive.list_runs()->isEmpty());
}

TEST_P(RunArchiveOnEngine, QueriesFilterByDateTargetAndSample)
{
    RunArchive archive = site.open();
    RecordContext context = fixed_context();
    context.recorded_at = QDateTime(QDate(2026, 3, 1), QTime(23, 59), Qt::UTC);
    ASSERT_TRUE(archive.record_run(analyze_export(fixture(u"cli_passing.txt"_s)), context));
    context.recorded_at = QDateTime(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC);
    ASSERT_TRUE(archive.record_run(analyze_export(fixture(u"abi7500_run.csv"_s)), context));

    const auto ids = [&](const RunFilter &filter) {
        QList<qint64> found;
        const QList<RunSummary> runs = archive.list_runs(filter).value();
        for (const RunSummary &run : runs)
            found.append(run.id);
        return found;
    };
    EXPECT_EQ(ids({}), (QList<qint64>{1, 2}));
    EXPECT_EQ(ids({QDate(2026, 3, 2), {}, {}, {}}), QList<qint64>{2});
    EXPECT_EQ(ids({{}, QDate(2026, 3, 1), {}, {}}), QList<qint64>{1}); // the last minute of the day counts
    EXPECT_EQ(ids({{}, {}, u"SLCO1B1T521C"_s, {}}), QList<qint64>{1});
    EXPECT_EQ(ids({{}, {}, {}, u"Иванов И.И."_s}), QList<qint64>{1});
    EXPECT_EQ(ids({{}, {}, {}, u"иванов и.и."_s}), QList<qint64>{}); // exact, not case-folded
    EXPECT_EQ(ids({{}, {}, {}, u"PKO-1"_s}), (QList<qint64>{1, 2}));

    const QList<SampleCall> history = archive.sample_history(u"Иванов И.И."_s).value();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].run_id, 1);
    EXPECT_EQ(history[0].target, u"CYP2C19*2"_s);
    EXPECT_EQ(history[0].well, u"A09"_s);
    EXPECT_EQ(history[0].call, u"*1/*1(GG)"_s);
    EXPECT_EQ(history[0].export_name, u"cli_passing.txt"_s);
    EXPECT_EQ(history[1].target, u"SLCO1B1T521C"_s);
    EXPECT_EQ(history[1].call, u"TC"_s);

    const Result<StoredRun> none = archive.run(7);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().text, u"В архиве нет анализа № 7."_s);
}

TEST_P(RunArchiveOnEngine, ProtocolsJoinTheChainAndTheirFilesAreChecked)
{
    RunArchive archive = site.open();
    const qint64 run = record_fixture(archive, u"cli_passing.txt"_s);
    const QString pdf = site.dir.filePath(u"all.pdf"_s);
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 protocol");
    }
    const ProtocolRecord protocol{ProtocolKind::AllSamples, pdf, u"Иванова А.А."_s, u"15.12.2026"_s,
                                  file_sha256(pdf).value()};
    const Result<qint64> id = archive.record_protocol(run, protocol, fixed_context());
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, 2);
    const QList<StoredProtocol> stored = archive.protocols_of_run(run).value();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].protocol.operator_name, u"Иванова А.А."_s);
    EXPECT_EQ(stored[0].previous_hash, archive.run(run)->record_hash);
    EXPECT_EQ(protocol_file_matches(stored[0].protocol), Result<bool>(true));
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(" changed");
    }
    EXPECT_EQ(protocol_file_matches(stored[0].protocol), Result<bool>(false));

    const Result<qint64> orphan = archive.record_protocol(9, protocol, fixed_context());
    ASSERT_FALSE(orphan.has_value());
    EXPECT_EQ(orphan.error().text, u"В архиве нет анализа № 9."_s);
    // The next run links to the protocol, the chain's last record.
    const qint64 next = record_fixture(archive, u"abi7500_run.csv"_s);
    EXPECT_EQ(next, 3);
    EXPECT_EQ(archive.run(next)->previous_hash, stored[0].record_hash);
    EXPECT_TRUE(archive.verify_chain()->whole());
}

// A baseline a laboratory sets switches the controls' rules on and off:
// it is a link of the chain like any record, stamped, and a changed one is
// named. On PostgreSQL a baseline put in by hand outside the chain is
// refused by the server.
TEST_P(RunArchiveOnEngine, ABaselineIsALinkOfTheChain)
{
    RunArchive archive = site.open();
    ASSERT_EQ(record_fixture(archive, u"cli_passing.txt"_s), 1);
    BaselineChoice entered;
    entered.source = BaselineSource::Entered;
    entered.mean = 31.5;
    entered.sd = 0.4;
    ASSERT_TRUE(set_baseline_choice(archive, u"F5G1601A"_s, u"PKO-1"_s, ControlMetric::FamCq, entered,
                                    fixed_context())
                    .has_value());
    EXPECT_EQ(record_fixture(archive, u"abi7500_run.csv"_s), 3) << "the baseline took number 2";
    ChainReport chain = archive.verify_chain().value();
    EXPECT_EQ(chain.records, 3);
    EXPECT_TRUE(chain.whole());
    EXPECT_EQ(archive.head()->id, 3);
    EXPECT_TRUE(archive.holds({2, chain_hash_of_baseline(site)}).value());

    site.tamper({u"UPDATE control_baselines SET mean = 99 WHERE chain_id = 2"_s});
    chain = archive.verify_chain().value();
    ASSERT_EQ(chain.breaks.size(), 1);
    EXPECT_EQ(chain.breaks[0].table, ChainTable::Baselines);
    EXPECT_EQ(chain.breaks[0].record_id, 2);
    EXPECT_EQ(chain.breaks[0].text,
              u"запись 2 (базовые значения) изменена: её хеш не сходится с её полями"_s);

    if (site.engine == Engine::Postgresql) {
        QString why;
        EXPECT_FALSE(site.server->sql(
            u"INSERT INTO control_baselines (id, target, control, metric, source, mean, sd, set_at, "
            u"workstation, os_user) VALUES (9, 'F5G1601A', 'PKO-1', 'fam-cq', 'entered', 0, 100, "
            u"'2026-01-01T00:00:00.000Z', 'lab', 'ivanova')"_s,
            why, site.database));
        EXPECT_TRUE(why.contains(u"не продолжает цепочку"_s)) << why.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RunArchiveOnEngine, kEngines, engine_test_name);

// Tampering with the archive by raw SQL: every record it touched is named,
// and every number it took out of the sequence.
struct Tampering {
    const char *name;
    QStringList statements;
    QList<ChainBreak> breaks;
    QList<ChainGap> gaps;
    qint64 records; // what the walk reads afterwards
};

using ChainTampering = EngineCase<Tampering>;

TEST_P(ChainTampering, NamesEveryRecordItTouched)
{
    {
        RunArchive archive = site.open();
        record_fixture(archive, u"cli_passing.txt"_s); // 1
        record_fixture(archive, u"abi7500_run.csv"_s); // 2
        ASSERT_TRUE(archive.record_protocol(
            1, {ProtocolKind::PerSample, u"/p.pdf"_s, u"Иванова"_s, u"15.12.2026"_s, u"00"_s},
            fixed_context()));                             // 3
        record_fixture(archive, u"cli_failing.txt"_s);     // 4
        record_fixture(archive, u"cfx96_ru_cp1251.txt"_s); // 5
        EXPECT_TRUE(archive.verify_chain()->whole());
    }
    site.tamper(row().statements);
    RunArchive archive = site.open();
    const Result<ChainReport> chain = archive.verify_chain();
    ASSERT_TRUE(chain.has_value()) << chain.error().text.toStdString();
    EXPECT_EQ(chain->breaks, row().breaks);
    EXPECT_EQ(chain->gaps, row().gaps);
    EXPECT_EQ(chain->records, row().records);
    EXPECT_EQ(chain->whole(), row().breaks.isEmpty() && row().gaps.isEmpty());
}

const QString kChanged = u"запись %1 (%2) изменена: её хеш не сходится с её полями"_s;
const QString kLink =
    u"запись %1 (%2): ссылка на предыдущую запись не сходится — запись перед ней удалена, изменена или переставлена"_s;

ChainBreak run_changed(qint64 id)
{
    return {ChainTable::Runs, id, kChanged.arg(id).arg(u"анализ"_s)};
}
ChainBreak protocol_changed(qint64 id)
{
    return {ChainTable::Protocols, id, kChanged.arg(id).arg(u"протокол"_s)};
}
ChainBreak run_link_broken(qint64 id)
{
    return {ChainTable::Runs, id, kLink.arg(id).arg(u"анализ"_s)};
}
ChainBreak protocol_link_broken(qint64 id)
{
    return {ChainTable::Protocols, id, kLink.arg(id).arg(u"протокол"_s)};
}

QStringList delete_run(int id)
{
    return {u"DELETE FROM wells WHERE run_id = %1"_s.arg(id),
            u"DELETE FROM run_targets WHERE run_id = %1"_s.arg(id),
            u"DELETE FROM run_interpretations WHERE run_id = %1"_s.arg(id),
            u"DELETE FROM runs WHERE id = %1"_s.arg(id)};
}

QStringList swap_runs(int a, int b)
{
    QStringList statements;
    for (const QString &table : {u"runs"_s}) {
        statements << u"UPDATE %1 SET id = -1 WHERE id = %2"_s.arg(table).arg(a)
                   << u"UPDATE %1 SET id = %2 WHERE id = %3"_s.arg(table).arg(a).arg(b)
                   << u"UPDATE %1 SET id = %2 WHERE id = -1"_s.arg(table).arg(b);
    }
    for (const QString &table : {u"wells"_s, u"run_targets"_s}) {
        statements << u"UPDATE %1 SET run_id = -1 WHERE run_id = %2"_s.arg(table).arg(a)
                   << u"UPDATE %1 SET run_id = %2 WHERE run_id = %3"_s.arg(table).arg(a).arg(b)
                   << u"UPDATE %1 SET run_id = %2 WHERE run_id = -1"_s.arg(table).arg(b);
    }
    return statements;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChainTampering,
    testing::Combine(
        kEngines,
        testing::Values(
            // A stored call changed: the run's own hash covers its wells.
            Tampering{"call",
                      {u"UPDATE wells SET call_text = 'TT' WHERE run_id = 2 AND walk_order = 0"_s},
                      {run_changed(2)},
                      {},
                      5},
            // A reading changed by a hair.
            Tampering{"rfu",
                      {u"UPDATE wells SET fam_rfu = fam_rfu + 0.001 WHERE run_id = 4 AND walk_order = 3"_s},
                      {run_changed(4)},
                      {},
                      5},
            // A well's row removed.
            Tampering{"well_deleted",
                      {u"DELETE FROM wells WHERE run_id = 1 AND walk_order = 5"_s},
                      {run_changed(1)},
                      {},
                      5},
            // The verdict rewritten.
            Tampering{
                "last_error", {u"UPDATE runs SET last_error = 0 WHERE id = 4"_s}, {run_changed(4)}, {}, 5},
            // The export's bytes replaced.
            Tampering{"bytes",
                      {u"UPDATE runs SET export_bytes = CAST('x' AS %BLOB%) WHERE id = 5"_s},
                      {run_changed(5)},
                      {},
                      5},
            // A protocol's operator changed.
            Tampering{"protocol",
                      {u"UPDATE protocols SET operator_name = 'Петров' WHERE id = 3"_s},
                      {protocol_changed(3)},
                      {},
                      5},
            // Three records altered, the first, a protocol and the last:
            // each is named, not only the first.
            Tampering{"several",
                      {u"UPDATE wells SET call_text = 'CC' WHERE run_id = 1 AND walk_order = 2"_s,
                       u"UPDATE protocols SET study_date = '16.12.2026' WHERE id = 3"_s,
                       u"UPDATE runs SET os_user = 'petrov' WHERE id = 5"_s},
                      {run_changed(1), protocol_changed(3), run_changed(5)},
                      {},
                      5},
            // A run deleted whole: its number is missing, and the record
            // after it no longer links.
            Tampering{"run_deleted",
                      delete_run(2),
                      {protocol_link_broken(3)},
                      {{2, 2, u"номера 2 нет ни у одной записи (между записями 1 и 3): запись удалена"_s}},
                      4},
            // A protocol deleted.
            Tampering{"protocol_deleted",
                      {u"DELETE FROM protocols WHERE id = 3"_s},
                      {run_link_broken(4)},
                      {{3, 3, u"номера 3 нет ни у одной записи (между записями 2 и 4): запись удалена"_s}},
                      4},
            // Two records in a row deleted: one gap of two numbers.
            Tampering{"two_deleted",
                      delete_run(2) << u"DELETE FROM protocols WHERE id = 3"_s,
                      {run_link_broken(4)},
                      {{2, 3, u"номеров 2–3 нет ни у одной записи (между записями 1 и 4): записи удалены"_s}},
                      3},
            // The first record deleted: no gap (nothing before it), but
            // the new first record links to something.
            Tampering{"first_deleted", delete_run(1), {run_link_broken(2)}, {}, 4},
            // Two runs swapped in order, with their wells: both are
            // changed (the id is in the hash) and both link wrongly.
            Tampering{"swapped",
                      swap_runs(4, 5),
                      {run_changed(4), run_link_broken(4), run_changed(5), run_link_broken(5)},
                      {},
                      5},
            // A protocol put in under a number a run holds.
            Tampering{
                "number_twice",
                {u"INSERT INTO protocols (id, run_id, kind, path, operator_name, study_date, pdf_sha256, "
                 u"recorded_at, previous_hash, record_hash) SELECT 2, run_id, kind, path, operator_name, "
                 u"study_date, pdf_sha256, recorded_at, previous_hash, record_hash FROM protocols "
                 u"WHERE id = 3"_s},
                {protocol_changed(2),
                 protocol_link_broken(2),
                 {ChainTable::Runs, 2,
                  u"запись 2 (анализ): этот номер уже есть у другой записи — запись добавлена не программой"_s},
                 run_link_broken(2)},
                {},
                6},
            // The newest records deleted: nothing points to them and no
            // number is missing before the last, so the chain alone cannot
            // see it; a head kept outside the file is what finds it.
            Tampering{"newest_deleted", delete_run(5) << delete_run(4), {}, {}, 3})),
    [](const testing::TestParamInfo<ChainTampering::ParamType> &param_info) {
        return engine_name(std::get<0>(param_info.param)) + "_" + std::get<1>(param_info.param).name;
    });

using Reanalysis = OnEngine;

TEST_P(Reanalysis, ListsACallThisVersionWouldMakeOtherwise)
{
    // An archive written by a version that called one well otherwise: the
    // recorded analysis saw another FAM reading in B03 than the export
    // holds. Its chain is whole; only the new analysis differs.
    RunArchive archive = site.open();
    RunOutcome outcome = analyze_export(fixture(u"cli_passing.txt"_s));
    outcome.state.d_fam.at(u"B03"_s).first().rfu = 2400.0; // S-04 now reads as an allele-1 homozygote
    outcome.explanations = explain_calls(outcome.state);   // as that version called it
    ASSERT_TRUE(archive.record_run(outcome, fixed_context()));
    record_fixture(archive, u"abi7500_run.csv"_s);

    const Result<ReanalysisReport> report = reanalyse_archive(archive);
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->chain.whole());
    EXPECT_EQ(report->runs_checked, 2);
    EXPECT_TRUE(report->status_changes.isEmpty());
    EXPECT_EQ(report->call_changes,
              (QList<CallChange>{{1, u"B03"_s, u"CYP2C19*2"_s, u"*1/*1(GG)"_s, u"\u041D/\u041E"_s}}));
    EXPECT_FALSE(report->all_good());
}

TEST_P(Reanalysis, ATamperedCallBreaksTheChainAndIsListed)
{
    // Changing a stored call by hand is no upgrade: the chain says the record
    // was changed, and the call is listed against what the export gives.
    {
        RunArchive archive = site.open();
        record_fixture(archive, u"cli_passing.txt"_s);
    }
    site.tamper({u"UPDATE wells SET call_text = 'CC', call_code = 2 WHERE run_id = 1 AND well = 'A10'"_s});
    RunArchive archive = site.open();
    const Result<ReanalysisReport> report = reanalyse_archive(archive);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->chain.breaks,
              (QList<ChainBreak>{
                  {ChainTable::Runs, 1, u"запись 1 (анализ) изменена: её хеш не сходится с её полями"_s}}));
    EXPECT_EQ(report->call_changes, (QList<CallChange>{{1, u"A10"_s, u"SLCO1B1T521C"_s, u"CC"_s, u"TC"_s}}));
}

TEST_P(Reanalysis, ListsAChangedVerdictAndTargetStatus)
{
    {
        RunArchive archive = site.open();
        record_fixture(archive, u"cli_failing.txt"_s);
    }
    site.tamper({u"UPDATE runs SET last_error = 0 WHERE id = 1"_s,
                 u"UPDATE run_targets SET status = 0 WHERE run_id = 1"_s});
    RunArchive archive = site.open();
    const ReanalysisReport report = reanalyse_archive(archive).value();
    ASSERT_FALSE(report.status_changes.isEmpty());
    EXPECT_EQ(report.status_changes.first(), (StatusChange{1, u"LAST_ERROR"_s, 0, 46}));
}

INSTANTIATE_TEST_SUITE_P(Engines, Reanalysis, kEngines, engine_test_name);

// Sample names that would break string-built SQL or a text column, stored
// and read back exactly.
RunOutcome with_sample_in_b04(const QString &sample)
{
    RunOutcome outcome = analyze_export(fixture(u"cli_passing.txt"_s));
    for (ChannelReading &reading : outcome.state.d_fam.at(u"B04"_s))
        reading.sample = sample;
    for (ChannelReading &reading : outcome.state.d_hex.at(u"B04"_s))
        reading.sample = sample;
    outcome.explanations = explain_calls(outcome.state);
    return outcome;
}

using SampleNames = EngineCase<QString>;

TEST_P(SampleNames, AreStoredAndFoundExactly)
{
    RunArchive archive = site.open();
    const qint64 id = archive.record_run(with_sample_in_b04(row()), fixed_context()).value();

    const StoredRun run = archive.run(id).value();
    const auto found = std::find_if(run.wells.begin(), run.wells.end(),
                                    [](const StoredWell &well) { return well.well == u"B04"_s; });
    ASSERT_NE(found, run.wells.end());
    EXPECT_EQ(found->sample, row());
    const QList<SampleCall> history = archive.sample_history(row()).value();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].well, u"B04"_s);
    EXPECT_EQ(archive.list_runs({{}, {}, {}, row()})->size(), 1);
    EXPECT_TRUE(archive.verify_chain()->whole());
    EXPECT_EQ(archive.list_runs()->size(), 1); // the runs table is still there
}

INSTANTIATE_TEST_SUITE_P(
    Names, SampleNames,
    testing::Combine(kEngines,
                     testing::Values(u"O'Brien \"Jr\""_s,          // both quotes
                                     u"'); DROP TABLE runs; --"_s, // an injection attempt
                                     u"C:\\lab\\$1 \\x00"_s,       // backslashes, a placeholder
                                     QString(100 * 1024, u'Ж'),    // 100 K characters
                                     u"a;b:c"_s,                   // the canonical form's marks
                                     u""_s)));                     // empty, not NULL

// A NUL inside a name: SQLite stores it as it is; PostgreSQL's text cannot
// hold it and libpq would cut the name there, so the record is refused
// whole rather than stored with another name.
using NulInASampleName = OnEngine;

TEST_P(NulInASampleName, IsKeptOnSqliteAndRefusedOnPostgresql)
{
    const QString name(u"до\0после"_s);
    RunArchive archive = site.open();
    const Result<qint64> id = archive.record_run(with_sample_in_b04(name), fixed_context());
    if (GetParam() == Engine::Sqlite) {
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(archive.sample_history(name)->size(), 1);
        EXPECT_TRUE(archive.sample_history(u"до"_s)->isEmpty());
        return;
    }
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error().text,
              u"Анализ не записан: имя образца в лунке B04 содержит символ NUL, который архив "
              u"на PostgreSQL хранить не может. Исправьте имя в выгрузке и проанализируйте её "
              u"снова."_s);
    EXPECT_TRUE(archive.list_runs()->isEmpty());
    EXPECT_TRUE(archive.sample_history(u"до"_s)->isEmpty());
    // The next run is recorded as the chain's first.
    EXPECT_EQ(record_fixture(archive, u"cli_passing.txt"_s), 1);
    EXPECT_TRUE(archive.verify_chain()->whole());
}

INSTANTIATE_TEST_SUITE_P(Engines, NulInASampleName, kEngines, engine_test_name);

// Opening: what is refused, and that a refused file is left as it was.
TEST(OpeningAnArchive, ANewerSchemaIsRefusedAndTheFileUntouched)
{
    TempArchive temp;
    {
        RunArchive archive = temp.open();
        record_fixture(archive, u"cli_passing.txt"_s);
    }
    raw_sql(temp.path, {u"UPDATE schema_version SET version = 8"_s, u"PRAGMA wal_checkpoint(TRUNCATE)"_s});
    const QByteArray before = file_bytes(temp.path);
    const Result<RunArchive> archive = RunArchive::open(temp.path);
    ASSERT_FALSE(archive.has_value());
    EXPECT_EQ(archive.error().text, kNewer);
    EXPECT_EQ(file_bytes(temp.path), before);
}

TEST(OpeningAnArchive, AnOlderSchemaIsBroughtForward)
{
    // Version 0: the version table alone, what a new archive starts from.
    TempArchive temp;
    raw_sql(temp.path, {u"CREATE TABLE schema_version (version INTEGER NOT NULL)"_s,
                        u"INSERT INTO schema_version (version) VALUES (0)"_s});
    {
        RunArchive archive = temp.open();
        EXPECT_EQ(record_fixture(archive, u"cli_passing.txt"_s), 1);
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
    {
        database.setDatabaseName(temp.path);
        ASSERT_TRUE(database.open());
        QSqlQuery query(u"SELECT version FROM schema_version"_s, database);
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), ARCHIVE_SCHEMA_VERSION);
        EXPECT_FALSE(query.next()); // one row, updated in place
        database.close();
    }
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"check"_s);
}

TEST(OpeningAnArchive, ANewFileIsUserOnlyAndInWalMode)
{
    TempArchive temp;
    {
        RunArchive archive = temp.open();
    }
#ifndef _WIN32
    // On Windows the folder in the user's profile keeps others out; Qt does
    // not read Windows' access lists, so there is nothing to compare here.
    EXPECT_EQ(QFile::permissions(temp.path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser);
#endif
    // Byte 18 of the header: 2 for WAL.
    EXPECT_EQ(file_bytes(temp.path).at(18), 2);
}

struct Damage {
    const char *name;
    std::function<void(const QString &)> make;
    QString text; // %1: the path
    ErrorKind kind;
};

class DamagedArchive : public testing::TestWithParam<Damage> {};

// Opened as `archive verify` opens it, whole-file check first.
TEST_P(DamagedArchive, IsRefusedAndNeverReplaced)
{
    TempArchive temp;
    GetParam().make(temp.path);
    const QByteArray before = file_bytes(temp.path);
    ASSERT_FALSE(before.isEmpty());
    const Result<RunArchive> archive = RunArchive::open(temp.path, ArchiveUse::Verify);
    ASSERT_FALSE(archive.has_value());
    EXPECT_TRUE(archive.error().text.startsWith(GetParam().text.arg(temp.path)))
        << archive.error().text.toStdString();
    EXPECT_EQ(archive.error().kind, GetParam().kind);
    EXPECT_EQ(file_bytes(temp.path), before);
}

// Opened to record (no whole-file check, so that opening does not grow with
// the archive): the damage is found where the record meets it, said in the
// same words and of the same kind, and the record leaves the file as it was.
TEST_P(DamagedArchive, ARecordIntoItIsRefusedAndWritesNothing)
{
    TempArchive temp;
    GetParam().make(temp.path);
    const QByteArray before = file_bytes(temp.path);
    Result<RunArchive> archive = RunArchive::open(temp.path, ArchiveUse::Record);
    const Result<qint64> recorded =
        archive ? archive->record_run(analyze_export(fixture(u"cli_passing.txt"_s)), fixed_context())
                : Result<qint64>(tl::unexpected(archive.error()));
    ASSERT_FALSE(recorded.has_value()) << "recorded as run " << *recorded;
    EXPECT_TRUE(recorded.error().text.startsWith(GetParam().text.arg(temp.path)))
        << recorded.error().text.toStdString();
    EXPECT_EQ(recorded.error().kind, GetParam().kind);
    archive = tl::unexpected(Error{});
    EXPECT_EQ(file_bytes(temp.path), before);
}

// Opened only to look (no whole-file check), a damaged file is refused or
// read as far as it can be, and never written to.
TEST_P(DamagedArchive, OpenedToLookIsNeverWritten)
{
    TempArchive temp;
    GetParam().make(temp.path);
    const QByteArray before = file_bytes(temp.path);
    Result<RunArchive> archive = RunArchive::open(temp.path, ArchiveUse::Read);
    // Whatever the reads give (rows, or the engine's refusal), they leave
    // the file as it was.
    if (archive) {
        (void)archive->list_runs();
        (void)archive->sample_history(u"Patient 017"_s);
    }
    EXPECT_EQ(file_bytes(temp.path), before);
}

// The list says how many of a run's targets did not pass: a run that
// passed on some targets only is told from one that passed on all.
TEST(OpeningAnArchive, TheListCountsTheTargetsThatDidNotPass)
{
    TempArchive temp;
    RunArchive archive = RunArchive::open(temp.path).value();
    record_fixture(archive, u"cli_passing.txt"_s);
    record_fixture(archive, u"cli_partial.txt"_s);
    const QList<RunSummary> runs = archive.list_runs().value();
    ASSERT_EQ(runs.size(), 2);
    int not_passed_partial = 0;
    for (const auto &[target, status] :
         analyze_export(fixture(u"cli_partial.txt"_s)).state.target_results_success_dict)
        not_passed_partial += status != TARGET_SUCCESS ? 1 : 0;
    ASSERT_GT(not_passed_partial, 0) << "the fixture fails a target";
    EXPECT_EQ(runs[0].export_name, u"cli_passing.txt"_s);
    EXPECT_EQ(runs[0].targets_not_passed, 0);
    EXPECT_EQ(runs[1].export_name, u"cli_partial.txt"_s);
    EXPECT_EQ(runs[1].targets_not_passed, not_passed_partial);
}

// Looking at a sound archive gives what recording sees.
TEST(OpeningAnArchive, ToLookGivesTheSameRunsAndWritesNothing)
{
    TempArchive temp;
    {
        RunArchive archive = RunArchive::open(temp.path).value();
        record_fixture(archive, u"cli_passing.txt"_s);
        record_fixture(archive, u"abi7500_run.csv"_s);
    }
    raw_sql(temp.path, {u"PRAGMA wal_checkpoint(TRUNCATE)"_s});
    const QByteArray before = file_bytes(temp.path);
    const auto ids_and_files = [](const QList<RunSummary> &runs) {
        QStringList shown;
        for (const RunSummary &run : runs)
            shown.append(QString::number(run.id) + u' ' + run.export_name + u' ' +
                         run.instrument.value_or(u"-"_s));
        return shown;
    };
    const QList<RunSummary> recorded = RunArchive::open(temp.path).value().list_runs().value();
    raw_sql(temp.path, {u"PRAGMA wal_checkpoint(TRUNCATE)"_s});
    const QByteArray after_record_open = file_bytes(temp.path);
    RunArchive looking = RunArchive::open(temp.path, ArchiveUse::Read).value();
    EXPECT_EQ(ids_and_files(looking.list_runs().value()), ids_and_files(recorded));
    EXPECT_EQ(looking.run(recorded.first().id)->wells.size(),
              RunArchive::open(temp.path).value().run(recorded.first().id)->wells.size());
    EXPECT_EQ(file_bytes(temp.path), after_record_open);
    EXPECT_EQ(before, after_record_open);
}

void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void real_archive(const QString &path, int runs)
{
    RunArchive archive = RunArchive::open(path).value();
    for (int index = 0; index < runs; ++index)
        record_fixture(archive, u"cli_passing.txt"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedArchive,
    testing::Values(
        // Random bytes: no SQLite header.
        Damage{"random",
               [](const QString &path) {
                   QByteArray bytes(8192, '\0');
                   QRandomGenerator generator(7);
                   for (char &byte : bytes)
                       byte = static_cast<char>(generator.bounded(256));
                   write_bytes(path, bytes);
               },
               u"Файл «%1» не является архивом (это не база данных SQLite); файл не изменён."_s,
               ErrorKind::NotAnArchive},
        // A text file someone named archive.sqlite.
        Damage{"text", [](const QString &path) { write_bytes(path, "Well\tFluor\n"); },
               u"Файл «%1» не является архивом (это не база данных SQLite); файл не изменён."_s,
               ErrorKind::NotAnArchive},
        // A real archive cut short: the header is right, the pages are not.
        Damage{"truncated",
               [](const QString &path) {
                   real_archive(path, 30);
                   const QByteArray whole = file_bytes(path);
                   write_bytes(path, whole.left(whole.size() / 3));
               },
               u"Архив «%1» повреждён ("_s, ErrorKind::Damaged},
        // Another program's database.
        Damage{
            "foreign", [](const QString &path) { raw_sql(path, {u"CREATE TABLE patients (name TEXT)"_s}); },
            u"Файл «%1» — база данных, но не архив программы (в ней нет таблицы schema_version); файл не изменён."_s,
            ErrorKind::NotAnArchive},
        // An archive whose wells table is gone.
        Damage{
            "missing_table",
            [](const QString &path) {
                real_archive(path, 1);
                raw_sql(path, {u"DROP TABLE wells"_s, u"PRAGMA wal_checkpoint(TRUNCATE)"_s});
            },
            u"Архив «%1» повреждён (нет таблицы wells); файл не изменён. Восстановите его из резервной копии."_s,
            ErrorKind::Damaged}),
    [](const testing::TestParamInfo<Damage> &param_info) { return std::string(param_info.param.name); });

TEST(OpeningAnArchive, AFolderThatDoesNotExistIsAnError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"no/such/archive.sqlite"_s);
    const Result<RunArchive> archive = RunArchive::open(path);
    ASSERT_FALSE(archive.has_value());
    EXPECT_EQ(archive.error().text, u"Архив «%1» не открыт: нет такой папки"_s.arg(path));
    EXPECT_FALSE(QFile::exists(path));
}

struct UrlCase {
    const char *name;
    QString url;
    std::optional<ArchiveLocation> location; // absent: refused
    QString refusal;                         // the refusal's text; empty: "not understood"
};

class ArchiveUrls : public testing::TestWithParam<UrlCase> {};

TEST_P(ArchiveUrls, NameAnEngineOrAreRefused)
{
    const Result<ArchiveLocation> location = parse_archive_url(GetParam().url);
    if (!GetParam().location) {
        ASSERT_FALSE(location.has_value());
        const QString expected =
            !GetParam().refusal.isEmpty()
                ? GetParam().refusal
                : u"Адрес архива «%1» не понят: ожидается путь к файлу, sqlite:///путь или "
                  u"postgresql://пользователь@сервер:порт/база."_s.arg(GetParam().url);
        EXPECT_EQ(location.error().text, expected);
        return;
    }
    ASSERT_TRUE(location.has_value()) << location.error().text.toStdString();
    EXPECT_EQ(location->engine, GetParam().location->engine);
    EXPECT_EQ(location->path, GetParam().location->path);
    EXPECT_EQ(location->postgresql, GetParam().location->postgresql);
}

ArchiveLocation sqlite_at(const QString &path)
{
    return {ArchiveEngine::Sqlite, path, std::nullopt};
}

ArchiveLocation server(const QString &user, const QString &host, std::optional<int> port,
                       const QString &database, const QStringList &options = {})
{
    return {ArchiveEngine::Postgresql, {}, PostgresqlLocation{user, host, port, database, options}};
}

const QString kUnknownOption =
    u"Параметр «%1» в адресе архива не поддерживается; допустимы: sslmode, sslrootcert, "
    u"sslcert, sslkey, connect_timeout, application_name, service."_s;

const QString kPasswordInUrl =
    u"Адрес архива «%1» содержит пароль: программа пароли не хранит и не передаёт. Уберите пароль из адреса "
    u"и запишите его в файл паролей PostgreSQL (~/.pgpass, в Windows %APPDATA%\\postgresql\\pgpass.conf)."_s;

const QString kBadValue =
    u"Значение «%2» параметра «%1» в адресе архива недопустимо: оно не может быть пустым "
    u"и не может содержать «;»."_s;

const QString kControl =
    u"Адрес архива не принят: %1 содержит управляющий знак (%2). Такой знак мог бы изменить другие параметры "
    u"соединения; уберите его из адреса."_s;

INSTANTIATE_TEST_SUITE_P(
    Urls, ArchiveUrls,
    testing::Values(
        UrlCase{"plain_path", u"/srv/lab/archive.sqlite"_s, sqlite_at(u"/srv/lab/archive.sqlite"_s), {}},
        UrlCase{"relative_path", u"archive.sqlite"_s, sqlite_at(u"archive.sqlite"_s), {}},
        UrlCase{"sqlite_url", u"sqlite:///srv/lab/a.sqlite"_s, sqlite_at(u"/srv/lab/a.sqlite"_s), {}},
        UrlCase{"sqlite_windows", u"sqlite:///C:/lab/a.sqlite"_s, sqlite_at(u"C:/lab/a.sqlite"_s), {}},
        UrlCase{"sqlite_with_host", u"sqlite://host/a.sqlite"_s, std::nullopt, {}},
        UrlCase{"sqlite_relative", u"sqlite:a.sqlite"_s, std::nullopt, {}},
        UrlCase{"other_scheme", u"mysql://lab@db/viloris"_s, std::nullopt, {}},
        UrlCase{"empty", u""_s, std::nullopt, {}},
        // The server's database with every part given.
        UrlCase{"postgresql",
                u"postgresql://lab@db.local:5432/viloris"_s,
                server(u"lab"_s, u"db.local"_s, 5432, u"viloris"_s),
                {}},
        // The short scheme, and libpq's defaults for what is left out.
        UrlCase{"postgres_no_port",
                u"postgres://lab@db.local/viloris"_s,
                server(u"lab"_s, u"db.local"_s, std::nullopt, u"viloris"_s),
                {}},
        UrlCase{"postgresql_defaults",
                u"postgresql://db.local"_s,
                server({}, u"db.local"_s, std::nullopt, {}),
                {}},
        // Cyrillic and an '@' percent-encoded in the role and database names.
        UrlCase{"percent_decoded",
                u"postgresql://%D0%BB%D0%B0%D0%B1%40x@db/%D0%B0%D1%80%D1%85%D0%B8%D0%B2"_s,
                server(u"лаб@x"_s, u"db"_s, std::nullopt, u"архив"_s),
                {}},
        // libpq's options, passed on in the URL's order.
        UrlCase{"options",
                u"postgresql://lab@db/viloris?sslmode=verify-full&sslrootcert=/etc/viloris/root.crt"
                u"&sslcert=C:/lab/w.crt&sslkey=/k%2Bey&connect_timeout=5&application_name=viloris-pc1"_s,
                server(u"lab"_s, u"db"_s, std::nullopt, u"viloris"_s,
                       {u"sslmode=verify-full"_s, u"sslrootcert=/etc/viloris/root.crt"_s,
                        u"sslcert=C:/lab/w.crt"_s, u"sslkey=/k+ey"_s, u"connect_timeout=5"_s,
                        u"application_name=viloris-pc1"_s}),
                {}},
        // Everything from the service file.
        UrlCase{"service",
                u"postgresql:///?service=lab"_s,
                server({}, {}, std::nullopt, {}, {u"service=lab"_s}),
                {}},
        // An option libpq knows but the program does not pass on is refused,
        // not dropped.
        UrlCase{"unknown_option", u"postgresql://lab@db/viloris?sslmod=require"_s, std::nullopt,
                kUnknownOption.arg(u"sslmod"_s)},
        UrlCase{"password_option", u"postgresql://lab@db/viloris?password=x"_s, std::nullopt,
                kUnknownOption.arg(u"password"_s)},
        // A password in the URL, not repeated in the message.
        UrlCase{"password", u"postgresql://lab:secret@db/viloris"_s, std::nullopt,
                kPasswordInUrl.arg(u"postgresql://lab@db/viloris"_s)},
        // A space or "keyword=value" in a value stays part of it: the
        // value is quoted for libpq (PostgresArchive.ConnectionOptions).
        UrlCase{
            "value_with_space_and_keyword",
            u"postgresql://lab@db/viloris?application_name=a%20sslmode%3Ddisable"_s,
            server(u"lab"_s, u"db"_s, std::nullopt, u"viloris"_s, {u"application_name=a sslmode=disable"_s}),
            {}},
        // An '@' in the query is no password's end.
        UrlCase{"at_in_query",
                u"postgresql://lab@db:5432/viloris?application_name=a@b"_s,
                server(u"lab"_s, u"db"_s, 5432, u"viloris"_s, {u"application_name=a@b"_s}),
                {}},
        // Qt's driver would make the ';' a space.
        UrlCase{"value_with_semicolon", u"postgresql://lab@db/viloris?application_name=a%3Bb"_s, std::nullopt,
                kBadValue.arg(u"application_name"_s, u"a;b"_s)},
        UrlCase{"empty_value", u"postgresql://lab@db/viloris?sslmode="_s, std::nullopt,
                kBadValue.arg(u"sslmode"_s, QString())},
        // Control characters, percent-encoded, in any part: refused, each
        // named by its code.
        UrlCase{"tab_in_option",
                u"postgresql://lab@db/viloris?sslmode=verify-full&application_name=x%09sslmode%3Ddisable"_s,
                std::nullopt, kControl.arg(u"значение параметра «application_name»"_s, u"U+0009"_s)},
        UrlCase{"newline_in_option", u"postgresql://lab@db/viloris?application_name=x%0Ahost%3D10.0.0.66"_s,
                std::nullopt, kControl.arg(u"значение параметра «application_name»"_s, u"U+000A"_s)},
        UrlCase{"cr_and_nul_in_option", u"postgresql://lab@db/viloris?sslrootcert=/a%0D%00b%0D"_s,
                std::nullopt, kControl.arg(u"значение параметра «sslrootcert»"_s, u"U+000D, U+0000"_s)},
        UrlCase{"c1_in_option", u"postgresql://lab@db/viloris?application_name=a%C2%85b"_s, std::nullopt,
                kControl.arg(u"значение параметра «application_name»"_s, u"U+0085"_s)},
        UrlCase{"line_separator_in_option", u"postgresql://lab@db/viloris?application_name=a%E2%80%A8b"_s,
                std::nullopt, kControl.arg(u"значение параметра «application_name»"_s, u"U+2028"_s)},
        UrlCase{"newline_in_user", u"postgresql://lab%0Ahost%3D10.0.0.66@db/viloris"_s, std::nullopt,
                kControl.arg(u"имя пользователя"_s, u"U+000A"_s)},
        UrlCase{"tab_in_database", u"postgresql://lab@db/viloris%09sslmode%3Ddisable"_s, std::nullopt,
                kControl.arg(u"имя базы"_s, u"U+0009"_s)},
        // QUrl itself refuses a control character in the host.
        UrlCase{"newline_in_host", u"postgresql://lab@d%0Ab/viloris"_s, std::nullopt, {}},
        // Passwords that make the URL invalid are refused as passwords, and
        // no part of one is shown.
        UrlCase{"password_with_space", u"postgresql://lab:se cret@db/viloris"_s, std::nullopt,
                kPasswordInUrl.arg(u"postgresql://lab@db/viloris"_s)},
        UrlCase{"password_with_hash", u"postgresql://lab:se#cret@db/viloris"_s, std::nullopt,
                kPasswordInUrl.arg(u"postgresql://lab@db/viloris"_s)},
        UrlCase{"password_with_quote", u"postgresql://lab:se\"cret@db/viloris"_s, std::nullopt,
                kPasswordInUrl.arg(u"postgresql://lab@db/viloris"_s)},
        UrlCase{"password_percent_encoded", u"postgresql://lab:%73e%63ret%20x@db/viloris"_s, std::nullopt,
                kPasswordInUrl.arg(u"postgresql://lab@db/viloris"_s)},
        UrlCase{"password_with_at_and_slash", u"postgresql://lab:p@s/s:5@db:5432/viloris?sslmode=require"_s,
                std::nullopt, kPasswordInUrl.arg(u"postgresql://lab@db:5432/viloris?sslmode=require"_s)},
        UrlCase{"password_with_newline", u"postgres://lab:se%0Acret@db/viloris"_s, std::nullopt,
                kPasswordInUrl.arg(u"postgres://lab@db/viloris"_s)},
        UrlCase{"port_not_a_number", u"postgresql://lab@db:five/viloris"_s, std::nullopt, {}},
        UrlCase{"database_path", u"postgresql://lab@db/viloris/runs"_s, std::nullopt, {}}),
    [](const testing::TestParamInfo<UrlCase> &param_info) { return std::string(param_info.param.name); });

using TwoConnections = OnEngine;

TEST_P(TwoConnections, InOneProcessShareTheChain)
{
    RunArchive first = site.open();
    RunArchive second = site.open();
    record_fixture(first, u"cli_passing.txt"_s);
    record_fixture(second, u"abi7500_run.csv"_s);
    record_fixture(first, u"cli_failing.txt"_s);
    const ChainReport chain = second.verify_chain().value();
    EXPECT_EQ(chain.records, 3);
    EXPECT_TRUE(chain.whole());
}

INSTANTIATE_TEST_SUITE_P(Engines, TwoConnections, kEngines, engine_test_name);

} // namespace
