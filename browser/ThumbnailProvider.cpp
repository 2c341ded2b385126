/*
 * Serves thumbnail pictures per list index from the shared decode pool under two tags: one for the
 * loader's requests and one for cells asked for from paint or near the screen, so either group can
 * be cancelled on its own. Each item holds a path, its pixels, its pending ticket and a state.
 * OnDecoded stores arrived pixels, adds their size to FHeldBytes and their index to FHeld, then
 * Evict releases the pixels farthest from the visible range until the budget holds, marking those
 * items psDropped. Viewing records the visible range and scroll direction and asks for the cells
 * near it. Clear must run before a new folder's items are placed.
 */
#include "browser/ThumbnailProvider.h"

#include "platform/picture/DecodePool.h"
#include "platform/picture/ThumbnailCache.h"

#include <algorithm>

// Two fresh tags keep load and screen requests apart in the pool.
TThumbnailProvider::TThumbnailProvider(TDecodePool &pool, qint64 budgetBytes)
    : FPool(pool), FBudget(budgetBytes), FLoadTag(pool.NewTag()), FViewTag(pool.NewTag())
{
    connect(&FPool, &TDecodePool::Decoded, this,
            [this](quint64 tag, quint64 ticket, const QString &, const QImage &image, bool ok, const QString &) {
                if (tag == FLoadTag || tag == FViewTag)
                    OnDecoded(tag, ticket, image, ok);
            });
}

TThumbnailProvider::~TThumbnailProvider()
{
    FPool.Cancel(FLoadTag);
    FPool.Cancel(FViewTag);
    // Detaching from the list keeps it from asking a destroyed provider for pictures.
    if (FList)
        FList->SetPictures(nullptr);
}

void TThumbnailProvider::Attach(TThumbnailList *list)
{
    if (FList == list)
        return;
    // The previous list is detached before the new one takes this provider as its picture source.
    if (FList)
        FList->SetPictures(nullptr);
    FList = list;
    if (FList)
        FList->SetPictures(this);
}

void TThumbnailProvider::Clear(QSize bound)
{
    FPool.Cancel(FLoadTag);
    FPool.Cancel(FViewTag);
    FTickets.clear();
    FItems.clear();
    FHeld.clear();
    FHeldBytes = 0;
    FBound = bound;
    FFirst = 0;
    // FLast below FFirst means nothing is on screen, which Distance and Evict both rely on.
    FLast = -1;
    FDirection = 1;
}

void TThumbnailProvider::Place(int index, const QString &path)
{
    if (index < 0)
        return;
    if (index >= Count())
        FItems.resize(size_t(index) + 1);
    // Placing the same path again keeps the item's state, ticket and pixels.
    if (FItems[size_t(index)].Path == path)
        return;
    // Forget runs first so a pending report is ignored and the old pixels leave the byte count.
    Forget(index);
    FItems[size_t(index)] = TItem{path, {}, 0, psNone};
}

void TThumbnailProvider::Truncate(int count)
{
    // A negative count is treated as zero; every item past count is forgotten before the vector
    // shrinks.
    for (int i = std::max(0, count); i < Count(); ++i)
        Forget(i);
    if (count < Count())
        FItems.resize(size_t(std::max(0, count)));
}

void TThumbnailProvider::Forget(int index)
{
    TItem &item = FItems[size_t(index)];
    // With its ticket gone from FTickets, OnDecoded finds nothing and drops the report.
    if (item.Ticket)
        FTickets.remove(item.Ticket); // its report, if it comes, is ignored
    item.Ticket = 0;
    Release(index);
}

void TThumbnailProvider::Release(int index)
{
    TItem &item = FItems[size_t(index)];
    // FHeldBytes is the sum of the held pixels' sizes, and FHeld is the sorted set of their
    // indexes.
    if (!item.Pixels.isNull()) {
        FHeldBytes -= item.Pixels.sizeInBytes();
        item.Pixels = QImage();
        FHeld.erase(index);
    }
}

TThumbnailProvider::TState TThumbnailProvider::State(int index) const
{
    return index >= 0 && index < Count() ? FItems[size_t(index)].State : psNone;
}

bool TThumbnailProvider::Done(int index) const
{
    const TState state = State(index);
    // psDropped counts as done because the picture did arrive before the budget released it.
    return state == psHeld || state == psDropped || state == psFailed;
}

void TThumbnailProvider::Request(int index, bool urgent, quint64 tag)
{
    if (index < 0 || index >= Count())
        return;
    TItem &item = FItems[size_t(index)];
    // Only psNone and psDropped items are submitted, and never one without a path.
    if (item.State == psHeld || item.State == psAsked || item.State == psFailed || item.Path.isEmpty())
        return;
    item.Ticket = FPool.Submit(tag, item.Path, FBound, urgent, &TThumbnailCache::DecodeThumbnail);
    item.State = psAsked;
    FTickets.insert(item.Ticket, index);
}

