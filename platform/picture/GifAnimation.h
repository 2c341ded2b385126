// Animated GIFs played at a bound, one frame at a time, on whatever thread
// calls Next (the decoding pool's): each frame's lines come from our own LZW
// decoder, are averaged down by the reducer and laid on a canvas of the
// bound's size, where the frames build up by their offsets, transparency and
// disposal. Only the canvas (and a copy for "restore previous") is held, so
// a long animation costs no more than a short one.
//
// TGifAnimation is the whole player over a file's bytes (the entry point for
// fuzzing: construct, then call Next until it returns false); TGifCompositor
// is the canvas alone, fed premultiplied rows.
#pragma once

#include "platform/picture/Reduce.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <mutex>

struct GifFileType; // giflib's

namespace Picture {

// What a walk over the file's blocks tells without decoding any pixels.
struct TGifOutline
{
    QSize screen;
    int frames = 0;        // frames whose data is complete in the file
    int firstDelayMs = 0;  // as written, in ms
    int loops = 0;         // repeats after the first play; -1 forever
    bool valid = false;
};
// Walks the blocks of a GIF's bytes (bounded by them; never reads past).
TGifOutline OutlineGif(const QByteArray &bytes);

// The canvas: frames come as a rectangle of the logical screen, then their
// rows (premultiplied RGBA, the rectangle's width), and End composites them.
class TGifCompositor
{
public:
    TGifCompositor(QSize screen, QSize canvas);

    QSize Screen() const { return FScreen; }
    QSize Canvas() const { return FCanvasSize; }

    // Back to a transparent canvas, no disposal pending (a new play).
    void Reset();
    // Another canvas size from the next frame on: what is on the canvas (and
    // what a pending "restore previous" brings back) is scaled to it.
    void SetCanvas(QSize canvas);
    // Starts a frame at rect (screen coordinates; clipped to the screen)
    // with its disposal method (0 to 7; 2 clears its rectangle afterwards, 3
    // restores what was under it). The previous frame's disposal is done
    // first. Buffers are counted in budget until End.
    void Begin(QRect rect, int disposal, TPixelBudget &budget);
    // The clipped rectangle Begin works on; rows are given relative to it.
    QRect Rect() const { return FRect; }
    // Row y (0 = the clipped rectangle's top) of Rect().width() pixels.
    void AddRow(int y, const uchar *premultipliedRgba);
    // Lays the frame on the canvas and returns the canvas (shared: the next
    // frame's changes copy it first).
    QImage End();

private:
    QRectF Scaled(QRect rect) const;

    QSize FScreen, FCanvasSize;
    QImage FCanvas;
    QImage FSaved;            // under the frame whose disposal is 3
    QRect FRect;              // the frame being built, clipped
    int FDisposal = 0;        // of the frame being built
    QRect FDisposeRect;       // the previous frame's, and its disposal
    int FDispose = 0;
    std::unique_ptr<TReducer> FReducer;
};

struct TGifFrame
{
    QImage image;     // the canvas after the frame
    int index = -1;   // 0 for the first frame of every play
    int delayMs = 0;  // as written, in ms
};

class TGifAnimation
{
public:
    // Raises EInvalidGraphic when the bytes are no GIF or declare too much.
    TGifAnimation(QByteArray bytes, QSize bound, QString path = QString());
    ~TGifAnimation();
    TGifAnimation(const TGifAnimation &) = delete;
    TGifAnimation &operator=(const TGifAnimation &) = delete;

    const TGifOutline &Outline() const { return FOutline; }
    QSize Canvas() const { return FCompositor.Canvas(); }
    // Frames from the next one on are laid at this bound (the view was
    // resized). May be called from any thread while Next runs on another.
    void SetBound(QSize bound);
    // The next frame; after the last, the first again while loops last.
    // False at the end, or at a frame that cannot be decoded (Why()); the
    // frames before it stand.
    bool Next(TGifFrame &frame);
    const QString &Why() const { return FWhy; }
    // The most pixel memory one frame's decode held.
    qint64 PeakBytes() const { return FPeak; }

private:
    void Open();
    void Close();
    bool Stop(const QString &why);
    bool DecodeFrame(TGifFrame &frame);

    QByteArray FBytes;
    QString FPath;
    TGifOutline FOutline;
    TGifCompositor FCompositor;
    GifFileType *FGif = nullptr;
    qsizetype FAt = 0; // read position in FBytes
    int FIndex = 0;    // frames of this play so far
    int FLoopsLeft = 0;
    int FDelay = 0, FDisposal = 0, FTransparent = -1; // from the graphic control block
    qint64 FPeak = 0;
    bool FEnded = false;
    std::mutex FBoundMutex;
    QSize FBound, FNewBound; // FNewBound: asked by SetBound, taken by Next
    QString FWhy;
};

} // namespace Picture
