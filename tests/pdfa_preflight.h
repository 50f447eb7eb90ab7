#pragma once

// Apache PDFBox's PDF/A-1b preflight (Debian's libpdfbox2-java) on several
// PDF files in one Java process, for the tests that check the protocols
// are PDF/A-1b. One start of Java takes about a second; a whole batch of
// files takes little more.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <optional>

namespace viloris::test {

using namespace Qt::Literals::StringLiterals;

// Where Debian installs the jars (libpdfbox2-java, libfontbox2-java,
// libcommons-logging-java, libactivation-java, libjaxb-api-java).
inline const QString PREFLIGHT_JAR_DIR = u"/usr/share/java"_s;
inline const QStringList PREFLIGHT_JARS = {
    u"preflight.jar"_s,       u"pdfbox2.jar"_s,          u"fontbox2.jar"_s, u"xmpbox.jar"_s,
    u"commons-logging.jar"_s, u"javax.activation.jar"_s, u"jaxb-api.jar"_s};

// Why the preflight cannot run here (no Java, a jar missing); empty when it
// can.
inline QString preflight_unavailable()
{
    if (QStandardPaths::findExecutable(u"java"_s).isEmpty())
        return u"no Java runtime (scripts/install-deps installs default-jre-headless)"_s;
    for (const QString &jar : PREFLIGHT_JARS) {
        if (!QFileInfo::exists(PREFLIGHT_JAR_DIR + u'/' + jar))
            return PREFLIGHT_JAR_DIR + u'/' + jar + u" missing (scripts/install-deps installs it)"_s;
    }
    return {};
}

// The verdict on one file: valid, or the preflight's errors ("code:
// details", one a line).
struct PreflightVerdict {
    bool valid = false;
    QString errors;
};

// The verdicts on `pdfs` by file name (the preflight names files so: their
// names must differ); absent when the preflight did not run or its report
// cannot be read.
inline std::optional<QMap<QString, PreflightVerdict>> run_pdfa_preflight(const QStringList &pdfs)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    // "group" mode reads the files named in a list and writes one XML
    // report beside the list: LIST.preflight.xml.
    const QString list = dir.filePath(u"files.txt"_s);
    QFile list_file(list);
    if (!list_file.open(QIODevice::WriteOnly))
        return std::nullopt;
    list_file.write(pdfs.join(u'\n').toUtf8() + '\n');
    list_file.close();
    QStringList class_path;
    for (const QString &jar : PREFLIGHT_JARS)
        class_path.append(PREFLIGHT_JAR_DIR + u'/' + jar);
    QProcess java;
    java.start(u"java"_s, {u"-cp"_s, class_path.join(u':'), u"org.apache.pdfbox.preflight.Validator_A1b"_s,
                           u"xml"_s, u"group"_s, list});
    if (!java.waitForFinished(240000))
        return std::nullopt;
    QFile report(list + u".preflight.xml"_s);
    if (!report.open(QIODevice::ReadOnly))
        return std::nullopt;

    QMap<QString, PreflightVerdict> verdicts;
    QXmlStreamReader xml(&report);
    QString name;
    QString code;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView element = xml.name();
        if (element == u"preflight"_s)
            name = xml.attributes().value(u"name"_s).toString();
        else if (element == u"isValid"_s)
            verdicts[name].valid = xml.readElementText() == u"true"_s;
        else if (element == u"code"_s)
            code = xml.readElementText();
        else if (element == u"details"_s)
            verdicts[name].errors += code + u": "_s + xml.readElementText() + u'\n';
    }
    if (xml.hasError() || verdicts.size() != pdfs.size())
        return std::nullopt;
    return verdicts;
}

// qpdf --check's findings on `pdf`: empty when it finds the file sound
// (exit 0, no warning); absent when qpdf is not installed.
inline std::optional<QString> qpdf_check_findings(const QString &pdf)
{
    if (QStandardPaths::findExecutable(u"qpdf"_s).isEmpty())
        return std::nullopt;
    QProcess qpdf;
    qpdf.setProcessChannelMode(QProcess::MergedChannels);
    qpdf.start(u"qpdf"_s, {u"--check"_s, pdf});
    if (!qpdf.waitForFinished(60000))
        return u"qpdf --check did not finish"_s;
    const QString output = QString::fromUtf8(qpdf.readAll());
    if (qpdf.exitCode() != 0 || output.contains(u"WARNING"_s))
        return output;
    return QString();
}

} // namespace viloris::test
