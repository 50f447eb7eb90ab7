/*
 * Draws a finished scene in two ways: onto a QPainter and as SVG text. Each way has a visitor with
 * one overload per kind of primitive, and std::visit hands it the scene's items in list order, so
 * a later item covers an earlier one. Marker outlines, marker colours and label backdrops come
 * from helpers that both visitors call, which keeps the two pictures alike. Positions and sizes
 * are taken from the scene as they stand; no layout happens here.
 */
#include "plot/plot_painter.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QXmlStreamWriter>

namespace viloris {

namespace {

constexpr double BACKDROP_PAD = 2.0;
constexpr double FILLED_OUTLINE = 0.8;
constexpr double HOLLOW_OUTLINE = 1.6;
// White at alpha 217 of 255, about 0.85, so a line under a label still shows faintly; the SVG
// writes it as fill-opacity 0.85.
const QColor BACKDROP(255, 255, 255, 217);
const QColor MARKER_EDGE(Qt::white);

// The corners of a square or diamond marker, sized so that the shapes look
// about as large as a circle of the same radius.
QPolygonF marker_polygon(const SceneMarker &m)
{
    const QPointF c = m.center;
    if (m.shape == MarkerShape::Square) {
        // A half side of 0.9 r gives an area of 3.24 r², close to the circle's 3.14 r²; the
        // diamond's 1.25 r below gives 3.125 r².
        const double h = m.radius * 0.9;
        return QPolygonF({c + QPointF(-h, -h), c + QPointF(h, -h), c + QPointF(h, h), c + QPointF(-h, h)});
    }
    const double h = m.radius * 1.25;
    return QPolygonF({c + QPointF(0, -h), c + QPointF(h, 0), c + QPointF(0, h), c + QPointF(-h, 0)});
}

QRectF backdrop_rect(const SceneText &t)
{
    return t.box.adjusted(-BACKDROP_PAD, -BACKDROP_PAD, BACKDROP_PAD, BACKDROP_PAD);
}

struct MarkerPaint {
    QColor fill; // transparent for a hollow marker
    QColor stroke;
    double width;
};

// A hollow marker carries its class colour in a thicker outline, a filled one in its body with a
// thin white edge that keeps overlapping markers apart.
MarkerPaint marker_paint(const SceneMarker &m)
{
    if (m.hollow)
        return {Qt::transparent, m.color, HOLLOW_OUTLINE};
    return {m.color, MARKER_EDGE, FILLED_OUTLINE};
}

// QPainter

class ScenePainter {
public:
    // Keeps references only, so the painter and the scene must outlive it.
    ScenePainter(QPainter &painter, const PlotScene &scene)
        : p_(painter)
        , scene_(scene)
    {
    }

    void operator()(const SceneRect &r) const
    {
        // Transparency decides whether there is an outline. A width of 0 would not do, since Qt
        // draws such a pen as a line one pixel wide.
        p_.setPen(r.stroke.alpha() == 0 ? QPen(Qt::NoPen) : QPen(r.stroke, r.stroke_width));
        p_.setBrush(r.fill.alpha() == 0 ? QBrush(Qt::NoBrush) : QBrush(r.fill));
        p_.drawRect(r.rect);
    }

    void operator()(const SceneLine &l) const
    {
        QPen pen(l.color, l.width);
        // Qt's default square cap would lengthen every dash by half the pen width at both ends and
        // narrow the gaps; SVG lines have flat ends by default, so this also keeps the two outputs
        // alike.
        pen.setCapStyle(Qt::FlatCap);
        if (l.dashed)
            pen.setDashPattern({6.0, 4.0});
        p_.setPen(pen);
        p_.drawLine(l.line);
    }

    void operator()(const SceneMarker &m) const
    {
        const MarkerPaint paint = marker_paint(m);
        p_.setPen(QPen(paint.stroke, paint.width));
        p_.setBrush(paint.fill.alpha() == 0 ? QBrush(Qt::NoBrush) : QBrush(paint.fill));
        if (m.shape == MarkerShape::Circle)
            p_.drawEllipse(m.center, m.radius, m.radius);
        else
            p_.drawPolygon(marker_polygon(m));
    }

