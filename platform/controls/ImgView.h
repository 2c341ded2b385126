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
// An animated GIF plays from its file with its own frame delays; the first
// frame stands for it until the animation starts, and everything else treats
// it as one picture.
#pragma once

#include <QImage>
#include <QImageReader>
#include <QTimer>
#include <QWidget>

#include <memory>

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
    bool PlayAnimation(const QString &path);
    bool Animating() const { return FReader != nullptr; }
    int AnimationFrame() const { return FFrame; }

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
    void StopAnimation();
    void NextFrame();
    bool OpenAnimation();

    QImage FPicture;
    // The picture as last drawn when it had to be scaled: which picture it
    // came from (its cache key) and at what device ratio.
    QImage FScaled;
    qint64 FScaledKey = 0;
    qreal FScaledRatio = 0;
    // The animation being played: its file, reader, frame and loops left.
    QString FAnimationPath;
    std::unique_ptr<QImageReader> FReader;
    int FFrame = 0;
    int FLoopsLeft = 0; // -1: forever
    QTimer FFrameTimer;
};
