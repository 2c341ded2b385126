#include "platform/picture/DecodePool.h"

#include "platform/picture/Picture.h"

#include <QCoreApplication>
#include <QThread>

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
    quint64 ticket;
    {
        std::lock_guard lock(FMutex);
        ticket = FNextTicket++;
        if (FQuit)
            return ticket;
        TJob job{tag, ticket, path, bound};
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
        }
        QImage image;
        QString error;
        try {
            image = Picture::DecodePictureFile(job.path, job.bound);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("Unknown error");
        }
        const bool ok = !image.isNull();
        // Emitted on the pool's thread, so every receiver (direct connections
        // included) hears it there; a result still on its way when the pool
        // is destroyed goes with it.
        QMetaObject::invokeMethod(
            this,
            [this, job = std::move(job), image = std::move(image), ok, error = std::move(error)] {
                emit Decoded(job.tag, job.ticket, job.path, image, ok, error);
            },
            Qt::QueuedConnection);
    }
}
