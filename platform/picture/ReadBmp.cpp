// BMP at a bound, row by row straight from the file: 1, 4 and 8 bits with a
// colour table, RLE4 and RLE8, 16 and 32 bits (5-5-5 or bit fields, with
// alpha when a mask gives it), 24 bits. Rows the file does not hold (cut
// short, or skipped by RLE) come out black.
#include "platform/picture/DibHeader.h"
#include "platform/picture/Readers.h"

#include <QtEndian>

#include <algorithm>
#include <bit>

namespace Picture {
namespace {

quint16 U16(const uchar *p) { return qFromLittleEndian<quint16>(p); }
quint32 U32(const uchar *p) { return qFromLittleEndian<quint32>(p); }

// One channel out of a pixel by its mask, widened to 8 bits.
struct TMask
{
    quint32 mask = 0;
    int shift = 0, bits = 0;

    explicit TMask(quint32 m = 0) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            bits = std::countr_one(m >> shift);
        }
    }
    uchar Of(quint32 pixel) const
    {
        if (!bits)
            return 0;
        const quint32 v = (pixel & mask) >> shift;
        if (bits >= 8)
            return uchar(v >> (bits - 8));
        const quint32 top = (1u << bits) - 1;
        return uchar((v * 255 + top / 2) / top);
    }
};

} // namespace

