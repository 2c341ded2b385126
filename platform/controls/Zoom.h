// A live screen magnifier: it shows, enlarged, the part of the screen around
// the mouse pointer and follows the pointer.
//
// What it costs: it reads only the small rectangle it shows, never the whole
// screen, and only when there is something new to show. A 100 ms timer looks
// at the pointer; it captures again only when the pointer has moved since the
// last capture, and a change of ZoomLevel or of the magnifier's size captures
// at once. While the pointer rests nothing is captured. While the magnifier
// is hidden its timer stops.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <functional>

class QScreen;

// ZoomLevel for a ZoomPercentage: the whole part of (100 / P) x 100, worked
// out in floating point (250 gives 40, 333 gives 30). P = 0 gives 0, which
// the magnifier ignores like any level below 1.
int ZoomLevelForPercentage(int percentage);

// What the magnifier shows and where it reads it, for one pointer position.
struct TZoomFrame {
    // The rectangle of the screen shown: centred on the pointer, with half
    // sizes (client width / 2) x ZoomLevel / 100 and likewise the height in
    // whole numbers, shifted to lie within the screen (and no larger than it).
    QRect Source;
    // Source, painted at exactly 100 / ZoomLevel times, seldom fills the
    // client area to the last pixel because the half sizes are rounded down.
    // Capture is the rectangle actually read: Source with the few pixels
    // around it that fill the rest, within the screen.
    QRect Capture;
    // Where Capture is drawn in the client area, which it covers (it may
    // overhang it by up to one magnified pixel). At a whole magnification its
    // left and top are whole numbers, so every screen pixel becomes a square
    // block of the same size.
    QRectF Target;
};

// The frame for a pointer, a client size, a ZoomLevel (>= 1) and the
// geometry of the screen that holds the pointer. An empty client area or
// screen gives an empty frame.
TZoomFrame ZoomFrameFor(QPoint pointer, QSize client, int zoomLevel, const QRect &screen);

class TJvZoom : public QWidget
{
    Q_OBJECT

public:
    explicit TJvZoom(QWidget *parent = nullptr);

    // Percent of the client size that is read: 40 reads a rectangle 40 % of
    // the magnifier's size and shows it 2.5 times enlarged. Values below 1,
    // or equal to the current one, are ignored.
    int ZoomLevel() const { return FZoomLevel; }
    void SetZoomLevel(int value);
    // The magnification in percent. Setting P other than 0 sets ZoomLevel to
    // ZoomLevelForPercentage(P); 0 is ignored. Reads back 10000 / ZoomLevel.
    int ZoomPercentage() const;
    void SetZoomPercentage(int value);

    // Active from creation. Inactive, it keeps showing its last picture and
    // captures nothing.
    bool Active() const { return FActive; }
    void SetActive(bool value);
    // Milliseconds between two looks at the pointer (100).
    int Delay() const { return FTimer.interval(); }
    void SetDelay(int ms);

    // Captures and repaints now, wherever the pointer is.
    void Capture();

    // Captures so far: screen reads, not timer ticks.
    int CaptureCount() const { return FCaptureCount; }
    // What the last capture read and where it is drawn.
    const TZoomFrame &Frame() const { return FFrame; }
    // Whether this session can read the screen (X11). Elsewhere the
    // magnifier shows an even grey.
    static bool CanCaptureScreen();
    // The grey shown where nothing could be read.
    static QColor EmptyColor();

    // How a rectangle of the screen (global coordinates, within the screen)
    // is read: a null image when it cannot be. Tests put a picture of their
    // own in place of the screen; an empty function restores the default.
    using TScreenGrab = std::function<QImage(QScreen *screen, const QRect &rect)>;
    static void SetScreenGrab(TScreenGrab grab);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool Watching() const;
    void UpdateTimer();
    void Tick();
    void CaptureSoon();
    void CaptureAt(QPoint pointer);

    int FZoomLevel = 100;
    bool FActive = true;
    bool FDirty = true;  // ZoomLevel or size changed since the last capture
    QPoint FLastPointer; // where the pointer was at the last capture
    int FCaptureCount = 0;
    TZoomFrame FFrame;
    QImage FPicture; // Capture's pixels; null: nothing read
    QTimer FTimer;
    QTimer FSoon; // runs a capture once control is back in the event loop
};
