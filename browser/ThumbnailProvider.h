// The one thumbnail pipeline: per item of the grid, its state, its request to
// the decoding pool (whose work looks in the desktop's thumbnail cache first
// and decodes the picture only on a miss), and its pixels, kept under a byte
// budget. Both loads use it: priority 0 asks for every picture in folder order
// (and waits for each), priority 1 asks for nothing; the grid asks for the
// cells it paints and tells which cells are on screen.
//
// Pixels are kept for the cells on screen and around them: when the pixels
// held pass the budget, those of the items farthest from the screen are
// dropped (the item keeps its state; its picture comes back from the cache
// when it nears the screen again). While the grid scrolls, the page ahead in
// the direction of travel is asked for before it shows.
#pragma once

#include "platform/controls/ThumbnailList.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <set>
#include <vector>

class TDecodePool;

class TThumbnailProvider : public QObject, public TThumbnailPictures
{
    Q_OBJECT

public:
    enum TState : quint8 {
        psNone,    // not asked for
        psAsked,   // a request is out
        psHeld,    // pixels held
        psDropped, // was held, pixels dropped for the budget
        psFailed,  // could not be decoded (not asked again)
    };

    // The pixels held at most: 96 MiB (about 500 thumbnails of 250 x 188 at a
    // device pixel ratio of 1).
    static constexpr qint64 kBudgetBytes = 96LL * 1024 * 1024;

    explicit TThumbnailProvider(TDecodePool &pool, qint64 budgetBytes = kBudgetBytes);
    ~TThumbnailProvider() override;

    // The grid told when pictures arrive; it asks this provider for its
    // items' pictures from now on.
    void Attach(TThumbnailList *list);

    // Forgets every item and drops what is queued (a new load).
    void Clear(QSize bound);
    // The item at index is path (items past the end are made, empty); an item
    // that was another file starts again.
    void Place(int index, const QString &path);
    // Forgets items from count on.
    void Truncate(int count);
    int Count() const { return int(FItems.size()); }

    TState State(int index) const;
    // Held, dropped or failed: the item's request has come back.
    bool Done(int index) const;
    // Asks for the item's picture unless it is asked or done; urgent
    // goes ahead of everything queued. Load requests are dropped by
    // CancelLoad, screen requests when they leave the screen's neighbourhood.
    void RequestForLoad(int index, bool urgent);
    void CancelLoad();

    // TThumbnailPictures
    QImage Wanted(int index) override;
    QImage Held(int index) const override;
    void Viewing(int first, int last) override;

    qint64 HeldBytes() const { return FHeldBytes; }
    qint64 PeakBytes() const { return FPeakBytes; } // most held after any arrival
    qint64 Budget() const { return FBudget; }
    int Direction() const { return FDirection; }

signals:
    void Arrived(int index);

private:
    struct TItem
    {
        QString Path;
        QImage Pixels;
        quint64 Ticket = 0;
        TState State = psNone;
    };
    void Request(int index, bool urgent, quint64 tag);
    void Forget(int index); // drops its ticket and pixels
    void Release(int index);
    void Evict();
    int Distance(int index) const;
    void OnDecoded(quint64 tag, quint64 ticket, const QImage &image, bool ok);

    TDecodePool &FPool;
    qint64 FBudget;
    QSize FBound;
    quint64 FLoadTag;
    quint64 FViewTag;
    std::vector<TItem> FItems;
    QHash<quint64, int> FTickets; // out: ticket -> index
    std::set<int> FHeld;          // items holding pixels
    qint64 FHeldBytes = 0;
    qint64 FPeakBytes = 0;
    // The cells on screen, and which way the grid last moved.
    int FFirst = 0;
    int FLast = -1;
    int FDirection = 1;
    QPointer<TThumbnailList> FList;
};
