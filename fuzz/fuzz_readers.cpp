// Any bytes through the readers that decode at a bound (PNG, JPEG, GIF, BMP).
// The first byte picks the reader (low two bits) and the bound (next two:
// whole, 64 x 64, 8 x 8, or a thin 3 x 40); the rest is the file. The reader
// either gives a picture of the size its header promises, fitted into the
// bound, or refuses the file with EInvalidGraphic; either way it never holds
// more than its budget, and what it still holds after a picture is the
// picture itself.
//
// The budget is small (a few hundred thousand pixels) so that each input
// costs little and the fuzzer tries many odd files rather than a few large
// valid ones; the readers' own limits are the same code at a larger number.
#include "platform/picture/DibHeader.h"
#include "platform/picture/Picture.h"
#include "platform/picture/Readers.h"

#include <QGuiApplication>
#include <QImage>
#include <QSize>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstdio> // before jpeglib.h, which needs FILE
#include <cstdlib>
#include <cstring>
#include <climits>
#include <csetjmp>
#include <optional>

#include <jpeglib.h>

namespace {

constexpr qint64 kFuzzBudget = 1024 * 1024; // 262,144 pixels of four bytes

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

struct TPromise
{
    QSize Size;
    bool MayTurn = false; // JPEG: EXIF orientation may swap the sides
};

// The size the file's header declares, read here on its own so that the
// check does not trust the reader's reading of it; nothing when the header
// is too short to say.
struct TJpegHeaderError : jpeg_error_mgr
{
    std::jmp_buf jump;
};

std::optional<TPromise> PromisedSize(int reader, const Picture::TFileBytes &file)
{
    const uchar *d = file.Data;
    const qsizetype n = file.Size;
    switch (reader) {
    case 0: // PNG: the signature, then IHDR's width and height
        if (n < 24 || std::memcmp(d + 12, "IHDR", 4) != 0)
            return std::nullopt;
        return TPromise{QSize(int(qFromBigEndian<qint32>(d + 16)), int(qFromBigEndian<qint32>(d + 20)))};
    case 1: { // JPEG: libjpeg's reading of the frame header
        jpeg_decompress_struct cinfo{};
        TJpegHeaderError err;
        cinfo.err = jpeg_std_error(&err);
        err.error_exit = [](j_common_ptr c) { std::longjmp(static_cast<TJpegHeaderError *>(c->err)->jump, 1); };
        err.output_message = [](j_common_ptr) {};
        jpeg_create_decompress(&cinfo);
        std::optional<TPromise> promise;
        if (setjmp(err.jump) == 0) {
            jpeg_mem_src(&cinfo, d, (unsigned long)n);
            jpeg_read_header(&cinfo, TRUE);
            promise = TPromise{QSize(int(cinfo.image_width), int(cinfo.image_height)), true};
        }
        jpeg_destroy_decompress(&cinfo);
        return promise;
    }
    case 2: // GIF: the logical screen
        if (n < 10)
            return std::nullopt;
        return TPromise{QSize(qFromLittleEndian<quint16>(d + 6), qFromLittleEndian<quint16>(d + 8))};
    default: { // BMP: the information header after the file header
        if (n < 14)
            return std::nullopt;
        QString why;
        const std::optional<Picture::TDibHeader> h = Picture::ReadDibHeader(d + 14, n - 14, &why);
        if (!h || h->width > INT_MAX || h->height > INT_MAX || h->height < -INT_MAX)
            return std::nullopt;
        return TPromise{QSize(int(h->width), int(qAbs(h->height)))};
    }
    }
}

void Read(int reader, const Picture::TFileBytes &file, QSize bound, bool bilinearSmallSteps)
{
    Picture::TPixelBudget budget(QStringLiteral("fuzz"), kFuzzBudget);
    QImage image;
    try {
        switch (reader) {
        case 0: image = Picture::ReadPng(file, bound, budget, bilinearSmallSteps); break;
        case 1: image = Picture::ReadJpeg(file, bound, budget); break;
        case 2: image = Picture::ReadGif(file, bound, budget); break;
        default: image = Picture::ReadBmp(file, bound, budget); break;
        }
    } catch (const EInvalidGraphic &) {
        Check(budget.Peak() <= budget.Limit());
        return; // refused: fine
    }
    Check(!image.isNull());
    Check(budget.Peak() <= budget.Limit());
    // Only the picture is left held: every row, table and sum was given back.
    Check(budget.Held() == qint64(image.width()) * image.height() * 4);
    if (bound.isValid())
        Check(image.width() <= bound.width() && image.height() <= bound.height());

    // A picture came out, so the header must have said its size.
    const std::optional<TPromise> promise = PromisedSize(reader, file);
    Check(promise.has_value() && !promise->Size.isEmpty());
    auto fitted = [&](QSize size) { return bound.isValid() ? Picture::FitSize(size, bound) : size; };
    Check(image.size() == fitted(promise->Size)
          || (promise->MayTurn && image.size() == fitted(promise->Size.transposed())));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The JPEG reader asks Qt for the EXIF orientation: Qt's image plugins
    // need an application object. Qt gets an argument list of its own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's JPEG plugin reports every odd byte of every mutated file: a
    // stream of lines that costs more than the read.
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio.jpeg=false");
    static int argc = 1;
    static char name[] = "fuzz_readers";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QSize bounds[] = {QSize(), QSize(64, 64), QSize(8, 8), QSize(3, 40)};
    // The first byte: the reader (bits 0-1), the bound (2-3), and for PNG
    // whether small steps are drawn with the bilinear filter (4).
    // No copy: a read past the input is a read past libFuzzer's buffer, which
    // AddressSanitizer sees.
    const Picture::TFileBytes file{data + 1, qsizetype(size - 1)};
    Read(data[0] & 3, file, bounds[(data[0] >> 2) & 3], (data[0] >> 4) & 1);
    return 0;
}
