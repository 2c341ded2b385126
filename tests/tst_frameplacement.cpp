// A window's outer placement and the wait for the window manager's frame,
// against a fake window whose frame the test hands out: a placement set
// before the show, applied once the frame is known; a frame that never
// comes; a border taken away and given back; and the place a window comes
// back to after a hide.
#include <QTest>

#include "platform/forms/FramePlacement.h"

#include <optional>

namespace {
// A window as the toolkit knows it: its client rectangle and the frame it
// has heard of; the window manager's own frame may run ahead of that.
struct TFakeWindow : TFramePlacementWindow
{
    bool Shown = false;
    QRect Client{0, 0, 100, 80};
    QMargins Known;                // the frame the toolkit knows
    std::optional<QMargins> Truth; // the window manager's, when it tells
    bool Waiting = false;
    bool Polling = false;
    int ApplyRequests = 0;
    QList<QPoint> Moves;

    bool Visible() const override { return Shown; }
    QRect FrameGeometry() const override { return Client.marginsAdded(Known); }
    QRect ClientGeometry() const override { return Client; }
    bool WindowManagerFrame(QMargins &frame) const override
    {
        if (!Truth)
            return false;
        frame = *Truth;
        return true;
    }
    void Move(QPoint frameTopLeft) override
    {
        Moves << frameTopLeft;
        Client.moveTopLeft(frameTopLeft + QPoint(Known.left(), Known.top()));
    }
    void Resize(QSize client) override { Client.setSize(client); }
    void ReturnTo(QPoint frameTopLeft) override { Move(frameTopLeft); }
    void StartFrameWait() override { Waiting = true; }
    void StopFrameWait() override { Waiting = false; }
    void StartPoll() override { Polling = true; }
    void StopPoll() override { Polling = false; }
    void ApplyLater() override { ++ApplyRequests; }

    // The window manager frames the window and the toolkit hears of it.
    void Frame(QMargins margins)
    {
        Truth = margins;
        Known = margins;
    }
};

const QMargins kFrame(4, 24, 4, 4);
} // namespace

class TestFramePlacement : public QObject
{
    Q_OBJECT

private slots:
    // Set before the show: kept whole until the frame is known, then the
    // frame lands where asked and the client shrinks into it.
    void placementBeforeTheShowWaitsForTheFrame()
    {
        TFakeWindow window;
        TFramePlacement placement(window);
        placement.SetOuter(QRect(30, 40, 640, 480));
        QVERIFY(placement.Pending());
        QCOMPARE(placement.Outer(), QRect(30, 40, 640, 480));
        QVERIFY(!window.Waiting); // no wait runs while hidden

        window.Shown = true;
        placement.Shown();
        QCOMPARE(window.ApplyRequests, 1);
        QVERIFY(window.Waiting);
        placement.Apply(); // no frame yet: applied as it is, still waiting
        QVERIFY(placement.Pending());

        window.Frame(kFrame);
        placement.MovedOrResized();
        QVERIFY(!placement.Pending());
        QCOMPARE(window.FrameGeometry(), QRect(30, 40, 640, 480));
        QCOMPARE(window.Client.size(), QSize(632, 452));
        // Later moves are the user's.
        window.Client.moveTopLeft(QPoint(300, 300));
        placement.MovedOrResized();
        QCOMPARE(window.Client.topLeft(), QPoint(300, 300));
    }

    // No frame ever: when the wait runs out the placement stands as it is.
    void aFrameThatNeverComes()
    {
        TFakeWindow window;
        TFramePlacement placement(window);
        placement.SetOuter(QRect(10, 20, 300, 200));
        window.Shown = true;
        placement.Shown();
        placement.Apply();
        placement.FrameWaitEnded();
        QVERIFY(!placement.Pending());
        QCOMPARE(window.FrameGeometry(), QRect(10, 20, 300, 200));
        QCOMPARE(placement.Outer(), window.FrameGeometry());
    }

    // Hidden while it waits: the wait stops and the placement waits for the
    // next show; a newer placement set meanwhile is the one applied.
    void hiddenWhileWaiting()
    {
        TFakeWindow window;
        TFramePlacement placement(window);
        placement.SetOuter(QRect(10, 20, 300, 200));
        window.Shown = true;
        placement.Shown();
        window.Shown = false;
        placement.Hidden();
        QVERIFY(!window.Waiting);
        placement.SetOuter(QRect(50, 60, 400, 300));
        window.Shown = true;
        placement.Shown();
        window.Frame(kFrame);
        placement.MovedOrResized();
        QCOMPARE(window.FrameGeometry(), QRect(50, 60, 400, 300));
    }

    // The border taken away, then given back: each time the outer rectangle
    // is put back once the window manager's new frame is known to the
    // toolkit too, and the poll stops then.
    void borderChanges()
    {
        TFakeWindow window;
        window.Shown = true;
        window.Frame(kFrame);
        window.Client = QRect(104, 124, 400, 300);
        TFramePlacement placement(window);
        const QRect outer = window.FrameGeometry();
        QCOMPARE(outer, QRect(100, 100, 408, 328));

        placement.BorderChanged(outer, false);
        QVERIFY(window.Polling && window.Waiting);
        placement.PollTick(); // the old frame still there
        QVERIFY(placement.Pending());
        QCOMPARE(window.Client.size(), QSize(400, 300));
        window.Truth = QMargins(); // gone, the toolkit not told yet
        placement.PollTick();
        QCOMPARE(window.Client.size(), outer.size()); // grows into the frame's place
        QVERIFY(placement.Pending());
        window.Known = QMargins();
        placement.PollTick();
        QVERIFY(!placement.Pending());
        QVERIFY(!window.Polling);
        QCOMPARE(window.FrameGeometry(), outer);

        placement.BorderChanged(outer, true);
        placement.PollTick(); // no frame yet
        QVERIFY(placement.Pending());
        window.Truth = kFrame;
        placement.PollTick();
        QCOMPARE(window.Client.size(), QSize(400, 300));
        window.Known = kFrame;
        placement.PollTick();
        QVERIFY(!placement.Pending());
        QCOMPARE(window.FrameGeometry(), outer);
    }

    // Hidden and shown again by the program, a window the window manager
    // placed comes back to its place (it is moved there before it is
    // mapped); minimised and back, or given a placement while hidden, it
    // is not moved to the old place.
    void backWhereItWasAfterAHide()
    {
        TFakeWindow window;
        window.Shown = true;
        window.Frame(kFrame);
        window.Client = QRect(157, 279, 400, 300); // placed by the window manager
        TFramePlacement placement(window);
        window.Shown = false;
        placement.Hidden();
        window.Shown = true;
        placement.Shown();
        QCOMPARE(window.Moves, QList<QPoint>{QPoint(153, 255)});
        QCOMPARE(window.FrameGeometry().topLeft(), QPoint(153, 255));

        window.Moves.clear();
        placement.Hidden(true);
        placement.Shown(true);
        QVERIFY(window.Moves.isEmpty());

        window.Shown = false;
        placement.Hidden();
        placement.SetOuter(QRect(10, 20, 408, 328));
        window.Moves.clear();
        window.Shown = true;
        placement.Shown();
        QVERIFY(!window.Moves.contains(QPoint(153, 255)));
        QCOMPARE(window.ApplyRequests, 1);
    }
};

QTEST_APPLESS_MAIN(TestFramePlacement)
#include "tst_frameplacement.moc"
