// Picture decoding: the decoder by extension, every sample format, damaged
// and oversized files, decoding at a bound, and the background decode pool.
// Offscreen.
#include "CraftedPictures.h"
#include "GateDecoder.h"
#include "TestSupport.h"
#include "WmfWriter.h"

#include "platform/picture/DecodePool.h"
#include "platform/picture/GifLzw.h"
#include "platform/picture/JpegDc.h"
#include "platform/picture/Picture.h"
#include "platform/picture/Readers.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The sample pictures; run-unprivileged hands a copy in VEVIR_FIXTURES.
QString Sample(const QString &relative)
{
    return qEnvironmentVariable("VEVIR_FIXTURES", QStringLiteral(VEVIR_FIXTURES_DIR)) + u'/' + relative;
}

// What a decode gave: the picture, or the kind of error and its text.
struct TOutcome {
    QImage image;
    QString kind; // empty when it decoded
    QString message;
    qint64 peak = 0; // the most pixel memory the decode held, by its own count
};

TOutcome Decode(const QString &path, QSize bound = QSize())
{
    qint64 peak = 0;
    try {
        QImage image = Picture::DecodePictureFile(path, bound, &peak);
        return {image, QString(), QString(), peak};
    } catch (const EFOpenError &e) {
        return {QImage(), QStringLiteral("EFOpenError"), e.Message(), peak};
    } catch (const EInvalidGraphic &e) {
        return {QImage(), QStringLiteral("EInvalidGraphic"), e.Message(), peak};
    } catch (const std::exception &e) {
        return {QImage(), QStringLiteral("other"), QString::fromUtf8(e.what()), peak};
    }
}

// Colours within JPEG noise of each other.
bool Near(QRgb pixel, QRgb want)
{
    return qAbs(qRed(pixel) - qRed(want)) < 60 && qAbs(qGreen(pixel) - qGreen(want)) < 60
        && qAbs(qBlue(pixel) - qBlue(want)) < 60;
}

// The pixel at (x, y) of a reference width x height frame, scaled to image.
QRgb PixelAt(const QImage &image, int x, int y, int width, int height)
{
    return image.pixel(x * image.width() / width, y * image.height() / height);
}

bool MakeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

QString Rgb(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

// The first pixel of ours (premultiplied, the size of other) where a channel
// differs from other's by more than tolerance, described against what other
// is called; empty when there is none.
QString FirstDifference(const QImage &ours, const QImage &other, int tolerance, const QString &otherName)
{
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = other.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) > tolerance || qAbs(qGreen(a) - qGreen(b)) > tolerance
                || qAbs(qBlue(a) - qBlue(b)) > tolerance || qAbs(qAlpha(a) - qAlpha(b)) > tolerance)
                return QStringLiteral("at (%1, %2): %3 alpha %4, %5 %6 alpha %7")
                    .arg(x)
                    .arg(y)
                    .arg(Rgb(a))
                    .arg(qAlpha(a))
                    .arg(otherName, Rgb(b))
                    .arg(qAlpha(b));
        }
    return {};
}

// Bytes of a small picture written by Qt in format.
QByteArray Encoded(const char *format)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return buffer.data();
}

void PutBigEndian16(QByteArray &bytes, qsizetype at, quint16 value)
{
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value);
}

void PutLittleEndian(QByteArray &bytes, qsizetype at, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

quint32 Crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small file whose header declares a width x height picture.
QByteArray HugeHeader(const QByteArray &format, quint16 width, quint16 height)
{
    if (format == "jpg") {
        QByteArray bytes = Encoded("jpeg");
        const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
        if (sof < 0)
            return {};
        PutBigEndian16(bytes, sof + 5, height);
        PutBigEndian16(bytes, sof + 7, width);
        return bytes;
    }
    if (format == "png") {
        QByteArray bytes = Encoded("png");
        // IHDR: length at 8, type at 12, width at 16, height at 20, CRC at 29.
        PutBigEndian16(bytes, 16, 0);
        PutBigEndian16(bytes, 18, width);
        PutBigEndian16(bytes, 20, 0);
        PutBigEndian16(bytes, 22, height);
        const quint32 crc = Crc32(bytes.mid(12, 17));
        PutBigEndian16(bytes, 29, quint16(crc >> 16));
        PutBigEndian16(bytes, 31, quint16(crc));
        return bytes;
    }
    if (format == "gif") {
        // One 1 x 1 frame, black and white palette; screen and frame sizes set.
        QByteArray bytes("GIF89a\x01\x00\x01\x00\x80\x00\x00"
                         "\x00\x00\x00\xFF\xFF\xFF"
                         "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                         "\x02\x02\x44\x01\x00\x3B",
                         35);
        PutLittleEndian(bytes, 6, width, 2);
        PutLittleEndian(bytes, 8, height, 2);
        PutLittleEndian(bytes, 24, width, 2);
        PutLittleEndian(bytes, 26, height, 2);
        return bytes;
    }
    if (format == "bmp") {
        QByteArray bytes = Encoded("bmp");
        PutLittleEndian(bytes, 18, width, 4);
        PutLittleEndian(bytes, 22, height, 4);
        return bytes;
    }
    return {};
}

// Test decoders: "TstPic" remembers what it was asked, "tstnull" gives
// nothing. The pool tests hold their worker with the shared ".gate" decoder.
struct TAsked {
    QMutex mutex;
    QStringList paths;
    QList<QSize> bounds;
};
TAsked gAsked;

void RegisterTestDecoders()
{
    Picture::RegisterDecoder(QStringLiteral("gate"), GateDecode);
    Picture::RegisterDecoder(QStringLiteral("TstPic"), [](const QString &path, QSize bound) {
        QMutexLocker locker(&gAsked.mutex);
        gAsked.paths << path;
        gAsked.bounds << bound;
        QImage image(7, 5, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    });
    Picture::RegisterDecoder(QStringLiteral("tstnull"), [](const QString &, QSize) { return QImage(); });
}

// Tickets in the order the spy saw them.
QList<quint64> Tickets(const QSignalSpy &spy)
{
    QList<quint64> tickets;
    for (const QList<QVariant> &args : spy)
        tickets << args.at(1).toULongLong();
    return tickets;
}

// A one-worker pool whose worker is busy with GateFile(0) behind the closed
// gate, so what is submitted next stays queued.
struct THeldPool {
    THeldPool() : pool(new TDecodePool(1)), spy(pool.get(), &TDecodePool::Decoded)
    {
        tag = pool->NewTag();
        gateTicket = pool->Submit(tag, GateFile(0), QSize());
    }
    bool Held() { return QTest::qWaitFor([] { return Gate().Seen().size() == 1; }, 5000); }

    std::unique_ptr<TDecodePool> pool;
    QSignalSpy spy;
    TGateClosed closed; // opens again before the pool goes
    quint64 tag = 0;
    quint64 gateTicket = 0;
};

struct TSize {
    const char *file;
    int width;
    int height;
};

// Every picture of formats/ with a built-in extension, and names whose
// extension case or characters differ.
const TSize kSizes[] = {
    {"formats/jpeg-baseline.jpg", 640, 480},
    {"formats/jpeg-progressive.jpg", 640, 480},
    {"formats/jpeg-exif-orientation-6.jpg", 240, 320},
    {"formats/jpeg-exif-orientation-8.jpg", 240, 320},
    {"formats/jpeg-cmyk.jpg", 282, 240},
    {"formats/jpeg-grayscale.jpg", 312, 220},
    {"formats/png-16bit.png", 256, 128},
    {"formats/png-alpha.png", 240, 300},
    {"formats/png-palette.png", 240, 269},
    {"formats/gif-animated.gif", 160, 120},
    {"formats/gif-interlaced.gif", 312, 220},
    {"formats/bmp-1bit.bmp", 312, 220},
    {"formats/bmp-4bit.bmp", 240, 269},
    {"formats/bmp-8bit.bmp", 240, 300},
    {"formats/bmp-24bit.bmp", 320, 240},
    {"formats/bmp-32bit-alpha.bmp", 240, 300},
    {"formats/bmp-rle8.bmp", 240, 300},
    {"formats/bmp-rle4.bmp", 240, 269},
    {"formats/bmp-os2-v1.bmp", 240, 269},
    // Metafiles: the placeable box at 96 dpi; without that header, the
    // window extent in twips (the file sets MM_ANISOTROPIC).
    {"formats/wmf-libreoffice-desenho.wmf", 373, 273},
    {"formats/wmf-libreoffice-limao.wmf", 337, 381},
    {"formats/wmf-libreoffice-xilofone.wmf", 512, 431},
    {"formats/wmf-inkscape-desenho.wmf", 400, 300},
    {"formats/wmf-inkscape-limao.wmf", 368, 411},
    {"formats/wmf-inkscape-carro.wmf", 1122, 794},
    {"formats/wmf-sem-cabecalho-placeable.wmf", 306, 343},
    {"names/desenho.Wmf", 368, 411},
    {"names/FOTO-MAIUSCULA.JPG", 176, 150},
    {"names/retrato.Jpeg", 176, 150},
    {"names/Férias de verão.jpg", 200, 150},
    {"names/paisagem com espaços.png", 200, 150},
    {"names/Água.gif", 200, 150},
    {"names/árvore.bmp", 200, 150},
    {"folder-12/Goiaba.PNG", 320, 240},
    {"folder-12/figo.jpeg", 400, 300},
};


// GIFs with a frame whose LZW codes are given, and what giflib and our own
// decoder make of them.

// A width x height GIF with a grey table of 2^minCodeSize colours and one
// frame whose data is `codes`, packed at the widths a decoder reads them:
// minCodeSize + 1 bits after a clear code, one more each time the table
// reaches the next power of two, at most 12.
QByteArray GifOfCodes(int minCodeSize, const QList<int> &codes, int width, int height)
{
    QByteArray bytes("GIF89a");
    auto u16 = [&bytes](int v) { bytes.append(char(v & 0xFF)).append(char(v >> 8)); };
    u16(width);
    u16(height);
    bytes.append(char(0x80 | (minCodeSize - 1))).append('\0').append('\0');
    for (int i = 0; i < (1 << minCodeSize); ++i)
        bytes.append(QByteArray(3, char(i)));
    bytes.append(char(0x2C));
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    bytes.append('\0').append(char(minCodeSize));

    const int clear = 1 << minCodeSize;
    QByteArray data;
    quint64 bits = 0;
    int count = 0, codeWidth = minCodeSize + 1, next = clear + 2;
    bool first = true;
    for (int code : codes) {
        bits |= quint64(code) << count;
        count += codeWidth;
        for (; count >= 8; count -= 8, bits >>= 8)
            data.append(char(bits & 0xFF));
        if (code == clear) {
            codeWidth = minCodeSize + 1;
            next = clear + 2;
            first = true;
        } else if (code != clear + 1) {
            if (!first && next < 4096 && ++next > (1 << codeWidth) - 1 && codeWidth < 12)
                ++codeWidth;
            first = false;
        }
    }
    if (count > 0)
        data.append(char(bits & 0xFF));
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        bytes.append(char(block.size())).append(block);
    }
    bytes.append('\0').append(';');
    return bytes;
}

struct TGifBytes {
    const QByteArray *bytes;
    qsizetype at = 0;
};

int ReadGifBytes(GifFileType *gif, GifByteType *out, int length)
{
    auto *source = static_cast<TGifBytes *>(gif->UserData);
    const int n = int(qMin<qsizetype>(length, source->bytes->size() - source->at));
    std::memcpy(out, source->bytes->constData() + source->at, size_t(qMax(0, n)));
    source->at += qMax(0, n);
    return qMax(0, n);
}

// The colour indices of the first frame's lines, up to the first line that
// fails, decoded by giflib (DGifGetLine) or by TGifLzw over giflib's blocks.
struct TGifLines {
    QByteArray indices; // whole lines only
    QString why;        // why it stopped early (empty: every line came)
};

TGifLines GifLines(const QByteArray &file, bool ours)
{
    TGifBytes source{&file};
    int error = 0;
    GifFileType *gif = DGifOpen(&source, ReadGifBytes, &error);
    TGifLines result;
    if (!gif)
        return {{}, QStringLiteral("open")};
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (DGifGetRecordType(gif, &type) == GIF_OK && type != IMAGE_DESC_RECORD_TYPE) {
        if (type == TERMINATE_RECORD_TYPE || type == EXTENSION_RECORD_TYPE) // none written here
            break;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) {
        DGifCloseFile(gif, nullptr);
        return {{}, QStringLiteral("frame")};
    }
    const int width = gif->Image.Width, height = gif->Image.Height;
    QByteArray line(width, '\0');
    Picture::TPixelBudget budget(QStringLiteral("lzw"));
    std::unique_ptr<Picture::TGifLzw> lzw;
    if (ours) {
        int codeSize = 0;
        GifByteType *block = nullptr;
        if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) {
            DGifCloseFile(gif, nullptr);
            return {{}, QStringLiteral("code")};
        }
        lzw = std::make_unique<Picture::TGifLzw>(codeSize, Picture::GiflibBlocks(gif, block), budget);
    }
    for (int y = 0; y < height; ++y) {
        const bool ok = ours ? lzw->Read(reinterpret_cast<uchar *>(line.data()), width)
                             : DGifGetLine(gif, reinterpret_cast<GifPixelType *>(line.data()), width) == GIF_OK;
        if (!ok) {
            result.why = ours ? QString::fromLatin1(lzw->Why()) : QString::fromLatin1(GifErrorString(gif->Error));
            break;
        }
        result.indices += line;
    }
    lzw.reset();
    DGifCloseFile(gif, nullptr);
    return result;
}

