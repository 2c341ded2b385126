/*
 * Runs picture decodes and other work on a fixed set of worker threads, fed from one queue kept
 * sorted by class under one mutex. Submit and Run hand out tickets and enqueue jobs. Work takes
 * the first startable job, records it in FRunning, stores its result in FDone and posts Report,
 * which emits Decoded or Ran unless Take claimed the result first. FHolding and FShownRunning hold
 * later classes back in NextStartable. FWake wakes workers; FFinished wakes callers waiting on a
 * ticket.
 */
#include "platform/picture/DecodePool.h"

#include "platform/picture/Picture.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>

TDecodePool::TDecodePool(int threads, QObject *parent) : QObject(parent)
{
    // Zero or a negative count means one thread per ideal thread count, at least one.
    if (threads <= 0)
        threads = qMax(1, QThread::idealThreadCount());
    FThreads.reserve(threads);
    for (int i = 0; i < threads; ++i)
        FThreads.emplace_back([this] { Work(); });
}

TDecodePool::~TDecodePool()
{
    Stop();
}

void TDecodePool::Stop()
{
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
        // Queued jobs are dropped and never reported; jobs already running finish before the joins
        // return.
        FQueue.clear();
    }
    FWake.notify_all();
    // The joins happen after the lock is released, since workers need the mutex to see FQuit.
    for (std::thread &t : FThreads)
        if (t.joinable())
            t.join();
    // Clearing the threads makes a second Stop, as from the destructor after StopShared, find
    // nothing to join.
    FThreads.clear();
}

bool TDecodePool::Stopped() const
{
    std::lock_guard lock(FMutex);
    return FQuit;
}

namespace {
// The atomic pointer lets StopShared find the pool without making one when Shared was never
// called.
std::atomic<TDecodePool *> gShared{nullptr};
} // namespace

TDecodePool &TDecodePool::Shared()
{
    // Lives until the end of the process; the workers sleep when idle. The
    // application object stops it (StopShared) before it goes itself.
    static TDecodePool *pool = [] {
        auto *made = new TDecodePool();
        gShared = made;
        return made;
    }();
    return *pool;
}

void TDecodePool::StopShared()
{
    if (TDecodePool *pool = gShared.load())
        pool->Stop();
}

quint64 TDecodePool::NewTag()
{
    std::lock_guard lock(FMutex);
    // Tags come from their own counter, apart from tickets, under the same mutex.
    return FNextTag++;
}

quint64 TDecodePool::Submit(quint64 tag, const QString &path, QSize bound, bool urgent)
{
    return Submit(tag, path, bound, urgent, TWork());
}

quint64 TDecodePool::Submit(quint64 tag, const QString &path, QSize bound, bool urgent, TWork work)
{
    quint64 ticket;
    {
        std::lock_guard lock(FMutex);
        // A ticket is issued even after Stop, but then no job is queued and no report follows.
        ticket = FNextTicket++;
        if (FQuit)
            return ticket;
        // An urgent thumbnail goes ahead of the thumbnails queued, as the
        // grid asks for the cells it paints last first.
        TJob job{tag, ticket, path, bound, urgent ? dcUrgent : dcNormal, {}, {}};
        job.decode = std::move(work);
        Enqueue(std::move(job), urgent);
    }
    FWake.notify_all();
    return ticket;
}

quint64 TDecodePool::Submit(quint64 tag, const QString &path, QSize bound, TDecodeClass decodeClass)
{
    quint64 ticket;
    {
        std::lock_guard lock(FMutex);
        ticket = FNextTicket++;
        if (FQuit)
            return ticket;
        Enqueue(TJob{tag, ticket, path, bound, decodeClass, {}, {}}, false);
    }
    FWake.notify_all();
    return ticket;
}

quint64 TDecodePool::Run(quint64 tag, TDecodeClass decodeClass, std::function<void()> work)
{
    quint64 ticket;
    {
        std::lock_guard lock(FMutex);
        ticket = FNextTicket++;
        if (FQuit)
            return ticket;
        Enqueue(TJob{tag, ticket, QString(), QSize(), decodeClass, std::move(work), {}}, false);
    }
    FWake.notify_all();
    return ticket;
}

