// Decoding ahead for a thumbnail load: the loader walks the folder's entries
// in order on the user-interface thread, while the pictures of the next few
// images are decoded on the worker pool. Results are kept by entry position
// until the loader takes them; at most Ahead() requests are out or waiting at
// a time, so a long folder never holds more than a handful of pictures.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <vector>

class TDecodePool;

class TThumbnailPrefetch : public QObject
{
    Q_OBJECT

public:
    struct TEntry
    {
        int position; // entry index in the folder's list
        QString path;
    };

    // images: the image entries of the folder, in folder order.
    TThumbnailPrefetch(TDecodePool &pool, std::vector<TEntry> images, QSize bound, int ahead);
    ~TThumbnailPrefetch() override; // drops what is still queued

    // Makes sure the image at position and the next `ahead` images are
    // requested (ahead -1: the configured window). Positions before it are
    // forgotten.
    void Request(int position, int ahead = -1);
    bool Ready(int position) const { return FDone.contains(position); }
    // The decoded picture (null when the file could not be decoded); the
    // result is forgotten.
    QImage Take(int position);
    // Drops every queued request at once (pause, stop, take-over); what is
    // running still finishes. Request asks again for what was dropped.
    void Cancel();

    int Ahead() const { return FAhead; }
    int Outstanding() const { return int(FTickets.size()); }
    int Held() const { return int(FDone.size()); }

private:
    void OnDecoded(quint64 tag, quint64 ticket, const QString &path, const QImage &image, bool ok);

    TDecodePool &FPool;
    std::vector<TEntry> FImages;
    QSize FBound;
    int FAhead;
    quint64 FTag;
    QHash<quint64, int> FTickets;   // out: ticket -> index into FImages
    QSet<int> FOut;                 // out: indexes into FImages
    QHash<int, QImage> FDone;       // position -> picture (null: failed)
};
