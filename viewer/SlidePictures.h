// The slide view's decoded pictures: the one shown and its neighbours, each
// decoded once at the size it is shown, on the shared decoding pool.
//
// Get returns a picture now (the slide view shows it before its handler
// returns): a picture kept is returned at once, one whose decode is under way
// is waited for (or decoded here when it has not started yet), any other is
// decoded on the calling thread. Keep names the pictures to hold: the current
// one and the neighbours to decode ahead, next first; everything else is
// dropped, so at most kMaxPictures decoded pictures (and kMaxBytes) are held.
//
// A picture is known by its path, the size it is decoded at and the file's
// size and time of change, so a file rewritten on disk is decoded again.
// Failures are kept like pictures: a file that cannot be decoded is tried
// once and its error raised at every Get.
//
// The pool hears of the pictures in classes: the current one first, then the
// next, then the others; asking for them is put off to the event loop, so a
// handler that moves several times (the folder setter, then GoToImg) asks
// only for where it ends. A decode under way is never dropped and done again:
// one no longer wanted is let run, and taken up again if it is wanted before
// it ends.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

class TDecodePool;

class TSlidePictures : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxPictures = 5;
    static constexpr qint64 kMaxBytes = 192LL * 1024 * 1024;

    explicit TSlidePictures(TDecodePool &pool, QObject *parent = nullptr);
    ~TSlidePictures() override; // drops its queued requests

    // The picture of the file at bound. Raises the decoder's error.
    QImage Get(const QString &path, QSize bound);

    struct TShown
    {
        QImage image;
        bool sharp = true; // false: the placeholder, the picture comes by Decoded
    };
    // As Get, but a picture not decoded yet does not hold the caller up when
    // there is a placeholder to show meanwhile: a decode under way is given
    // up to patienceMs to end, else the placeholder comes back and Decoded
    // follows (Failed then tells a failure). Without a placeholder, Get.
    // patienceMs > 0 says the window is on screen: a decode not yet asked
    // for is asked for at once, before the placeholder is painted (a window
    // being set up, hidden, may still move on: its request waits for the
    // event loop like Keep's).
    TShown Show(const QString &path, QSize bound, const QImage &placeholder, int patienceMs = 0);
    // Whether the picture was tried and could not be decoded (and why).
    bool Failed(const QString &path, QSize bound, QString *error = nullptr) const;
    // Holds paths (the current picture first, then the neighbours in the
    // order they are wanted) at bound: queues what is missing, drops the rest.
    void Keep(const QStringList &paths, QSize bound);
    // A picture kept and decoded at bound, or a null image.
    QImage Ready(const QString &path, QSize bound) const;

    int Held() const { return int(FEntries.size()); }
    qint64 HeldBytes() const;
    int Pending() const;

signals:
    // A decode asked for by Keep has finished (well or not).
    void Decoded(const QString &path, QSize bound);

private:
    struct TStamp
    {
        qint64 size = -1;
        QDateTime changed;
        bool operator==(const TStamp &) const = default;
    };
    struct TEntry
    {
        QString path;
        QSize bound;
        TStamp stamp;
        quint64 tag = 0;    // its own pool tag, so it can be dropped alone
        quint64 ticket = 0; // 0 until asked of the pool, and once decoded
        bool done = false;
        int decodeClass = 0; // TDecodeClass
        QImage image;
        QString error;
    };

    static TStamp StampOf(const QString &path);
    std::vector<TEntry>::iterator Find(const QString &path, QSize bound, const TStamp &stamp);
    void Drop(std::vector<TEntry>::iterator entry);
    void OnDecoded(quint64 tag, quint64 ticket, const QImage &image, bool ok, const QString &error);
    void TrimBytes(const QString &current);
    void Finish(TEntry &entry, QImage image, QString error);
    void Decode(TEntry &entry);
    void Submit(TEntry &entry);
    void ScheduleSubmit();
    void SubmitWaiting();

    TDecodePool &FPool;
    std::vector<TEntry> FEntries; // the current picture first
    // Decodes under way that are no longer wanted: let finish, and taken up
    // again if wanted before their report comes.
    std::vector<TEntry> FRunningAway;
    QTimer FSubmitTimer;
};
