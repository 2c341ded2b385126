// The slide view's display modes on the test desktop, as the window manager
// sees them: on top of another program's raised window while that program
// keeps the keyboard, behind it at once and again after the user raises it,
// borderless without a frame and without a jump, dragged by its picture and
// its title strip, a double click on the picture, and the bordered placement
// stored when it is closed from each mode or by the program's way out.
#include "PeerProcess.h"
#include "TestSupport.h"
#include "x11util.h"

#include "platform/controls/BalloonHint.h"
#include "platform/controls/GradientPanel.h"
#include "platform/controls/ImgView.h"
#include "platform/core/IniFile.h"
#include "platform/core/Timer.h"
#include "shell/UDefs.h"
#include "viewer/ufrmSlideView.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {
// Where the slide view is put, frame included; it overlaps the other window.
const QRect kOuter(100, 100, 640, 480);
const QRect kOther(420, 300, 420, 320);

QString Describe(const QList<xcb_window_t> &windows)
{
    QStringList out;
    for (auto w : windows)
        out << QString::number(w, 16);
    return out.join(' ');
}

QRect OuterOnScreen(xcb_window_t w)
{
    const QRect client = x11::rootGeometry(w);
    const x11::FrameExtents f = x11::frameExtents(w);
    return client.adjusted(-f.left, -f.top, f.right, f.bottom);
}
} // namespace

class TestDisplayModesDesktop : public QObject
{
    Q_OBJECT

    QString iniPath() const { return FDir->filePath(QStringLiteral("SlideView.ini")); }
    xcb_window_t Own() const { return x11::id(*FForm); }
    bool Above() const { return x11::stackIndex(Own()) > x11::stackIndex(FOther); }
    void Activate(xcb_window_t w)
    {
        x11::requestActivate(w);
        QTRY_COMPARE(x11::activeWindow(), w);
    }
    QRect StoredPlacement() const
    {
        const TIniFile ini(iniPath());
        return QRect(ini.ReadInteger("Position", "Left", -1), ini.ReadInteger("Position", "Top", -1),
                     ini.ReadInteger("Position", "Width", -1), ini.ReadInteger("Position", "Height", -1));
    }
    // Waits until the window manager has given the window the frame (or no
    // frame) of its appearance, with its outer rectangle where it was.
    void WaitForAppearance(bool framed)
    {
        if (framed)
            QTRY_VERIFY(x11::frameExtents(Own()).top > 0);
        else
            QTRY_COMPARE(x11::cardinals(Own(), "_NET_FRAME_EXTENTS"), (QList<quint32>{0, 0, 0, 0}));
        QTRY_COMPARE(OuterOnScreen(Own()), kOuter);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        FPeer = std::make_unique<PeerProcess>(
            QStringList{"window", "--rect",
                        QStringLiteral("%1,%2,%3,%4").arg(kOther.x()).arg(kOther.y()).arg(kOther.width()).arg(kOther.height()),
                        "--caption", "other program"});
        FOther = FPeer->WaitForWindow();
        QVERIFY(FOther);
        QTRY_VERIFY(x11::stackIndex(FOther) >= 0);
    }

    void init()
    {
        FDir.emplace();
        QVERIFY(FDir->isValid());
        AppFolder = FDir->path() + QLatin1Char('/');
        // The ticks of the two mode timers, counted on the way.
        FForm = std::make_unique<TfrmSlideView>();
        FForm->SetiFolder(QStringLiteral(VEVIR_FIXTURES_DIR "/folder-12"));
        FForm->SetLeft(kOuter.left());
        FForm->SetTop(kOuter.top());
        FForm->SetWidth(kOuter.width());
        FForm->SetHeight(kOuter.height());
        for (TTimer *timer : {FForm->TimerNoFundo, FForm->TimerNoTopo}) {
            const auto tick = timer->OnTimer();
            int &count = timer == FForm->TimerNoFundo ? FBottomTicks : FTopTicks;
            count = 0;
            timer->SetOnTimer([&count, tick] {
                tick();
                ++count;
            });
        }
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        WaitForAppearance(true);
        // A new window takes the focus; let that finish before moving it.
        QTRY_COMPARE(x11::activeWindow(), Own());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            x11::xdotool({"mouseup", "1"}); // a drag cut short lets go
        FForm.reset();
        frmSlideView.Free();
        FDir.reset();
    }