// The queue stays ordered by class; front puts the job first in its class,
// else last.
void TDecodePool::Enqueue(TJob job, bool front)
{
    const auto at = std::find_if(FQueue.begin(), FQueue.end(), [&](const TJob &queued) {
        // The job is inserted before the first entry of a later class, or, for front, before the
        // first of its own class or later. With classes [0,1,1,2], a back insert of class 1 lands
        // at index 3 and a front insert at index 1.
        return front ? queued.decodeClass >= job.decodeClass : queued.decodeClass > job.decodeClass;
    });
    FQueue.insert(at, std::move(job));
}

bool TDecodePool::SetClass(quint64 ticket, TDecodeClass decodeClass)
{
    {
        std::lock_guard lock(FMutex);
        const auto it =
            std::find_if(FQueue.begin(), FQueue.end(), [&](const TJob &job) { return job.ticket == ticket; });
        if (it == FQueue.end())
            return false;
        // A job already in the class keeps its place in the queue.
        if (it->decodeClass == decodeClass)
            return true;
        TJob job = std::move(*it);
        FQueue.erase(it);
        job.decodeClass = decodeClass;
        // The job goes to the back of its new class.
        Enqueue(std::move(job), false);
    }
    FWake.notify_all();
    return true;
}

bool TDecodePool::Running(quint64 ticket) const
{
    std::lock_guard lock(FMutex);
    return std::find_if(FRunning.begin(), FRunning.end(), [&](const TRunning &r) { return r.ticket == ticket; })
           != FRunning.end();
}

bool TDecodePool::Wait(quint64 ticket, int ms)
{
    std::unique_lock lock(FMutex);
    // A ticket still queued, or one never issued, counts as ended at once, since the predicate is
    // checked before waiting.
    const auto running = [this, ticket] {
        return std::find_if(FRunning.begin(), FRunning.end(), [&](const TRunning &r) { return r.ticket == ticket; })
               != FRunning.end();
    };
    // While it waits, the caller holds the thumbnails back just as a running job would.
    ++FHolding;
    const bool ended = FFinished.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !running(); });
    --FHolding;
    // Workers held back by FHolding are woken to check again.
    FWake.notify_all();
    return ended;
}

std::deque<TDecodePool::TJob>::iterator TDecodePool::NextStartable()
{
    if (FQueue.empty())
        return FQueue.end();
    // A picture asked for as the one shown (not decoded ahead) has the
    // machine to itself: nothing else starts until it is done.
    if (FShownRunning > 0 && FQueue.front().decodeClass != dcShown)
        return FQueue.end();
    // Thumbnails yield while the slide view's picture is on its way.
    if (FHolding > 0 && FQueue.front().decodeClass >= dcUrgent)
        return FQueue.end();
    return FQueue.begin();
}

std::vector<quint64> TDecodePool::Cancel(quint64 tag)
{
    std::vector<quint64> dropped;
    std::lock_guard lock(FMutex);
    // Only queued jobs are dropped; running jobs with the tag still finish and report.
    for (auto it = FQueue.begin(); it != FQueue.end();) {
        if (it->tag == tag) {
            dropped.push_back(it->ticket);
            it = FQueue.erase(it);
        } else {
            ++it;
        }
    }
    return dropped;
}

int TDecodePool::Queued() const
{
    std::lock_guard lock(FMutex);
    return int(FQueue.size());
}

QImage TDecodePool::Decode(const TJob &job, QString &error)
{
    // Exceptions become error text with a null image, so the caller sees a failure rather than a
    // crash.
    try {
        if (job.decode)
            return job.decode(job.path, job.bound);
        return Picture::DecodePictureFile(job.path, job.bound);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Unknown error");
    }
    return QImage();
}

