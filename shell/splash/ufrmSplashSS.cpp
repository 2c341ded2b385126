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
