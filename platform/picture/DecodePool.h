// Background decoding of pictures at a bound, on a pool of worker threads
// (one per core). Requests carry a tag chosen by their owner (a load, a
// thumbnail list); a tag's queued requests can be dropped at once. Results come
// back through the Decoded signal, delivered on the thread the pool lives on
// (the user-interface thread), in the order the decodes finish.
//
// Requests come in classes (TDecodeClass): a worker always starts the best
// class queued first. The slide view's shown picture and its next neighbour
// go before anything else, and while one of them is queued, running or
// awaited (Take, Wait) no thumbnail decode starts, so the whole machine works
// for the picture the user waits for; a thumbnail decode already running
// finishes (a decode is never cut short). A request of the shown class
// (a picture not decoded ahead, which the user waits for) runs alone: no
// other request starts while it runs.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// Best first. dcUrgent and dcNormal are the thumbnails' (Submit's urgent
// flag); dcAnimation is an animation's next frame, which goes before
// thumbnails but does not hold them back.
enum TDecodeClass : quint8 { dcShown, dcNext, dcAhead, dcAnimation, dcUrgent, dcNormal };

class TDecodePool : public QObject
{
    Q_OBJECT

public:
    explicit TDecodePool(int threads = 0, QObject *parent = nullptr); // 0: one per core
    ~TDecodePool() override; // drops the queue and joins the workers

    // The process-wide pool of the user-interface thread.
    static TDecodePool &Shared();
    // Stops the process-wide pool if it was ever made (Stop). The
    // application object does it in its release step, so no decoding thread
    // outlives it on any road out.
    static void StopShared();

    // Drops the queue, waits for the decodes in progress and ends the
    // workers. Later requests are dropped unheard. Done again, nothing.
    void Stop();
    bool Stopped() const;

    // A tag no one else uses.
    quint64 NewTag();

    // Queues a decode of path at bound (see Picture::DecodePictureFile) and
    // returns its ticket. urgent puts it ahead of everything queued. Once
    // the pool is stopped, nothing is queued and nothing reports.
    quint64 Submit(quint64 tag, const QString &path, QSize bound, bool urgent = false);
    // The same in a class of its own; within a class, first come first served.
    quint64 Submit(quint64 tag, const QString &path, QSize bound, TDecodeClass decodeClass);
    // Runs work on a worker in the given class; Ran reports its end (never
    // Decoded). Dropped like any request by Cancel and Stop.
    quint64 Run(quint64 tag, TDecodeClass decodeClass, std::function<void()> work);
    // Moves a queued request to another class (at the back of it). False
    // when it is not queued (running, finished or dropped).
    bool SetClass(quint64 ticket, TDecodeClass decodeClass);
    // Whether the request is being decoded now.
    bool Running(quint64 ticket) const;
    // Waits up to ms for a running request to finish (its result is then
    // waiting for Take). True when it is no longer running.
    bool Wait(quint64 ticket, int ms);
    // The same with work of the owner's own in place of the plain decode (a
    // thumbnail cache's lookup, decode and write); it runs on a worker, raises
    // like Picture::DecodePictureFile and never returns a null image.
    using TWork = std::function<QImage(const QString &path, QSize bound)>;
    quint64 Submit(quint64 tag, const QString &path, QSize bound, bool urgent, TWork work);

    // Drops the tag's queued requests (running ones still finish and report)
    // and returns their tickets.
    std::vector<quint64> Cancel(quint64 tag);

    // The result of one request, now, on the calling thread: a request still
    // queued is decoded here, a running one is waited for, a finished one
    // whose report has not been delivered yet is taken. Its Decoded signal
    // is then never emitted. False (error "No such request") when the ticket
    // was cancelled or its report delivered already.
    bool Take(quint64 ticket, QImage &image, QString &error);

    int ThreadCount() const { return int(FThreads.size()); }
    int Queued() const;

signals:
    // A request made by Run has run.
    void Ran(quint64 tag, quint64 ticket);
    // ok false: image is null and error says why.
    void Decoded(quint64 tag, quint64 ticket, const QString &path, const QImage &image, bool ok, const QString &error);

private:
    struct TJob
    {
        quint64 tag;
        quint64 ticket;
        QString path;
        QSize bound;
        TDecodeClass decodeClass = dcNormal;
        std::function<void()> work; // set for Run's requests
        TWork decode; // empty: Picture::DecodePictureFile
    };

    struct TResult
    {
        quint64 tag;
        QString path;
        QImage image;
        QString error;
        bool ran = false; // Run's request: reports Ran
    };
    struct TRunning
    {
        quint64 ticket;
        bool holds;
        bool shown;
    };

    void Work();
    void Enqueue(TJob job, bool front);
    // The queued request a worker may start now, or FQueue.end().
    std::deque<TJob>::iterator NextStartable();
    static bool Holds(TDecodeClass c) { return c == dcShown || c == dcNext; }
    void Report(quint64 ticket);
    static QImage Decode(const TJob &job, QString &error);

    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TJob> FQueue;
    std::condition_variable FFinished;          // a running request ended
    std::vector<TRunning> FRunning;             // requests being decoded
    int FHolding = 0;                           // shown/next requests running, or awaited
    int FShownRunning = 0;                      // shown requests running
    std::unordered_map<quint64, TResult> FDone; // finished, report not delivered
    bool FQuit = false;
    quint64 FNextTicket = 1;
    quint64 FNextTag = 1;
    std::vector<std::thread> FThreads;
};
