// Pieces of the metafile player that stand on their own: device-independent
// bitmaps, ternary raster operations and text in the old single-byte
// character sets. Private to platform/Wmf*.cpp (and their tests).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtEndian>

namespace Wmf::Internal {

// Metafiles and bitmaps are little-endian throughout.
inline quint16 U16(const uchar *p) { return qFromLittleEndian<quint16>(p); }
inline quint32 U32(const uchar *p) { return qFromLittleEndian<quint32>(p); }

// Bitmaps: a header (BITMAPCOREHEADER or BITMAPINFOHEADER and its later
// forms), a colour table and the bits, all inside `size` bytes. palColors: the
// table holds 16-bit indices into `palette` (DIB_PAL_COLORS). 32-bit pixels
// keep their alpha byte only when some pixel's is not zero. Returns a null
// image with `error` set when the bitmap is damaged or larger than maxPixels.
QImage DecodeDib(const uchar *data, qsizetype size, bool palColors, const QVector<QRgb> &palette,
                 qint64 maxPixels, QString *error);

// One of the 256 ternary raster operations (the code's middle byte) on 24-bit
// colours: pattern p, source s, destination d.
quint32 Rop3(quint8 code, quint32 p, quint32 s, quint32 d);

// Applies a raster operation to `target` (device pixels, clipped to the canvas
// and to `clip` when one is given). The source pixel for a target pixel is
// source(sourceRect) stretched over target, mirrored as asked (nearest
// sampling); no source means black. The canvas starts transparent: a pixel the
// operation leaves as it was stays transparent, one it sets regardless of the
// destination becomes opaque, and one it combines with a transparent
// destination combines with white, the colour of paper.
void BlitRop(QImage &canvas, const QRegion *clip, const QRect &target, const QImage *source,
             const QRect &sourceRect, bool mirrorX, bool mirrorY, quint32 pattern, quint8 code);

// Text bytes in a font's character set (the LOGFONT charset byte): Windows-1252
// for ANSI and DEFAULT, the Symbol font's own code page for SYMBOL, the
// Windows code page of the other sets when Qt knows it, else Windows-1252.
QString DecodeText(const QByteArray &bytes, int charset);

// Whether a character set has characters of two bytes (then advance arrays do
// not line up with characters).
bool IsMultiByteCharset(int charset);

// Families to ask for a metafile font name: the metric-compatible Liberation
// face for the common Windows faces, then the name itself, then a face of the
// font's family (roman, swiss, modern) or pitch.
QStringList FontFamilies(const QString &face, int pitchAndFamily, int charset);

// Qt splits a large conversion, scaling or drawing of an image across its
// global thread pool, which the interface thread's own painting waits on as
// well; the player runs on decoding threads, so it keeps every such piece of
// work below the size Qt splits.

// The picture in another format, converted a strip of rows at a time.
QImage ConvertedInStrips(const QImage &image, QImage::Format format);
// The picture at another size, nearest sample.
QImage NearestScaled(const QImage &image, QSize size);
// The picture reduced to `size` (no larger) by averaging, in our own code.
QImage ReducedTo(const QImage &image, QSize size);
// Draws the picture onto the painter's rectangle `target` (device pixels, no
// world transform) a band of rows at a time, after reducing a picture larger
// than the target.
void DrawImageInBands(QPainter &painter, const QRectF &target, const QImage &image);

} // namespace Wmf::Internal