bool TDecodePool::Take(quint64 ticket, QImage &image, QString &error)
{
    std::unique_lock lock(FMutex);
    for (auto it = FQueue.begin(); it != FQueue.end(); ++it) {
        if (it->ticket == ticket) {
            // The job leaves the queue before decoding, so no worker can take it as well.
            const TJob job = std::move(*it);
            FQueue.erase(it);
            // Decoded here, by the one who waits for it: it holds the
            // thumbnails back like a running one.
            const bool holds = Holds(job.decodeClass), shown = job.decodeClass == dcShown;
            // The flags are added as 0 or 1 and taken off again after the work.
            FHolding += holds;
            FShownRunning += shown;
            lock.unlock();
            if (job.work)
                job.work();
            else
                image = Decode(job, error);
            lock.lock();
            FHolding -= holds;
            FShownRunning -= shown;
            lock.unlock();
            FWake.notify_all();
            return !image.isNull();
        }
    }
    const auto running = [this, ticket] {
        return std::find_if(FRunning.begin(), FRunning.end(), [&](const TRunning &r) { return r.ticket == ticket; })
               != FRunning.end();
    };
    // The one who waits holds the thumbnails back meanwhile.
    ++FHolding;
    // The wait has no timeout. A ticket neither queued nor running returns at once and is then
    // looked up in FDone.
    FFinished.wait(lock, [&] { return !running(); });
    --FHolding;
    FWake.notify_all();
    const auto done = FDone.find(ticket);
    // The result is missing when Report has already handed it out, or the ticket was never issued.
    if (done == FDone.end()) {
        error = QStringLiteral("No such request");
        return false;
    }
    image = std::move(done->second.image);
    error = std::move(done->second.error);
    FDone.erase(done);
    return !image.isNull();
}

void TDecodePool::Work()
{
    for (;;) {
        TJob job;
        {
            std::unique_lock lock(FMutex);
            std::deque<TJob>::iterator next;
            // The predicate stores the startable job in next, and FQuit is tested first so that
            // quitting wins over queued work.
            FWake.wait(lock, [&] { return FQuit || (next = NextStartable()) != FQueue.end(); });
            if (FQuit)
                return;
            job = std::move(*next);
            FQueue.erase(next);
            const bool holds = Holds(job.decodeClass), shown = job.decodeClass == dcShown;
            FHolding += holds;
            FShownRunning += shown;
            // FRunning keeps the flags added here so the finish takes off exactly those.
            FRunning.push_back(TRunning{job.ticket, holds, shown});
        }
        QString error;
        QImage image;
        const bool ran = bool(job.work);
        if (ran) {
            // Anything the work throws is swallowed.
            try {
                job.work();
            } catch (...) {
                // The work reports its own failures; nothing may escape a worker.
            }
        } else {
            image = Decode(job, error);
        }
        const quint64 ticket = job.ticket;
        {
            std::lock_guard lock(FMutex);
            const auto it = std::find_if(FRunning.begin(), FRunning.end(),
                                         [&](const TRunning &r) { return r.ticket == ticket; });
            // The entry pushed at start is found by ticket and its counts taken back.
            FHolding -= it->holds;
            FShownRunning -= it->shown;
            FRunning.erase(it);
            // The result is stored before the notifications below, so a waiter in Take or Wait
            // finds it once woken.
            FDone.emplace(ticket, TResult{job.tag, std::move(job.path), std::move(image), std::move(error), ran});
        }
        // FFinished wakes Wait and Take; FWake lets held-back jobs start.
        FFinished.notify_all();
        FWake.notify_all();
        Report(ticket);
    }
}

// Reported on the pool's thread (the user-interface thread), unless Take has
// claimed the result meanwhile; a report still on its way when the pool is
// destroyed goes with it.
void TDecodePool::Report(quint64 ticket)
{
    // The lambda runs on this object's thread and finds nothing in FDone when Take got there
    // first.
    QMetaObject::invokeMethod(
        this,
        [this, ticket] {
            TResult result;
            {
                std::lock_guard lock(FMutex);
                const auto done = FDone.find(ticket);
                if (done == FDone.end())
                    return;
                result = std::move(done->second);
                FDone.erase(done);
            }
            // Run jobs emit Ran with no picture; decodes emit Decoded, with ok false for a null
            // image.
            if (result.ran) {
                emit Ran(result.tag, ticket);
                return;
            }
            const bool ok = !result.image.isNull();
            emit Decoded(result.tag, ticket, result.path, result.image, ok, result.error);
        },
        Qt::QueuedConnection);
}
