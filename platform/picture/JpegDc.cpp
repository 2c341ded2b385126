/*
 * ReadJpegDc walks a progressive JPEG's markers from the start-of-image marker on, keeping the DC
 * Huffman tables, the first entry of each quantisation table and the restart interval. At the
 * frame it sets up one qint32 a block for every component (padded to whole MCUs), counts them
 * against the budget and calls start(). Each scan whose spectral selection starts at 0 is read
 * through TBits and Decode into those values, a first scan by Huffman-coded differences and a
 * refinement scan one bit a block; other scans are passed by finding their end marker. After the
 * last marker each block is dequantised into one output pixel, converted to RGB when ycc, and
 * handed to row() a row at a time.
 */
#include "platform/picture/JpegDc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace Picture {
namespace {

// The caller makes sure two bytes are there; for example 0x01 0x2C gives 300.
int BigEndian16(const uchar *p)
{
    return p[0] << 8 | p[1];
}

// A Huffman table as the standard's decoding procedure reads it.
struct THuffman
{
    bool defined = false;
    // These are indexed by code length 1 to 16 (0 unused): the largest code of each length, or -1
    // when the length has none.
    int maxCode[17] = {};
    int minCode[17] = {};
    // The index in values of the first symbol of each length.
    int first[17] = {};
    uchar values[256] = {};
};

// Reads a table's counts and values; false when they do not make a code.
bool BuildHuffman(THuffman &table, const uchar *counts, const uchar *values, int total)
{
    // Canonical codes: those of one length are consecutive, and the next length starts at the
    // following code shifted left. Counts 0, 3 give length-2 codes 0 to 2, so maxCode[2] is 2 and
    // length 3 starts at 6.
    int code = 0, k = 0;
    for (int length = 1; length <= 16; ++length) {
        const int n = counts[length - 1];
        table.first[length] = k;
        table.minCode[length] = code;
        code += n;
        k += n;
        // More codes of one length than its bits can hold, such as three codes of length 1 (3 >
        // 2), is no code.
        if (code > (1 << length))
            return false;
        table.maxCode[length] = n ? code - 1 : -1;
        code <<= 1;
    }
    // The counts must account for exactly total values, and values holds at most 256.
    if (k != total || total > 256)
        return false;
    std::memcpy(table.values, values, size_t(total));
    table.defined = true;
    return true;
}

struct TComponent
{
    // h and v are the sampling factors, checked to be 1 to 4 at the frame; quant is a table slot,
    // 0 to 3.
    int id = 0, h = 1, v = 1, quant = 0;
    int ownWide = 0, ownHigh = 0; // the component's own blocks
    int wide = 0, high = 0;       // padded to whole MCUs
    qsizetype offset = 0;         // of its DC values
    int dcTable = 0;
    // The running DC value; it is set to 0 at the start of each scan and at each restart.
    int predictor = 0;
};

// The entropy-coded data of a scan, bit by bit: stuffed zero bytes left
// out; at a marker (or the end of the file) zeros come, and Ran() tells.
class TBits
{
public:
    // at is where the scan's entropy-coded data begins, just past its segment.
    TBits(const uchar *data, qsizetype size, qsizetype at) : FData(data), FSize(size), FAt(at) {}

    int Bit() { return Bits(1); }
    // Bytes come in most significant bit first, eight at a time. Decode asks for one bit and the
    // callers for at most 15, so the 32-bit buffer always holds what is still unread.
    int Bits(int n)
    {
        while (FCount < n) {
            int byte = 0;
            if (!FMarker && FAt < FSize) {
                byte = FData[FAt];
                if (byte == 0xFF) {
                    // 0xFF 0x00 is a stuffed 0xFF data byte, so both bytes are passed.
                    if (FAt + 1 < FSize && FData[FAt + 1] == 0x00) {
                        FAt += 2;
                    } else {
                        // FAt stays on the marker so that Restart and End find it.
                        FMarker = true;
                        byte = 0;
                    }
                } else {
                    ++FAt;
                }
            } else {
                // Only zero bytes made up after the first one at a marker are counted; Ran() turns
                // true after more than two of them.
                ++FPadding;
            }
            FBuffer = FBuffer << 8 | quint32(byte);
            FCount += 8;
        }
        FCount -= n;
        return int((FBuffer >> FCount) & ((1u << n) - 1));
    }
    // Bits made up past the data: the scan has run out.
    bool Ran() const { return FPadding > 2; }

