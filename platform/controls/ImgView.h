// The slide view's picture control. It draws one picture scaled up or down
// to the largest size that fits the control with its proportions kept,
// centred; it paints no background, so transparent parts of the picture (and
// the margins around it) show whatever is behind the control.
//
// The picture comes decoded from outside, usually at the size it will be
// shown (DecodeBound: the control's size in device pixels), so on a HiDPI
// screen it is drawn pixel for pixel and stays sharp; a smaller picture is
// enlarged with smoothing when first painted at a size, and the enlarged copy
// is kept for the next paints until the picture, the size or the device
// ratio changes.
//
// An animated GIF plays from its file with its own frame delays: its frames
// are decoded at the control's size in device pixels on the decoding pool,
// each while the one before is shown, and this control only paints them. The
// picture shown when the animation starts stands for its first frame; a frame
// that cannot be decoded ends the animation on the last good one.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>

class TDecodePool;
namespace Picture {
class TGifAnimation;
struct TGifFrame;
} // namespace Picture

class CXImgView : public QWidget
{
    Q_OBJECT

public:
    explicit CXImgView(QWidget *parent = nullptr);
    ~CXImgView() override;

    // Shows the picture (a null image shows nothing) and stops an animation.
    void SetPicture(const QImage &picture);
    const QImage &Picture() const { return FPicture; }
    bool Empty() const { return FPicture.isNull(); }

    // Plays the file as an animation when it is a GIF with more than one
    // frame, and returns whether it does; otherwise leaves the picture alone.
    // The picture shown stands for the first frame; the frames are decoded
    // at DecodeBound on the pool (the shared one unless SetPool chose).
    bool PlayAnimation(const QString &path);
    bool Animating() const { return FAnimation != nullptr; }
    int AnimationFrame() const { return FFrame; }
    void SetPool(TDecodePool *pool) { FPool = pool; }

    // Where the picture is drawn, in the control's coordinates.
    QRectF PictureRect() const;
    // The size a picture should be decoded at to be drawn pixel for pixel:
    // the control's size in device pixels.
    QSize DecodeBound() const;

    // The picture's size scaled to the largest that fits area, proportions
    // kept (enlarging too), centred in area.
    static QRectF FitRect(QSizeF picture, QRectF area);
    // A GIF frame delay as played: delays under 20 ms are taken as 100 ms,
    // as every browser does.
    static int FrameDelay(int delayMs);

signals:
    // The control's size changed (after the layout settled).
    void Resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct TFrameSlot;
    void StopAnimation();
    void DecodeNextFrame();
    void FrameDecoded(quint64 tag, quint64 ticket);
    void ShowReadyFrame();
    TDecodePool &Pool();

    QImage FPicture;
    // The picture as last drawn when it had to be scaled: which picture it
    // came from (its cache key) and at what device ratio.
    QImage FScaled;
    qint64 FScaledKey = 0;
    qreal FScaledRatio = 0;
    // The animation being played: the player (used by one decode at a time,
    // on the pool), the frame decoded next, and when the one shown ends.
    TDecodePool *FPool = nullptr;
    std::shared_ptr<Picture::TGifAnimation> FAnimation;
    std::shared_ptr<TFrameSlot> FSlot;
    quint64 FTag = 0, FTicket = 0;
    bool FFrameReady = false;
    int FFrame = 0;
    QElapsedTimer FClock;
    qint64 FShownUntil = 0; // on FClock
    QTimer FFrameTimer;
};
