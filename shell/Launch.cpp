/*
 * Decides, before the application object exists, which Qt platform plugin the process uses.
 * PrepareDesktopPlatform reads QT_QPA_PLATFORM and DISPLAY and lets ChoosePlatform pick a case. In
 * the X11 case it first probes the display with a bare xcb connection, then forces QT_QPA_PLATFORM
 * to xcb. When no display is named or the probe fails, NoDisplayMessage goes to stderr and false
 * comes back.
 */
#include "shell/Launch.h"

#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdio>

TPlatformChoice ChoosePlatform(const QByteArray &qtPlatform, const QByteArray &display)
{
    // A value of only spaces counts as unset, so QT_QPA_PLATFORM=" " falls through to the DISPLAY
    // test.
    if (!qtPlatform.trimmed().isEmpty())
        return TPlatformChoice::AsAsked;
    return display.trimmed().isEmpty() ? TPlatformChoice::NoDisplay : TPlatformChoice::X11;
}

QString NoDisplayMessage(const QByteArray &display)
{
    const QString why = display.isEmpty()
        ? QStringLiteral("nenhuma tela X11 (a variável DISPLAY não está definida)")
        : QStringLiteral("não foi possível abrir a tela X11 \"%1\"").arg(QString::fromLocal8Bit(display));
    return QStringLiteral("Vevir Urod: %1.\n"
                          "O programa precisa de uma sessão X11; numa sessão Wayland, ele roda pelo XWayland.\n")
        .arg(why);
}

namespace {
// Whether an X server answers on display (Qt's xcb plugin would otherwise
// end the process with an abort).
bool Reachable(const QByteArray &display)
{
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool ok = connection && !xcb_connection_has_error(connection);
    if (connection)
        xcb_disconnect(connection);
    return ok;
}
} // namespace

bool PrepareDesktopPlatform()
{
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    switch (ChoosePlatform(asked, display)) {
    case TPlatformChoice::AsAsked:
        return true;
    case TPlatformChoice::X11:
        if (!Reachable(display))
            break;
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    case TPlatformChoice::NoDisplay:
        break;
    }
    std::fputs(NoDisplayMessage(display).toLocal8Bit().constData(), stderr);
    return false;
}
