// The program's pictures, drawn at build time by mkart and embedded as Qt
// resources (library vevir_art).
#pragma once

#include <QString>

class QIcon;

namespace Art {

inline const QString Splash = QStringLiteral(":/art/splash.jpg");          // 703 x 435
inline const QString SplashMask = QStringLiteral(":/art/splash-mask.bmp"); // 710 x 429, yellow outside
inline const QString ProgramIcon = QStringLiteral(":/art/vevir48.png");    // 48 x 48
inline const QString ProgramIcon256 = QStringLiteral(":/art/vevir256.png"); // the desktop menu's icon
inline const QString Logo = QStringLiteral(":/art/logo.jpg");              // 341 x 162
// The slide view's title strip: 73 x 28, drawn at twice the size.
inline const QString LogoStrip = QStringLiteral(":/art/logo-strip.png");
inline const QString Billboard = QStringLiteral(":/art/billboard.png");    // 135 x 63, the update wizard's
inline const QString Play = QStringLiteral(":/art/play24.png");
inline const QString Pause = QStringLiteral(":/art/pause24.png");
inline const QString Stop = QStringLiteral(":/art/stop24.png");
inline const QString First = QStringLiteral(":/art/first24.png");
inline const QString Prior = QStringLiteral(":/art/prior24.png");
inline const QString Next = QStringLiteral(":/art/next24.png");
inline const QString Last = QStringLiteral(":/art/last24.png");

// The program's icon, for the windows and the notification area.
QIcon Icon();

} // namespace Art
