/*
 * Shrinks a picture by area averaging: each source pixel's area is shared between the one or two
 * target columns and rows it overlaps, so each result pixel is the mean over its footprint. Rows
 * are fed one at a time through AddRow, which weights a row into a row of float sums (FRow) and
 * then adds that into the accumulators of the one or two target rows it falls in. Result divides
 * by the area per target pixel and packs 32-bit pixels. TPixelBudget counts the buffers given it
 * against a limit, and CheckDeclaredSize rejects a declared size before any buffer is made.
 * Pictures with alpha are premultiplied before summing, so colour is weighted by coverage.
 */
#include "platform/picture/Reduce.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Picture {
namespace {

// One decimal below 10 MB and whole megabytes from there up: 5,242,880 bytes gives "5.0", 20 MB
// gives "20".
QString Megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024 * 1024), 'f', bytes < 10 * 1024 * 1024 ? 1 : 0);
}

} // namespace

void TPixelBudget::Hold(qint64 bytes, const char *what)
{
    // Testing against FLimit - FHeld rather than FHeld + bytes keeps the test from overflowing for
    // a huge request; a negative request is refused too.
    if (bytes < 0 || bytes > FLimit - FHeld)
        throw EInvalidGraphic(QStringLiteral("Image needs too much memory to decode (%1 MB more for %2, %3 MB held; "
                                             "at most %4 MB): \"%5\"")
                                  .arg(Megabytes(bytes), QLatin1String(what), Megabytes(FHeld), Megabytes(FLimit),
                                       FPath));
    FHeld += bytes;
    // FPeak keeps the highest total held so far.
    FPeak = std::max(FPeak, FHeld);
}

// Checked in order: no pixels at all, too many pixels, then too many bytes at the given depth.
void CheckDeclaredSize(QSize size, int bitsPerPixel, const TPixelBudget &budget, const char *format)
{
    // Width times height in 64 bits, since two large ints multiplied as int could overflow.
    const qint64 pixels = qint64(size.width()) * size.height();
    if (size.width() <= 0 || size.height() <= 0)
        throw EInvalidGraphic(QStringLiteral("Invalid %1 image: \"%2\" (no pixels)")
                                  .arg(QString::fromLatin1(format).toUpper(), budget.Path()));
    if (pixels > kMaxPixels)
        throw EInvalidGraphic(QStringLiteral("Image too large (%1 x %2 pixels; at most %3 megapixels): \"%4\"")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(kMaxPixels / (1024 * 1024))
                                  .arg(budget.Path()));
    // Rounded up to whole bytes: 3 x 1 pixels at 1 bit is 3 bits, and (3 + 7) / 8 gives 1 byte.
    const qint64 bytes = (pixels * bitsPerPixel + 7) / 8;
    if (bytes > budget.Limit())
        throw EInvalidGraphic(QStringLiteral("Image too large to decode (%1 x %2 pixels at %3 bits: %4 MB; at most "
                                             "%5 MB): \"%6\"")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(bitsPerPixel)
                                  .arg(Megabytes(bytes), Megabytes(budget.Limit()), budget.Path()));
}

namespace {

// At most this many source columns touch one target column.
int TapsFor(QSize source, QSize target)
{
    // A span of scale columns can touch ceil(scale) + 1 of them when it starts partway into one:
    // 1000 columns to 300 is 3.33 a column, so 5 taps, never more than the row holds.
    const double scale = double(source.width()) / std::max(1, target.width());
    return std::min(source.width(), int(std::ceil(scale)) + 1);
}

// Four lanes of float: one pixel's channels (the unused lanes stay 0).
typedef float TLanes __attribute__((vector_size(16)));

// Widens one pixel's bytes to floats; four-channel pixels are copied out with memcpy, so an
// unaligned pointer is fine, then widened in one step.
template <int C>
inline TLanes Lanes(const uchar *p)
{
    if constexpr (C == 4) {
        quint32 bytes;
        std::memcpy(&bytes, p, 4);
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bytes)), zero);
        return TLanes(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)));
#else
        typedef uchar TBytes __attribute__((vector_size(4)));
        TBytes vector;
        std::memcpy(&vector, &bytes, 4);
        return __builtin_convertvector(vector, TLanes);
#endif
    } else if constexpr (C == 3) {
        return TLanes{float(p[0]), float(p[1]), float(p[2]), 0.0f};
    } else if constexpr (C == 2) {
        return TLanes{float(p[0]), float(p[1]), 0.0f, 0.0f};
    } else {
        return TLanes{float(p[0]), 0.0f, 0.0f, 0.0f};
    }
}

} // namespace

