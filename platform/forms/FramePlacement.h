// A top-level window's placement in outer (frame-inclusive) pixels, and the
// wait for the window manager's frame that makes it come out right.
//
// Until the window manager has framed a window its frame is unknown (the
// window looks frameless). A placement set before the window is shown is
// kept until the frame shows up and then applied to the framed window; a
// border change waits the same way for the frame to appear or to go. The
// wait ends when the frame is known or after FrameWait ms from the show.
//
// A window shown again after a hide comes back where it was: the window
// manager would otherwise place it as a new window, since a window it
// placed itself carries no position of its own.
//
// A plain class: it reads and moves the window through TFramePlacementWindow,
// which also runs its two timers (the frame wait and the poll of the frame
// after a border change).
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class TFramePlacementWindow
{
public:
    virtual bool Visible() const = 0;
    // The window's frame and client rectangles as the toolkit knows them.
    virtual QRect FrameGeometry() const = 0;
    virtual QRect ClientGeometry() const = 0;
    // The frame the window manager has drawn now, from its own figures;
    // false where it has given none. The toolkit learns of a new frame only
    // when the window is next configured, so this may lead FrameGeometry.
    virtual bool WindowManagerFrame(QMargins &frame) const = 0;
    // Places the frame's top-left corner; sets the client area's size.
    virtual void Move(QPoint frameTopLeft) = 0;
    virtual void Resize(QSize client) = 0;
    // Hidden and about to be shown: the frame's top-left corner is set as
    // the window's own position, which the window manager then keeps (a
    // move to where the toolkit thinks the window is would be dropped).
    virtual void ReturnTo(QPoint frameTopLeft) = 0;
    // The wait for the frame (one shot) and the poll (every few ms).
    virtual void StartFrameWait() = 0;
    virtual void StopFrameWait() = 0;
    virtual void StartPoll() = 0;
    virtual void StopPoll() = 0;
    // Runs Apply once the events queued now have been handled.
    virtual void ApplyLater() = 0;

protected:
    ~TFramePlacementWindow() = default;
};

class TFramePlacement
{
public:
    explicit TFramePlacement(TFramePlacementWindow &window) : FWindow(window) {}

    // The outer rectangle: the one waiting to be applied, else the window's.
    QRect Outer() const;
    bool Pending() const { return FPendingOuter.isValid(); }
    // Asked for by the program (the placement keys, SetTop and the rest).
    void SetOuter(const QRect &outer);
    // The border style was switched on the window: its outer rectangle was
    // outer, and the frame is to appear (framed) or to go.
    void BorderChanged(const QRect &outer, bool framed);

    // The window's events: shown (before it is mapped) and hidden, by the
    // program or by the window manager (minimised and back); moved or
    // resized; the frame wait ran out; a poll tick.
    void Shown(bool byWindowManager = false);
    void Hidden(bool byWindowManager = false);
    void MovedOrResized();
    void FrameWaitEnded();
    void PollTick();
    // Applies a placement that waits, once the frame is known.
    void Apply();

private:
    // While the border style changes: whether the placement waits for a
    // frame to appear (framed) or to go (frameless).
    enum class TFrameExpect { Any, Framed, Frameless };

    TFramePlacementWindow &FWindow;
    QRect FPendingOuter; // valid while the frame is not known yet
    TFrameExpect FFrameExpect = TFrameExpect::Any;
    // Where the frame was when the window was last hidden.
    std::optional<QPoint> FHiddenAt;
};
