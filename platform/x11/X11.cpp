/*
 * Wraps Qt's own xcb connection for the desktop queries and window-manager requests that Qt has no
 * API for. Each function starts from connection(), which is null before the QGuiApplication exists
 * or off X11, and then returns 0, an empty result or does nothing. Every reply is waited for, so
 * each query costs a round trip. Property reads share one path: property() fetches the reply,
 * values32() unpacks 32-bit items, and the typed getters pick name and type. Requests to the
 * window manager go through sendToRoot() as 32-bit client messages to the root window, and atoms
 * are interned on first use and cached by name.
 */
#include "platform/x11/X11.h"

#include <QGuiApplication>
#include <QHash>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <memory>

namespace x11 {

namespace {
// xcb replies are malloc'ed and owned by the caller, so Reply frees them with std::free when it
// goes out of scope.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Delete is 0 so the property stays; offset 0 and at most 4096 four-byte units, 16384 bytes, are
// read. Null when there is no connection, the window is 0 or the request fails.
Reply<xcb_get_property_reply_t> property(xcb_window_t window, const char *name, xcb_atom_t type)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return nullptr;
    auto cookie = xcb_get_property(c, 0, window, atom(name), type, 0, 4096);
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr));
}

QList<quint32> values32(xcb_window_t window, const char *name, xcb_atom_t type)
{
    QList<quint32> out;
    auto reply = property(window, name, type);
    // Only 32-bit items are unpacked; a missing property has format 0 and, like an 8- or 16-bit
    // one, gives an empty list.
    if (!reply || reply->format != 32)
        return out;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: three windows in _NET_CLIENT_LIST are 12 bytes, so n is 3.
    const int n = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < n; ++i)
        out.append(data[i]);
    return out;
}

void sendToRoot(xcb_window_t window, const char *type, std::initializer_list<uint32_t> data)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    // Zero-initialised so the unused data words go out as 0.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(type);
    int i = 0;
    for (uint32_t v : data)
        event.data.data32[i++] = v;
    // Propagate is 0 and the substructure masks are the ones a window manager selects on the root,
    // so the message reaches it; the event itself names the target window.
    xcb_send_event(c, 0, root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    // Flushed at once, as callers return without waiting for any reply.
    xcb_flush(c);
}
} // namespace

xcb_connection_t *connection()
{
    if (!qGuiApp)
        return nullptr;
    auto *native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // nativeInterface yields null on other platforms, so no xcb call is made there.
    return native ? native->connection() : nullptr;
}

bool available()
{
    xcb_connection_t *c = connection();
    return c && !xcb_connection_has_error(c);
}

xcb_window_t root()
{
    xcb_connection_t *c = connection();
    return c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data->root : 0;
}

xcb_atom_t atom(const char *name)
{
    // Lives for the whole process; a failed intern is not stored, so the next call asks the server
    // again.
    static QHash<QByteArray, xcb_atom_t> known;
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_ATOM_NONE;
    const QByteArray key(name);
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    // only_if_exists is 0, so the server creates the atom when no client has interned it yet.
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(key.size()), name), nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    known.insert(key, reply->atom);
    return reply->atom;
}

QString atomName(xcb_atom_t a)
{
    xcb_connection_t *c = connection();
    if (!c)
        return {};
    Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr));
    if (!reply)
        return {};
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                               xcb_get_atom_name_name_length(reply.get()));
}

xcb_window_t id(const QWindow &window)
{
    // A window without a platform handle gives 0 instead of calling winId(), which would create
    // the native window.
    return connection() && window.handle() ? xcb_window_t(window.winId()) : 0;
}

xcb_window_t id(const QWidget &widget)
{
    const QWindow *window = widget.windowHandle();
    return window ? id(*window) : 0;
}

