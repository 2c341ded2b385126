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
}

TSlidePictures::~TSlidePictures()
{
    for (const TEntry &entry : FEntries)
        if (entry.ticket)
            FPool.Cancel(entry.tag);
}

TSlidePictures::TStamp TSlidePictures::StampOf(const QString &path)
{
    const QFileInfo info(path); // links followed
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
    // A decode that is running still finishes; its report finds no entry.
    if (entry->ticket)
        FPool.Cancel(entry->tag);
    FEntries.erase(entry);
}

QImage TSlidePictures::Get(const QString &path, QSize bound)
{
    const TStamp stamp = StampOf(path);
    auto entry = Find(path, bound, stamp);
    if (entry == FEntries.end()) {
        TEntry fresh{path, bound, stamp, 0, 0, QImage(), QString()};
        try {
            fresh.image = Picture::DecodePictureFile(path, bound);
        } catch (const Exception &e) {
            fresh.error = e.Message();
        } catch (const std::exception &e) {
            fresh.error = QString::fromUtf8(e.what());
        }
        FEntries.insert(FEntries.begin(), std::move(fresh));
        entry = FEntries.begin();
    } else {
        std::rotate(FEntries.begin(), entry, entry + 1);
        entry = FEntries.begin();
        if (entry->ticket) {
            QImage image;
            QString error;
            if (!FPool.Take(entry->ticket, image, error) && error == QLatin1String("No such request")) {
                // Its report was on its way: nothing lost, decode it here.
                try {
                    image = Picture::DecodePictureFile(path, bound);
                } catch (const Exception &e) {
                    error = e.Message();
                }
            }
            entry->ticket = 0;
            entry->image = image;
            entry->error = image.isNull() ? error : QString();
        }
    }
    while (int(FEntries.size()) > kMaxPictures)
        Drop(FEntries.end() - 1);
    TrimBytes(path);

    const TEntry &current = FEntries.front();
    if (current.image.isNull())
        throw EInvalidGraphic(current.error);
    return current.image;
}

void TSlidePictures::Keep(const QStringList &paths, QSize bound)
{
    std::vector<TEntry> kept;
    for (const QString &path : paths) {
        if (int(kept.size()) == kMaxPictures)
            break;
        const TStamp stamp = StampOf(path);
        if (stamp.size < 0)
            continue; // gone: the slide view will not show it
        const auto duplicate = std::find_if(kept.begin(), kept.end(),
                                            [&](const TEntry &entry) { return entry.path == path; });
        if (duplicate != kept.end())
            continue;
        auto entry = Find(path, bound, stamp);
        if (entry != FEntries.end()) {
            kept.push_back(std::move(*entry));
            FEntries.erase(entry);
            continue;
        }
        TEntry fresh{path, bound, stamp, FPool.NewTag(), 0, QImage(), QString()};
        fresh.ticket = FPool.Submit(fresh.tag, path, bound);
        kept.push_back(std::move(fresh));
    }
    while (!FEntries.empty())
        Drop(FEntries.begin());
    FEntries = std::move(kept);
    TrimBytes(paths.value(0));
}

QImage TSlidePictures::Ready(const QString &path, QSize bound) const
{
    for (const TEntry &entry : FEntries)
        if (entry.path == path && entry.bound == bound && !entry.ticket)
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
    return int(std::count_if(FEntries.begin(), FEntries.end(), [](const TEntry &entry) { return entry.ticket; }));
}

// Past the byte limit the neighbours go, the last wanted first; the current
// picture stays.
void TSlidePictures::TrimBytes(const QString &current)
{
    for (auto entry = FEntries.end(); HeldBytes() > kMaxBytes && entry != FEntries.begin();) {
        --entry;
        if (entry->path != current && !entry->ticket)
            entry = FEntries.erase(entry);
    }
}

void TSlidePictures::OnDecoded(quint64 tag, quint64 ticket, const QImage &image, bool ok, const QString &error)
{
    const auto entry = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry &candidate) {
        return candidate.tag == tag && candidate.ticket == ticket && ticket;
    });
    if (entry == FEntries.end())
        return;
    entry->ticket = 0;
    entry->image = ok ? image : QImage();
    entry->error = ok ? QString() : error;
    const QString path = entry->path;
    const QSize bound = entry->bound;
    TrimBytes(FEntries.front().path);
    emit Decoded(path, bound);
}
