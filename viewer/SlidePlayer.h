// The slide show of the slide view: play, pause and stop, the show's tick
// (tmrPlayer) that moves on to the next picture every interval and stops at
// the last, and the elapsed clock (Timer1) that counts the seconds since the
// current picture came up.
//
// A plain class: it speaks to the window through TSlidePlayerView, and its
// two timers take their time from TTimerClock::Current() at construction, so
// tests drive minutes of show in virtual time.
#pragma once

#include "platform/core/Timer.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class QObject;
class TSlideNavigator;

// The state of the slide show.
enum TSlidePlay : quint8 { sldPlaying, sldStoped, sldPaused, sldNone };

// What the player reads from and writes to the window.
class TSlidePlayerView
{
public:
    // Entries of the file list, and the index of the picture shown.
    virtual int Count() const = 0;
    virtual int ImgIndex() const = 0;
    // The next-image action, as the next button runs it.
    virtual void NextImage() = 0;
    // The counter's text as the last step wrote it ("4 de 12").
    virtual QString CountText() const = 0;
    // The interval's count (1 to 60) and its unit, read anew at every use.
    virtual int PlayCount() const = 0;
    virtual bool Minutes() const = 0;
    virtual void SetUnitCaption(const QString &caption) = 0;
    virtual void SetStatusText(const QString &text) = 0;
    virtual void SetClockText(const QString &text) = 0;

protected:
    ~TSlidePlayerView() = default;
};

class TSlidePlayer
{
public:
    // The timers are made off, on the clock current now, owned by owner (the
    // window, so that none ticks after it has gone) or by the player.
    explicit TSlidePlayer(TSlidePlayerView &view, QObject *owner = nullptr);
    ~TSlidePlayer();
    TSlidePlayer(const TSlidePlayer &) = delete;
    TSlidePlayer &operator=(const TSlidePlayer &) = delete;

    TSlidePlay FSlidePlayStatus = sldNone;
    int FTime = 0; // seconds shown by the elapsed clock

private:
    std::unique_ptr<TTimer> FOwnTimers[2]; // without an owner

public:
    // The show's tick and the elapsed clock's (1000 ms). Both repeat; both
    // start off.
    TTimer &tmrPlayer;
    TTimer &Timer1;

    // The next-image action, as the next button runs it: the navigator one
    // picture on and, when it moved, the elapsed clock from zero if it runs.
    void NextImage(TSlideNavigator &navigator);

    // The show's interval: count seconds, or count minutes when the unit is
    // minutes.
    void SetPlayInterval(int count);
    // The clock from zero, running; the clock at zero, stopped.
    void StartElapsedClock();
    void StopElapsedClock();

    // The commands and ticks.
    void Play();
    void Pause();
    void Stop();
    void CountChanged(); // the interval's count was changed
    void UnitClicked();  // the unit's check box was clicked (already toggled)
    void tmrPlayerTimer();
    void Timer1Timer();

private:
    // The interval's length in milliseconds, and its limit in seconds.
    int IntervalMs(int count) const;
    int LimitSeconds() const;

    TSlidePlayerView &FView;
};