    // At a restart interval's end: the bits left over go, and the restart
    // marker is passed.
    void Restart()
    {
        // The buffered bits are dropped, since each interval starts on a byte. If no marker has
        // been met yet, the rest of the interval's data is skipped. Only a restart marker is
        // passed; any other marker is left, and zeros keep coming.
        FCount = 0;
        if (!FMarker)
            SkipToMarker();
        if (FAt + 1 < FSize && FData[FAt] == 0xFF && FData[FAt + 1] >= 0xD0 && FData[FAt + 1] <= 0xD7) {
            FAt += 2;
            FMarker = false;
            FPadding = 0;
        }
    }

    // The position of the marker that ends the scan (restart markers and
    // stuffed bytes passed).
    qsizetype End()
    {
        // 0xFF 0x00 (stuffed), 0xFF 0xFF (fill) and restart markers do not end the scan. With no
        // other marker, the end of the file is returned.
        for (qsizetype at = FAt; at + 1 < FSize; ++at) {
            if (FData[at] != 0xFF)
                continue;
            const uchar next = FData[at + 1];
            if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
                return at;
        }
        return FSize;
    }

private:
    void SkipToMarker()
    {
        for (; FAt + 1 < FSize; ++FAt)
            if (FData[FAt] == 0xFF && FData[FAt + 1] != 0x00 && FData[FAt + 1] != 0xFF)
                break;
        FMarker = true;
    }

    const uchar *FData;
    qsizetype FSize, FAt;
    quint32 FBuffer = 0;
    int FCount = 0;
    int FPadding = 0;
    bool FMarker = false;
};

// The next Huffman-coded value, or -1 when no code of the table matches.
int Decode(TBits &bits, const THuffman &table)
{
    // The code grows a bit at a time. A length with no codes has maxCode -1, and canonical codes
    // of a length are never below its minCode, so the first length where the code is at most
    // maxCode holds it.
    int code = bits.Bit();
    for (int length = 1; length <= 16; ++length) {
        if (code <= table.maxCode[length])
            return table.values[table.first[length] + code - table.minCode[length]];
        code = code << 1 | bits.Bit();
    }
    return -1;
}

uchar Clamp(int value)
{
    return uchar(std::clamp(value, 0, 255));
}

} // namespace

