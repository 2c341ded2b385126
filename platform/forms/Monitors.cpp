/*
 * Picks the display a window belongs to. The first pass looks for the largest overlap between the
 * window's rectangle and each display's; only a window on no display falls through to the smallest
 * squared gap. MonitorNumOf collects the screens' geometries in QGuiApplication's order, so the
 * index it returns counts in that list.
 */
#include "platform/forms/Monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
// Squared distance between two rectangles that do not overlap (0 if they touch).
qint64 DistanceSquared(const QRect &a, const QRect &b)
{
    // Overlapping spans make both differences negative, so the gap is 0. For a running 0..99 and b
    // starting at 150, dx = 150 - 99 = 51. qint64 keeps the subtraction from overflowing.
    const qint64 dx = qMax<qint64>(0, qMax(qint64(b.left()) - a.right(), qint64(a.left()) - b.right()));
    const qint64 dy = qMax<qint64>(0, qMax(qint64(b.top()) - a.bottom(), qint64(a.top()) - b.bottom()));
    return dx * dx + dy * dy;
}
} // namespace

int NearestMonitorIndex(const QRect &window, const QList<QRect> &monitors)
{
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < monitors.size(); ++i) {
        const QRect common = window.intersected(monitors.at(i));
        // The product is taken in qint64 because the width times the height of two int sizes can
        // exceed int.
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        // With a strict comparison the first of equal overlaps wins, and a zero overlap is never
        // picked.
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (best >= 0)
        return best;

    // -1 means no distance yet. Control gets here only when no display overlaps, an empty list
    // included.
    qint64 bestDistance = -1;
    for (int i = 0; i < monitors.size(); ++i) {
        // normalized() gives a window with negative width or height left <= right before the gap
        // is measured.
        const qint64 distance = DistanceSquared(window.normalized(), monitors.at(i));
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    // With no displays, best is still -1 and 0 is returned.
    return qMax(0, best);
}

int MonitorNumOf(const QWidget &window)
{
    QList<QRect> monitors;
    for (const QScreen *screen : QGuiApplication::screens())
        monitors << screen->geometry();
    return NearestMonitorIndex(window.frameGeometry(), monitors);
}
