// Entries of the queue edited or made by hand before the drain: each is
// held (moved aside as it was, named in the report with its reason) and
// never written, while the genuine entries before and after it are written
// exactly once, on both engines. Some edits only the queue's MAC can see
// (a time moved back within plausible bounds); they are made without the
// key, as another user or a program other than this one would. The others
// are made with the key, as the queue's own user could: what the drain
// derives again (the export's SHA-256, the protocol's file, the archive's
// records, the owner and the clock) must hold them all the same.
#include "archive/archive_queue.h"
#include "archive_engines.h"
#include "archive_fixtures.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;
using namespace viloris::testing_support;

namespace {

QString sha256_of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

const QByteArray &export_of(const QString &name)
{
    static QMap<QString, QByteArray> read;
    if (!read.contains(name))
        read.insert(name, file_bytes(fixture(name)));
    return read[name];
}

// A queued run of an export with one protocol, as the window queues one.
QueueEntry genuine_run(const QString &folder, const QString &export_name, qint64 moment)
{
    QueueEntry entry;
    entry.run = PendingRun{fixture(export_name), export_of(export_name), queued_context(moment)};
    entry.export_sha256 = sha256_of(export_of(export_name));
    entry.protocols.append({protocol_file(folder + u'/' + export_name + u".pdf"_s, entry.export_sha256),
                            queued_context(moment + 1000)});
    return entry;
}

// What one forgery can use: the queue, the folder for its files, and the
// run recorded in the archive before the queue was drained.
struct Scene {
    ArchiveQueue &queue;
    QString folder;
    qint64 recorded_id = 0;
    RecordContext recorded_context; // the recorded run's, identity and all
    QString recorded_sha256;        // its export's
    QString genuine_key;            // the genuine entry before the forged one
};

// Rewrites the JSON of an entry file as a person with a text editor would,
// without the queue's key: the MAC stays what it was.
void edit_json(const QString &path, const std::function<void(QJsonObject &)> &edit)
{
    QJsonObject json = QJsonDocument::fromJson(file_bytes(path)).object();
    edit(json);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(json).toJson());
}

QJsonObject with_context_field(QJsonObject holder, const QString &field, const QString &value)
{
    QJsonObject context = holder.value(u"context"_s).toObject();
    context.insert(field, value);
    holder.insert(u"context"_s, context);
    return holder;
}

struct Forgery {
    const char *name;
    // Puts the forged entry into the queue; gives its key.
    std::function<QString(Scene &)> forge;
    // The reason it must be held with (the test's own copy of the text).
    std::function<QString(const Scene &)> reason;
};

using ForgedEntry = EngineCase<Forgery>;

TEST_P(ForgedEntry, IsHeldAndTheGenuineEntriesAroundItAreWrittenOnce)
{
    const QString queue_folder = site.dir.filePath(u"queue"_s);
    ArchiveQueue queue(queue_folder);
    Scene scene{queue, site.dir.path()};
    {
        // A run the window recorded at once, before its archive went away.
        RunArchive archive = site.open();
        scene.recorded_context = queued_context(0);
        scene.recorded_id =
            archive.record_run(analyze_export(fixture(u"cli_partial.txt"_s)), scene.recorded_context).value();
        scene.recorded_sha256 = sha256_of(export_of(u"cli_partial.txt"_s));
    }
    scene.genuine_key = queue.add(genuine_run(scene.folder, u"cli_passing.txt"_s, 60000)).value();
    const QString forged = row().forge(scene);
    ASSERT_FALSE(forged.isEmpty());
    queue.add(genuine_run(scene.folder, u"abi7500_run.csv"_s, 180000)).value();
    const QByteArray forged_bytes = file_bytes(queue_folder + u'/' + forged);
    ASSERT_FALSE(forged_bytes.isEmpty());

    ArchiveRecorder recorder(queue_folder);
    const RecordingReport report = recorder.drain(site.url);
    EXPECT_FALSE(report.not_recorded.has_value()) << report.not_recorded.value_or(Error{}).text.toStdString();
    EXPECT_EQ(report.drained, 2);
    ASSERT_EQ(report.held.size(), 1);
    EXPECT_EQ(report.held[0].key, forged);
    EXPECT_EQ(report.held[0].reason, row().reason(scene));
    EXPECT_EQ(report.held[0].held_path, queue_folder + u"/held/"_s + forged);
    EXPECT_EQ(file_bytes(report.held[0].held_path), forged_bytes) << "held as it was";
    EXPECT_EQ(queue.size(), 0) << "nothing held back";

    // A second drain finds nothing more to write or hold.
    const RecordingReport again = recorder.drain(site.url);
    EXPECT_EQ(again.drained, 0);
    EXPECT_TRUE(again.held.isEmpty());
    EXPECT_TRUE(QFile::exists(report.held[0].held_path));

    RunArchive archive = site.open();
    const QList<RunSummary> runs = archive.list_runs().value();
    QStringList names;
    for (const RunSummary &run : runs)
        names.append(run.export_name);
    EXPECT_EQ(names, (QStringList{u"cli_partial.txt"_s, u"cli_passing.txt"_s, u"abi7500_run.csv"_s}));
    ASSERT_EQ(runs.size(), 3);
    for (const qint64 id : {runs[1].id, runs[2].id}) {
        const StoredRun run = archive.run(id).value();
        EXPECT_TRUE(run.drained_at.has_value()) << id;
        const QList<StoredProtocol> protocols = archive.protocols_of_run(id).value();
        ASSERT_EQ(protocols.size(), 1) << id;
        EXPECT_TRUE(protocols[0].drained_at.has_value());
    }
    EXPECT_TRUE(archive.protocols_of_run(scene.recorded_id).value().isEmpty());
    EXPECT_TRUE(archive.verify_chain().value().whole());
}