// A GIF written by giflib: width x height of 2^bits colours, each line from
// pattern(x, y).
QByteArray GiflibGif(int width, int height, int bits, const std::function<int(int, int)> &pattern)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("g.gif"));
    int error = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        return {};
    std::vector<GifColorType> colours(size_t(1) << bits);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
    ColorMapObject *map = GifMakeMapObject(int(colours.size()), colours.data());
    bool ok = EGifPutScreenDesc(gif, width, height, bits, 0, map) == GIF_OK
              && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(size_t(width), 0);
    for (int y = 0; ok && y < height; ++y) {
        for (int x = 0; x < width; ++x)
            line[size_t(x)] = GifPixelType(pattern(x, y) & ((1 << bits) - 1));
        ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
    }
    GifFreeMapObject(map);
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    QFile file(path);
    return ok && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


// A width x height PNG written by libpng with every filter in play: noise
// and runs in colour type `type` at `depth` bits, a palette of 2^depth
// colours (alpha for the first half of them when `alpha`), Adam7 when
// `interlaced`.
QByteArray LibpngPng(int width, int height, int type, int depth, bool interlaced, bool alpha,
                     int filters = PNG_ALL_FILTERS)
{
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, size_t length) {
            static_cast<QByteArray *>(png_get_io_ptr(p))->append(reinterpret_cast<const char *>(data), qsizetype(length));
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    const int colours = 1 << depth;
    std::vector<png_color> palette(size_t(qMin(colours, 256)));
    std::vector<png_byte> alphas(palette.size() / 2 + 1);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = {png_byte(i * 37), png_byte(255 - i * 11), png_byte(i * 5 + 9)};
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        for (size_t i = 0; i < alphas.size(); ++i)
            alphas[i] = png_byte(i * 97);
        if (alpha)
            png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    const int samples = png_get_channels(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            std::fill(row.begin(), row.end(), png_byte(0));
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < samples; ++c) {
                    const quint32 noise = (quint32(x) * 2654435761u ^ quint32(y * 7 + c) * 40503u) >> 11;
                    const int value = int((x / 9 + y / 5) % 3 == 0 ? noise : quint32(x + c * 50 + y)) & (colours - 1);
                    const qsizetype bit = (qsizetype(x) * samples + c) * depth;
                    if (depth == 8)
                        row[size_t(bit / 8)] = png_byte(value);
                    else
                        row[size_t(bit / 8)] |= png_byte(value << (8 - depth - bit % 8));
                }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}


// A progressive JPEG of width x height written by libjpeg: gradients and
// noise, grey or colour (4:2:0 when `subsampled`, else 4:4:4), a restart
// marker every `restart` MCUs (0: none).
QByteArray ProgressiveJpeg(int width, int height, bool grey, bool subsampled, int restart)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    if (!grey && !subsampled)
        for (int c = 0; c < 3; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.restart_interval = unsigned(restart);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * (grey ? 1 : 3));
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            const int noise = int((quint32(x) * 2654435761u ^ quint32(y) * 40503u) >> 27);
            const int a = x * 255 / width, b = y * 255 / height;
            if (grey) {
                row[size_t(x)] = JSAMPLE(std::clamp((a + b) / 2 + noise, 0, 255));
            } else {
                row[size_t(3 * x)] = JSAMPLE(a);
                row[size_t(3 * x + 1)] = JSAMPLE(std::clamp(b + noise, 0, 255));
                row[size_t(3 * x + 2)] = JSAMPLE((x / 40 + y / 40) % 2 ? 220 : 30);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// libjpeg's own decode of a JPEG at 1/8, as RGB (or grey) rows.
QImage LibjpegEighth(const QByteArray &file)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(file.constData()), (unsigned long)file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.out_color_space = cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    QImage image(int(cinfo.output_width), int(cinfo.output_height),
                 cinfo.output_components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {image.scanLine(int(cinfo.output_scanline))};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

} // namespace

class TestPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void fitSize_data();
    void fitSize();
    void decodesEachFormat_data();
    void decodesEachFormat();
    void decodesAtBound_data();
    void decodesAtBound();
    void orientationComesOutUpright_data();
    void orientationComesOutUpright();
    void coloursAndFrames();
    void refusedFiles_data();
    void refusedFiles();
    void damagedFilesDoNotCrash_data();
    void damagedFilesDoNotCrash();
    void hugeHeadersAreRefused_data();
    void hugeHeadersAreRefused();
    void largePhotoDecodes();
    void pngRowsAsQtReadsThem_data();
    void pngRowsAsQtReadsThem();
    void pngSmallStepsDrawnBilinear_data();
    void pngSmallStepsDrawnBilinear();
    void pngDamagedImageData_data();
    void pngDamagedImageData();
    void progressiveJpegFromItsDc_data();
    void progressiveJpegFromItsDc();
    void gifCodesAsGiflibReadsThem_data();
    void gifCodesAsGiflibReadsThem();
    void gifBadCodesStopTheFrame_data();
    void gifBadCodesStopTheFrame();
    void largePicturesAtBound_data();
    void largePicturesAtBound();
    void decodesLeaveQtsSharedThreadsAlone();
    void picturesOverTheBudgetAreRefused();
    void reductionMatchesSmoothScaling_data();
    void reductionMatchesSmoothScaling();
    void fileErrors();
    void unreadableFile();
    void registeredDecoders();
    void failedLoadKeepsPicture();

    void poolDeliversEveryTicket();
    void poolCancelDropsQueuedTickets();
    void poolUrgentGoesFirst();
    void poolTakeGivesTheResultNow();
    void poolStopDropsQueue();
};

void TestPicture::initTestCase()
{
    RegisterTestDecoders();
    // The size table covers every picture of formats/ we have a decoder for.
    QStringList listed;
    for (const TSize &size : kSizes)
        if (QString::fromUtf8(size.file).startsWith(QLatin1String("formats/")))
            listed << QString::fromUtf8(size.file).mid(8);
    QStringList present = QDir(Sample(QStringLiteral("formats")))
                              .entryList({QStringLiteral("*.jpg"), QStringLiteral("*.png"),
                                          QStringLiteral("*.gif"), QStringLiteral("*.bmp"),
                                          QStringLiteral("*.wmf")},
                                         QDir::Files);
    listed.sort();
    present.sort();
    QCOMPARE(listed, present);
}

