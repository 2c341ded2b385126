// Global hot keys on the test desktop: Ctrl+Shift+Left/Right/Home/End reach the
// registering window while another program has the focus, whatever the lock
// keys, while the window is hidden, and repeatedly while held; a combination
// another program holds fails alone; released or destroyed, the keys are free
// for others at once.
#include "PeerProcess.h"
#include "TestSupport.h"
#include "platform/forms/Forms.h"
#include "platform/x11/HotKeys.h"
#include "x11util.h"

#include <QScopeGuard>

#include <cstdlib>
#include <memory>

namespace {
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
const QList<std::pair<QString, Qt::Key>> kKeys{
    {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End}};

class KeyForm : public TForm
{
public:
    QList<int> Ids;

protected:
    void WMHotKey(int id) override { Ids << id; }
};

// Key and button state the server reports, lock bits included.
uint16_t ServerModifierState()
{
    xcb_connection_t *c = x11::connection();
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, x11::root()), nullptr), &std::free);
    return reply ? reply->mask : 0;
}

// Another program's grab attempt of Ctrl+Shift+<keysym> (plus lock bits): a
// connection of its own. Returns the X error code, 0 when granted.
int GrabAsOtherClient(xcb_connection_t *other, xcb_keysym_t keysym, uint16_t locks = 0)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const xcb_keycode_t code = x11::keycodeOf(keysym); // same server, same map
    auto cookie = xcb_grab_key_checked(other, 0, root,
                                       XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | locks, code,
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    int error = 0;
    if (xcb_generic_error_t *e = xcb_request_check(other, cookie)) {
        error = e->error_code;
        std::free(e);
    }
    // Give it back at once, so the next check starts from the same state.
    if (!error)
        std::free(xcb_request_check(other, xcb_ungrab_key_checked(other, code, root,
                                        XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | locks)));
    return error;
}
constexpr xcb_keysym_t kHomeKeysym = 0xff50, kLeftKeysym = 0xff51, kRightKeysym = 0xff53,
                       kEndKeysym = 0xff57;
} // namespace

class TestHotKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void deliveredWhileAnotherProgramHasFocus_data();
    void deliveredWhileAnotherProgramHasFocus();
    void deliveredWhateverTheLockKeys_data();
    void deliveredWhateverTheLockKeys();
    void deliveredWhileHidden();
    void heldCombinationRepeats();
    void otherModifiersPassThrough();
    void ownCombinationRefusedToOthersUntilReleased();
    void takenCombinationFailsAlone();

private:
    void PressAndSync(const QString &combination);
    void FocusPeer();
    void RegisterAll(KeyForm &form);

    std::unique_ptr<KeyForm> FView;
    std::unique_ptr<PeerProcess> FPeer;
    xcb_window_t FPeerWindow = 0;
};

void TestHotKeys::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QCOMPARE(x11::xdotool({"version"}), 0);

    FView = std::make_unique<KeyForm>();
    FView->setGeometry(60, 60, 320, 240);
    FView->show();
    QVERIFY(QTest::qWaitForWindowExposed(FView.get()));
    QTRY_COMPARE(x11::activeWindow(), x11::id(*FView));

    FPeer = std::make_unique<PeerProcess>(
        QStringList{"window", "--rect", "500,300,300,200", "--caption", "focus holder"});
    FPeerWindow = FPeer->WaitForWindow();
    QVERIFY(FPeerWindow);
    FocusPeer();
    RegisterAll(*FView);
}

void TestHotKeys::cleanupTestCase()
{
    FView.reset();
    FPeer.reset();
}

void TestHotKeys::RegisterAll(KeyForm &form)
{
    for (int i = 0; i < kKeys.size(); ++i)
        QVERIFY2(RegisterHotKey(&form, i + 1, kCtrlShift, kKeys[i].second), qPrintable(kKeys[i].first));
}

void TestHotKeys::FocusPeer()
{
    x11::requestActivate(FPeerWindow);
    QTRY_COMPARE(x11::activeWindow(), FPeerWindow);
}

// Types a combination, then a plain "a" that the focused peer receives: X keeps
// input in order, so once "KEY A" arrived, whatever the peer would get from the
// combination has arrived too.
void TestHotKeys::PressAndSync(const QString &combination)
{
    FPeer->ClearLines();
    QCOMPARE(x11::xdotool({"key", combination}), 0);
    QCOMPARE(x11::xdotool({"key", "a"}), 0);
    QVERIFY2(!FPeer->WaitForLine("KEY A").isNull(), qPrintable(FPeer->Lines()));
}

void TestHotKeys::deliveredWhileAnotherProgramHasFocus_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("id");
    for (int i = 0; i < kKeys.size(); ++i)
        QTest::newRow(qPrintable(kKeys[i].first)) << kKeys[i].first << i + 1;
}

void TestHotKeys::deliveredWhileAnotherProgramHasFocus()
{
    QFETCH(QString, key);
    QFETCH(int, id);
    FocusPeer();
    FView->Ids.clear();
    PressAndSync("ctrl+shift+" + key);
    QTRY_COMPARE(FView->Ids, QList<int>{id});
    // The focused program did not get the key, and kept the focus.
    QVERIFY2(!FPeer->Printed("KEY " + key), qPrintable(FPeer->Lines()));
    QCOMPARE(x11::activeWindow(), FPeerWindow);
}

void TestHotKeys::deliveredWhateverTheLockKeys_data()
{
    QTest::addColumn<QStringList>("locks");
    QTest::newRow("NumLock") << QStringList{"Num_Lock"};
    QTest::newRow("CapsLock") << QStringList{"Caps_Lock"};
    QTest::newRow("both") << QStringList{"Num_Lock", "Caps_Lock"};
}

