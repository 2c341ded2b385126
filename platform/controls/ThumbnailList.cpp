/*
 * Draws the thumbnail grid in a scroll area and gets pictures from three places: an item's own
 * picture, a TThumbnailPictures provider, or background decodes on a TDecodePool. Items and
 * pictures report changes to the list through their FList pointers, and the list repaints only the
 * cells in view. Painting collects the cells that lack a picture. After drawing, it either asks
 * the provider or submits decode tickets, tracked in FTickets under the list's tag, and OnDecoded
 * maps each result back to its item. Relayouts and scrolls cancel the tag's queue, so only cells
 * still on screen ask again. Scaled pixmaps are cached per item index, costed in KiB.
 */
#include "platform/controls/ThumbnailList.h"

#include "platform/picture/DecodePool.h"
#include "platform/picture/ThumbnailCache.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
// Blank space around the picture and the caption, inside the cell.
constexpr int kMargin = 4;
// Between the picture box and the caption.
constexpr int kCaptionGap = 2;
// Scaled pictures kept for repaints, in KiB.
constexpr int kScaledCacheKiB = 32 * 1024;

// The bound used by a picture that belongs to no list: kMaxThumbnailSize square, without any
// device pixel ratio.
QSize DefaultBound()
{
    return QSize(TThumbnailList::kMaxThumbnailSize, TThumbnailList::kMaxThumbnailSize);
}
} // namespace

// ------------------------------------------------------------ TThumbnailPicture

void TThumbnailPicture::LoadFromFile(const QString &path)
{
    const QSize bound = FList ? FList->PictureBound() : DefaultBound();
    try {
        FImage = Picture::DecodePictureFile(path, bound);
    } catch (...) {
        // Unreadable or not a picture: the cell shows its caption alone.
        FImage = QImage();
    }
    // Repaints the item's cell through the list, if the picture is attached to one.
    Changed();
}

void TThumbnailPicture::Assign(const QImage &image)
{
    const QSize bound = FList ? FList->PictureBound() : DefaultBound();
    // When FitSize returns the image's own size, the image is stored as given and no rescale is
    // done.
    const QSize fit = Picture::FitSize(image.size(), bound);
    if (fit != image.size())
        FImage = image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else
        FImage = image;
    Changed();
}

void TThumbnailPicture::Changed()
{
    // A picture not yet wired to an item by TThumbnails::Add tells no one.
    if (FList && FItem)
        FList->PictureChanged(FItem);
}

// ------------------------------------------------------------------ TThumbnail

bool TThumbnail::Selected() const
{
    // Selection lives only in the list, as one index, so an item outside a list is never selected.
    return FList && FList->FSelected == FIndex;
}

void TThumbnail::SetSelected(bool value)
{
    if (!FList)
        return;
    // Clearing deselects only when this item is the selected one, so unselecting another item
    // keeps the current selection.
    if (value)
        FList->SetSelectedIndex(FIndex);
    else if (Selected())
        FList->SetSelectedIndex(-1);
}

// ----------------------------------------------------------------- TThumbnails

void TThumbnails::Clear()
{
    // The list is told first, so it cancels its pending decodes and drops its index-keyed scaled
    // copies along with the items.
    if (FList)
        FList->ItemsCleared();
    FItems.clear();
}

TThumbnail *TThumbnails::Add()
{
    auto item = std::make_unique<TThumbnail>();
    item->FList = FList;
    // The index is the item's position in FItems. Items are only appended, so it stays valid until
    // Clear.
    item->FIndex = Count();
    item->Picture.FList = FList;
    // The back pointer lets Changed tell the list which cell to repaint.
    item->Picture.FItem = item.get();
    FItems.push_back(std::move(item));
    TThumbnail *added = FItems.back().get();
    if (FList)
        FList->ItemAdded(added);
    return added;
}

// -------------------------------------------------------------- TThumbnailList

TThumbnailList::TThumbnailList(QWidget *parent) : QAbstractScrollArea(parent), FScaled(kScaledCacheKiB)
{
    // Items added later copy this pointer in Add, which wires them to the list.
    Thumbnails.FList = this;
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An always-on bar keeps the viewport width, and so Columns(), independent of the number of
    // rows.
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

    // Each list takes its own tag on the pool in ConnectPool, so its cancellations and results
    // stay apart from other users of the same pool.
    FPool = &TDecodePool::Shared();
    ConnectPool();
    UpdateScrollRange();
}

