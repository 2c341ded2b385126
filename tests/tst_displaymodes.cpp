// The display modes offscreen: the mode logic against a fake window (the nine
// menu entries, the double click's cycle, the control strips, the timers'
// ticks, words and sets that match nothing), then on the slide view itself
// (the title strip, the menu and the double click wired, balloons, closing
// from every mode).
#include "TestSupport.h"

#include "platform/controls/BalloonHint.h"
#include "platform/controls/GradientPanel.h"
#include "platform/controls/ImgView.h"
#include "platform/core/IniFile.h"
#include "platform/core/Timer.h"
#include "resources/art/Art.h"
#include "shell/UDefs.h"
#include "viewer/DisplayModes.h"
#include "viewer/ufrmSlideView.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <optional>

namespace {
// What the modes did to the window, as it stands after the calls.
struct TFakeModeView : TModeDisplayView
{
    // One balloon as the modes asked for it; the fake appends each one, so a test can count them
    // and read the last one's header, text and time.
    struct Balloon {
        QString header, text;
        int ms;
    };
    // The starting values match the designed window: controls and path field shown, title strip
    // hidden, which Strips renders as "101".
    bool Controls = true, Title = false, FileName = true; // as designed
    // Counts every ShowStrips call, so a test can tell "not called" apart from "called with the
    // same values".
    int StripCalls = 0;
    TFormBorderStyle Border = TFormBorderStyle::bsSizeable;
    int BorderCalls = 0;
    TFormStyle Style = TFormStyle::fsNormal;
    bool NoFundo = false, NoTopo = false;
    // Pushed, Raised and Repaints count calls; NoFundo and NoTopo hold the timers' last enabled
    // state.
    int Pushed = 0, Raised = 0, Repaints = 0;
    QList<Balloon> Balloons;

    void ShowStrips(bool controls, bool title, bool fileName) override
    {
        Controls = controls;
        Title = title;
        FileName = fileName;
        ++StripCalls;
    }
    void SetBorderStyle(TFormBorderStyle style) override
    {
        Border = style;
        ++BorderCalls;
    }
    void SetFormStyle(TFormStyle style) override { Style = style; }
    void EnableTimerNoFundo(bool enabled) override { NoFundo = enabled; }
    void EnableTimerNoTopo(bool enabled) override { NoTopo = enabled; }
    void PushBehind() override { ++Pushed; }
    void PutOnTop() override { ++Raised; }
    void RepaintNow() override { ++Repaints; }
    // Appends rather than replaces, so choosing the same mode twice shows up as two balloons.
    void ShowBalloon(const QString &header, const QString &text, int visibleMs) override
    {
        Balloons.append({header, text, visibleMs});
    }
};

// Menu entry i of the slide view's picture menu.
QAction *Entry(TfrmSlideView &form, int i)
{
    // Looks the action up by the object name in ModeMenuEntries; it yields null when no child has
    // that name, which callers check.
    return form.PopMenuModos->findChild<QAction *>(QString::fromLatin1(ModeMenuEntries.at(i).name));
}

// The strips as "pgc1 pnltop edtFileName", each 1 shown or 0 hidden.
QString Strips(const TFakeModeView &view)
{
    // For example, controls shown, title hidden and path shown give "1", "0", "1", so "101".
    return QStringLiteral("%1%2%3").arg(int(view.Controls)).arg(int(view.Title)).arg(int(view.FileName));
}
} // namespace

// The enums must be declared as metatypes so that QTest data columns and QFETCH can carry them.
Q_DECLARE_METATYPE(TModeDisplay)
Q_DECLARE_METATYPE(TFormBorderStyle)
Q_DECLARE_METATYPE(TFormStyle)

