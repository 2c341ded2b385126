#include "shell/splash/ufrmSplashSS.h"

TfrmSplash1 *frmSplash1 = nullptr;

TfrmSplash1::TfrmSplash1(QWidget *parent) : TfrmSplash(parent)
{
    setWindowTitle(QStringLiteral("frmSplash1"));
}

TfrmSplash1::~TfrmSplash1()
{
    // Never left naming a deleted window.
    if (frmSplash1 == this)
        frmSplash1 = nullptr;
}

void ShowSplash1(const QString &project, const QString &version, const QString &title)
{
    frmSplash1 = new TfrmSplash1();
    frmSplash1->Set_iProject(project);
    frmSplash1->Set_iVersion(version);
    frmSplash1->Set_iTitle(title);
    frmSplash1->MostraForm();
    frmSplash1->Refresh();
}
