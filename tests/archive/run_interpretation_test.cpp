// Each run's interpretation is stored with it, in the run's transaction,
// under the knowledge base's version, and read back as it was made;
// re-analysis interprets every run again and lists what another version of
// the knowledge base would conclude otherwise, and calls a fault what the
// same version would conclude otherwise, what is missing and what does not
// match its hash. On both engines, with two small knowledge bases of the
// test's own.

#include "archive/reanalysis.h"
#include "archive/record_hash.h"
#include "archive/run_archive.h"
#include "archive_engines.h"
#include "archive_fixtures.h"
#include "interpretation/interpretation.h"
#include "small_knowledge_base.h"

#include <gtest/gtest.h>

namespace viloris::testing_support {
namespace {

using test::small_knowledge_base;

const KnowledgeBase &first_base()
{
    static const KnowledgeBase base = small_knowledge_base(u"1.0"_s, u"A"_s, u"первая"_s);
    return base;
}

using StoredInterpretations = OnEngine;

// A passing run has an interpretation of each of its test samples, a
// failing one an interpretation without samples; both are what
// interpret_run gives, byte for byte, under the base they were recorded with.
TEST_P(StoredInterpretations, EveryRunIsRecordedWithItsOwn)
{
    RunArchive archive = site.open();
    for (const QString &name : {u"cli_passing.txt"_s, u"cli_failing.txt"_s}) {
        const RunOutcome outcome = analyze_export(fixture(name));
        const qint64 id = archive.record_run(outcome, fixed_context(), first_base()).value();
        const StoredRun run = archive.run(id).value();
        EXPECT_FALSE(run.recorded_before_interpretations);
        ASSERT_TRUE(run.interpretation.has_value()) << name.toStdString();
        const RunInterpretation made = interpret_run(outcome.state, first_base());
        EXPECT_EQ(run.interpretation->knowledge_base, u"1.0"_s);
        EXPECT_EQ(run.interpretation->stored, interpretation_to_stored(made));
        EXPECT_EQ(run.interpretation->sha256, sha256_hex(run.interpretation->stored));
        EXPECT_EQ(interpretation_from_stored(run.interpretation->stored).value(), made);
        EXPECT_EQ(made.samples.isEmpty(), name == u"cli_failing.txt"_s) << name.toStdString();
    }
    // The compiled-in base is the one a record takes by default.
    const RunOutcome outcome = analyze_export(fixture(u"cli_passing.txt"_s));
    const qint64 id = archive.record_run(outcome, fixed_context()).value();
    EXPECT_EQ(archive.run(id)->interpretation->knowledge_base, builtin_knowledge_base().version);
    EXPECT_TRUE(archive.verify_chain()->whole());
}

// A run whose interpretation cannot be stored is not recorded at all: the
// archive is left as it was, and the next record takes the first number.
TEST_P(StoredInterpretations, ARunWhoseInterpretationFailsIsNotRecorded)
{
    {
        RunArchive archive = site.open();
    }
    site.tamper(
        {site.engine == Engine::Sqlite
             ? u"CREATE TRIGGER refuse BEFORE INSERT ON run_interpretations "
               u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s
             : u"ALTER TABLE run_interpretations ADD CONSTRAINT refuse CHECK (knowledge_base <> '1.0')"_s});
    RunArchive archive = site.open();
    const RunOutcome outcome = analyze_export(fixture(u"cli_passing.txt"_s));
    EXPECT_FALSE(archive.record_run(outcome, fixed_context(), first_base()).has_value());
    EXPECT_TRUE(archive.list_runs()->isEmpty());
    EXPECT_EQ(archive.head()->id, 0);
    site.tamper({site.engine == Engine::Sqlite
                     ? u"DROP TRIGGER refuse"_s
                     : u"ALTER TABLE run_interpretations DROP CONSTRAINT refuse"_s});
    EXPECT_EQ(archive.record_run(outcome, fixed_context(), first_base()), Result<qint64>(1));
    EXPECT_TRUE(archive.run(1)->interpretation.has_value());
}

// Under the base they were made with the stored interpretations hold; a
// newer base lists each run and gene it would conclude otherwise, and is no
// fault; the same version concluding otherwise is one.
TEST_P(StoredInterpretations, AreComparedWithTheKnowledgeBaseGiven)
{
    RunArchive archive = site.open();
    const RunOutcome passing = analyze_export(fixture(u"cli_passing.txt"_s));
    ASSERT_EQ(archive.record_run(passing, fixed_context(), first_base()), Result<qint64>(1));
    ASSERT_EQ(
        archive.record_run(analyze_export(fixture(u"cli_failing.txt"_s)), fixed_context(), first_base()),
        Result<qint64>(2));

    const ReanalysisReport same = reanalyse_archive(archive, first_base()).value();
    EXPECT_TRUE(same.all_good());
    EXPECT_EQ(same.knowledge_base, u"1.0"_s);
    EXPECT_EQ(same.interpretations_checked, 2);
    EXPECT_EQ(same.runs_before_interpretations, 0);
    EXPECT_TRUE(same.interpretation_changes.isEmpty());

    // The expected lines from the interpretations themselves.
    const KnowledgeBase newer = small_knowledge_base(u"2.0"_s, u"B"_s, u"первая"_s);
    const RunInterpretation before = interpret_run(passing.state, first_base());
    const RunInterpretation after = interpret_run(passing.state, newer);
    ASSERT_FALSE(before.samples.isEmpty());
    QStringList phenotypes;
    QStringList texts;
    for (qsizetype i = 0; i < before.samples.size(); ++i) {
        ASSERT_EQ(before.samples[i].genes.size(), 1);
        const GeneInterpretation &was = before.samples[i].genes[0];
        const GeneInterpretation &now = after.samples[i].genes[0];
        // A sample without a call is indeterminate under either base.
        if (was.indeterminate())
            continue;
        phenotypes.append(u"образец «%1», CYP2C19: фенотип %2 → %3"_s.arg(before.samples[i].sample,
                                                                          was.phenotype, now.phenotype));
        texts.append(
            u"образец «%1», CYP2C19: тексты, рекомендации или ограничения"_s.arg(before.samples[i].sample));
    }
    ASSERT_FALSE(phenotypes.isEmpty()) << "the fixture has called samples";
    const ReanalysisReport updated = reanalyse_archive(archive, newer).value();
    EXPECT_TRUE(updated.all_good()) << "an update of the knowledge base is a list to re-validate, no fault";
    EXPECT_EQ(updated.knowledge_base, u"2.0"_s);
    EXPECT_EQ(updated.interpretation_changes,
              (QList<InterpretationChange>{{1, u"1.0"_s, u"2.0"_s, phenotypes}}))
        << "the failing run has no samples to change";

    const KnowledgeBase reworded = small_knowledge_base(u"1.0"_s, u"A"_s, u"другая"_s);
    const ReanalysisReport faulty = reanalyse_archive(archive, reworded).value();
    EXPECT_FALSE(faulty.all_good());
    EXPECT_FALSE(faulty.interpretations_hold());
    ASSERT_EQ(faulty.interpretation_changes.size(), 1);
    EXPECT_TRUE(faulty.interpretation_changes[0].same_knowledge_base());
    EXPECT_EQ(faulty.interpretation_changes[0].changes, texts);
}

// A stored interpretation changed under its hash, one taken out of a run
// recorded after they were stored, and one that does not read, are faults
// named by run.
TEST_P(StoredInterpretations, AChangedOrMissingOneIsAFault)
{
    {
        RunArchive archive = site.open();
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(archive.record_run(analyze_export(fixture(u"cli_passing.txt"_s)), fixed_context(),
                                           first_base()));
    }
    const QString stored_hash = site.open().run(1)->interpretation->sha256;
    // Run 4's stored form cut to its first byte, with the hash of that byte.
    const QString cut_hash = sha256_hex(QByteArray("{"));
    site.tamper(
        {u"UPDATE run_interpretations SET interpretation_sha256 = '00' WHERE run_id = 1"_s,
         u"DELETE FROM run_interpretations WHERE run_id = 2"_s,
         (site.engine == Engine::Sqlite
              ? u"UPDATE run_interpretations SET interpretation = X'7B', interpretation_sha256 = '%1' "
                u"WHERE run_id = 4"_s
              : u"UPDATE run_interpretations SET interpretation = '\\x7b'::bytea, "
                u"interpretation_sha256 = '%1' WHERE run_id = 4"_s)
             .arg(cut_hash)});
    RunArchive archive = site.open();
    EXPECT_FALSE(archive.run(2)->interpretation.has_value());
    EXPECT_FALSE(archive.run(2)->recorded_before_interpretations);
    const ReanalysisReport report = reanalyse_archive(archive, first_base()).value();
    EXPECT_TRUE(report.chain.whole()) << "the interpretations are no records of the chain";
    EXPECT_FALSE(report.all_good());
    EXPECT_EQ(report.interpretations_checked, 3);
    const QString unreadable = interpretation_from_stored(QByteArray("{")).error().text;
    EXPECT_EQ(
        report.interpretation_faults,
        (QList<InterpretationFault>{
            {1, u"интерпретация анализа № 1 изменена: её SHA-256 %1 не сходится с записанным 00"_s.arg(
                    stored_hash)},
            {2, u"анализ № 2 записан после того, как архив стал хранить интерпретации, но его интерпретации "
                u"в архиве нет (строка удалена)"_s},
            {4, u"анализ № 4: "_s + unreadable}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, StoredInterpretations, kEngines, engine_test_name);

} // namespace
} // namespace viloris::testing_support
