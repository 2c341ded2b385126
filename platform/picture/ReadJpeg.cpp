// JPEG at a bound through libjpeg-turbo: decoded at the smallest DCT scale
// (1/8 to 8/8) that still covers the bound, scanline by scanline, and averaged
// the rest of the way. Progressive files at an eighth come from their DC
// coefficients alone (JpegDc); at larger scales libjpeg needs their
// coefficients whole, which count against the budget (libjpeg here has no
// backing store to spill them to), and libjpeg is held to it too.
#include "platform/picture/JpegDc.h"
#include "platform/picture/Readers.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <jpeglib.h>

namespace Picture {
namespace {

struct TJpegFailure
{
    QString why;
};

// libjpeg's fatal errors leave it as C++ exceptions (the library is built
// with unwind tables); warnings (a file cut short, filled with grey) do not
// stop the decode.
[[noreturn]] void JpegError(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    throw TJpegFailure{QString::fromLocal8Bit(message)};
}

void JpegMessage(j_common_ptr) {}

struct TJpegStruct
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    bool created = false;
    ~TJpegStruct()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

// What Qt reads of the EXIF orientation, so that pictures turn exactly as
// they do at full size.
QImageIOHandler::Transformations Orientation(const TFileBytes &file)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(file.Data), file.Size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    return reader.transformation();
}

// The turn of an upright picture from the stored one, as Qt applies it.
QImage Turned(const QImage &image, QImageIOHandler::Transformations orientation)
{
    if (orientation == QImageIOHandler::TransformationNone)
        return image;
    if (orientation == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    QImage turned = image;
    if (orientation & (QImageIOHandler::TransformationMirror | QImageIOHandler::TransformationFlip))
        turned = turned.mirrored(orientation & QImageIOHandler::TransformationMirror,
                                 orientation & QImageIOHandler::TransformationFlip);
    if (orientation & QImageIOHandler::TransformationRotate90)
        turned = turned.transformed(QTransform().rotate(90));
    return turned;
}

} // namespace

QImage ReadJpeg(const TFileBytes &file, QSize bound, TPixelBudget &budget)
{
    TJpegStruct j;
    try {
        j.cinfo.err = jpeg_std_error(&j.err);
        j.err.error_exit = JpegError;
        j.err.output_message = JpegMessage;
        jpeg_create_decompress(&j.cinfo);
        j.created = true;
        // libjpeg's own allocations stay within the budget as well.
        j.cinfo.mem->max_memory_to_use = long(budget.Limit() - budget.Held());
        jpeg_mem_src(&j.cinfo, file.Data, (unsigned long)file.Size);
        jpeg_read_header(&j.cinfo, TRUE);

        const QSize stored{int(j.cinfo.image_width), int(j.cinfo.image_height)};
        CheckDeclaredSize(stored, 0, budget, "jpeg");
        const QImageIOHandler::Transformations orientation = Orientation(file);
        const bool turned = orientation & QImageIOHandler::TransformationRotate90;
        const QSize upright = turned ? stored.transposed() : stored;
        const QSize fit = bound.isValid() ? FitSize(upright, bound) : upright;
        const QSize target = turned ? fit.transposed() : fit;

        // The smallest scale n/8 whose output covers the target.
        int scale = 8;
        while (scale > 1 && (qint64(stored.width()) * (scale - 1) + 7) / 8 >= target.width()
               && (qint64(stored.height()) * (scale - 1) + 7) / 8 >= target.height())
            --scale;
        j.cinfo.scale_num = unsigned(scale);
        j.cinfo.scale_denom = 8;
        const bool cmyk = j.cinfo.jpeg_color_space == JCS_CMYK || j.cinfo.jpeg_color_space == JCS_YCCK;
        // Colour comes as RGB in four bytes: libjpeg-turbo's own colour
        // conversion writes that as fast as three, and four-byte pixels are
        // what the reducer adds fastest.
        const bool grey = j.cinfo.jpeg_color_space == JCS_GRAYSCALE;
        j.cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_EXT_RGBX;
        jpeg_calc_output_dimensions(&j.cinfo);
        const QSize out{int(j.cinfo.output_width), int(j.cinfo.output_height)};
        CheckDeclaredSize(out, 8 * j.cinfo.out_color_components, budget, "jpeg");

        // At an eighth a progressive file needs only its DC coefficients, one
        // a block: read by our own decoder, never all of them held at once
        // as libjpeg holds them.
        const bool ycc = j.cinfo.jpeg_color_space == JCS_YCbCr && j.cinfo.num_components == 3;
        if (j.cinfo.progressive_mode && !j.cinfo.arith_code && j.cinfo.data_precision == 8 && scale == 1
            && (ycc || (grey && j.cinfo.num_components == 1))) {
            std::unique_ptr<TReducer> reducer;
            const int channels = ReadJpegDc(
                file, ycc, budget,
                [&](QSize size, int count) {
                    reducer = std::make_unique<TReducer>(size, target.boundedTo(size), count, budget);
                },
                [&](int y, const uchar *pixels) { reducer->AddRow(y, pixels); });
            if (channels > 0 && reducer)
                return Turned(reducer->Result(), orientation);
        }

        // Otherwise a progressive file keeps all its coefficients, 2 bytes each.
        qint64 coefficients = 0;
        if (j.cinfo.progressive_mode) {
            for (int c = 0; c < j.cinfo.num_components; ++c) {
                const jpeg_component_info &component = j.cinfo.comp_info[c];
                const qint64 blocksWide = (qint64(component.width_in_blocks) + component.h_samp_factor - 1)
                                          / component.h_samp_factor * component.h_samp_factor;
                const qint64 blocksHigh = (qint64(component.height_in_blocks) + component.v_samp_factor - 1)
                                          / component.v_samp_factor * component.v_samp_factor;
                coefficients += blocksWide * blocksHigh * DCTSIZE2 * qint64(sizeof(JCOEF));
            }
        }
        budget.Hold(coefficients, "the progressive JPEG's coefficients");
        jpeg_start_decompress(&j.cinfo);

        const int channels = int(j.cinfo.output_components); // bytes a pixel
        TReducer reducer(out, target.boundedTo(out), grey ? 1 : 3, budget, cmyk ? 3 : channels);
        TCounted<uchar> row(budget, qint64(out.width()) * channels, "a scanline");
        while (j.cinfo.output_scanline < j.cinfo.output_height) {
            const int y = int(j.cinfo.output_scanline);
            JSAMPROW rows[1] = {row.Data()};
            if (jpeg_read_scanlines(&j.cinfo, rows, 1) != 1)
                break;
            if (cmyk) {
                // Adobe's inverted CMYK, as Qt reads it.
                uchar *p = row.Data();
                for (int x = 0; x < out.width(); ++x) {
                    const int k = p[4 * x + 3];
                    p[3 * x] = uchar(k * p[4 * x] / 255);
                    p[3 * x + 1] = uchar(k * p[4 * x + 1] / 255);
                    p[3 * x + 2] = uchar(k * p[4 * x + 2] / 255);
                }
            }
            reducer.AddRow(y, row.Data());
        }
        jpeg_abort_decompress(&j.cinfo);
        budget.Release(coefficients);
        return Turned(reducer.Result(), orientation);
    } catch (const TJpegFailure &failure) {
        throw EInvalidGraphic(QStringLiteral("Invalid JPEG image: \"%1\" (%2)").arg(budget.Path(), failure.why));
    }
}

} // namespace Picture
