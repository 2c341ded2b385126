// A window outline from a mask picture: every pixel of the mask colour lies
// outside, every other pixel inside. Applied to a top-level window with
// QWidget::setMask; on X11 that is the window's bounding shape, so the
// window is see-through outside the outline and clicks there go to the
// window behind.
#pragma once

#include <QColor>
#include <QObject>
#include <QRect>
#include <QRegion>
#include <QString>

class QImage;
class QWidget;

class TAdvShaper : public QObject
{
    Q_OBJECT

public:
    // Shapes the owner's top-level window.
    explicit TAdvShaper(QWidget *owner);

    QString Mask() const { return FMask; }
    void SetMask(const QString &path) { FMask = path; }
    QColor MaskColor() const { return FMaskColor; }
    void SetMaskColor(const QColor &color) { FMaskColor = color; }
    // The area of the window the shaper covers, in the window's coordinates;
    // the mask's top-left pixel is the rectangle's top-left corner.
    QRect Bounds() const { return FBounds; }
    void SetBounds(const QRect &bounds) { FBounds = bounds; }

    // The outline within Bounds. Empty when the mask cannot be read or lies
    // wholly outside.
    QRegion Outline() const;

    // Sets the window's outline. Without an outline (unreadable mask) the
    // window is left rectangular and false is returned.
    bool Apply();

    // The outline of the mask at path, computed once per process for each
    // path and colour and kept; an unreadable mask gives an empty region.
    static QRegion MaskOutline(const QString &path, const QColor &color);
    // The pixels of image that are not color (alpha ignored), as
    // rectangles: horizontal runs, with equal runs on consecutive rows
    // joined into one taller rectangle.
    static QRegion ScanImage(const QImage &image, const QColor &color);
    // How many mask pictures have been scanned so far in this process.
    static int ScanCount();

private:
    QWidget *FOwner;
    QString FMask;
    QColor FMaskColor = Qt::yellow;
    QRect FBounds;
};
