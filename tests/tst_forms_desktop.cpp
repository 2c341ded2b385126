// Window behaviours of TForm on the test desktop, read back from the window
// manager: the border switched on the live window keeping the outer
// placement, stay-on-top that never takes the focus, going behind, and a move
// started from a press.
#include "PeerProcess.h"
#include "TestSupport.h"
#include "platform/forms/Forms.h"
#include "x11util.h"

#include <QMouseEvent>
#include <QWindow>

#include <memory>

namespace {
// Counts left-button presses and keeps the result of the move each press starts, so
// pressStartsAMove can tell the press reached the window and the move began.
class Form : public TForm
{
public:
    int Presses = 0;
    bool MoveStarted = false;

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        // Other buttons return before anything is counted, so Presses and MoveStarted stay as they
        // were.
        if (e->button() != Qt::LeftButton)
            return;
        ++Presses;
        // StartMove runs inside the press handler while the button is still held; the test then
        // takes a pointer grab on the window as the sign that the move loop is running.
        MoveStarted = StartMove();
    }
};

// Widens the client rectangle in root coordinates by the window manager's frame extents; for
// example, a client of (104,124,400,300) with extents 4,24,4,4 gives (100,100,408,328).
QRect OuterOnScreen(const TForm &form)
{
    const xcb_window_t w = x11::id(form);
    const QRect client = x11::rootGeometry(w);
    const x11::FrameExtents f = x11::frameExtents(w);
    return client.adjusted(-f.left, -f.top, f.right, f.bottom);
}

// Hex window ids in stacking order, used as the failure text when a stacking check fails.
QString Describe(const QList<xcb_window_t> &windows)
{
    QStringList out;
    for (auto w : windows)
        out << QString::number(w, 16);
    return out.join(' ');
}

} // namespace

using x11::EventWatch;
using x11::GrabWatch;
using x11::UnmapWatch;

class TestFormsDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void borderSwitchedKeepsTheOuterPlacement();
    void stayOnTopNeverTakesTheFocus();
    void sendBehindGoesBelowAndHandsOnTheFocus();
    void pressStartsAMove_data();
    void pressStartsAMove();

private:
    // Waits until the window manager reports the window active, so later checks do not race the
    // focus change.
    void Activate(xcb_window_t w)
    {
        x11::requestActivate(w);
        QTRY_COMPARE(x11::activeWindow(), w);
    }
    xcb_window_t Own() const { return x11::id(*FForm); }

    // The peer process and its window FOther live for the whole test case; FForm is made afresh in
    // init and destroyed in cleanup for each test function.
    std::unique_ptr<PeerProcess> FPeer;
    xcb_window_t FOther = 0;
    std::unique_ptr<Form> FForm;
};

void TestFormsDesktop::initTestCase()
{
    // Every check reads X11 properties directly, so any other platform fails here.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    FPeer = std::make_unique<PeerProcess>(
        QStringList{"window", "--rect", "200,150,400,300", "--caption", "other program"});
    FOther = FPeer->WaitForWindow();
    QVERIFY(FOther);
    // Stack index comparisons only make sense once the peer window is in the stacking list.
    QTRY_VERIFY(x11::stacking().contains(FOther));
}

void TestFormsDesktop::init()
{
    FForm = std::make_unique<Form>();
    FForm->setWindowTitle("form");
    FForm->SetLeft(100);
    FForm->SetTop(100);
    FForm->SetWidth(420);
    // The other program's window sits at (200,150,400,300), so the two windows overlap and their
    // stacking order matters.
    FForm->SetHeight(320); // overlaps the other window
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    // Until the frame extents arrive, OuterOnScreen would return only the client rectangle.
    QTRY_VERIFY(x11::frameExtents(Own()).top > 0);
    QTRY_COMPARE(OuterOnScreen(*FForm), QRect(100, 100, 420, 320));
    // A new window takes the focus; let that finish before moving the focus.
    QTRY_COMPARE(x11::activeWindow(), Own());
}

void TestFormsDesktop::cleanup()
{
    FForm.reset();
}

void TestFormsDesktop::borderSwitchedKeepsTheOuterPlacement()
{
    const QRect outer = OuterOnScreen(*FForm);
    const QRect client = x11::rootGeometry(Own());
    const xcb_window_t native = Own();
    // No unmap may reach this window; the border must change while it stays mapped.
    EventWatch unmaps = UnmapWatch(native);

    FForm->SetBorderStyle(TFormBorderStyle::bsNone);
    QCOMPARE(FForm->BorderStyle(), TFormBorderStyle::bsNone);
    QTRY_COMPARE(x11::cardinals(Own(), "_NET_FRAME_EXTENTS"), (QList<quint32>{0, 0, 0, 0}));
    // The client area takes the frame's place: the window does not jump.
    QTRY_COMPARE(x11::rootGeometry(Own()), outer);
    QTRY_COMPARE(QRect(FForm->Left(), FForm->Top(), FForm->Width(), FForm->Height()), outer);

    // With the border back, the frame grows outward again and the client shrinks back to its
    // earlier rectangle.
    FForm->SetBorderStyle(TFormBorderStyle::bsSizeable);
    QTRY_VERIFY(x11::frameExtents(Own()).top > 0);
    QTRY_COMPARE(OuterOnScreen(*FForm), outer);
    QTRY_COMPARE(x11::rootGeometry(Own()), client);
    QTRY_COMPARE(QRect(FForm->Left(), FForm->Top(), FForm->Width(), FForm->Height()), outer);

    // Shown all along, on the same native window.
    QCOMPARE(Own(), native);
    QCOMPARE(unmaps.Count, 0);
    QVERIFY(x11::isViewable(native));
}

