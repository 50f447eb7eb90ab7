// What left the laboratory: each delivery of a run's exchange documents is
// one row of its own, keyed to the run's record, stamped by the archive, in
// the order recorded; a delivery of a record the archive does not hold is
// refused; none of it touches the chain. On both engines, and from an
// archive of schema 6 brought forward.

#include "archive/run_archive.h"
#include "archive_engines.h"
#include "archive_fixtures.h"

#include <gtest/gtest.h>

namespace viloris::testing_support {
namespace {

using RunDeliveries = OnEngine;

const DeliveryRecord kFile{u"vcf"_s,
                           u"run.S1.vcf"_s,
                           u"folder"_s,
                           u"/srv/lis/outbox"_s,
                           u"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"_s,
                           {}};
const DeliveryRecord kMessage{u"hl7v2"_s,
                              u"VILORIS-1-20270104"_s,
                              u"mllp"_s,
                              u"lis.local:2575"_s,
                              u"60303ae22b998861bce3b28f33eec1be758a213c86c93c076dbe9f558c11c752"_s,
                              u"AA"_s};

TEST_P(RunDeliveries, EachIsRecordedOnceInOrderAndLeavesTheChainAlone)
{
    RunArchive archive = site.open();
    const qint64 first = record_fixture(archive, u"cli_passing.txt"_s);
    const qint64 second = record_fixture(archive, u"abi7500_run.csv"_s);
    const StoredRun run = archive.run(first).value();
    const ChainHead head_before = archive.head().value();

    EXPECT_EQ(archive.record_delivery(first, run.record_hash, kFile), Result<qint64>(1));
    EXPECT_EQ(archive.record_delivery(first, run.record_hash, kMessage), Result<qint64>(2));
    EXPECT_EQ(archive.record_delivery(second, archive.run(second)->record_hash, kFile), Result<qint64>(3));

    const QList<StoredDelivery> deliveries = archive.deliveries_of_run(first).value();
    ASSERT_EQ(deliveries.size(), 2);
    EXPECT_EQ(deliveries[0].delivery, kFile);
    EXPECT_EQ(deliveries[1].delivery, kMessage);
    for (const StoredDelivery &stored : deliveries) {
        EXPECT_EQ(stored.run_id, first);
        EXPECT_EQ(stored.run_record_hash, run.record_hash);
        EXPECT_FALSE(stored.stamp.at.isEmpty());
        EXPECT_FALSE(stored.stamp.db_user.isEmpty());
        EXPECT_FALSE(stored.stamp.client.isEmpty());
    }
    EXPECT_LE(deliveries[0].stamp.at, deliveries[1].stamp.at);
    EXPECT_EQ(archive.deliveries_of_run(second)->size(), 1);

    // Outside the chain: its head and its walk are as before.
    EXPECT_EQ(archive.head().value(), head_before);
    const ChainReport chain = archive.verify_chain().value();
    EXPECT_EQ(chain.records, 2);
    EXPECT_TRUE(chain.whole());
}

TEST_P(RunDeliveries, ADeliveryOfARecordTheArchiveDoesNotHoldIsRefused)
{
    RunArchive archive = site.open();
    const qint64 id = record_fixture(archive, u"cli_passing.txt"_s);
    struct Case {
        const char *what;
        qint64 run_id;
        QString hash;
    };
    for (const Case &row : {Case{"no such run", id + 1, archive.run(id)->record_hash},
                            Case{"another record's hash", id, QString(64, u'0')}}) {
        const Result<qint64> refused = archive.record_delivery(row.run_id, row.hash, kFile);
        ASSERT_FALSE(refused.has_value()) << row.what;
        EXPECT_EQ(refused.error().kind, ErrorKind::Refused) << row.what;
        EXPECT_EQ(refused.error().text, u"В архиве нет анализа № %1."_s.arg(row.run_id)) << row.what;
    }
    EXPECT_TRUE(archive.deliveries_of_run(id)->isEmpty());
    EXPECT_EQ(archive.record_delivery(id, archive.run(id)->record_hash, kFile), Result<qint64>(1));
}

// An archive of schema 6 (deliveries not yet stored) takes the step on its
// next opening, keeping its records, and records deliveries from then on.
TEST_P(RunDeliveries, AnArchiveOfSchemaSixIsBroughtForward)
{
    {
        RunArchive archive = site.open();
        record_fixture(archive, u"cli_passing.txt"_s);
    }
    QStringList back_to_six = {u"DROP TABLE deliveries"_s, u"UPDATE schema_version SET version = 6"_s};
    if (site.engine == Engine::Postgresql)
        back_to_six +=
            {u"DROP FUNCTION viloris_record_delivery(BIGINT, TEXT, TEXT, TEXT, TEXT, TEXT, TEXT, TEXT)"_s,
             u"DROP FUNCTION viloris_delivery_by_archive()"_s};
    site.tamper(back_to_six);
    RunArchive archive = site.open();
    const StoredRun run = archive.run(1).value();
    EXPECT_EQ(archive.record_delivery(1, run.record_hash, kMessage), Result<qint64>(1));
    EXPECT_EQ(archive.deliveries_of_run(1)->size(), 1);
    EXPECT_TRUE(archive.verify_chain()->whole());
}

INSTANTIATE_TEST_SUITE_P(Engines, RunDeliveries, kEngines, engine_test_name);

} // namespace
} // namespace viloris::testing_support