class TestDisplayModes : public QObject
{
    Q_OBJECT

private slots:
    // Each member is one bit, in declaration order, from 1 up to 32; a pair is their OR, e.g.
    // mdNormal with mdOnNormal is 1 + 32 = 33 and mdNoControls with mdOnBottom is 4 + 16 = 20.
    void setIsOneByteBitPerMember()
    {
        QCOMPARE(TModeDisplaySet{mdNormal}.Byte(), quint8(1));
        QCOMPARE(TModeDisplaySet{mdNoBorder}.Byte(), quint8(2));
        QCOMPARE(TModeDisplaySet{mdNoControls}.Byte(), quint8(4));
        QCOMPARE(TModeDisplaySet{mdOnTop}.Byte(), quint8(8));
        QCOMPARE(TModeDisplaySet{mdOnBottom}.Byte(), quint8(16));
        QCOMPARE(TModeDisplaySet{mdOnNormal}.Byte(), quint8(32));
        QCOMPARE(ModeSet(mdNormal, mdOnNormal).Byte(), quint8(33));
        QCOMPARE(ModeSet(mdNoControls, mdOnBottom).Byte(), quint8(20));
        // Built from the byte 33, the set holds bits 0 and 5 and no others.
        const TModeDisplaySet set(33);
        QVERIFY(set.Contains(mdNormal) && set.Contains(mdOnNormal));
        QVERIFY(!set.Contains(mdOnTop) && !set.Contains(mdNoBorder));
    }

    // The modes start at 33 (bordered, normal order) with the behind flag off; Initialize clears a
    // set behind flag but calls nothing on the view.
    void designedModeAppliesNothing()
    {
        TFakeModeView view;
        TDisplayModes modes(view);
        QCOMPARE(modes.ModeDisplay().Byte(), quint8(33));
        QVERIFY(!modes.OnBottom());
        modes.SetOnBottom(true);
        modes.Initialize();
        QCOMPARE(modes.ModeDisplay().Byte(), quint8(33));
        QVERIFY(!modes.OnBottom());
        // A zero sum means no strip, border, push or repaint call happened.
        QCOMPARE(view.StripCalls + view.BorderCalls + view.Pushed + view.Repaints, 0);
    }

