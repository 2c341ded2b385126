// A picture that shows whether a magnifier is sharp and where it reads:
// four coloured quadrants crossed by one-pixel lines (a black column every 8
// pixels, a cyan row every 6), so that a blurred or misplaced pixel shows.
// The zoom tests use it as a fake screen and zoompeer shows it in a window.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

inline QRgb ZoomPatternPixel(int x, int y, QSize size)
{
    if (x % 8 == 3)
        return qRgb(0, 0, 0);
    if (y % 6 == 2)
        return qRgb(0, 0xff, 0xff);
    const bool right = x >= size.width() / 2;
    const bool bottom = y >= size.height() / 2;
    if (!bottom)
        return right ? qRgb(0x30, 0xa0, 0x40) : qRgb(0xd0, 0x30, 0x30);
    return right ? qRgb(0xe0, 0xc0, 0x20) : qRgb(0x30, 0x50, 0xd0);
}

inline QImage ZoomPatternImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, ZoomPatternPixel(x, y, size));
    return image;
}

// How a magnified picture maps onto the screen at a whole magnification m:
// picture(x, y) == screen(Origin + (floor((x - Offset.x) / m), floor((y - Offset.y) / m)))
// for every pixel, with 0 <= Offset < m. So each screen pixel is an m x m block.
struct TBlockMapping {
    QPoint Offset; // where in the picture the block of Origin starts
    QPoint Origin; // screen pixel of that block
    // The screen pixel that the picture shows at a point.
    QPoint ScreenAt(QPoint p, int m) const
    {
        auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        return Origin + QPoint(floorDiv(p.x() - Offset.x(), m), floorDiv(p.y() - Offset.y(), m));
    }
};

// Searches Origin within originRange and Offset within [0, m) for a mapping
// that holds for every pixel of the picture.
inline std::optional<TBlockMapping> FindBlockMapping(const QImage &picture, int m, const QRect &originRange,
                                                     const std::function<QRgb(QPoint)> &screen)
{
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    auto holds = [&](const TBlockMapping &map, int step) {
        for (int y = 0; y < img.height(); y += step)
            for (int x = 0; x < img.width(); x += step)
                if (img.pixel(x, y) != screen(map.ScreenAt(QPoint(x, y), m)))
                    return false;
        return true;
    };
    for (int oy = 0; oy < m; ++oy)
        for (int ox = 0; ox < m; ++ox)
            for (int sy = originRange.top(); sy <= originRange.bottom(); ++sy)
                for (int sx = originRange.left(); sx <= originRange.right(); ++sx) {
                    const TBlockMapping map{QPoint(ox, oy), QPoint(sx, sy)};
                    if (holds(map, 7) && holds(map, 1))
                        return map;
                }
    return std::nullopt;
}