void TestPicture::fitSize_data()
{
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("landscape") << QSize(640, 480) << QSize(250, 250) << QSize(250, 188);
    QTest::newRow("portrait") << QSize(240, 320) << QSize(250, 250) << QSize(188, 250);
    QTest::newRow("narrow bound") << QSize(640, 480) << QSize(100, 250) << QSize(100, 75);
    QTest::newRow("flat bound") << QSize(640, 480) << QSize(400, 150) << QSize(200, 150);
    QTest::newRow("rounds to nearest") << QSize(1000, 999) << QSize(10, 10) << QSize(10, 10);
    QTest::newRow("exact fit") << QSize(640, 480) << QSize(640, 480) << QSize(640, 480);
    QTest::newRow("never enlarged") << QSize(200, 150) << QSize(250, 250) << QSize(200, 150);
    QTest::newRow("one side fits") << QSize(200, 300) << QSize(250, 250) << QSize(167, 250);
    QTest::newRow("very wide") << QSize(10000, 1) << QSize(250, 250) << QSize(250, 1);
    QTest::newRow("very tall") << QSize(1, 10000) << QSize(250, 250) << QSize(1, 250);
    QTest::newRow("empty bound") << QSize(640, 480) << QSize(0, 0) << QSize(1, 1);
    QTest::newRow("no bound") << QSize(640, 480) << QSize() << QSize(640, 480);
    QTest::newRow("negative bound") << QSize(640, 480) << QSize(-5, 100) << QSize(640, 480);
    QTest::newRow("empty picture") << QSize(0, 0) << QSize(250, 250) << QSize(0, 0);
    QTest::newRow("invalid picture") << QSize() << QSize(250, 250) << QSize();
}

void TestPicture::fitSize()
{
    QFETCH(QSize, natural);
    QFETCH(QSize, bound);
    QFETCH(QSize, expected);
    QCOMPARE(Picture::FitSize(natural, bound), expected);
}

void TestPicture::decodesEachFormat_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    for (const TSize &size : kSizes)
        QTest::newRow(size.file) << QString::fromUtf8(size.file) << QSize(size.width, size.height);
}

void TestPicture::decodesEachFormat()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const TOutcome outcome = Decode(Sample(file));
    QVERIFY2(outcome.kind.isEmpty(), qPrintable(outcome.message));
    QCOMPARE(outcome.image.size(), size);
    if (file.endsWith(QLatin1String("png-alpha.png"))) {
        QVERIFY(outcome.image.hasAlphaChannel());
        QCOMPARE(qAlpha(outcome.image.pixel(0, 0)), 0);
    }
}

void TestPicture::decodesAtBound_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("jpeg") << "formats/jpeg-baseline.jpg" << QSize(250, 250) << QSize(250, 188);
    QTest::newRow("jpeg, flat bound") << "formats/jpeg-progressive.jpg" << QSize(250, 100) << QSize(133, 100);
    QTest::newRow("jpeg, tiny") << "formats/jpeg-baseline.jpg" << QSize(8, 8) << QSize(8, 6);
    QTest::newRow("jpeg smaller than bound") << "names/Férias de verão.jpg" << QSize(250, 250) << QSize(200, 150);
    QTest::newRow("orientation 6") << "formats/jpeg-exif-orientation-6.jpg" << QSize(250, 250) << QSize(188, 250);
    QTest::newRow("orientation 8, narrow") << "formats/jpeg-exif-orientation-8.jpg" << QSize(100, 250)
                                           << QSize(100, 133);
    QTest::newRow("orientation 6, flat") << "formats/jpeg-exif-orientation-6.jpg" << QSize(250, 100)
                                         << QSize(75, 100);
    QTest::newRow("png") << "formats/png-alpha.png" << QSize(120, 120) << QSize(96, 120);
    QTest::newRow("gif") << "formats/gif-animated.gif" << QSize(80, 80) << QSize(80, 60);
    QTest::newRow("bmp") << "formats/bmp-rle4.bmp" << QSize(120, 120) << QSize(107, 120);
    QTest::newRow("wmf") << "formats/wmf-libreoffice-xilofone.wmf" << QSize(250, 250) << QSize(250, 210);
    QTest::newRow("wmf, page box") << "formats/wmf-inkscape-carro.wmf" << QSize(250, 250) << QSize(250, 177);
    QTest::newRow("wmf smaller than bound") << "formats/wmf-inkscape-limao.wmf" << QSize(500, 500)
                                            << QSize(368, 411);
}

void TestPicture::decodesAtBound()
{
    QFETCH(QString, file);
    QFETCH(QSize, bound);
    QFETCH(QSize, expected);
    const TOutcome outcome = Decode(Sample(file), bound);
    QVERIFY2(outcome.kind.isEmpty(), qPrintable(outcome.message));
    QCOMPARE(outcome.image.size(), expected);
}

void TestPicture::orientationComesOutUpright_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("bound");

    for (const char *file : {"formats/jpeg-exif-orientation-6.jpg", "formats/jpeg-exif-orientation-8.jpg"}) {
        QTest::addRow("%s, whole", file) << QString::fromUtf8(file) << QSize();
        QTest::addRow("%s, 188 x 250", file) << QString::fromUtf8(file) << QSize(250, 250);
        QTest::addRow("%s, 100 x 133", file) << QString::fromUtf8(file) << QSize(100, 250);
    }
}

void TestPicture::orientationComesOutUpright()
{
    QFETCH(QString, file);
    QFETCH(QSize, bound);
    const TOutcome outcome = Decode(Sample(file), bound);
    QVERIFY2(outcome.kind.isEmpty(), qPrintable(outcome.message));
    const QImage &image = outcome.image;
    QVERIFY(image.height() > image.width());

    // The card upright at 240 x 320: red band left, blue band right, the
    // arrow's head at the top, wide at its base and narrow at its tip.
    struct TProbe {
        int x, y;
        QRgb colour;
    };
    const TProbe probes[] = {
        {15, 160, qRgb(204, 0, 0)}, {225, 160, qRgb(0, 0, 204)}, {120, 60, qRgb(0, 0, 0)},
        {100, 90, qRgb(0, 0, 0)},   {140, 90, qRgb(0, 0, 0)},     {85, 40, qRgb(255, 255, 255)},
        {155, 40, qRgb(255, 255, 255)},
    };
    for (const TProbe &probe : probes) {
        const QRgb pixel = PixelAt(image, probe.x, probe.y, 240, 320);
        QVERIFY2(Near(pixel, probe.colour), qPrintable(QStringLiteral("at (%1, %2) of 240 x 320: %3, expected %4")
                                                           .arg(probe.x)
                                                           .arg(probe.y)
                                                           .arg(Rgb(pixel), Rgb(probe.colour))));
    }
}

void TestPicture::coloursAndFrames()
{
    // Adobe CMYK: the xylophone's yellow, red and blue bars keep their colours.
    const TOutcome cmyk = Decode(Sample(QStringLiteral("formats/jpeg-cmyk.jpg")));
    QVERIFY2(cmyk.kind.isEmpty(), qPrintable(cmyk.message));
    QVERIFY2(Near(cmyk.image.pixel(150, 110), qRgb(255, 255, 0)), qPrintable(Rgb(cmyk.image.pixel(150, 110))));
    QVERIFY2(Near(cmyk.image.pixel(245, 80), qRgb(252, 39, 28)), qPrintable(Rgb(cmyk.image.pixel(245, 80))));
    QVERIFY2(Near(cmyk.image.pixel(25, 130), qRgb(12, 55, 149)), qPrintable(Rgb(cmyk.image.pixel(25, 130))));

    // Animated GIF: the first frame, where the ball is still at the left.
    const TOutcome gif = Decode(Sample(QStringLiteral("formats/gif-animated.gif")));
    QVERIFY2(gif.kind.isEmpty(), qPrintable(gif.message));
    QCOMPARE(gif.image.size(), QSize(160, 120));
    QVERIFY2(Near(gif.image.pixel(10, 60), qRgb(224, 80, 0)), qPrintable(Rgb(gif.image.pixel(10, 60))));
    QVERIFY2(Near(gif.image.pixel(45, 60), qRgb(255, 251, 230)), qPrintable(Rgb(gif.image.pixel(45, 60))));
}

void TestPicture::refusedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message"); // exact, when given

    const QString unknown = QStringLiteral("Unknown picture file extension (%1)");
    // Contents are never sniffed.
    QTest::newRow("png named jpg") << "broken/png-disfarcado.jpg" << QString();
    QTest::newRow("jpeg named png") << "broken/jpeg-disfarcado.png" << QString();
    QTest::newRow("jpeg named cpx") << "formats/jpeg-por-dentro.cpx" << unknown.arg(QLatin1String(".cpx"));
    QTest::newRow("jpeg without extension") << "names/sem-extensao" << unknown.arg(QLatin1String("."));
    QTest::newRow("jpeg named jpe") << "names/foto.jpe" << unknown.arg(QLatin1String(".jpe"));
    QTest::newRow("tiff") << "names/foto.tif" << unknown.arg(QLatin1String(".tif"));
    QTest::newRow("text named cpx") << "formats/desconhecido.cpx" << unknown.arg(QLatin1String(".cpx"));
    QTest::newRow("empty") << "broken/vazio.jpg" << QString();
    QTest::newRow("text") << "broken/texto.jpg" << QString();
    QTest::newRow("truncated png") << "broken/truncado.png" << QString();
}

void TestPicture::refusedFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    for (const QSize bound : {QSize(), QSize(100, 100)}) {
        const TOutcome outcome = Decode(Sample(file), bound);
        QCOMPARE(outcome.kind, QStringLiteral("EInvalidGraphic"));
        QVERIFY(outcome.image.isNull());
        if (!message.isEmpty())
            QCOMPARE(outcome.message, message);
        else
            QVERIFY2(outcome.message.contains(QFileInfo(file).fileName()), qPrintable(outcome.message));
    }
}

void TestPicture::damagedFilesDoNotCrash_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size"); // if it decodes at all
    QTest::newRow("jpeg") << "broken/truncado.jpg" << QSize(640, 480);
    QTest::newRow("gif") << "broken/truncado.gif" << QSize(312, 220);
    QTest::newRow("bmp") << "broken/truncado.bmp" << QSize(320, 240);
    QTest::newRow("wmf") << "broken/truncado.wmf" << QSize();
}

