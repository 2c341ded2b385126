/*
 * Registers process-wide hot keys on X11 by grabbing key combinations on the root window through
 * xcb and keeping each one in a table keyed by window and id. THotKeyFilter matches key events on
 * the root window against that table and posts a THotKeyEvent with the id to the window. Each
 * combination is grabbed once per lock state so Caps Lock or Num Lock do not hide it, and it is
 * ungrabbed on unregistering, on re-registering the same id, or when its window is destroyed.
 */
#include "platform/x11/HotKeys.h"

#include "platform/x11/X11.h"

#include <QCoreApplication>
#include <QList>

#include <cstdlib>

namespace {

// X keysyms (the X protocol's keysym table) of the keys a hot key may use.
xcb_keysym_t KeysymOf(Qt::Key key)
{
    // Digit and space keysyms equal their Qt key codes; letters map to lower case, so Key_C gives
    // 'c'. Unsupported keys give 0, which RegisterHotKey refuses.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space)
        return xcb_keysym_t(key);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t(key - Qt::Key_A + 'a');
    // Function keys are consecutive: Key_F3 gives 0xffbe + 2 = 0xffc0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return xcb_keysym_t(0xffbe + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    default: return 0;
    }
}

constexpr xcb_keysym_t kNumLockKeysym = 0xff7f;
// Modifiers that make a different combination; the lock bits do not.
constexpr uint16_t kRelevantModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL
    | XCB_MOD_MASK_1 /* Alt */ | XCB_MOD_MASK_4 /* Super */;

uint16_t ModifierMaskOf(Qt::KeyboardModifiers modifiers)
{
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

struct HotKey {
    const QObject *window;
    int id;
    xcb_keycode_t keycode;
    uint16_t modifiers;
    uint16_t numLock; // NumLock's bit when the grabs were taken
    QMetaObject::Connection released;
};

// The combinations this program holds.
QList<HotKey> &Table()
{
    static QList<HotKey> table;
    return table;
}

// Gives two masks, or four when a key carries Num Lock: none, Caps Lock, Num Lock, both.
QList<uint16_t> LockVariants(uint16_t numLock)
{
    QList<uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (numLock)
        variants << numLock << uint16_t(numLock | XCB_MOD_MASK_LOCK);
    return variants;
}

// Releases every lock variant and waits for the server's answers.
void Ungrab(xcb_keycode_t keycode, uint16_t modifiers, uint16_t numLock)
{
    xcb_connection_t *c = x11::connection();
    if (!c)
        return;
    QList<xcb_void_cookie_t> cookies;
    for (uint16_t lock : LockVariants(numLock))
        cookies << xcb_ungrab_key_checked(c, keycode, x11::root(), modifiers | lock);
    // Checked requests make each ungrab complete before returning; errors are freed and ignored.
    for (const auto &cookie : cookies)
        std::free(xcb_request_check(c, cookie));
}

void Release(qsizetype index)
{
    // Copied out before removal so its connection and grab can still be released.
    const HotKey entry = Table().takeAt(index);
    QObject::disconnect(entry.released);
    Ungrab(entry.keycode, entry.modifiers, entry.numLock);
}

qsizetype IndexOf(const QObject *window, int id)
{
    const auto &table = Table();
    for (qsizetype i = 0; i < table.size(); ++i)
        if (table[i].window == window && table[i].id == id)
            return i;
    return -1;
}

void ReleaseAllOf(const QObject *window)
{
    // Walks backwards so takeAt does not shift entries not yet visited.
    for (qsizetype i = Table().size() - 1; i >= 0; --i)
        if (Table()[i].window == window)
            Release(i);
}

} // namespace

QEvent::Type THotKeyEvent::Type()
{
    // Registered once per process; every call returns the same type.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool RegisterHotKey(QObject *window, int id, Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    if (!window)
        return false;
    // An existing registration of this id is released first, even if the new grab then fails.
    if (const qsizetype old = IndexOf(window, id); old >= 0)
        Release(old);
    xcb_connection_t *c = x11::connection();
    const xcb_keysym_t keysym = KeysymOf(key);
    const xcb_keycode_t keycode = c && keysym ? x11::keycodeOf(keysym) : 0;
    if (!keycode)
        return false;
    const uint16_t mods = ModifierMaskOf(modifiers);
    for (const HotKey &other : std::as_const(Table()))
        if (other.keycode == keycode && other.modifiers == mods)
            return false; // another window of ours holds it

    // The Num Lock bit is stored with the entry so later ungrabs use the same variants.
    const uint16_t numLock = x11::modifierMaskOf(kNumLockKeysym);
    QList<xcb_void_cookie_t> cookies;
    for (uint16_t lock : LockVariants(numLock))
        cookies << xcb_grab_key_checked(c, 0 /* owner_events */, x11::root(), mods | lock, keycode,
                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool refused = false;
    for (const auto &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(c, cookie)) {
            refused = true; // BadAccess: another client holds this variant
            std::free(error);
        }
    }
    if (refused) {
        // All or nothing: give back the variants that were granted.
        Ungrab(keycode, mods, numLock);
        return false;
    }
    HotKey entry{window, id, keycode, mods, numLock, {}};
    // The window's destruction releases every combination it holds.
    entry.released = QObject::connect(window, &QObject::destroyed, [window] { ReleaseAllOf(window); });
    Table().append(entry);
    return true;
}

bool UnregisterHotKey(QObject *window, int id)
{
    const qsizetype index = IndexOf(window, id);
    if (index < 0)
        return false;
    Release(index);
    return true;
}

bool THotKeyFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || Table().isEmpty())
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // Clearing the top bit matches events sent by other clients too.
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release share the layout of xcb_key_press_event_t.
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    if (key->event != x11::root())
        return false;
    // Lock bits are dropped, so Caps Lock on still matches.
    const uint16_t mods = key->state & kRelevantModifiers;
    for (const HotKey &entry : std::as_const(Table())) {
        if (entry.keycode == key->detail && entry.modifiers == mods) {
            // Into the window's queue, so the action runs as its own event and
            // an error in it reaches the application's error report.
            if (type == XCB_KEY_PRESS)
                QCoreApplication::postEvent(const_cast<QObject *>(entry.window), new THotKeyEvent(entry.id));
            // Release is consumed as well, so the application sees neither half of the
            // combination.
            return true;
        }
    }
    return false;
}
