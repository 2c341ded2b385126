#include "shell/splash/ufrmSplashSS.h"

TWindowRef<TfrmSplash1> frmSplash1;

TfrmSplash1::TfrmSplash1(QWidget *parent) : TfrmSplash(parent)
{
    setWindowTitle(QStringLiteral("frmSplash1"));
}

TfrmSplash1::~TfrmSplash1() = default;

void ShowSplash1(const QString &project, const QString &version, const QString &title)
{
    frmSplash1.Free();
    frmSplash1 = new TfrmSplash1();
    frmSplash1->Set_iProject(project);
    frmSplash1->Set_iVersion(version);
    frmSplash1->Set_iTitle(title);
    frmSplash1->MostraForm();
    frmSplash1->Refresh();
}