// A protocol entry for the recorded run, signed.
QString add_protocol_of_recorded(Scene &scene, const ProtocolRecord &protocol)
{
    QueueEntry entry;
    entry.run_id = scene.recorded_id;
    entry.export_sha256 = scene.recorded_sha256;
    entry.protocols.append({protocol, queued_context(120000)});
    return scene.queue.add(entry).value();
}

QString entry_path(const Scene &scene, const QString &key)
{
    return scene.queue.folder() + u'/' + key;
}

const Forgery kForgeries[] = {
    // Another user (or a program) moved the run's time back, within
    // plausible bounds: only the MAC tells.
    {"backdated_without_the_key",
     [](Scene &scene) {
         const QString key =
             scene.queue.add(genuine_run(scene.folder, u"cfx96_en_run.txt"_s, 120000)).value();
         edit_json(entry_path(scene, key), [](QJsonObject &json) {
             json.insert(u"run"_s, with_context_field(json.value(u"run"_s).toObject(), u"recorded_at"_s,
                                                      u"2026-12-14T16:00:00.000Z"_s));
         });
         return key;
     },
     [](const Scene &) {
         return u"подпись очереди не сходится: запись изменена после постановки в очередь или перенесена "
                u"из другой очереди или под другим именем"_s;
     }},
    // The export's bytes and their SHA-256 both changed by hand, consistently.
    {"export_and_sha_changed_without_the_key",
     [](Scene &scene) {
         const QString key =
             scene.queue.add(genuine_run(scene.folder, u"cfx96_en_run.txt"_s, 120000)).value();
         edit_json(entry_path(scene, key), [](QJsonObject &json) {
             QJsonObject run = json.value(u"run"_s).toObject();
             QByteArray bytes = export_of(u"cfx96_en_run.txt"_s);
             bytes.append("\n");
             run.insert(u"export_bytes"_s, QString::fromLatin1(bytes.toBase64()));
             json.insert(u"run"_s, run);
             json.insert(u"export_sha256"_s, sha256_of(bytes));
         });
         return key;
     },
     [](const Scene &) {
         return u"подпись очереди не сходится: запись изменена после постановки в очередь или перенесена "
                u"из другой очереди или под другим именем"_s;
     }},
    // A copy of the genuine entry under the next free name: a duplicate.
    {"copy_of_an_entry_under_another_name",
     [](Scene &scene) {
         const QString key = u"000000000002.json"_s;
         EXPECT_TRUE(QFile::copy(entry_path(scene, scene.genuine_key), entry_path(scene, key)));
         return key;
     },
     [](const Scene &) {
         return u"подпись очереди не сходится: запись изменена после постановки в очередь или перенесена "
                u"из другой очереди или под другим именем"_s;
     }},
    // A file written by hand, or by a version before entries were signed.
    {"no_mac",
     [](Scene &scene) {
         const QString key =
             scene.queue.add(genuine_run(scene.folder, u"cfx96_en_run.txt"_s, 120000)).value();
         edit_json(entry_path(scene, key), [](QJsonObject &json) { json.remove(u"mac"_s); });
         return key;
     },
     [](const Scene &) {
         return u"у записи нет подписи очереди: её сделала не эта программа на этом рабочем месте или более "
                u"ранняя версия"_s;
     }},
    // A format this version does not know.
    {"unknown_format",
     [](Scene &scene) {
         const QString key =
             scene.queue.add(genuine_run(scene.folder, u"cfx96_en_run.txt"_s, 120000)).value();
         edit_json(entry_path(scene, key), [](QJsonObject &json) { json.insert(u"format"_s, 2); });
         return key;
     },
     [](const Scene &) { return u"запись не читается: формат 2 неизвестен"_s; }},
    // A field the program does not write (calls given beside the export).
    {"unknown_field",
     [](Scene &scene) {
         const QString key =
             scene.queue.add(genuine_run(scene.folder, u"cfx96_en_run.txt"_s, 120000)).value();
         edit_json(entry_path(scene, key),
                   [](QJsonObject &json) { json.insert(u"calls"_s, QJsonArray{u"*1/*1"_s}); });
         return key;
     },
     [](const Scene &) {
         return u"запись не читается: в записи есть поле «calls», которого программа не пишет"_s;
     }},
    // From here on the forger has the key (the queue's own user): the MAC
    // holds, and what the drain derives again must not.
    // Another user's name.
    {"another_user",
     [](Scene &scene) {
         QueueEntry entry = genuine_run(scene.folder, u"cfx96_en_run.txt"_s, 120000);
         entry.run->context.os_user = u"petrova"_s;
         return scene.queue.add(entry).value();
     },
     [](const Scene &) {
         const RecordContext here = current_record_context();
         return u"анализ: запись сделана на рабочем месте «%1» пользователем «petrova», а очередь — "
                u"пользователя «%2» на рабочем месте «%1»"_s.arg(here.workstation, here.os_user);
     }},
    // Another workstation's name on a protocol.
    {"another_workstation",
     [](Scene &scene) {
         QueueEntry entry = genuine_run(scene.folder, u"cfx96_en_run.txt"_s, 120000);
         entry.protocols[0].context.workstation = u"lab-pc-9"_s;
         return scene.queue.add(entry).value();
     },
     [](const Scene &scene) {
         const RecordContext here = current_record_context();
         return u"протокол «%1»: запись сделана на рабочем месте «lab-pc-9» пользователем «%2», а очередь — "
                u"пользователя «%2» на рабочем месте «%3»"_s.arg(scene.folder + u"/cfx96_en_run.txt.pdf"_s,
                                                                 here.os_user, here.workstation);
     }},
    // A genotype changed in the export's bytes, the old SHA-256 kept.
    {"changed_genotype_old_sha",
     [](Scene &scene) {
         QueueEntry entry = genuine_run(scene.folder, u"cli_passing.txt"_s, 120000);
         entry.run->export_bytes.replace("24.53\t\t2481.6", "24.53\t\t118.2");
         EXPECT_NE(entry.run->export_bytes, export_of(u"cli_passing.txt"_s));
         return scene.queue.add(entry).value();
     },
     [](const Scene &) {
         return u"SHA-256 байтов выгрузки не совпадает с указанным в записи: выгрузка изменена"_s;
     }},
    // The recorded run once more, under a new identity.
    {"duplicate_of_a_recorded_run",
     [](Scene &scene) {
         QueueEntry entry;
         RecordContext context = scene.recorded_context;
         context.record_identity = new_record_identity();
         entry.run = PendingRun{fixture(u"cli_partial.txt"_s), export_of(u"cli_partial.txt"_s), context};
         entry.export_sha256 = scene.recorded_sha256;
         return scene.queue.add(entry).value();
     },
     [](const Scene &scene) {
         return u"этот анализ уже записан в архив: анализ № %1 с той же выгрузкой, временем, рабочим местом "
                u"и пользователем"_s.arg(scene.recorded_id);
     }},
    // Another export under the recorded run's identity: the archive would
    // give that run's id, and its protocols would go to the wrong run.
    {"identity_of_another_run",
     [](Scene &scene) {
         QueueEntry entry = genuine_run(scene.folder, u"cfx96_en_run.txt"_s, 120000);
         entry.run->context.record_identity = scene.recorded_context.record_identity;
         return scene.queue.add(entry).value();
     },
     [](const Scene &scene) {
         return u"идентификатор записи в архиве принадлежит анализу № %1 другой выгрузки"_s.arg(
             scene.recorded_id);
     }},
    // A protocol of the recorded run whose file was doctored after its
    // SHA-256 was taken.
    {"protocol_for_a_doctored_file",
     [](Scene &scene) {
         const QString path = scene.folder + u"/doctored.pdf"_s;
         const ProtocolRecord protocol = protocol_file(path, scene.recorded_sha256);
         QFile file(path);
         EXPECT_TRUE(file.open(QIODevice::Append));
         file.write("% *1/*2 instead of *1/*1\n");
         file.close();
         return add_protocol_of_recorded(scene, protocol);
     },
     [](const Scene &scene) {
         return u"SHA-256 файла протокола «%1» не совпадает с указанным в записи: файл изменён или другой"_s
             .arg(scene.folder + u"/doctored.pdf"_s);
     }},
    // A protocol "at" /etc/passwd, its true SHA-256 given.
    {"protocol_at_etc_passwd",
     [](Scene &scene) {
         const QByteArray bytes = file_bytes(u"/etc/passwd"_s);
         EXPECT_FALSE(bytes.isEmpty());
         return add_protocol_of_recorded(scene, {ProtocolKind::AllSamples, u"/etc/passwd"_s, u"Сидорова"_s,
                                                 u"2026-12-15"_s, sha256_of(bytes)});
     },
     [](const Scene &) { return u"файл протокола «/etc/passwd» — не PDF"_s; }},
    // A protocol path that is a link to a genuine protocol.
    {"protocol_through_a_symlink",
     [](Scene &scene) {
         const ProtocolRecord real = protocol_file(scene.folder + u"/real.pdf"_s, scene.recorded_sha256);
         ProtocolRecord linked = real;
         linked.path = scene.folder + u"/linked.pdf"_s;
         EXPECT_TRUE(QFile::link(real.path, linked.path));
         return add_protocol_of_recorded(scene, linked);
     },
     [](const Scene &scene) {
         return u"протокол «%1» — не обычный файл (символическая ссылка, устройство или папка)"_s.arg(
             scene.folder + u"/linked.pdf"_s);
     }},
    // A device as the protocol.
    {"protocol_a_device",
     [](Scene &scene) {
         return add_protocol_of_recorded(
             scene, {ProtocolKind::PerSample, u"/dev/null"_s, u"Сидорова"_s, u"2026-12-15"_s, sha256_of({})});
     },
     [](const Scene &) {
         return u"протокол «/dev/null» — не обычный файл (символическая ссылка, устройство или папка)"_s;
     }},
    // A relative path names whatever file the drain's folder holds.
    {"protocol_relative_path",
     [](Scene &scene) {
         ProtocolRecord protocol = protocol_file(scene.folder + u"/rel.pdf"_s, scene.recorded_sha256);
         protocol.path = u"rel.pdf"_s;
         return add_protocol_of_recorded(scene, protocol);
     },
     [](const Scene &) { return u"путь к протоколу «rel.pdf» не абсолютный"_s; }},
    // A genuine protocol file of another export, named as the recorded
    // run's: its file and SHA-256 are true, its run is not.
    {"protocol_of_another_export",
     [](Scene &scene) {
         return add_protocol_of_recorded(scene, protocol_file(scene.folder + u"/other.pdf"_s,
                                                              sha256_of(export_of(u"cfx96_en_run.txt"_s))));
     },
     [](const Scene &scene) {
         return u"протокол «%1» сделан не из выгрузки этого анализа: в сведениях о документе нет её SHA-256 "
                u"или там другая"_s.arg(scene.folder + u"/other.pdf"_s);
     }},
    // A PDF without the export's trace in its information.
    {"protocol_without_its_export",
     [](Scene &scene) {
         const QString path = scene.folder + u"/bare.pdf"_s;
         const QByteArray bytes = test::make_pdf({"<< /Title (T) >>", "<< /Type /Catalog /Pages 3 0 R >>",
                                                  "<< /Type /Pages /Kids [] /Count 0 >>"});
         QFile file(path);
         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(bytes);
         file.close();
         return add_protocol_of_recorded(
             scene, {ProtocolKind::AllSamples, path, u"Сидорова"_s, u"2026-12-15"_s, sha256_of(bytes)});
     },
     [](const Scene &scene) {
         return u"протокол «%1» сделан не из выгрузки этого анализа: в сведениях о документе нет её SHA-256 "
                u"или там другая"_s.arg(scene.folder + u"/bare.pdf"_s);
     }},
    // A protocol for the recorded run's number with another export.
    {"protocol_for_another_export",
     [](Scene &scene) {
         QueueEntry entry;
         entry.run_id = scene.recorded_id;
         entry.export_sha256 = sha256_of(export_of(u"cfx96_en_run.txt"_s));
         entry.protocols.append(
             {protocol_file(scene.folder + u"/x.pdf"_s, entry.export_sha256), queued_context(120000)});
         return scene.queue.add(entry).value();
     },
     [](const Scene &scene) {
         return u"в архиве нет анализа № %1 с выгрузкой, указанной в записи"_s.arg(scene.recorded_id);
     }},
    // An empty time.
    {"empty_time",
     [](Scene &scene) {
         QueueEntry entry = genuine_run(scene.folder, u"cfx96_en_run.txt"_s, 120000);
         entry.run->context.recorded_at = QDateTime();
         return scene.queue.add(entry).value();
     },
     [](const Scene &) { return u"анализ: время записи пустое или не читается"_s; }},
    // A time in the future, past the few minutes clocks may differ by.
    {"future_time",
     [](Scene &scene) {
         QueueEntry entry = genuine_run(scene.folder, u"cfx96_en_run.txt"_s, 120000);
         entry.run->context.recorded_at = QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC);
         return scene.queue.add(entry).value();
     },
     [](const Scene &) { return u"анализ: время записи 2100-01-01T00:00:00.000Z позже текущего"_s; }},
    // A protocol back-dated before the load it was saved from.
    {"protocol_before_its_run",
     [](Scene &scene) {
         QueueEntry entry = genuine_run(scene.folder, u"cfx96_en_run.txt"_s, 120000);
         entry.protocols[0].context.recorded_at = entry.run->context.recorded_at.addSecs(-3600);
         return scene.queue.add(entry).value();
     },
     [](const Scene &scene) {
         return u"протокол «%1»: время записи 2026-12-15T08:32:00.000Z раньше времени его анализа "
                u"2026-12-15T09:32:00.000Z"_s.arg(scene.folder + u"/cfx96_en_run.txt.pdf"_s);
     }},
    // No workstation.
    {"empty_workstation",
     [](Scene &scene) {
         QueueEntry entry = genuine_run(scene.folder, u"cfx96_en_run.txt"_s, 120000);
         entry.run->context.workstation.clear();
         return scene.queue.add(entry).value();
     },
     [](const Scene &) {
         return u"анализ: не указаны рабочее место, версия программы или идентификатор записи"_s;
     }},
};

