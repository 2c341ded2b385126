#include "viewer/SlidePlayer.h"

#include "shell/Util.h"
#include "viewer/SlideNavigator.h"

namespace {
const QString kPlaying = QStringLiteral("tocando");
const QString kPaused = QStringLiteral("pausado");
const QString kStopped = QStringLiteral("Parado");
const QString kStepPrefix = QStringLiteral("Tocando - ");
const QString kSeconds = QStringLiteral("Seg");
const QString kMinutes = QStringLiteral("Min");
constexpr int kSecondMs = 1000;
constexpr int kMinuteMs = 60 * kSecondMs;
} // namespace

namespace {
TTimer &MakeTimer(QObject *owner, std::unique_ptr<TTimer> &own)
{
    if (owner)
        return *new TTimer(owner);
    own = std::make_unique<TTimer>();
    return *own;
}
} // namespace

TSlidePlayer::TSlidePlayer(TSlidePlayerView &view, QObject *owner)
    : tmrPlayer(MakeTimer(owner, FOwnTimers[0])), Timer1(MakeTimer(owner, FOwnTimers[1])), FView(view)
{
    tmrPlayer.SetEnabled(false);
    tmrPlayer.SetOnTimer([this] { tmrPlayerTimer(); });
    Timer1.SetEnabled(false);
    Timer1.SetInterval(kSecondMs);
    Timer1.SetOnTimer([this] { Timer1Timer(); });
}

int TSlidePlayer::IntervalMs(int count) const
{
    return count * (FView.Minutes() ? kMinuteMs : kSecondMs);
}

int TSlidePlayer::LimitSeconds() const
{
    return FView.PlayCount() * (FView.Minutes() ? 60 : 1);
}

void TSlidePlayer::SetPlayInterval(int count)
{
    tmrPlayer.SetInterval(IntervalMs(count));
}

void TSlidePlayer::StartElapsedClock()
{
    // The clock's second starts again too, so that it shows the whole
    // seconds since the picture came up: a tick left over from the second
    // under way would count the new picture's first second too early, and
    // at a step it could come just after the step and show 1 at once.
    Timer1.SetEnabled(false);
    Timer1.SetEnabled(true);
    FTime = 0;
    FView.SetClockText(SecondsToTime(0));
}

void TSlidePlayer::StopElapsedClock()
{
    Timer1.SetEnabled(false);
    FTime = 0;
    FView.SetClockText(SecondsToTime(0));
}

void TSlidePlayer::Play()
{
    FSlidePlayStatus = sldPlaying;
    tmrPlayer.SetEnabled(true);
    FView.SetStatusText(kPlaying);
    StartElapsedClock();
}

void TSlidePlayer::Pause()
{
    // The show's tick goes on; it does nothing while paused.
    FSlidePlayStatus = sldPaused;
    FView.SetStatusText(kPaused);
    StopElapsedClock();
}

void TSlidePlayer::Stop()
{
    // The show's tick goes on until its next tick, which switches it off.
    FSlidePlayStatus = sldStoped;
    FView.SetStatusText(kStopped);
    StopElapsedClock();
}

void TSlidePlayer::CountChanged()
{
    SetPlayInterval(FView.PlayCount());
    if (FSlidePlayStatus == sldPlaying)
        StartElapsedClock();
}

void TSlidePlayer::UnitClicked()
{
    FView.SetUnitCaption(FView.Minutes() ? kMinutes : kSeconds);
    SetPlayInterval(FView.PlayCount());
    if (FSlidePlayStatus == sldPlaying)
        StartElapsedClock();
}

void TSlidePlayer::tmrPlayerTimer()
{
    switch (FSlidePlayStatus) {
    case sldPlaying:
        if (FView.ImgIndex() < FView.Count() - 1) {
            FView.NextImage();
            FView.SetStatusText(kStepPrefix + FView.CountText());
        } else {
            // The end of the show: the clock is left running.
            FSlidePlayStatus = sldStoped;
            FView.SetStatusText(kStopped);
        }
        break;
    case sldStoped:
        tmrPlayer.SetEnabled(false);
        break;
    case sldPaused:
    case sldNone:
        break;
    }
}

void TSlidePlayer::Timer1Timer()
{
    const int limit = LimitSeconds();
    ++FTime;
    if (FTime >= limit)
        FTime = 0;
    FView.SetClockText(SecondsToTime(std::uint32_t(FTime)));
}

TSlidePlayer::~TSlidePlayer()
{
    // Owned by the window, the timers stay with it; they must not call a
    // player that has gone.
    tmrPlayer.SetOnTimer({});
    tmrPlayer.SetEnabled(false);
    Timer1.SetOnTimer({});
    Timer1.SetEnabled(false);
}

void TSlidePlayer::NextImage(TSlideNavigator &navigator)
{
    if (navigator.Next() && Timer1.Enabled())
        StartElapsedClock();
}