// FScale is the source area per target pixel: 1000 x 800 to 250 x 200 gives 4 x 4 = 16. A stride
// of 4 with three channels reads pixels stored in four bytes; FPremultiplied is only given room
// when there is an alpha channel.
TReducer::TReducer(QSize source, QSize target, int channels, TPixelBudget &budget, int stride)
    : FSource(source), FTarget(target), FChannels(channels), FStride(stride > 0 ? stride : channels), FSums(channels),
      FScale(double(source.width()) / target.width() * source.height() / target.height()), FBudget(budget),
      FAccumulators(budget, qint64(target.width()) * target.height() * FSums + 1, "the reduced picture's sums"),
      // One float more than a row: a pixel of three channels is written as four.
      FRow(budget, qint64(target.width()) * FSums + 1, "a reduced row"),
      FColumn(budget, source.width(), "the column map"), FColumnWeight(budget, source.width(), "the column map"),
      FPremultiplied(budget, channels == 2 || channels == 4 ? qint64(source.width()) * channels : 0, "a row"),
      FTaps(TapsFor(source, target)), FTapStart(budget, target.width(), "the column map"),
      FTapWeight(budget, qint64(target.width()) * FTaps, "the column map")
{
    Q_ASSERT(channels >= 1 && channels <= 4);
    Q_ASSERT(FStride >= channels && FStride <= 4);
    Q_ASSERT(target.width() <= source.width() && target.height() <= source.height());
    // Source column x covers [x, x + 1); target column j covers
    // [j * scale, (j + 1) * scale). A source column falls in one target column
    // or straddles two: FColumnWeight is the share of the first.
    const double scale = double(source.width()) / target.width();
    for (int x = 0; x < source.width(); ++x) {
        // Source 10 columns to target 4 is a scale of 2.5: column 2 goes to target 0 with boundary
        // 2.5, so a share of 0.5 and the other half to target 1; column 1 gets a share of 1. The
        // last target column always takes a share of 1, as nothing follows it.
        const int j = std::min(int(x / scale), target.width() - 1);
        const double boundary = (j + 1) * scale;
        FColumn[x] = j;
        FColumnWeight[x] = j + 1 < target.width() ? float(std::min(1.0, boundary - x)) : 1.0f;
    }
    // The first source column of each target column.
    std::vector<int> firstOf(size_t(target.width()) + 1);
    // firstOf[j] is the first x whose FColumn is at least j; firstOf[width] ends as the source
    // width, so own..next spans each target column's columns.
    for (int j = 0, x = 0; j <= target.width(); ++j) {
        while (x < source.width() && FColumn[x] < j)
            ++x;
        firstOf[size_t(j)] = x;
    }
    // The same shares, listed by target column: its own columns, and the rest
    // of the column it shares with the one before. A list is moved left where
    // it would run past the row's end, so every tap reads inside the row.
    for (int j = 0; j < target.width(); ++j) {
        const int own = firstOf[size_t(j)], next = firstOf[size_t(j) + 1];
        // The column just before this target's own columns straddles the boundary when its share
        // is below 1; its remainder, 1 minus that share, belongs here.
        const bool before = own > 0 && FColumnWeight[own - 1] < 1.0f;
        const int first = own - (before ? 1 : 0);
        // Source 10 to target 4 gives 4 taps; target 3's list begins at column 7 (share 0.5) but
        // would run to 10, so it starts at 6, and offset 0 stays at weight 0.
        const int start = std::min(first, source.width() - FTaps);
        FTapStart[j] = start;
        float *weight = FTapWeight.Data() + qsizetype(j) * FTaps;
        std::fill(weight, weight + FTaps, 0.0f);
        if (before)
            weight[first - start] = 1.0f - FColumnWeight[first];
        for (int x = own; x < next; ++x) {
            Q_ASSERT(x - start < FTaps);
            weight[x - start] = FColumnWeight[x];
        }
    }
}