QList<xcb_window_t> clientList()
{
    return values32(root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
}

QList<xcb_window_t> stacking()
{
    return values32(root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
}

int stackIndex(xcb_window_t window)
{
    // indexOf gives -1 when the window is not listed, also when the property is missing.
    return int(stacking().indexOf(window));
}

xcb_window_t activeWindow()
{
    const auto v = values32(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return v.isEmpty() ? 0 : v.first();
}

QStringList netWmState(xcb_window_t window)
{
    QStringList names;
    for (quint32 a : values32(window, "_NET_WM_STATE", XCB_ATOM_ATOM))
        names.append(atomName(a));
    return names;
}

bool hasNetWmState(xcb_window_t window, const char *state)
{
    const xcb_atom_t wanted = atom(state);
    // Checked first so that an atom that could not be interned never matches.
    return wanted != XCB_ATOM_NONE && values32(window, "_NET_WM_STATE", XCB_ATOM_ATOM).contains(wanted);
}

QList<quint32> cardinals(xcb_window_t window, const char *name)
{
    return values32(window, name, XCB_ATOM_CARDINAL);
}

QList<xcb_atom_t> atoms(xcb_window_t window, const char *name)
{
    return values32(window, name, XCB_ATOM_ATOM);
}

FrameExtents frameExtents(xcb_window_t window)
{
    const auto v = cardinals(window, "_NET_FRAME_EXTENTS");
    // Any count other than four, a missing property included, gives all margins 0 and known false.
    if (v.size() != 4)
        return {};
    // The property holds left, right, top, bottom; FrameExtents is left, top, right, bottom, so
    // items 1 and 2 swap. Example: 2, 2, 30, 4 becomes left 2, top 30, right 2, bottom 4.
    return {int(v[0]), int(v[2]), int(v[1]), int(v[3]), true};
}

bool isViewable(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return false;
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_window_t parentOf(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return 0;
    Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    return reply ? reply->parent : 0;
}

QRect rootGeometry(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return {};
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    // GetGeometry's x and y are relative to the parent, which may be a frame, so the position
    // comes from translating the window's 0,0 into root coordinates.
    Reply<xcb_translate_coordinates_reply_t> pos(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, root(), 0, 0), nullptr));
    if (!geometry || !pos)
        return {};
    return QRect(pos->dst_x, pos->dst_y, geometry->width, geometry->height);
}

// Sends action, the state's atom, 0 for no second property and source 1; without a connection
// atom() is never asked.
void changeNetWmState(xcb_window_t window, StateAction action, const char *state)
{
    if (!connection())
        return;
    // Source indication 1: a normal application.
    sendToRoot(window, "_NET_WM_STATE", {uint32_t(action), atom(state), 0, 1, 0});
}

void requestActivate(xcb_window_t window, int source, xcb_window_t requestorActive)
{
    // Data words: source indication, XCB_CURRENT_TIME as timestamp, and the requestor's active
    // window (0 when none).
    sendToRoot(window, "_NET_ACTIVE_WINDOW", {uint32_t(source), XCB_CURRENT_TIME, requestorActive});
}

bool requestMove(xcb_window_t window, QPoint fromRoot)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return false;
    // While this program holds the pointer grab the window manager cannot take it for the move.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    constexpr uint32_t kMove = 8; // _NET_WM_MOVERESIZE_MOVE
    // Data: pointer root x and y, direction 8 (move), button 1, source 1. True below means only
    // that the message was sent.
    sendToRoot(window, "_NET_WM_MOVERESIZE",
               {uint32_t(fromRoot.x()), uint32_t(fromRoot.y()), kMove, XCB_BUTTON_INDEX_1, 1});
    return true;
}

xcb_keycode_t keycodeOf(xcb_keysym_t keysym)
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    // Keycodes run from min_keycode to max_keycode; with 8 and 255 that is 248 codes, fetched in
    // one request.
    const int count = setup->max_keycode - first + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), uint8_t(count)), nullptr));
    if (!reply)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int perCode = reply->keysyms_per_keycode;
    const int total = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    // Row i holds perCode keysyms for keycode first + i, any level matching; the total check keeps
    // a short reply in bounds. Example: perCode 7, index 30 is row 4, so keycode first + 4. The
    // lowest matching keycode wins.
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < perCode && i * perCode + j < total; ++j)
            if (syms[i * perCode + j] == keysym)
                return xcb_keycode_t(first + i);
    return 0;
}

uint16_t modifierMaskOf(xcb_keysym_t keysym)
{
    xcb_connection_t *c = connection();
    // A keysym on no key returns 0 before the modifier map is read.
    const xcb_keycode_t code = keycodeOf(keysym);
    if (!c || !code)
        return 0;
    Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!reply)
        return 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    // Eight rows, Shift, Lock, Control and Mod1 to Mod5, each keycodes_per_modifier codes with 0
    // padding; row m gives 1 << m, so a key in row 4 (Mod2) yields 0x10. The first row holding the
    // key wins.
    for (int m = 0; m < 8; ++m)
        for (int k = 0; k < perModifier; ++k)
            if (codes[m * perModifier + k] == code)
                return uint16_t(1u << m);
    return 0;
}

} // namespace x11