void TestHotKeys::deliveredWhateverTheLockKeys()
{
    QFETCH(QStringList, locks);
    const uint16_t numLock = x11::modifierMaskOf(0xff7f);
    QVERIFY(numLock);
    FocusPeer();
    uint16_t expected = 0;
    for (const QString &lock : locks) {
        QCOMPARE(x11::xdotool({"key", lock}), 0);
        expected |= lock == "Num_Lock" ? numLock : uint16_t(XCB_MOD_MASK_LOCK);
    }
    QTRY_COMPARE(ServerModifierState() & expected, expected);

    FView->Ids.clear();
    PressAndSync("ctrl+shift+End");
    QTRY_COMPARE(FView->Ids, QList<int>{4});

    for (const QString &lock : locks) // toggle back
        QCOMPARE(x11::xdotool({"key", lock}), 0);
    QTRY_COMPARE(ServerModifierState() & expected, 0);
}

void TestHotKeys::deliveredWhileHidden()
{
    FView->hide();
    QTRY_VERIFY(!x11::isViewable(x11::id(*FView)));
    FocusPeer();
    FView->Ids.clear();
    PressAndSync("ctrl+shift+Left");
    QTRY_COMPARE(FView->Ids, QList<int>{1});

    FView->show();
    QVERIFY(QTest::qWaitForWindowExposed(FView.get()));
    // Shown again, the window takes the focus; let that finish before the next
    // case moves the focus, or the two race.
    QTRY_COMPARE(x11::activeWindow(), x11::id(*FView));
}

void TestHotKeys::heldCombinationRepeats()
{
    FocusPeer();
    FView->Ids.clear();
    QCOMPARE(x11::xdotool({"keydown", "ctrl+shift+Right"}), 0);
    QTest::qWait(1500); // past the keyboard's repeat delay
    QCOMPARE(x11::xdotool({"keyup", "ctrl+shift+Right"}), 0);
    PressAndSync("a");
    QVERIFY2(FView->Ids.size() >= 3, qPrintable(QString::number(FView->Ids.size())));
    QCOMPARE(FView->Ids.count(2), FView->Ids.size());
}

void TestHotKeys::otherModifiersPassThrough()
{
    FocusPeer();
    FView->Ids.clear();
    PressAndSync("ctrl+Right"); // without Shift the key is not ours
    QVERIFY2(FPeer->Printed("KEY Right"), qPrintable(FPeer->Lines()));
    PressAndSync("ctrl+alt+shift+Right");
    QVERIFY2(FPeer->Printed("KEY Right"), qPrintable(FPeer->Lines()));
    QCOMPARE(FView->Ids, QList<int>{});
}

void TestHotKeys::ownCombinationRefusedToOthersUntilReleased()
{
    int screen = 0;
    xcb_connection_t *other = xcb_connect(nullptr, &screen);
    QVERIFY(other && !xcb_connection_has_error(other));
    const auto disconnect = qScopeGuard([other] { xcb_disconnect(other); });

    // Every lock variant is held.
    const uint16_t num = x11::modifierMaskOf(0xff7f);
    for (uint16_t lock : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), num, uint16_t(num | XCB_MOD_MASK_LOCK)})
        QCOMPARE(GrabAsOtherClient(other, kRightKeysym, lock), int(XCB_ACCESS));
    // Another window of this program cannot take it either.
    KeyForm second;
    QVERIFY(!RegisterHotKey(&second, 2, kCtrlShift, Qt::Key_Right));

    // Released: free for the other program at once.
    QVERIFY(UnregisterHotKey(FView.get(), 2));
    QVERIFY(!UnregisterHotKey(FView.get(), 2));
    QCOMPARE(GrabAsOtherClient(other, kRightKeysym), 0);

    // Destroyed: the window's keys go with it, at once.
    QVERIFY(RegisterHotKey(&second, 2, kCtrlShift, Qt::Key_Right));
    QCOMPARE(GrabAsOtherClient(other, kRightKeysym), int(XCB_ACCESS));
    FView.reset();
    QCOMPARE(GrabAsOtherClient(other, kRightKeysym), int(XCB_ACCESS)); // still second's
    for (xcb_keysym_t freed : {kLeftKeysym, kHomeKeysym, kEndKeysym})
        QCOMPARE(GrabAsOtherClient(other, freed), 0);
}

void TestHotKeys::takenCombinationFailsAlone()
{
    auto holder = std::make_unique<PeerProcess>(QStringList{"grab", "Home"});
    QCOMPARE(holder->WaitForLine("GRAB"), QStringLiteral("ok"));

    FView = std::make_unique<KeyForm>();
    QStringList failed;
    for (int i = 0; i < kKeys.size(); ++i)
        if (!RegisterHotKey(FView.get(), i + 1, kCtrlShift, kKeys[i].second))
            failed << kKeys[i].first;
    QCOMPARE(failed, QStringList{"Home"});

    FocusPeer();
    PressAndSync("ctrl+shift+Home");
    QVERIFY(!holder->WaitForLine("HOTKEY").isNull());
    PressAndSync("ctrl+shift+End");
    QTRY_COMPARE(FView->Ids, QList<int>{4});

    holder.reset(); // the holder ends; its grab goes with it
    QTRY_VERIFY(RegisterHotKey(FView.get(), 3, kCtrlShift, Qt::Key_Home));
}

VEVIR_TEST_MAIN(TestHotKeys)
#include "tst_hotkeys.moc"