    // On top: above the other program's window even when that one is raised
    // and active, and across several ticks that program keeps the keyboard.
    void onTopStaysAboveAndLeavesTheKeyboard()
    {
        FForm->Normalenotopo1->trigger();
        QTRY_VERIFY(x11::hasNetWmState(Own(), "_NET_WM_STATE_ABOVE"));
        Activate(FOther);
        QTRY_VERIFY2(Above(), qPrintable(Describe(x11::stacking())));

        const int ticks = FTopTicks;
        while (FTopTicks < ticks + 3) {
            QTest::qWait(100);
            QCOMPARE(x11::activeWindow(), FOther);
            QVERIFY2(Above(), qPrintable(Describe(x11::stacking())));
        }
        FPeer->ClearLines();
        QCOMPARE(x11::xdotool({"key", "a"}), 0);
        QVERIFY2(!FPeer->WaitForLine("KEY A").isNull(), qPrintable(FPeer->Lines()));
        QCOMPARE(OuterOnScreen(Own()), kOuter);

        // Back in normal order, the other program comes over it when raised.
        FForm->NormaleNormal1->trigger();
        QTRY_VERIFY(!x11::hasNetWmState(Own(), "_NET_WM_STATE_ABOVE"));
        x11::requestActivate(Own());
        QTRY_COMPARE(x11::activeWindow(), Own());
        Activate(FOther);
        QTRY_VERIFY(!Above());
    }

    // Behind: below the other window at once, the focus handed to it; raised
    // by the user, below again within a tick. From an on-top mode it is no
    // longer held on top.
    void behindGoesBelowAgain()
    {
        FForm->Sembordaenotopo1->trigger();
        QTRY_VERIFY(x11::hasNetWmState(Own(), "_NET_WM_STATE_ABOVE"));
        QTRY_COMPARE(x11::activeWindow(), Own());

        FForm->Normalenofundo1->trigger();
        QVERIFY(FForm->iOnBottom());
        QTRY_VERIFY2(!Above(), qPrintable(Describe(x11::stacking())));
        QTRY_COMPARE(x11::activeWindow(), FOther);
        QVERIFY(!x11::hasNetWmState(Own(), "_NET_WM_STATE_ABOVE"));

        for (int round = 0; round < 2; ++round) {
            // Right after a tick, so the next one is a second away.
            const int ticks = FBottomTicks;
            QTRY_VERIFY(FBottomTicks > ticks);
            x11::requestActivate(Own()); // the user brings it to the front
            QTRY_VERIFY(Above() && x11::activeWindow() == Own());
            // The next tick sends it below again (waited for as an event: a
            // loaded machine may run the tick late).
            const int raisedAt = FBottomTicks;
            QTRY_VERIFY(FBottomTicks > raisedAt);
            QTRY_VERIFY(!Above() && x11::activeWindow() == FOther);
        }
        QCOMPARE(OuterOnScreen(Own()), kOuter);
    }

    // Borderless, chosen from the picture's own menu: no frame, the title
    // strip shown, and the window does not move; the picture alone the same;
    // bordered again, the frame is back around the same rectangle.
    void borderlessHasNoFrameAndDoesNotJump()
    {
        const QPoint at = x11::rootGeometry(Own()).topLeft() + QPoint(200, 150);
        QVERIFY(x11::movePointer(at));
        QVERIFY(x11::click(3));
        QTRY_VERIFY(FForm->PopMenuModos->isVisible());
        const QRect item = FForm->PopMenuModos->actionGeometry(FForm->Sembordaenormal1);
        QVERIFY(x11::movePointer(FForm->PopMenuModos->mapToGlobal(item.center())));
        QVERIFY(x11::click(1));
        QTRY_COMPARE(FForm->ModeDisplay(), ModeSet(mdNoBorder, mdOnNormal));
        WaitForAppearance(false);
        QVERIFY(FForm->pnltop->isVisible());
        QCOMPARE(x11::rootGeometry(Own()), kOuter);

        FForm->Semcontrolesenormal1->trigger();
        QVERIFY(!FForm->pnltop->isVisible() && !FForm->edtFileName->isVisible() && !FForm->pgc1->isVisible());
        QTest::qWait(200);
        QCOMPARE(x11::rootGeometry(Own()), kOuter);
        QTRY_COMPARE(FForm->pnl3->geometry(), QRect(QPoint(), kOuter.size()));

        FForm->NormaleNormal1->trigger();
        WaitForAppearance(true);
    }

