// "Отправить в ЛИС": the loaded run's exchange documents written into the
// outbox the settings name, after the questions a save asks; what the
// window says when there is no outbox, when the run did not pass, and when
// a file of that name is already there (it is never replaced).
#include "ui/main_window.h"

#include "archive/archive_settings.h"
#include "archive/run_archive.h"

#include "archive_wait.h"
#include "qt_printers.h"
#include "scripted_dialogs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;
using test::DialogCall;

namespace {

const QString kPassing = QStringLiteral(VILORIS_TEST_DATA_DIR "/ui_pass.txt");
const QString kFailing = QStringLiteral(VILORIS_TEST_DATA_DIR "/ui_fail.txt");
const QString kTitle = u"Отправить в ЛИС"_s;
const QString kNotPassed =
    u"Не прошел контроль качества ПЦР или не анализировались данные. Вывести результаты невозможно."_s;
const QString kFieldsEmpty = u"Не заполнены поля \"Оператор\" и\\или \"Дата проведения исследования\""_s;

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sha256_of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class LisCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings_file = dir.filePath(u"viloris.ini"_s);
        outbox = dir.filePath(u"outbox"_s);
        ASSERT_TRUE(QDir().mkdir(outbox));
        window = std::make_unique<MainWindow>(
            QSize(1366, 768), &dialogs,
            ArchiveSetup{settings_file, dir.filePath(u"queue"_s), {}, dir.filePath(u"mllp-queue"_s)});
        window->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        if (window)
            test::wait_for_archive(*window);
    }
    void wait_for_sends() const
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->lis_work_pending(); }, 60000));
    }

    void configure(const QString &formats)
    {
        QSettings ini(settings_file, QSettings::IniFormat);
        ini.setValue(u"exchange/outbox"_s, outbox);
        ini.setValue(u"exchange/formats"_s, formats);
    }
    void load(const QString &path, const QString &oper = u"Иванова А. А."_s,
              const QString &date = u"2026-12-01"_s)
    {
        dialogs.open_answers.append(path);
        window->load_file();
        QCoreApplication::processEvents();
        test::wait_for_archive(*window);
        window->findChild<QLineEdit *>(u"userEntry"_s)->setText(oper);
        window->findChild<QLineEdit *>(u"dateEntry"_s)->setText(date);
        dialogs.calls.clear();
    }
    // Through the menu, as the operator chooses it.
    void send()
    {
        for (QAction *menu : window->menuBar()->actions()) {
            if (!menu->menu())
                continue;
            for (QAction *action : menu->menu()->actions()) {
                if (action->text() == u"Отправить в &ЛИС"_s) {
                    action->trigger();
                    QCoreApplication::processEvents();
                    return;
                }
            }
        }
        ADD_FAILURE() << "no menu item for the LIS";
    }
    // The window's archive, an SQLite file of the test's.
    QString use_archive()
    {
        const QString path = dir.filePath(u"archive.sqlite"_s);
        EXPECT_TRUE(write_archive_settings(settings_file, {true, path}));
        return path;
    }
    static QList<StoredDelivery> deliveries(const QString &archive, qint64 run)
    {
        Result<RunArchive> opened = RunArchive::open(archive, ArchiveUse::Read);
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().text.toStdString());
        if (!opened)
            return {};
        return opened->deliveries_of_run(run).value_or(QList<StoredDelivery>{});
    }
    QString notices() const
    {
        return window->findChild<QPlainTextEdit *>(u"loadNoticesText"_s)->toPlainText();
    }

    QTemporaryDir dir;
    QString settings_file;
    QString outbox;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(LisCommandTest, WithoutAnOutboxSaysWhereToConfigureIt)
{
    load(kPassing);
    send();
    EXPECT_EQ(
        dialogs.calls,
        (QList<DialogCall>{{u"information"_s,
                            kTitle,
                            u"Папка для ЛИС не настроена. Укажите её в файле настроек\n"_s +
                                QDir::toNativeSeparators(settings_file) +
                                u"\nв разделе [exchange]: outbox=ПАПКА (папка, которую просматривает ЛИС); "
                                u"там же formats=fhir,hl7v2,vcf — какие документы в неё писать."_s,
                            {}}}));
    EXPECT_TRUE(entries(outbox).isEmpty());
}

