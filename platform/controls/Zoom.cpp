#include "platform/controls/Zoom.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <cmath>

int ZoomLevelForPercentage(int percentage)
{
    if (percentage == 0)
        return 0;
    // |result| <= 10000, so the conversion cannot overflow.
    return int(std::trunc((100.0 / percentage) * 100.0));
}

namespace {
struct TZoomAxis {
    qint64 SourceStart = 0, SourceLength = 0;
    qint64 CaptureStart = 0, CaptureLength = 0;
    double TargetStart = 0, TargetLength = 0;
};

// One axis of the frame: the pointer p, the client length c, the screen
// [s0, s0 + sl).
TZoomAxis AxisFor(qint64 p, qint64 c, qint64 level, qint64 s0, qint64 sl)
{
    TZoomAxis axis;
    // The shown rectangle: half sizes in whole numbers; a half size of 0
    // still shows the pixel under the pointer.
    const qint64 half = (c / 2) * level / 100;
    axis.SourceLength = qMin(qMax<qint64>(1, 2 * half), sl);
    axis.SourceStart = qBound(s0, p - half, s0 + sl - axis.SourceLength);

    // The part of the screen that fills the client area at 100 / level
    // times, or the whole screen when that part would be larger.
    const double view = qMin(double(c) * double(level) / 100.0, double(sl));
    const double scale = double(c) / view;
    // The shown rectangle in the middle of the client area, starting on a
    // whole client pixel; near the screen's edges the view moves inwards.
    const double margin = std::round((double(c) - double(axis.SourceLength) * scale) / 2.0);
    const double viewStart = qBound(double(s0), double(axis.SourceStart) - margin / scale, double(s0 + sl) - view);

    // Whole screen pixels that cover the view. The small tolerance keeps a
    // rounding error in the last bit from adding a pixel that is never seen.
    constexpr double kTolerance = 1e-6;
    axis.CaptureStart = qMax(s0, qint64(std::floor(viewStart + kTolerance)));
    const qint64 captureEnd = qMin(s0 + sl, qint64(std::ceil(viewStart + view - kTolerance)));
    axis.CaptureLength = qMax<qint64>(1, captureEnd - axis.CaptureStart);
    // At a whole magnification the start is a whole number but for the last
    // bits of the arithmetic: snap it, or the blocks come out uneven.
    axis.TargetStart = (double(axis.CaptureStart) - viewStart) * scale;
    if (std::abs(axis.TargetStart - std::round(axis.TargetStart)) < kTolerance)
        axis.TargetStart = std::round(axis.TargetStart);
    axis.TargetLength = double(axis.CaptureLength) * scale;
    return axis;
}
} // namespace

TZoomFrame ZoomFrameFor(QPoint pointer, QSize client, int zoomLevel, const QRect &screen)
{
    if (client.isEmpty() || screen.isEmpty() || zoomLevel < 1)
        return {};
    const TZoomAxis x = AxisFor(pointer.x(), client.width(), zoomLevel, screen.x(), screen.width());
    const TZoomAxis y = AxisFor(pointer.y(), client.height(), zoomLevel, screen.y(), screen.height());
    // Every start and length lies within the screen's own int rectangle.
    TZoomFrame frame;
    frame.Source = QRect(int(x.SourceStart), int(y.SourceStart), int(x.SourceLength), int(y.SourceLength));
    frame.Capture = QRect(int(x.CaptureStart), int(y.CaptureStart), int(x.CaptureLength), int(y.CaptureLength));
    frame.Target = QRectF(x.TargetStart, y.TargetStart, x.TargetLength, y.TargetLength);
    return frame;
}

// ------------------------------------------------------------------ TJvZoom