TThumbnailList::~TThumbnailList()
{
    // Results of decodes already running die with the connection.
    if (FPool)
        FPool->Cancel(FTag);
}

void TThumbnailList::ConnectPool()
{
    // A fresh tag on every connect makes results still carrying an earlier tag fail the check in
    // the lambda.
    FTag = FPool->NewTag();
    // Delivered queued: the pool emits from its workers.
    FPoolConnection = connect(FPool.data(), &TDecodePool::Decoded, this,
                              [this](quint64 tag, quint64 ticket, const QString &path, const QImage &image,
                                     bool ok, const QString &) {
                                  // The pool's signal reaches every connected list, and the tag
                                  // filters out results meant for others.
                                  if (tag == FTag)
                                      OnDecoded(tag, ticket, path, image, ok);
                              });
}

void TThumbnailList::SetDecodePool(TDecodePool *pool)
{
    // A null pool means back to the shared one. Passing the current pool returns early and keeps
    // the requests in flight.
    if (!pool)
        pool = &TDecodePool::Shared();
    if (pool == FPool)
        return;
    if (FPool) {
        FPool->Cancel(FTag);
        disconnect(FPoolConnection);
    }
    // What the old pool still owes never arrives: ask again on the new one.
    ForgetRequests();
    FPool = pool;
    ConnectPool();
    // The repaint lets visible cells submit again on the new pool.
    viewport()->update();
}

void TThumbnailList::SetPictures(TThumbnailPictures *pictures)
{
    if (pictures == FPictures)
        return;
    FPictures = pictures;
    // Cached copies may have been scaled from the old source's pictures, so all of them go.
    FScaled.clear();
    viewport()->update();
}

void TThumbnailList::PictureArrived(int index)
{
    // Indices at or past FShownCount have no cell yet, for instance while updating, so there is
    // nothing to repaint.
    if (index < 0 || index >= FShownCount)
        return;
    FScaled.remove(index);
    const QRect cell = CellRect(index);
    if (cell.intersects(viewport()->rect()))
        viewport()->update(cell);
}

QImage TThumbnailList::CurrentPicture(int index) const
{
    if (index < 0 || index >= Thumbnails.Count())
        return {};
    const QImage &own = Thumbnails[index]->Picture.Graphic();
    // An item's own picture wins. With no source, a null own picture is returned as it is.
    if (!own.isNull() || !FPictures)
        return own;
    return FPictures->Held(index);
}

void TThumbnailList::ForgetRequests()
{
    // Each requested item goes back to state 0 (not asked), so its next paint submits it again.
    for (auto it = FTickets.cbegin(); it != FTickets.cend(); ++it) {
        TThumbnail *item = Thumbnails[it.value()];
        item->FLoadState = 0;
        item->FTicket = 0;
    }
    FTickets.clear();
}

void TThumbnailList::BeginUpdate()
{
    ++FUpdateCount;
}

void TThumbnailList::EndUpdate()
{
    // An unbalanced EndUpdate at 0 is ignored. Only the call that brings the count back to 0 takes
    // in the items added meanwhile and lays out.
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    FShownCount = Thumbnails.Count();
    Relayout();
}

void TThumbnailList::ItemAdded(TThumbnail *item)
{
    // FShownCount stays frozen while updating, so the new item gets no cell and is not painted.
    if (FUpdateCount > 0)
        return;
    FShownCount = Thumbnails.Count();
    UpdateScrollRange();
    // Only a cell that touches the viewport is repainted. An item below the visible rows only
    // grows the scroll range.
    const QRect cell = CellRect(item->FIndex);
    if (cell.intersects(viewport()->rect()))
        viewport()->update(cell);
}

void TThumbnailList::ItemsCleared()
{
    // Results already on their way find no ticket after FTickets is cleared, and OnDecoded drops
    // them.
    if (FPool)
        FPool->Cancel(FTag);
    FTickets.clear();
    FScaled.clear();
    FSelected = -1;
    FShownCount = 0;
    UpdateScrollRange();
    viewport()->update();
}

