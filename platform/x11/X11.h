// The desktop calls Qt has no API for, on Qt's own xcb connection: the root
// window, atoms, the active window, the window manager's state of a window
// (_NET_WM_STATE) and its stacking order (_NET_CLIENT_LIST_STACKING).
//
// Every function works without an X11 connection (offscreen, Wayland): then
// connection() is null, queries return 0 or empty lists and requests do
// nothing. Call them on the user-interface thread only.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

class QWidget;
class QWindow;

namespace x11 {

xcb_connection_t *connection(); // Qt's connection; null when the platform is not X11
bool available();               // connection() is there and not broken
xcb_window_t root();            // 0 without a connection

// Interned once per name and remembered; XCB_ATOM_NONE without a connection.
xcb_atom_t atom(const char *name);
QString atomName(xcb_atom_t atom);

// The X window of a top-level widget or window, 0 when it has none yet. Use
// this, not QWidget::winId(): when Qt re-creates the native window, the
// widget's cached winId() still names the old one.
xcb_window_t id(const QWidget &widget);
xcb_window_t id(const QWindow &window);

// Root window properties kept by an EWMH window manager.
QList<xcb_window_t> clientList();    // _NET_CLIENT_LIST, in mapping order
QList<xcb_window_t> stacking();      // _NET_CLIENT_LIST_STACKING, bottom first
int stackIndex(xcb_window_t window); // position in stacking(), -1 when absent
xcb_window_t activeWindow();         // _NET_ACTIVE_WINDOW, 0 when none

// Window properties.
QStringList netWmState(xcb_window_t window); // _NET_WM_STATE, as atom names
bool hasNetWmState(xcb_window_t window, const char *state);
QList<quint32> cardinals(xcb_window_t window, const char *property);
QList<xcb_atom_t> atoms(xcb_window_t window, const char *property); // e.g. _NET_WM_WINDOW_TYPE
// _NET_FRAME_EXTENTS as left, top, right, bottom; null margins (all 0) when
// the window manager has set none.
struct FrameExtents {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool known = false; // the property is there
};
FrameExtents frameExtents(xcb_window_t window);
bool isViewable(xcb_window_t window);       // mapped and all its ancestors mapped
xcb_window_t parentOf(xcb_window_t window); // 0 on error
QRect rootGeometry(xcb_window_t window);    // client area in root coordinates

// Requests to the window manager (client messages to the root window); they
// return at once, the window manager acts on them soon after.
enum class StateAction : uint32_t { Remove = 0, Add = 1, Toggle = 2 };
void changeNetWmState(xcb_window_t window, StateAction action, const char *state);
// _NET_ACTIVE_WINDOW. Source 1 is an application, which names its own active
// window as requestorActive; source 2 a pager or task bar.
void requestActivate(xcb_window_t window, int source = 2, xcb_window_t requestorActive = 0);
// _NET_WM_MOVERESIZE, a move with the left button held: the window moves by
// how far the pointer goes from fromRoot (root pixels). The program's own
// hold on the pointer is let go first, so that the window manager can take it.
bool requestMove(xcb_window_t window, QPoint fromRoot);

// The keyboard: the first keycode that gives keysym in the current map (0 if
// none), and the modifier bit a key is mapped to (0 if it is on none), as read
// from the server's modifier map.
xcb_keycode_t keycodeOf(xcb_keysym_t keysym);
uint16_t modifierMaskOf(xcb_keysym_t keysym);

} // namespace x11
