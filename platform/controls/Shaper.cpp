#include "platform/controls/Shaper.h"

#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QWidget>

namespace {

int gScanCount = 0;

struct Run {
    int left;
    int right; // one past the last pixel
    bool operator==(const Run &) const = default;
};

QHash<QString, QRegion> &OutlineCache()
{
    static QHash<QString, QRegion> cache;
    return cache;
}

} // namespace

TAdvShaper::TAdvShaper(QWidget *owner) : QObject(owner), FOwner(owner)
{
}

QRegion TAdvShaper::ScanImage(const QImage &image, const QColor &color)
{
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const QRgb outside = color.rgb() & RGB_MASK;

    // Rows with the same runs form one band; a band's rectangles share top
    // and height, and bands come top to bottom with rectangles left to right
    // inside each, which is the form QRegion keeps its rectangles in.
    QList<QRect> rects;
    QList<Run> bandRuns;
    QList<Run> rowRuns;
    int bandTop = 0;
    auto closeBand = [&](int bottom) {
        for (const Run &run : std::as_const(bandRuns))
            rects.append(QRect(run.left, bandTop, run.right - run.left, bottom - bandTop));
    };
    for (int y = 0; y < pixels.height(); ++y) {
        rowRuns.clear();
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        int x = 0;
        while (x < pixels.width()) {
            while (x < pixels.width() && (line[x] & RGB_MASK) == outside)
                ++x;
            const int left = x;
            while (x < pixels.width() && (line[x] & RGB_MASK) != outside)
                ++x;
            if (x > left)
                rowRuns.append({left, x});
        }
        if (y == 0 || rowRuns != bandRuns) {
            closeBand(y);
            bandRuns = rowRuns;
            bandTop = y;
        }
    }
    closeBand(pixels.height());

    QRegion region;
    if (!rects.isEmpty())
        region.setRects(rects.constData(), int(rects.size()));
    return region;
}

QRegion TAdvShaper::MaskOutline(const QString &path, const QColor &color)
{
    const QString key = path + QLatin1Char('\n') + QString::number(color.rgb() & RGB_MASK, 16);
    QHash<QString, QRegion> &cache = OutlineCache();
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;

    QRegion outline;
    QImageReader reader(path);
    const QImage image = reader.read();
    if (!image.isNull()) {
        ++gScanCount;
        outline = ScanImage(image, color);
    }
    // A mask that cannot be read is kept as such too: it will not be read
    // better the next time a window asks for it.
    cache.insert(key, outline);
    return outline;
}

int TAdvShaper::ScanCount()
{
    return gScanCount;
}

QRegion TAdvShaper::Outline() const
{
    if (FMask.isEmpty() || !FBounds.isValid())
        return {};
    return MaskOutline(FMask, FMaskColor).translated(FBounds.topLeft()).intersected(FBounds);
}

bool TAdvShaper::Apply()
{
    QWidget *window = FOwner ? FOwner->window() : nullptr;
    if (!window)
        return false;
    const QRegion outline = Outline();
    if (outline.isEmpty()) {
        window->clearMask();
        return false;
    }
    window->setMask(outline);
    return true;
}
