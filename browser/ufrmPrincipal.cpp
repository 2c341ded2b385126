#include "browser/ufrmPrincipal.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "shell/UDefs.h"
#include "shell/Util.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>

TfrmPrincipal *frmPrincipal = nullptr;

namespace {
const QString kIniFileName = QStringLiteral("RizavOdorIZU.ini");
const QString kPosition = QStringLiteral("Position");
} // namespace

TfrmPrincipal::TfrmPrincipal()
{
    // Handlers reached while the window is being built see the reference.
    frmPrincipal = this;

    setWindowTitle(QStringLiteral("Nuvra System BR - Slide show"));
    resize(812, 466);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Versão"), this));
    lblVersion = new QLabel(QStringLiteral("1.0.0.0"), this);
    layout->addWidget(lblVersion);
    layout->addStretch();

    FormCreate();
}

TfrmPrincipal::~TfrmPrincipal()
{
    if (frmPrincipal == this)
        frmPrincipal = nullptr;
}

void TfrmPrincipal::FormCreate()
{
    AppFolder = SetLastChar(QFileInfo(Application->ExeName()).absolutePath(), QStringLiteral("/"), true);
    FIniName = AppFolder + kIniFileName;
    FIniFile = std::make_unique<TIniFile>(FIniName);
    LoadIni();

    FFechar = false;
    AppTitle = kAppTitle;
    LoadAppVersion(Application->ExeName());
    lblVersion->setText(AppVersion);
}

void TfrmPrincipal::FormClose(TCloseAction &Action)
{
    Q_UNUSED(Action);
    // A settings file that cannot be written must not keep the program from
    // ending: the error is swallowed and the close goes on.
    try {
        SaveIni();
    } catch (const Exception &) {
    }
}

void TfrmPrincipal::LoadIni()
{
    SetTop(FIniFile->ReadInteger(kPosition, QStringLiteral("Top"), Top()));
    SetLeft(FIniFile->ReadInteger(kPosition, QStringLiteral("Left"), Left()));
    SetWidth(FIniFile->ReadInteger(kPosition, QStringLiteral("Width"), Width()));
    SetHeight(FIniFile->ReadInteger(kPosition, QStringLiteral("Height"), Height()));
}

void TfrmPrincipal::SaveIni()
{
    FIniFile->WriteInteger(kPosition, QStringLiteral("Top"), Top());
    FIniFile->WriteInteger(kPosition, QStringLiteral("Left"), Left());
    FIniFile->WriteInteger(kPosition, QStringLiteral("Width"), Width());
    FIniFile->WriteInteger(kPosition, QStringLiteral("Height"), Height());
}
