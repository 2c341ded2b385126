// PNG at a bound: libpng reads the chunks before the picture data; the rows
// are then inflated, unfiltered and expanded to 8-bit grey, grey and alpha,
// RGB or RGBA one at a time and averaged into the result. Interlaced files
// are read pass by pass, each pass's pixels going to their own places.
//
// For pictures of up to 8 bits a channel without a transparent colour key
// (palettes with their alpha included) the rows come by our own road: the
// image data chunks read from the file's bytes and inflated by ISA-L, whose
// inflate is about five times zlib's on long repeats, then unfiltered here.
// 16-bit pictures and colour keys go through libpng's rows and transforms.
#include "platform/picture/Readers.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <optional>
#include <vector>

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

quint32 BigEndian32(const uchar *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// The filtered rows of the image data: the chunks walked from the file's
// bytes (each chunk's CRC checked, as libpng does), their zlib stream
// inflated by ISA-L. Like libpng here, the stream's own checksum is not
// checked.
class TIdatStream
{
public:
    // at: the first image data chunk's data (its length and type just before).
    TIdatStream(const TFileBytes &file, qsizetype at) : FFile(file), FAt(at - 8)
    {
        isal_inflate_init(FState.get());
        FState->crc_flag = ISAL_DEFLATE;
    }

    // Exactly n bytes of the inflated stream into out.
    void Read(uchar *out, size_t n)
    {
        while (n > 0) {
            if (FState->block_state == ISAL_BLOCK_FINISH)
                throw TPngFailure{QStringLiteral("not enough image data")};
            if (FState->avail_in == 0 && !FInputDone)
                FInputDone = !NextInput();
            const uchar *in = FState->next_in;
            FState->next_out = out;
            FState->avail_out = quint32(n);
            const int result = isal_inflate(FState.get());
            if (result != ISAL_DECOMP_OK && result != ISAL_END_INPUT && result != ISAL_OUT_OVERFLOW)
                throw TPngFailure{QStringLiteral("bad compressed data (%1)").arg(result)};
            const size_t made = size_t(FState->next_out - out);
            out += made;
            n -= made;
            // Without more input ISA-L still hands over what it holds; once
            // it gives nothing more, the data is short.
            if (made == 0 && FState->next_in == in && (FInputDone || FState->avail_in > 0))
                throw TPngFailure{QStringLiteral("not enough image data")};
        }
    }

private:
    // Hands ISA-L the next image data chunk's data (the zlib header's two
    // bytes checked first); false when the image data ends.
    bool NextInput()
    {
        for (;;) {
            while (FLeft == 0)
                if (!NextChunk())
                    return false;
            if (FHeader == 2)
                break;
            // Deflate, a window of at most 32 KB, no preset dictionary, the
            // check bits right.
            FHeaderBytes[FHeader++] = *FData++;
            --FLeft;
            if (FHeader == 2) {
                const int cmf = FHeaderBytes[0], flg = FHeaderBytes[1];
                if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (flg & 0x20) || (cmf * 256 + flg) % 31 != 0)
                    throw TPngFailure{QStringLiteral("bad zlib header")};
            }
        }
        FState->next_in = const_cast<uchar *>(FData);
        FState->avail_in = FLeft;
        FData += FLeft;
        FLeft = 0;
        return true;
    }

    // The next chunk, when it is image data.
    bool NextChunk()
    {
        if (FFile.Size - FAt < 12)
            throw TPngFailure{QStringLiteral("the file ends early")};
        const uchar *chunk = FFile.Data + FAt;
        const quint32 length = BigEndian32(chunk);
        if (std::memcmp(chunk + 4, "IDAT", 4) != 0)
            return false;
        if (length > 0x7FFFFFFFu || qint64(length) > FFile.Size - FAt - 12)
            throw TPngFailure{QStringLiteral("the file ends early")};
        if (crc32_gzip_refl(0, chunk + 4, 4 + length) != BigEndian32(chunk + 8 + length))
            throw TPngFailure{QStringLiteral("IDAT: CRC error")};
        FData = chunk + 8;
        FLeft = length;
        FAt += 12 + qsizetype(length);
        return true;
    }

    const TFileBytes &FFile;
    qsizetype FAt; // the next chunk
    const uchar *FData = nullptr;
    quint32 FLeft = 0;
    int FHeader = 0;
    bool FInputDone = false;
    uchar FHeaderBytes[2] = {};
    std::unique_ptr<inflate_state> FState = std::make_unique<inflate_state>();
};