void TestPicture::damagedFilesDoNotCrash()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    for (const QSize bound : {QSize(), QSize(100, 100)}) {
        const TOutcome outcome = Decode(Sample(file), bound);
        if (outcome.kind.isEmpty())
            QCOMPARE(outcome.image.size(), Picture::FitSize(size, bound));
        else
            QCOMPARE(outcome.kind, QStringLiteral("EInvalidGraphic"));
    }
}

void TestPicture::hugeHeadersAreRefused_data()
{
    QTest::addColumn<QString>("path"); // empty: a header crafted in a temporary file
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("declared");
    QTest::addColumn<bool>("sizeInMessage"); // false: the reader refuses the header itself

    QTest::newRow("png bomb") << Sample(QStringLiteral("broken/bomba-60000x60000.png")) << QByteArray()
                              << QSize(60000, 60000) << true;
    for (const char *format : {"jpg", "png", "gif"})
        QTest::newRow(format) << QString() << QByteArray(format) << QSize(20000, 20000) << true;
    // Qt's BMP reader gives no size for a header over 16384 x 16384.
    QTest::newRow("bmp") << QString() << QByteArray("bmp") << QSize(20000, 20000) << false;
    // One row more than 256 megapixels.
    QTest::newRow("jpg, one row over") << QString() << QByteArray("jpg") << QSize(16384, 16385) << true;
}

void TestPicture::hugeHeadersAreRefused()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, format);
    QFETCH(QSize, declared);
    QFETCH(bool, sizeInMessage);

    QTemporaryDir tmp;
    if (path.isEmpty()) {
        const QByteArray bytes = HugeHeader(format, quint16(declared.width()), quint16(declared.height()));
        QVERIFY(!bytes.isEmpty());
        QVERIFY(bytes.size() < 2000);
        path = tmp.filePath(QStringLiteral("enorme.") + QString::fromLatin1(format));
        QVERIFY(WriteAll(path, bytes));
    }
    const QString size = QStringLiteral("%1 x %2").arg(declared.width()).arg(declared.height());
    for (const QSize bound : {QSize(), QSize(250, 250)}) {
        const TOutcome outcome = Decode(path, bound);
        QCOMPARE(outcome.kind, QStringLiteral("EInvalidGraphic"));
        if (sizeInMessage)
            QVERIFY2(outcome.message.startsWith(QLatin1String("Image too large")) && outcome.message.contains(size),
                     qPrintable(outcome.message));
    }
}

void TestPicture::largePhotoDecodes()
{
    // 36 megapixels: more than Qt lets its readers allocate by default, well
    // under our own limit.
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("grande.jpg"));
    {
        QImage photo(6000, 6000, QImage::Format_RGB32);
        photo.fill(Qt::white);
        QPainter(&photo).fillRect(0, 0, 3000, 6000, Qt::red);
        QVERIFY(photo.save(path, "jpeg", 30));
    }
    const TOutcome whole = Decode(path);
    QVERIFY2(whole.kind.isEmpty(), qPrintable(whole.message));
    QCOMPARE(whole.image.size(), QSize(6000, 6000));
    QVERIFY(Near(whole.image.pixel(1000, 3000), qRgb(255, 0, 0)));
    QVERIFY(Near(whole.image.pixel(5000, 3000), qRgb(255, 255, 255)));

    const TOutcome small = Decode(path, QSize(300, 200));
    QVERIFY2(small.kind.isEmpty(), qPrintable(small.message));
    QCOMPARE(small.image.size(), QSize(200, 200));
    // Decoded at an eighth in the DCT: rows of 750 pixels, not 6000.
    QVERIFY2(small.peak < 2 * 1024 * 1024, qPrintable(QString::number(small.peak)));
}

// A probe of the reduced picture: its colour within a few levels.
struct TLevelProbe {
    int x, y;
    QRgb colour;
};

// Our own road for PNG rows (image data inflated by ISA-L, unfiltered and
// expanded here) gives Qt's pixels, for every depth and colour type of up to
// 8 bits, whole and interlaced; libpng's road (16 bits) too.
void TestPicture::pngRowsAsQtReadsThem_data()
{
    QTest::addColumn<QByteArray>("file");
    struct TKind {
        const char *name;
        int type, depth;
        bool alpha;
    };
    const TKind kinds[] = {
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false},        {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false},
        {"grey 4", PNG_COLOR_TYPE_GRAY, 4, false},        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false}, {"RGB", PNG_COLOR_TYPE_RGB, 8, false},
        {"RGBA", PNG_COLOR_TYPE_RGBA, 8, false},          {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, false},
        {"palette 2 with alpha", PNG_COLOR_TYPE_PALETTE, 2, true}, {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false},
        {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, false},  {"palette 8 with alpha", PNG_COLOR_TYPE_PALETTE, 8, true},
        {"RGBA 16 (libpng)", PNG_COLOR_TYPE_RGBA, 16, false},
    };
    for (const TKind &kind : kinds)
        for (bool interlaced : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1%2").arg(QLatin1String(kind.name),
                                                                interlaced ? QStringLiteral(", interlaced") : QString())))
                << LibpngPng(37, 29, kind.type, kind.depth, interlaced, kind.alpha);
    // Rows far longer than ISA-L's own output buffer.
    QTest::newRow("RGB, 3000 x 40") << LibpngPng(3000, 40, PNG_COLOR_TYPE_RGB, 8, false, false);
    // Rows of one filter: Paeth rows two by two and one left over, the
    // others after a Paeth row.
    for (const auto &[name, filter] : {std::pair{"Paeth", PNG_FILTER_PAETH}, std::pair{"Average", PNG_FILTER_AVG},
                                       std::pair{"Paeth and Up", PNG_FILTER_PAETH | PNG_FILTER_UP}})
        for (const auto &[kind, type] :
             {std::pair{"RGB", PNG_COLOR_TYPE_RGB}, std::pair{"RGBA", PNG_COLOR_TYPE_RGBA}})
            for (bool interlaced : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 only%3")
                                             .arg(QLatin1String(kind), QLatin1String(name),
                                                  interlaced ? QStringLiteral(", interlaced") : QString())))
                    << LibpngPng(37, 29, type, 8, interlaced, false, filter);
}

void TestPicture::pngRowsAsQtReadsThem()
{
    QFETCH(QByteArray, file);
    QVERIFY(!file.isEmpty());
    QImage theirs;
    QVERIFY(theirs.loadFromData(file, "png"));
    theirs = theirs.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Picture::TPixelBudget budget(QStringLiteral("rows.png"));
    const Picture::TFileBytes bytes{reinterpret_cast<const uchar *>(file.constData()), file.size()};
    const QImage ours = Picture::ReadPng(bytes, QSize(), budget).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(ours.size(), theirs.size());
    const QString difference = FirstDifference(ours, theirs, 1, QStringLiteral("Qt"));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A picture a few pixels larger than its bound (a thumbnail cache's 256 for
// 250), read with bilinearSmallSteps, comes out as the painter's bilinear
// filter draws it; a larger step is averaged as without it.
void TestPicture::pngSmallStepsDrawnBilinear_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<bool>("bilinear");
    QTest::newRow("RGB 256 x 192 to 250") << LibpngPng(256, 192, PNG_COLOR_TYPE_RGB, 8, false, false)
                                          << QSize(250, 250) << true;
    QTest::newRow("RGBA 192 x 256 to 250") << LibpngPng(192, 256, PNG_COLOR_TYPE_RGBA, 8, false, false)
                                           << QSize(250, 250) << true;
    QTest::newRow("narrower only") << LibpngPng(257, 3, PNG_COLOR_TYPE_RGB, 8, false, false) << QSize(250, 250)
                                   << true;
    QTest::newRow("a quarter") << LibpngPng(200, 100, PNG_COLOR_TYPE_RGB, 8, false, false) << QSize(150, 150)
                               << true;
    QTest::newRow("more than a quarter") << LibpngPng(256, 192, PNG_COLOR_TYPE_RGB, 8, false, false)
                                         << QSize(190, 190) << false;
}

void TestPicture::pngSmallStepsDrawnBilinear()
{
    QFETCH(QByteArray, file);
    QFETCH(QSize, bound);
    QFETCH(bool, bilinear);
    QImage source;
    QVERIFY(source.loadFromData(file, "png"));
    source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize fit = Picture::FitSize(source.size(), bound);
    QImage expected(fit, QImage::Format_ARGB32_Premultiplied);
    if (bilinear) {
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), fit), source);
    } else {
        Picture::TPixelBudget budget(QStringLiteral("step.png"));
        const Picture::TFileBytes bytes{reinterpret_cast<const uchar *>(file.constData()), file.size()};
        expected = Picture::ReadPng(bytes, bound, budget).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    Picture::TPixelBudget budget(QStringLiteral("step.png"));
    const Picture::TFileBytes bytes{reinterpret_cast<const uchar *>(file.constData()), file.size()};
    const QImage ours = Picture::ReadPng(bytes, bound, budget, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(ours.size(), fit);
    const QString difference = FirstDifference(ours, expected, 2, QStringLiteral("expected"));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Damaged image data is refused, never read past: a chunk's CRC, the zlib
// header, the stream cut short, too few rows, a bad filter byte.
void TestPicture::pngDamagedImageData_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("why");
    const QByteArray good = LibpngPng(40, 30, PNG_COLOR_TYPE_RGB, 8, false, false);
    const qsizetype idat = good.indexOf("IDAT");
    const quint32 length = qFromBigEndian<quint32>(good.constData() + idat - 4);
    auto withCrc = [](QByteArray bytes, qsizetype type) {
        const quint32 size = qFromBigEndian<quint32>(bytes.constData() + type - 4);
        const quint32 crc = Crc32(bytes.mid(type, 4 + size));
        for (int i = 0; i < 4; ++i)
            bytes[type + 4 + size + i] = char(crc >> (24 - 8 * i));
        return bytes;
    };
    QByteArray crc = good;
    crc[idat + 20] = char(crc[idat + 20] ^ 0x40);
    QTest::newRow("CRC") << crc << QStringLiteral("CRC error");
    QByteArray header = good;
    header[idat + 4] = char(0x79); // compression method 9
    QTest::newRow("zlib header") << withCrc(header, idat) << QStringLiteral("bad zlib header");
    QTest::newRow("cut in the data") << good.left(idat + 4 + length / 2) << QStringLiteral("ends early");
    // The data chunk shortened to half, its CRC right: the rows run out.
    QByteArray shortData = good.left(idat + 4 + length / 2);
    for (int i = 0; i < 4; ++i)
        shortData[idat - 4 + i] = char((length / 2) >> (24 - 8 * i));
    shortData = withCrc(shortData + QByteArray(4, '\0'), idat) + good.mid(idat + 8 + length);
    QTest::newRow("too little data") << shortData << QStringLiteral("not enough image data");
    // A stored (uncompressed) block whose first row's filter byte is 9.
    QByteArray filter = good.left(idat + 4);
    QByteArray data("\x78\x01", 2);
    const int raw = 30 * (1 + 40 * 3);
    data += char(1);
    data += char(raw & 0xFF);
    data += char(raw >> 8);
    data += char(~raw & 0xFF);
    data += char((~raw >> 8) & 0xFF);
    data += QByteArray(raw, '\0');
    data[7] = 9;
    data += QByteArray(4, '\0'); // the stream's checksum, not checked
    for (int i = 0; i < 4; ++i)
        filter[idat - 4 + i] = char(data.size() >> (24 - 8 * i));
    filter = withCrc(filter + data + QByteArray(4, '\0'), idat) + good.mid(idat + 8 + length);
    QTest::newRow("filter byte") << filter << QStringLiteral("bad adaptive filter value");
    // A chunk before the image data that claims 2 GB of a small file: refused
    // before libpng sizes a buffer by it.
    QByteArray huge = good.left(33) + QByteArray("\x7f\0\0\x33" "abCd", 8) + good.mid(33);
    QTest::newRow("chunk past the end") << huge << QStringLiteral("a chunk runs past the end of the file");
}

void TestPicture::pngDamagedImageData()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, why);
    for (const QSize bound : {QSize(), QSize(10, 10)}) {
        Picture::TPixelBudget budget(QStringLiteral("damaged.png"));
        const Picture::TFileBytes bytes{reinterpret_cast<const uchar *>(file.constData()), file.size()};
        try {
            Picture::ReadPng(bytes, bound, budget);
            QFAIL("decoded");
        } catch (const EInvalidGraphic &e) {
            QVERIFY2(e.Message().contains(why), qPrintable(e.Message()));
        }
    }
}