// A whole row, the common case: each target column is the weighted sum of its
// taps, a pixel's channels added side by side.
template <int C, int Stride>
void TReducer::AddWholeRowOf(const uchar *pixels)
{
    // Integer premultiply into FPremultiplied, then the taps read that copy instead of the
    // caller's row.
    if constexpr (C == 2 || C == 4) {
        if (!FInputPremultiplied) {
            uchar *out = FPremultiplied.Data();
            for (int x = 0; x < FSource.width(); ++x, pixels += C, out += C) {
                const uint a = pixels[C - 1];
                for (int k = 0; k + 1 < C; ++k) {
                    // (t + (t >> 8)) >> 8 is t / 255 rounded: 255 x 255 + 128 = 65153, then (65153
                    // + 254) >> 8 = 255.
                    const uint t = pixels[k] * a + 128; // divided by 255, rounded
                    out[k] = uchar((t + (t >> 8)) >> 8);
                }
                out[C - 1] = uchar(a);
            }
            pixels = FPremultiplied.Data();
        }
    }
    float *row = FRow.Data();
    const int taps = FTaps;
    const int *start = FTapStart.Data();
    const float *weight = FTapWeight.Data();
    // The taps of target column j sit at weight + j * taps; each column writes C floats into the
    // row.
    for (int j = 0; j < FTarget.width(); ++j, weight += taps, row += C) {
        const uchar *p = pixels + qsizetype(start[j]) * Stride;
        TLanes sum = {};
        for (int t = 0; t < taps; ++t, p += Stride)
            sum += weight[t] * Lanes<(Stride == 4 ? 4 : C)>(p); // a fourth byte read and left unused
        if constexpr (C == 4 || C == 3) {
            // Four floats written: the fourth of a three-channel pixel is the
            // next pixel's first, written again in its turn (FRow has room).
            std::memcpy(row, &sum, sizeof sum);
        } else {
            for (int k = 0; k < C; ++k)
                row[k] = sum[k];
        }
    }
}

// The path for part of a row or every dx-th column: the row of sums is zeroed and each given pixel
// is added to its one or two target columns, so columns not given add nothing.
template <int C>
void TReducer::AddRowOf(int y, const uchar *pixels, int x0, int dx, int count)
{
    constexpr int S = C; // sums a pixel
    float *row = FRow.Data();
    const int width = FTarget.width();
    std::fill(row, row + qsizetype(width) * S, 0.0f);
    const int *column = FColumn.Data();
    const float *share = FColumnWeight.Data();
    constexpr float kByAlpha = 1.0f / 255;
    for (int i = 0, x = x0; i < count; ++i, x += dx, pixels += C) {
        float v[S];
        if constexpr (C == 1) {
            v[0] = pixels[0];
        } else if constexpr (C == 2) {
            v[1] = pixels[1];
            // Float premultiply, pixel times alpha over 255, unless the input is already
            // premultiplied.
            v[0] = FInputPremultiplied ? pixels[0] : pixels[0] * v[1] * kByAlpha;
        } else if constexpr (C == 3) {
            v[0] = pixels[0];
            v[1] = pixels[1];
            v[2] = pixels[2];
        } else {
            v[3] = pixels[3];
            const float by = FInputPremultiplied ? 1.0f : v[3] * kByAlpha;
            v[0] = pixels[0] * by;
            v[1] = pixels[1] * by;
            v[2] = pixels[2] * by;
        }
        const int j = column[x];
        const float w = share[x];
        float *out = row + qsizetype(j) * S;
        if (w >= 1.0f) {
            for (int k = 0; k < S; ++k)
                out[k] += v[k];
        } else {
            for (int k = 0; k < S; ++k) {
                out[k] += w * v[k];
                // A share below 1 only occurs where j + 1 < target width, so out[S + k], the next
                // target column, is inside the row.
                out[S + k] += (1.0f - w) * v[k];
            }
        }
    }

    AddToRows(y);
}

void TReducer::AddToRows(int y)
{
    const float *row = FRow.Data();
    const int S = FSums, width = FTarget.width();
    // The same split between target rows.
    const double scale = double(FSource.height()) / FTarget.height();
    // The same split as the columns: source 10 rows to target 4 puts row 2 half into target row 0
    // and half into row 1; the last target row takes a share of 1.
    const int i = std::min(int(y / scale), FTarget.height() - 1);
    const float w = i + 1 < FTarget.height() ? float(std::min(1.0, (i + 1) * scale - y)) : 1.0f;
    float *sums = FAccumulators.Data() + qsizetype(i) * width * S;
    const qsizetype n = qsizetype(width) * S;
    if (w >= 1.0f) {
        for (qsizetype k = 0; k < n; ++k)
            sums[k] += row[k];
    } else {
        for (qsizetype k = 0; k < n; ++k) {
            sums[k] += w * row[k];
            sums[n + k] += (1.0f - w) * row[k];
        }
    }
}

