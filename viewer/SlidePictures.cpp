/*
 * Keeps the slide view's decoded pictures in FEntries, the current one first, each known by path,
 * bound and file stamp. Show and Get bring an entry to the front and either return it, wait
 * briefly for its pool decode, or decode it on the calling thread. Keep rebuilds the list in the
 * order the pictures are wanted, and the pool is asked for the missing ones on the next event-loop
 * turn. An entry dropped while its decode runs moves to FRunningAway, so a later request can take
 * up that decode instead of starting another. OnDecoded fills in entries, and the count limit and
 * TrimBytes hold the list under kMaxPictures and kMaxBytes.
 */
#include "viewer/SlidePictures.h"

#include "platform/picture/DecodePool.h"
#include "platform/picture/Picture.h"

#include <QFileInfo>

#include <algorithm>

TSlidePictures::TSlidePictures(TDecodePool &pool, QObject *parent) : QObject(parent), FPool(pool)
{
    connect(&FPool, &TDecodePool::Decoded, this,
            [this](quint64 tag, quint64 ticket, const QString &, const QImage &image, bool ok, const QString &error) {
                OnDecoded(tag, ticket, image, ok, error);
            });
    // A zero-interval single shot runs SubmitWaiting once control returns to the event loop, so
    // several Keep or Show calls in one handler submit only the entries still waiting at the end.
    FSubmitTimer.setSingleShot(true);
    FSubmitTimer.setInterval(0);
    connect(&FSubmitTimer, &QTimer::timeout, this, [this] { SubmitWaiting(); });
}

TSlidePictures::~TSlidePictures()
{
    // Both lists are walked, because entries running away still hold pool tickets.
    for (const std::vector<TEntry> *list : {&FEntries, &FRunningAway})
        for (const TEntry &entry : *list)
            if (entry.ticket)
                FPool.Cancel(entry.tag);
}

TSlidePictures::TStamp TSlidePictures::StampOf(const QString &path)
{
    const QFileInfo info(path); // links followed
    // A missing file gets the default stamp with size -1, which Keep uses to skip the path.
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified()};
}

std::vector<TSlidePictures::TEntry>::iterator TSlidePictures::Find(const QString &path, QSize bound,
                                                                   const TStamp &stamp)
{
    return std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry &entry) {
        return entry.path == path && entry.bound == bound && entry.stamp == stamp;
    });
}

void TSlidePictures::Drop(std::vector<TEntry>::iterator entry)
{
    if (entry->ticket) {
        const std::vector<quint64> dropped = FPool.Cancel(entry->tag);
        // Cancel returns the tickets it removed from the queue; a ticket not among them is already
        // decoding, so the entry is parked to let it finish.
        if (std::find(dropped.begin(), dropped.end(), entry->ticket) == dropped.end())
            FRunningAway.push_back(std::move(*entry)); // under way: let it end
    }
    FEntries.erase(entry);
}

void TSlidePictures::Finish(TEntry &entry, QImage image, QString error)
{
    entry.ticket = 0;
    entry.done = true;
    entry.image = std::move(image);
    // The error is kept only when there is no picture, so a done entry holds either an image or an
    // error.
    entry.error = entry.image.isNull() ? std::move(error) : QString();
}

