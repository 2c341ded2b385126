// Pieces of the picture readers that decode at a bound: the pixel budget every
// decode keeps, and the reducer that averages rows into the small result as
// they arrive. Private to platform/picture (and its tests).
#pragma once

#include "platform/picture/Picture.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

namespace Picture {

// The pixel memory one decode holds: buffers are counted as they are taken
// and given back; taking more than the limit refuses the picture with
// EInvalidGraphic. Peak() is the most it held at once.
class TPixelBudget
{
public:
    explicit TPixelBudget(QString path, qint64 limit = kMaxPixelBytes) : FPath(std::move(path)), FLimit(limit) {}

    void Hold(qint64 bytes, const char *what);
    void Release(qint64 bytes) { FHeld -= bytes; }
    qint64 Held() const { return FHeld; }
    qint64 Peak() const { return FPeak; }
    qint64 Limit() const { return FLimit; }
    const QString &Path() const { return FPath; }

private:
    QString FPath;
    qint64 FLimit;
    qint64 FHeld = 0;
    qint64 FPeak = 0;
};

// A buffer counted against a budget for as long as it lives.
template <typename T>
class TCounted
{
public:
    TCounted(TPixelBudget &budget, qint64 count, const char *what) : FBudget(budget)
    {
        FBudget.Hold(count * qint64(sizeof(T)), what);
        FBytes = count * qint64(sizeof(T));
        FData.resize(size_t(count));
    }
    ~TCounted() { FBudget.Release(FBytes); }
    TCounted(const TCounted &) = delete;
    TCounted &operator=(const TCounted &) = delete;

    T *Data() { return FData.data(); }
    const T *Data() const { return FData.data(); }
    T &operator[](qsizetype i) { return FData[size_t(i)]; }

private:
    TPixelBudget &FBudget;
    qint64 FBytes = 0;
    std::vector<T> FData;
};

// Refuses a picture whose declared size is over kMaxPixels, or whose pixels at
// their native depth (bitsPerPixel) are over the budget's limit.
void CheckDeclaredSize(QSize size, int bitsPerPixel, const TPixelBudget &budget, const char *format);

// Averages a picture of `source` size into one of `target` size (no larger),
// each target pixel the mean of the source area it covers. Rows come in any
// order, whole or as every dx-th pixel (interlaced passes); a pixel that never
// comes counts as transparent black. Pixels are 8-bit channels: grey (1), grey
// and alpha (2), RGB (3) or RGBA (4), alpha not premultiplied; the average is
// taken over premultiplied colours. Its sums are counted against the budget.
// A whole row may hold its pixels `stride` bytes apart (RGB in 4 bytes, the
// fourth ignored); rows given by parts are always packed.
class TReducer
{
public:
    TReducer(QSize source, QSize target, int channels, TPixelBudget &budget, int stride = 0);

    QSize Source() const { return FSource; }
    QSize Target() const { return FTarget; }

    // count pixels of source row y at columns x0, x0 + dx, ...
    void AddRow(int y, const uchar *pixels, int x0 = 0, int dx = 1, int count = -1);

    // Rows with alpha come premultiplied already (a reader with a colour
    // table premultiplies the table once).
    void SetPremultiplied(bool premultiplied) { FInputPremultiplied = premultiplied; }

    // The result: RGB32 without alpha channel, else ARGB32_Premultiplied.
    // Counted against the budget too.
    QImage Result();

private:
    template <int C>
    void AddRowOf(int y, const uchar *pixels, int x0, int dx, int count);
    template <int C, int Stride>
    void AddWholeRowOf(const uchar *pixels);
    void AddToRows(int y);
    template <int C>
    void WriteResult(QImage &image) const;

    QSize FSource, FTarget;
    int FChannels;
    int FStride;
    int FSums; // channels summed a pixel: colour premultiplied, then alpha
    bool FInputPremultiplied = false;
    double FScale; // source area of one target pixel
    TPixelBudget &FBudget;
    TCounted<float> FAccumulators; // FTarget area x FSums
    TCounted<float> FRow;          // one source row averaged across
    TCounted<int> FColumn;         // the target column of each source column
    TCounted<float> FColumnWeight; // its share of the source column
    TCounted<uchar> FPremultiplied; // a whole row with alpha, premultiplied
    // A whole row's weights: target column j sums FTaps source columns from
    // FTapStart[j], each with its weight (0 where it lies outside j).
    int FTaps = 0;
    TCounted<int> FTapStart;
    TCounted<float> FTapWeight;
};

} // namespace Picture
