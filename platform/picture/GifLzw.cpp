/*
 * Decodes the LZW-coded pixel indices of one GIF image, reading codes least significant bit first
 * from sub-blocks that a callback hands over. The string table lives in one byte array: each code
 * has an offset and a length into it, literals first, and every new string is a copy of its prefix
 * plus one byte, so emitting a code is one memcpy. The array grows on demand, and its bytes stay
 * held in the pixel budget until the decoder is destroyed. GiflibBlocks adapts giflib's sub-blocks
 * to the callback, and GifColours builds the RGBA lookup for the decoded indices.
 */
#include "platform/picture/GifLzw.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace Picture {

namespace {
// The literals, then every string the table can hold between two clear codes:
// the n-th one added is at most n + 1 bytes long.
constexpr qint64 kMaxStrings = 256 + qint64(4096) * 4097 / 2;
} // namespace

TGifLzw::TGifLzw(int minCodeSize, TNextBlock next, TPixelBudget &budget)
    : FNext(std::move(next)), FBudget(budget), FClear(1 << minCodeSize), FEnd(FClear + 1)
{
    Q_ASSERT(ValidCodeSize(minCodeSize));
    // Starts with room for 4096 bytes; the first FClear bytes are the literals, one byte per code,
    // which clear codes never discard.
    Reserve(4096);
    FStrings.resize(size_t(FHeld));
    for (int i = 0; i < FClear; ++i) {
        FStrings[size_t(i)] = uchar(i);
        FOffset[size_t(i)] = quint32(i);
        FLength[size_t(i)] = 1;
    }
    // Reset sets FTop to FClear, so added strings go right after the literals.
    Reset();
}

TGifLzw::~TGifLzw()
{
    FBudget.Release(FHeld);
}

void TGifLzw::Reserve(qint64 bytes)
{
    if (bytes <= FHeld)
        return;
    // Growth at least doubles, capped at kMaxStrings: with 4096 held and 4100 needed it gives
    // 8192, so 4096 more bytes are held in the budget.
    const qint64 capacity = std::max(bytes, std::min(kMaxStrings, 2 * FHeld));
    FBudget.Hold(capacity - FHeld, "the GIF code table");
    FHeld = capacity;
}

void TGifLzw::Reset()
{
    FWidth = 0;
    // The code width starts one bit above the minimum code size: with FClear at 4 it is 3 bits and
    // the mask is 7, leaving room for the clear and end codes.
    while ((1 << FWidth) <= FClear)
        ++FWidth;
    FMask = (1 << FWidth) - 1;
    FNextCode = FClear + 2;
    FPrevious = -1;
    // Strings added since the last clear are discarded by moving FTop back; the literals stay.
    FTop = FClear;
}

bool TGifLzw::Stop(const char *why)
{
    // Only the first reason is kept.
    if (!FWhy)
        FWhy = why;
    return false;
}

// The next code, least significant bits first, or -1 when the blocks end.
inline int TGifLzw::NextCode()
{
    while (FBitCount < FWidth) {
        // A loop because a block may be empty; once the source ends FNext is cleared so it is
        // never called again.
        while (FInLeft == 0) {
            if (!FNext || !FNext(FIn, FInLeft) || !FIn) {
                FNext = nullptr;
                FInLeft = 0;
                return -1;
            }
        }
        // Bytes enter above the bits already held: at width 9 with 3 bits held, one byte makes 11,
        // 9 are taken and 2 remain.
        FBits |= quint64(*FIn++) << FBitCount;
        FBitCount += 8;
        --FInLeft;
    }
    const int code = int(FBits & quint64(FMask));
    FBits >>= FWidth;
    FBitCount -= FWidth;
    return code;
}

// A new string: the prefix code's and one more byte.
inline void TGifLzw::Add(int prefix, uchar last)
{
    const int length = FLength[size_t(prefix)] + 1;
    // Grows before the pointer is taken below, since resizing may move the array.
    if (FTop + length > qint64(FStrings.size())) {
        // Never past kMaxStrings: a clear code empties the table before.
        Reserve(FTop + length);
        FStrings.resize(size_t(FHeld));
    }
    uchar *strings = FStrings.data();
    // The prefix lies wholly before FTop, so the copy never overlaps its target.
    std::memcpy(strings + FTop, strings + FOffset[size_t(prefix)], size_t(length - 1));
    strings[FTop + length - 1] = last;
    FOffset[size_t(FNextCode)] = quint32(FTop);
    FLength[size_t(FNextCode)] = quint16(length);
    FTop += length;
    ++FNextCode;
    // The width grows when the next code no longer fits: at width 9, adding code 511 makes
    // FNextCode 512 and the width 10; it stops at kMaxWidth.
    if (FNextCode > FMask && FWidth < kMaxWidth) {
        ++FWidth;
        FMask = (1 << FWidth) - 1;
    }
}

bool TGifLzw::Read(uchar *out, int count)
{
    while (count > 0) {
        // The rest of the last string comes first, so one string can span two rows or two Read
        // calls; a stopped decoder still hands it out.
        if (FPendingLeft > 0) {
            const int n = std::min(FPendingLeft, count);
            std::memcpy(out, FStrings.data() + FPendingAt, size_t(n));
            out += n;
            count -= n;
            FPendingAt += n;
            FPendingLeft -= n;
            continue;
        }
        if (FWhy)
            return false;
        const int code = NextCode();
        if (code < 0)
            return Stop("the data ends early");
        if (code == FClear) {
            Reset();
            continue;
        }
        // The end code before count bytes were read counts as a shortage.
        if (code == FEnd)
            return Stop("the data ends early (end code)");
        if (FPrevious < 0) {
            // Right after a clear code only a literal can come.
            if (code > FClear)
                return Stop("bad code");
        } else if (code < FNextCode) {
            // Once the table is full nothing more is added, yet codes keep decoding until a clear
            // code.
            if (FNextCode < kMaxCodes)
                Add(FPrevious, FStrings[FOffset[size_t(code)]]);
        } else if (code == FNextCode && FNextCode < kMaxCodes) {
            // The string being defined: the previous one and its own first byte.
            Add(FPrevious, FStrings[FOffset[size_t(FPrevious)]]);
        } else {
            return Stop("bad code");
        }
        // Each accepted code is emitted through the pending bytes on the next pass.
        FPendingAt = FOffset[size_t(code)];
        FPendingLeft = FLength[size_t(code)];
        FPrevious = code;
    }
    return true;
}

TGifLzw::TNextBlock GiflibBlocks(GifFileType *gif, uchar *first)
{
    // The first call returns the block giflib gave with the code size and later ones fetch the
    // next; a giflib error ends the stream just as its end does.
    return [gif, block = first, started = false](const uchar *&data, int &length) mutable {
        if (started && DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
        started = true;
        if (!block)
            return false;
        data = block + 1;
        length = block[0];
        return true;
    };
}

void GifColours(const ColorMapObject &map, int transparent, uchar (&colours)[256][4])
{
    // The transparent index stays all zeros; indices past the table's colours are opaque black, so
    // with 4 colours index 9 is (0, 0, 0, 255).
    std::memset(colours, 0, sizeof colours);
    for (int i = 0; i < 256; ++i) {
        if (i == transparent)
            continue;
        colours[i][3] = 255;
        if (i < map.ColorCount) {
            colours[i][0] = map.Colors[i].Red;
            colours[i][1] = map.Colors[i].Green;
            colours[i][2] = map.Colors[i].Blue;
        }
    }
}

} // namespace Picture
