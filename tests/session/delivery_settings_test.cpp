// The delivery's settings, kept beside the archive's in the user's settings.
#include "session/result_delivery.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

TEST(DeliverySettings, ReadFromTheSettingsFileWithDefaultsForWhatIsMissing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"viloris.ini"_s);
    const DeliverySettings empty = read_delivery_settings(file);
    EXPECT_TRUE(empty.outbox.isEmpty());
    EXPECT_EQ(empty.formats,
              (QList<ExchangeFormat>{ExchangeFormat::Fhir, ExchangeFormat::Hl7v2, ExchangeFormat::Vcf}));
    EXPECT_TRUE(empty.mllp_host.isEmpty());
    EXPECT_EQ(empty.exchange.identifier_system, ExchangeSettings{}.identifier_system);
    EXPECT_EQ(empty.exchange.laboratory, ExchangeSettings{}.laboratory);
    EXPECT_FALSE(empty.exchange.fhir_transaction);
    {
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue(u"exchange/outbox"_s, u"/srv/lis/inbox"_s);
        ini.setValue(u"exchange/formats"_s, u"hl7v2, vcf,hl7v2,xml"_s);
        ini.setValue(u"exchange/mllp_host"_s, u"lis.local"_s);
        ini.setValue(u"exchange/mllp_port"_s, 2575);
        ini.setValue(u"exchange/identifier_system"_s, u"urn:oid:1.2.643.5.1.13"_s);
        ini.setValue(u"exchange/laboratory"_s, u"Лаборатория генетики"_s);
        ini.setValue(u"exchange/receiving_facility"_s, u"ГКБ 1"_s);
    }
    const DeliverySettings read = read_delivery_settings(file);
    EXPECT_EQ(read.outbox, u"/srv/lis/inbox"_s);
    EXPECT_EQ(read.formats, (QList<ExchangeFormat>{ExchangeFormat::Hl7v2, ExchangeFormat::Vcf}));
    EXPECT_EQ(read.unknown_formats, QStringList{u"xml"_s});
    EXPECT_EQ(read.mllp_host, u"lis.local"_s);
    EXPECT_EQ(read.mllp_port, 2575);
    EXPECT_EQ(read.exchange.identifier_system, u"urn:oid:1.2.643.5.1.13"_s);
    EXPECT_EQ(read.exchange.laboratory, u"Лаборатория генетики"_s);
    EXPECT_EQ(read.exchange.receiving_application, u"LIS"_s);
    EXPECT_EQ(read.exchange.receiving_facility, u"ГКБ 1"_s);
}

} // namespace