// The Paeth predictor's choice of a (left), b (above) or c (above left).
inline int Paeth(int a, int b, int c)
{
    // p = a + b - c; pa = |p - a| does not depend on a, which the row
    // carries from pixel to pixel.
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a - c + b - c);
    // Chosen by masks, not branches: on a photograph the choice is as good
    // as random, and a mispredicted branch costs more than the whole sum.
    const int takeB = -int(pb <= pc), takeA = -(int(pa <= pb) & int(pa <= pc));
    const int bOrC = (b & takeB) | (c & ~takeB);
    return (a & takeA) | (bOrC & ~takeA);
}

// Paeth rows of any pixel width.
void UnfilterPaeth(uchar *__restrict row, const uchar *__restrict above, size_t bytes, size_t bpp)
{
    for (size_t i = 0; i < bpp && i < bytes; ++i)
        row[i] = uchar(row[i] + above[i]);
    for (size_t i = bpp; i < bytes; ++i)
        row[i] = uchar(row[i] + Paeth(row[i - bpp], above[i], above[i - bpp]));
}

// Paeth rows of Bpp bytes a pixel; each channel's left byte is carried in a
// register instead of read back from the row just written, which would put a
// store and a load on the path from one pixel to the next.
template <size_t Bpp>
void UnfilterPaeth(uchar *__restrict row, const uchar *__restrict above, size_t bytes)
{
    if (bytes < Bpp)
        return UnfilterPaeth(row, above, bytes, Bpp);
    int a[Bpp], c[Bpp];
    for (size_t k = 0; k < Bpp; ++k) {
        a[k] = row[k] = uchar(row[k] + above[k]);
        c[k] = above[k];
    }
    size_t i = Bpp;
    for (; i + Bpp <= bytes; i += Bpp)
        for (size_t k = 0; k < Bpp; ++k) {
            const int b = above[i + k];
            a[k] = row[i + k] = uchar(row[i + k] + Paeth(a[k], b, c[k]));
            c[k] = b;
        }
    for (size_t k = 0; i < bytes; ++i, ++k)
        row[i] = uchar(row[i] + Paeth(a[k], above[i], c[k]));
}

#if defined(__SSE2__)
// Two Paeth rows of 3 or 4 bytes a pixel at once. A pixel waits on the one
// before it, so a row alone takes as long as that chain; here pixel k of the
// first row and pixel k - 1 of the second, which needs only pixels of the
// first row already done, go through together in one vector of 16-bit lanes
// (the first row's pixel in the low half). The three rows have 4 bytes to
// spare at their ends: each pixel is read and written 4 bytes at a time,
// the byte past a 3-byte pixel written back as it was read, and read before
// the pixel before it is written.
template <size_t Bpp>
void UnfilterPaethPair(uchar *__restrict first, uchar *__restrict second, const uchar *__restrict above,
                       size_t bytes)
{
    static_assert(Bpp == 3 || Bpp == 4);
    const auto load = [](const uchar *p) {
        quint32 v;
        std::memcpy(&v, p, 4);
        return v;
    };
    const auto store = [](uchar *p, quint32 value, quint32 read) {
        if constexpr (Bpp == 3)
            value = (value & 0x00FFFFFFu) | (read & 0xFF000000u);
        std::memcpy(p, &value, 4);
    };
    const size_t n = bytes / Bpp;
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, c = zero;
    quint32 x1 = n ? load(first) : 0, x2 = 0;
    for (size_t k = 0; k <= n; ++k) {
        const quint32 above1 = k < n ? load(above + k * Bpp) : 0;
        const quint32 next1 = k + 1 < n ? load(first + (k + 1) * Bpp) : 0;
        const quint32 next2 = k < n ? load(second + k * Bpp) : 0;
        // b: above the first row's pixel, and the first row's pixel k - 1
        // (just done) above the second's; c: the b before.
        const __m128i b = _mm_unpacklo_epi64(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(above1)), zero), a);
        const __m128i x = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(k < n ? x1 : 0)), _mm_cvtsi32_si128(int(k ? x2 : 0))), zero);
        const __m128i d = _mm_sub_epi16(b, c);
        const __m128i e = _mm_sub_epi16(a, c);
        const __m128i f = _mm_add_epi16(e, d);
        const __m128i pa = _mm_max_epi16(d, _mm_sub_epi16(zero, d));
        const __m128i pb = _mm_max_epi16(e, _mm_sub_epi16(zero, e));
        const __m128i pc = _mm_max_epi16(f, _mm_sub_epi16(zero, f));
        const __m128i takeC = _mm_cmpgt_epi16(pb, pc);
        const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(takeC, b), _mm_and_si128(takeC, c));
        const __m128i notA = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
        const __m128i predictor = _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
        // Bytes added in 16-bit lanes whose high bytes are zero: each sum
        // wraps within its low byte.
        a = _mm_add_epi8(x, predictor);
        c = b;
        const __m128i packed = _mm_packus_epi16(a, a);
        if (k < n)
            store(first + k * Bpp, quint32(_mm_cvtsi128_si32(packed)), x1);
        if (k > 0)
            store(second + (k - 1) * Bpp, quint32(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4))), x2);
        x1 = next1;
        x2 = next2;
    }
}
#endif

