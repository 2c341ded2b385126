// TTimer: a repeating timer with the classic semantics the windows rely on.
//
// - It runs while Enabled, Interval > 0 and OnTimer is set (a new timer is
//   enabled with an interval of 1000 ms, but has no handler yet).
// - Writing the interval or Enabled with the value it already has changes
//   nothing: a running timer is not restarted (unlike QTimer::setInterval).
// - Writing a different value, or a new OnTimer, starts the period again
//   from that moment.
// - Ticks run OnTimer on the thread that made the timer (the user-interface
//   thread), as events of the timer's owner, so an error that escapes the
//   handler reaches the application's error report. A tick the machine was
//   too busy to deliver in time is not queued twice.
//
// Time comes from a TTimerClock: the real clock by default; tests install a
// TVirtualClock (TTimerClock::SetCurrent) before making the timers and drive
// minutes of ticks in no time with Advance.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

#include <functional>

class QTimer;
class TTimer;

class TTimerClock
{
public:
    virtual ~TTimerClock() = default;
    virtual qint64 NowMs() const = 0;
    // Calls Elapse() of the timer once the clock reaches dueMs, replacing any
    // wake-up the timer had.
    virtual void WakeAt(TTimer *timer, qint64 dueMs) = 0;
    virtual void Cancel(TTimer *timer) = 0;

    // The clock timers made from now on use; the real one unless set. Give
    // nullptr to go back to the real clock.
    static TTimerClock *Current();
    static void SetCurrent(TTimerClock *clock);

protected:
    static void Elapse(TTimer *timer);
};

// Time that moves only when the test says so.
class TVirtualClock : public TTimerClock
{
public:
    qint64 NowMs() const override { return FNow; }
    void WakeAt(TTimer *timer, qint64 dueMs) override;
    void Cancel(TTimer *timer) override { FDue.remove(timer); }

    // Moves time on by ms, running every tick that falls due on the way, in
    // the order of their times (at equal times, in the order they were set);
    // during a tick NowMs() is the tick's time.
    void Advance(qint64 ms);

private:
    struct Due {
        qint64 at;
        quint64 order;
    };
    qint64 FNow = 0;
    quint64 FOrder = 0;
    QHash<TTimer *, Due> FDue;
};

class TTimer : public QObject
{
public:
    // The owner (a window) deletes the timer with itself.
    explicit TTimer(QObject *owner = nullptr);
    ~TTimer() override;

    int Interval() const { return FInterval; }
    void SetInterval(int ms); // negative counts as 0
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    const std::function<void()> &OnTimer() const { return FOnTimer; }
    void SetOnTimer(std::function<void()> handler);

    // Enabled, with an interval and a handler: ticks are coming.
    bool Running() const { return FEnabled && FInterval > 0 && FOnTimer; }

private:
    friend class TTimerClock;
    friend class TRealClock;
    void Restart();
    void Elapse();

    TTimerClock *const FClock;
    QTimer *FWake = nullptr; // the real clock's wake-up, on this thread
    int FInterval = 1000;
    bool FEnabled = true;
    std::function<void()> FOnTimer;
    qint64 FDue = 0;
};
