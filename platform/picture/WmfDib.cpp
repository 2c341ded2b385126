// Device-independent bitmaps and raster operations for the metafile player.
#include "platform/picture/WmfInternal.h"

#include "platform/picture/DibHeader.h"
#include "platform/picture/Reduce.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>

namespace Wmf::Internal {
namespace {

using Picture::BI_ALPHABITFIELDS;
using Picture::BI_BITFIELDS;
using Picture::BI_JPEG;
using Picture::BI_PNG;
using Picture::BI_RGB;
using Picture::BI_RLE4;
using Picture::BI_RLE8;

// Returns the null image that marks failure to callers, storing the reason only when a place for
// it was given.
QImage Fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return QImage();
}

// A JPEG or PNG stream standing in for the bits (BI_JPEG, BI_PNG).
QImage DecodeEmbedded(const uchar *bits, qsizetype size, const char *format, qint64 maxPixels, QString *error)
{
    // The buffer reads the bitmap's bytes where they lie, and the reader is pinned to the named
    // format, so a stream whose content claims another format is not decoded as that format.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(bits), size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    // The declared size is checked before read(), so a stream claiming more than maxPixels is
    // refused before its pixels are allocated; an unreadable header gives an invalid size and
    // fails the same way.
    const QSize declared = reader.size();
    if (!declared.isValid() || qint64(declared.width()) * declared.height() > maxPixels)
        return Fail(error, QStringLiteral("bad embedded %1 bitmap").arg(QLatin1String(format)));
    QImage image = reader.read();
    if (image.isNull())
        return Fail(error, QStringLiteral("bad embedded %1 bitmap").arg(QLatin1String(format)));
    return image;
}

// Uncompressed 32-bit pixels, read here so that the alpha byte can be kept
// when the writer filled it in.
QImage Decode32(const uchar *bits, int width, int height, bool bottomUp)
{
    // The caller has already checked that height rows of width * 4 bytes (the stride of a 32-bit
    // row) lie within the bits, so every read here stays inside the buffer. Bytes come as blue,
    // green, red, alpha, and bottomUp maps output row 0 to the last stored row.
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    bool anyAlpha = false;
    for (int row = 0; row < height; ++row) {
        const uchar *in = bits + qsizetype(bottomUp ? height - 1 - row : row) * width * 4;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int x = 0; x < width; ++x, in += 4) {
            out[x] = qRgba(in[2], in[1], in[0], in[3]);
            anyAlpha |= in[3] != 0;
        }
    }
    // When every alpha byte is zero the alpha is taken as absent, and the picture becomes opaque
    // RGB32 instead of wholly transparent; otherwise the straight alpha is premultiplied for
    // drawing.
    if (!anyAlpha)
        return ConvertedInStrips(image, QImage::Format_RGB32);
    return ConvertedInStrips(image, QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// Checks the header's size and colour count, works out where the bits start from the header, masks
// and colour table, then decodes uncompressed 32-bit pixels itself and hands every other
// non-embedded form to Qt's BMP reader as a rebuilt file.
QImage DecodeDib(const uchar *data, qsizetype size, bool palColors, const QVector<QRgb> &palette, qint64 maxPixels,
                 QString *error)
{
    QString why;
    const std::optional<Picture::TDibHeader> header = Picture::ReadDibHeader(data, size, &why);
    if (!header)
        return Fail(error, why);
    const quint32 headerSize = header->headerSize;
    const bool core = header->core;
    qint64 width = header->width, height = header->height;
    const int bitCount = header->bitCount;
    const quint32 compression = header->compression, colorsUsed = header->colorsUsed;
    // A positive height marks rows stored bottom to top and a negative one top to bottom; from
    // here on height is the row count.
    const bool bottomUp = height > 0;
    height = qAbs(height);
    // Each side is capped at 65535 and the product at maxPixels before anything is allocated; with
    // sides so bounded, the 64-bit product cannot overflow.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || width * height > maxPixels)
        return Fail(error, QStringLiteral("bad bitmap size %1 x %2").arg(width).arg(height));

    const bool embedded = compression == BI_JPEG || compression == BI_PNG;
    if (!embedded && !header->RowsKnown())
        return Fail(error, QStringLiteral("unsupported bitmap (%1 bits, compression %2)").arg(bitCount).arg(compression));

    // A colour count of zero on a bitmap of 8 bits or fewer means the full table: 4 bits gives 1
    // << 4 = 16 entries. Deeper bitmaps keep the count as written, which may be zero.
    qint64 colors = colorsUsed;
    if (bitCount <= 8 && !embedded) {
        if (colors == 0)
            colors = 1 << bitCount;
        if (colors > 256)
            return Fail(error, QStringLiteral("bad bitmap colour count %1").arg(colorsUsed));
    } else if (colors > 65536) {
        return Fail(error, QStringLiteral("bad bitmap colour count %1").arg(colorsUsed));
    }
    // With a 40-byte header the channel masks follow it as separate DWORDs: three (12 bytes) for
    // BI_BITFIELDS, four (16) for BI_ALPHABITFIELDS. Larger headers hold them within their own
    // size, so nothing is added.
    const int masks = headerSize == 40 && compression == BI_BITFIELDS ? 12
                      : headerSize == 40 && compression == BI_ALPHABITFIELDS ? 16
                                                                              : 0;
    // Palette-index tables use 2 bytes an entry, core headers 3-byte triples, and the others
    // 4-byte quads.
    const int entrySize = palColors ? 2 : core ? 3 : 4;
    // The bits are taken to start right after the table, not at any stored offset. Example: a
    // 40-byte header at 8 bits with colorsUsed 0 gives 40 + 0 + 256 * 4 = 1064.
    const qint64 bitsOffset = headerSize + masks + colors * entrySize;
    if (bitsOffset > size)
        return Fail(error, QStringLiteral("bitmap colour table cut short"));
    const uchar *bits = data + bitsOffset;
    const qint64 bitsSize = size - bitsOffset;

    if (embedded)
        return DecodeEmbedded(bits, bitsSize, compression == BI_JPEG ? "jpeg" : "png", maxPixels, error);

    // Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits is (240 + 31) / 32 = 8 words,
    // so 32 bytes.
    const qint64 stride = ((width * bitCount + 31) / 32) * 4;
    // Only the uncompressed layouts have a fixed size to check; RLE bits are left to the BMP
    // reader.
    if (compression == BI_RGB || compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) {
        if (stride * height > bitsSize)
            return Fail(error, QStringLiteral("bitmap bits cut short"));
    }
    if (bitCount == 32 && compression == BI_RGB)
        return Decode32(bits, int(width), int(height), bottomUp);

    // Everything else goes through Qt's BMP reader: a file header in front,
    // and a colour table of RGB values where the bitmap had palette indices.
    const int fileEntry = core ? 3 : 4;
    // Qt's reader knows nothing of palette indices, so the rebuilt table always holds colours:
    // quads after an info header, triples after a core one. The 14-byte file header in front
    // carries the total size and offBits.
    const qint64 tableBytes = colors * fileEntry;
    const qint64 offBits = 14 + headerSize + masks + tableBytes;
    QByteArray file(offBits + bitsSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(file.data());
    out[0] = 'B';
    out[1] = 'M';
    qToLittleEndian<quint32>(quint32(file.size()), out + 2);
    qToLittleEndian<quint32>(0, out + 6);
    qToLittleEndian<quint32>(quint32(offBits), out + 10);
    std::memcpy(out + 14, data, headerSize + masks);
    uchar *table = out + 14 + headerSize + masks;
    const uchar *inTable = data + headerSize + masks;
    for (qint64 i = 0; i < colors; ++i) {
        QRgb rgb;
        if (palColors) {
            const quint16 index = U16(inTable + 2 * i);
            // An index past the end of the logical palette becomes black.
            rgb = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
        } else {
            const uchar *entry = inTable + i * entrySize;
            rgb = qRgb(entry[2], entry[1], entry[0]);
        }
        uchar *t = table + i * fileEntry;
        // Entries are written blue, green, red and, in a quad, a zero reserved byte.
        t[0] = uchar(qBlue(rgb));
        t[1] = uchar(qGreen(rgb));
        t[2] = uchar(qRed(rgb));
        if (fileEntry == 4)
            t[3] = 0;
    }
    std::memcpy(out + offBits, bits, bitsSize);

    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull())
        return Fail(error, QStringLiteral("damaged bitmap"));
    return image;
}

// Each bit i of code gives the result for one combination of inputs: pattern set when i & 4,
// source when i & 2, destination when i & 1. The terms of the set bits are ORed, bitwise across
// all 24 bits at once. Example: 0xCC sets bits 2, 3, 6 and 7, exactly those with i & 2, so the
// terms add up to s.
quint32 Rop3(quint8 code, quint32 p, quint32 s, quint32 d)
{
    quint32 result = 0;
    for (int i = 0; i < 8; ++i) {
        if (code & (1u << i))
            result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    // The complemented terms also set the upper byte; the mask keeps only the colour bits.
    return result & 0xFFFFFFu;
}

void BlitRop(QImage &canvas, const QRegion *clip, const QRect &target, const QImage *source, const QRect &sourceRect,
             bool mirrorX, bool mirrorY, quint32 pattern, quint8 code)
{
    // Work stays within the canvas and the clip, while target keeps its full size for sampling, so
    // a partly clipped target still maps the whole sourceRect across it.
    const QRect visible = target.intersected(canvas.rect());
    if (visible.isEmpty())
        return;
    const QRegion area = clip ? clip->intersected(visible) : QRegion(visible);
    const bool hasSource = source && !source->isNull() && !sourceRect.isEmpty();
    QImage src;
    // The source is read as opaque 32-bit rows whatever its format.
    if (hasSource)
        src = ConvertedInStrips(*source, QImage::Format_RGB32);

    // The source pixel for a target column or row, nearest sample.
    auto sample = [](int at, int targetStart, int targetSize, int sourceStart, int sourceSize, bool mirror) {
        // Example: a target of 10 columns from 0 over a 5-column source maps column 7 to 7 * 5 /
        // 10 = 3, or 5 - 1 - 3 = 1 when mirrored. The bound keeps the index inside sourceRect.
        qint64 offset = qint64(at - targetStart) * sourceSize / targetSize;
        if (mirror)
            offset = sourceSize - 1 - offset;
        return sourceStart + int(qBound<qint64>(0, offset, qint64(sourceSize) - 1));
    };

    for (const QRect &rect : area) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(canvas.scanLine(y));
            const QRgb *srcLine = nullptr;
            if (hasSource) {
                const int sy = sample(y, target.top(), target.height(), sourceRect.top(), sourceRect.height(), mirrorY);
                srcLine = reinterpret_cast<const QRgb *>(src.constScanLine(sy));
            }
            for (int x = rect.left(); x <= rect.right(); ++x) {
                quint32 s = 0;
                if (srcLine)
                    s = srcLine[sample(x, target.left(), target.width(), sourceRect.left(), sourceRect.width(), mirrorX)]
                        & 0xFFFFFFu;
                // The operation works bit by bit, so running it on an all-zero and an all-one
                // destination shows how each bit depends on the destination: zero then all ones
                // means the bit is left as is, and equal results mean the destination is ignored.
                const quint32 onBlack = Rop3(code, pattern, s, 0);
                const quint32 onWhite = Rop3(code, pattern, s, 0xFFFFFFu);
                if (onBlack == 0 && onWhite == 0xFFFFFFu)
                    continue; // leaves the destination as it was
                const QRgb d = line[x];
                quint32 result;
                // An operation that ignores the destination sets the pixel outright; one that
                // needs it reads a transparent pixel as white (onWhite) and any other pixel as its
                // unpremultiplied colour.
                if (onBlack == onWhite)
                    result = onBlack;
                else if (qAlpha(d) == 0)
                    result = onWhite;
                else
                    result = Rop3(code, pattern, s, qUnpremultiply(d) & 0xFFFFFFu);
                // Every pixel written is fully opaque, so the premultiplied canvas stays valid.
                line[x] = 0xFF000000u | result;
            }
        }
    }
}

namespace {

// Below this many pixels Qt converts on the calling thread.
constexpr qint64 kStripPixels = 65536;
// Rows a band draws: Qt splits a draw only from about a hundred spans on.
constexpr int kBandRows = 16;

} // namespace

// Returns the image itself when it is null or already in format; if the result cannot be
// allocated, or any strip fails to convert, the return is a null image.
QImage ConvertedInStrips(const QImage &image, QImage::Format format)
{
    if (image.isNull() || image.format() == format)
        return image;
    QImage result(image.size(), format);
    if (result.isNull())
        return result;
    // Each strip stays within kStripPixels: a 1000-pixel-wide image converts 65 rows (65,000
    // pixels) at a time, and a row wider than 65536 pixels goes alone.
    const int rows = int(std::max<qint64>(1, kStripPixels / std::max(1, image.width())));
    for (int y = 0; y < image.height(); y += rows) {
        const int n = std::min(rows, image.height() - y);
        const QImage strip = image.copy(0, y, image.width(), n).convertToFormat(format);
        if (strip.isNull())
            return QImage();
        for (int row = 0; row < n; ++row)
            std::memcpy(result.scanLine(y + row), strip.constScanLine(row), size_t(result.bytesPerLine()));
    }
    return result;
}

// A null image, a same-size target or an empty target returns the input unchanged; otherwise the
// result is opaque RGB32 whatever alpha the input had.
QImage NearestScaled(const QImage &image, QSize size)
{
    if (image.isNull() || size == image.size() || size.isEmpty())
        return image;
    const QImage source = ConvertedInStrips(image, QImage::Format_RGB32);
    QImage result(size, QImage::Format_RGB32);
    if (source.isNull() || result.isNull())
        return QImage();
    // Each output pixel takes the source pixel at the proportional position, rounded down: with
    // 100 source rows and 40 output rows, output row 10 reads row 10 * 100 / 40 = 25.
    for (int y = 0; y < size.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(
            source.constScanLine(int(qint64(y) * source.height() / size.height())));
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            out[x] = in[qint64(x) * source.width() / size.width()];
    }
    return result;
}

QImage ReducedTo(const QImage &image, QSize size)
{
    // The size is clamped to no larger than the image and at least 1 x 1, so the picture is never
    // enlarged; a size equal to the image's returns the image as it is.
    size = size.boundedTo(image.size()).expandedTo(QSize(1, 1));
    if (image.isNull() || size == image.size())
        return image;
    const QImage source = ConvertedInStrips(image, QImage::Format_ARGB32_Premultiplied);
    if (source.isNull())
        return image;
    // The pixels' bytes are averaged as they lie (blue, green, red, alpha),
    // then put back in order.
    Picture::TPixelBudget budget(QString(), Picture::kMaxPixelBytes);
    // Premultiplied averaging at four bytes a pixel, fed every source row in order.
    Picture::TReducer reducer(source.size(), size, 4, budget);
    reducer.SetPremultiplied(true);
    for (int y = 0; y < source.height(); ++y)
        reducer.AddRow(y, source.constScanLine(y));
    QImage result = reducer.Result();
    // Swaps the bytes at bits 0-7 and 16-23 of each pixel (blue and red in a QRgb), leaving green
    // and alpha in place.
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            line[x] = (line[x] & 0xFF00FF00u) | ((line[x] >> 16) & 0xFFu) | ((line[x] & 0xFFu) << 16);
    }
    return result;
}