// Average rows of Bpp bytes a pixel, each channel's left byte carried in a
// register instead of read back from the row just written.
template <size_t Bpp>
void UnfilterAverage(uchar *__restrict row, const uchar *__restrict above, size_t bytes)
{
    uint a[Bpp] = {};
    size_t i = 0;
    for (; i + Bpp <= bytes; i += Bpp)
        for (size_t k = 0; k < Bpp; ++k)
            a[k] = row[i + k] = uchar(row[i + k] + ((a[k] + above[i + k]) >> 1));
    for (size_t k = 0; i < bytes; ++i, ++k)
        row[i] = uchar(row[i] + ((a[k] + above[i]) >> 1));
}

// Undoes a row's filter (the byte before it) against the row above (zeros
// for a pass's first row); bpp bytes a pixel, at least 1.
void Unfilter(uchar *__restrict row, const uchar *__restrict above, size_t bytes, int bpp)
{
    const uchar filter = row[-1];
    switch (filter) {
    case 0:
        break;
    case 1:
        for (size_t i = size_t(bpp); i < bytes; ++i)
            row[i] = uchar(row[i] + row[i - size_t(bpp)]);
        break;
    case 2:
        for (size_t i = 0; i < bytes; ++i)
            row[i] = uchar(row[i] + above[i]);
        break;
    case 3:
        if (bpp == 3) {
            UnfilterAverage<3>(row, above, bytes);
        } else if (bpp == 4) {
            UnfilterAverage<4>(row, above, bytes);
        } else {
            for (size_t i = 0; i < size_t(bpp) && i < bytes; ++i)
                row[i] = uchar(row[i] + (above[i] >> 1));
            for (size_t i = size_t(bpp); i < bytes; ++i)
                row[i] = uchar(row[i] + ((row[i - size_t(bpp)] + above[i]) >> 1));
        }
        break;
    case 4:
        if (bpp == 3)
            UnfilterPaeth<3>(row, above, bytes);
        else if (bpp == 4)
            UnfilterPaeth<4>(row, above, bytes);
        else
            UnfilterPaeth(row, above, bytes, size_t(bpp));
        break;
    default:
        throw TPngFailure{QStringLiteral("bad adaptive filter value")};
    }
}

// Row loops built for AVX2 too, chosen when the program starts where the
// processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define VEVIR_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VEVIR_VECTOR_CLONES
#endif

