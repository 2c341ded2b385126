// System-wide hot keys: a key combination bound to a window under an id, that
// reaches the window from anywhere on the desktop, also while another program
// has the focus or the window is hidden.
//
// On X11 each combination is a passive grab on the root window, taken once for
// every state of the lock keys (none, CapsLock, NumLock, both; NumLock's bit is
// read from the server's modifier map), so it works whatever the lock keys say.
// A press is posted to the window as a THotKeyEvent; TForm turns it into a call
// of WMHotKey(id). A held combination repeats with the keyboard's auto-repeat.
//
// THotKeyFilter reads the presses; TApplication installs one. Everything here
// runs on the user-interface thread.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QEvent>

class QObject;

// Binds modifiers+key to window under id. Returns false, holding nothing of
// the combination, when there is no X11 connection (offscreen, Wayland), when
// the key is not on the keyboard, when the combination is held by another
// program (the server refuses the grab; the answer is waited for) or by
// another window or id of this program. An id the window already holds is
// released first. The window's keys are released when it is destroyed.
bool RegisterHotKey(QObject *window, int id, Qt::KeyboardModifiers modifiers, Qt::Key key);

// Releases the window's combination with that id and returns once the server
// has done it, so another program may take it at once. False when the window
// holds no such id.
bool UnregisterHotKey(QObject *window, int id);

// Posted to the registering window for each press of its combination.
class THotKeyEvent : public QEvent
{
public:
    explicit THotKeyEvent(int id) : QEvent(Type()), Id(id) {}
    static QEvent::Type Type();
    const int Id;
};

// Turns the root window's key presses of registered combinations into
// THotKeyEvents. Harmless where the platform is not X11.
class THotKeyFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
};
