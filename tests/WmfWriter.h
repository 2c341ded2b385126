// Small metafiles written record by record, for tests that look at what one
// feature draws.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QtEndian>

#include <initializer_list>

// Builds the file in FBytes as it goes: the constructor writes the headers, each record method
// appends one record and returns *this so calls chain, and Bytes() hands out a copy with the total
// size filled in. Every value is written little-endian.
class TWmfWriter
{
public:
    // A placeable file whose box is (0, 0, width, height) at unitsPerInch.
    explicit TWmfWriter(int width = 100, int height = 100, int unitsPerInch = 96)
    {
        // Ten 16-bit words come before the checksum: this 32-bit key, a zero word, the four box
        // words, the units word and a 32-bit zero.
        Word32(0x9AC6CDD7u);
        Word(0);
        // Casting through qint16 keeps a negative coordinate as its two's-complement word, so -1
        // is written as 0xFFFF.
        for (int v : {0, 0, width, height})
            Word(quint16(qint16(v)));
        Word(quint16(unitsPerInch));
        Word32(0);
        quint16 sum = 0;
        // XOR of the ten words at bytes 0 to 19, which are exactly what has been written so far.
        for (int i = 0; i < 10; ++i)
            sum ^= qFromLittleEndian<quint16>(FBytes.constData() + 2 * i);
        Word(sum);
        // This is 22: the 20 header bytes plus the checksum word. Bytes() finds the standard
        // header's size field from this offset.
        FRecordsAt = FBytes.size();
        MetaHeader();
    }

    // Without the placeable header.
    static TWmfWriter Standard()
    {
        TWmfWriter writer(1, 1, 96);
        // The constructor's placeable header is thrown away so the standard header starts at byte
        // 0.
        writer.FBytes.clear();
        writer.FRecordsAt = 0;
        writer.MetaHeader();
        return writer;
    }

    // A record of 16-bit parameters, in file order.
    TWmfWriter &Record(quint16 function, std::initializer_list<int> words)
    {
        QByteArray params;
        // Each value is cut to its low 16 bits, low byte first: 0x1234 becomes the bytes 0x34,
        // 0x12.
        for (int w : words)
            params.append(char(w & 0xFF)).append(char((w >> 8) & 0xFF));
        return Raw(function, params);
    }

    // A record with its parameters as bytes (padded to an even length).
    TWmfWriter &Raw(quint16 function, QByteArray params)
    {
        // Record sizes are counted in 16-bit words, so an odd byte count gets one zero byte.
        if (params.size() % 2)
            params.append('\0');
        // Three words cover the 32-bit size and the function word, and the parameters come after
        // them. Select(5) gives size 4.
        Word32(quint32(3 + params.size() / 2));
        Word(function);
        FBytes.append(params);
        return *this;
    }

    static QByteArray ColorRef(QRgb rgb)
    {
        return QByteArray() + char(qRed(rgb)) + char(qGreen(rgb)) + char(qBlue(rgb)) + char(0);
    }
    static QByteArray U16(int v) { return QByteArray() + char(v & 0xFF) + char((v >> 8) & 0xFF); }
    static QByteArray U32(quint32 v) { return U16(int(v & 0xFFFF)) + U16(int(v >> 16)); }

