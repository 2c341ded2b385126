// reader-seeds OUT: writes small pictures of every kind the readers that
// decode at a bound take, each behind the byte that picks its reader and its
// bound (see fuzz_readers.cpp), into the folder OUT. Each is at most a few KB,
// so that the fuzzer spends its time on odd files rather than on large valid
// ones. Built and run by make-reader-seeds; the output is deterministic.
#include <cstdio> // before jpeglib.h, which needs FILE

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
std::string Out;

// The first byte of every seed: the reader in the low two bits (0 PNG,
// 1 JPEG, 2 GIF, 3 BMP), the bound in the next two (0 whole, 1 64 x 64,
// 2 8 x 8, 3 a thin 3 x 40).
enum Reader { Png = 0, Jpeg = 1, Gif = 2, Bmp = 3 };
enum Bound { Whole = 0, Thumb = 1, Tiny = 2, Thin = 3 };

void Write(const std::string &name, Reader reader, Bound bound, const Bytes &file)
{
    const std::string path = Out + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    const unsigned char pick = (unsigned char)(reader | bound << 2);
    std::fwrite(&pick, 1, 1, f);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
}

// A smooth pattern with some detail, so that every filter and every
// prediction has something to do, yet small once compressed.
int Pattern(int x, int y, int channel)
{
    return (x * (37 + channel * 11) + y * (23 + channel * 7) + ((x ^ y) & 3) * 19) & 0xFF;
}

// ------------------------------------------------------------------ PNG

struct PngOptions
{
    int width = 13, height = 11;
    int colourType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlace = false;
    bool trns = false;
    bool gamma = false;
    bool text = false;
    int paletteSize = 0; // 0: 1 << depth
};

void PngToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes MakePng(const PngOptions &o)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "libpng failed\n");
        std::exit(1);
    }
    png_set_write_fn(png, &out, PngToVector, nullptr);
    png_set_IHDR(png, info, png_uint_32(o.width), png_uint_32(o.height), o.depth, o.colourType,
                 o.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Every filter type in turn, chosen row by row.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    const int levels = 1 << o.depth;
    if (o.colourType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> palette(size_t(o.paletteSize ? o.paletteSize : levels));
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = {png_byte(i * 53), png_byte(255 - i * 17), png_byte(i * 97)};
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (o.trns) {
            png_byte alpha[4] = {0, 128, 255, 30};
            png_set_tRNS(png, info, alpha, int(std::min<size_t>(4, palette.size())), nullptr);
        }
    } else if (o.trns) {
        png_color_16 key{};
        key.gray = png_uint_16(1 % levels);
        key.red = png_uint_16(Pattern(0, 0, 0) % levels);
        key.green = png_uint_16(Pattern(0, 0, 1) % levels);
        key.blue = png_uint_16(Pattern(0, 0, 2) % levels);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (o.gamma)
        png_set_gAMA_fixed(png, info, 45455);
    if (o.text) {
        png_text text[2] = {};
        text[0].compression = PNG_TEXT_COMPRESSION_NONE;
        text[0].key = const_cast<char *>("Title");
        text[0].text = const_cast<char *>("seed");
        text[1].compression = PNG_TEXT_COMPRESSION_zTXt;
        text[1].key = const_cast<char *>("Comment");
        text[1].text = const_cast<char *>("a compressed comment");
        png_set_text(png, info, text, 2);
    }
    png_write_info(png, info);
    const int channels = o.colourType == PNG_COLOR_TYPE_RGB ? 3
                         : o.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : o.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                      : 1;
    const int samples = o.width * channels;
    const size_t stride = (size_t(samples) * size_t(o.depth) + 7) / 8;
    std::vector<Bytes> rows(size_t(o.height), Bytes(stride));
    for (int y = 0; y < o.height; ++y) {
        for (int s = 0; s < samples; ++s) {
            int v = Pattern(s / channels, y, s % channels);
            if (o.colourType == PNG_COLOR_TYPE_PALETTE)
                v %= o.paletteSize ? o.paletteSize : levels;
            if (o.depth == 16) {
                rows[size_t(y)][size_t(s) * 2] = png_byte(v);
                rows[size_t(y)][size_t(s) * 2 + 1] = png_byte(v * 7);
            } else if (o.depth == 8) {
                rows[size_t(y)][size_t(s)] = png_byte(v);
            } else {
                const int bit = s * o.depth;
                const int value = v & (levels - 1);
                rows[size_t(y)][size_t(bit / 8)] |= png_byte(value << (8 - o.depth - bit % 8));
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (Bytes &row : rows)
        pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

void PngSeeds()
{
    struct Kind
    {
        const char *name;
        int type;
        std::vector<int> depths;
    };
    const Kind kinds[] = {
        {"gray", PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
        {"rgb", PNG_COLOR_TYPE_RGB, {8, 16}},
        {"palette", PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
        {"grayalpha", PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
    };
    int n = 0;
    for (const Kind &kind : kinds) {
        for (int depth : kind.depths) {
            PngOptions o;
            o.colourType = kind.type;
            o.depth = depth;
            // Bounds in turn, so that each kind is read whole and reduced.
            const Bound bound = Bound(n++ % 4);
            Write("png-" + std::string(kind.name) + std::to_string(depth) + ".png", Png, bound, MakePng(o));
            // Interlaced, with a transparent colour or entries, and odd sizes
            // whose last byte is part filled.
            o.interlace = true;
            o.trns = kind.type == PNG_COLOR_TYPE_PALETTE || kind.type == PNG_COLOR_TYPE_GRAY
                     || kind.type == PNG_COLOR_TYPE_RGB;
            o.width = 9;
            o.height = 7;
            Write("png-" + std::string(kind.name) + std::to_string(depth) + "-adam7.png", Png,
                  Bound((n + 1) % 4), MakePng(o));
        }
    }
    PngOptions small;
    small.colourType = PNG_COLOR_TYPE_PALETTE;
    small.depth = 8;
    small.paletteSize = 3; // fewer entries than the depth allows
    small.trns = true;
    small.gamma = true;
    small.text = true;
    Write("png-palette-short-trns-text.png", Png, Whole, MakePng(small));
    // Larger than the thumbnail bound but well compressed: the reducer's
    // averaging of many rows into one.
    PngOptions big;
    big.width = 300;
    big.height = 200;
    big.colourType = PNG_COLOR_TYPE_GRAY;
    big.depth = 2;
    Write("png-gray2-300x200.png", Png, Thumb, MakePng(big));
    PngOptions one;
    one.width = 1;
    one.height = 1;
    one.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    one.interlace = true;
    Write("png-1x1-adam7.png", Png, Thin, MakePng(one));
}

// ------------------------------------------------------------------ JPEG

struct JpegOptions
{
    int width = 48, height = 40;
    J_COLOR_SPACE input = JCS_RGB;
    J_COLOR_SPACE stored = JCS_YCbCr;
    bool progressive = false;
    bool arithmetic = false;
    bool optimise = false;
    int restart = 0; // MCU rows between restart markers
    int hSample = 2, vSample = 2;
    int quality = 75;
    int orientation = 0; // EXIF orientation, 0 for no EXIF block
};

Bytes Exif(int orientation)
{
    // "Exif\0\0", a little-endian TIFF header and one IFD entry: orientation.
    Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
               0x12, 0x01, 3, 0, 1, 0, 0, 0, (unsigned char)orientation, 0, 0, 0, 0, 0, 0, 0};
    return b;
}

Bytes MakeJpeg(const JpegOptions &o)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(o.width);
    cinfo.image_height = JDIMENSION(o.height);
    cinfo.input_components = o.input == JCS_GRAYSCALE ? 1 : o.input == JCS_CMYK ? 4 : 3;
    cinfo.in_color_space = o.input;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, o.stored);
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    if (o.stored == JCS_YCbCr || o.stored == JCS_YCCK) {
        cinfo.comp_info[0].h_samp_factor = o.hSample;
        cinfo.comp_info[0].v_samp_factor = o.vSample;
    }
    cinfo.arith_code = o.arithmetic ? TRUE : FALSE;
    cinfo.optimize_coding = o.optimise ? TRUE : FALSE;
    cinfo.restart_in_rows = o.restart;
    if (o.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (o.orientation) {
        const Bytes exif = Exif(o.orientation);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
    }
    const int channels = cinfo.input_components;
    Bytes row(size_t(o.width * channels));
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < o.width * channels; ++x)
            row[size_t(x)] = (unsigned char)Pattern(x / channels, y, x % channels);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

void JpegSeeds()
{
    JpegOptions o;
    Write("jpeg-baseline-420.jpg", Jpeg, Whole, MakeJpeg(o));
    o.hSample = o.vSample = 1;
    o.restart = 1;
    Write("jpeg-baseline-444-restart.jpg", Jpeg, Thumb, MakeJpeg(o));
    o = {};
    o.hSample = 2;
    o.vSample = 1;
    o.optimise = true;
    o.width = 45; // not a whole number of blocks
    o.height = 33;
    Write("jpeg-baseline-422-optimised.jpg", Jpeg, Thin, MakeJpeg(o));
    o = {};
    o.input = o.stored = JCS_GRAYSCALE;
    Write("jpeg-gray.jpg", Jpeg, Tiny, MakeJpeg(o));

    // Progressive: read whole through libjpeg, and at an eighth (a small
    // bound against a picture at least eight times larger) through our own
    // reader of DC coefficients.
    o = {};
    o.progressive = true;
    Write("jpeg-progressive.jpg", Jpeg, Whole, MakeJpeg(o));
    o.width = 96;
    o.height = 80;
    o.quality = 30;
    Write("jpeg-progressive-dc.jpg", Jpeg, Tiny, MakeJpeg(o));
    o.restart = 1;
    o.hSample = o.vSample = 1;
    Write("jpeg-progressive-dc-444-restart.jpg", Jpeg, Tiny, MakeJpeg(o));
    o = {};
    o.progressive = true;
    o.input = o.stored = JCS_GRAYSCALE;
    o.width = 72;
    o.height = 64;
    o.quality = 30;
    Write("jpeg-progressive-gray-dc.jpg", Jpeg, Tiny, MakeJpeg(o));

    // Arithmetic coding, sequential and progressive.
    o = {};
    o.arithmetic = true;
    Write("jpeg-arithmetic.jpg", Jpeg, Whole, MakeJpeg(o));
    o.progressive = true;
    o.width = 96;
    o.height = 80;
    o.quality = 30;
    Write("jpeg-arithmetic-progressive.jpg", Jpeg, Tiny, MakeJpeg(o));

    // CMYK (stored as is, with Adobe's marker) and YCCK.
    o = {};
    o.input = o.stored = JCS_CMYK;
    o.width = 24;
    o.height = 16;
    Write("jpeg-cmyk.jpg", Jpeg, Whole, MakeJpeg(o));
    o.stored = JCS_YCCK;
    o.progressive = true;
    Write("jpeg-ycck-progressive.jpg", Jpeg, Thumb, MakeJpeg(o));

    // EXIF orientations that turn the picture a quarter either way.
    o = {};
    o.width = 40;
    o.height = 24;
    o.orientation = 6;
    Write("jpeg-exif-6.jpg", Jpeg, Thin, MakeJpeg(o));
    o.orientation = 8;
    o.progressive = true;
    o.width = 96;
    o.height = 64;
    o.quality = 30;
    Write("jpeg-exif-8-progressive-dc.jpg", Jpeg, Tiny, MakeJpeg(o));
    o.orientation = 3;
    o.progressive = false;
    o.width = 16;
    o.height = 8;
    Write("jpeg-exif-3.jpg", Jpeg, Whole, MakeJpeg(o));
}

// ------------------------------------------------------------------ GIF

int GifToVector(GifFileType *gif, const GifByteType *data, int length)
{
    auto *out = static_cast<Bytes *>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

ColorMapObject *Palette(int count, int shift)
{
    ColorMapObject *map = GifMakeMapObject(count, nullptr);
    for (int i = 0; i < count; ++i)
        map->Colors[i] = {GifByteType(i * 29 + shift), GifByteType(255 - i * 13), GifByteType(i * 71 + shift)};
    return map;
}

struct GifFrame
{
    int left = 0, top = 0, width = 0, height = 0;
    bool interlace = false;
    int localColours = 0; // 0: the global table
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
    int delay = 0;
    bool control = false;
};

void Check(int result, GifFileType *gif)
{
    if (result != GIF_OK) {
        std::fprintf(stderr, "giflib failed: %s\n", GifErrorString(gif->Error));
        std::exit(1);
    }
}

Bytes MakeGif(int width, int height, int globalColours, const std::vector<GifFrame> &frames, bool loop,
              bool comment)
{
    Bytes out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, GifToVector, &error);
    if (!gif) {
        std::fprintf(stderr, "giflib failed to open\n");
        std::exit(1);
    }
    EGifSetGifVersion(gif, true);
    ColorMapObject *global = globalColours ? Palette(globalColours, 0) : nullptr;
    Check(EGifPutScreenDesc(gif, width, height, 8, 0, global), gif);
    if (loop) {
        static const GifByteType netscape[] = "NETSCAPE2.0";
        static const GifByteType count[] = {1, 0, 0};
        Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), gif);
        Check(EGifPutExtensionBlock(gif, 11, netscape), gif);
        Check(EGifPutExtensionBlock(gif, 3, count), gif);
        Check(EGifPutExtensionTrailer(gif), gif);
    }
    if (comment)
        Check(EGifPutComment(gif, "made for the fuzzer"), gif);
    int n = 0;
    for (const GifFrame &f : frames) {
        if (f.control) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = f.disposal;
            gcb.DelayTime = f.delay;
            gcb.TransparentColor = f.transparent;
            GifByteType block[4];
            const size_t length = EGifGCBToExtension(&gcb, block);
            Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), block), gif);
        }
        ColorMapObject *local = f.localColours ? Palette(f.localColours, 40 * (n + 1)) : nullptr;
        Check(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local), gif);
        const int colours = f.localColours ? f.localColours : globalColours;
        std::vector<GifPixelType> line(size_t(f.width));
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x)
                line[size_t(x)] = GifPixelType(Pattern(x, y, n) % colours);
            Check(EGifPutLine(gif, line.data(), f.width), gif);
        }
        if (local)
            GifFreeMapObject(local);
        ++n;
    }
    if (global)
        GifFreeMapObject(global);
    EGifCloseFile(gif, &error);
    return out;
}

