// Small files that declare huge pictures, written on the spot with the same
// libraries the readers use: the thumbnails of these once cost a gigabyte.
// Shared by the tests and the benchmark.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdio>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <vector>

namespace Crafted {

// A PNG of width x height: 1-bit (left half black, right half white), 8-bit
// grey (a gradient from black at the left to white at the right), or 8-bit
// RGB (a gradient of red). interlaced: Adam7.
enum class TPngKind { Bits1, Grey8, Rgb8 };
inline bool WritePng(const QString &path, int width, int height, TPngKind kind, bool interlaced = false)
{
    FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_compression_level(png, 9);
    const int depth = kind == TPngKind::Bits1 ? 1 : 8;
    const int type = kind == TPngKind::Rgb8 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    for (int x = 0; x < width; ++x) {
        const int level = int(qint64(x) * 255 / qMax(1, width - 1));
        if (kind == TPngKind::Bits1) {
            if (x >= width / 2)
                row[size_t(x / 8)] |= png_byte(0x80 >> (x % 8));
        } else if (kind == TPngKind::Grey8) {
            row[size_t(x)] = png_byte(level);
        } else {
            row[size_t(3 * x)] = png_byte(level);
        }
    }
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

// An 8-bit RLE BMP whose header declares width x height: the first `rows`
// rows (bottom-up) in four runs of red, green, blue and white, then the end
// of the picture. With rle false, an uncompressed 8-bit file cut after those
// rows.
inline bool WriteBmp(const QString &path, int width, int height, int rows, bool rle = true)
{
    auto u16 = [](QByteArray &b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto u32 = [&](QByteArray &b, quint32 v) {
        u16(b, int(v & 0xFFFF));
        u16(b, int(v >> 16));
    };
    QByteArray pixels;
    const int quarter = width / 4;
    for (int r = 0; r < rows; ++r) {
        if (rle) {
            for (int colour = 1; colour <= 4; ++colour) {
                for (int left = colour == 4 ? width - 3 * quarter : quarter; left > 0; left -= 255)
                    pixels.append(char(qMin(left, 255))).append(char(colour));
            }
            pixels.append('\0').append('\0');
        } else {
            QByteArray row(((width + 3) / 4) * 4, '\0');
            for (int x = 0; x < width; ++x)
                row[x] = char(1 + qMin(3, x / qMax(1, quarter)));
            pixels += row;
        }
    }
    if (rle)
        pixels.append('\0').append('\1');
    QByteArray file("BM");
    const quint32 offBits = 14 + 40 + 5 * 4;
    u32(file, offBits + quint32(pixels.size()));
    u32(file, 0);
    u32(file, offBits);
    u32(file, 40);
    u32(file, quint32(width));
    u32(file, quint32(height));
    u16(file, 1);
    u16(file, 8);
    u32(file, rle ? 1 : 0);
    u32(file, quint32(pixels.size()));
    u32(file, 2835);
    u32(file, 2835);
    u32(file, 5);
    u32(file, 0);
    for (quint32 colour : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu})
        u32(file, colour); // stored as blue, green, red, 0
    file += pixels;
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

// A GIF of width x height in two colours: black in the top half, white below.
inline bool WriteGif(const QString &path, int width, int height)
{
    int error = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        return false;
    GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
    ColorMapObject *map = GifMakeMapObject(2, colours);
    bool ok = EGifPutScreenDesc(gif, width, height, 1, 0, map) == GIF_OK
              && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line{};
    line.resize(size_t(width));
    for (int y = 0; ok && y < height; ++y) {
        std::fill(line.begin(), line.end(), GifPixelType(y >= height / 2));
        ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
    }
    GifFreeMapObject(map);
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// A progressive colour JPEG of width x height (4:2:0): blue in the left half,
// yellow in the right.
inline bool WriteProgressiveJpeg(const QString &path, int width, int height)
{
    FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 50, TRUE);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
        const bool right = x >= width / 2;
        row[size_t(3 * x)] = right ? 255 : 0;
        row[size_t(3 * x + 1)] = right ? 255 : 0;
        row[size_t(3 * x + 2)] = right ? 0 : 255;
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0;
}

} // namespace Crafted