void TThumbnailProvider::RequestForLoad(int index, bool urgent)
{
    // A load needs each picture once: one dropped for the budget (past it,
    // the newest arrival with nothing on screen) has been done.
    if (Done(index))
        return;
    Request(index, urgent, FLoadTag);
}

void TThumbnailProvider::CancelLoad()
{
    // Only queued load requests go back to psNone; a running decode keeps its ticket and state.
    for (quint64 ticket : FPool.Cancel(FLoadTag)) {
        const auto it = FTickets.constFind(ticket);
        if (it == FTickets.cend())
            continue;
        TItem &item = FItems[size_t(it.value())];
        item.Ticket = 0;
        item.State = psNone;
        FTickets.erase(it);
    }
}

QImage TThumbnailProvider::Wanted(int index)
{
    if (index < 0 || index >= Count())
        return {};
    // Asked from paint: the cell is on screen, ahead of everything queued.
    Request(index, true, FViewTag);
    // This may be a null picture while the decode just asked for is still pending.
    return FItems[size_t(index)].Pixels;
}

QImage TThumbnailProvider::Held(int index) const
{
    return index >= 0 && index < Count() ? FItems[size_t(index)].Pixels : QImage();
}

void TThumbnailProvider::Viewing(int first, int last)
{
    if (first > last) {
        FFirst = 0;
        FLast = -1;
        return;
    }
    if (first == FFirst && last == FLast) {
        // A repaint of the same screen (a picture came): nothing to ask anew.
        Evict();
        return;
    }
    // Example: first moving from 10 to 20 sets direction 1; a change only to last keeps the old
    // direction.
    if (first != FFirst)
        FDirection = first > FFirst ? 1 : -1;
    FFirst = first;
    FLast = last;
    const int page = last - first + 1;

    // Screen requests for cells far from the screen now are dropped; those
    // still near are asked again below.
    const int keepFrom = first - 2 * page;
    const int keepTo = last + 2 * page;
    for (quint64 ticket : FPool.Cancel(FViewTag)) {
        const auto it = FTickets.constFind(ticket);
        if (it == FTickets.cend())
            continue;
        const int index = it.value();
        FTickets.erase(it);
        TItem &item = FItems[size_t(index)];
        item.Ticket = 0;
        item.State = psNone;
        if (index >= keepFrom && index <= keepTo)
            Request(index, index >= first && index <= last, FViewTag);
    }
    // The page ahead in the direction of travel, nearest first.
    for (int k = 1; k <= page; ++k)
        Request(FDirection > 0 ? last + k : first - k, false, FViewTag);
    Evict();
}

int TThumbnailProvider::Distance(int index) const
{
    // With nothing on screen, lower indexes count as nearer.
    if (FFirst > FLast)
        return index; // nothing on screen: the first cells matter most
    if (index < FFirst)
        return FFirst - index;
    if (index > FLast)
        return index - FLast;
    return 0;
}

// Drops the pixels farthest from the screen until the budget holds; cells on
// screen keep theirs.
void TThumbnailProvider::Evict()
{
    // FHeld is sorted, so its lowest and highest indexes are the only candidates for the farthest
    // cell. Example: holding {3, 15, 40} with 10 to 20 on screen, Distance gives 7 and 20, so 40
    // goes first. Once the farther end sits on screen, every held cell does, and the loop stops.
    while (FHeldBytes > FBudget && !FHeld.empty()) {
        const int low = *FHeld.begin();
        const int high = *FHeld.rbegin();
        const int victim = Distance(high) >= Distance(low) ? high : low;
        if (Distance(victim) == 0)
            break;
        Release(victim);
        FItems[size_t(victim)].State = psDropped;
    }
    // The peak is taken after eviction, so it never exceeds the budget except by pixels of cells
    // on screen.
    FPeakBytes = std::max(FPeakBytes, FHeldBytes);
}

void TThumbnailProvider::OnDecoded(quint64, quint64 ticket, const QImage &image, bool ok)
{
    const auto it = FTickets.constFind(ticket);
    if (it == FTickets.cend())
        return; // cleared or dropped meanwhile
    const int index = it.value();
    FTickets.erase(it);
    TItem &item = FItems[size_t(index)];
    // A report whose ticket is no longer the item's current one is ignored.
    if (item.Ticket != ticket)
        return;
    item.Ticket = 0;
    if (!ok) {
        item.State = psFailed;
        emit Arrived(index);
        return;
    }
    // Releasing first subtracts any earlier pixels so they are not counted twice.
    Release(index);
    item.Pixels = image;
    item.State = psHeld;
    FHeldBytes += image.sizeInBytes();
    FHeld.insert(index);
    // Evict may drop the picture that just arrived if it is the farthest one; it then ends as
    // psDropped while the list is still told it arrived.
    Evict();
    if (FList)
        FList->PictureArrived(index);
    emit Arrived(index);
}