TEST_F(LisCommandTest, WritesTheRunIntoTheOutboxAndNeverReplacesAFile)
{
    configure(u"hl7v2"_s);
    load(kPassing);
    send();
    EXPECT_TRUE(dialogs.calls.isEmpty()) << dialogs.calls.size();
    const QStringList written = entries(outbox);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written.first().endsWith(u".hl7"_s)) << written.first().toStdString();
    EXPECT_EQ(notices(), u"В папку ЛИС «%1» записаны файлы: %2"_s.arg(QDir::toNativeSeparators(outbox),
                                                                      written.first()));
    EXPECT_EQ(window->session().name_oper, u"Иванова А. А."_s);

    // Sent again before the LIS took the file: refused, the file as it was.
    const QByteArray before = contents(QDir(outbox).filePath(written.first()));
    send();
    EXPECT_EQ(
        dialogs.calls,
        (QList<DialogCall>{{u"error"_s,
                            kTitle,
                            u"Документы для ЛИС не записаны в папку «%1».\n\nВ папке уже есть файлы с этими "
                            u"именами; они не заменяются, и ни один файл этого запуска не записан:\n%2"_s.arg(
                                QDir::toNativeSeparators(outbox), written.first()),
                            {}}}));
    EXPECT_EQ(entries(outbox), written);
    EXPECT_EQ(contents(QDir(outbox).filePath(written.first())), before);
}

// The save commands' refusals, in their boxes, under this command's title.
TEST_F(LisCommandTest, AnEmptyOperatorSendsNothing)
{
    configure(u"fhir,hl7v2,vcf"_s);
    load(kPassing, u" "_s);
    send();
    EXPECT_EQ(dialogs.calls, (QList<DialogCall>{{u"error"_s, kTitle, kFieldsEmpty, {}}}));
    EXPECT_TRUE(entries(outbox).isEmpty());
}

TEST_F(LisCommandTest, AFailingRunIsRefusedWithTheSaveText)
{
    configure(u"vcf"_s);
    load(kFailing);
    send();
    EXPECT_EQ(dialogs.calls, (QList<DialogCall>{{u"error"_s, kTitle, kNotPassed, {}}}));
    EXPECT_TRUE(entries(outbox).isEmpty());
}

// Notices are confirmed first: no sends nothing, yes sends.
TEST_F(LisCommandTest, NoticesAreConfirmedFirst)
{
    configure(u"hl7v2"_s);
    QFile passing(kPassing);
    ASSERT_TRUE(passing.open(QIODevice::ReadOnly));
    const QString noticed = dir.filePath(u"ui_pass.txt"_s);
    QFile file(noticed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(passing.readAll() + "B7\tFAM\tSLCO1B1 T521C\tUnkn\tP\n");
    file.close();
    load(noticed);
    dialogs.confirm_answers = {false, true};
    send();
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].kind, u"confirm"_s);
    EXPECT_EQ(dialogs.calls[0].title, kTitle);
    EXPECT_TRUE(dialogs.calls[0].detail.startsWith(
        u"При загрузке файла данных часть строк пропущена или не использована:"_s));
    EXPECT_TRUE(entries(outbox).isEmpty());
    send();
    EXPECT_EQ(dialogs.calls.size(), 2);
    EXPECT_EQ(entries(outbox).size(), 1);
}

// With an archive, each file written into the outbox is recorded under
// the loaded run, once: a send that writes nothing records nothing.
TEST_F(LisCommandTest, RecordsEachFileWrittenInTheArchive)
{
    const QString archive = use_archive();
    configure(u"hl7v2,vcf"_s);
    load(kPassing);
    send();
    test::wait_for_archive(*window);
    const QStringList written = entries(outbox);
    ASSERT_GE(written.size(), 2);
    QList<StoredDelivery> recorded = deliveries(archive, 1);
    ASSERT_EQ(recorded.size(), written.size());
    QStringList names;
    for (const StoredDelivery &stored : recorded) {
        names.append(stored.delivery.document);
        EXPECT_EQ(stored.delivery.channel, u"folder"_s);
        EXPECT_EQ(stored.delivery.destination, QDir::toNativeSeparators(outbox));
        EXPECT_EQ(stored.delivery.format,
                  stored.delivery.document.endsWith(u".hl7"_s) ? u"hl7v2"_s : u"vcf"_s);
        EXPECT_EQ(stored.delivery.sha256,
                  sha256_of(contents(QDir(outbox).filePath(stored.delivery.document))));
    }
    names.sort();
    EXPECT_EQ(names, written);

    send(); // the names are taken: nothing written, nothing recorded
    test::wait_for_archive(*window);
    EXPECT_EQ(deliveries(archive, 1).size(), written.size());
}

#ifdef VILORIS_DEBIAN_PYTHON
// python3-hl7's MLLP listener (tests/session/mllp_count_listener.py) in a
// process of its own, on `port` (0: a free one), keeping each message.
class Listener {
public:
    Listener(quint16 port, const QString &received_dir)
    {
        process_.setProgram(QStringLiteral(VILORIS_DEBIAN_PYTHON));
        process_.setArguments({QStringLiteral(VILORIS_SESSION_TEST_DIR "/mllp_count_listener.py"),
                               QString::number(port), received_dir});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000))
            return;
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        port_ = static_cast<quint16>(process_.readLine().trimmed().toUInt());
    }
    ~Listener()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    quint16 port() const { return port_; }