// An 8-bit RGB or RGBA row as RGB32 or ARGB32_Premultiplied pixels, rounded
// as the reducer rounds.
VEVIR_VECTOR_CLONES
void CopyRow(QRgb *__restrict out, const uchar *__restrict row, int columns, int samples)
{
    if (samples == 3) {
        for (int x = 0; x < columns; ++x, row += 3)
            out[x] = 0xFF000000u | QRgb(row[0]) << 16 | QRgb(row[1]) << 8 | row[2];
        return;
    }
    for (int x = 0; x < columns; ++x, row += 4) {
        const uint a = row[3];
        uint c[3];
        for (int k = 0; k < 3; ++k) {
            const uint t = row[k] * a + 128; // divided by 255, rounded
            c[k] = (t + (t >> 8)) >> 8;
        }
        out[x] = QRgb(a) << 24 | QRgb(c[0]) << 16 | QRgb(c[1]) << 8 | c[2];
    }
}

// The bilinear step's two mixes, byte by byte: two rows into one, weight/256
// of the lower; and across a row, each byte its own weights of its left and
// its right pixel's. AVX2 halves them.
VEVIR_VECTOR_CLONES
void MixDown(uchar *__restrict out, const uchar *__restrict upper, const uchar *__restrict lower, uint weight,
             int bytes)
{
    const uint stay = 256 - weight;
    for (int i = 0; i < bytes; ++i)
        out[i] = uchar((upper[i] * stay + lower[i] * weight) >> 8);
}

VEVIR_VECTOR_CLONES
void MixAcross(uchar *__restrict out, const uchar *__restrict left, const uchar *__restrict right,
               const quint16 *__restrict keep, const quint16 *__restrict toNext, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = uchar((left[i] * keep[i] + right[i] * toNext[i]) >> 8);
}

// A picture drawn a little smaller with the bilinear filter as its rows come
// in order: once the lower of the two rows about a target row's centre is
// there, the two are mixed, then the mix is taken across to the target's
// width. The target is no larger than the source in either direction, so
// across a row the source pixel left of a target pixel's centre is the
// target pixel's own column plus an offset that grows by one now and then:
// between those steps both mixes run over contiguous bytes, which the
// compiler turns into vector code.
class TBilinearRows
{
public:
    TBilinearRows(QSize source, QImage &result, TPixelBudget &budget)
        : FResult(result), FSourceWidth(source.width()), FSourceHeight(source.height()),
          FWeights(budget, 8 * qint64(result.width()), "a row"),
          FRows(budget, 3 * qint64(source.width()) + 1, "three rows")
    {
        const int width = result.width();
        quint16 *keep = FWeights.Data(), *toNext = keep + 4 * width;
        for (int x = 0; x < width; ++x) {
            const int position = Position(x, source.width(), width);
            const int offset = (position >> 8) - x;
            if (FRuns.empty() || FRuns.back().Offset != offset)
                FRuns.push_back({x, x, offset});
            ++FRuns.back().End;
            for (int k = 0; k < 4; ++k) {
                keep[4 * x + k] = quint16(256 - (position & 0xFF));
                toNext[4 * x + k] = quint16(position & 0xFF);
            }
        }
    }

    // Where row y (in order from the top) is to be put; it is kept until
    // the row after it has come.
    QRgb *Row(int y) { return FRows.Data() + (y & 1) * FSourceWidth; }

    // Row y is in its place.
    void RowDone(int y)
    {
        const int width = FResult.width(), bytes = 4 * FSourceWidth;
        const quint16 *keep = FWeights.Data(), *toNext = keep + 4 * width;
        for (; FNext < FResult.height(); ++FNext) {
            const int position = Position(FNext, FSourceHeight, FResult.height());
            const int top = position >> 8, bottom = std::min(top + 1, FSourceHeight - 1);
            if (bottom > y)
                break;
            const auto *upper = reinterpret_cast<const uchar *>(Row(top));
            const auto *lower = reinterpret_cast<const uchar *>(Row(bottom));
            auto *mixed = reinterpret_cast<uchar *>(FRows.Data() + 2 * FSourceWidth);
            MixDown(mixed, upper, lower, uint(position & 0xFF), bytes);
            // The last target pixel's right neighbour may be the pixel past
            // the row, with no weight.
            uchar *out = FResult.scanLine(FNext);
            for (const TRun &run : FRuns) {
                const uchar *left = mixed + 4 * (run.Start + run.Offset);
                const int at = 4 * run.Start;
                MixAcross(out + at, left, left + 4, keep + at, toNext + at, 4 * (run.End - run.Start));
            }
        }
    }

private:
    // Where target pixel i's centre falls in the source, in 256ths of a
    // pixel, within the source's first and last pixels.
    static int Position(int i, int source, int target)
    {
        const qint64 at = (qint64(2 * i + 1) * source * 128) / target - 128;
        return int(std::clamp<qint64>(at, 0, qint64(source - 1) * 256));
    }

