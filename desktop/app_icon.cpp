// Draws the application icon of the settings window: a page of text with an
// orange disc that carries the angle brackets of HTML, on the blue of the Amiga
// desktop. One table of shapes gives both the scalable SVG and the PNGs of the
// fixed sizes, so the pictures cannot drift apart.
//
//   quirlin_app_icon DIR   writes DIR/scalable/apps/quirlin-gui.svg and
//                          DIR/<n>x<n>/apps/quirlin-gui.png for each size
//
// Only raster painting is used (no text, no fonts), so no display is needed.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The icon is drawn on a square of kCanvas units.
constexpr double kCanvas = 256;

// The sizes that desktops look up in the hicolor theme.
constexpr int kPixelSizes[] = {16, 24, 32, 48, 64, 128, 256};

enum class ShapeKind { RoundedRect, Polygon, Polyline, Circle };

struct Point {
    double x, y;
};

// RoundedRect: points[0] and points[1] are opposite corners. Circle: points[0]
// is the centre. Polygon is filled and closed, Polyline only stroked.
// An empty colour text means no fill or no stroke.
struct Shape {
    ShapeKind kind;
    const char* fill;
    const char* stroke;
    double strokeWidth;
    double radius;
    std::vector<Point> points;
};

// The colours of the Amiga desktop of old: blue, white, near black, orange.
constexpr const char* kBlue = "#0055aa";
constexpr const char* kWhite = "#ffffff";
constexpr const char* kInk = "#000022";
constexpr const char* kOrange = "#ff8800";
constexpr const char* kFold = "#aabbcc";

const std::vector<Shape>& IconShapes() {
    static const std::vector<Shape> shapes = {
        {ShapeKind::RoundedRect, kBlue, "", 0, 36, {{8, 8}, {248, 248}}},
        {ShapeKind::Polygon, kWhite, kInk, 6, 0, {{56, 32}, {160, 32}, {200, 72}, {200, 224}, {56, 224}}},
        {ShapeKind::Polygon, kFold, kInk, 6, 0, {{160, 32}, {160, 72}, {200, 72}}},
        {ShapeKind::RoundedRect, kInk, "", 0, 5, {{80, 92}, {140, 104}}},
        {ShapeKind::RoundedRect, kInk, "", 0, 5, {{80, 116}, {176, 128}}},
        {ShapeKind::RoundedRect, kInk, "", 0, 5, {{80, 140}, {150, 152}}},
        {ShapeKind::Circle, kOrange, kInk, 6, 56, {{176, 184}}},
        {ShapeKind::Polyline, "", kWhite, 14, 0, {{166, 160}, {142, 184}, {166, 208}}},
        {ShapeKind::Polyline, "", kWhite, 14, 0, {{186, 160}, {210, 184}, {186, 208}}},
    };
    return shapes;
}

std::string SvgPoints(const std::vector<Point>& points) {
    std::string text;
    for (const Point& p : points) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    return text;
}

std::string SvgPaint(const Shape& s) {
    std::string paint = std::string(" fill=\"") + (*s.fill ? s.fill : "none") + "\"";
    if (*s.stroke)
        paint += std::string(" stroke=\"") + s.stroke + "\" stroke-width=\"" +
                 std::to_string(static_cast<int>(s.strokeWidth)) +
                 "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"";
    return paint;
}

std::string IconSvg() {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                      "viewBox=\"0 0 256 256\">\n"
                      "  <title>Quirlin</title>\n";
    for (const Shape& s : IconShapes()) {
        const Point& a = s.points[0];
        switch (s.kind) {
        case ShapeKind::RoundedRect: {
            const Point& b = s.points[1];
            svg += "  <rect x=\"" + std::to_string(int(a.x)) + "\" y=\"" + std::to_string(int(a.y)) +
                   "\" width=\"" + std::to_string(int(b.x - a.x)) + "\" height=\"" +
                   std::to_string(int(b.y - a.y)) + "\" rx=\"" + std::to_string(int(s.radius)) + "\"" +
                   SvgPaint(s) + "/>\n";
            break;
        }
        case ShapeKind::Polygon:
            svg += "  <polygon points=\"" + SvgPoints(s.points) + "\"" + SvgPaint(s) + "/>\n";
            break;
        case ShapeKind::Polyline:
            svg += "  <polyline points=\"" + SvgPoints(s.points) + "\"" + SvgPaint(s) + "/>\n";
            break;
        case ShapeKind::Circle:
            svg += "  <circle cx=\"" + std::to_string(int(a.x)) + "\" cy=\"" + std::to_string(int(a.y)) +
                   "\" r=\"" + std::to_string(int(s.radius)) + "\"" + SvgPaint(s) + "/>\n";
            break;
        }
    }
    return svg + "</svg>\n";
}

QImage IconImage(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / kCanvas, pixels / kCanvas);
    for (const Shape& s : IconShapes()) {
        painter.setBrush(*s.fill ? QBrush(QColor(s.fill)) : QBrush(Qt::NoBrush));
        if (*s.stroke)
            painter.setPen(QPen(QColor(s.stroke), s.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        else
            painter.setPen(Qt::NoPen);
        QPolygonF polygon;
        for (const Point& p : s.points)
            polygon << QPointF(p.x, p.y);
        switch (s.kind) {
        case ShapeKind::RoundedRect:
            painter.drawRoundedRect(QRectF(polygon[0], polygon[1]), s.radius, s.radius);
            break;
        case ShapeKind::Polygon:
            painter.drawPolygon(polygon);
            break;
        case ShapeKind::Polyline:
            painter.drawPolyline(polygon);
            break;
        case ShapeKind::Circle:
            painter.drawEllipse(polygon[0], s.radius, s.radius);
            break;
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: quirlin_app_icon DIR\n", stderr);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::error_code error;

    const std::filesystem::path scalable = root / "scalable" / "apps";
    std::filesystem::create_directories(scalable, error);
    std::ofstream svg(scalable / "quirlin-gui.svg", std::ios::binary | std::ios::trunc);
    svg << IconSvg();
    svg.close();
    if (!svg) {
        std::fprintf(stderr, "quirlin_app_icon: cannot write %s\n", (scalable / "quirlin-gui.svg").c_str());
        return 1;
    }

    for (int pixels : kPixelSizes) {
        const std::string size = std::to_string(pixels) + "x" + std::to_string(pixels);
        const std::filesystem::path folder = root / size / "apps";
        std::filesystem::create_directories(folder, error);
        const std::filesystem::path png = folder / "quirlin-gui.png";
        if (!IconImage(pixels).save(QString::fromStdString(png.string()), "PNG")) {
            std::fprintf(stderr, "quirlin_app_icon: cannot write %s\n", png.c_str());
            return 1;
        }
    }
    return 0;
}
