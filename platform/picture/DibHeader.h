// The information header of a device-independent bitmap, as BMP files hold
// it after their file header and metafiles before their bitmaps' bits: the
// old 12-byte core header (16-bit sizes, no compression) or one of 40 to 124
// bytes. Private to platform/picture.
#pragma once

#include <QString>
#include <QtEndian>

#include <optional>

namespace Picture {

enum : quint32 { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5, BI_ALPHABITFIELDS = 6 };

struct TDibHeader
{
    quint32 headerSize = 0;
    bool core = false;
    qint64 width = 0;
    qint64 height = 0; // below zero: the rows go from the top down
    int bitCount = 0;
    quint32 compression = BI_RGB;
    quint32 colorsUsed = 0;

    // Rows of a depth and compression the readers know: 1, 4, 8, 16, 24 or
    // 32 bits; RLE8 at 8 bits, RLE4 at 4, bit fields at 16 or 32.
    bool RowsKnown() const
    {
        const bool depth = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24
                           || bitCount == 32;
        const bool fields = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
        return depth
               && (compression == BI_RGB || (compression == BI_RLE8 && bitCount == 8)
                   || (compression == BI_RLE4 && bitCount == 4) || (fields && (bitCount == 16 || bitCount == 32)));
    }
};

// The header at data, of which available bytes can be read; nothing, and
// why, when it is cut short or its size is no header's.
inline std::optional<TDibHeader> ReadDibHeader(const uchar *data, qint64 available, QString *why)
{
    if (available < 12) {
        *why = QStringLiteral("bitmap header cut short");
        return std::nullopt;
    }
    TDibHeader h;
    h.headerSize = qFromLittleEndian<quint32>(data);
    h.core = h.headerSize == 12;
    if (!h.core && (h.headerSize < 40 || h.headerSize > 124 || h.headerSize > available)) {
        *why = QStringLiteral("bad bitmap header size %1").arg(h.headerSize);
        return std::nullopt;
    }
    if (h.core) {
        h.width = qFromLittleEndian<quint16>(data + 4);
        h.height = qFromLittleEndian<quint16>(data + 6);
        h.bitCount = qFromLittleEndian<quint16>(data + 10);
    } else {
        h.width = qFromLittleEndian<qint32>(data + 4);
        h.height = qFromLittleEndian<qint32>(data + 8);
        h.bitCount = qFromLittleEndian<quint16>(data + 14);
        h.compression = qFromLittleEndian<quint32>(data + 16);
        h.colorsUsed = qFromLittleEndian<quint32>(data + 32);
    }
    return h;
}

} // namespace Picture
