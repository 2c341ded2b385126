#include "platform/forms/FramePlacement.h"

namespace {
QSize FrameExtra(const QRect &frame, const QRect &client)
{
    return QSize(frame.width() - client.width(), frame.height() - client.height());
}
} // namespace

QRect TFramePlacement::Outer() const
{
    return FPendingOuter.isValid() ? FPendingOuter : FWindow.FrameGeometry();
}

void TFramePlacement::SetOuter(const QRect &outer)
{
    if (outer == Outer())
        return;
    // Kept until the frame is known, so the frame's arrival cannot undo it.
    // Set while hidden, it waits for the next show: no wait runs meanwhile.
    if (!FWindow.Visible()) {
        FWindow.StopFrameWait();
        FPendingOuter = outer;
        FHiddenAt.reset();
    } else if (FPendingOuter.isValid()) {
        FPendingOuter = outer;
    }
    const QSize frameExtra = FrameExtra(FWindow.FrameGeometry(), FWindow.ClientGeometry());
    FWindow.Move(outer.topLeft());
    FWindow.Resize((outer.size() - frameExtra).expandedTo(QSize(1, 1)));
}

void TFramePlacement::BorderChanged(const QRect &outer, bool framed)
{
    // The window manager redraws the frame in its own time; the outer
    // rectangle is put back once the new frame is known.
    FPendingOuter = outer;
    FFrameExpect = framed ? TFrameExpect::Framed : TFrameExpect::Frameless;
    FWindow.StartFrameWait();
    FWindow.StartPoll();
}

void TFramePlacement::Shown(bool byWindowManager)
{
    if (FPendingOuter.isValid()) {
        FWindow.ApplyLater();
        FWindow.StartFrameWait();
    } else if (FHiddenAt && !byWindowManager) {
        // Before the window is mapped: it carries its place to the window
        // manager.
        FWindow.ReturnTo(*FHiddenAt);
    }
    FHiddenAt.reset();
}

void TFramePlacement::Hidden(bool byWindowManager)
{
    if (FPendingOuter.isValid()) {
        FWindow.StopFrameWait();
        FWindow.StopPoll();
    } else if (!byWindowManager) {
        FHiddenAt = FWindow.FrameGeometry().topLeft();
    }
}

void TFramePlacement::MovedOrResized()
{
    if (FPendingOuter.isValid() && FWindow.Visible())
        Apply();
}

void TFramePlacement::FrameWaitEnded()
{
    FPendingOuter = QRect();
    FFrameExpect = TFrameExpect::Any;
    FWindow.StopPoll();
}

void TFramePlacement::PollTick()
{
    Apply();
    if (!FPendingOuter.isValid())
        FWindow.StopPoll();
}

// When the frame shows up, the client area is fitted so that the outer
// rectangle comes out as asked; a window that never gets a frame keeps the
// placement as it is. After a border change the same waits for the frame
// to appear or to go.
void TFramePlacement::Apply()
{
    if (!FPendingOuter.isValid() || !FWindow.Visible())
        return;
    const QRect outer = FPendingOuter;
    const QRect frame = FWindow.FrameGeometry();
    const QRect client = FWindow.ClientGeometry();
    const QSize frameExtra = FrameExtra(frame, client);
    if (FFrameExpect != TFrameExpect::Any) {
        // A border change: wait for the window manager's new frame, then for
        // the toolkit to know it (Move counts with the toolkit's figures). A
        // resize to the size the new frame asks for makes the window manager
        // configure the window, and the toolkit reads the frame again.
        QMargins truth;
        if (FWindow.WindowManagerFrame(truth)) {
            if ((FFrameExpect == TFrameExpect::Framed) == truth.isNull())
                return;
            const QSize truthExtra(truth.left() + truth.right(), truth.top() + truth.bottom());
            if (truthExtra != frameExtra) {
                const QSize wanted = (outer.size() - truthExtra).expandedTo(QSize(1, 1));
                if (client.size() != wanted)
                    FWindow.Resize(wanted);
                return;
            }
        } else if ((FFrameExpect == TFrameExpect::Framed) == frameExtra.isNull()) {
            return;
        }
    }
    // Once the frame is known the placement is final; later moves are the user's.
    if (!frameExtra.isNull() || FFrameExpect == TFrameExpect::Frameless)
        FPendingOuter = QRect();
    FFrameExpect = TFrameExpect::Any;
    const QSize wantedClient = (outer.size() - frameExtra).expandedTo(QSize(1, 1));
    if (client.size() != wantedClient)
        FWindow.Resize(wantedClient);
    if (frame.topLeft() != outer.topLeft())
        FWindow.Move(outer.topLeft());
}