int ReadJpegDc(const TFileBytes &file, bool ycc, TPixelBudget &budget,
               const std::function<void(QSize size, int channels)> &start,
               const std::function<void(int y, const uchar *row)> &row)
{
    const uchar *data = file.Data;
    const qsizetype size = file.Size;
    // The file must begin with the start-of-image marker.
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return 0;

    THuffman dcTables[4];
    // A slot that no quantisation table fills scales by 1.
    int quant[4] = {1, 1, 1, 1};
    int restartInterval = 0;
    std::vector<TComponent> components;
    int width = 0, height = 0, hMax = 1, vMax = 1, mcusWide = 0, mcusHigh = 0;
    std::unique_ptr<TCounted<qint32>> dc;

    qsizetype at = 2;
    for (;;) {
        // The next marker, fill bytes passed.
        while (at < size && data[at] != 0xFF)
            ++at;
        // Any run of 0xFF fill bytes before a marker's code is passed.
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            break;
        const int marker = data[at++];
        if (marker == 0xD9)
            break;
        // Restart markers and TEM carry no length field.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        if (at + 2 > size)
            break;
        const int length = BigEndian16(data + at);
        // The length counts its own two bytes. A segment running past the file stops the walk, and
        // what the scans gave so far is still handed over.
        if (length < 2 || at + length > size)
            break;
        const uchar *segment = data + at + 2;
        const int segmentSize = length - 2;
        at += length;

        // C0 to CF are frame markers except C4 (Huffman tables), C8 and CC. Only C2 is read, only
        // once and only at 8-bit precision.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Only progressive Huffman coding of 8-bit samples, one frame.
            if (marker != 0xC2 || dc || segmentSize < 6 || segment[0] != 8)
                return 0;
            height = BigEndian16(segment + 1);
            width = BigEndian16(segment + 3);
            const int count = segment[5];
            if (width <= 0 || height <= 0 || count != (ycc ? 3 : 1) || segmentSize < 6 + 3 * count)
                return 0;
            for (int c = 0; c < count; ++c) {
                TComponent component;
                component.id = segment[6 + 3 * c];
                component.h = segment[7 + 3 * c] >> 4;
                component.v = segment[7 + 3 * c] & 15;
                component.quant = segment[8 + 3 * c] & 3;
                if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4)
                    return 0;
                hMax = std::max(hMax, component.h);
                vMax = std::max(vMax, component.v);
                components.push_back(component);
            }
            // MCUs rounded up: a width of 1000 with hMax 2 has 16-pixel MCUs, (1000 + 15) / 16 =
            // 63 of them.
            mcusWide = (width + 8 * hMax - 1) / (8 * hMax);
            mcusHigh = (height + 8 * vMax - 1) / (8 * vMax);
            qint64 blocks = 0;
            for (TComponent &component : components) {
                // The component's own samples rounded up, then its blocks rounded up. At width
                // 1000 with h 1 and hMax 2 that is 500 samples and 63 blocks, while wide is 63 *
                // 1.
                component.ownWide = int((qint64(width) * component.h + hMax - 1) / hMax + 7) / 8;
                component.ownHigh = int((qint64(height) * component.v + vMax - 1) / vMax + 7) / 8;
                component.wide = mcusWide * component.h;
                component.high = mcusHigh * component.v;
                // All components share one array, each from its offset.
                component.offset = qsizetype(blocks);
                blocks += qint64(component.wide) * component.high;
            }
            dc = std::make_unique<TCounted<qint32>>(budget, blocks, "the DC coefficients");
            // A DC of 0 comes out as mid grey (128), which is what blocks no scan reaches show.
            std::fill_n(dc->Data(), size_t(blocks), 0);
            start(QSize((width + 7) / 8, (height + 7) / 8), ycc ? 3 : 1);
        } else if (marker == 0xC4) {
            // A segment may hold several tables of 17 header bytes plus their values. AC tables
            // (kind 1) are passed, and a table that does not build leaves its slot as it was.
            for (int i = 0; i + 17 <= segmentSize;) {
                const int kind = segment[i] >> 4, slot = segment[i] & 3;
                int total = 0;
                for (int l = 0; l < 16; ++l)
                    total += segment[i + 1 + l];
                if (i + 17 + total > segmentSize)
                    break;
                THuffman table;
                if (kind == 0 && BuildHuffman(table, segment + i + 1, segment + i + 17, total))
                    dcTables[slot] = table;
                i += 17 + total;
            }
        } else if (marker == 0xDB) {
            for (int i = 0; i < segmentSize;) {
                // wide marks 16-bit entries. Only each table's first entry, the DC one, is kept.
                const bool wide = segment[i] >> 4;
                const int slot = segment[i] & 3;
                if (i + 1 + (wide ? 128 : 64) > segmentSize)
                    break;
                quant[slot] = wide ? BigEndian16(segment + i + 1) : segment[i + 1];
                i += 1 + (wide ? 128 : 64);
            }
        } else if (marker == 0xDD && segmentSize >= 2) {
            // An interval of 0 turns restarts off.
            restartInterval = BigEndian16(segment);
        } else if (marker == 0xDA) {
            // A scan before the frame ends the walk.
            if (!dc || segmentSize < 1)
                break;
            const int count = segment[0];
            // The segment must hold count selector pairs plus the spectral start, the spectral end
            // and the approximation byte.
            if (count < 1 || segmentSize < 1 + 2 * count + 3)
                break;
            std::vector<TComponent *> scan;
            for (int c = 0; c < count; ++c) {
                const int id = segment[1 + 2 * c];
                auto found = std::find_if(components.begin(), components.end(),
                                          [id](const TComponent &component) { return component.id == id; });
                // The scan then has fewer components than count, so the check below fails and its
                // data is passed.
                if (found == components.end())
                    break; // a component the frame lacks: the scan is passed
                found->dcTable = segment[2 + 2 * c] >> 4 & 3;
                found->predictor = 0;
                scan.push_back(&*found);
            }
            const int spectralStart = segment[1 + 2 * count];
            // high is the successive-approximation high bit (0 on a first scan), and low is the
            // bit position of this scan's values.
            const int high = segment[3 + 2 * count] >> 4, low = segment[3 + 2 * count] & 15;
            TBits bits(data, size, at);
            if (spectralStart == 0 && low < 16 && int(scan.size()) == count) {
                bool usable = true;
                for (TComponent *component : scan)
                    usable &= high != 0 || dcTables[component->dcTable].defined;
                // One block a unit when the scan holds one component, else
                // whole MCUs.
                const bool one = scan.size() == 1;
                const int unitsWide = one ? scan[0]->ownWide : mcusWide;
                const qint64 units = one ? qint64(scan[0]->ownWide) * scan[0]->ownHigh : qint64(mcusWide) * mcusHigh;
                qint32 *values = dc->Data();
                int untilRestart = restartInterval;
                for (qint64 unit = 0; usable && unit < units && !bits.Ran(); ++unit) {
                    // The interval counter starts full, so no restart is looked for before the
                    // first unit.
                    if (restartInterval > 0 && untilRestart == 0) {
                        bits.Restart();
                        for (TComponent *component : scan)
                            component->predictor = 0;
                        untilRestart = restartInterval;
                    }
                    --untilRestart;
                    // A single-component scan covers only that component's own blocks, a row of
                    // ownWide at a time. An interleaved scan covers whole MCUs, each holding h x v
                    // blocks of every component.
                    const int ux = int(unit % unitsWide), uy = int(unit / unitsWide);
                    for (TComponent *component : scan) {
                        const int h = one ? 1 : component->h, v = one ? 1 : component->v;
                        for (int by = 0; by < v && usable; ++by) {
                            for (int bx = 0; bx < h; ++bx) {
                                qint32 &value = values[component->offset
                                                       + qsizetype(uy * v + by) * component->wide + ux * h + bx];
                                if (high != 0) {
                                    // A refinement bit is the next lower bit of the value, at
                                    // position low.
                                    if (bits.Bit())
                                        value |= qint32(1) << low;
                                    continue;
                                }
                                const int category = Decode(bits, dcTables[component->dcTable]);
                                if (category < 0 || category > 15) {
                                    usable = false; // bad data: the rest stays grey
                                    break;
                                }
                                // Category is the difference's bit count. A value whose top bit is
                                // 0 is negative: category 3 with bits 010 gives 2, and 2 - 7 = -5.
                                int diff = category ? bits.Bits(category) : 0;
                                if (category && diff < (1 << (category - 1)))
                                    diff -= (1 << category) - 1;
                                component->predictor += diff;
                                // Scaled up by low, so refinement scans can fill in the lower
                                // bits.
                                value = qint32(component->predictor) * (qint32(1) << low);
                            }
                        }
                    }
                }
            }
            // The marker walk goes on from the scan's end, whether its data was decoded or not.
            at = bits.End();
        }
    }
    // Without a frame, 0 is returned and start() was never called.
    if (!dc)
        return 0;

    // Each block's mean, as libjpeg's 1 x 1 inverse transform gives it; a
    // subsampled component's block for every pixel it covers.
    const int outWide = (width + 7) / 8, outHigh = (height + 7) / 8, channels = ycc ? 3 : 1;
    // One row buffer, counted against the budget and rewritten for every row, so row() must copy
    // what it keeps.
    TCounted<uchar> line(budget, qint64(outWide) * channels, "a row");
    const qint32 *values = dc->Data();
    auto block = [&](const TComponent &component, int bx, int by) {
        // Clamped to the component's own blocks, so the padding blocks are never read.
        // Dequantised, rounded and level-shifted: a DC of 10 at quant 16 gives (160 + 4) >> 3 =
        // 20, plus 128 is 148.
        bx = std::clamp(bx, 0, component.ownWide - 1);
        by = std::clamp(by, 0, component.ownHigh - 1);
        const qint64 coefficient = values[component.offset + qsizetype(by) * component.wide + bx];
        return int(Clamp(int(std::clamp<qint64>(((coefficient * quant[component.quant] + 4) >> 3) + 128, -1, 256))));
    };
    auto sample = [&](const TComponent &component, int x, int y) {
        // An output block maps to a component block by its sampling factor: with hMax 2 and h 1, x
        // = 5 reads block 2.
        return block(component, x * component.h / hMax, y * component.v / vMax);
    };
    for (int y = 0; y < outHigh; ++y) {
        uchar *out = line.Data();
        for (int x = 0; x < outWide; ++x) {
            if (!ycc) {
                *out++ = Clamp(sample(components[0], x, y));
                continue;
            }
            // The usual YCbCr to RGB conversion, with the chroma centred on 128.
            const double luma = sample(components[0], x, y);
            const double cb = sample(components[1], x, y) - 128, cr = sample(components[2], x, y) - 128;
            *out++ = Clamp(int(std::lround(luma + 1.402 * cr)));
            *out++ = Clamp(int(std::lround(luma - 0.344136 * cb - 0.714136 * cr)));
            *out++ = Clamp(int(std::lround(luma + 1.772 * cb)));
        }
        row(y, line.Data());
    }
    return channels;
}

} // namespace Picture
