// The display modes offscreen: the mode logic against a fake window (the nine
// menu entries, the double click's cycle, the control strips, the timers'
// ticks, words and sets that match nothing).
#include "TestSupport.h"

#include "viewer/DisplayModes.h"

namespace {
// What the modes did to the window, as it stands after the calls.
struct TFakeModeView : TModeDisplayView
{
    struct Balloon {
        QString header, text;
        int ms;
    };
    bool Controls = true, Title = false, FileName = true; // as designed
    int StripCalls = 0;
    TFormBorderStyle Border = TFormBorderStyle::bsSizeable;
    int BorderCalls = 0;
    TFormStyle Style = TFormStyle::fsNormal;
    bool NoFundo = false, NoTopo = false;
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
    void ShowBalloon(const QString &header, const QString &text, int visibleMs) override
    {
        Balloons.append({header, text, visibleMs});
    }
};

// The strips as "pgc1 pnltop edtFileName", each 1 shown or 0 hidden.
QString Strips(const TFakeModeView &view)
{
    return QStringLiteral("%1%2%3").arg(int(view.Controls)).arg(int(view.Title)).arg(int(view.FileName));
}
} // namespace

Q_DECLARE_METATYPE(TModeDisplay)
Q_DECLARE_METATYPE(TFormBorderStyle)
Q_DECLARE_METATYPE(TFormStyle)

class TestDisplayModes : public QObject
{
    Q_OBJECT

private slots:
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
        const TModeDisplaySet set(33);
        QVERIFY(set.Contains(mdNormal) && set.Contains(mdOnNormal));
        QVERIFY(!set.Contains(mdOnTop) && !set.Contains(mdNoBorder));
    }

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
        QTest::newRow("0") << "NormaleNormal1" << "Normal e Normal" << "Normal e Normal" << 33 << "101"
                           << sizeable << normal << false << false << 0;
        QTest::newRow("1") << "Normalenofundo1" << "Normal e no fundo" << "Normal e no fundo" << 17 << "101"
                           << sizeable << normal << true << false << 1;
        QTest::newRow("2") << "Normalenotopo1" << "Normal e no topo" << "Normal e no topo" << 9 << "101"
                           << sizeable << onTop << false << true << 0;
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
        const int i = QString::fromLatin1(QTest::currentDataTag()).toInt();
        QCOMPARE(QString::fromLatin1(ModeMenuEntries.at(i).name), name);
        QCOMPARE(QString::fromUtf8(ModeMenuEntries.at(i).caption), caption);

        TFakeModeView view;
        TDisplayModes modes(view);
        // From a mode that differs in both halves: on top, or behind for the
        // on-top entries.
        const bool toNormal = strips == "101";
        modes.ModeDisplaySet(toNormal ? mdNoControls : mdNormal, noTopo ? mdOnBottom : mdOnTop);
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
        QCOMPARE(view.Repaints - repaintsBefore, 1);
        QCOMPARE(view.Balloons.size(), 1);
        QCOMPARE(view.Balloons.first().header, header);
        QCOMPARE(view.Balloons.first().text, QStringLiteral("Visualização"));
        QCOMPARE(view.Balloons.first().ms, 5000);

        // The current mode chosen again is applied again, balloon included;
        // behind, the window is pushed behind again at once.
        modes.ChooseMenuEntry(i);
        QCOMPARE(int(modes.ModeDisplay().Byte()), byte);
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
            pushed += step.noFundo;
            QCOMPARE(view.Pushed, pushed);
        }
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
        QTest::newRow("two appearances") << mdNoBorder << mdNoControls << 6;
        QTest::newRow("two orders") << mdOnTop << mdOnBottom << 24;
        QTest::newRow("values past the type") << TModeDisplay(6) << TModeDisplay(7) << 192;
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
        const bool appearance = aMode <= mdNoControls;
        QCOMPARE(view.BorderCalls, appearance ? 1 : 0);
        if (!appearance)
            QCOMPARE(Strips(view), QStringLiteral("101"));
        // The order half: what there was stays.
        QCOMPARE(view.NoTopo, false);
        QCOMPARE(view.NoFundo, aFront == mdOnBottom);
        QCOMPARE(view.Repaints, 1);

        const TFakeModeView before = view;
        QVERIFY(!modes.CycleMode());
        QCOMPARE(int(modes.ModeDisplay().Byte()), byte);
        QVERIFY(view.Balloons.isEmpty());
        QCOMPARE(view.StripCalls, before.StripCalls);
        QCOMPARE(view.BorderCalls, before.BorderCalls);
        QCOMPARE(view.Repaints, before.Repaints);
        QCOMPARE(view.Pushed, before.Pushed);
    }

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
        QCOMPARE(view.BorderCalls, 0);
    }

    void timerTicks()
    {
        TFakeModeView view;
        TDisplayModes modes(view);
        // The behind tick pushes only while the window is held behind.
        modes.TimerNoFundoTick();
        QCOMPARE(view.Pushed, 0);
        modes.ModeDisplaySet(mdNoBorder, mdOnBottom);
        QCOMPARE(view.Pushed, 1);
        modes.TimerNoFundoTick();
        modes.TimerNoFundoTick();
        QCOMPARE(view.Pushed, 3);
        modes.SetOnBottom(false);
        modes.TimerNoFundoTick();
        QCOMPARE(view.Pushed, 3);
        // The on-top tick does not look at it.
        modes.SetOnBottom(true);
        modes.TimerNoTopoTick();
        QCOMPARE(view.Raised, 1);
        QCOMPARE(view.Pushed, 3);
    }

    // From an on-top mode straight to a behind one: the window's own on-top
    // state goes, so it is not held on top and behind at once.
    void behindAfterOnTopIsNoLongerOnTop()
    {
        TFakeModeView view;
        TDisplayModes modes(view);
        modes.ChooseMenuEntry(8); // Sem borda e no topo
        QCOMPARE(view.Style, TFormStyle::fsStayOnTop);
        modes.ChooseMenuEntry(1); // Normal e no fundo
        QCOMPARE(view.Style, TFormStyle::fsNormal);
        QVERIFY(view.NoFundo && !view.NoTopo);
    }
};

VEVIR_TEST_MAIN(TestDisplayModes)
#include "tst_displaymodes.moc"