// A progressive JPEG at an eighth comes from its DC coefficients alone, as
// libjpeg's own decode at 1/8 gives it: the same grey to a level, colour
// within what libjpeg's finer chroma adds; a file cut short keeps what came.
void TestPicture::progressiveJpegFromItsDc_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<double>("tolerance"); // mean difference of a channel
    QTest::newRow("grey") << ProgressiveJpeg(811, 601, true, false, 0) << 0.01;
    QTest::newRow("grey, restart markers") << ProgressiveJpeg(811, 601, true, false, 7) << 0.01;
    // Its blue squares' sharp chroma edges: libjpeg's finer chroma clips
    // there (a mean of 4 in blue, under 1 in red and green).
    QTest::newRow("colour 4:2:0") << ProgressiveJpeg(803, 597, false, true, 0) << 4.5;
    QTest::newRow("colour 4:4:4, restart markers") << ProgressiveJpeg(640, 480, false, false, 5) << 0.5;
    QTest::newRow("the sample file (4:2:0)") << ReadAll(Sample(QStringLiteral("formats/jpeg-progressive.jpg")))
                                             << 1.0;
}

void TestPicture::progressiveJpegFromItsDc()
{
    QFETCH(QByteArray, file);
    QFETCH(double, tolerance);
    QVERIFY(!file.isEmpty());
    // Grey is compared at the eighth itself, colour once reduced by four
    // more, as a thumbnail is: libjpeg's finer chroma shows at the eighth.
    const QImage eighth = LibjpegEighth(file);
    const bool colour = eighth.format() != QImage::Format_Grayscale8;
    const QSize target = colour ? eighth.size() / 4 : eighth.size();
    Picture::TPixelBudget budget(QStringLiteral("dc.jpg"));
    Picture::TReducer reference(eighth.size(), target, colour ? 3 : 1, budget);
    for (int y = 0; y < eighth.height(); ++y)
        reference.AddRow(y, eighth.constScanLine(y));
    const QImage theirs = reference.Result().convertToFormat(QImage::Format_RGB32);

    const Picture::TFileBytes bytes{reinterpret_cast<const uchar *>(file.constData()), file.size()};
    std::unique_ptr<Picture::TReducer> reducer;
    QSize size;
    const int channels = Picture::ReadJpegDc(
        bytes, colour, budget,
        [&](QSize at, int count) {
            size = at;
            reducer = std::make_unique<Picture::TReducer>(at, target, count, budget);
        },
        [&](int y, const uchar *row) { reducer->AddRow(y, row); });
    QCOMPARE(channels, colour ? 3 : 1);
    QCOMPARE(size, eighth.size());
    const QImage ours = reducer->Result().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(ours.size(), theirs.size());
    double sums[3] = {};
    int most = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
            const int d[3] = {qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))};
            for (int c = 0; c < 3; ++c) {
                sums[c] += d[c];
                most = qMax(most, d[c]);
            }
        }
    const double area = double(ours.width()) * ours.height();
    for (double sum : sums)
        QVERIFY2(sum / area <= tolerance, qPrintable(QStringLiteral("mean difference %1").arg(sum / area)));
    if (!colour)
        QVERIFY2(most <= 1, qPrintable(QString::number(most)));

    // Cut short in its later scans: what the DC scan gave is there, the
    // thumbnail comes, never more than its budget.
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("cortado.jpg"));
    QVERIFY(WriteAll(path, file.left(file.size() * 2 / 3)));
    const TOutcome cut = Decode(path, size);
    QVERIFY2(cut.kind.isEmpty(), qPrintable(cut.message));
    QCOMPARE(cut.image.size(), size);
}

// Our LZW decoder gives the indices giflib gives, for files giflib wrote:
// noise fills the code table and clears it again, long runs make strings
// longer than a line (one code's pixels spread over several lines).
void TestPicture::gifCodesAsGiflibReadsThem_data()
{
    QTest::addColumn<QByteArray>("file");
    auto noise = [](int x, int y) { return int((quint32(x) * 2654435761u ^ quint32(y) * 40503u) >> 13); };
    QTest::newRow("8-bit noise") << GiflibGif(301, 207, 8, noise);
    QTest::newRow("4-bit noise and runs") << GiflibGif(257, 190, 4, [&](int x, int y) {
        return (x / 37 + y / 11) % 3 == 0 ? noise(x, y) : y / 40;
    });
    QTest::newRow("1-bit stripes") << GiflibGif(640, 480, 1, [](int x, int y) { return (x / 5 + y / 3) & 1; });
    QTest::newRow("one colour, 3000 x 2000") << GiflibGif(3000, 2000, 2, [](int, int y) { return y < 1000 ? 1 : 2; });
    QTest::newRow("one pixel") << GiflibGif(1, 1, 1, [](int, int) { return 1; });
    // The table full and never cleared: 4090 entries from literals, then
    // codes read at 12 bits that add nothing.
    QList<int> full{4};
    for (int i = 0; i < 4300; ++i)
        full << (i % 3);
    full << 4000 << 4095 << 5; // two strings of two
    QTest::newRow("table full, no clear") << GifOfCodes(2, full, 4304, 1);
}

void TestPicture::gifCodesAsGiflibReadsThem()
{
    QFETCH(QByteArray, file);
    QVERIFY(!file.isEmpty());
    const TGifLines theirs = GifLines(file, false);
    const TGifLines ours = GifLines(file, true);
    QVERIFY2(theirs.why.isEmpty(), qPrintable(theirs.why));
    QVERIFY2(ours.why.isEmpty(), qPrintable(ours.why));
    QCOMPARE(ours.indices.size(), theirs.indices.size());
    QVERIFY(ours.indices == theirs.indices);
}

// Codes that the table does not hold yet stop the frame where they stand
// (giflib makes up pixels for some of them), data that ends early too, as
// with giflib: the lines before come, the one with the bad code does not,
// and the reader keeps what came, or refuses the file when no line came.
void TestPicture::gifBadCodesStopTheFrame_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<int>("lines"); // whole lines of 4 pixels before the stop
    QTest::addColumn<QString>("why");
    // With code size 2: 4 clears, 5 ends, new strings from 6; a 4 x 3 frame.
    // 1 | 6 = "11" (the string being defined) | 7 = "111" | 8 = "1111" | 0 0.
    QTest::newRow("valid, strings being defined") << QList<int>{4, 1, 6, 7, 8, 0, 0, 5} << 3 << QString();
    QTest::newRow("a code past the next one") << QList<int>{4, 1, 2, 3, 0, 10, 1, 1, 5} << 1
                                              << QStringLiteral("bad code");
    QTest::newRow("a string right after a clear") << QList<int>{4, 0, 1, 2, 3, 4, 6, 0, 5} << 1
                                                  << QStringLiteral("bad code");
    QTest::newRow("a bad code on the first line") << QList<int>{4, 1, 7, 5} << 0 << QStringLiteral("bad code");
    QTest::newRow("end code too soon") << QList<int>{4, 1, 2, 3, 0, 1, 5} << 1
                                       << QStringLiteral("the data ends early (end code)");
    QTest::newRow("no end code, the data stops") << QList<int>{4, 1, 2, 3, 0, 1, 2} << 1
                                                 << QStringLiteral("the data ends early");
}

