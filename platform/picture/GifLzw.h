// GIF's LZW decoder, our own: giflib's walks every string of the code table
// a byte at a time, which made a large GIF cost seconds. Here each string of
// the table sits whole in one buffer (a new one is an older one and a byte),
// so a code's pixels are one copy. The table's strings take at most about
// 8 MB, counted against the decode's budget as they grow. Codes that the table
// does not hold yet end the data safely. Private to platform/picture (and its
// tests).
#pragma once

#include "platform/picture/Reduce.h"

#include <QtGlobal>

#include <array>
#include <functional>
#include <vector>

struct GifFileType; // giflib's
struct ColorMapObject;

namespace Picture {

class TGifLzw
{
public:
    // Hands over the next data sub-block, or returns false at the end of the
    // data (the empty block, or a file cut short).
    using TNextBlock = std::function<bool(const uchar *&data, int &length)>;

    // minCodeSize: the byte before the data, 1 to 8 (ValidCodeSize).
    TGifLzw(int minCodeSize, TNextBlock next, TPixelBudget &budget);
    ~TGifLzw();
    TGifLzw(const TGifLzw &) = delete;
    TGifLzw &operator=(const TGifLzw &) = delete;

    static bool ValidCodeSize(int minCodeSize) { return minCodeSize >= 1 && minCodeSize <= 8; }

    // Decodes the next count colour indices into out. False when the data
    // stopped first (the end code, the end of the blocks, or a code the table
    // does not hold): what came is in out, and Why() tells which.
    bool Read(uchar *out, int count);
    const char *Why() const { return FWhy; }

private:
    static constexpr int kMaxCodes = 4096;
    static constexpr int kMaxWidth = 12;

    void Reset();
    int NextCode();
    void Add(int prefix, uchar last);
    void Reserve(qint64 bytes);
    bool Stop(const char *why);

    TNextBlock FNext;
    TPixelBudget &FBudget;
    const uchar *FIn = nullptr;
    int FInLeft = 0;
    quint64 FBits = 0;
    int FBitCount = 0;

    int FClear, FEnd;
    int FWidth = 0, FMask = 0, FNextCode = 0;
    int FPrevious = -1;
    std::array<quint32, kMaxCodes> FOffset{}; // each code's string in FStrings
    std::array<quint16, kMaxCodes> FLength{};
    std::vector<uchar> FStrings;               // counted against the budget
    qint64 FHeld = 0;
    qint64 FTop = 0;

    qint64 FPendingAt = 0; // the rest of the last code's string, not yet read
    int FPendingLeft = 0;
    const char *FWhy = nullptr;
};

// The frame's data blocks as giflib reads them, from the one that came with
// the code size (DGifGetCode) on; an empty block or a read error ends them.
TGifLzw::TNextBlock GiflibBlocks(GifFileType *gif, uchar *first);

// A frame's colour table as premultiplied RGBA bytes, by index: the
// transparent index (or none, -1) all zeros, indices past the table opaque
// black.
void GifColours(const ColorMapObject &map, int transparent, uchar (&colours)[256][4]);

} // namespace Picture