INSTANTIATE_TEST_SUITE_P(Queue, ForgedEntry, testing::Combine(kEngines, testing::ValuesIn(kForgeries)),
                         [](const testing::TestParamInfo<std::tuple<Engine, Forgery>> &param_info) {
                             return engine_name(std::get<0>(param_info.param)) + "_" +
                                    std::get<1>(param_info.param).name;
                         });

// That a record went through the queue is part of it: taking the mark off
// a run or a protocol, or moving its time, breaks the record's hash; a
// record written when made has no mark, and its hash is the one records
// had before the mark existed.
using QueueMark = OnEngine;

TEST_P(QueueMark, IsUnderTheRecordsHash)
{
    const QString queue_folder = site.dir.filePath(u"queue"_s);
    {
        RunArchive archive = site.open();
        record_fixture(archive, u"cli_partial.txt"_s);
    }
    ArchiveQueue queue(queue_folder);
    queue.add(genuine_run(site.dir.path(), u"cli_passing.txt"_s, 0)).value();
    ArchiveRecorder recorder(queue_folder);
    ASSERT_EQ(recorder.drain(site.url).drained, 1);
    {
        const RunArchive archive = site.open();
        EXPECT_FALSE(archive.run(1).value().drained_at.has_value());
        ASSERT_TRUE(archive.run(2).value().drained_at.has_value());
        EXPECT_EQ(archive.run(2).value().summary.recorded_at, u"2026-12-15T09:30:00.000Z"_s)
            << "the time of its queueing";
        EXPECT_TRUE(archive.verify_chain().value().whole());
    }
    struct Tamper {
        QString sql;
        QString undo;
        qint64 record;
    };
    const StoredRun queued = site.open().run(2).value();
    const QString drained_at = *queued.drained_at;
    const QString protocol_drained_at = *site.open().protocols_of_run(2).value()[0].drained_at;
    for (const Tamper &tamper :
         {Tamper{u"UPDATE runs SET drained_at = NULL WHERE id = 2"_s,
                 u"UPDATE runs SET drained_at = '%1' WHERE id = 2"_s.arg(drained_at), 2},
          Tamper{u"UPDATE protocols SET drained_at = '2026-12-16T08:00:00.000Z' WHERE id = 3"_s,
                 u"UPDATE protocols SET drained_at = '%1' WHERE id = 3"_s.arg(protocol_drained_at), 3},
          Tamper{u"UPDATE runs SET drained_at = '2026-12-16T08:00:00.000Z' WHERE id = 1"_s,
                 u"UPDATE runs SET drained_at = NULL WHERE id = 1"_s, 1}}) {
        site.tamper({tamper.sql});
        const ChainReport report = site.open().verify_chain().value();
        ASSERT_FALSE(report.breaks.isEmpty()) << tamper.sql.toStdString();
        EXPECT_EQ(report.breaks.first().record_id, tamper.record) << tamper.sql.toStdString();
        site.tamper({tamper.undo});
        EXPECT_TRUE(site.open().verify_chain().value().whole()) << tamper.undo.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, QueueMark, kEngines, engine_test_name);

// A protocol saved from a run that waits in the queue joins the run's entry
// only if that entry is as the program wrote it: joining rewrites it with
// a MAC of its own, which an edited entry must never get.
TEST(ForgedEntryJoined, AProtocolOfAnEditedRunEntryHoldsTheEntryAndSaysSo)
{
    QTemporaryDir dir;
    const QString queue_folder = dir.filePath(u"queue"_s);
    const QString unreachable = dir.filePath(u"gone/archive.sqlite"_s);
    ArchiveRecorder recorder(queue_folder);
    const RecordingReport queued =
        recorder.record_run(unreachable, analyze_export(fixture(u"cli_passing.txt"_s)), queued_context(0));
    ASSERT_EQ(queued.run.queue_key, u"000000000001.json"_s);
    const QString path = queue_folder + u"/000000000001.json"_s;
    edit_json(path, [](QJsonObject &json) {
        json.insert(u"run"_s,
                    with_context_field(json.value(u"run"_s).toObject(), u"os_user"_s, u"petrova"_s));
    });
    const QByteArray edited = file_bytes(path);

    const RecordingReport protocol = recorder.record_protocol(
        unreachable, queued.run, protocol_file(dir.filePath(u"p.pdf"_s), queued.run.export_sha256),
        queued_context(1000));
    const QString reason = u"подпись очереди не сходится: запись изменена после постановки в очередь или "
                           u"перенесена из другой очереди или под другим именем"_s;
    ASSERT_EQ(protocol.held.size(), 1);
    EXPECT_EQ(protocol.held[0].reason, reason);
    ASSERT_TRUE(protocol.lost.has_value());
    EXPECT_EQ(protocol.lost->text, u"протокол не записан: отложенная запись его анализа «000000000001.json» "
                                   u"задержана (%1)"_s.arg(reason));
    EXPECT_EQ(file_bytes(queue_folder + u"/held/000000000001.json"_s), edited);
    EXPECT_EQ(recorder.queue().size(), 0);
}

// A name held once is not given to a new entry, and a second entry held
// under a name taken in the folder of held entries keeps both files.
TEST(ForgedEntryJoined, NothingHeldIsWrittenOver)
{
    QTemporaryDir dir;
    ArchiveQueue queue(dir.filePath(u"queue"_s));
    QueueEntry entry = genuine_run(dir.path(), u"cli_passing.txt"_s, 0);
    const QString first = queue.add(entry).value();
    const QString first_held = queue.hold_aside(first).value();
    EXPECT_EQ(first_held, queue.held_folder() + u'/' + first);
    EXPECT_EQ(queue.add(entry).value(), u"000000000002.json"_s) << "past the held name";
    QFile::copy(first_held, queue.folder() + u"/000000000001.json"_s);
    EXPECT_EQ(queue.hold_aside(first).value(), queue.held_folder() + u"/000000000001.json.2"_s);
    EXPECT_TRUE(QFile::exists(first_held));
    EXPECT_EQ(QFile::permissions(queue.held_folder()), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                           QFileDevice::WriteUser | QFileDevice::ExeUser);
}

} // namespace