void TestPicture::gifBadCodesStopTheFrame()
{
    QFETCH(QList<int>, codes);
    QFETCH(int, lines);
    QFETCH(QString, why);
    const QByteArray file = GifOfCodes(2, codes, 4, 3);
    const TGifLines theirs = GifLines(file, false);
    const TGifLines ours = GifLines(file, true);
    QCOMPARE(ours.indices.size(), 4 * lines);
    QCOMPARE(ours.why, why);
    if (why != QLatin1String("bad code")) {
        QCOMPARE(ours.indices, theirs.indices);
        QCOMPARE(theirs.why.isEmpty(), why.isEmpty());
    } else {
        QCOMPARE(ours.indices, theirs.indices.left(4 * lines));
    }

    // The reader: what came, or a refusal when no line did.
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("codigos.gif"));
    QVERIFY(WriteAll(path, file));
    const TOutcome outcome = Decode(path, QSize(4, 3));
    if (lines == 0) {
        QCOMPARE(outcome.kind, QStringLiteral("EInvalidGraphic"));
        QVERIFY2(outcome.message.contains(why), qPrintable(outcome.message));
    } else {
        QVERIFY2(outcome.kind.isEmpty(), qPrintable(outcome.message));
        QCOMPARE(outcome.image.size(), QSize(4, 3));
    }
}

void TestPicture::largePicturesAtBound_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<qint64>("mostBytes"); // the decoder's own count of what it held at once
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QList<QRgb>>("colours");

    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    const qint64 small = 3 * 1024 * 1024; // rows, sums and the 250 x 250 result
    // Each of these small files once took a gigabyte for its thumbnail.
    QTest::newRow("1-bit PNG, 16000 x 16000") << "png1" << QSize(250, 250) << small
                                              << QList<QPoint>{{20, 125}, {230, 125}} << QList<QRgb>{black, white};
    QTest::newRow("grey PNG, 16000 x 16000") << "png8" << QSize(250, 250) << small
                                             << QList<QPoint>{{25, 10}, {125, 240}, {225, 125}}
                                             << QList<QRgb>{qRgb(26, 26, 26), qRgb(128, 128, 128), qRgb(230, 230, 230)};
    QTest::newRow("interlaced grey PNG, 4000 x 3000") << "png8i" << QSize(250, 188) << small
                                                      << QList<QPoint>{{25, 10}, {125, 180}, {225, 100}}
                                                      << QList<QRgb>{qRgb(26, 26, 26), qRgb(128, 128, 128),
                                                                     qRgb(230, 230, 230)};
    // 80 rows of red, green, blue and white quarters at the bottom, and the
    // end of the picture.
    const QList<QPoint> bmpPoints{{31, 249}, {93, 249}, {156, 249}, {218, 249}, {125, 20}};
    const QList<QRgb> bmpColours{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), white, black};
    QTest::newRow("RLE BMP, 16384 x 16384 declared") << "bmprle" << QSize(250, 250) << small << bmpPoints
                                                     << bmpColours;
    QTest::newRow("BMP cut short, 16384 x 16384 declared") << "bmpcut" << QSize(250, 250) << small << bmpPoints
                                                           << bmpColours;
    // Its long runs fill the LZW code table with strings thousands of
    // pixels long: 8 MB at most, whatever the picture's size.
    const qint64 gifTable = 256 + 4096LL * 4097 / 2;
    QTest::newRow("GIF, 8000 x 8000") << "gif" << QSize(250, 250) << small + gifTable
                                      << QList<QPoint>{{125, 60}, {125, 190}} << QList<QRgb>{black, white};
    // A progressive JPEG at an eighth needs its DC coefficients alone: 4000 x
    // 3000 at 4:2:0 has 281,250 blocks (not 36 MB of coefficients whole).
    QTest::newRow("progressive JPEG, 4000 x 3000") << "jpegp" << QSize(250, 188) << small
                                                   << QList<QPoint>{{60, 94}, {190, 94}}
                                                   << QList<QRgb>{qRgb(0, 0, 255), qRgb(255, 255, 0)};
}

void TestPicture::largePicturesAtBound()
{
    QFETCH(QString, kind);
    QFETCH(QSize, expected);
    QFETCH(qint64, mostBytes);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<QRgb>, colours);

    QTemporaryDir tmp;
    QString path;
    bool written = false;
    if (kind.startsWith(QLatin1String("png"))) {
        path = tmp.filePath(QStringLiteral("grande.png"));
        if (kind == QLatin1String("png1"))
            written = Crafted::WritePng(path, 16000, 16000, Crafted::TPngKind::Bits1);
        else if (kind == QLatin1String("png8"))
            written = Crafted::WritePng(path, 16000, 16000, Crafted::TPngKind::Grey8);
        else
            written = Crafted::WritePng(path, 4000, 3000, Crafted::TPngKind::Grey8, true);
    } else if (kind.startsWith(QLatin1String("bmp"))) {
        path = tmp.filePath(QStringLiteral("grande.bmp"));
        written = Crafted::WriteBmp(path, 16384, 16384, 80, kind == QLatin1String("bmprle"));
    } else if (kind == QLatin1String("gif")) {
        path = tmp.filePath(QStringLiteral("grande.gif"));
        written = Crafted::WriteGif(path, 8000, 8000);
    } else {
        path = tmp.filePath(QStringLiteral("grande.jpg"));
        written = Crafted::WriteProgressiveJpeg(path, 4000, 3000);
    }
    QVERIFY(written);
    QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);

    const TOutcome outcome = Decode(path, QSize(250, 250));
    QVERIFY2(outcome.kind.isEmpty(), qPrintable(outcome.message));
    QCOMPARE(outcome.image.size(), expected);
    QVERIFY2(outcome.peak > 0 && outcome.peak <= mostBytes, qPrintable(QString::number(outcome.peak)));
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QRgb pixel = outcome.image.pixel(points[i]);
        const QRgb want = colours[i];
        QVERIFY2(qAbs(qRed(pixel) - qRed(want)) <= 8 && qAbs(qGreen(pixel) - qGreen(want)) <= 8
                     && qAbs(qBlue(pixel) - qBlue(want)) <= 8,
                 qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                .arg(points[i].x())
                                .arg(points[i].y())
                                .arg(Rgb(pixel), Rgb(want))));
    }
}

// Qt's image conversions, scaling and raster fills split large work across
// its global thread pool, which the interface thread's own painting shares: a
// decode on a worker that queues work there can keep the interface waiting.
// With that pool held by a task that never ends, every decode on a thread of
// our own must still finish.
void TestPicture::decodesLeaveQtsSharedThreadsAlone()
{
    QTemporaryDir tmp;
    QStringList files;
    auto add = [&](const QString &name, bool written) {
        QVERIFY2(written, qPrintable(name));
        files << tmp.filePath(name);
    };
    add(QStringLiteral("cinza.png"), Crafted::WritePng(tmp.filePath(QStringLiteral("cinza.png")), 4000, 3000,
                                                       Crafted::TPngKind::Grey8));
    add(QStringLiteral("entrelacada.png"), Crafted::WritePng(tmp.filePath(QStringLiteral("entrelacada.png")), 4000,
                                                             3000, Crafted::TPngKind::Grey8, true));
    add(QStringLiteral("rle.bmp"), Crafted::WriteBmp(tmp.filePath(QStringLiteral("rle.bmp")), 4096, 4096, 80));
    add(QStringLiteral("grande.gif"), Crafted::WriteGif(tmp.filePath(QStringLiteral("grande.gif")), 4000, 3000));
    add(QStringLiteral("progressiva.jpg"),
        Crafted::WriteProgressiveJpeg(tmp.filePath(QStringLiteral("progressiva.jpg")), 4000, 3000));
    files << Sample(QStringLiteral("formats/jpeg-exif-orientation-6.jpg"))
          << Sample(QStringLiteral("formats/wmf-libreoffice-xilofone.wmf"));
    // A metafile with a large bitmap, drawn plainly and as a see-through pair.
    QImage bitmap(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            bitmap.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    const QByteArray dib = TWmfWriter::Dib24(bitmap);
    const QByteArray mask = TWmfWriter::Dib24(bitmap.convertToFormat(QImage::Format_Grayscale8).convertToFormat(
        QImage::Format_RGB32));
    TWmfWriter writer(3000, 2000);
    writer.StretchDib(0x00CC0020, dib, 0, 0, 1500, 1000)
        .StretchDib(0x00EE0086, mask, 1500, 1000, 1500, 1000)
        .StretchDib(0x008800C6, dib, 1500, 1000, 1500, 1000)
        .Eof();
    const QString metafile = tmp.filePath(QStringLiteral("bitmaps.wmf"));
    QFile out(metafile);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(writer.Bytes()) > 0);
    out.close();
    files << metafile;

    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore release;
    QSemaphore holding;
    pool->setMaxThreadCount(1);
    pool->start([&] {
        holding.release();
        release.acquire();
    });
    // Whatever happens below, the pool is let go at the end.
    auto letGo = qScopeGuard([&] {
        release.release(100);
        pool->waitForDone();
        pool->setMaxThreadCount(threads);
    });
    QVERIFY(holding.tryAcquire(1, 10000));

    QStringList stuck;
    for (const QString &file : std::as_const(files)) {
        for (const QSize bound : {QSize(250, 250), QSize(1600, 900)}) {
            std::atomic<bool> done{false};
            QString error;
            std::thread worker([&] {
                const TOutcome outcome = Decode(file, bound);
                error = outcome.kind.isEmpty() ? QString() : outcome.message;
                done = true;
            });
            QElapsedTimer clock;
            clock.start();
            while (!done && clock.elapsed() < 30000)
                QThread::msleep(5);
            if (!done) {
                stuck << QStringLiteral("%1 at %2 x %3").arg(QFileInfo(file).fileName()).arg(bound.width()).arg(
                    bound.height());
                release.release(); // lets the queued work run, so the worker ends
                worker.join();
                pool->start([&] {
                    holding.release();
                    release.acquire();
                });
                QVERIFY(holding.tryAcquire(1, 10000));
            } else {
                worker.join();
            }
            QVERIFY2(error.isEmpty(), qPrintable(QFileInfo(file).fileName() + QStringLiteral(": ") + error));
        }
    }
    QVERIFY2(stuck.isEmpty(), qPrintable(QStringLiteral("waited on Qt's shared threads: ") + stuck.join(u", ")));
}

