// The program's entry: sets the process-wide texts, keeps a splash on the
// screen while the main window is built, and runs the event loop. The only
// way out that the user has, "Fechar" in the notification-area icon's menu,
// ends the process from the main window's close handler with exit code 1;
// leaving through the event loop (a failure on that road) gives 0.
//
// One copy runs per user and program folder: a copy started while another
// runs hands over what it was asked (a path to open, or just to come
// forward) before any window of its own shows, and ends with code 0.
#include "about/ufrmSobreSS.h"
#include "browser/ufrmPrincipal.h"
#include "platform/forms/Application.h"
#include "platform/ipc/SingleInstance.h"
#include "shell/Launch.h"
#include "platform/picture/ThumbnailCache.h"
#include "shell/UDefs.h"
#include "shell/splash/ufrmSplashSS.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <optional>

int main(int argc, char **argv)
{
    if (!PrepareDesktopPlatform())
        return 2;
    TApplication app(argc, argv);

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    const std::optional<QString> path = Instance::PathFromArguments(arguments, QDir::currentPath());
    TSingleInstance instance;
    const Instance::TRequest request =
        path ? Instance::TRequest{Instance::TRequest::TKind::Open, *path} : Instance::TRequest{};
    switch (instance.Start(Instance::MeetingFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath()),
                           QFileInfo(Application->ExeName()).absolutePath(), request)) {
    case TSingleInstance::TStart::HandedOver:
        return 0;
    case TSingleInstance::TStart::NoAnswer:
        std::fputs("Vevir Urod: outra cópia do programa está rodando, mas não respondeu.\n", stderr);
        return 1;
    case TSingleInstance::TStart::First:
    case TSingleInstance::TStart::Alone:
        break;
    }
    // An update cut short by a crash is finished before anything reads the
    // program's files (only the copy that goes on does it).
    FinishInterruptedUpdate(Application->ExeName());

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

    // What the command line asks is done once the event loop runs; it decides
    // whether the main window shows.
    if (path) {
        Application->ShowMainForm = false;
        QTimer::singleShot(0, frmPrincipal, [open = *path] { frmPrincipal->OpenAtStart(open); });
    }
    QObject::connect(&instance, &TSingleInstance::Requested, frmPrincipal, [](const Instance::TRequest &asked) {
        if (asked.kind == Instance::TRequest::TKind::Open)
            frmPrincipal->OpenRequested(asked.path);
        else
            frmPrincipal->ShowRequested();
    });
    instance.Ready();

    Application->Run();
    Application->RunShutdownRelease();
    return 0;
}
