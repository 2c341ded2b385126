#include "platform/controls/ImgView.h"

#include "platform/picture/Picture.h"

#include <QFileInfo>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

CXImgView::CXImgView(QWidget *parent) : QWidget(parent)
{
    // Nothing of the control's own is painted under the picture.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    FFrameTimer.setSingleShot(true);
    connect(&FFrameTimer, &QTimer::timeout, this, [this] { NextFrame(); });
}

CXImgView::~CXImgView() = default;

void CXImgView::SetPicture(const QImage &picture)
{
    StopAnimation();
    FPicture = picture;
    FScaled = QImage();
    update();
}

QRectF CXImgView::FitRect(QSizeF picture, QRectF area)
{
    if (picture.isEmpty() || area.isEmpty())
        return QRectF(area.center(), QSizeF(0, 0));
    const QSizeF fitted = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.left() + (area.width() - fitted.width()) / 2,
                  area.top() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
}

QRectF CXImgView::PictureRect() const
{
    // Worked out in device pixels and rounded there, so a picture decoded at
    // DecodeBound lands on whole device pixels.
    const qreal ratio = devicePixelRatioF();
    const QRectF device = FitRect(QSizeF(FPicture.size()), QRectF(QPointF(0, 0), QSizeF(DecodeBound())));
    const QRectF snapped(std::round(device.left()), std::round(device.top()), std::round(device.width()),
                         std::round(device.height()));
    return QRectF(snapped.topLeft() / ratio, snapped.size() / ratio);
}

QSize CXImgView::DecodeBound() const
{
    const qreal ratio = devicePixelRatioF();
    return QSize(qMax(1, int(std::ceil(width() * ratio))), qMax(1, int(std::ceil(height() * ratio))));
}

int CXImgView::FrameDelay(int delayMs)
{
    return delayMs < 20 ? 100 : delayMs;
}

void CXImgView::paintEvent(QPaintEvent *)
{
    if (FPicture.isNull())
        return;
    const QRectF target = PictureRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    // PictureRect lands on whole device pixels.
    const QSize device = (target.size() * ratio).toSize();
    if (device == FPicture.size()) {
        painter.drawImage(target, FPicture);
        return;
    }
    if (FScaled.isNull() || FScaledKey != FPicture.cacheKey() || FScaledRatio != ratio
        || FScaled.size() != device) {
        // Drawn the way a paint would draw it, once, into a picture that
        // later paints copy pixel for pixel.
        FScaled = QImage(); // the old copy goes before the new one is made
        FScaled = QImage(device, QImage::Format_ARGB32_Premultiplied);
        FScaled.fill(Qt::transparent);
        QPainter scaler(&FScaled);
        scaler.setRenderHint(QPainter::SmoothPixmapTransform);
        scaler.drawImage(QRectF(QPointF(0, 0), QSizeF(device)), FPicture);
        scaler.end();
        FScaled.setDevicePixelRatio(ratio);
        FScaledKey = FPicture.cacheKey();
        FScaledRatio = ratio;
    }
    painter.drawImage(target, FScaled);
}

void CXImgView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (event->size() != event->oldSize())
        emit Resized();
}

void CXImgView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // An animation waits while the control is not shown.
    if (FReader && !FFrameTimer.isActive())
        FFrameTimer.start(0);
}

void CXImgView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    FFrameTimer.stop();
}

// ---------------------------------------------------------------------------
// Animated GIFs: one frame decoded at a time, from the file, each shown for
// its own delay.

bool CXImgView::PlayAnimation(const QString &path)
{
    StopAnimation();
    if (QFileInfo(path).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) != 0)
        return false;
    FAnimationPath = path;
    if (!OpenAnimation() || FReader->imageCount() < 2) {
        StopAnimation();
        return false;
    }
    // Qt counts the repeats after the first play; -1 repeats forever.
    FLoopsLeft = FReader->loopCount();
    FFrame = -1;
    NextFrame();
    return FReader != nullptr;
}

bool CXImgView::OpenAnimation()
{
    FReader = std::make_unique<QImageReader>(FAnimationPath, "gif");
    FReader->setDecideFormatFromContent(false);
    FReader->setAutoDetectImageFormat(false);
    const QSize declared = FReader->size();
    if (!FReader->canRead() || !declared.isValid()
        || qint64(declared.width()) * declared.height() > Picture::kMaxPixels) {
        FReader.reset();
        return false;
    }
    return true;
}

void CXImgView::NextFrame()
{
    if (!FReader)
        return;
    if (!FReader->canRead()) {
        // The end of one play: again from the first frame, while loops last.
        if (FLoopsLeft == 0 || !OpenAnimation()) {
            FReader.reset();
            return;
        }
        if (FLoopsLeft > 0)
            --FLoopsLeft;
        FFrame = -1;
    }
    const QImage frame = FReader->read();
    if (frame.isNull()) {
        // A damaged frame ends the animation on the last good one.
        FReader.reset();
        return;
    }
    ++FFrame;
    FPicture = frame;
    update();
    if (isVisible())
        FFrameTimer.start(FrameDelay(FReader->nextImageDelay()));
}

void CXImgView::StopAnimation()
{
    FFrameTimer.stop();
    FReader.reset();
    FAnimationPath.clear();
    FFrame = 0;
}
