// PNG at a bound through libpng: rows read one at a time, expanded to 8-bit
// grey, grey and alpha, RGB or RGBA, and averaged into the result. Interlaced
// files are read pass by pass, each pass's pixels going to their own places.
#include "platform/picture/Readers.h"

#include <png.h>

#include <cstring>
#include <memory>

namespace Picture {
namespace {

struct TPngSource
{
    const TFileBytes *file;
    qsizetype at = 0;
};

// libpng's errors leave it as C++ exceptions (libpng is built with unwind
// tables); the structures are destroyed on the way out.
struct TPngFailure
{
    QString why;
};

[[noreturn]] void PngError(png_structp, png_const_charp message)
{
    throw TPngFailure{QString::fromUtf8(message)};
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, size_t length)
{
    auto *source = static_cast<TPngSource *>(png_get_io_ptr(png));
    if (qsizetype(length) > source->file->Size - source->at)
        png_error(png, "the file ends early");
    std::memcpy(out, source->file->Data + source->at, length);
    source->at += qsizetype(length);
}

struct TPngStructs
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~TPngStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

} // namespace

QImage ReadPng(const TFileBytes &file, QSize bound, TPixelBudget &budget)
{
    TPngStructs s;
    TPngSource source{&file};
    try {
        s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (!s.png)
            throw TPngFailure{QStringLiteral("no memory")};
        s.info = png_create_info_struct(s.png);
        if (!s.info)
            throw TPngFailure{QStringLiteral("no memory")};
        png_set_read_fn(s.png, &source, PngRead);
        // Our own limits apply; libpng's default of a million a side would
        // refuse wide panoramas that fit them.
        png_set_user_limits(s.png, 0x7FFFFFFF, 0x7FFFFFFF);
        png_read_info(s.png, s.info);

        png_uint_32 width = 0, height = 0;
        int bitDepth = 0, colorType = 0, interlace = 0;
        png_get_IHDR(s.png, s.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
        if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
            throw TPngFailure{QStringLiteral("bad size")};
        const QSize size{int(width), int(height)};
        CheckDeclaredSize(size, bitDepth * png_get_channels(s.png, s.info), budget, "png");

        // Palettes to RGB, grey under 8 bits to 8, a transparent colour to
        // alpha; 16-bit channels to 8.
        png_set_expand(s.png);
        png_set_strip_16(s.png);
        png_read_update_info(s.png, s.info);
        const int channels = png_get_channels(s.png, s.info);
        if (channels < 1 || channels > 4)
            throw TPngFailure{QStringLiteral("unexpected channel count %1").arg(channels)};

        TReducer reducer(size, bound.isValid() ? FitSize(size, bound) : size, channels, budget);
        TCounted<uchar> row(budget, qint64(png_get_rowbytes(s.png, s.info)), "a row");
        if (interlace == PNG_INTERLACE_NONE) {
            for (int y = 0; y < size.height(); ++y) {
                png_read_row(s.png, row.Data(), nullptr);
                reducer.AddRow(y, row.Data());
            }
        } else {
            for (int pass = 0; pass < 7; ++pass) {
                const int columns = int(PNG_PASS_COLS(width, pass));
                const int rows = int(PNG_PASS_ROWS(height, pass));
                if (columns == 0)
                    continue;
                for (int r = 0; r < rows; ++r) {
                    png_read_row(s.png, row.Data(), nullptr);
                    const int y = int(PNG_PASS_START_ROW(pass)) + r * int(PNG_PASS_ROW_OFFSET(pass));
                    reducer.AddRow(y, row.Data(), int(PNG_PASS_START_COL(pass)), int(PNG_PASS_COL_OFFSET(pass)),
                                   columns);
                }
            }
        }
        return reducer.Result();
    } catch (const TPngFailure &failure) {
        throw EInvalidGraphic(QStringLiteral("Invalid PNG image: \"%1\" (%2)").arg(budget.Path(), failure.why));
    }
}

} // namespace Picture