    // Target pixels [Start, End) whose left source pixel is their own
    // column plus Offset.
    struct TRun
    {
        int Start, End, Offset;
    };

    QImage &FResult;
    int FSourceWidth, FSourceHeight;
    int FNext = 0;
    std::vector<TRun> FRuns;
    TCounted<quint16> FWeights; // each target byte's weight of its left and of its right pixel
    TCounted<QRgb> FRows;       // the last two rows, their mix, and a pixel to spare
};

// Rows of up to 8 bits a channel, no colour key, by our own road.
QImage ReadRows(const TFileBytes &file, qsizetype idat, png_structp png, png_infop info, QSize bound,
                bool bilinearSmallSteps, TPixelBudget &budget)
{
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    const QSize size{int(width), int(height)};
    const int samples = png_get_channels(png, info);
    const int bitsPerPixel = samples * bitDepth;
    const int bpp = std::max(1, bitsPerPixel / 8);

    // A palette's colours, with their alpha when the file gives some; the
    // indices it lacks are opaque black, as libpng makes them.
    const bool palette = colorType == PNG_COLOR_TYPE_PALETTE;
    uchar colours[256][4] = {};
    int channels = samples;
    if (palette) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) != PNG_INFO_PLTE || !entries)
            throw TPngFailure{QStringLiteral("no palette")};
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) != PNG_INFO_tRNS || !alphas)
            alphaCount = 0;
        for (int i = 0; i < 256; ++i) {
            if (i < count) {
                colours[i][0] = entries[i].red;
                colours[i][1] = entries[i].green;
                colours[i][2] = entries[i].blue;
            }
            colours[i][3] = i < alphaCount ? alphas[i] : 255;
        }
        channels = alphaCount > 0 ? 4 : 3;
    }
    // Pixels of 1, 2 or 4 bits are unpacked a byte at a time, into grey
    // stretched over 0..255 or palette indices.
    const int perByte = 8 / std::min(bitDepth, 8);
    uchar unpack[256][8] = {};
    if (bitDepth < 8) {
        const int mask = (1 << bitDepth) - 1, stretch = palette ? 1 : 255 / mask;
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < perByte; ++k)
                unpack[b][k] = uchar(((b >> (8 - bitDepth * (k + 1))) & mask) * stretch);
    }

    // At its own size an 8-bit RGB or RGBA picture (a thumbnail cache entry
    // read at the bound it was written for) goes straight into the result:
    // averaging over single pixels gives the same and costs as much as the
    // rest of the read. A few pixels larger, it may be drawn smaller with
    // the bilinear filter.
    const QSize target = bound.isValid() ? FitSize(size, bound) : size;
    const bool truecolour = !palette && bitDepth == 8 && interlace == PNG_INTERLACE_NONE
        && (samples == 3 || samples == 4);
    const bool direct = truecolour && target == size;
    const bool bilinear = truecolour && !direct && bilinearSmallSteps
        && qint64(target.width()) * 4 >= qint64(size.width()) * 3
        && qint64(target.height()) * 4 >= qint64(size.height()) * 3;
    std::optional<TReducer> reducer;
    std::optional<TBilinearRows> bilinearRows;
    QImage result;
    if (direct || bilinear) {
        budget.Hold(qint64(target.width()) * target.height() * 4, "the result");
        result = QImage(target, samples == 4 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (result.isNull())
            throw EInvalidGraphic(QStringLiteral("Not enough memory for a %1 x %2 picture: \"%3\"")
                                      .arg(target.width())
                                      .arg(target.height())
                                      .arg(budget.Path()));
        if (bilinear)
            bilinearRows.emplace(size, result, budget);
    } else {
        reducer.emplace(size, target, channels, budget);
    }
    const qint64 rowBytes = (qint64(width) * bitsPerPixel + 7) / 8;
    // Three filtered rows (a filter byte each, 4 bytes to spare after), the
    // unpacked values (the last byte's copy may reach 8 past them) and the
    // palette's colours.
    const qint64 stride = rowBytes + 1 + 4;
    TCounted<uchar> rows(budget, 3 * stride, "three rows");
    TCounted<uchar> values(budget, bitDepth < 8 ? qint64(width) + 16 : 1, "a row");
    TCounted<uchar> pixels(budget, palette ? qint64(width) * channels : 1, "a row");
    TIdatStream stream(file, idat);
#if defined(__SSE2__)
    const bool pairs = bitDepth == 8 && (bpp == 3 || bpp == 4);
#else
    const bool pairs = false;
#endif

    static const int kStartColumn[] = {0, 4, 0, 2, 0, 1, 0}, kColumnStep[] = {8, 8, 4, 4, 2, 2, 1};
    static const int kStartRow[] = {0, 0, 4, 0, 2, 0, 1}, kRowStep[] = {8, 8, 8, 4, 4, 2, 2};
    const int passes = interlace == PNG_INTERLACE_NONE ? 1 : 7;
    for (int pass = 0; pass < passes; ++pass) {
        const bool whole = passes == 1;
        const int x0 = whole ? 0 : kStartColumn[pass], dx = whole ? 1 : kColumnStep[pass];
        const int y0 = whole ? 0 : kStartRow[pass], dy = whole ? 1 : kRowStep[pass];
        const int columns = int(width) > x0 ? (int(width) - x0 + dx - 1) / dx : 0;
        const int passRows = int(height) > y0 ? (int(height) - y0 + dy - 1) / dy : 0;
        if (columns == 0 || passRows == 0)
            continue;
        const size_t bytes = size_t((qint64(columns) * bitsPerPixel + 7) / 8);
        // An unfiltered row r to its place in the picture.
        const auto take = [&](const uchar *row, int r) {
            if (bitDepth < 8) {
                uchar *out = values.Data();
                for (size_t i = 0; i < bytes; ++i, out += perByte)
                    std::memcpy(out, unpack[row[i]], 8);
                row = values.Data();
            }
            if (palette) {
                uchar *out = pixels.Data();
                for (int x = 0; x < columns; ++x, out += channels)
                    std::memcpy(out, colours[row[x]], size_t(channels));
                row = pixels.Data();
            }
            if (direct) {
                CopyRow(reinterpret_cast<QRgb *>(result.scanLine(r)), row, columns, samples);
            } else if (bilinear) {
                CopyRow(bilinearRows->Row(r), row, columns, samples);
                bilinearRows->RowDone(r);
            } else {
                reducer->AddRow(y0 + r * dy, row, x0, dx, columns);
            }
        };
        uchar *above = rows.Data(), *current = above + stride, *next = current + stride;
        std::memset(above, 0, size_t(stride));
        bool read = false; // current already holds row r
        for (int r = 0; r < passRows; ++r) {
            if (!read)
                stream.Read(current, bytes + 1);
            read = false;
#if defined(__SSE2__)
            // Two Paeth rows in a row are undone together.
            if (pairs && current[0] == 4 && r + 1 < passRows) {
                stream.Read(next, bytes + 1);
                if (next[0] == 4) {
                    if (bpp == 3)
                        UnfilterPaethPair<3>(current + 1, next + 1, above + 1, bytes);
                    else
                        UnfilterPaethPair<4>(current + 1, next + 1, above + 1, bytes);
                    take(current + 1, r);
                    take(next + 1, ++r);
                    std::swap(above, next);
                    continue;
                }
                read = true; // next holds row r + 1
            }
#endif
            Unfilter(current + 1, above + 1, bytes, bpp);
            take(current + 1, r);
            // The row just done is the next one's above; a row read ahead
            // becomes the current one.
            uchar *const done = current;
            current = read ? next : above;
            next = read ? above : next;
            above = done;
        }
    }
    return reducer ? reducer->Result() : result;
}