namespace {

// An indexed bitmap whose colour table is shorter than its indices can
// reach: Qt looks every index up without a check, so the table is filled
// out with black first.
QImage WithFullColourTable(const QImage &image)
{
    // Formats other than indexed and mono keep full at 0, so they come back untouched.
    int full = 0;
    if (image.format() == QImage::Format_Indexed8)
        full = 256;
    else if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB)
        full = 2;
    QList<QRgb> table = image.colorTable();
    if (table.size() >= full)
        return image;
    while (table.size() < full)
        table.append(qRgb(0, 0, 0));
    QImage copy = image;
    copy.setColorTable(table);
    return copy;
}

} // namespace

void DrawImageInBands(QPainter &painter, const QRectF &target, const QImage &source)
{
    const QImage image = WithFullColourTable(source);
    const QRectF canvas(0, 0, painter.device()->width(), painter.device()->height());
    // Only the part of the target that lies on the canvas goes to Qt, with
    // the matching part of the picture: for a target far larger than the
    // canvas Qt's raster engine has been seen reading outside the picture.
    const QRectF shown = target.intersected(canvas);
    if (shown.isEmpty() || image.isNull())
        return;
    // The band loop covers whole device rows of the shown area, kept inside the canvas.
    const QRect visible = shown.toAlignedRect().intersected(canvas.toRect());
    if (visible.isEmpty())
        return;
    // A reduction too large for the pixel budget (or for a size at all)
    // leaves the bitmap to Qt.
    QImage picture = image;
    // The reduction is tried only for targets under 2^24 pixels a side. Larger targets, and
    // reductions that raise EInvalidGraphic, draw the unreduced picture instead.
    constexpr double kLargest = 1 << 24;
    if (target.width() < kLargest && target.height() < kLargest) {
        try {
            picture = ReducedTo(image, target.toAlignedRect().size());
        } catch (const EInvalidGraphic &) {
        }
    }
    // Scale from target to picture pixels, used to cut out the part of the picture behind shown.
    // Example: a 200-wide target at x = -50 with a 200-wide reduced picture gives sx = 1 and a
    // source starting at 50.
    const double sx = picture.width() / target.width();
    const double sy = picture.height() / target.height();
    const QRectF from((shown.left() - target.left()) * sx, (shown.top() - target.top()) * sy, shown.width() * sx,
                      shown.height() * sy);
    // The painter's clip is read before save() so each band can intersect it with the band;
    // restore() brings the original clip back.
    const bool clipped = painter.hasClipping();
    const QRegion clip = clipped ? painter.clipRegion() : QRegion();
    painter.save();
    // Each pass draws the same shown rectangle, but the 16-row clip limits what is painted,
    // keeping each draw below the size at which Qt splits work across threads.
    for (int y = visible.top(); y <= visible.bottom(); y += kBandRows) {
        const QRect band(visible.left(), y, visible.width(), kBandRows);
        if (clipped)
            painter.setClipRegion(clip.intersected(band));
        else
            painter.setClipRect(band);
        painter.drawImage(shown, picture, from);
    }
    painter.restore();
}

} // namespace Wmf::Internal