    TWmfWriter &Window(int x, int y, int width, int height)
    {
        Record(0x020B, {y, x});          // META_SETWINDOWORG
        return Record(0x020C, {height, width}); // META_SETWINDOWEXT
    }
    TWmfWriter &Pen(int style, int width, QRgb rgb)
    {
        return Raw(0x02FA, U16(style) + U16(width) + U16(0) + ColorRef(rgb));
    }
    TWmfWriter &Brush(int style, QRgb rgb, int hatch = 0)
    {
        return Raw(0x02FC, U16(style) + ColorRef(rgb) + U16(hatch));
    }
    TWmfWriter &Font(int height, const QByteArray &face, int charset = 0, int weight = 400)
    {
        // At most 31 name bytes and then zeros up to 32, so the face always ends in a NUL.
        QByteArray name = face.left(31);
        name.append(QByteArray(32 - name.size(), '\0'));
        return Raw(0x02FB, U16(height) + U16(0) + U16(0) + U16(0) + U16(weight) + QByteArray(3, '\0') + char(charset)
                               + QByteArray(4, '\0') + name);
    }
    TWmfWriter &Select(int index) { return Record(0x012D, {index}); }
    TWmfWriter &Delete(int index) { return Record(0x01F0, {index}); }
    TWmfWriter &Rectangle(int left, int top, int right, int bottom)
    {
        return Record(0x041B, {bottom, right, top, left});
    }
    TWmfWriter &TextOut(int x, int y, const QByteArray &text)
    {
        QByteArray bytes = text;
        if (bytes.size() % 2)
            bytes.append('\0');
        // The length word counts the unpadded text. The padding byte follows only the stored
        // string, before y and x.
        return Raw(0x0521, U16(int(text.size())) + bytes + U16(y) + U16(x));
    }
    // META_STRETCHDIB of a whole bitmap onto (x, y, width, height).
    TWmfWriter &StretchDib(quint32 rop, const QByteArray &dib, int x, int y, int width, int height)
    {
        // Reads the DIB header's width at byte 4 and height at byte 8, so dib must hold at least
        // 12 bytes. qAbs accepts a negative, top-down height.
        const int w = qFromLittleEndian<qint32>(dib.constData() + 4);
        const int h = qAbs(qFromLittleEndian<qint32>(dib.constData() + 8));
        // The source is the whole bitmap, with origin 0,0 and the DIB's own height and width,
        // stretched onto the given destination.
        return Raw(0x0F43, U32(rop) + U16(0) + U16(h) + U16(w) + U16(0) + U16(0) + U16(height) + U16(width) + U16(y)
                               + U16(x) + dib);
    }
    TWmfWriter &Eof() { return Record(0x0000, {}); }

    // A bottom-up 24-bit bitmap of the picture.
    static QByteArray Dib24(const QImage &image)
    {
        const int w = image.width(), h = image.height();
        // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded up to 16.
        const int stride = (w * 3 + 3) & ~3;
        QByteArray dib = U32(40) + U32(quint32(w)) + U32(quint32(h)) + U16(1) + U16(24) + U32(0)
                         + U32(quint32(stride * h)) + U32(0) + U32(0) + U32(0) + U32(0);
        // The last image row is stored first, to match the positive height in the header.
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row;
            for (int x = 0; x < w; ++x) {
                const QRgb p = image.pixel(x, y);
                row += char(qBlue(p));
                row += char(qGreen(p));
                row += char(qRed(p));
            }
            row.append(QByteArray(stride - row.size(), '\0'));
            dib += row;
        }
        return dib;
    }

    QByteArray Bytes() const
    {
        // Patching a copy leaves FBytes unchanged, so more records can still be added and Bytes()
        // called again.
        QByteArray bytes = FBytes;
        // Counts everything from the standard header on. Its size field is at bytes 6 to 9 of that
        // header, after its three leading words.
        const quint32 words = quint32((bytes.size() - FRecordsAt) / 2);
        qToLittleEndian<quint32>(words, bytes.data() + FRecordsAt + 6);
        return bytes;
    }

private:
    void Word(quint16 v) { FBytes.append(U16(v)); }
    void Word32(quint32 v) { FBytes.append(U32(v)); }
    void MetaHeader()
    {
        Word(1);      // memory metafile
        Word(9);      // header words
        Word(0x0300); // version
        Word32(0);    // size, set by Bytes()
        Word(8);      // objects
        Word32(0);    // largest record
        Word(0);
    }

    QByteArray FBytes;
    // Offset of the standard header in FBytes: 22 with the placeable header, 0 from Standard().
    qsizetype FRecordsAt = 0;
};
