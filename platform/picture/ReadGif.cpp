// GIF at a bound: giflib reads the blocks, our own LZW decoder (TGifLzw) the
// first frame's lines, one at a time, averaged into a picture of the logical
// screen's size; what the frame leaves uncovered, and its transparent colour,
// see through. A file cut short inside the frame keeps the lines that came.
#include "platform/picture/GifLzw.h"
#include "platform/picture/Readers.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace Picture {
namespace {

struct TGifSource
{
    const TFileBytes *file;
    qsizetype at = 0;
};

int GifRead(GifFileType *gif, GifByteType *out, int length)
{
    auto *source = static_cast<TGifSource *>(gif->UserData);
    const int n = int(std::clamp<qsizetype>(length, 0, source->file->Size - source->at));
    std::memcpy(out, source->file->Data + source->at, size_t(n));
    source->at += n;
    return n;
}

struct TGifFile
{
    GifFileType *gif = nullptr;
    ~TGifFile()
    {
        if (gif)
            DGifCloseFile(gif, nullptr);
    }
};

QString GifWhy(int code)
{
    const char *text = GifErrorString(code);
    return text ? QString::fromLatin1(text) : QStringLiteral("error %1").arg(code);
}

} // namespace

QImage ReadGif(const TFileBytes &file, QSize bound, TPixelBudget &budget)
{
    auto invalid = [&](const QString &why) {
        return EInvalidGraphic(QStringLiteral("Invalid GIF image: \"%1\" (%2)").arg(budget.Path(), why));
    };
    TGifSource source{&file};
    TGifFile g;
    int error = 0;
    g.gif = DGifOpen(&source, GifRead, &error);
    if (!g.gif)
        throw invalid(GifWhy(error));
    const QSize size(g.gif->SWidth, g.gif->SHeight);
    CheckDeclaredSize(size, 8, budget, "gif");

    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(g.gif, &type) == GIF_ERROR)
            throw invalid(GifWhy(g.gif->Error));
        if (type == TERMINATE_RECORD_TYPE)
            throw invalid(QStringLiteral("no frame"));
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(g.gif, &code, &block) == GIF_ERROR)
                throw invalid(GifWhy(g.gif->Error));
            // The graphic control block: flags, delay, transparent index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
                transparent = block[4];
            while (block) {
                if (DGifGetExtensionNext(g.gif, &block) == GIF_ERROR)
                    throw invalid(GifWhy(g.gif->Error));
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;

        if (DGifGetImageDesc(g.gif) == GIF_ERROR)
            throw invalid(GifWhy(g.gif->Error));
        const GifImageDesc &frame = g.gif->Image;
        const ColorMapObject *map = frame.ColorMap ? frame.ColorMap : g.gif->SColorMap;
        if (!map || frame.Width <= 0 || frame.Height <= 0)
            throw invalid(QStringLiteral("no colour table or an empty frame"));
        // The frame's lines may reach past the screen; only the part on it counts.
        CheckDeclaredSize(QSize(frame.Width, frame.Height), 8, budget, "gif");
        // The colour table as premultiplied RGBA bytes; the transparent
        // colour is all zeros.
        uchar colours[256][4];
        GifColours(*map, transparent, colours);

        // The frame's data: the LZW code size, then its blocks.
        int codeSize = 0;
        GifByteType *block = nullptr;
        if (DGifGetCode(g.gif, &codeSize, &block) == GIF_ERROR)
            throw invalid(GifWhy(g.gif->Error));
        if (!TGifLzw::ValidCodeSize(codeSize))
            throw invalid(QStringLiteral("bad LZW code size %1").arg(codeSize));
        TGifLzw lzw(codeSize, GiflibBlocks(g.gif, block), budget);

        TReducer reducer(size, bound.isValid() ? FitSize(size, bound) : size, 4, budget);
        reducer.SetPremultiplied(true);
        TCounted<GifByteType> line(budget, frame.Width, "a line");
        TCounted<uchar> rgba(budget, qint64(frame.Width) * 4, "a line");
        const int left = qMax(0, frame.Left);
        const int skip = left - frame.Left;
        const int count = qMin(frame.Width - skip, size.width() - left);
        // Interlaced frames store every 8th line from 0, every 8th from 4,
        // every 4th from 2, then every 2nd from 1.
        static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        int read = 0;
        for (int pass = 0; pass < (frame.Interlace ? 4 : 1); ++pass) {
            const int start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
            for (int r = start; r < frame.Height; r += step) {
                if (!lzw.Read(line.Data(), frame.Width)) {
                    if (read == 0)
                        throw invalid(QString::fromLatin1(lzw.Why()));
                    return reducer.Result();
                }
                ++read;
                if (count <= 0)
                    continue;
                const GifByteType *in = line.Data() + skip;
                uchar *out = rgba.Data();
                for (int x = 0; x < count; ++x, out += 4)
                    std::memcpy(out, colours[in[x]], 4);
                reducer.AddRow(frame.Top + r, rgba.Data(), left, 1, count);
            }
        }
        return reducer.Result();
    }
}

} // namespace Picture
