// The slide view on a real desktop: its placement as the window manager
// frames it, stored at each close and applied before the next window shows;
// its four hot keys from another program's focus, also while the slide view
// is hidden after its close or minimised, and repeating while held; a
// combination another program holds.
#include "PeerProcess.h"
#include "TestSupport.h"
#include "x11util.h"

#include "platform/x11/HotKeys.h"
#include "shell/UDefs.h"
#include "viewer/ufrmSlideView.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <optional>

namespace {
// Counts the presses of a hot key of its own: pressed after other keys, its
// arrival says that theirs have all been handled (the server sends key
// events in order, and hot keys reach the program's queue in that order).
struct TMarkerKey : QObject
{
    int Count = 0;
    bool event(QEvent *event) override
    {
        if (event->type() != THotKeyEvent::Type())
            return QObject::event(event);
        ++Count;
        return true;
    }
};
} // namespace

class TestSlideViewDesktop : public QObject
{
    Q_OBJECT

    QString iniPath() const { return FDir->filePath(QStringLiteral("SlideView.ini")); }

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void init()
    {
        FDir.emplace();
        QVERIFY(FDir->isValid());
        AppFolder = FDir->path() + QLatin1Char('/');
    }

    void placementStoredAndRestored()
    {
        QVERIFY(WriteAll(iniPath(), "[Position]\r\nTop=120\r\nLeft=90\r\nWidth=700\r\nHeight=500\r\n"));
        QRect written;
        {
            TfrmSlideView form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTRY_VERIFY(form.frameGeometry() != form.geometry());
            QTRY_COMPARE(form.frameGeometry(), QRect(90, 120, 700, 500));

            form.SetLeft(150);
            form.SetTop(140);
            form.SetWidth(760);
            form.SetHeight(540);
            QTRY_COMPARE(form.frameGeometry(), QRect(150, 140, 760, 540));
            written = form.frameGeometry();
            QVERIFY(form.close());
            QVERIFY(form.isHidden());
        }
        QVERIFY(ReadAll(iniPath()).startsWith("[Position]\r\nTop=140\r\nLeft=150\r\nWidth=760\r\nHeight=540\r\n"));

        TfrmSlideView again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_COMPARE(again.frameGeometry(), written);
    }

    // Another program holds Ctrl+Shift+Home: its message alone; the other
    // three move the slide view while the other program has the focus, also
    // once the slide view is closed (hidden). Destroyed, it frees them.
    void hotKeysFromAnotherProgram()
    {
        PeerProcess holder(QStringList{"grab", "Home"});
        QCOMPARE(holder.WaitForLine("GRAB"), QStringLiteral("ok"));
        PeerProcess focus(QStringList{"window", "--rect", "500,300,300,200", "--caption", "focus holder"});
        const xcb_window_t focusWindow = focus.WaitForWindow();
        QVERIFY(focusWindow);

        std::unique_ptr<TfrmSlideView> form;
        {
            MessageCapture boxes;
            form = std::make_unique<TfrmSlideView>();
            QCOMPARE(boxes.Messages.size(), 1);
            QCOMPARE(boxes.Messages.first().text, QStringLiteral("Erro ao programar Ctrl+Shift+HOME"));
        }
        form->SetiFolder(QStringLiteral(VEVIR_FIXTURES_DIR "/folder-12"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));

        x11::requestActivate(focusWindow);
        QTRY_COMPARE(x11::activeWindow(), focusWindow);
        QCOMPARE(x11::xdotool({"key", "ctrl+shift+Right"}), 0);
        QTRY_COMPARE(form->lblCount->text(), QStringLiteral("2 de 12"));
        QCOMPARE(x11::xdotool({"key", "ctrl+shift+End"}), 0);
        QTRY_COMPARE(form->lblCount->text(), QStringLiteral("12 de 12"));

        QVERIFY(form->close());
        QCOMPARE(x11::xdotool({"key", "ctrl+shift+Left"}), 0);
        QTRY_COMPARE(form->lblCount->text(), QStringLiteral("11 de 12"));
        QVERIFY(form->edtFileName->text().endsWith(QLatin1String("pera.bmp")));
        // Home is the other program's: the slide view does not move.
        QCOMPARE(x11::xdotool({"key", "ctrl+shift+Home"}), 0);
        QVERIFY(!holder.WaitForLine("HOTKEY").isNull());
        QCOMPARE(form->ImgIndex(), 10);

        form.reset();
        QObject other;
        for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_End})
            QVERIFY(RegisterHotKey(&other, int(key), Qt::ControlModifier | Qt::ShiftModifier, key));
    }

    // Minimised, the slide view still follows the hot keys; a combination
    // held down steps again at each repeat of the key, as the server repeats
    // it.
    void hotKeysWhileMinimisedAndHeld()
    {
        TfrmSlideView form;
        form.SetiFolder(QStringLiteral(VEVIR_FIXTURES_DIR "/folder-12"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(x11::xdotool({"windowminimize", QString::number(x11::id(form))}), 0);
        QTRY_VERIFY(!x11::isViewable(x11::id(form)));

        QCOMPARE(x11::xdotool({"key", "ctrl+shift+End"}), 0);
        QTRY_COMPARE(form.lblCount->text(), QStringLiteral("12 de 12"));
        QCOMPARE(x11::xdotool({"key", "ctrl+shift+Home"}), 0);
        QTRY_COMPARE(form.lblCount->text(), QStringLiteral("1 de 12"));

        TMarkerKey marker;
        QVERIFY(RegisterHotKey(&marker, 9, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F12));
        // Held for well over the server's repeat delay, then let go.
        QCOMPARE(x11::xdotool({"keydown", "ctrl+shift+Right"}), 0);
        QTest::qWait(1500);
        QCOMPARE(x11::xdotool({"keyup", "ctrl+shift+Right"}), 0);
        // Every repeat sent before the key was let go has been handled once
        // the marker pressed after it arrives.
        QCOMPARE(x11::xdotool({"key", "ctrl+shift+F12"}), 0);
        QTRY_COMPARE(marker.Count, 1);
        QVERIFY2(form.ImgIndex() >= 2, qPrintable(form.lblCount->text()));
        const int reached = form.ImgIndex();
        // Let go: no more steps come, up to a second marker.
        QCOMPARE(x11::xdotool({"key", "ctrl+shift+F12"}), 0);
        QTRY_COMPARE(marker.Count, 2);
        QCOMPARE(form.ImgIndex(), reached);
        UnregisterHotKey(&marker, 9);
        QVERIFY(!x11::isViewable(x11::id(form)));
    }

private:
    std::optional<QTemporaryDir> FDir;
};

VEVIR_TEST_MAIN(TestSlideViewDesktop)
#include "tst_slideview_desktop.moc"
