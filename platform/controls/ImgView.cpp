#include "platform/controls/ImgView.h"

#include "platform/picture/DecodePool.h"
#include "platform/picture/GifAnimation.h"
#include "platform/picture/Picture.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>
#include <mutex>

// What a decode on the pool hands back: the frame, or the end.
struct CXImgView::TFrameSlot
{
    std::mutex mutex;
    Picture::TGifFrame frame;
    bool ok = false;
};

CXImgView::CXImgView(QWidget *parent) : QWidget(parent)
{
    // Nothing of the control's own is painted under the picture.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    FFrameTimer.setSingleShot(true);
    FFrameTimer.setTimerType(Qt::PreciseTimer);
    connect(&FFrameTimer, &QTimer::timeout, this, [this] { ShowReadyFrame(); });
    FClock.start();
}

CXImgView::~CXImgView()
{
    StopAnimation();
}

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
    if (event->size() == event->oldSize())
        return;
    // An animation lays its coming frames at the new size; the frame shown
    // is scaled meanwhile.
    if (FAnimation)
        FAnimation->SetBound(DecodeBound());
    emit Resized();
}

void CXImgView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // An animation waits while the control is not shown.
    if (FAnimation && FFrameReady && !FFrameTimer.isActive())
        FFrameTimer.start(0);
}

void CXImgView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    FFrameTimer.stop();
}

// ---------------------------------------------------------------------------
// Animated GIFs: each frame decoded on the pool while the one before shows.

TDecodePool &CXImgView::Pool()
{
    return FPool ? *FPool : TDecodePool::Shared();
}

bool CXImgView::PlayAnimation(const QString &path)
{
    StopAnimation();
    if (QFileInfo(path).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) != 0)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > Picture::kMaxPixelBytes)
        return false;
    // The blocks are walked here, without decoding a pixel, to know whether
    // there is more than one frame; the bytes go to the decoding threads.
    QByteArray bytes = file.readAll();
    const Picture::TGifOutline outline = Picture::OutlineGif(bytes);
    if (!outline.valid || outline.frames < 2
        || qint64(outline.screen.width()) * outline.screen.height() > Picture::kMaxPixels)
        return false;
    try {
        FAnimation = std::make_shared<Picture::TGifAnimation>(std::move(bytes), DecodeBound(), path);
    } catch (const Exception &) {
        return false;
    }
    if (FPicture.isNull()) {
        // Nothing stands for the first frame yet: it comes first.
        FFrame = -1;
        FShownUntil = 0;
    } else {
        FFrame = 0;
        FShownUntil = FClock.elapsed() + FrameDelay(outline.firstDelayMs);
    }
    FTag = Pool().NewTag();
    connect(&Pool(), &TDecodePool::Ran, this, &CXImgView::FrameDecoded, Qt::UniqueConnection);
    DecodeNextFrame();
    return true;
}

void CXImgView::DecodeNextFrame()
{
    FSlot = std::make_shared<TFrameSlot>();
    // The first frame is laid on the canvas before the second, though the
    // picture shown already stands for it.
    const bool skipFirst = FFrame == 0;
    FTicket = Pool().Run(FTag, dcAnimation, [animation = FAnimation, slot = FSlot, skipFirst] {
        Picture::TGifFrame frame;
        bool ok = animation->Next(frame);
        if (ok && skipFirst && frame.index == 0)
            ok = animation->Next(frame);
        std::lock_guard lock(slot->mutex);
        slot->frame = std::move(frame);
        slot->ok = ok;
    });
}

void CXImgView::FrameDecoded(quint64 tag, quint64 ticket)
{
    if (!FAnimation || tag != FTag || ticket != FTicket)
        return;
    bool ok;
    {
        std::lock_guard lock(FSlot->mutex);
        ok = FSlot->ok;
    }
    if (!ok) {
        // The end, or a frame that cannot be decoded: the last good one stays.
        FAnimation.reset();
        FSlot.reset();
        return;
    }
    FFrameReady = true;
    if (isVisible())
        FFrameTimer.start(int(qMax<qint64>(0, FShownUntil - FClock.elapsed())));
}

void CXImgView::ShowReadyFrame()
{
    if (!FAnimation || !FFrameReady)
        return;
    Picture::TGifFrame frame;
    {
        std::lock_guard lock(FSlot->mutex);
        frame = std::move(FSlot->frame);
    }
    FFrameReady = false;
    FFrame = frame.index;
    FPicture = std::move(frame.image);
    FShownUntil = FClock.elapsed() + FrameDelay(frame.delayMs);
    update();
    DecodeNextFrame();
}

void CXImgView::StopAnimation()
{
    FFrameTimer.stop();
    if (FAnimation)
        Pool().Cancel(FTag); // a decode running ends unheard
    FAnimation.reset();
    FSlot.reset();
    FTicket = 0;
    FFrameReady = false;
    FFrame = 0;
}
