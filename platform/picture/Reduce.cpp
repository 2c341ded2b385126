#include "platform/picture/Reduce.h"

#include <algorithm>
#include <cmath>

namespace Picture {
namespace {

QString Megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024 * 1024), 'f', bytes < 10 * 1024 * 1024 ? 1 : 0);
}

} // namespace

void TPixelBudget::Hold(qint64 bytes, const char *what)
{
    if (bytes < 0 || bytes > FLimit - FHeld)
        throw EInvalidGraphic(QStringLiteral("Image needs too much memory to decode (%1 MB more for %2, %3 MB held; "
                                             "at most %4 MB): \"%5\"")
                                  .arg(Megabytes(bytes), QLatin1String(what), Megabytes(FHeld), Megabytes(FLimit),
                                       FPath));
    FHeld += bytes;
    FPeak = std::max(FPeak, FHeld);
}

void CheckDeclaredSize(QSize size, int bitsPerPixel, const TPixelBudget &budget, const char *format)
{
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
    const qint64 bytes = (pixels * bitsPerPixel + 7) / 8;
    if (bytes > budget.Limit())
        throw EInvalidGraphic(QStringLiteral("Image too large to decode (%1 x %2 pixels at %3 bits: %4 MB; at most "
                                             "%5 MB): \"%6\"")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(bitsPerPixel)
                                  .arg(Megabytes(bytes), Megabytes(budget.Limit()), budget.Path()));
}

TReducer::TReducer(QSize source, QSize target, int channels, TPixelBudget &budget)
    : FSource(source), FTarget(target), FChannels(channels), FSums(channels),
      FScale(double(source.width()) / target.width() * source.height() / target.height()), FBudget(budget),
      FAccumulators(budget, qint64(target.width()) * target.height() * FSums, "the reduced picture's sums"),
      FRow(budget, qint64(target.width()) * FSums, "a reduced row"),
      FColumn(budget, source.width(), "the column map"), FColumnWeight(budget, source.width(), "the column map"),
      FFirst(budget, target.width() + 1, "the column map"),
      FPremultiplied(budget, channels == 2 || channels == 4 ? qint64(source.width()) * channels : 0, "a row")
{
    Q_ASSERT(channels >= 1 && channels <= 4);
    Q_ASSERT(target.width() <= source.width() && target.height() <= source.height());
    // Source column x covers [x, x + 1); target column j covers
    // [j * scale, (j + 1) * scale). A source column falls in one target column
    // or straddles two: FColumnWeight is the share of the first.
    const double scale = double(source.width()) / target.width();
    for (int x = 0; x < source.width(); ++x) {
        const int j = std::min(int(x / scale), target.width() - 1);
        const double boundary = (j + 1) * scale;
        FColumn[x] = j;
        FColumnWeight[x] = j + 1 < target.width() ? float(std::min(1.0, boundary - x)) : 1.0f;
    }
    for (int j = 0, x = 0; j <= target.width(); ++j) {
        while (x < source.width() && FColumn[x] < j)
            ++x;
        FFirst[j] = x;
    }
}

// A whole row, the common case: each target column sums its source columns
// as integers, and takes its share of the columns it splits with its
// neighbours.
template <int C>
void TReducer::AddWholeRowOf(const uchar *pixels)
{
    constexpr int S = C;
    if constexpr (C == 2 || C == 4) {
        uchar *out = FPremultiplied.Data();
        for (int x = 0; x < FSource.width(); ++x, pixels += C, out += C) {
            const int a = pixels[C - 1];
            for (int k = 0; k + 1 < C; ++k)
                out[k] = uchar((pixels[k] * a + 127) / 255);
            out[C - 1] = uchar(a);
        }
        pixels = FPremultiplied.Data();
    }
    float *row = FRow.Data();
    const int *first = FFirst.Data();
    const float *share = FColumnWeight.Data();
    for (int j = 0; j < FTarget.width(); ++j) {
        const int begin = first[j], end = first[j + 1]; // columns whose first share is j's
        quint32 sums[S] = {};
        float edge[S] = {};
        int last = end - 1;
        // The last column may go partly to the next target column.
        if (last >= begin && share[last] < 1.0f) {
            for (int k = 0; k < S; ++k)
                edge[k] += share[last] * pixels[qsizetype(last) * C + k];
            --last;
        }
        for (int x = begin; x <= last; ++x)
            for (int k = 0; k < S; ++k)
                sums[k] += pixels[qsizetype(x) * C + k];
        // And the column before may have left this one its rest.
        if (begin > 0 && share[begin - 1] < 1.0f)
            for (int k = 0; k < S; ++k)
                edge[k] += (1.0f - share[begin - 1]) * pixels[qsizetype(begin - 1) * C + k];
        for (int k = 0; k < S; ++k)
            row[j * S + k] = float(sums[k]) + edge[k];
    }
}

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
            v[0] = pixels[0] * v[1] * kByAlpha;
        } else if constexpr (C == 3) {
            v[0] = pixels[0];
            v[1] = pixels[1];
            v[2] = pixels[2];
        } else {
            v[3] = pixels[3];
            v[0] = pixels[0] * v[3] * kByAlpha;
            v[1] = pixels[1] * v[3] * kByAlpha;
            v[2] = pixels[2] * v[3] * kByAlpha;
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
    if (y < 0 || y >= FSource.height() || x0 < 0 || x0 >= FSource.width() || dx < 1)
        return;
    const int most = (FSource.width() - 1 - x0) / dx + 1;
    count = count < 0 ? most : std::min(count, most);
    if (x0 == 0 && dx == 1 && count == FSource.width()) {
        switch (FChannels) {
        case 1: AddWholeRowOf<1>(pixels); break;
        case 2: AddWholeRowOf<2>(pixels); break;
        case 3: AddWholeRowOf<3>(pixels); break;
        default: AddWholeRowOf<4>(pixels); break;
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

QImage TReducer::Result()
{
    const bool alpha = FChannels == 2 || FChannels == 4;
    FBudget.Hold(qint64(FTarget.width()) * FTarget.height() * 4, "the result");
    QImage image(FTarget, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("Not enough memory for a %1 x %2 picture: \"%3\"")
                                  .arg(FTarget.width())
                                  .arg(FTarget.height())
                                  .arg(FBudget.Path()));
    const float norm = float(1.0 / FScale);
    auto level = [norm](float sum) { return int(std::clamp(sum * norm + 0.5f, 0.0f, 255.0f)); };
    const float *sums = FAccumulators.Data();
    for (int y = 0; y < FTarget.height(); ++y) {
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < FTarget.width(); ++x, sums += FSums) {
            switch (FChannels) {
            case 1: {
                const int g = level(sums[0]);
                out[x] = qRgb(g, g, g);
                break;
            }
            case 2: {
                const int a = level(sums[1]);
                const int g = std::min(level(sums[0]), a);
                out[x] = qRgba(g, g, g, a);
                break;
            }
            case 3: out[x] = qRgb(level(sums[0]), level(sums[1]), level(sums[2])); break;
            default: {
                const int a = level(sums[3]);
                out[x] = qRgba(std::min(level(sums[0]), a), std::min(level(sums[1]), a), std::min(level(sums[2]), a),
                               a);
                break;
            }
            }
        }
    }
    return image;
}

} // namespace Picture