// The entry's picture, now, on this thread: taken from the pool when asked
// of it (waited for when running), else decoded here.
void TSlidePictures::Decode(TEntry &entry)
{
    QImage image;
    QString error;
    if (entry.ticket) {
        if (!FPool.Take(entry.ticket, image, error) && error == QLatin1String("No such request"))
            entry.ticket = 0; // its report was on its way: nothing lost, decode it here
    }
    // A ticket still set with no image means Take failed for another reason; that pool error is
    // kept and no local decode is tried.
    if (!entry.ticket && image.isNull()) {
        try {
            image = Picture::DecodePictureFile(entry.path, entry.bound);
        } catch (const Exception &e) {
            error = e.Message();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    Finish(entry, std::move(image), std::move(error));
}

QImage TSlidePictures::Get(const QString &path, QSize bound)
{
    return Show(path, bound, QImage()).image;
}

TSlidePictures::TShown TSlidePictures::Show(const QString &path, QSize bound, const QImage &placeholder,
                                            int patienceMs)
{
    const TStamp stamp = StampOf(path);
    auto entry = Find(path, bound, stamp);
    if (entry == FEntries.end()) {
        // A new entry starts undecoded at class dcShown; a running-away entry with the same key
        // replaces it, carrying its ticket along.
        TEntry fresh{path, bound, stamp, 0, 0, false, dcShown, QImage(), QString()};
        const auto away = std::find_if(FRunningAway.begin(), FRunningAway.end(), [&](const TEntry &e) {
            return e.path == path && e.bound == bound && e.stamp == stamp;
        });
        if (away != FRunningAway.end()) {
            fresh = std::move(*away);
            FRunningAway.erase(away);
        }
        FEntries.insert(FEntries.begin(), std::move(fresh));
    } else {
        // Rotating moves the found entry to the front and keeps the order of the others.
        std::rotate(FEntries.begin(), entry, entry + 1);
    }
    entry = FEntries.begin();
    entry->decodeClass = dcShown;

    bool sharp = true;
    if (!entry->done) {
        // Waiting only happens on screen (patienceMs > 0) and only for a decode that has actually
        // started; a queued one would not finish within the wait.
        const bool endsSoon = entry->ticket && patienceMs > 0 && FPool.Running(entry->ticket)
                              && FPool.Wait(entry->ticket, patienceMs);
        // Without a placeholder this is Get: the picture is produced now, whatever it costs.
        if (placeholder.isNull() || endsSoon) {
            Decode(*entry);
        } else {
            sharp = false;
            if (entry->ticket)
                FPool.SetClass(entry->ticket, dcShown);
            else if (patienceMs > 0)
                Submit(*entry); // on screen: the user waits for it from now
            else
                ScheduleSubmit();
        }
    }
    // The oldest entries sit at the back; for example, with 5 held, a sixth inserted at the front
    // drops the fifth.
    while (int(FEntries.size()) > kMaxPictures)
        Drop(FEntries.end() - 1);
    TrimBytes(path);

    if (!sharp)
        return {placeholder, false};
    const TEntry &current = FEntries.front();
    // A failed decode stays cached, so every later Show of the same file raises the same error
    // without decoding again.
    if (current.image.isNull())
        throw EInvalidGraphic(current.error);
    return {current.image, true};
}

bool TSlidePictures::Failed(const QString &path, QSize bound, QString *error) const
{
    for (const TEntry &entry : FEntries)
        if (entry.path == path && entry.bound == bound && entry.done) {
            if (error)
                *error = entry.error;
            return entry.image.isNull();
        }
    return false;
}

void TSlidePictures::Keep(const QStringList &paths, QSize bound)
{
    std::vector<TEntry> kept;
    for (const QString &path : paths) {
        // Paths beyond kMaxPictures are ignored, so later neighbours are never held.
        if (int(kept.size()) == kMaxPictures)
            break;
        const TStamp stamp = StampOf(path);
        if (stamp.size < 0)
            continue; // gone: the slide view will not show it
        const auto duplicate = std::find_if(kept.begin(), kept.end(),
                                            [&](const TEntry &entry) { return entry.path == path; });
        if (duplicate != kept.end())
            continue;
        // The current picture, the next, then the others.
        const int decodeClass = kept.empty() ? dcShown : kept.size() == 1 ? dcNext : dcAhead;
        const auto same = [&](const TEntry &entry) {
            return entry.path == path && entry.bound == bound && entry.stamp == stamp;
        };
        auto entry = std::find_if(FEntries.begin(), FEntries.end(), same);
        if (entry != FEntries.end()) {
            kept.push_back(std::move(*entry));
            FEntries.erase(entry);
        } else if (auto away = std::find_if(FRunningAway.begin(), FRunningAway.end(), same);
                   away != FRunningAway.end()) {
            kept.push_back(std::move(*away));
            FRunningAway.erase(away);
        } else {
            kept.push_back(TEntry{path, bound, stamp, 0, 0, false, decodeClass, QImage(), QString()});
        }
        TEntry &wanted = kept.back();
        // Only a request already with the pool needs its class changed; a waiting one is submitted
        // with the new class.
        if (wanted.decodeClass != decodeClass && wanted.ticket)
            FPool.SetClass(wanted.ticket, TDecodeClass(decodeClass));
        wanted.decodeClass = decodeClass;
    }
    // Going through Drop cancels the queued leftovers and parks the running ones in FRunningAway.
    while (!FEntries.empty())
        Drop(FEntries.begin());
    FEntries = std::move(kept);
    // With no paths, value(0) is an empty string, so no entry is spared by path.
    TrimBytes(paths.value(0));
    ScheduleSubmit();
}

void TSlidePictures::ScheduleSubmit()
{
    const bool waiting = std::any_of(FEntries.begin(), FEntries.end(),
                                     [](const TEntry &entry) { return !entry.done && !entry.ticket; });
    if (waiting && !FSubmitTimer.isActive())
        FSubmitTimer.start();
}

void TSlidePictures::Submit(TEntry &entry)
{
    // Each submission gets its own tag, so Drop and the destructor can cancel this entry alone.
    entry.tag = FPool.NewTag();
    entry.ticket = FPool.Submit(entry.tag, entry.path, entry.bound, TDecodeClass(entry.decodeClass));
}

void TSlidePictures::SubmitWaiting()
{
    for (TEntry &entry : FEntries)
        if (!entry.done && !entry.ticket)
            Submit(entry);
}

QImage TSlidePictures::Ready(const QString &path, QSize bound) const
{
    for (const TEntry &entry : FEntries)
        if (entry.path == path && entry.bound == bound && entry.done)
            return entry.image;
    return QImage();
}

qint64 TSlidePictures::HeldBytes() const
{
    qint64 bytes = 0;
    for (const TEntry &entry : FEntries)
        bytes += entry.image.sizeInBytes();
    return bytes;
}

int TSlidePictures::Pending() const
{
    return int(std::count_if(FEntries.begin(), FEntries.end(), [](const TEntry &entry) { return !entry.done; }));
}

// Past the byte limit the neighbours go, the last wanted first; the current
// picture stays.
void TSlidePictures::TrimBytes(const QString &current)
{
    // The walk runs from the back, the least wanted first, and erases only done entries other than
    // the current path. With four 60 MiB pictures, 240 MiB exceeds the 192 MiB limit; the last
    // done one goes, leaving 180 MiB, and the loop stops.
    for (auto entry = FEntries.end(); HeldBytes() > kMaxBytes && entry != FEntries.begin();) {
        --entry;
        if (entry->path != current && entry->done)
            entry = FEntries.erase(entry);
    }
}

void TSlidePictures::OnDecoded(quint64 tag, quint64 ticket, const QImage &image, bool ok, const QString &error)
{
    // A zero ticket matches no waiting request, since Finish zeroes tickets.
    if (!ticket)
        return;
    const auto mine = [&](const TEntry &candidate) { return candidate.tag == tag && candidate.ticket == ticket; };
    const auto away = std::find_if(FRunningAway.begin(), FRunningAway.end(), mine);
    // A report for a parked decode is discarded along with its entry.
    if (away != FRunningAway.end()) {
        FRunningAway.erase(away);
        return;
    }
    const auto entry = std::find_if(FEntries.begin(), FEntries.end(), mine);
    if (entry == FEntries.end())
        return;
    Finish(*entry, ok ? image : QImage(), ok ? QString() : error);
    // Path and bound are copied first because TrimBytes may erase this very entry.
    const QString path = entry->path;
    const QSize bound = entry->bound;
    TrimBytes(FEntries.front().path);
    emit Decoded(path, bound);
}