void GifSeeds()
{
    GifFrame whole{0, 0, 20, 16};
    Write("gif-still.gif", Gif, Whole, MakeGif(20, 16, 16, {whole}, false, false));
    GifFrame interlaced = whole;
    interlaced.interlace = true;
    interlaced.height = 19; // passes that end at different rows
    interlaced.localColours = 4;
    Write("gif-interlaced-local.gif", Gif, Thumb, MakeGif(20, 19, 2, {interlaced}, false, true));

    // Several frames: offsets, local tables, every disposal, transparency,
    // a frame reaching past the screen and one starting off it.
    std::vector<GifFrame> frames;
    GifFrame f = whole;
    f.control = true;
    f.delay = 10;
    f.disposal = DISPOSE_DO_NOT;
    f.transparent = 3;
    frames.push_back(f);
    f = {4, 3, 8, 6};
    f.control = true;
    f.disposal = DISPOSE_BACKGROUND;
    f.localColours = 8;
    f.delay = 5;
    frames.push_back(f);
    f = {10, 8, 15, 12}; // past the right and bottom edges
    f.control = true;
    f.disposal = DISPOSE_PREVIOUS;
    f.transparent = 0;
    f.interlace = true;
    frames.push_back(f);
    f = {2, 2, 5, 5};
    frames.push_back(f);
    Write("gif-animated.gif", Gif, Whole, MakeGif(20, 16, 16, frames, true, true));
    Write("gif-animated-thin.gif", Gif, Thin, MakeGif(20, 16, 16, frames, true, false));

    // The first frame with its own table and no global one, off the origin.
    f = {3, 2, 9, 7};
    f.localColours = 256;
    f.control = true;
    f.transparent = 255;
    GifFrame second{0, 0, 12, 10};
    second.localColours = 2;
    Write("gif-local-only.gif", Gif, Tiny, MakeGif(12, 10, 0, {f, second}, false, false));
    // Larger than the thumbnail bound: rows averaged into the bound.
    GifFrame big{0, 0, 160, 120};
    Write("gif-160x120.gif", Gif, Thumb, MakeGif(160, 120, 2, {big}, false, false));
}

