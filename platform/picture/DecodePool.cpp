#include "platform/picture/DecodePool.h"

#include "platform/picture/Picture.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>

TDecodePool::TDecodePool(int threads, QObject *parent) : QObject(parent)
{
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
        FQueue.clear();
    }
    FWake.notify_all();
    for (std::thread &t : FThreads)
        if (t.joinable())
            t.join();
    FThreads.clear();
}

bool TDecodePool::Stopped() const
{
    std::lock_guard lock(FMutex);
    return FQuit;
}

namespace {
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
        ticket = FNextTicket++;
        if (FQuit)
            return ticket;
        TJob job{tag, ticket, path, bound, std::move(work)};
        if (urgent)
            FQueue.push_front(std::move(job));
        else
            FQueue.push_back(std::move(job));
    }
    FWake.notify_one();
    return ticket;
}

std::vector<quint64> TDecodePool::Cancel(quint64 tag)
{
    std::vector<quint64> dropped;
    std::lock_guard lock(FMutex);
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
    try {
        if (job.work)
            return job.work(job.path, job.bound);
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
            const TJob job = std::move(*it);
            FQueue.erase(it);
            lock.unlock();
            image = Decode(job, error);
            return !image.isNull();
        }
    }
    const auto running = [this, ticket] {
        return std::find(FRunning.begin(), FRunning.end(), ticket) != FRunning.end();
    };
    FFinished.wait(lock, [&] { return !running(); });
    const auto done = FDone.find(ticket);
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
            FWake.wait(lock, [this] { return FQuit || !FQueue.empty(); });
            if (FQuit)
                return;
            job = std::move(FQueue.front());
            FQueue.pop_front();
            FRunning.push_back(job.ticket);
        }
        QString error;
        QImage image = Decode(job, error);
        const quint64 ticket = job.ticket;
        {
            std::lock_guard lock(FMutex);
            FRunning.erase(std::find(FRunning.begin(), FRunning.end(), ticket));
            FDone.emplace(ticket, TResult{job.tag, std::move(job.path), std::move(image), std::move(error)});
        }
        FFinished.notify_all();
        // Reported on the pool's thread (the user-interface thread), unless
        // Take has claimed the result meanwhile; a report still on its way
        // when the pool is destroyed goes with it.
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
                const bool ok = !result.image.isNull();
                emit Decoded(result.tag, ticket, result.path, result.image, ok, result.error);
            },
            Qt::QueuedConnection);
    }
}
