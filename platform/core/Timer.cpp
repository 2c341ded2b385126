#include "platform/core/Timer.h"

#include <QTimer>

#include <algorithm>
#include <limits>

// The clock of the machine: each timer's next tick is a precise single-shot
// QTimer of its own.
class TRealClock : public TTimerClock
{
public:
    TRealClock() { FSince.start(); }
    qint64 NowMs() const override { return FSince.elapsed(); }
    void WakeAt(TTimer *timer, qint64 dueMs) override
    {
        if (!timer->FWake) {
            timer->FWake = new QTimer(timer);
            timer->FWake->setSingleShot(true);
            timer->FWake->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer->FWake, &QTimer::timeout, timer, [timer] { Elapse(timer); });
        }
        const qint64 delay = std::clamp<qint64>(dueMs - NowMs(), 0, std::numeric_limits<int>::max());
        timer->FWake->start(int(delay));
    }
    void Cancel(TTimer *timer) override
    {
        if (timer->FWake)
            timer->FWake->stop();
    }

private:
    QElapsedTimer FSince;
};

namespace {
TTimerClock *gCurrentClock = nullptr;
} // namespace

TTimerClock *TTimerClock::Current()
{
    static TRealClock real;
    return gCurrentClock ? gCurrentClock : &real;
}

void TTimerClock::SetCurrent(TTimerClock *clock)
{
    gCurrentClock = clock;
}

void TTimerClock::Elapse(TTimer *timer)
{
    timer->Elapse();
}

void TVirtualClock::WakeAt(TTimer *timer, qint64 dueMs)
{
    FDue.insert(timer, {dueMs, FOrder++});
}

void TVirtualClock::Advance(qint64 ms)
{
    const qint64 target = FNow + qMax<qint64>(0, ms);
    for (;;) {
        TTimer *next = nullptr;
        Due first{target + 1, 0};
        for (auto it = FDue.cbegin(); it != FDue.cend(); ++it) {
            const Due &d = it.value();
            if (d.at < first.at || (d.at == first.at && d.order < first.order)) {
                first = d;
                next = it.key();
            }
        }
        if (!next)
            break;
        FDue.remove(next);
        FNow = qMax(FNow, first.at);
        Elapse(next);
    }
    FNow = target;
}

TTimer::TTimer(QObject *owner) : QObject(owner), FClock(TTimerClock::Current())
{
}

TTimer::~TTimer()
{
    FClock->Cancel(this);
}

void TTimer::SetInterval(int ms)
{
    ms = qMax(0, ms);
    if (ms == FInterval)
        return;
    FInterval = ms;
    Restart();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    Restart();
}

void TTimer::SetOnTimer(std::function<void()> handler)
{
    FOnTimer = std::move(handler);
    Restart();
}

void TTimer::Restart()
{
    FClock->Cancel(this);
    if (!Running())
        return;
    FDue = FClock->NowMs() + FInterval;
    FClock->WakeAt(this, FDue);
}

void TTimer::Elapse()
{
    if (!Running())
        return;
    // The next tick is set before the handler runs, so that whatever the
    // handler changes (interval, Enabled) has the last word. A tick missed
    // while the machine was busy is not made up for.
    const qint64 now = FClock->NowMs();
    FDue += FInterval;
    if (FDue <= now)
        FDue = now + FInterval;
    FClock->WakeAt(this, FDue);
    const auto handler = FOnTimer; // the handler may replace itself
    handler();
}