void TThumbnailList::PictureChanged(TThumbnail *item)
{
    FScaled.remove(item->FIndex);
    // The cached copy is dropped even for an item not yet shown, so a stale copy never appears
    // later.
    if (item->FIndex >= FShownCount)
        return;
    const QRect cell = CellRect(item->FIndex);
    if (cell.intersects(viewport()->rect()))
        viewport()->update(cell);
}

void TThumbnailList::SetThumbnailSize(int size)
{
    // Sizes below 1 are ignored because Columns, CellRect and ItemAt divide by FThumbnailSize.
    if (size < 1 || size == FThumbnailSize)
        return;
    FThumbnailSize = size;
    FScaled.clear();
    Relayout();
}

int TThumbnailList::Columns() const
{
    // Example: a width of 450 at size 100 gives 4 columns. A width of 80 still gives 1.
    return qMax(1, viewport()->width() / FThumbnailSize);
}

void TThumbnailList::SetSelectedIndex(int index)
{
    FSelected = index >= 0 && index < Thumbnails.Count() ? index : -1;
}

QSize TThumbnailList::PictureBound() const
{
    // Example: a device pixel ratio of 2 gives a 500 by 500 box.
    return DefaultBound() * devicePixelRatioF();
}

QRect TThumbnailList::CellRect(int index) const
{
    if (index < 0)
        return QRect();
    const int columns = Columns();
    const int size = FThumbnailSize;
    // Example: 4 columns, size 100, index 9, scrolled to 150: column 1, row 2, so the cell is
    // (100, 50, 100, 100).
    return QRect(index % columns * size, index / columns * size - verticalScrollBar()->value(), size, size);
}

int TThumbnailList::ItemAt(QPoint viewportPos) const
{
    // Negative positions are rejected first because integer division truncates toward zero: x =
    // -50 would otherwise fall in column 0.
    if (viewportPos.x() < 0 || viewportPos.y() < 0)
        return -1;
    const int columns = Columns();
    const int column = viewportPos.x() / FThumbnailSize;
    // The strip right of the last whole column belongs to no item.
    if (column >= columns)
        return -1;
    const int row = (viewportPos.y() + verticalScrollBar()->value()) / FThumbnailSize;
    // The product is 64-bit so it cannot overflow before it is compared with FShownCount.
    const qint64 index = qint64(row) * columns + column;
    return index < FShownCount ? int(index) : -1;
}

std::pair<int, int> TThumbnailList::VisibleRange() const
{
    const int height = viewport()->height();
    if (FShownCount == 0 || height <= 0)
        return {0, -1};
    const int columns = Columns();
    const int top = verticalScrollBar()->value();
    const qint64 first = qint64(top / FThumbnailSize) * columns;
    // Example: size 100, 4 columns, scrolled to 150, height 300. The first index is 1*4 = 4. The
    // bottom pixel 449 is in row 4, so last = (4+1)*4-1 = 19, then capped at FShownCount-1.
    const qint64 last = qint64((top + height - 1) / FThumbnailSize + 1) * columns - 1;
    // A scroll position past the content gives the empty range {0, -1}.
    if (first >= FShownCount)
        return {0, -1};
    return {int(first), int(qMin<qint64>(last, FShownCount - 1))};
}

void TThumbnailList::UpdateScrollRange()
{
    const int height = viewport()->height();
    const int columns = Columns();
    // Rows round up. Example: 10 items in 4 columns make 3 rows.
    const qint64 rows = (qint64(FShownCount) + columns - 1) / columns;
    const qint64 content = rows * FThumbnailSize;
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(qMax(1, height));
    bar->setSingleStep(qMax(1, FThumbnailSize / 4));
    // The maximum is the content height less the viewport height: 0 when everything fits, capped
    // at INT_MAX for very tall content.
    bar->setRange(0, int(qBound(qint64(0), content - height, qint64(INT_MAX))));
}

