/*
 * Decodes ahead on the shared pool for a thumbnail load. A window of image entries starts at the
 * loader's position, and finished pictures are kept by entry position until Take removes them.
 * Request submits each entry in the window that is neither out nor done. OnDecoded, fed by the
 * pool's Decoded signal, moves a ticket's entry from out to done. Cancel takes queued tickets out
 * of the out set, so a later Request submits them again. FTickets and FOut are keyed by index into
 * FImages, while FDone is keyed by folder position.
 */
#include "browser/ThumbnailPrefetch.h"

#include "platform/picture/DecodePool.h"

#include <algorithm>

TThumbnailPrefetch::TThumbnailPrefetch(TDecodePool &pool, std::vector<TEntry> images, QSize bound, int ahead)
    : FPool(pool), FImages(std::move(images)), FBound(bound), FAhead(std::max(0, ahead)), FTag(pool.NewTag())
{
    connect(&FPool, &TDecodePool::Decoded, this,
            [this](quint64 tag, quint64 ticket, const QString &path, const QImage &image, bool ok, const QString &) {
                OnDecoded(tag, ticket, path, image, ok);
            });
}

TThumbnailPrefetch::~TThumbnailPrefetch()
{
    FPool.Cancel(FTag);
}

void TThumbnailPrefetch::Request(int position, int ahead)
{
    // A negative ahead means the configured window, which the constructor clamps to zero or more.
    if (ahead < 0)
        ahead = FAhead;
    // Results for images the loader has passed are no longer wanted.
    for (auto it = FDone.begin(); it != FDone.end();)
        it = it.key() < position ? FDone.erase(it) : std::next(it);

    // The image at position, or the first image after it.
    const auto at = std::lower_bound(FImages.begin(), FImages.end(), position,
                                     [](const TEntry &e, int p) { return e.position < p; });
    // Example: with image positions {2, 5, 9, 12}, position 6 and ahead 2, lower_bound gives first
    // 2 (position 9) and last min(3, 4) = 3. Positions 9 and 12 are requested, and only 9 is
    // urgent.
    const int first = int(at - FImages.begin());
    const int last = std::min(int(FImages.size()) - 1, first + ahead);
    for (int i = first; i <= last; ++i) {
        if (FOut.contains(i) || FDone.contains(FImages[size_t(i)].position))
            continue;
        // The one the loader waits for goes ahead of everything queued.
        const quint64 ticket = FPool.Submit(FTag, FImages[size_t(i)].path, FBound, i == first);
        FTickets.insert(ticket, i);
        FOut.insert(i);
    }
}

QImage TThumbnailPrefetch::Take(int position)
{
    return FDone.take(position);
}

void TThumbnailPrefetch::Cancel()
{
    // Only the tickets the pool reports as cancelled are forgotten; a decode already running keeps
    // its ticket and still reaches OnDecoded.
    for (quint64 ticket : FPool.Cancel(FTag)) {
        const auto it = FTickets.constFind(ticket);
        if (it == FTickets.cend())
            continue;
        FOut.remove(it.value());
        FTickets.erase(it);
    }
}

void TThumbnailPrefetch::OnDecoded(quint64 tag, quint64 ticket, const QString &, const QImage &image, bool ok)
{
    // The pool is shared, so reports carrying another tag are ignored.
    if (tag != FTag)
        return;
    const auto it = FTickets.constFind(ticket);
    if (it == FTickets.cend())
        return;
    const int index = it.value();
    FTickets.erase(it);
    FOut.remove(index);
    // A failed decode is stored as a null picture, so Ready still turns true and Take returns
    // null.
    FDone.insert(FImages[size_t(index)].position, ok ? image : QImage());
}