struct TPngStructs
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~TPngStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }

    // libpng's read and info structs over source, errors as TPngFailure;
    // our own limits apply in place of libpng's million pixels a side,
    // which would refuse wide panoramas that fit them.
    void Open(TPngSource &source)
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (!png)
            throw TPngFailure{QStringLiteral("no memory")};
        info = png_create_info_struct(png);
        if (!info)
            throw TPngFailure{QStringLiteral("no memory")};
        png_set_read_fn(png, &source, PngRead);
        png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    }
};

} // namespace

// Every chunk before the image data must lie within the file: libpng would
// size its buffer by whatever length a damaged chunk claims (2 GB from one
// changed byte) before finding that the file ends.
static bool ChunksBeforeDataFit(const TFileBytes &file)
{
    for (qsizetype at = 8; at + 8 <= file.Size;) {
        // The image data's own length is the readers' to check (a file cut
        // there is a damaged picture, not a huge buffer).
        if (std::memcmp(file.Data + at + 4, "IDAT", 4) == 0 || std::memcmp(file.Data + at + 4, "IEND", 4) == 0)
            break;
        const quint32 length = BigEndian32(file.Data + at);
        if (qint64(length) > qint64(file.Size) - at - 12)
            return false;
        at += 12 + qsizetype(length);
    }
    return true;
}