void TReducer::AddRow(int y, const uchar *pixels, int x0, int dx, int count)
{
    // A row outside the picture, a start past the row or a step below 1 is dropped with no effect.
    if (y < 0 || y >= FSource.height() || x0 < 0 || x0 >= FSource.width() || dx < 1)
        return;
    // The columns from x0 at step dx that lie in the row: width 10, x0 1, dx 3 gives (10 - 1 - 1)
    // / 3 + 1 = 3, columns 1, 4 and 7. A negative count takes all of them.
    const int most = (FSource.width() - 1 - x0) / dx + 1;
    count = count < 0 ? most : std::min(count, most);
    // Only an exact whole row takes the tap path; anything else goes through the column map.
    if (x0 == 0 && dx == 1 && count == FSource.width()) {
        switch (FChannels) {
        case 1: AddWholeRowOf<1, 1>(pixels); break;
        case 2: AddWholeRowOf<2, 2>(pixels); break;
        // Three channels with a stride of 4 read four bytes a pixel and leave the fourth unused.
        case 3: FStride == 4 ? AddWholeRowOf<3, 4>(pixels) : AddWholeRowOf<3, 3>(pixels); break;
        default: AddWholeRowOf<4, 4>(pixels); break;
        }
        AddToRows(y);
        return;
    }
    switch (FChannels) {
    case 1: AddRowOf<1>(y, pixels, x0, dx, count); break;
    case 2: AddRowOf<2>(y, pixels, x0, dx, count); break;
    case 3: AddRowOf<3>(y, pixels, x0, dx, count); break;
    default: AddRowOf<4>(y, pixels, x0, dx, count); break;
    }
}

// The sums divided by the area, rounded and clamped to 0..255, written as
// 0xAARRGGBB; colour never above alpha.
template <int C>
void TReducer::WriteResult(QImage &image) const
{
    // With FScale 16, sixteen pixels of 200 sum to 3200, times 1/16 plus 0.5 is 200.5, which the
    // conversion to int truncates to 200.
    const float norm = float(1.0 / FScale);
    const float *sums = FAccumulators.Data();
    if constexpr (C >= 3) {
        // Four lanes at a time (FAccumulators has a float to spare for the
        // last pixel of three channels).
        const TLanes scale = {norm, norm, norm, norm}, half = {0.5f, 0.5f, 0.5f, 0.5f};
        const TLanes low = {}, high = {255.0f, 255.0f, 255.0f, 255.0f};
        for (int y = 0; y < FTarget.height(); ++y) {
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < FTarget.width(); ++x, sums += C) {
                TLanes v;
                std::memcpy(&v, sums, sizeof v);
                v = v * scale + half;
                // Clamped to 0..255 before the conversion, so rounding or float error cannot go
                // out of range.
                v = v < low ? low : v;
                v = v > high ? high : v;
                if constexpr (C == 3) {
                    v[3] = 255.0f;
                } else {
                    const float a = v[3];
                    // Colour held at or below alpha keeps each pixel a valid premultiplied one.
                    for (int k = 0; k < 3; ++k)
                        v[k] = std::min(v[k], a);
                }
                typedef int TInts __attribute__((vector_size(16)));
                const TInts i = __builtin_convertvector(v, TInts);
                // The lanes hold red, green, blue and alpha in that order, packed here as
                // 0xAARRGGBB.
                out[x] = QRgb(i[3]) << 24 | QRgb(i[0]) << 16 | QRgb(i[1]) << 8 | QRgb(i[2]);
            }
        }
    } else {
        // Grey and grey-with-alpha: the grey level is copied to all three colours.
        auto level = [norm](float sum) { return int(std::clamp(sum * norm + 0.5f, 0.0f, 255.0f)); };
        for (int y = 0; y < FTarget.height(); ++y) {
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < FTarget.width(); ++x, sums += C) {
                if constexpr (C == 1) {
                    const int g = level(sums[0]);
                    out[x] = qRgb(g, g, g);
                } else {
                    const int a = level(sums[1]);
                    const int g = std::min(level(sums[0]), a);
                    out[x] = qRgba(g, g, g, a);
                }
            }
        }
    }
}

QImage TReducer::Result()
{
    const bool alpha = FChannels == 2 || FChannels == 4;
    // Four bytes a result pixel, counted before the image is made; the premultiplied format is
    // used for alpha because the sums were premultiplied.
    FBudget.Hold(qint64(FTarget.width()) * FTarget.height() * 4, "the result");
    QImage image(FTarget, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("Not enough memory for a %1 x %2 picture: \"%3\"")
                                  .arg(FTarget.width())
                                  .arg(FTarget.height())
                                  .arg(FBudget.Path()));
    switch (FChannels) {
    case 1: WriteResult<1>(image); break;
    case 2: WriteResult<2>(image); break;
    case 3: WriteResult<3>(image); break;
    default: WriteResult<4>(image); break;
    }
    return image;
}

} // namespace Picture
