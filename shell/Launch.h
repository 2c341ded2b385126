// Which Qt platform the program starts on. Its desktop features (global hot
// keys, staying on top or behind, the magnifier reading the screen, the
// notification icon) are X11's: on a Wayland session it runs through
// XWayland, never as a native Wayland client, unless the user asks for
// another platform himself (QT_QPA_PLATFORM).
#pragma once

#include <QByteArray>
#include <QString>

enum class TPlatformChoice {
    AsAsked,   // QT_QPA_PLATFORM is set: Qt takes it as it is
    X11,       // an X display is there: QT_QPA_PLATFORM := xcb
    NoDisplay, // nothing to show windows on
};

TPlatformChoice ChoosePlatform(const QByteArray &qtPlatform, const QByteArray &display);

// Sets QT_QPA_PLATFORM as ChoosePlatform says, before the application object
// exists. Returns false, after saying why on stderr, when there is no X
// display to run on (or the one named cannot be reached).
bool PrepareDesktopPlatform();

// The message for a start without an X display.
QString NoDisplayMessage(const QByteArray &display);
