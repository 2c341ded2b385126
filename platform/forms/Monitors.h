// Which display a window belongs to, for settings that record it.
#pragma once

#include <QList>
#include <QRect>

class QWidget;

// The index in monitors of the display nearest to the window: the one that
// holds most of its area; when it lies on none, the closest one (the first
// of equals wins). 0 when there are no displays.
int NearestMonitorIndex(const QRect &window, const QList<QRect> &monitors);

// The same for a shown window (frame included), counted in the desktop's
// list of displays (QGuiApplication::screens()).
int MonitorNumOf(const QWidget &window);
