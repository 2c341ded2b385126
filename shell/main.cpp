// The program's entry: sets the process-wide texts, keeps a splash on the
// screen while the main window is built, and runs the event loop. The only
// way out that the user has, "Fechar" in the notification-area icon's menu,
// ends the process from the main window's close handler with exit code 1;
// leaving through the event loop (a failure on that road) gives 0.
#include "browser/ufrmPrincipal.h"
#include "platform/forms/Application.h"
#include "platform/picture/ThumbnailCache.h"
#include "shell/UDefs.h"
#include "shell/splash/ufrmSplashSS.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);

    AppTitle = kAppTitle;
    LoadAppVersion(Application->ExeName());
    TThumbnailCache::UseDesktopCache(QStringLiteral("vevir-urod-") + AppVersion);

    // The event loop is not running yet: the splash paints itself at once.
    ShowSplash1(kApplicationTitle, AppVersion, AppTitle);

    Application->Initialize();
    Application->SetTitle(kApplicationTitle);
    Application->MainFormOnTaskBar = true;
    Application->SetShutdownRelease(ReleaseAppTexts);
    Application->CreateForm(frmPrincipal);

    frmSplash1.Free();

    Application->Run();
    Application->RunShutdownRelease();
    return 0;
}