    // A left drag on the picture (every appearance) or on the title strip
    // moves the window by the drag's distance.
    void dragMovesTheWindow_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("onTitle");
        QTest::addColumn<QPoint>("delta");
        QTest::newRow("picture, bordered") << 0 << false << QPoint(90, 60);
        QTest::newRow("picture, borderless") << 6 << false << QPoint(-50, 40);
        QTest::newRow("picture alone") << 3 << false << QPoint(70, -30);
        QTest::newRow("title strip") << 6 << true << QPoint(60, 70);
    }
    void dragMovesTheWindow()
    {
        QFETCH(int, entry);
        QFETCH(bool, onTitle);
        QFETCH(QPoint, delta);
        QAction *const actions[] = {FForm->NormaleNormal1, nullptr, nullptr, FForm->Semcontrolesenormal1,
                                    nullptr, nullptr, FForm->Sembordaenormal1};
        // The mode's balloon stays shown, pointing at the window's middle;
        // a press under it reaches the picture all the same.
        actions[entry]->trigger();
        QVERIFY(FForm->jvBallonH1->Balloon());
        WaitForAppearance(entry == 0);
        QTest::qWait(100);

        QWidget *grip = onTitle ? static_cast<QWidget *>(FForm->jvgrdnthdrpnlTitulo) : FForm->CXImgView;
        QVERIFY(grip->isVisible());
        const QPoint start = grip->mapToGlobal(QPoint(grip->width() / 2, grip->height() / 2));
        x11::EventWatch grabs = x11::GrabWatch(Own());
        QVERIFY(x11::movePointer(start));
        QCOMPARE(x11::xdotool({"mousedown", "1"}), 0);
        // The move starts once the pointer has gone a few pixels.
        for (int step = 1; step <= 5; ++step) {
            QVERIFY(x11::movePointer(start + delta * step / 5));
            if (step == 1)
                QTRY_VERIFY(grabs.Count > 0); // the window manager's move runs
        }
        QCOMPARE(x11::xdotool({"mouseup", "1"}), 0);
        QTRY_COMPARE(OuterOnScreen(Own()), kOuter.translated(delta));
        QTRY_COMPARE(QPoint(FForm->Left(), FForm->Top()), kOuter.topLeft() + delta);
    }

    // A double click on the picture steps the cycle, the press's move of the
    // window in between notwithstanding.
    void doubleClickOnThePicture()
    {
        QVERIFY(x11::movePointer(FForm->CXImgView->mapToGlobal(QPoint(100, 100))));
        QVERIFY(x11::xdotool({"click", "--repeat", "2", "--delay", "60", "1"}) == 0);
        QTRY_COMPARE(FForm->ModeDisplay(), ModeSet(mdNormal, mdOnBottom));
        QTRY_VERIFY(!Above());
        QCOMPARE(OuterOnScreen(Own()), kOuter);
    }

    // After every mode change, from the menu or by a double click, the
    // keyboard stays on the picture: the path field neither takes it nor
    // shows its text selected, also once the window is active again.
    void pathFieldStaysOutOfTheFocus_data()
    {
        QTest::addColumn<int>("entry"); // -1: the double click's cycle, all nine
        for (int i = 0; i < 9; ++i)
            QTest::addRow("%s", ModeMenuEntries.at(i).name) << i;
        QTest::newRow("double click cycle") << -1;
    }
    void pathFieldStaysOutOfTheFocus()
    {
        QFETCH(int, entry);
        const auto check = [this](const TModeMenuEntry &mode) {
            WaitForAppearance(mode.mode == mdNormal);
            // Pushed behind by a bottom mode, the user brings it back (and
            // the mode's timer is held off while the focus is looked at).
            FForm->TimerNoFundo->SetEnabled(false);
            Activate(Own());
            QTRY_VERIFY(FForm->isActiveWindow());
            QVERIFY2(QApplication::focusWidget() != FForm->edtFileName, mode.name);
            QCOMPARE(FForm->focusWidget(), static_cast<QWidget *>(FForm->CXImgView));
            QCOMPARE(FForm->edtFileName->selectedText(), QString());
        };
        if (entry >= 0) {
            const TModeMenuEntry &mode = ModeMenuEntries.at(entry);
            FForm->findChild<QAction *>(QString::fromLatin1(mode.name))->trigger();
            check(mode);
            return;
        }
        for (const TModeCycleRow &row : ModeCycle) {
            FForm->CXImgViewDblClick(FForm->CXImgView);
            QCOMPARE(FForm->ModeDisplay(), ModeSet(row.nextMode, row.nextFront));
            const TModeMenuEntry *mode = nullptr;
            for (const TModeMenuEntry &e : ModeMenuEntries)
                if (e.mode == row.nextMode && e.front == row.nextFront)
                    mode = &e;
            QVERIFY(mode);
            check(*mode);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // After every mode change, resting the pointer on the picture shows its
    // hint in the balloon, in place of the mode's balloon; also in a bottom
    // mode, where the window is no longer the active one.
    void hintAfterAModeChange_data()
    {
        QTest::addColumn<int>("entry");
        for (int i = 0; i < 9; ++i)
            QTest::addRow("%s", ModeMenuEntries.at(i).name) << i;
    }
    void hintAfterAModeChange()
    {
        QFETCH(int, entry);
        const TModeMenuEntry &mode = ModeMenuEntries.at(entry);
        // Away from the picture first, so that coming onto it is a move.
        QVERIFY(x11::movePointer(QPoint(kOuter.right() + 40, kOuter.top() - 40)));
        FForm->findChild<QAction *>(QString::fromLatin1(mode.name))->trigger();
        QCOMPARE(FForm->jvBallonH1->Header(), QString::fromUtf8(mode.header));
        WaitForAppearance(mode.mode == mdNormal);
        if (mode.front == mdOnBottom) {
            QTRY_VERIFY(!Above());
            // Going behind hands the focus on; the window learns it a little
            // later, and that change calls off a hint about to show (as any
            // change of the active window does). Not the active window any
            // more, it still shows the hint.
            QTRY_COMPARE(x11::activeWindow(), FOther);
            QTRY_VERIFY(!FForm->isActiveWindow());
        }
        // A place on the picture in every appearance, clear of the other
        // program's window.
        const QPoint rest = kOuter.topLeft() + QPoint(60, 90);
        QVERIFY(FForm->CXImgView->rect().contains(FForm->CXImgView->mapFromGlobal(rest)));
        QVERIFY(!kOther.contains(rest));
        QVERIFY(x11::movePointer(rest - QPoint(3, 3)));
        QVERIFY(x11::movePointer(rest));
        QTRY_COMPARE(FForm->jvBallonH1->Hint(), QStringLiteral("Navegar CTRL + SHIFT + ( <- ou ->)"));
        QCOMPARE(FForm->jvBallonH1->Header(), QString());
    }

    // Closing from each mode stores the bordered window's placement.
    void closingStoresTheBorderedPlacement_data()
    {
        QTest::addColumn<int>("entry");
        for (int i = 0; i < 9; ++i)
            QTest::addRow("%s", ModeMenuEntries.at(i).name) << i;
    }
    void closingStoresTheBorderedPlacement()
    {
        QFETCH(int, entry);
        const TModeMenuEntry &mode = ModeMenuEntries.at(entry);
        FForm->findChild<QAction *>(QString::fromLatin1(mode.name))->trigger();
        QCOMPARE(FForm->ModeDisplay(), ModeSet(mode.mode, mode.front));
        WaitForAppearance(mode.mode == mdNormal);
        if (mode.front == mdOnBottom)
            QTRY_VERIFY(!Above());
        QVERIFY(FForm->close());
        QCOMPARE(StoredPlacement(), kOuter);
        QCOMPARE(FForm->ModeDisplay(), ModeSet(mdNormal, mdOnNormal));
        QCOMPARE(FForm->BorderStyle(), TFormBorderStyle::bsSizeable);
    }

    // "Fechar" in the notification area's menu while the window is behind:
    // back to normal order, closed with the bordered placement, freed.
    void wayOutFromBehind()
    {
        FForm->Sembordaenofundo1->trigger();
        WaitForAppearance(false);
        QTRY_VERIFY(!Above());
        frmSlideView = FForm.release();
        CloseSlideViewForExit();
        QVERIFY(!frmSlideView);
        QCOMPARE(StoredPlacement(), kOuter);
    }

private:
    std::unique_ptr<PeerProcess> FPeer;
    xcb_window_t FOther = 0;
    std::optional<QTemporaryDir> FDir;
    std::unique_ptr<TfrmSlideView> FForm;
    int FTopTicks = 0;
    int FBottomTicks = 0;
};

VEVIR_TEST_MAIN(TestDisplayModesDesktop)
#include "tst_displaymodes_desktop.moc"