void TThumbnailList::Relayout()
{
    QScrollBar *bar = verticalScrollBar();
    const int columns = Columns();
    // Keep the item at the top in view when the size or the columns change.
    int value = bar->value();
    if (FLaidSize > 0 && (FLaidSize != FThumbnailSize || FLaidColumns != columns)) {
        const qint64 first = qint64(value / FLaidSize) * FLaidColumns;
        const int within = value % FLaidSize * FThumbnailSize / FLaidSize;
        // Example: laid out at size 100 in 4 columns and scrolled to 250, the top item is 8, 50 px
        // into its row. At size 200 in 2 columns, within = 100 and the value becomes 8/2*200+100 =
        // 900. FLaidSize 0 skips this on the first layout.
        value = int(qMin<qint64>(first / columns * FThumbnailSize + within, INT_MAX));
    }
    FLaidSize = FThumbnailSize;
    FLaidColumns = columns;
    // The range is updated before setValue, so the kept value is not clamped to the old range.
    UpdateScrollRange();
    bar->setValue(value);
    // Cells have moved, so queued decodes for cells now out of view are cancelled.
    DropHiddenRequests();
    viewport()->update();
}

void TThumbnailList::DropHiddenRequests()
{
    if (FTickets.isEmpty() || !FPool)
        return;
    // The pool drops a tag's whole queue: cells still in view ask again when
    // they are painted.
    const auto [first, last] = VisibleRange();
    // Each cancelled ticket this list still tracks is forgotten and its item reset to not asked.
    // Tickets not in FTickets are skipped.
    for (quint64 ticket : FPool->Cancel(FTag)) {
        const auto found = FTickets.constFind(ticket);
        if (found == FTickets.cend())
            continue;
        const int index = found.value();
        FTickets.erase(found);
        TThumbnail *item = Thumbnails[index];
        item->FLoadState = 0;
        item->FTicket = 0;
        // Visible cells are repainted so that paintEvent submits them again.
        if (index >= first && index <= last)
            viewport()->update(CellRect(index));
    }
}

