#include "zoom/ufrmZoom.h"

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Zoom.h"
#include "platform/forms/Monitors.h"
#include "shell/UDefs.h"

#include <QFrame>
#include <QVBoxLayout>

TWindowRef<TfrmZoom> frmZoom;

namespace {
const QString kIniFileName = QStringLiteral("SlideViewZoom.ini");
const QString kPosition = QStringLiteral("Position");

constexpr int kDesignZoomLevel = 40;
// Every new zoom window starts here; the magnification is not stored.
constexpr int kOpeningPercentage = 250;
} // namespace

TfrmZoom::TfrmZoom(QWidget *owner) : TForm(owner)
{
    setObjectName(QStringLiteral("frmZoom"));
    setWindowTitle(QStringLiteral("frmZoom"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    resize(527, 319);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnl2 = new QFrame(this);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    layout->addWidget(pnl2, 1);
    auto *zoomLayout = new QVBoxLayout(pnl2);
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    jvZoom2 = new TJvZoom(pnl2);
    jvZoom2->setObjectName(QStringLiteral("jvZoom2"));
    jvZoom2->SetZoomLevel(kDesignZoomLevel);
    zoomLayout->addWidget(jvZoom2);

    pnl1 = new QFrame(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnl1->setFixedHeight(71);
    layout->addWidget(pnl1);

    cxTrackBar1 = new TTrackBar(pnl1);
    cxTrackBar1->setObjectName(QStringLiteral("cxTrackBar1"));
    cxTrackBar1->setGeometry(302, 16, 196, 36);
    cxTrackBar1->SetMax(500);
    cxTrackBar1->SetMin(100);
    cxTrackBar1->SetPosition(100);
    // Connected once the design values stand, so building the bar does not
    // reach the magnifier.
    connect(cxTrackBar1, &TTrackBar::Change, this, [this] { cxTrackBar1PropertiesChange(cxTrackBar1); });

    FormCreate();
}

TfrmZoom::~TfrmZoom() = default;

void TfrmZoom::FormCreate()
{
    FIniName = AppFolder + kIniFileName;
    FIniFile = std::make_unique<TIniFile>(FIniName);
    LoadIni();
    cxTrackBar1->SetPosition(kOpeningPercentage);
}

void TfrmZoom::FormClose(TCloseAction &Action)
{
    // The window is hidden, not destroyed (the action stays caHide). A
    // refused write leaves this handler here: the error is reported, the
    // window stays open and a later close tries again.
    Q_UNUSED(Action);
    if (!FIniFile)
        return; // closed before: the settings were written then
    SaveIni();
    FIniFile.reset();
}

void TfrmZoom::cxTrackBar1PropertiesChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    jvZoom2->SetZoomPercentage(cxTrackBar1->Position());
}

void TfrmZoom::LoadIni()
{
    ReadPlacement(*FIniFile);
    // "Monitor" is only a record of where the window was: never applied.
}

void TfrmZoom::SaveIni()
{
    WritePlacement(*FIniFile);
    FIniFile->WriteInteger(kPosition, QStringLiteral("Monitor"), MonitorNumOf(*this));
}

void ShowZoomWindow(QWidget *owner)
{
    // Cleared first, then freed: its close handler does not run, so a window
    // still open when it is replaced stores nothing.
    frmZoom.Free();
    auto *form = new TfrmZoom(owner);
    frmZoom = form;
    form->show();
}
