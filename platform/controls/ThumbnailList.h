// The grid of thumbnails: square cells of ThumbnailSize pixels, as many
// columns as fit the width, a flat black scroll bar 16 px wide. Each cell shows
// its picture scaled down to fit (never enlarged) and centred, with the caption
// under it on one line, centred and cut with an ellipsis.
//
// Items whose picture is empty get it from the pictures' source when one is
// set (SetPictures: the program's provider, which keeps pixels under a
// budget). Without one, items whose Source is tsFile load it from their
// Filename the first time their cell is painted: in the background, the
// visible cells first, each painted when ready. A picture is kept as one small
// copy, at most MaxThumbnailSize pixels on its long side times the screen's
// device pixel ratio.
#pragma once

#include "platform/picture/Picture.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QPointer>

#include <memory>
#include <vector>

class TDecodePool;
class TThumbnail;
class TThumbnailList;

enum TThumbnailSource : quint8 { tsPicture, tsFile };

// Where the grid gets the pictures of items that hold none of their own: the
// program's thumbnail provider, which decides how pictures are made and how
// many are kept. The grid asks only for the cells it paints.
class TThumbnailPictures
{
public:
    virtual ~TThumbnailPictures() = default;
    // The item's picture if there is one now (null if not); a null asks for
    // it, and the grid hears of it through PictureArrived.
    virtual QImage Wanted(int index) = 0;
    // The item's picture if there is one now, asking nothing.
    virtual QImage Held(int index) const = 0;
    // The items whose cells are on screen, [first, last] (first > last: none),
    // after every paint.
    virtual void Viewing(int first, int last) = 0;
};

// An item's picture: decoded at the list's picture bound, never at full size.
class TThumbnailPicture
{
public:
    // Decodes at once; a file that cannot be read or decoded leaves the
    // picture empty, without an error.
    void LoadFromFile(const QString &path);
    void Assign(const QImage &image);
    bool Empty() const { return FImage.isNull(); }
    const QImage &Graphic() const { return FImage; }

private:
    friend class TThumbnail;
    friend class TThumbnails;
    friend class TThumbnailList;
    void Changed();
    TThumbnailList *FList = nullptr;
    TThumbnail *FItem = nullptr; // the item holding this picture
    QImage FImage;
};

class TThumbnail
{
public:
    TThumbnailPicture Picture;
    QString Filename; // loaded by the list when painted (Source tsFile, picture empty)
    TThumbnailSource Source = tsPicture;
    QString Caption;
    bool Selected() const;
    void SetSelected(bool value);
    int Index() const { return FIndex; }

private:
    friend class TThumbnailList;
    friend class TThumbnails;
    TThumbnailList *FList = nullptr;
    int FIndex = -1;
    // Loading from Filename: 0 not asked, 1 asked, 2 done (picture or failure).
    quint8 FLoadState = 0;
    quint64 FTicket = 0;
};

class TThumbnails
{
public:
    void Clear();
    TThumbnail *Add(); // appends an item and returns it
    int Count() const { return int(FItems.size()); }
    TThumbnail *operator[](int index) const { return FItems[size_t(index)].get(); }

private:
    friend class TThumbnailList;
    TThumbnailList *FList = nullptr;
    std::vector<std::unique_ptr<TThumbnail>> FItems;
};

class TThumbnailList : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TThumbnailList(QWidget *parent = nullptr);
    ~TThumbnailList() override;

    TThumbnails Thumbnails;

    // Counted: while above 0 the list neither re-lays nor shows added items.
    // EndUpdate at 0 does nothing; back at 0 the list refreshes.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    int ThumbnailSize() const { return FThumbnailSize; }
    void SetThumbnailSize(int size); // laid out again at once, also in update mode

    // Columns at the current width: width / ThumbnailSize, at least one.
    int Columns() const;

    // The selected item's index, -1 for none (one at a time; not drawn).
    int SelectedIndex() const { return FSelected; }
    void SetSelectedIndex(int index);

    // The box pictures are decoded into: MaxThumbnailSize square times the
    // device pixel ratio.
    static constexpr int kMaxThumbnailSize = 250;
    QSize PictureBound() const;

    // The cell of an item in viewport coordinates, and the item at a point (-1
    // for none).
    QRect CellRect(int index) const;
    int ItemAt(QPoint viewportPos) const;

    // Items whose cells are (at least partly) visible: [first, last], or
    // first > last when none.
    std::pair<int, int> VisibleRange() const;

    // The pool the list decodes on; the shared one unless set (tests).
    void SetDecodePool(TDecodePool *pool);

    // Where items without a picture of their own get one; with none set, the
    // list loads tsFile items from their Filename itself.
    void SetPictures(TThumbnailPictures *pictures);
    TThumbnailPictures *Pictures() const { return FPictures; }
    // Told by the pictures' source: the item's picture came or changed.
    void PictureArrived(int index);
    // The item's picture now (its own, else the source's), asking nothing;
    // null when there is none (the slide view's placeholder reads this).
    QImage CurrentPicture(int index) const;
    // Scaled copies kept for repaints, in bytes (what the grid holds beside
    // the pictures' source).
    qint64 ScaledBytes() const { return qint64(FScaled.totalCost()) * 1024; }

    static constexpr int kScrollBarWidth = 16;

signals:
    void DblClick();
    void Click();
    // A cell was painted with its picture (tests and the benchmark follow
    // the lazy loading with this).
    void PicturePainted(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TThumbnails;
    friend class TThumbnail;
    friend class TThumbnailPicture;

    // A picture scaled for its cell, kept between repaints.
    struct TScaled
    {
        QPixmap Pixmap;
        QSize Size; // logical pixels
        qreal Ratio = 1;
    };

    void Relayout();
    void UpdateScrollRange();
    void ItemAdded(TThumbnail *item);
    void ItemsCleared();
    void PictureChanged(TThumbnail *item);
    void DropHiddenRequests();
    void ForgetRequests();
    void ConnectPool();
    QPixmap ScaledPicture(int index, const QImage &image, QSize size, qreal ratio);
    void OnDecoded(quint64 tag, quint64 ticket, const QString &path, const QImage &image, bool ok);

    int FThumbnailSize = 100;
    int FUpdateCount = 0;
    int FShownCount = 0; // items laid out and shown (frozen while updating)
    int FSelected = -1;
    // Size and columns of the last layout: where the first visible item was.
    int FLaidSize = 0;
    int FLaidColumns = 1;
    QPointer<TDecodePool> FPool;
    quint64 FTag = 0;
    QMetaObject::Connection FPoolConnection;
    QHash<quint64, int> FTickets; // decodes asked for: ticket -> item index
    QCache<int, TScaled> FScaled; // by item index, cost in KiB
    TThumbnailPictures *FPictures = nullptr;
};