QImage ReadBmp(const TFileBytes &file, QSize bound, TPixelBudget &budget)
{
    auto invalid = [&](const QString &why) {
        return EInvalidGraphic(QStringLiteral("Invalid BMP image: \"%1\" (%2)").arg(budget.Path(), why));
    };
    const uchar *data = file.Data;
    const qsizetype size = file.Size;
    // The smallest file that can be read is the 14-byte file header plus the 12-byte core header
    // that follows it.
    if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M')
        throw invalid(QStringLiteral("no bitmap file header"));
    // The offset from the start of the file to the first pixel byte, stored at byte 10 of the file
    // header.
    const quint32 offBits = U32(data + 10);
    QString why;
    const std::optional<TDibHeader> header = ReadDibHeader(data + 14, size - 14, &why);
    if (!header)
        throw invalid(why);
    const quint32 headerSize = header->headerSize;
    const bool core = header->core;
    const uchar *h = data + 14;
    qint64 width = header->width, height = header->height;
    const int bitCount = header->bitCount;
    const quint32 compression = header->compression, colorsUsed = header->colorsUsed;
    // OS/2's 64-byte header numbers its own compressions past RLE4.
    if (headerSize == 64 && compression > BI_RLE4)
        throw invalid(QStringLiteral("unsupported OS/2 compression %1").arg(compression));
    // A negative height means the rows are stored top first; otherwise file row 0 is the bottom of
    // the picture.
    const bool topDown = height < 0;
    height = qAbs(height);
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        throw invalid(QStringLiteral("bad size %1 x %2").arg(width).arg(height));
    const bool fields = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
    if (!header->RowsKnown())
        throw invalid(QStringLiteral("unsupported bitmap (%1 bits, compression %2)").arg(bitCount).arg(compression));
    const QSize pictureSize{int(width), int(height)};
    CheckDeclaredSize(pictureSize, bitCount, budget, "bmp");

    // Masks follow a 40-byte header, or sit inside the longer ones.
    qint64 at = 14 + headerSize;
    // The defaults are 5-5-5 for 16 bits, and 8-8-8 with no alpha for 32 bits without bit fields.
    TMask red(0x7C00), green(0x03E0), blue(0x001F), alpha;
    if (bitCount == 32 && !fields)
        red = TMask(0xFF0000), green = TMask(0xFF00), blue = TMask(0xFF);
    if (fields) {
        const int count = compression == BI_ALPHABITFIELDS ? 4 : 3;
        // Headers of 52 bytes or more hold the masks at byte 40; shorter headers are followed by
        // the masks, so `at` moves past them to reach the colour table.
        const uchar *masks = headerSize >= 52 ? h + 40 : data + at;
        if (headerSize < 52)
            at += 4 * count;
        if (masks + 4 * count > data + size)
            throw invalid(QStringLiteral("bit fields cut short"));
        red = TMask(U32(masks));
        green = TMask(U32(masks + 4));
        blue = TMask(U32(masks + 8));
        // An alpha mask is read only when four masks are given or the header is long enough (56
        // bytes) to hold one.
        if (count == 4 || headerSize >= 56)
            alpha = TMask(U32(masks + 12));
    }

    // The colour table.
    QRgb table[256];
    // Entries the file does not hold, and any index past the table's count, come out black.
    std::fill(std::begin(table), std::end(table), qRgb(0, 0, 0));
    if (bitCount <= 8) {
        // A count of 0 means the full 2^bitCount entries, for example 16 for 4 bits.
        qint64 colors = colorsUsed ? colorsUsed : (1 << bitCount);
        if (colors > 256)
            throw invalid(QStringLiteral("bad colour count %1").arg(colorsUsed));
        const int entry = core ? 3 : 4;
        // Core headers use 3-byte entries and the others 4-byte entries (blue, green, red, then
        // one spare byte), and only the entries that lie within the file are read.
        colors = std::min<qint64>(colors, (size - at) / entry);
        for (qint64 i = 0; i < colors; ++i) {
            const uchar *e = data + at + i * entry;
            table[i] = qRgb(e[2], e[1], e[0]);
        }
    }
    if (offBits >= quint64(size))
        throw invalid(QStringLiteral("no pixels"));

    // There is a fourth channel only when an alpha mask has bits.
    const bool withAlpha = alpha.bits > 0;
    const int channels = withAlpha ? 4 : 3;
    TReducer reducer(pictureSize, bound.isValid() ? FitSize(pictureSize, bound) : pictureSize, channels, budget);
    TCounted<uchar> row(budget, width * channels, "a row");
    const uchar *bits = data + offBits;
    const qint64 available = size - offBits;
    // Maps a file row to a picture row; for a bottom-up file with height 10, file row 0 becomes
    // row 9.
    auto rowAt = [&](qint64 fileRow) { return int(topDown ? fileRow : height - 1 - fileRow); };
    auto put = [&](int x, QRgb c) {
        uchar *p = row.Data() + qsizetype(x) * channels;
        p[0] = uchar(qRed(c));
        p[1] = uchar(qGreen(c));
        p[2] = uchar(qBlue(c));
        if (withAlpha)
            p[3] = uchar(qAlpha(c));
    };

    if (compression == BI_RLE8 || compression == BI_RLE4) {
        // Runs and literal stretches of indices; rows end with 0 0, the
        // picture with 0 1, and 0 2 dx dy jumps ahead.
        TCounted<uchar> indices(budget, width, "a row");
        // `touched` tells whether the current row got any indices; rows that got none are never
        // given to the reducer.
        bool touched = false;
        qint64 fileRow = 0, x = 0, i = 0;
        // Emits the current row if it was touched and lies inside the picture, then resets every
        // index to 0 for the next row.
        auto flush = [&] {
            if (touched && fileRow < height) {
                for (qint64 k = 0; k < width; ++k)
                    put(int(k), table[indices[k]]);
                reducer.AddRow(rowAt(fileRow), row.Data());
            }
            std::fill(indices.Data(), indices.Data() + width, 0);
            touched = false;
        };
        std::fill(indices.Data(), indices.Data() + width, 0);
        const bool four = compression == BI_RLE4;
        // Each command needs two bytes; running out simply ends the decode.
        while (i + 1 < available && fileRow < height) {
            const int n = bits[i], v = bits[i + 1];
            i += 2;
            if (n > 0) {
                // An encoded run of n pixels; in RLE4 the two nibbles of v alternate, so n=5 with
                // v=0x12 gives 1,2,1,2,1. Pixels past the width are dropped.
                for (int k = 0; k < n && x < width; ++k, ++x)
                    indices[x] = uchar(four ? ((k & 1) ? v & 0x0F : v >> 4) : v);
                touched = true;
            } else if (v == 0) {
                flush();
                ++fileRow;
                x = 0;
            } else if (v == 1) {
                break;
            } else if (v == 2) {
                if (i + 1 >= available)
                    break;
                const int dx = bits[i], dy = bits[i + 1];
                i += 2;
                // A delta with dy > 0 ends the current row; x is not reset, so the jump keeps its
                // column on the new row.
                if (dy > 0) {
                    flush();
                    fileRow += dy;
                }
                x += dx;
            } else {
                // Absolute mode holds v literal indices, two to a byte in RLE4; for example, v=5
                // takes 3 bytes, padded to 4 by the step below.
                const qint64 bytes = four ? (v + 1) / 2 : v;
                if (i + bytes > available)
                    break;
                for (int k = 0; k < v && x < width; ++k, ++x)
                    indices[x] = uchar(four ? ((k & 1) ? bits[i + k / 2] & 0x0F : bits[i + k / 2] >> 4) : bits[i + k]);
                i += (bytes + 1) & ~qint64(1);
                touched = true;
            }
        }
        // Also emits the last row when the loop ends on end-of-bitmap or on short data.
        flush();
        return reducer.Result();
    }

    // Rows are padded to 4 bytes; for example, width 3 at 24 bits is 72 bits, giving (72+31)/32 =
    // 3 words, or 12 bytes.
    const qint64 stride = ((width * bitCount + 31) / 32) * 4;
    // Only whole rows held in the file are read; the rows after them stay black.
    for (qint64 fileRow = 0; fileRow < height && (fileRow + 1) * stride <= available; ++fileRow) {
        const uchar *in = bits + fileRow * stride;
        switch (bitCount) {
        case 1:
        case 4:
        case 8: {
            const int perByte = 8 / bitCount, top = (1 << bitCount) - 1;
            for (qint64 x = 0; x < width; ++x) {
                // Pixels are packed most significant bits first; at 4 bits, x=0 uses a shift of 4
                // and x=1 a shift of 0.
                const int shift = 8 - bitCount * int(x % perByte + 1);
                put(int(x), table[(in[x / perByte] >> shift) & top]);
            }
            break;
        }
        case 16:
            for (qint64 x = 0; x < width; ++x) {
                const quint32 p = U16(in + 2 * x);
                put(int(x), qRgba(red.Of(p), green.Of(p), blue.Of(p), withAlpha ? alpha.Of(p) : 255));
            }
            break;
        case 24:
            // The 24-bit pixels are stored blue, green, red.
            for (qint64 x = 0; x < width; ++x)
                put(int(x), qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]));
            break;
        // Any other bit count is read as 32-bit pixels through the masks.
        default:
            for (qint64 x = 0; x < width; ++x) {
                const quint32 p = U32(in + 4 * x);
                put(int(x), qRgba(red.Of(p), green.Of(p), blue.Of(p), withAlpha ? alpha.Of(p) : 255));
            }
            break;
        }
        reducer.AddRow(rowAt(fileRow), row.Data());
    }
    return reducer.Result();
}

} // namespace Picture