// ------------------------------------------------------------------ BMP

void Put16(Bytes &b, unsigned v)
{
    b.push_back((unsigned char)v);
    b.push_back((unsigned char)(v >> 8));
}

void Put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((unsigned char)(v >> (8 * i)));
}

struct BmpOptions
{
    int width = 11, height = 7;
    bool topDown = false;
    int bits = 24;
    uint32_t compression = 0;
    uint32_t headerSize = 40;
    std::vector<uint32_t> masks; // bit fields: in the header (>= 52) or after it
    int colours = 0; // table entries; 0: 1 << bits for 8 bits and fewer
    Bytes rle; // the compressed rows, for RLE
};

Bytes MakeBmp(const BmpOptions &o)
{
    const bool core = o.headerSize == 12;
    Bytes info;
    Put32(info, o.headerSize);
    if (core) {
        Put16(info, unsigned(o.width));
        Put16(info, unsigned(o.height));
        Put16(info, 1);
        Put16(info, unsigned(o.bits));
    } else {
        Put32(info, uint32_t(o.width));
        Put32(info, uint32_t(o.topDown ? -o.height : o.height));
        Put16(info, 1);
        Put16(info, unsigned(o.bits));
        Put32(info, o.compression);
        Put32(info, 0); // image size: may be zero
        Put32(info, 2835);
        Put32(info, 2835);
        Put32(info, uint32_t(o.colours));
        Put32(info, 0);
        size_t used = 0;
        if (o.headerSize >= 52)
            for (; used < o.masks.size(); ++used)
                Put32(info, o.masks[used]);
        info.resize(o.headerSize, 0);
        for (; used < o.masks.size(); ++used)
            Put32(info, o.masks[used]);
    }
    const int entries = o.colours ? o.colours : o.bits <= 8 ? 1 << o.bits : 0;
    for (int i = 0; i < entries; ++i) {
        info.push_back((unsigned char)(i * 67));
        info.push_back((unsigned char)(255 - i * 31));
        info.push_back((unsigned char)(i * 13));
        if (!core)
            info.push_back(0);
    }
    Bytes rows = o.rle;
    if (rows.empty()) {
        const size_t stride = (size_t(o.width) * size_t(o.bits) + 31) / 32 * 4;
        for (int y = 0; y < o.height; ++y) {
            Bytes row(stride);
            for (int x = 0; x < o.width; ++x) {
                if (o.bits >= 8) {
                    for (int c = 0; c < o.bits / 8; ++c)
                        row[size_t(x * (o.bits / 8) + c)] = (unsigned char)Pattern(x, y, c);
                } else {
                    const int value = Pattern(x, y, 0) % (entries ? entries : 1);
                    const int bit = x * o.bits;
                    row[size_t(bit / 8)] |= (unsigned char)(value << (8 - o.bits - bit % 8));
                }
            }
            rows.insert(rows.end(), row.begin(), row.end());
        }
    }
    Bytes out = {'B', 'M'};
    const uint32_t offset = uint32_t(14 + info.size());
    Put32(out, uint32_t(offset + rows.size()));
    Put32(out, 0);
    Put32(out, offset);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

void BmpSeeds()
{
    BmpOptions o;
    for (int bits : {1, 4, 8}) {
        o = {};
        o.bits = bits;
        o.colours = bits == 8 ? 20 : 0; // a short table: indexes past it
        Write("bmp-" + std::to_string(bits) + "bit.bmp", Bmp, Bound(bits % 4), MakeBmp(o));
    }
    o = {};
    o.bits = 24;
    o.topDown = true;
    Write("bmp-24bit-topdown.bmp", Bmp, Thumb, MakeBmp(o));
    o = {};
    o.bits = 16; // 5-5-5 without fields
    Write("bmp-16bit-555.bmp", Bmp, Whole, MakeBmp(o));
    o.compression = 3;
    o.masks = {0xF800, 0x07E0, 0x001F};
    Write("bmp-16bit-565-fields.bmp", Bmp, Tiny, MakeBmp(o));
    o = {};
    o.bits = 32;
    Write("bmp-32bit.bmp", Bmp, Thin, MakeBmp(o));
    o.compression = 3;
    o.headerSize = 108;
    o.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    Write("bmp-32bit-v4-alpha.bmp", Bmp, Whole, MakeBmp(o));
    o.headerSize = 124;
    o.compression = 6; // alpha bit fields
    o.topDown = true;
    Write("bmp-32bit-v5-alphafields.bmp", Bmp, Thumb, MakeBmp(o));
    o.headerSize = 56;
    o.compression = 3;
    o.masks = {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}; // 10 bits a channel
    Write("bmp-32bit-56-fields.bmp", Bmp, Whole, MakeBmp(o));
    o = {};
    o.headerSize = 12; // the old core header, three-byte table entries
    o.bits = 8;
    Write("bmp-core-8bit.bmp", Bmp, Whole, MakeBmp(o));
    o.bits = 24;
    Write("bmp-core-24bit.bmp", Bmp, Tiny, MakeBmp(o));
    o = {};
    o.headerSize = 64; // the larger OS/2 header
    o.bits = 4;
    Write("bmp-os2-64-4bit.bmp", Bmp, Thumb, MakeBmp(o));

    // RLE8: runs, an absolute run (odd length, padded), end of line, a
    // delta, and the end of the bitmap before the last rows.
    o = {};
    o.bits = 8;
    o.compression = 1;
    o.height = 9;
    o.rle = {5, 1, 3, 2, 0, 0,                 // row 0: runs, end of line
             0, 5, 1, 2, 3, 4, 5, 0, 2, 7, 0, 0, // row 1: absolute run of 5, a run
             0, 2, 3, 2,                       // delta: 3 right, 2 down
             4, 9, 0, 0,                       // a run there, end of line
             11, 6, 0, 0,                      // a whole row
             20, 1, 0, 0,                      // a run longer than the row
             0, 1};                            // end of bitmap
    Write("bmp-rle8.bmp", Bmp, Whole, MakeBmp(o));
    o.topDown = false;
    Write("bmp-rle8-tiny.bmp", Bmp, Tiny, MakeBmp(o));
    // RLE4: runs of two alternating colours, an absolute run (odd count),
    // delta, and rows left short.
    o = {};
    o.bits = 4;
    o.compression = 2;
    o.height = 6;
    o.rle = {6, 0x12, 5, 0x34, 0, 0, // row 0
             0, 5, 0x56, 0x78, 0x90, 0, 0, 3, 0xAB, 0, 0, // absolute 5 then a run
             0, 2, 2, 1,            // delta
             9, 0xCD, 0, 0,
             0, 1};
    Write("bmp-rle4.bmp", Bmp, Whole, MakeBmp(o));
    Write("bmp-rle4-thin.bmp", Bmp, Thin, MakeBmp(o));
    // Larger than the thumbnail: the reducer at work on BMP rows.
    o = {};
    o.bits = 1;
    o.width = 200;
    o.height = 150;
    Write("bmp-1bit-200x150.bmp", Bmp, Thumb, MakeBmp(o));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: reader-seeds OUT\n");
        return 2;
    }
    Out = argv[1];
    PngSeeds();
    JpegSeeds();
    GifSeeds();
    BmpSeeds();
    return 0;
}