QImage ReadPng(const TFileBytes &file, QSize bound, TPixelBudget &budget, bool bilinearSmallSteps)
{
    TPngStructs s;
    TPngSource source{&file};
    try {
        if (!ChunksBeforeDataFit(file))
            throw TPngFailure{QStringLiteral("a chunk runs past the end of the file")};
        s.Open(source);
        // The chunks' CRCs are still checked; the stream's own checksum
        // costs a tenth of the time of a large picture and adds nothing to
        // them.
        png_set_option(s.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
        png_read_info(s.png, s.info);

        png_uint_32 width = 0, height = 0;
        int bitDepth = 0, colorType = 0, interlace = 0;
        png_get_IHDR(s.png, s.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
        if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
            throw TPngFailure{QStringLiteral("bad size")};
        const QSize size{int(width), int(height)};
        CheckDeclaredSize(size, bitDepth * png_get_channels(s.png, s.info), budget, "png");

        // libpng stops reading right after the first image data chunk's
        // length and type.
        const bool colourKey = colorType != PNG_COLOR_TYPE_PALETTE && png_get_valid(s.png, s.info, PNG_INFO_tRNS);
        if (bitDepth <= 8 && !colourKey && source.at >= 8
            && std::memcmp(file.Data + source.at - 4, "IDAT", 4) == 0)
            return ReadRows(file, source.at, s.png, s.info, bound, bilinearSmallSteps, budget);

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

QHash<QString, QString> ReadPngText(const TFileBytes &file, qsizetype textLimit)
{
    if (!ChunksBeforeDataFit(file))
        throw EInvalidGraphic(QStringLiteral("Invalid PNG image (a chunk runs past the end of the file)"));
    TPngStructs s;
    TPngSource source{&file};
    QHash<QString, QString> text;
    try {
        s.Open(source);
        // A compressed text chunk may not inflate past the limit, nor may any
        // chunk libpng keeps be larger.
        png_set_chunk_malloc_max(s.png, png_alloc_size_t(textLimit));
        png_read_info(s.png, s.info);
        png_textp chunks = nullptr;
        const int count = png_get_text(s.png, s.info, &chunks, nullptr);
        for (int i = 0; i < count; ++i) {
            const png_text &chunk = chunks[i];
            const QString key = QString::fromLatin1(chunk.key);
            const qsizetype length = qsizetype(chunk.compression == PNG_ITXT_COMPRESSION_NONE
                                                       || chunk.compression == PNG_ITXT_COMPRESSION_zTXt
                                                   ? chunk.itxt_length
                                                   : chunk.text_length);
            if (chunk.compression >= PNG_ITXT_COMPRESSION_NONE)
                text.insert(key, QString::fromUtf8(chunk.text, length));
            else
                text.insert(key, QString::fromLatin1(chunk.text, length));
        }
    } catch (const TPngFailure &failure) {
        throw EInvalidGraphic(QStringLiteral("Invalid PNG image (%1)").arg(failure.why));
    }
    return text;
}

} // namespace Picture
