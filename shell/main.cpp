// The program's entry: sets the process-wide texts, builds the main window
// and runs the event loop.
#include "browser/ufrmPrincipal.h"
#include "platform/Application.h"
#include "shell/UDefs.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);

    AppTitle = kAppTitle;
    LoadAppVersion(Application->ExeName());

    Application->Initialize();
    Application->SetTitle(kApplicationTitle);
    Application->MainFormOnTaskBar = true;
    Application->SetShutdownRelease(ReleaseAppTexts);
    Application->CreateForm(frmPrincipal);

    const int code = Application->Run();
    Application->RunShutdownRelease();
    Q_UNUSED(code);
    return 0;
}
