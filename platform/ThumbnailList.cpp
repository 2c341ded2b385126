/*
 * A vertically scrolling area whose column count follows the viewport width divided by the cell
 * size. Changing the size or resizing the widget both reach Relayout, which sets the scroll page
 * step and asks for a repaint. A left double-click emits DblClick.
 */
#include "platform/ThumbnailList.h"

#include <QMouseEvent>
#include <QScrollBar>

TThumbnailList::TThumbnailList(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setFixedWidth(kScrollBarWidth);
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: black; width: 16px; margin: 0; border: none; }"
        "QScrollBar::handle:vertical { background: #505050; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: black; }"));
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(palette);
}

void TThumbnailList::SetThumbnailSize(int size)
{
    // A size below 1 is refused, so Columns never divides by zero; an equal size skips a needless
    // relayout.
    if (size < 1 || size == FThumbnailSize)
        return;
    FThumbnailSize = size;
    Relayout();
}

int TThumbnailList::Columns() const
{
    // Integer division: a 350 px viewport at size 100 gives 3 columns, and a viewport narrower
    // than one cell still gives 1.
    return qMax(1, viewport()->width() / FThumbnailSize);
}

void TThumbnailList::Relayout()
{
    // One page of scrolling is one viewport height; the scroll range is not set here.
    verticalScrollBar()->setPageStep(viewport()->height());
    viewport()->update();
}

void TThumbnailList::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit DblClick();
    // The signal comes first, then the base class still gets the event.
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void TThumbnailList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Runs after the base handler on every resize, so the page step follows the new height.
    Relayout();
}