void TestPicture::picturesOverTheBudgetAreRefused()
{
    QTemporaryDir tmp;
    // 16384 x 16384 at 24 bits is 768 MB of pixels as stored: refused from
    // the header, at a bound and whole.
    const QString bmp = tmp.filePath(QStringLiteral("enorme-24.bmp"));
    {
        QByteArray bytes = Encoded("bmp");
        PutLittleEndian(bytes, 18, 16384, 4);
        PutLittleEndian(bytes, 22, 16384, 4);
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(24));
        QVERIFY(WriteAll(bmp, bytes));
    }
    for (const QSize bound : {QSize(), QSize(250, 250)}) {
        const TOutcome outcome = Decode(bmp, bound);
        QCOMPARE(outcome.kind, QStringLiteral("EInvalidGraphic"));
        QVERIFY2(outcome.message.startsWith(QLatin1String("Image too large")), qPrintable(outcome.message));
        QVERIFY2(outcome.peak < 1024 * 1024, qPrintable(QString::number(outcome.peak)));
    }

    // A progressive JPEG decoded above an eighth, whose coefficients do not
    // fit what is left of a budget, fails as undecodable, having held
    // nothing large; at an eighth its DC coefficients fit.
    const QString jpeg = tmp.filePath(QStringLiteral("progressiva.jpg"));
    QVERIFY(Crafted::WriteProgressiveJpeg(jpeg, 2000, 2000));
    QFile file(jpeg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const Picture::TFileBytes contents{reinterpret_cast<const uchar *>(bytes.constData()), bytes.size()};
    Picture::TPixelBudget budget(jpeg, 4 * 1024 * 1024);
    try {
        Picture::ReadJpeg(contents, QSize(500, 500), budget);
        QFAIL("decoded beyond its budget");
    } catch (const EInvalidGraphic &e) {
        QVERIFY2(e.Message().startsWith(QLatin1String("Image needs too much memory")), qPrintable(e.Message()));
    }
    QVERIFY(budget.Peak() <= budget.Limit());
    Picture::TPixelBudget enough(jpeg, 64 * 1024 * 1024);
    QCOMPARE(Picture::ReadJpeg(contents, QSize(500, 500), enough).size(), QSize(500, 500));
    Picture::TPixelBudget eighth(jpeg, 4 * 1024 * 1024);
    QCOMPARE(Picture::ReadJpeg(contents, QSize(250, 250), eighth).size(), QSize(250, 250));
    QVERIFY2(eighth.Peak() < 2 * 1024 * 1024, qPrintable(QString::number(eighth.Peak())));
}

void TestPicture::reductionMatchesSmoothScaling_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<double>("meanLevels"); // mean difference a channel
    QTest::addColumn<int>("mostLevels");

    // See-through edges must average premultiplied, or they go dark.
    QTest::newRow("png with alpha") << "formats/png-alpha.png" << QSize(120, 120) << 1.5 << 40;
    QTest::newRow("png with palette") << "formats/png-palette.png" << QSize(100, 100) << 1.5 << 40;
    QTest::newRow("bmp") << "formats/bmp-24bit.bmp" << QSize(100, 100) << 1.5 << 40;
    QTest::newRow("interlaced gif") << "formats/gif-interlaced.gif" << QSize(100, 100) << 1.5 << 40;
    // Reduced in the DCT first: a little further from Qt's picture.
    QTest::newRow("jpeg") << "formats/jpeg-baseline.jpg" << QSize(250, 250) << 3.0 << 64;
}

void TestPicture::reductionMatchesSmoothScaling()
{
    QFETCH(QString, file);
    QFETCH(QSize, bound);
    QFETCH(double, meanLevels);
    QFETCH(int, mostLevels);

    const TOutcome ours = Decode(Sample(file), bound);
    QVERIFY2(ours.kind.isEmpty(), qPrintable(ours.message));
    QImageReader reader(Sample(file));
    // Scaled from 32 bits: Qt scales a picture with a colour table into one.
    const QImage whole = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!whole.isNull());
    const QImage qt = whole.scaled(ours.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_ARGB32);
    const QImage mine = ours.image.convertToFormat(QImage::Format_ARGB32);
    qint64 total = 0;
    int most = 0;
    for (int y = 0; y < mine.height(); ++y)
        for (int x = 0; x < mine.width(); ++x) {
            const QRgb a = mine.pixel(x, y), b = qt.pixel(x, y);
            // Colour weighed by coverage: under a clear pixel it does not show.
            const int alpha = qMax(qAlpha(a), qAlpha(b));
            for (const int d : {qAbs(qRed(a) - qRed(b)) * alpha / 255, qAbs(qGreen(a) - qGreen(b)) * alpha / 255,
                                qAbs(qBlue(a) - qBlue(b)) * alpha / 255, qAbs(qAlpha(a) - qAlpha(b))}) {
                total += d;
                most = qMax(most, d);
            }
        }
    const double mean = double(total) / (4.0 * mine.width() * mine.height());
    QVERIFY2(mean <= meanLevels && most <= mostLevels, qPrintable(QStringLiteral("mean %1, most %2").arg(mean).arg(most)));
}

void TestPicture::fileErrors()
{
    QTemporaryDir tmp;
    const QString missing = tmp.filePath(QStringLiteral("nao-existe.jpg"));
    TOutcome outcome = Decode(missing);
    QCOMPARE(outcome.kind, QStringLiteral("EFOpenError"));
    QVERIFY2(outcome.message.contains(missing), qPrintable(outcome.message));

    // Links are followed; a link to nothing is a missing file.
    const QString link = tmp.filePath(QStringLiteral("atalho.jpg"));
    const QString dangling = tmp.filePath(QStringLiteral("quebrado.png"));
    QVERIFY(MakeLink(Sample(QStringLiteral("formats/jpeg-baseline.jpg")), link));
    QVERIFY(MakeLink(tmp.filePath(QStringLiteral("nao-existe.png")), dangling));
    outcome = Decode(link, QSize(100, 100));
    QVERIFY2(outcome.kind.isEmpty(), qPrintable(outcome.message));
    QCOMPARE(outcome.image.size(), QSize(100, 75));
    outcome = Decode(dangling, QSize(100, 100));
    QCOMPARE(outcome.kind, QStringLiteral("EFOpenError"));

    // A folder named like a picture fails as one of ours, without a picture.
    QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("x.jpg")));
    outcome = Decode(tmp.filePath(QStringLiteral("x.jpg")));
    QVERIFY2(outcome.kind == QLatin1String("EFOpenError") || outcome.kind == QLatin1String("EInvalidGraphic"),
             qPrintable(outcome.kind + QLatin1Char(' ') + outcome.message));
    QVERIFY(!outcome.message.isEmpty());
}

void TestPicture::unreadableFile()
{
    if (::geteuid() == 0)
        QSKIP("permission bits are not enforced for root");
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("fechada.jpg"));
    QVERIFY(QFile::copy(Sample(QStringLiteral("formats/jpeg-baseline.jpg")), path));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0), 0);
    const TOutcome outcome = Decode(path);
    QCOMPARE(outcome.kind, QStringLiteral("EFOpenError"));
    QVERIFY2(outcome.message.contains(path), qPrintable(outcome.message));
}

void TestPicture::registeredDecoders()
{
    // Registered as "TstPic": any case of the extension reaches it, with the
    // bound as given.
    const QStringList paths = {QStringLiteral("/nenhum/a.tstpic"), QStringLiteral("/nenhum/b.TSTPIC"),
                               QStringLiteral("/nenhum/c.tStPiC")};
    const QList<QSize> bounds = {QSize(), QSize(30, 20), QSize(1, 1)};
    {
        QMutexLocker locker(&gAsked.mutex);
        gAsked.paths.clear();
        gAsked.bounds.clear();
    }
    for (int i = 0; i < paths.size(); ++i) {
        const TOutcome outcome = Decode(paths.at(i), bounds.at(i));
        QVERIFY2(outcome.kind.isEmpty(), qPrintable(outcome.message));
        QCOMPARE(outcome.image.pixel(0, 0), QColor(Qt::red).rgb());
    }
    QMutexLocker locker(&gAsked.mutex);
    QCOMPARE(gAsked.paths, paths);
    QCOMPARE(gAsked.bounds, bounds);
    locker.unlock();

    // A decoder that gives no picture is a failed decode.
    const TOutcome nothing = Decode(QStringLiteral("/nenhum/vazio.TSTNULL"));
    QCOMPARE(nothing.kind, QStringLiteral("EInvalidGraphic"));
    QVERIFY(!nothing.message.isEmpty());
}

void TestPicture::failedLoadKeepsPicture()
{
    TPicture picture;
    QVERIFY_THROWS_EXCEPTION(EFOpenError, picture.LoadFromFile(QStringLiteral("/nenhum/nao-existe.jpg")));
    QVERIFY(picture.Empty());

    picture.LoadFromFile(Sample(QStringLiteral("formats/jpeg-baseline.jpg")));
    QCOMPARE(QSize(picture.Width(), picture.Height()), QSize(640, 480));
    const qint64 key = picture.Graphic().cacheKey();

    for (const char *bad : {"broken/vazio.jpg", "broken/truncado.png", "broken/bomba-60000x60000.png",
                            "formats/desconhecido.cpx", "names/foto.jpe"}) {
        QVERIFY_THROWS_EXCEPTION(Exception, picture.LoadFromFile(Sample(QString::fromUtf8(bad))));
        QCOMPARE(picture.Graphic().cacheKey(), key);
        QCOMPARE(QSize(picture.Width(), picture.Height()), QSize(640, 480));
    }

    picture.LoadFromFile(Sample(QStringLiteral("names/Água.gif")));
    QCOMPARE(QSize(picture.Width(), picture.Height()), QSize(200, 150));
}

