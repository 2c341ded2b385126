// The update server, its account and the key its control files are signed
// with, fixed at build time (about/CMakeLists.txt). Alone in its file so that
// a test build of the program can bring its own.
#include "about/ufrmSobreSS.h"

#include "shell/UDefs.h"

#include <QFileInfo>

TWebUpdateSettings BuiltInUpdateSettings(const QString &exe)
{
    TWebUpdateSettings settings;
    settings.Ftp.Host = QStringLiteral(VEVIR_UPDATE_HOST);
    settings.Ftp.Port = VEVIR_UPDATE_PORT;
    settings.Ftp.User = QStringLiteral(VEVIR_UPDATE_USER);
    settings.Ftp.Password = QStringLiteral(VEVIR_UPDATE_PASSWORD);
    settings.Ftp.Directory = QStringLiteral("/public_ftp/apps/VevirUrod/32");
    settings.ControlFile = QStringLiteral("DerodOror32.INF");
    settings.PublicKey = QByteArray::fromHex(VEVIR_UPDATE_PUBLIC_KEY);
    settings.AppFolder = QFileInfo(exe).absolutePath() + QLatin1Char('/');
    settings.CurrentVersion = AppVersion;
    settings.LogName = QStringLiteral("WUPDATE.LOG");
    settings.ProtectedNames = kUserFileNames;
    return settings; // downloads go to the system's temporary folder
}
