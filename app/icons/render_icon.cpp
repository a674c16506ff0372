// Build tool: draws an SVG icon to a PNG of one size the way Qt's SVG image reader draws it, so
// that the icons of the first screen load without the SVG libraries and look the same.
//
// zel-render-icon SVG PNG SIZE
#include <QImage>
#include <QPainter>
#include <QtSvg/QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: zel-render-icon SVG PNG SIZE\n");
        return 2;
    }
    const int size = std::atoi(argv[3]);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid() || size <= 0 || size > 1024) {
        std::fprintf(stderr, "zel-render-icon: cannot draw %s at %s px\n", argv[1], argv[3]);
        return 1;
    }
    // As QSvgIOHandler::read does for a requested size.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "zel-render-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