    void operator()(const SceneText &t) const
    {
        // The backdrop goes down before the text, in unrotated coordinates.
        if (t.backdrop) {
            p_.setPen(Qt::NoPen);
            p_.setBrush(BACKDROP);
            p_.drawRect(backdrop_rect(t));
        }
        p_.setFont(scene_font(scene_.style, t.size_px, t.bold));
        p_.setPen(t.color);
        if (t.rotation == 0.0) {
            p_.drawText(t.origin, t.text);
            return;
        }
        // Turns the text about its baseline start. Without the restore, every later item would be
        // drawn shifted and turned as well.
        p_.save();
        p_.translate(t.origin);
        p_.rotate(t.rotation);
        p_.drawText(QPointF(0, 0), t.text);
        p_.restore();
    }

private:
    QPainter &p_;
    const PlotScene &scene_;
};

// SVG

QString num(double v)
{
    // Two decimals without trailing zeros: 12.50 becomes "12.5" and 100.00 becomes "100", the
    // point stopping the loop before the zeros of the whole part. A value such as -0.001 comes out
    // as "-0" and is written as "0".
    QString text = QString::number(v, 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text == u"-0"_s ? u"0"_s : text;
}

QString font_family_list(const QStringList &families)
{
    // A family name with a space is quoted; the generic sans-serif stays unquoted, because in
    // quotes it would name a real font, and comes last as the fallback.
    QStringList quoted;
    for (const QString &family : families)
        quoted.append(family.contains(u' ') ? u"'"_s + family + u"'"_s : family);
    quoted.append(u"sans-serif"_s);
    return quoted.join(u", "_s);
}

class SvgWriter {
public:
    explicit SvgWriter(QXmlStreamWriter &xml)
        : xml_(xml)
    {
    }

    void operator()(const SceneRect &r) const
    {
        xml_.writeEmptyElement(u"rect"_s);
        numbers({{u"x"_s, r.rect.x()},
                 {u"y"_s, r.rect.y()},
                 {u"width"_s, r.rect.width()},
                 {u"height"_s, r.rect.height()}});
        fill(r.fill);
        stroke(r.stroke, r.stroke_width);
    }

    void operator()(const SceneLine &l) const
    {
        xml_.writeEmptyElement(u"line"_s);
        numbers(
            {{u"x1"_s, l.line.x1()}, {u"y1"_s, l.line.y1()}, {u"x2"_s, l.line.x2()}, {u"y2"_s, l.line.y2()}});
        stroke(l.color, l.width);
        if (l.dashed)
            xml_.writeAttribute(u"stroke-dasharray"_s, num(6 * l.width) + u" "_s + num(4 * l.width));
    }

    void operator()(const SceneMarker &m) const
    {
        const bool circle = m.shape == MarkerShape::Circle;
        // A start element rather than an empty one, since the marker may hold a title child. The
        // attributes must all be written before that child, as the writer takes none once content
        // has begun.
        xml_.writeStartElement(circle ? u"circle"_s : u"polygon"_s);
        if (circle) {
            numbers({{u"cx"_s, m.center.x()}, {u"cy"_s, m.center.y()}, {u"r"_s, m.radius}});
        } else {
            QStringList points;
            for (const QPointF &c : marker_polygon(m))
                points.append(num(c.x()) + u","_s + num(c.y()));
            xml_.writeAttribute(u"points"_s, points.join(u' '));
        }
        const MarkerPaint paint = marker_paint(m);
        fill(paint.fill);
        stroke(paint.stroke, paint.width);
        if (!m.title.isEmpty())
            xml_.writeTextElement(u"title"_s, m.title);
        xml_.writeEndElement();
    }

    void operator()(const SceneText &t) const
    {
        if (t.backdrop)
            (*this)(SceneRect{backdrop_rect(t), BACKDROP, Qt::transparent, 0.0});
        xml_.writeStartElement(u"text"_s);
        numbers({{u"x"_s, t.origin.x()}, {u"y"_s, t.origin.y()}});
        xml_.writeAttribute(u"font-size"_s, QString::number(t.size_px));
        if (t.bold)
            xml_.writeAttribute(u"font-weight"_s, u"bold"_s);
        fill(t.color);
        if (t.rotation != 0.0) {
            // The angle is followed by the centre of rotation, the text's origin, which matches
            // the translate and rotate of ScenePainter.
            xml_.writeAttribute(u"transform"_s, u"rotate(%1 %2 %3)"_s.arg(num(t.rotation), num(t.origin.x()),
                                                                          num(t.origin.y())));
        }
        xml_.writeCharacters(t.text);
        xml_.writeEndElement();
    }

private:
    void numbers(std::initializer_list<std::pair<QString, double>> attributes) const
    {
        for (const auto &[name, value] : attributes)
            xml_.writeAttribute(name, num(value));
    }

    void fill(const QColor &c) const
    {
        // The explicit "none" is needed because SVG fills shapes with black by default. A stroke
        // is absent by default, so stroke() can simply write nothing.
        if (c.alpha() == 0) {
            xml_.writeAttribute(u"fill"_s, u"none"_s);
            return;
        }
        xml_.writeAttribute(u"fill"_s, c.name());
        // QColor::name() gives #rrggbb without the alpha, so partial opacity needs an attribute of
        // its own.
        if (c.alpha() < 255)
            xml_.writeAttribute(u"fill-opacity"_s, num(c.alphaF()));
    }

    void stroke(const QColor &c, double width) const
    {
        if (c.alpha() == 0 || width <= 0.0)
            return;
        xml_.writeAttribute(u"stroke"_s, c.name());
        xml_.writeAttribute(u"stroke-width"_s, num(width));
    }

    QXmlStreamWriter &xml_;
};

} // namespace

void paint_plot_scene(QPainter &painter, const PlotScene &scene)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const ScenePainter paint(painter, scene);
    for (const ScenePrimitive &item : scene.items)
        std::visit(paint, item);
    painter.restore();
}

QByteArray plot_scene_svg(const PlotScene &scene)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(u"svg"_s);
    // Written while the svg element is still open for attributes, so the declaration lands on the
    // root and covers its children.
    xml.writeDefaultNamespace(u"http://www.w3.org/2000/svg"_s);
    xml.writeAttribute(u"version"_s, u"1.1"_s);
    const QString w = QString::number(scene.size.width());
    const QString h = QString::number(scene.size.height());
    xml.writeAttribute(u"width"_s, w);
    xml.writeAttribute(u"height"_s, h);
    xml.writeAttribute(u"viewBox"_s, u"0 0 "_s + w + u" "_s + h);
    // Set once on the root and inherited, so a text element writes only its size and weight.
    xml.writeAttribute(u"font-family"_s, font_family_list(scene.style.font_families));
    xml.writeTextElement(u"title"_s, scene.title);
    if (!scene.description.isEmpty())
        xml.writeTextElement(u"desc"_s, scene.description);
    const SvgWriter write(xml);
    for (const ScenePrimitive &item : scene.items)
        std::visit(write, item);
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

} // namespace viloris