QPixmap TThumbnailList::ScaledPicture(int index, const QImage &image, QSize size, qreal ratio)
{
    // A kept copy is reused only at the same logical size and ratio. Moving to a screen with
    // another ratio rescales.
    if (const TScaled *kept = FScaled.object(index); kept && kept->Size == size && qFuzzyCompare(kept->Ratio, ratio))
        return kept->Pixmap;
    // Drawn in device pixels, so nothing is stretched again on a dense screen.
    const QSize device = (QSizeF(size) * ratio).toSize().expandedTo(QSize(1, 1));
    QPixmap pixmap = QPixmap::fromImage(
        device == image.size() ? image : image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    // Four bytes per pixel in KiB, plus one so no entry costs nothing. Example: 180x120 gives
    // 86400/1024 = 84, plus 1 = 85.
    const qint64 kib = qint64(device.width()) * device.height() * 4 / 1024 + 1;
    // The QCache owns the entry and evicts the least recently used ones beyond its 32 MiB budget.
    FScaled.insert(index, new TScaled{pixmap, size, ratio}, int(qMin<qint64>(kib, INT_MAX)));
    return pixmap;
}

void TThumbnailList::paintEvent(QPaintEvent *event)
{
    const QRect dirty = event->rect();
    QPainter painter(viewport());
    painter.fillRect(dirty, Qt::white);

    const auto [first, last] = VisibleRange();
    const int size = FThumbnailSize;
    const int inner = size - 2 * kMargin;
    const QFontMetrics metrics = fontMetrics();
    const int captionHeight = metrics.height();
    // Example: size 100 leaves inner 92. With a 16 px caption, the picture box is 92-16-2 = 74 px
    // high.
    const int boxHeight = inner - captionHeight - kCaptionGap;
    const qreal ratio = viewport()->devicePixelRatioF();
    painter.setFont(font());
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    std::vector<int> painted;
    std::vector<int> wanted;
    // With a size of 8 or less, inner is 0 or below and no cell is drawn.
    for (int i = first; i <= last && inner > 0; ++i) {
        const QRect cell = CellRect(i);
        if (!cell.intersects(dirty))
            continue;
        TThumbnail *item = Thumbnails[i];
        QImage image = item->Picture.Graphic();
        // Held asks nothing. The request for a missing picture is made through Wanted after
        // painting ends.
        if (image.isNull() && FPictures) {
            image = FPictures->Held(i);
            if (image.isNull())
                wanted.push_back(i);
        }
        if (!image.isNull() && boxHeight > 0) {
            const QRect box(cell.x() + kMargin, cell.y() + kMargin, inner, boxHeight);
            const QSize fit = Picture::FitSize(image.size(), box.size());
            const QPixmap pixmap = ScaledPicture(i, image, fit, ratio);
            painter.drawPixmap(box.x() + (box.width() - fit.width()) / 2,
                               box.y() + (box.height() - fit.height()) / 2, pixmap);
            painted.push_back(i);
        } else if (!FPictures && item->Source == tsFile && image.isNull() && item->FLoadState == 0
                   && !item->Filename.isEmpty()) {
            // Only items never asked (state 0) are queued, so files in flight (1) or already
            // tried, even failed (2), are not submitted again.
            wanted.push_back(i);
        }
        if (!item->Caption.isEmpty()) {
            // The caption sits on the cell's bottom edge, inside the margin.
            const QRect caption(cell.x() + kMargin, cell.bottom() + 1 - kMargin - captionHeight, inner, captionHeight);
            painter.drawText(caption, Qt::AlignCenter,
                             metrics.elidedText(item->Caption, Qt::ElideRight, caption.width()));
        }
    }
    // The painter is ended before asking, since a picture that comes at once only schedules
    // another update of its cell.
    painter.end();

    // Urgent requests go to the front of the queue: asked last to first, the
    // first visible cell is decoded first.
    if (FPictures) {
        for (auto it = wanted.rbegin(); it != wanted.rend(); ++it)
            if (!FPictures->Wanted(*it).isNull())
                viewport()->update(CellRect(*it)); // came at once
        // The provider hears of the visible range after every paint, even an empty one.
        FPictures->Viewing(first, last);
    } else if (FPool) {
        const QSize bound = PictureBound();
        for (auto it = wanted.rbegin(); it != wanted.rend(); ++it) {
            TThumbnail *item = Thumbnails[*it];
            // The ticket maps back to the item index in FTickets, and state 1 stops later paints
            // from resubmitting it.
            item->FTicket = FPool->Submit(FTag, item->Filename, bound, true, &TThumbnailCache::DecodeThumbnail);
            item->FLoadState = 1;
            FTickets.insert(item->FTicket, *it);
        }
    }
    for (int i : painted)
        emit PicturePainted(i);
}

void TThumbnailList::OnDecoded(quint64, quint64 ticket, const QString &, const QImage &image, bool ok)
{
    // A ticket missing from FTickets means the request was cleared or dropped after it was made.
    const auto found = FTickets.constFind(ticket);
    if (found == FTickets.cend())
        return; // cleared or dropped meanwhile
    const int index = found.value();
    FTickets.erase(found);
    if (index >= Thumbnails.Count())
        return;
    TThumbnail *item = Thumbnails[index];
    // An item whose current ticket differs holds a newer request, and this older result is
    // ignored.
    if (item->FTicket != ticket)
        return;
    item->FTicket = 0;
    // Done either way: a file that failed is not tried again.
    item->FLoadState = 2;
    // A picture set meanwhile is kept. Assign fits the image to the bound and repaints through
    // Changed and PictureChanged.
    if (ok && item->Picture.Empty())
        item->Picture.Assign(image);
}

void TThumbnailList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int index = ItemAt(event->position().toPoint());
        // A press on empty space clears the selection and emits no Click.
        SetSelectedIndex(index);
        event->accept();
        if (index >= 0)
            emit Click();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TThumbnailList::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        // A double click emits DblClick wherever it lands, even off any item.
        emit DblClick();
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void TThumbnailList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A width change can change Columns, so the layout and the kept top item are recomputed.
    Relayout();
}

void TThumbnailList::scrollContentsBy(int dx, int dy)
{
    // Only the newly exposed strip is repainted. Queued decodes for cells scrolled out of view are
    // then dropped.
    viewport()->scroll(dx, dy);
    DropHiddenRequests();
}
