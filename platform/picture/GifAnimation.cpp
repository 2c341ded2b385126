/*
 * Plays an animated GIF from its bytes in three layers. OutlineGif walks the blocks by hand to
 * learn the screen size, frame count, first delay and loop count without decoding any pixels.
 * TGifAnimation feeds the bytes to giflib through a read callback and reads the graphic control
 * extensions itself. It decodes each image's codes with TGifLzw, turns them into premultiplied
 * rows through the colour table and hands them to TGifCompositor. The compositor does the previous
 * frame's disposal in Begin, averages the rows down to canvas scale with a TReducer and lays the
 * result on the canvas in End, so Begin, AddRow and End must come in that order for every frame.
 */
#include "platform/picture/GifAnimation.h"

#include "platform/picture/GifLzw.h"

#include <QPainter>

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Picture {

// ---------------------------------------------------------------------------
// The outline: header, screen descriptor and colour table, then blocks:
// extensions (0x21, a label and sub-blocks), images (0x2C, a descriptor, an
// optional colour table, the code size and sub-blocks), the trailer (0x3B).

namespace {

// A bounds-checked reader over the bytes; at is the next byte to read, and Byte and SkipBlocks
// never move it past size.
struct TCursor
{
    const uchar *data;
    qsizetype size, at = 0;
    bool Has(qsizetype n) const { return at + n <= size; }
    // Returns -1 rather than reading when the bytes are used up.
    int Byte() { return Has(1) ? data[at++] : -1; }
    // Skips sub-blocks up to the empty one; false when the bytes end first.
    bool SkipBlocks()
    {
        for (;;) {
            const int length = Byte();
            if (length < 0)
                return false;
            if (length == 0)
                return true;
            // The length byte is already consumed, so this checks only the block's contents: a
            // block of 200 with 150 bytes left fails.
            if (!Has(length))
                return false;
            at += length;
        }
    }
};

} // namespace

TGifOutline OutlineGif(const QByteArray &bytes)
{
    TGifOutline outline;
    TCursor c{reinterpret_cast<const uchar *>(bytes.constData()), bytes.size()};
    // Thirteen bytes are the signature and the logical screen descriptor; anything shorter or with
    // another signature leaves the outline invalid.
    if (!c.Has(13) || (std::memcmp(c.data, "GIF87a", 6) != 0 && std::memcmp(c.data, "GIF89a", 6) != 0))
        return outline;
    outline.screen = QSize(c.data[6] | c.data[7] << 8, c.data[8] | c.data[9] << 8);
    const int flags = c.data[10];
    c.at = 13;
    // A global colour table has 2 << (flags & 7) entries of 3 bytes: with the low bits at 7 that
    // is 256 entries, 768 bytes skipped.
    if (flags & 0x80)
        c.at += 3 * (2 << (flags & 7));
    // Valid only when the colour table does not run past the end of the bytes.
    outline.valid = c.Has(0);
    bool loopsSeen = false;
    int pendingDelay = -1;
    while (outline.valid) {
        const int kind = c.Byte();
        if (kind == 0x21) {
            const int label = c.Byte();
            // A graphic control extension: data[at] is its block size and the delay sits two bytes
            // on, in hundredths of a second, so 5 becomes 50 ms. The peek leaves the cursor where
            // it is; SkipBlocks below skips the block.
            if (label == 0xF9 && c.Has(5) && c.data[c.at] >= 4)
                pendingDelay = (c.data[c.at + 2] | c.data[c.at + 3] << 8) * 10;
            // The looping application block; only the first one found counts, and a count of 0
            // means forever.
            if (label == 0xFF && c.Has(16) && c.data[c.at] == 11
                && std::memcmp(c.data + c.at + 1, "NETSCAPE2.0", 11) == 0 && c.data[c.at + 12] >= 3
                && c.data[c.at + 13] == 1 && !loopsSeen) {
                const int count = c.data[c.at + 14] | c.data[c.at + 15] << 8;
                outline.loops = count == 0 ? -1 : count;
                loopsSeen = true;
            }
            // label below zero means the bytes ended right after the introducer.
            if (label < 0 || !c.SkipBlocks())
                break;
        } else if (kind == 0x2C) {
            // The image descriptor is 9 bytes with its flags last, and its colour table has the
            // same layout as the screen's.
            if (!c.Has(9))
                break;
            const int imageFlags = c.data[c.at + 8];
            c.at += 9;
            if (imageFlags & 0x80)
                c.at += 3 * (2 << (imageFlags & 7));
            // The byte read is the LZW minimum code size; a frame counts only when all of its
            // sub-blocks are present.
            if (c.Byte() < 0 || !c.SkipBlocks())
                break;
            // The delay comes from the graphic control extension before the image; a first frame
            // without one gets 0.
            if (outline.frames == 0)
                outline.firstDelayMs = std::max(0, pendingDelay);
            ++outline.frames;
            // Cleared so a later frame does not take this frame's delay.
            pendingDelay = -1;
        } else {
            break; // the trailer, or bytes that are no block
        }
    }
    return outline;
}

// ---------------------------------------------------------------------------
// The canvas

TGifCompositor::TGifCompositor(QSize screen, QSize canvas) : FScreen(screen), FCanvasSize(canvas)
{
    Reset();
}

void TGifCompositor::Reset()
{
    FCanvas = QImage(FCanvasSize, QImage::Format_ARGB32_Premultiplied);
    FCanvas.fill(Qt::transparent);
    FSaved = QImage();
    FDispose = 0;
    FDisposeRect = QRect();
    // The reducer of an unfinished frame is dropped so that its rows cannot reach the new play.
    FReducer.reset();
}

void TGifCompositor::SetCanvas(QSize canvas)
{
    if (canvas.isEmpty() || canvas == FCanvasSize)
        return;
    // The saved image is scaled too, so that a pending restore brings back content of the new
    // size; a null saved image stays null.
    const auto rescaled = [&](const QImage &image) {
        return image.isNull() ? image
                              : image.scaled(canvas, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    FCanvas = rescaled(FCanvas);
    FSaved = rescaled(FSaved);
    FCanvasSize = canvas;
}

QRectF TGifCompositor::Scaled(QRect rect) const
{
    // Screen to canvas: with a 400-pixel-wide screen and a 200-pixel canvas, sx is 0.5 and a
    // rectangle at x 10, 30 wide, maps to x 5, 15 wide. The constructor gives a 1x1 screen when
    // the file declares none, so the divisions never see zero.
    const double sx = double(FCanvasSize.width()) / FScreen.width();
    const double sy = double(FCanvasSize.height()) / FScreen.height();
    return QRectF(rect.x() * sx, rect.y() * sy, rect.width() * sx, rect.height() * sy);
}

void TGifCompositor::Begin(QRect rect, int disposal, TPixelBudget &budget)
{
    // What the previous frame leaves behind.
    if (FDispose == 2 && !FDisposeRect.isEmpty()) {
        QPainter painter(&FCanvas);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        // Disposal 2 clears the previous frame's rectangle in canvas coordinates, rounded out to
        // whole pixels.
        painter.fillRect(Scaled(FDisposeRect).toAlignedRect(), Qt::transparent);
    } else if (FDispose == 3 && !FSaved.isNull()) {
        // Disposal 3 puts back the canvas as it was before the previous frame was drawn.
        FCanvas = FSaved;
    }
    FSaved = QImage();
    FRect = rect & QRect(QPoint(0, 0), FScreen);
    FDisposal = disposal;
    // Saved before this frame draws, for the next Begin to restore.
    if (FDisposal == 3)
        FSaved = FCanvas.copy();
    FReducer.reset();
    // A frame wholly off the screen gets no reducer: its rows are ignored and End only records its
    // disposal.
    if (FRect.isEmpty())
        return;
    const QRectF target = Scaled(FRect);
    // The reduced size is clamped between 1 and the frame's own size, so the reducer only shrinks:
    // a 30-wide frame at sx 0.5 is reduced to 15. When the canvas is larger than the screen, End
    // scales the frame up while drawing.
    const QSize size(std::clamp(int(std::lround(target.width())), 1, FRect.width()),
                     std::clamp(int(std::lround(target.height())), 1, FRect.height()));
    FReducer = std::make_unique<TReducer>(FRect.size(), size, 4, budget);
    // GifColours gives each entry either full alpha or all zeros, so the rows are premultiplied as
    // they come.
    FReducer->SetPremultiplied(true);
}

void TGifCompositor::AddRow(int y, const uchar *premultipliedRgba)
{
    if (FReducer)
        FReducer->AddRow(y, premultipliedRgba);
}

QImage TGifCompositor::End()
{
    if (FReducer) {
        const QImage frame = FReducer->Result();
        QPainter painter(&FCanvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF target = Scaled(FRect);
        // When the reduced frame matches its target exactly and the target starts on a whole
        // pixel, it is drawn unscaled with no resampling; otherwise it is scaled into the
        // fractional target.
        if (QSizeF(frame.size()) == target.size() && target.topLeft() == target.topLeft().toPoint())
            painter.drawImage(target.topLeft().toPoint(), frame);
        else
            painter.drawImage(target, frame);
        FReducer.reset();
    }
    // Recorded here so that the next Begin does this frame's disposal.
    FDispose = FDisposal;
    FDisposeRect = FRect;
    return FCanvas;
}

// ---------------------------------------------------------------------------
// The player

namespace {

QSize CanvasFor(const TGifOutline &outline, QSize bound)
{
    // Checked in the constructor; nothing is made for a screen refused there.
    if (!outline.valid || outline.screen.isEmpty()
        || qint64(outline.screen.width()) * outline.screen.height() > kMaxPixels)
        return QSize(1, 1);
    // Without a valid bound the canvas is the screen's own size.
    return bound.isValid() ? FitSize(outline.screen, bound) : outline.screen;
}

} // namespace

// FOutline is computed from FBytes after the bytes were moved in, and FCompositor from FOutline;
// this relies on the members being declared in that order.
TGifAnimation::TGifAnimation(QByteArray bytes, QSize bound, QString path)
    : FBytes(std::move(bytes)), FPath(std::move(path)), FOutline(OutlineGif(FBytes)),
      FCompositor(FOutline.screen.isEmpty() ? QSize(1, 1) : FOutline.screen, CanvasFor(FOutline, bound)),
      FBound(bound)
{
    const auto invalid = [&](const QString &why) {
        return EInvalidGraphic(QStringLiteral("Invalid GIF image: \"%1\" (%2)").arg(FPath, why));
    };
    if (!FOutline.valid || FOutline.screen.isEmpty())
        throw invalid(QStringLiteral("no GIF"));
    TPixelBudget budget(FPath);
    // The declared screen is checked against the pixel budget before anything is decoded, so an
    // oversized declaration raises here.
    CheckDeclaredSize(FOutline.screen, 8, budget, "gif");
    FLoopsLeft = FOutline.loops;
}

TGifAnimation::~TGifAnimation()
{
    Close();
}

void TGifAnimation::Close()
{
    if (FGif)
        DGifCloseFile(FGif, nullptr);
    FGif = nullptr;
}

void TGifAnimation::Open()
{
    // Opening again starts a play over: the read position, frame index, graphic control values and
    // canvas all go back to their start.
    Close();
    FAt = 0;
    FIndex = 0;
    FDelay = 0;
    FDisposal = 0;
    FTransparent = -1;
    FCompositor.Reset();
    // error is not read; Next checks FGif for a failed open.
    int error = 0;
    // giflib keeps the pointer; it lives in this object.
    FGif = DGifOpen(this, [](GifFileType *gif, GifByteType *out, int length) {
        auto *self = static_cast<TGifAnimation *>(gif->UserData);
        // The callback gives giflib at most the bytes left after FAt, so near the end it returns
        // short counts or 0 and never reads past FBytes.
        const int n = int(std::clamp<qsizetype>(length, 0, self->FBytes.size() - self->FAt));
        std::memcpy(out, self->FBytes.constData() + self->FAt, size_t(n));
        self->FAt += n;
        return n;
    }, &error);
}

bool TGifAnimation::Stop(const QString &why)
{
    // The end is final: every later Next returns false at once, and Why keeps the reason.
    FEnded = true;
    FWhy = why;
    Close();
    // Returns false so that callers can end with return Stop(...).
    return false;
}

void TGifAnimation::SetBound(QSize bound)
{
    std::lock_guard lock(FBoundMutex);
    // Only stored here; Next applies it before its next frame, under the same mutex.
    FNewBound = bound;
}

bool TGifAnimation::Next(TGifFrame &frame)
{
    if (FEnded)
        return false;
    {
        std::lock_guard lock(FBoundMutex);
        // An invalid or unchanged bound changes nothing; the request is cleared either way, so it
        // is applied once.
        if (FNewBound.isValid() && FNewBound != FBound) {
            FBound = FNewBound;
            FCompositor.SetCanvas(CanvasFor(FOutline, FBound));
        }
        FNewBound = QSize();
    }
    for (int restarts = 0;;) {
        if (!FGif) {
            // FGif is null at the first call and after a play ended, so each play starts here from
            // byte 0.
            Open();
            if (!FGif)
                return Stop(QStringLiteral("cannot open"));
        }
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(FGif, &type) == GIF_ERROR)
            return Stop(QStringLiteral("bad block"));
        if (type == TERMINATE_RECORD_TYPE) {
            // One play ends: again from the first frame while loops last.
            if (FIndex < 2 || FLoopsLeft == 0 || ++restarts > 1)
                return Stop(QStringLiteral("end"));
            // A loop count of -1 is never lowered, so it repeats without end.
            if (FLoopsLeft > 0)
                --FLoopsLeft;
            Close();
            continue;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(FGif, &code, &block) == GIF_ERROR)
                return Stop(QStringLiteral("bad extension"));
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                // block[0] is the block size and block[1] the packed flags: disposal in bits 2 to
                // 4, the transparency flag in bit 0 with its index in block[4]. The delay is in
                // hundredths, so 10 becomes 100 ms.
                FDisposal = (block[1] >> 2) & 7;
                FDelay = (block[2] | block[3] << 8) * 10;
                FTransparent = (block[1] & 1) ? block[4] : -1;
            }
            // The remaining sub-blocks are drained so that giflib stands at the next record.
            while (block)
                if (DGifGetExtensionNext(FGif, &block) == GIF_ERROR)
                    return Stop(QStringLiteral("bad extension"));
            continue;
        }
        // Other record types carry nothing for playback and are passed over.
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        return DecodeFrame(frame);
    }
}

bool TGifAnimation::DecodeFrame(TGifFrame &out)
{
    if (DGifGetImageDesc(FGif) == GIF_ERROR)
        return Stop(QStringLiteral("bad image descriptor"));
    const GifImageDesc &desc = FGif->Image;
    // A frame's local colour table goes before the global one.
    const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : FGif->SColorMap;
    if (!map || desc.Width <= 0 || desc.Height <= 0)
        return Stop(QStringLiteral("no colour table or an empty frame"));
    TPixelBudget budget(FPath);
    try {
        CheckDeclaredSize(QSize(desc.Width, desc.Height), 8, budget, "gif");
        // The canvas, its copy for the one shown and the saved one count too.
        const qint64 canvasBytes = qint64(Canvas().width()) * Canvas().height() * 4;
        // Held while the frame decodes and released when it succeeds: three canvases with
        // restore-previous (the canvas, the copy shown and the saved one), two otherwise.
        budget.Hold(canvasBytes * (FDisposal == 3 ? 3 : 2), "the canvas");
        uchar colours[256][4];
        // 256 entries suffice because codes are bytes, so in[x] below always indexes within the
        // table.
        GifColours(*map, FTransparent, colours);
        int codeSize = 0;
        GifByteType *block = nullptr;
        if (DGifGetCode(FGif, &codeSize, &block) == GIF_ERROR)
            return Stop(QStringLiteral("bad image data"));
        // Checked here because the decoder's constructor only asserts it.
        if (!TGifLzw::ValidCodeSize(codeSize))
            return Stop(QStringLiteral("bad LZW code size %1").arg(codeSize));
        // The blocks read here, so that those the picture leaves are skipped after it.
        bool started = false, failed = false;
        // The first call returns the block giflib gave with the code size, later calls fetch the
        // next one; failed tells a giflib error apart from the normal end, which the decoder sees
        // alike.
        auto next = [&](const uchar *&data, int &length) {
            if (started && DGifGetCodeNext(FGif, &block) == GIF_ERROR) {
                failed = true;
                block = nullptr;
            }
            started = true;
            if (!block)
                return false;
            data = block + 1;
            length = block[0];
            return true;
        };
        TGifLzw lzw(codeSize, next, budget);

        const QRect frameRect(desc.Left, desc.Top, desc.Width, desc.Height);
        FCompositor.Begin(frameRect, FDisposal, budget);
        const QRect clipped = FCompositor.Rect();
        // One line of codes at the frame's full width, since every code must be read even where
        // the frame is clipped.
        TCounted<GifByteType> line(budget, desc.Width, "a line");
        // At least one pixel, so the buffer exists even when clipping leaves nothing.
        TCounted<uchar> rgba(budget, qint64(std::max(1, clipped.width())) * 4, "a line");
        // Columns cut away on the left by clipping; their codes are read and passed over.
        const int skip = clipped.left() - desc.Left;
        static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        // Interlaced frames come in four passes: rows 0, 8, 16 and so on, then 4, 12, then 2, 6,
        // 10, then the odd rows.
        for (int pass = 0; pass < (desc.Interlace ? 4 : 1); ++pass) {
            const int start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
            for (int r = start; r < desc.Height; r += step) {
                // A row is read even when it falls outside the clipped rectangle, to keep the code
                // stream in step.
                if (!lzw.Read(line.Data(), desc.Width))
                    return Stop(QString::fromLatin1(lzw.Why()));
                // y is relative to the clipped rectangle: with the frame's top at 10 and nothing
                // clipped, row 3 goes to y 3.
                const int y = desc.Top + r - clipped.top();
                if (clipped.isEmpty() || y < 0 || y >= clipped.height())
                    continue;
                const GifByteType *in = line.Data() + skip;
                uchar *px = rgba.Data();
                for (int x = 0; x < clipped.width(); ++x, px += 4)
                    std::memcpy(px, colours[in[x]], 4);
                FCompositor.AddRow(y, rgba.Data());
            }
        }
        // The rest of the frame's data (its end code and empty block).
        while (block && !failed)
            if (DGifGetCodeNext(FGif, &block) == GIF_ERROR)
                failed = true;
        if (failed)
            return Stop(QStringLiteral("bad image data"));
        out.image = FCompositor.End();
        // The index counts from 0 in each play, since Open resets it.
        out.index = FIndex++;
        out.delayMs = FDelay;
        budget.Release(canvasBytes * (FDisposal == 3 ? 3 : 2));
    } catch (const Exception &e) {
        // The peak is kept even for a frame that fails.
        FPeak = std::max(FPeak, budget.Peak());
        return Stop(e.Message());
    }
    FPeak = std::max(FPeak, budget.Peak());
    // Reset so that a frame without its own graphic control extension gets no delay, no disposal
    // and no transparency.
    FDelay = 0;
    FDisposal = 0;
    FTransparent = -1;
    return true;
}

} // namespace Picture