    // Each entry from a mode unlike its own, so that every half shows.
    void menuEntries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("strips");
        QTest::addColumn<TFormBorderStyle>("border");
        QTest::addColumn<TFormStyle>("style");
        QTest::addColumn<bool>("noFundo");
        QTest::addColumn<bool>("noTopo");
        QTest::addColumn<int>("pushed");
        const auto sizeable = TFormBorderStyle::bsSizeable;
        const auto none = TFormBorderStyle::bsNone;
        const auto normal = TFormStyle::fsNormal;
        const auto onTop = TFormStyle::fsStayOnTop;
        // Tags are the entry indexes "0" to "8", which menuEntries reads back as its index; row 1,
        // for example, is mdNormal + mdOnBottom = 1 + 16 = 17, with one push.
        QTest::newRow("0") << "NormaleNormal1" << "Normal e Normal" << "Normal e Normal" << 33 << "101"
                           << sizeable << normal << false << false << 0;
        QTest::newRow("1") << "Normalenofundo1" << "Normal e no fundo" << "Normal e no fundo" << 17 << "101"
                           << sizeable << normal << true << false << 1;
        QTest::newRow("2") << "Normalenotopo1" << "Normal e no topo" << "Normal e no topo" << 9 << "101"
                           << sizeable << onTop << false << true << 0;
        // The balloon header has its own wording and need not match the caption, e.g. "Normal"
        // capitalised here.
        QTest::newRow("3") << "Semcontrolesenormal1" << "Sem controles e normal" << "Sem controles e Normal" << 36
                           << "000" << none << normal << false << false << 0;
        QTest::newRow("4") << "Semcontrolesenofundo1" << "Sem controles e no fundo" << "Sem controles e no fundo" << 20
                           << "000" << none << normal << true << false << 1;
        QTest::newRow("5") << "Semcontrolesenotopo1" << "Sem controles e no topo" << "Sem controles e no topo" << 12
                           << "000" << none << onTop << false << true << 0;
        QTest::newRow("6") << "Sembordaenormal1" << "Sem borda e normal" << "Sem bordas e Normal" << 34 << "011"
                           << none << normal << false << false << 0;
        QTest::newRow("7") << "Sembordaenofundo1" << "Sem borda e no fundo" << "Sem bordas e no fundo" << 18 << "011"
                           << none << normal << true << false << 1;
        QTest::newRow("8") << "Sembordaenotopo1" << "Sem borda e no topo" << "Sem bordas e no topo" << 10 << "011"
                           << none << onTop << false << true << 0;
    }
    void menuEntries()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, header);
        QFETCH(int, byte);
        QFETCH(QString, strips);
        QFETCH(TFormBorderStyle, border);
        QFETCH(TFormStyle, style);
        QFETCH(bool, noFundo);
        QFETCH(bool, noTopo);
        QFETCH(int, pushed);
        // The data tag doubles as the index into ModeMenuEntries, so the tags must stay "0" to
        // "8".
        const int i = QString::fromLatin1(QTest::currentDataTag()).toInt();
        QCOMPARE(QString::fromLatin1(ModeMenuEntries.at(i).name), name);
        QCOMPARE(QString::fromUtf8(ModeMenuEntries.at(i).caption), caption);

        TFakeModeView view;
        TDisplayModes modes(view);
        // From a mode that differs in both halves: on top, or behind for the
        // on-top entries.
        const bool toNormal = strips == "101";
        // Rows with strips "101" start from the picture-only appearance and the others from the
        // bordered one; on-top rows start from behind and the others from on top. Row 1, for
        // example, starts at mdNoControls + mdOnTop = 12.
        modes.ModeDisplaySet(toNormal ? mdNoControls : mdNormal, noTopo ? mdOnBottom : mdOnTop);
        // Taken after the setup because ModeDisplaySet may itself push the window behind or
        // repaint it; starting from behind pushes once.
        const int pushedBefore = view.Pushed;
        const int repaintsBefore = view.Repaints;

        modes.ChooseMenuEntry(i);
        QCOMPARE(int(modes.ModeDisplay().Byte()), byte);
        QCOMPARE(Strips(view), strips);
        QCOMPARE(view.Border, border);
        QCOMPARE(view.Style, style);
        QCOMPARE(view.NoFundo, noFundo);
        QCOMPARE(view.NoTopo, noTopo);
        QCOMPARE(modes.OnBottom(), noFundo);
        QCOMPARE(view.Pushed - pushedBefore, pushed);
        // Each choice repaints exactly once.
        QCOMPARE(view.Repaints - repaintsBefore, 1);
        QCOMPARE(view.Balloons.size(), 1);
        QCOMPARE(view.Balloons.first().header, header);
        QCOMPARE(view.Balloons.first().text, QStringLiteral("Visualização"));
        // Menu choices always use the text "Visualização" and 5000 ms, unlike the double click's
        // "Visualizando".
        QCOMPARE(view.Balloons.first().ms, 5000);

        // The current mode chosen again is applied again, balloon included;
        // behind, the window is pushed behind again at once.
        modes.ChooseMenuEntry(i);
        QCOMPARE(int(modes.ModeDisplay().Byte()), byte);
        // A behind entry pushes again on the repeat, so the total is twice the row's count.
        QCOMPARE(view.Pushed - pushedBefore, 2 * pushed);
        QCOMPARE(view.Balloons.size(), 2);
        QCOMPARE(view.Balloons.last().header, header);
    }

    void doubleClicksRunTheCycleBackToTheStart()
    {
        struct Step {
            int byte;
            const char *header;
            const char *strips;
            TFormBorderStyle border;
            TFormStyle style;
            bool noFundo, noTopo;
        };
        const auto sizeable = TFormBorderStyle::bsSizeable;
        const auto none = TFormBorderStyle::bsNone;
        const auto normal = TFormStyle::fsNormal;
        const auto onTop = TFormStyle::fsStayOnTop;
        // The nine steps from the designed 33: the bordered appearance's other two orders, then
        // borderless, then picture only, each in the three orders, and back to 33. The headers
        // differ in case from the menu's.
        const Step steps[] = {
            {17, "Normal e no fundo", "101", sizeable, normal, true, false},
            {9, "Normal e no Topo", "101", sizeable, onTop, false, true},
            {34, "Sem borda e normal", "011", none, normal, false, false},
            {18, "Sem borda e no fundo", "011", none, normal, true, false},
            {10, "Sem borda e no topo", "011", none, onTop, false, true},
            {36, "Sem controles e normal", "000", none, normal, false, false},
            {20, "Sem controles e no fundo", "000", none, normal, true, false},
            {12, "Sem controles e no topo", "000", none, onTop, false, true},
            {33, "Normal e normal", "101", sizeable, normal, false, false},
        };
        TFakeModeView view;
        TDisplayModes modes(view);
        int pushed = 0;
        for (const Step &step : steps) {
            // Each step finds a row for the current set, so CycleMode returns true every time.
            QVERIFY(modes.CycleMode());
            QCOMPARE(int(modes.ModeDisplay().Byte()), step.byte);
            QCOMPARE(view.Balloons.last().header, QString::fromUtf8(step.header));
            QCOMPARE(view.Balloons.last().text, QStringLiteral("Visualizando"));
            QCOMPARE(view.Balloons.last().ms, 5000);
            QCOMPARE(Strips(view), QString::fromLatin1(step.strips));
            QCOMPARE(view.Border, step.border);
            QCOMPARE(view.Style, step.style);
            QCOMPARE(view.NoFundo, step.noFundo);
            QCOMPARE(view.NoTopo, step.noTopo);
            QCOMPARE(modes.OnBottom(), step.noFundo);
            // Adding the bool counts one push per behind step, three by the end.
            pushed += step.noFundo;
            QCOMPARE(view.Pushed, pushed);
        }
        // One balloon per step, nine in all.
        QCOMPARE(view.Balloons.size(), 9);
        QCOMPARE(modes.ModeDisplay(), ModeSet(mdNormal, mdOnNormal));
    }

    // Halves that are not what they should be change nothing of their own,
    // and the set holds them all the same; a set no row of the cycle matches
    // makes a double click do nothing.
    void oddPairsAndASetNoRowMatches_data()
    {
        QTest::addColumn<TModeDisplay>("aMode");
        QTest::addColumn<TModeDisplay>("aFront");
        QTest::addColumn<int>("byte");
        // 2 + 4 = 6; the order half gets an appearance value.
        QTest::newRow("two appearances") << mdNoBorder << mdNoControls << 6;
        // 8 + 16 = 24; the appearance half gets an order value.
        QTest::newRow("two orders") << mdOnTop << mdOnBottom << 24;
        // Members 6 and 7 lie past the enum, so their bits are 64 + 128 = 192.
        QTest::newRow("values past the type") << TModeDisplay(6) << TModeDisplay(7) << 192;
        // The same member twice is a single bit: 4.
        QTest::newRow("one appearance, twice") << mdNoControls << mdNoControls << 4;
    }
    void oddPairsAndASetNoRowMatches()
    {
        QFETCH(TModeDisplay, aMode);
        QFETCH(TModeDisplay, aFront);
        QFETCH(int, byte);
        TFakeModeView view;
        TDisplayModes modes(view);
        modes.ModeDisplaySet(aMode, aFront);
        QCOMPARE(int(modes.ModeDisplay().Byte()), byte);
        // Members are numbered from 0, so those up to mdNoControls form the appearance half; only
        // such a value reaches the border, and otherwise the strips keep their designed "101".
        const bool appearance = aMode <= mdNoControls;
        QCOMPARE(view.BorderCalls, appearance ? 1 : 0);
        if (!appearance)
            QCOMPARE(Strips(view), QStringLiteral("101"));
        // The order half: what there was stays.
        QCOMPARE(view.NoTopo, false);
        // Only the second argument is read as the order: mdOnTop passed first ("two orders")
        // enables no on-top timer, while mdOnBottom passed second enables the behind timer.
        QCOMPARE(view.NoFundo, aFront == mdOnBottom);
        QCOMPARE(view.Repaints, 1);

        // A copy of the fake, used to show that the failed cycle step touches none of the
        // counters.
        const TFakeModeView before = view;
        // No cycle row matches these sets, so CycleMode returns false and applies nothing, balloon
        // included.
        QVERIFY(!modes.CycleMode());
        QCOMPARE(int(modes.ModeDisplay().Byte()), byte);
        QVERIFY(view.Balloons.isEmpty());
        QCOMPARE(view.StripCalls, before.StripCalls);
        QCOMPARE(view.BorderCalls, before.BorderCalls);
        QCOMPARE(view.Repaints, before.Repaints);
        QCOMPARE(view.Pushed, before.Pushed);
    }

    // The words all, top and none set the strips case-insensitively to 101, 011 and 000; any other
    // word leaves them as they are.
    void showControlsWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("strips"); // empty: nothing changes
        QTest::newRow("all") << "all" << "101";
        QTest::newRow("ALL") << "ALL" << "101";
        QTest::newRow("top") << "top" << "011";
        QTest::newRow("tOp") << "tOp" << "011";
        QTest::newRow("None") << "None" << "000";
        QTest::newRow("NONE") << "NONE" << "000";
        QTest::newRow("empty") << "" << "";
        // Matching is exact: surrounding spaces are not trimmed.
        QTest::newRow("spaces around") << " all " << "";
        QTest::newRow("Portuguese") << "todos" << "";
        QTest::newRow("longer") << "topo" << "";
        // Only a to z are upper-cased: a dotless i does not become I.
        QTest::newRow("dotless i") << QString::fromUtf8("nıne") << "";
    }
    void showControlsWords()
    {
        QFETCH(QString, word);
        QFETCH(QString, strips);
        TFakeModeView view;
        // Start from a state no word gives.
        view.Controls = true;
        view.Title = true;
        view.FileName = false;
        TDisplayModes modes(view);
        modes.ShowControls(word);
        if (strips.isEmpty()) {
            QCOMPARE(view.StripCalls, 0);
            QCOMPARE(Strips(view), QStringLiteral("110"));
        } else {
            QCOMPARE(view.StripCalls, 1);
            QCOMPARE(Strips(view), strips);
        }
        // ShowControls touches only the strips, never the border.
        QCOMPARE(view.BorderCalls, 0);
    }

    void timerTicks()
    {
        TFakeModeView view;
        TDisplayModes modes(view);
        // The behind tick pushes only while the window is held behind.
        modes.TimerNoFundoTick();
        QCOMPARE(view.Pushed, 0);
        // Choosing a behind mode pushes once at once; each tick after that adds one, so two ticks
        // make 3.
        modes.ModeDisplaySet(mdNoBorder, mdOnBottom);
        QCOMPARE(view.Pushed, 1);
        modes.TimerNoFundoTick();
        modes.TimerNoFundoTick();
        QCOMPARE(view.Pushed, 3);
        // With the flag cleared the tick stops pushing, even though the set still holds
        // mdOnBottom.
        modes.SetOnBottom(false);
        modes.TimerNoFundoTick();
        QCOMPARE(view.Pushed, 3);
        // The on-top tick does not look at it.
        modes.SetOnBottom(true);
        // The on-top tick raises whatever the behind flag says, and it never pushes.
        modes.TimerNoTopoTick();
        QCOMPARE(view.Raised, 1);
        QCOMPARE(view.Pushed, 3);
    }

    // ---- On the slide view

    void init()
    {
        // A fresh folder per test; AppFolder is used as a prefix, hence the trailing slash, and
        // SlideView.ini is written there.
        FDir.emplace();
        QVERIFY(FDir->isValid());
        AppFolder = FDir->path() + QLatin1Char('/');
        // Without an X11 desktop every hot key is reported as taken.
        FHotKeyBoxes.emplace();
    }
    // The folder goes last, after the global form has been freed.
    void cleanup()
    {
        FHotKeyBoxes.reset();
        frmSlideView.Free();
        FDir.reset();
    }

    void titleStripAndBalloons()
    {
        TfrmSlideView form;
        // The title strip is 28 pixels high and hidden as designed, on a form that is never shown.
        QCOMPARE(form.pnltop->height(), 28);
        QVERIFY(form.pnltop->isHidden());
        QCOMPARE(form.img1->width(), 73);
        // The strip's own logo fills the 73 x 28 (drawn at twice the pixels),
        // on the gradient's first colour: no seam between logo and gradient.
        QCOMPARE(form.img1->pixmap().deviceIndependentSize(), QSizeF(73, 28));
        // The strip's background is the gradient's first colour and is filled, so no seam shows
        // next to the logo.
        QCOMPARE(form.pnltop->palette().color(QPalette::Window), form.jvgrdnthdrpnlTitulo->ColorFrom());
        QVERIFY(form.pnltop->autoFillBackground());
        QCOMPARE(form.jvgrdnthdrpnlTitulo->Caption(), QStringLiteral("Nuvra System BR - Buscando o futuro"));
        QCOMPARE(form.jvgrdnthdrpnlTitulo->Label()->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(form.jvgrdnthdrpnlTitulo->Label()->font().pixelSize(), 11);
        QCOMPARE(form.jvgrdnthdrpnlTitulo->Label()->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(form.btnCloseForm->text(), QStringLiteral("X"));
        QCOMPARE(form.btnCloseForm->width(), 36);
        // The balloon component shows control hints as balloons from the start.
        QVERIFY(form.jvBallonH1->UseBalloonAsApplicationHint());
        // Both timers run at 1000 ms and start disabled, since the designed mode is neither on top
        // nor behind.
        for (TTimer *timer : {form.TimerNoFundo, form.TimerNoTopo}) {
            QCOMPARE(timer->Interval(), 1000);
            QVERIFY(!timer->Enabled());
        }
        QCOMPARE(form.ModeDisplay(), ModeSet(mdNormal, mdOnNormal));
        QCOMPARE(form.BorderStyle(), TFormBorderStyle::bsSizeable);
    }

    // Each menu entry applies its mode to the window and shows its balloon
    // pointing at the window; a double click with the left button steps the
    // cycle, with another button nothing.
    void menuAndDoubleClickOnTheWindow()
    {
        TfrmSlideView form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The bytes in menu order: entries 0 to 2 are bordered, 3 to 5 picture only, 6 to 8
        // borderless, each normal, behind or on top; entry 4, for example, is 4 + 16 = 20.
        const int bytes[] = {33, 17, 9, 36, 20, 12, 34, 18, 10};
        for (int i = 0; i < 9; ++i) {
            QAction *entry = Entry(form, i);
            QVERIFY(entry);
            QCOMPARE(entry->text(), QString::fromUtf8(ModeMenuEntries.at(i).caption));
            entry->trigger();
            const TModeDisplaySet set = form.ModeDisplay();
            QCOMPARE(int(set.Byte()), bytes[i]);
            QCOMPARE(form.jvBallonH1->Header(), QString::fromUtf8(ModeMenuEntries.at(i).header));
            QCOMPARE(form.jvBallonH1->Hint(), QStringLiteral("Visualização"));
            // The balloon's tip lies inside the window's frame.
            QVERIFY(form.frameGeometry().contains(form.jvBallonH1->Tip()));
            // The tab control shows only when bordered, the title strip only when borderless, and
            // the path field everywhere except picture only.
            QCOMPARE(form.pgc1->isVisible(), set.Contains(mdNormal));
            QCOMPARE(form.pnltop->isVisible(), set.Contains(mdNoBorder));
            QCOMPARE(form.edtFileName->isVisible(), !set.Contains(mdNoControls));
            QCOMPARE(form.BorderStyle(),
                     set.Contains(mdNormal) ? TFormBorderStyle::bsSizeable : TFormBorderStyle::bsNone);
            QCOMPARE(form.FormStyle(), set.Contains(mdOnTop) ? TFormStyle::fsStayOnTop : TFormStyle::fsNormal);
            QCOMPARE(form.TimerNoTopo->Enabled(), set.Contains(mdOnTop));
            QCOMPARE(form.TimerNoFundo->Enabled(), set.Contains(mdOnBottom));
            QCOMPARE(form.iOnBottom(), set.Contains(mdOnBottom));
        }
        // Borderless: the picture fills what the title strip and the path leave.
        QTRY_COMPARE(form.pnl3->geometry(), form.rect().adjusted(0, 28 + 21, 0, 0));

        // From 33, a right double click changes nothing, while a left one steps to 17 (bordered,
        // behind).
        form.NormaleNormal1->trigger();
        QTest::mouseDClick(form.CXImgView, Qt::RightButton);
        QCOMPARE(form.ModeDisplay(), ModeSet(mdNormal, mdOnNormal));
        QTest::mouseDClick(form.CXImgView, Qt::LeftButton);
        QCOMPARE(form.ModeDisplay(), ModeSet(mdNormal, mdOnBottom));
        QCOMPARE(form.jvBallonH1->Header(), QStringLiteral("Normal e no fundo"));
        QCOMPARE(form.jvBallonH1->Hint(), QStringLiteral("Visualizando"));
        // In the picture-only appearance the double click still works.
        form.Semcontrolesenotopo1->trigger();
        // Picture only on top (12) is the cycle's last row, so the next step returns to 33.
        QTest::mouseDClick(form.CXImgView, Qt::LeftButton);
        QCOMPARE(form.ModeDisplay(), ModeSet(mdNormal, mdOnNormal));
        QCOMPARE(form.jvBallonH1->Header(), QStringLiteral("Normal e normal"));
    }

    // The two timers tick once a second only in their own modes.
    void timersTickInTheirModes()
    {
        TVirtualClock clock;
        // The virtual clock is current only while the form is built, so the form's timers follow
        // it; Advance then drives their ticks exactly.
        TTimerClock::SetCurrent(&clock);
        std::optional<TfrmSlideView> form;
        form.emplace();
        TTimerClock::SetCurrent(nullptr);
        int topTicks = 0;
        int bottomTicks = 0;
        // The form's own handlers are kept and called from the counting wrappers, so the modes
        // still act.
        const auto topTick = form->TimerNoTopo->OnTimer();
        const auto bottomTick = form->TimerNoFundo->OnTimer();
        form->TimerNoTopo->SetOnTimer([&] { ++topTicks; topTick(); });
        form->TimerNoFundo->SetOnTimer([&] { ++bottomTicks; bottomTick(); });
        form->show();
        form->Normalenotopo1->trigger();
        // 3000 ms at a 1000 ms interval gives 3 on-top ticks.
        clock.Advance(3000);
        QCOMPARE(topTicks, 3);
        QCOMPARE(bottomTicks, 0);
        form->Sembordaenofundo1->trigger();
        // 2500 ms gives 2 behind ticks (500 ms short of a third), and the on-top timer has
        // stopped.
        clock.Advance(2500);
        QCOMPARE(topTicks, 3);
        QCOMPARE(bottomTicks, 2);
        form->Semcontrolesenormal1->trigger();
        // In normal order neither timer runs, so neither count moves.
        clock.Advance(5000);
        QCOMPARE(topTicks, 3);
        QCOMPARE(bottomTicks, 2);
        // Reset first: the counters are declared after the form and would otherwise be destroyed
        // before the timers whose handlers refer to them.
        form.reset();
    }

    // Closing in any mode, by the window's own close or by "X", returns it to
    // the bordered window in normal order first; its placement is stored.
    void closingFromEveryMode_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("byButton");
        for (int i = 0; i < 9; ++i)
            QTest::addRow("%s", ModeMenuEntries.at(i).name) << i << (i >= 6);
    }
    void closingFromEveryMode()
    {
        QFETCH(int, entry);
        QFETCH(bool, byButton);
        TfrmSlideView form;
        form.SetLeft(40);
        form.SetTop(30);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The bordered placement before any mode change; the ini must hold exactly this after
        // closing.
        const QRect outer(form.Left(), form.Top(), form.Width(), form.Height());
        Entry(form, entry)->trigger();
        if (byButton) {
            QVERIFY(form.btnCloseForm->isVisible() == (entry >= 6));
            form.btnCloseForm->click();
        } else {
            QVERIFY(form.close());
        }
        QVERIFY(!form.isVisible());
        QCOMPARE(form.ModeDisplay(), ModeSet(mdNormal, mdOnNormal));
        QCOMPARE(form.BorderStyle(), TFormBorderStyle::bsSizeable);
        QCOMPARE(form.FormStyle(), TFormStyle::fsNormal);
        QVERIFY(!form.TimerNoFundo->Enabled() && !form.TimerNoTopo->Enabled());
        QVERIFY(!form.iOnBottom());
        QVERIFY(!form.pgc1->isHidden() && form.pnltop->isHidden() && !form.edtFileName->isHidden());
        // The ini file lives in the per-test folder that AppFolder points to.
        const TIniFile ini(FDir->filePath(QStringLiteral("SlideView.ini")));
        QCOMPARE(QRect(ini.ReadInteger("Position", "Left", -1), ini.ReadInteger("Position", "Top", -1),
                       ini.ReadInteger("Position", "Width", -1), ini.ReadInteger("Position", "Height", -1)),
                 outer);
    }

    // The program's way out from a behind mode.
    void wayOutFromBehind()
    {
        // The global form must exist for CloseSlideViewForExit, which closes and frees it and
        // leaves the pointer null.
        frmSlideView = new TfrmSlideView();
        frmSlideView->show();
        frmSlideView->Sembordaenofundo1->trigger();
        QVERIFY(frmSlideView->iOnBottom());
        CloseSlideViewForExit();
        QVERIFY(!frmSlideView);
        // The stored file starts with the Position section, CRLF line ends and Top as its first
        // key.
        QVERIFY(ReadAll(FDir->filePath(QStringLiteral("SlideView.ini"))).startsWith("[Position]\r\nTop="));
    }

    // From an on-top mode straight to a behind one: the window's own on-top
    // state goes, so it is not held on top and behind at once.
    void behindAfterOnTopIsNoLongerOnTop()
    {
        TFakeModeView view;
        TDisplayModes modes(view);
        modes.ChooseMenuEntry(8); // Sem borda e no topo
        QCOMPARE(view.Style, TFormStyle::fsStayOnTop);
        // From on top straight to behind, the style drops back to normal and only the behind timer
        // stays enabled.
        modes.ChooseMenuEntry(1); // Normal e no fundo
        QCOMPARE(view.Style, TFormStyle::fsNormal);
        QVERIFY(view.NoFundo && !view.NoTopo);
    }

private:
    // Held in an optional so that init can make a new folder with emplace and cleanup can remove
    // it with reset.
    std::optional<QTemporaryDir> FDir;
    std::optional<MessageCapture> FHotKeyBoxes;
};

VEVIR_TEST_MAIN(TestDisplayModes)
#include "tst_displaymodes.moc"
