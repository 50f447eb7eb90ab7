#include "report/report_fonts.h"

#include "catalogue/unicode_text.h"
#include "report/font_naming.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>

#include <algorithm>

#include <optional>

using namespace Qt::Literals::StringLiterals;

// Q_INIT_RESOURCE must be used outside any namespace. The font resources live
// in a static library; calling the initialiser keeps the linker from
// dropping them.
static void init_report_font_resources()
{
    Q_INIT_RESOURCE(report_fonts);
}

namespace viloris {

namespace {

// Any size does for asking which characters a face has.
constexpr qreal PLAIN_FACE_PIXEL_SIZE = 12;

struct ReportFace {
    QString resource;
    QString name;  // for messages
    QString style; // the style name Qt must list for the registered face
};

const QList<ReportFace> &report_faces()
{
    static const QList<ReportFace> faces = {
        {u":/viloris/fonts/report-regular.ttf"_s, u"Carlito Regular"_s, u"Regular"_s},
        {u":/viloris/fonts/report-italic.ttf"_s, u"Carlito Italic"_s, u"Italic"_s},
    };
    return faces;
}

std::optional<QString> register_face(const ReportFace &face)
{
    const QString failed = u"Шрифт протокола «%1» не зарегистрирован: "_s.arg(face.name);
    QFile file(face.resource);
    if (!file.open(QIODevice::ReadOnly))
        return failed + u"его нет среди ресурсов программы."_s;
    QByteArray data = file.readAll();
    if (const auto problem = rename_font_family(data, PDFFONTNAME))
        return failed + *problem + u"."_s;
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0)
        return failed + u"система шрифтов не приняла его данные."_s;
    if (!QFontDatabase::applicationFontFamilies(id).contains(PDFFONTNAME))
        return failed + u"он зарегистрирован не под именем семейства «%1»."_s.arg(PDFFONTNAME);
    if (!QFontDatabase::styles(PDFFONTNAME).contains(face.style))
        return failed + u"в семействе нет начертания «%1»."_s.arg(face.style);
    return std::nullopt;
}

QString register_all_faces()
{
    init_report_font_resources();
    for (const ReportFace &face : report_faces()) {
        if (const auto problem = register_face(face))
            return *problem;
    }
    return {};
}

// Each compiled-in face as a raw font, to ask which characters it has.
QList<QRawFont> load_raw_faces()
{
    init_report_font_resources();
    QList<QRawFont> faces;
    for (const ReportFace &face : report_faces()) {
        QFile file(face.resource);
        if (file.open(QIODevice::ReadOnly))
            faces.append(QRawFont(file.readAll(), PLAIN_FACE_PIXEL_SIZE));
    }
    return faces;
}

} // namespace

bool report_fonts_draw(char32_t code_point)
{
    // Raw fonts need the application's font system; without it no protocol
    // can be written either (register_report_fonts refuses).
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    static const QList<QRawFont> faces = load_raw_faces();
    if (faces.size() != report_faces().size())
        return false;
    return std::all_of(faces.cbegin(), faces.cend(), [code_point](const QRawFont &face) {
        return face.isValid() && face.supportsCharacter(uint(code_point));
    });
}

QString printed_name(QStringView name)
{
    return visible_text(name, report_fonts_draw);
}

Result<void> register_report_fonts()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return failure(u"Шрифты протокола нельзя зарегистрировать до запуска графического приложения."_s);
    // Registered once per process; later calls report the first outcome.
    static const QString problem = register_all_faces();
    if (!problem.isEmpty())
        return failure(problem);
    return {};
}

} // namespace viloris