void TestPicture::poolDeliversEveryTicket()
{
    struct TJob {
        QString path;
        QSize bound;
        QSize size; // invalid: must fail
    };
    const QList<TJob> jobs = {
        {Sample(QStringLiteral("formats/jpeg-baseline.jpg")), QSize(100, 100), QSize(100, 75)},
        {Sample(QStringLiteral("formats/png-palette.png")), QSize(100, 100), QSize(89, 100)},
        {Sample(QStringLiteral("names/Água.gif")), QSize(), QSize(200, 150)},
        {Sample(QStringLiteral("formats/bmp-8bit.bmp")), QSize(60, 60), QSize(48, 60)},
        {Sample(QStringLiteral("broken/vazio.jpg")), QSize(100, 100), QSize()},
        {Sample(QStringLiteral("formats/desconhecido.cpx")), QSize(100, 100), QSize()},
        {QStringLiteral("/nenhum/nao-existe.png"), QSize(100, 100), QSize()},
    };

    TDecodePool pool(3);
    QCOMPARE(pool.ThreadCount(), 3);
    QSignalSpy spy(&pool, &TDecodePool::Decoded);
    // Every receiver hears the pool on the pool's own thread.
    QMutex threadsMutex;
    QSet<QThread *> threads;
    connect(
        &pool, &TDecodePool::Decoded, &pool,
        [&] {
            QMutexLocker locker(&threadsMutex);
            threads << QThread::currentThread();
        },
        Qt::DirectConnection);

    const qint64 decodesBefore = Picture::DecodeCount();
    QHash<quint64, std::pair<quint64, int>> expected; // ticket: tag, job
    const quint64 tags[] = {pool.NewTag(), pool.NewTag()};
    QVERIFY(tags[0] != tags[1]);
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < jobs.size(); ++i) {
            const quint64 tag = tags[round % 2];
            const quint64 ticket = pool.Submit(tag, jobs.at(i).path, jobs.at(i).bound);
            QVERIFY(!expected.contains(ticket));
            expected.insert(ticket, {tag, i});
        }

    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), expected.size(), 20000);
    QCOMPARE(pool.Queued(), 0);
    // Once the workers are joined, anything more they reported is queued.
    pool.Stop();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(spy.count(), expected.size());
    QCOMPARE(Picture::DecodeCount() - decodesBefore, qint64(expected.size()));

    QSet<quint64> seen;
    for (const QList<QVariant> &args : spy) {
        const quint64 ticket = args.at(1).toULongLong();
        QVERIFY(expected.contains(ticket));
        QVERIFY(!seen.contains(ticket));
        seen << ticket;
        const auto [tag, index] = expected.value(ticket);
        const TJob &job = jobs.at(index);
        QCOMPARE(args.at(0).toULongLong(), tag);
        QCOMPARE(args.at(2).toString(), job.path);
        const QImage image = args.at(3).value<QImage>();
        const bool ok = args.at(4).toBool();
        const QString error = args.at(5).toString();
        QCOMPARE(ok, job.size.isValid());
        QCOMPARE(image.isNull(), !ok);
        if (ok)
            QCOMPARE(image.size(), job.size);
        QCOMPARE(error.isEmpty(), ok);
    }
    QCOMPARE(threads, QSet<QThread *>{QThread::currentThread()});
}

void TestPicture::poolCancelDropsQueuedTickets()
{
    THeldPool held;
    QVERIFY(held.Held());
    TDecodePool &pool = *held.pool;
    const quint64 dropTag = pool.NewTag();
    const quint64 keepTag = pool.NewTag();

    QList<quint64> dropped;
    QList<quint64> kept;
    QStringList keptNames = {GateFile(0)};
    for (int i = 1; i <= 12; ++i) {
        const bool keep = i % 3 == 0;
        const quint64 ticket = pool.Submit(keep ? keepTag : dropTag, GateFile(i), QSize(), i == 5);
        (keep ? kept : dropped) << ticket;
        if (keep)
            keptNames << GateFile(i);
    }
    QCOMPARE(pool.Queued(), 12);

    std::vector<quint64> cancelled = pool.Cancel(dropTag);
    std::sort(cancelled.begin(), cancelled.end());
    QCOMPARE(QList<quint64>(cancelled.begin(), cancelled.end()), dropped);
    QCOMPARE(pool.Queued(), int(kept.size()));
    QVERIFY(pool.Cancel(dropTag).empty());
    // The running decode is not queued: it still finishes and reports.
    QVERIFY(pool.Cancel(held.tag).empty());

    Gate().SetOpen(true);
    QTRY_COMPARE(held.spy.count(), 1 + kept.size());
    pool.Stop();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(Tickets(held.spy), QList<quint64>{held.gateTicket} + kept);
    for (QString &name : keptNames)
        name = QFileInfo(name).completeBaseName();
    QCOMPARE(Gate().Seen(), keptNames);
}

void TestPicture::poolUrgentGoesFirst()
{
    THeldPool held;
    QVERIFY(held.Held());
    TDecodePool &pool = *held.pool;
    const quint64 first = pool.Submit(held.tag, GateFile(1), QSize());
    const quint64 second = pool.Submit(held.tag, GateFile(2), QSize());
    const quint64 urgent = pool.Submit(held.tag, GateFile(3), QSize(), true);
    const quint64 third = pool.Submit(held.tag, GateFile(4), QSize());
    const quint64 moreUrgent = pool.Submit(held.tag, GateFile(5), QSize(), true);

    Gate().SetOpen(true);
    QTRY_COMPARE(held.spy.count(), qsizetype(6));
    QCOMPARE(Tickets(held.spy), (QList<quint64>{held.gateTicket, moreUrgent, urgent, first, second, third}));
}

void TestPicture::poolStopDropsQueue()
{
    THeldPool held;
    QVERIFY(held.Held());
    TDecodePool *pool = held.pool.get();
    QList<quint64> queued;
    for (int i = 1; i <= 20; ++i)
        queued << pool->Submit(held.tag, GateFile(i), QSize());

    QObject receiver;
    QList<quint64> delivered;
    connect(pool, &TDecodePool::Decoded, &receiver, [&](quint64, quint64 ticket) { delivered << ticket; });

    // The gate opens once Stop has dropped the queue and waits for the worker.
    std::thread opener([pool] {
        while (!pool->Stopped())
            std::this_thread::yield();
        Gate().SetOpen(true);
    });
    pool->Stop();
    opener.join();
    QCOMPARE(pool->ThreadCount(), 0);
    // Stopped for good: a new request is dropped unheard, a second Stop and
    // the destructor have nothing left to do.
    queued << pool->Submit(held.tag, GateFile(30), QSize());
    QCOMPARE(pool->Queued(), 0);
    pool->Stop();
    // The worker is gone: whatever it reported is in the queue already.
    QCoreApplication::sendPostedEvents();

    QCOMPARE(Gate().Seen(), QStringList{QStringLiteral("00")});
    QCOMPARE(delivered, QList<quint64>{held.gateTicket});
    for (quint64 ticket : queued)
        QVERIFY(!delivered.contains(ticket));
    held.pool.reset();
}

// Take: a queued request is decoded on the calling thread, a running one is
// waited for, a finished one not yet reported is taken; none of them is
// reported afterwards. Cancelled and unknown tickets give nothing.
void TestPicture::poolTakeGivesTheResultNow()
{
    THeldPool held;
    QVERIFY(held.Held());
    TDecodePool &pool = *held.pool;
    QImage image;
    QString error;

    const quint64 queued = pool.Submit(held.tag, Sample(QStringLiteral("formats/jpeg-baseline.jpg")), QSize(100, 100));
    const quint64 broken = pool.Submit(held.tag, Sample(QStringLiteral("broken/vazio.jpg")), QSize(100, 100));
    const quint64 dropTag = pool.NewTag();
    const quint64 dropped = pool.Submit(dropTag, Sample(QStringLiteral("formats/png-alpha.png")), QSize());
    const quint64 later = pool.Submit(pool.NewTag(), Sample(QStringLiteral("formats/png-alpha.png")), QSize());
    QCOMPARE(pool.Queued(), 4);
    QVERIFY(pool.Take(queued, image, error));
    QCOMPARE(image.size(), QSize(100, 75));
    QVERIFY(!pool.Take(broken, image, error));
    QVERIFY(!error.isEmpty() && error != QLatin1String("No such request"));
    pool.Cancel(dropTag);
    QVERIFY(!pool.Take(dropped, image, error));
    QCOMPARE(error, QStringLiteral("No such request"));
    QCOMPARE(pool.Queued(), 1);

    // The running one: the gate opens while Take waits.
    std::thread opener([] {
        QThread::msleep(100);
        Gate().SetOpen(true);
    });
    QVERIFY(pool.Take(held.gateTicket, image, error));
    opener.join();
    QCOMPARE(image.size(), QSize(320, 240));

    // Finished, its report not delivered: no event is handled meanwhile.
    // The one worker takes its requests in order, so once it has begun the
    // gate file submitted after it, the one before has finished.
    Gate().SetOpen(false);
    const quint64 marker = pool.Submit(pool.NewTag(), GateFile(1), QSize());
    for (int i = 0; i < 2000 && Gate().Seen().size() < 2; ++i)
        QThread::msleep(5);
    QCOMPARE(Gate().Seen(), (QStringList{QStringLiteral("00"), QStringLiteral("01")}));
    QVERIFY(pool.Take(later, image, error));
    QCOMPARE(image.size(), QSize(240, 300));
    Gate().SetOpen(true);
    QVERIFY(pool.Take(marker, image, error));

    QVERIFY(!pool.Take(queued, image, error));
    QCOMPARE(error, QStringLiteral("No such request"));
    QVERIFY(!pool.Take(987654, image, error));

    // Every report the worker sent is in the queue by now; none comes.
    QCoreApplication::sendPostedEvents();
    QVERIFY(held.spy.isEmpty());
}

VEVIR_TEST_MAIN(TestPicture)
#include "tst_picture.moc"