namespace {
TJvZoom::TScreenGrab &ScreenGrabOverride()
{
    static TJvZoom::TScreenGrab grab;
    return grab;
}

// Reads only the rectangle asked for. Qt takes it relative to the screen.
QImage GrabScreen(QScreen *screen, const QRect &rect)
{
    const QRect geometry = screen->geometry();
    return screen->grabWindow(0, rect.x() - geometry.x(), rect.y() - geometry.y(), rect.width(), rect.height())
        .toImage();
}
} // namespace

TJvZoom::TJvZoom(QWidget *parent) : QWidget(parent)
{
    // The whole client area is painted every time.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FTimer.setInterval(100);
    connect(&FTimer, &QTimer::timeout, this, &TJvZoom::Tick);
    FSoon.setSingleShot(true);
    FSoon.setInterval(0);
    connect(&FSoon, &QTimer::timeout, this, &TJvZoom::Tick);
}

bool TJvZoom::CanCaptureScreen()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QColor TJvZoom::EmptyColor()
{
    return QColor(0x80, 0x80, 0x80);
}

void TJvZoom::SetScreenGrab(TScreenGrab grab)
{
    ScreenGrabOverride() = std::move(grab);
}

void TJvZoom::SetZoomLevel(int value)
{
    if (value < 1 || value == FZoomLevel)
        return;
    FZoomLevel = value;
    CaptureSoon();
}

int TJvZoom::ZoomPercentage() const
{
    return 10000 / FZoomLevel;
}

void TJvZoom::SetZoomPercentage(int value)
{
    if (value == 0)
        return;
    SetZoomLevel(ZoomLevelForPercentage(value));
}

void TJvZoom::SetActive(bool value)
{
    if (value == FActive)
        return;
    FActive = value;
    UpdateTimer();
    if (FActive)
        CaptureSoon(); // the screen may have changed meanwhile
}

void TJvZoom::SetDelay(int ms)
{
    FTimer.setInterval(qMax(1, ms));
}

void TJvZoom::CaptureSoon()
{
    FDirty = true;
    FSoon.start();
}

bool TJvZoom::Watching() const
{
    // Nothing to look at while nobody can see the picture.
    return FActive && isVisible() && !window()->isMinimized();
}

void TJvZoom::UpdateTimer()
{
    if (!Watching())
        FTimer.stop();
    else if (!FTimer.isActive())
        FTimer.start();
}

void TJvZoom::Tick()
{
    if (!Watching())
        return;
    const QPoint pointer = QCursor::pos();
    if (FDirty || pointer != FLastPointer)
        CaptureAt(pointer);
}

void TJvZoom::Capture()
{
    CaptureAt(QCursor::pos());
    repaint();
}

void TJvZoom::CaptureAt(QPoint pointer)
{
    FDirty = false;
    FLastPointer = pointer;

    QScreen *screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    FFrame = screen ? ZoomFrameFor(pointer, size(), FZoomLevel, screen->geometry()) : TZoomFrame();
    FPicture = QImage();
    const TScreenGrab &grab = ScreenGrabOverride();
    if (screen && !FFrame.Capture.isEmpty() && (grab || CanCaptureScreen())) {
        FPicture = grab ? grab(screen, FFrame.Capture) : GrabScreen(screen, FFrame.Capture);
        ++FCaptureCount;
    }
    update();
}

QSize TJvZoom::sizeHint() const
{
    return QSize(100, 100);
}

void TJvZoom::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    // The picture covers the client area but for rounding in the last bits.
    const QRectF covered = FFrame.Target.adjusted(-0.01, -0.01, 0.01, 0.01);
    if (FPicture.isNull() || !covered.contains(QRectF(rect())))
        painter.fillRect(rect(), EmptyColor());
    if (FPicture.isNull())
        return;
    // Nearest pixel, no smoothing: a one-pixel line stays sharp, and at a
    // whole magnification every screen pixel becomes an even square block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(FFrame.Target, FPicture);
}

void TJvZoom::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    CaptureSoon();
}

void TJvZoom::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    UpdateTimer();
    CaptureSoon();
}

void TJvZoom::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    UpdateTimer();
}
