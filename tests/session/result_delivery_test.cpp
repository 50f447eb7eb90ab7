// Delivery into a watched folder: every file whole or not at all, none ever
// replaced, one run's files refused together, and a writer killed mid-way
// leaving only temporary names.
#include "session/result_delivery.h"

#include "outbox_documents.h"
#include "platform/file_io.h"
#include "qt_printers.h"
#ifndef _WIN32
#include "import/without_root.h"
#endif

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;
using viloris::testing::outbox_documents;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(DeliverDocuments, WritesEveryDocumentInOrder)
{
    QTemporaryDir dir;
    const QList<ExchangeDocument> documents = outbox_documents(3, 1000);
    const DeliveryOutcome outcome = deliver_documents(dir.path(), documents);
    ASSERT_TRUE(outcome.complete()) << outcome.failure->text.toStdString();
    EXPECT_EQ(outcome.written, (QStringList{u"sample-00.vcf"_s, u"sample-01.vcf"_s, u"sample-02.vcf"_s}));
    EXPECT_EQ(entries(dir.path()), outcome.written);
    for (const ExchangeDocument &document : documents)
        EXPECT_EQ(contents(dir.filePath(document.file_name)), document.bytes);
}

// One run's documents are refused together when any name is taken; the file
// there keeps its bytes.
TEST(DeliverDocuments, ATakenNameRefusesTheWholeRunAndReplacesNothing)
{
    QTemporaryDir dir;
    put(dir.filePath(u"sample-01.vcf"_s), "the LIS has not taken this one yet"_ba);
    put(dir.filePath(u"sample-02.vcf"_s), "nor this"_ba);
    const DeliveryOutcome outcome = deliver_documents(dir.path(), outbox_documents(3, 1000));
    ASSERT_FALSE(outcome.complete());
    EXPECT_EQ(outcome.failure->kind, ErrorKind::Exists);
    EXPECT_EQ(outcome.failure->text,
              u"В папке уже есть файлы с этими именами; они не заменяются, и ни один файл этого запуска не "
              u"записан:\nsample-01.vcf\nsample-02.vcf"_s);
    EXPECT_TRUE(outcome.written.isEmpty());
    EXPECT_EQ(entries(dir.path()), (QStringList{u"sample-01.vcf"_s, u"sample-02.vcf"_s}));
    EXPECT_EQ(contents(dir.filePath(u"sample-01.vcf"_s)), "the LIS has not taken this one yet"_ba);
}

TEST(DeliverDocuments, RefusalsBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    QList<ExchangeDocument> twice = outbox_documents(2, 10);
    twice[1].file_name = twice[0].file_name;
    const DeliveryOutcome doubled = deliver_documents(dir.path(), twice);
    ASSERT_FALSE(doubled.complete());
    EXPECT_EQ(doubled.failure->text, u"Имя «sample-00.vcf» дано двум документам; ни один файл не записан."_s);
    EXPECT_TRUE(entries(dir.path()).isEmpty());

    // A folder that vanished (a network share gone, an outbox removed).
    const QString gone = dir.filePath(u"outbox"_s);
    const DeliveryOutcome missing = deliver_documents(gone, outbox_documents(1, 10));
    ASSERT_FALSE(missing.complete());
    EXPECT_EQ(missing.failure->kind, ErrorKind::Unreachable);
    EXPECT_EQ(missing.failure->text,
              u"Папки «%1» нет; ни один файл не записан."_s.arg(QDir::toNativeSeparators(gone)));
    EXPECT_FALSE(QFileInfo::exists(gone));
}

#ifndef _WIN32
// Under root too: the delivery runs as "nobody" there, for whom the
// folder is read-only.
TEST(DeliverDocuments, AReadOnlyFolderSaysSoAndHoldsNothing)
{
    QTemporaryDir dir;
    const QString outbox = dir.filePath(u"outbox"_s);
    ASSERT_TRUE(QDir().mkdir(outbox));
    const auto read_and_enter = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), read_and_enter | QFile::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(outbox, read_and_enter));
    const std::optional<QByteArray> said = testing_support::run_without_root([&] {
        const DeliveryOutcome outcome = deliver_documents(outbox, outbox_documents(2, 10));
        if (outcome.complete())
            return QByteArray("written");
        return (outcome.failure->text + u"|"_s + outcome.written.join(u',')).toUtf8();
    });
    QFile::setPermissions(outbox, read_and_enter | QFile::WriteOwner);
    ASSERT_TRUE(said.has_value());
    const QString text = QString::fromUtf8(*said);
    EXPECT_TRUE(text.startsWith(u"Файл «sample-00.vcf» не записан: "_s)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"Записаны до него: ни одного|"_s)) << text.toStdString();
    EXPECT_TRUE(entries(outbox).isEmpty());
}

// The writer, a process of its own, killed at several moments of writing
// 30 files of 3 MB: the folder holds under a final name only a file whole
// and byte for byte as a full run writes it, and the file that was there
// before, unchanged; anything else is a temporary name a watcher ignores.
TEST(DeliverDocuments, AWriterKilledMidWayLeavesNoPartialFileUnderAFinalName)
{
    constexpr int count = 30;
    constexpr qsizetype size = 3 * 1024 * 1024;
    const QList<ExchangeDocument> documents = outbox_documents(count, size);
    const QString writer = QStringLiteral(VILORIS_BINARY_DIR "/tests/session/outbox_writer");
    int interrupted = 0;
    for (const int delay_ms : {0, 1, 3, 8, 15, 30, 60, 120, 250}) {
        SCOPED_TRACE(delay_ms);
        // On the build's disk, not a memory file system: the flushes take
        // the time a real outbox takes.
        QTemporaryDir dir(QStringLiteral(VILORIS_BINARY_DIR "/outbox-kill-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        put(dir.filePath(u"earlier.hl7"_s), "a message of an earlier run"_ba);
        QProcess process;
        process.start(writer, {dir.path(), QString::number(count), QString::number(size)});
        ASSERT_TRUE(process.waitForStarted());
        QThread::msleep(static_cast<unsigned long>(delay_ms));
        process.kill(); // SIGKILL
        ASSERT_TRUE(process.waitForFinished(30000));
        if (process.exitStatus() == QProcess::CrashExit)
            ++interrupted;
        int whole = 0;
        for (const QString &name : entries(dir.path())) {
            if (is_partial_file_name(name))
                continue;
            if (name == u"earlier.hl7"_s) {
                EXPECT_EQ(contents(dir.filePath(name)), "a message of an earlier run"_ba);
                continue;
            }
            const auto document =
                std::find_if(documents.begin(), documents.end(),
                             [&](const ExchangeDocument &d) { return d.file_name == name; });
            ASSERT_NE(document, documents.end()) << name.toStdString();
            EXPECT_EQ(contents(dir.filePath(name)), document->bytes) << name.toStdString();
            ++whole;
        }
        // Files appear in order: none is missing before the last written.
        for (int index = 0; index < whole; ++index)
            EXPECT_TRUE(QFileInfo::exists(dir.filePath(documents[index].file_name))) << index;
    }
    // The kills fell while the writer wrote, not after it was done.
    EXPECT_GE(interrupted, 6);
}
#endif

} // namespace
