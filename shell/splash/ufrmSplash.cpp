#include "shell/splash/ufrmSplash.h"

#include "platform/controls/GradientPanel.h"
#include "platform/controls/Shaper.h"
#include "resources/art/Art.h"

#include <QLabel>

TfrmSplash::TfrmSplash(QWidget *parent) : TfrmBaseDLG(parent)
{
    setWindowTitle(QStringLiteral("frmSplash"));
    SetClientSize(QSize(703, 435));
    Icone->move(616, 96);
    Titulo->setGeometry(17, 381, 664, 30);

    // Same mask and colour as ShaperDLG: the outline comes from the cache,
    // and ShaperDLG has already applied it to the window.
    ShaperSplash = new TAdvShaper(this);
    ShaperSplash->SetMask(Art::SplashMask);
    ShaperSplash->SetMaskColor(Qt::yellow);
    ShaperSplash->SetBounds(rect());
}