private:
    QProcess process_;
    quint16 port_ = 0;
};

// With a listener configured but down: the message is written to the
// outbox, queued, and the notice area says it waits; at the next load,
// with the listener up, it goes, exactly once, the outbox's bytes.
TEST_F(LisCommandTest, AMessageTheListenerMissedGoesAtTheNextLoad)
{
    const QString received = dir.filePath(u"received"_s);
    ASSERT_TRUE(QDir().mkdir(received));
    quint16 port = 0;
    {
        const Listener probe(0, received);
        port = probe.port();
    }
    ASSERT_NE(port, 0);
    configure(u"hl7v2"_s);
    {
        QSettings ini(settings_file, QSettings::IniFormat);
        ini.setValue(u"exchange/mllp_host"_s, u"127.0.0.1"_s);
        ini.setValue(u"exchange/mllp_port"_s, port);
    }
    load(kPassing);
    send();
    wait_for_sends();
    QCoreApplication::processEvents();
    ASSERT_EQ(entries(outbox).size(), 1);
    const QString name = entries(outbox).first();
    EXPECT_TRUE(window->lis_notices().last().startsWith(u"Сообщение HL7 не отправлено в ЛИС: "_s))
        << window->lis_notices().join(u'\n').toStdString();
    EXPECT_TRUE(window->lis_notices().last().endsWith(u"Неотправленные сообщения (1) сохранены на этом "
                                                      u"компьютере и будут отправлены при следующей загрузке "
                                                      u"или отправке."_s));
    EXPECT_EQ(entries(dir.filePath(u"mllp-queue"_s)).size(), 1);

    const Listener listener(port, received);
    ASSERT_EQ(listener.port(), port);
    load(kPassing);
    wait_for_sends();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->lis_notices(),
              QStringList{u"Сообщение HL7 «%1» отправлено в ЛИС (127.0.0.1:%2), получено "
                          u"подтверждение."_s.arg(name, QString::number(port))});
    EXPECT_EQ(entries(received), QStringList{u"1.hl7"_s});
    EXPECT_EQ(contents(QDir(received).filePath(u"1.hl7"_s)), contents(QDir(outbox).filePath(name)));
    EXPECT_TRUE(entries(dir.filePath(u"mllp-queue"_s)).isEmpty());
    // Nothing waits: the next load sends nothing more.
    load(kPassing);
    wait_for_sends();
    EXPECT_EQ(entries(received), QStringList{u"1.hl7"_s});
}

// The message is recorded once the listener acknowledged it, under the run
// it was sent of, with the acknowledgement's code; while it waits in the
// queue only the outbox's file is recorded.
TEST_F(LisCommandTest, AnAcknowledgedMessageIsRecordedInTheArchive)
{
    const QString archive = use_archive();
    const QString received = dir.filePath(u"received"_s);
    ASSERT_TRUE(QDir().mkdir(received));
    quint16 port = 0;
    {
        const Listener probe(0, received);
        port = probe.port();
    }
    ASSERT_NE(port, 0);
    configure(u"hl7v2"_s);
    {
        QSettings ini(settings_file, QSettings::IniFormat);
        ini.setValue(u"exchange/mllp_host"_s, u"127.0.0.1"_s);
        ini.setValue(u"exchange/mllp_port"_s, port);
    }
    load(kPassing);
    send();
    wait_for_sends();
    QCoreApplication::processEvents();
    test::wait_for_archive(*window);
    ASSERT_EQ(entries(outbox).size(), 1);
    const QByteArray message = contents(QDir(outbox).filePath(entries(outbox).first()));
    ASSERT_EQ(deliveries(archive, 1).size(), 1) << "the listener is down: the file alone";

    const Listener listener(port, received);
    ASSERT_EQ(listener.port(), port);
    load(kPassing); // a second load, recorded as run 2, sends what waits
    wait_for_sends();
    QCoreApplication::processEvents();
    test::wait_for_archive(*window);
    ASSERT_EQ(entries(received), QStringList{u"1.hl7"_s});
    const QList<StoredDelivery> recorded = deliveries(archive, 1);
    ASSERT_EQ(recorded.size(), 2);
    const DeliveryRecord &sent = recorded[1].delivery;
    EXPECT_EQ(sent.channel, u"mllp"_s);
    EXPECT_EQ(sent.format, u"hl7v2"_s);
    EXPECT_EQ(sent.destination, u"127.0.0.1:%1"_s.arg(port));
    EXPECT_EQ(sent.ack_code, u"AA"_s);
    EXPECT_EQ(sent.sha256, sha256_of(message));
    EXPECT_TRUE(message.contains(u"|%1|"_s.arg(sent.document).toUtf8())) << sent.document.toStdString();
    EXPECT_TRUE(deliveries(archive, 2).isEmpty());
}
#endif

} // namespace