void TestFormsDesktop::stayOnTopNeverTakesTheFocus()
{
    Activate(FOther);
    QTRY_VERIFY(x11::stackIndex(FOther) > x11::stackIndex(Own()));

    FForm->SetFormStyle(TFormStyle::fsStayOnTop);
    QCOMPARE(FForm->FormStyle(), TFormStyle::fsStayOnTop);
    QTRY_VERIFY(x11::hasNetWmState(Own(), "_NET_WM_STATE_ABOVE"));
    QTRY_VERIFY2(x11::stackIndex(Own()) > x11::stackIndex(FOther), qPrintable(Describe(x11::stacking())));

    // The other program, raised and active, stays below; the ticks that put
    // the window on top again leave it the keyboard.
    Activate(FOther);
    // Four raises 150 ms apart; after each one the other program must still be active.
    for (int tick = 0; tick < 4; ++tick) {
        FForm->RaiseWithoutFocus();
        QTest::qWait(150);
        QCOMPARE(x11::activeWindow(), FOther);
    }
    FPeer->ClearLines();
    // The peer prints the key it receives, which shows it has the keyboard and not just the
    // active-window property.
    QCOMPARE(x11::xdotool({"key", "a"}), 0);
    QVERIFY2(!FPeer->WaitForLine("KEY A").isNull(), qPrintable(FPeer->Lines()));
    QVERIFY2(x11::stackIndex(Own()) > x11::stackIndex(FOther), qPrintable(Describe(x11::stacking())));
    QCOMPARE(OuterOnScreen(*FForm), QRect(100, 100, 420, 320));

    // Returns to the normal style so the other program can go above again.
    FForm->SetFormStyle(TFormStyle::fsNormal);
    QTRY_VERIFY(!x11::hasNetWmState(Own(), "_NET_WM_STATE_ABOVE"));
    Activate(FOther);
    QTRY_VERIFY(x11::stackIndex(FOther) > x11::stackIndex(Own()));
}

void TestFormsDesktop::sendBehindGoesBelowAndHandsOnTheFocus()
{
    // Active and on top: it goes below and the other program gets the focus.
    QTRY_VERIFY(x11::stackIndex(Own()) > x11::stackIndex(FOther));
    QVERIFY(FForm->IsForeground());
    FForm->SendBehind();
    QTRY_VERIFY2(x11::stackIndex(Own()) < x11::stackIndex(FOther), qPrintable(Describe(x11::stacking())));
    QTRY_COMPARE(x11::activeWindow(), FOther);
    QVERIFY(!FForm->IsForeground());

    // Not active: it only goes below; the focus stays where it is.
    FForm->RaiseWithoutFocus();
    // A raise without focus leaves the other program active, so the second SendBehind runs on a
    // window that is not active.
    QTRY_VERIFY(x11::stackIndex(Own()) > x11::stackIndex(FOther));
    QCOMPARE(x11::activeWindow(), FOther);
    FForm->SendBehind();
    QTRY_VERIFY(x11::stackIndex(Own()) < x11::stackIndex(FOther));
    QCOMPARE(x11::activeWindow(), FOther);
    QCOMPARE(OuterOnScreen(*FForm), QRect(100, 100, 420, 320));
}

void TestFormsDesktop::pressStartsAMove_data()
{
    QTest::addColumn<bool>("frameless");
    QTest::addColumn<QPoint>("delta");
    // One row with a border moving right and down, one borderless moving left and up.
    QTest::newRow("with border") << false << QPoint(120, 90);
    QTest::newRow("borderless, left and up") << true << QPoint(-60, -40);
}

void TestFormsDesktop::pressStartsAMove()
{
    QFETCH(bool, frameless);
    QFETCH(QPoint, delta);
    if (frameless) {
        // The starting rectangle is measured only once the borderless client fills the old outer
        // rectangle.
        FForm->SetBorderStyle(TFormBorderStyle::bsNone);
        QTRY_COMPARE(x11::frameExtents(Own()).top, 0);
        QTRY_COMPARE(x11::rootGeometry(Own()), QRect(100, 100, 420, 320));
    }
    const QRect before = OuterOnScreen(*FForm);
    EventWatch grabs = GrabWatch(Own());
    // The grip point is 150,120 inside the client area, away from the edges.
    const QPoint grip = x11::rootGeometry(Own()).topLeft() + QPoint(150, 120);
    QVERIFY(x11::movePointer(grip));
    QCOMPARE(x11::xdotool({"mousedown", "1"}), 0);
    QTRY_COMPARE(FForm->Presses, 1);
    QVERIFY(FForm->MoveStarted);
    QTRY_VERIFY(grabs.Count > 0); // the move loop runs
    for (int step = 1; step <= 5; ++step)
        QVERIFY(x11::movePointer(grip + delta * step / 5));
    QCOMPARE(x11::xdotool({"mouseup", "1"}), 0);

    QTRY_COMPARE(OuterOnScreen(*FForm), before.translated(delta));
    // Left and Top report the outer top-left, so they follow the frame rather than the client.
    QTRY_COMPARE(QPoint(FForm->Left(), FForm->Top()), before.topLeft() + delta);
}

VEVIR_TEST_MAIN(TestFormsDesktop)
#include "tst_forms_desktop.moc"
