#include "viewer/ufrmSlideView.h"

#include "platform/controls/BalloonHint.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/FileCtrl.h"
#include "platform/controls/GradientPanel.h"
#include "platform/controls/ImgView.h"
#include "platform/controls/SpinEdit.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Timer.h"
#include "platform/picture/DecodePool.h"
#include "platform/picture/PictureFormats.h"
#include "platform/forms/Application.h"
#include "platform/forms/Dialogs.h"
#include "platform/x11/HotKeys.h"
#include "resources/art/Art.h"
#include "shell/UDefs.h"
#include "shell/UTForm.h"
#include "shell/Util.h"
#include "viewer/SlidePictures.h"
#include "zoom/ufrmZoom.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <utility>

TWindowRef<TfrmSlideView> frmSlideView;

namespace {
const QString kIniFileName = QStringLiteral("SlideView.ini");
const QString kCaptionPrefix = QStringLiteral("Slide View - ");
const QString kPictureHint = QStringLiteral("Navegar CTRL + SHIFT + ( <- ou ->)");
const QColor kStripColour(214, 231, 255);
const QColor kStatusColour(0x80, 0, 0); // maroon
// The global hot keys, all with Ctrl+Shift: id, key, and the message shown
// when the combination cannot be had.
struct THotKey
{
    int id;
    Qt::Key key;
    const char *failure;
};
constexpr THotKey kHotKeys[] = {
    {1, Qt::Key_Left, "Erro ao programar Ctrl+Shift+Left"},
    {2, Qt::Key_Right, "Erro ao programar Ctrl+Shift+Right"},
    {3, Qt::Key_Home, "Erro ao programar Ctrl+Shift+HOME"},
    {4, Qt::Key_End, "Erro ao programar Ctrl+Shift+END"},
};
// How long a resize must rest before the picture is decoded at the new size.
constexpr int kRedecodeDelayMs = 120;
// How long a step waits for a decode under way before it shows the placeholder.
constexpr int kPatienceMs = 20;

QFont DesignFont(int pixelSize)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

// The window as the navigator sees it.
class TfrmSlideView::TNavigatorView : public TSlideNavigatorView
{
public:
    explicit TNavigatorView(TfrmSlideView &form) : F(form) {}
    void SelectEntry(int i, const QString &path) override
    {
        F.FileListBoxOcult->SetSelected(i, true);
        F.edtFileName->setText(path);
    }
    QString PathText() const override { return F.edtFileName->text(); }
    QSize PictureBound() override { return F.PictureBound(); }
    void ShowPicture(const QImage &image, const QString &path, bool sharp) override
    {
        if (!sharp && !F.FPlaceholderShown)
            F.FBeforePlaceholder = F.CXImgView->Picture();
        F.FPlaceholderShown = !sharp;
        if (sharp)
            F.FBeforePlaceholder = QImage();
        F.CXImgView->SetPicture(image);
        if (sharp)
            F.CXImgView->PlayAnimation(path);
    }
    QImage PlaceholderFor(const QString &path) override
    {
        return F.FPlaceholderFor ? F.FPlaceholderFor(path) : QImage();
    }
    // A hidden window shows nothing meanwhile: no stand-in before it is shown.
    int PatienceMs() const override { return F.isVisible() ? kPatienceMs : 0; }
    void PlaceholderFailed(const QString &error, bool report) override
    {
        F.CXImgView->SetPicture(std::exchange(F.FBeforePlaceholder, QImage()));
        F.FPlaceholderShown = false;
        if (report && Application)
            Application->ShowException(error);
    }
    // An animation playing keeps its own frames.
    void ShowSharper(const QImage &image) override
    {
        if (!F.CXImgView->Animating())
            F.CXImgView->SetPicture(image);
    }
    void SetCountText(const QString &text) override { F.lblCount->setText(text); }

private:
    TfrmSlideView &F;
};

TfrmSlideView::TfrmSlideView(ISlideViewHost *host) : TForm(nullptr), FHost(host)
{
    setObjectName(QStringLiteral("frmSlideView"));
    setWindowTitle(kCaptionPrefix);
    setWindowIcon(QIcon(Art::ProgramIcon));
    setFont(DesignFont(11));
    resize(859, 552);
    FPictures = std::make_unique<TSlidePictures>(TDecodePool::Shared());
    FNavigatorView = std::make_unique<TNavigatorView>(*this);
    FNavigator = std::make_unique<TSlideNavigator>(*FNavigatorView, *FPictures);
    BuildControls();
    BuildPlayer();
    BuildModes();
    // The layout stands before the first picture is decoded for it.
    layout()->activate();

    FRedecodeTimer.setSingleShot(true);
    FRedecodeTimer.setInterval(kRedecodeDelayMs);
    connect(&FRedecodeTimer, &QTimer::timeout, this,
            [this] { FNavigator->PictureResized(CXImgView->DecodeBound()); });
    connect(CXImgView, &::CXImgView::Resized, &FRedecodeTimer, qOverload<>(&QTimer::start));
    connect(FPictures.get(), &TSlidePictures::Decoded, this,
            [this](const QString &path, QSize bound) { FNavigator->PictureDecoded(path, bound); });

    FormCreate();
}

TfrmSlideView::~TfrmSlideView()
{
    FormDestroy();
}

// ---------------------------------------------------------------------------
// Building the window

void TfrmSlideView::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The title strip of the borderless appearance; hidden as designed.
    pnltop = new QFrame(this);
    pnltop->setObjectName(QStringLiteral("pnltop"));
    pnltop->setFixedHeight(28);
    auto *top = new QHBoxLayout(pnltop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    img1 = new QLabel(pnltop);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setFixedWidth(73);
    img1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The strip's logo, drawn for its height at twice the pixels.
    QPixmap logo(Art::LogoStrip);
    logo.setDevicePixelRatio(2);
    img1->setPixmap(logo);
    jvgrdnthdrpnlTitulo = new TGradientHeaderPanel(pnltop);
    jvgrdnthdrpnlTitulo->setObjectName(QStringLiteral("jvgrdnthdrpnlTitulo"));
    jvgrdnthdrpnlTitulo->SetCaption(kAppTitle);
    QFont titleFont(QStringLiteral("MS Sans Serif"));
    titleFont.setPixelSize(11);
    jvgrdnthdrpnlTitulo->Label()->setFont(titleFont);
    btnCloseForm = new QPushButton(QStringLiteral("X"), pnltop);
    btnCloseForm->setObjectName(QStringLiteral("btnCloseForm"));
    btnCloseForm->setFixedWidth(36);
    connect(btnCloseForm, &QPushButton::clicked, this, [this] { btnCloseFormClick(btnCloseForm); });
    // One piece: the logo sits on the gradient's own first colour, so the
    // strip runs on from it without a seam.
    pnltop->setAutoFillBackground(true);
    QPalette strip = pnltop->palette();
    strip.setColor(QPalette::Window, jvgrdnthdrpnlTitulo->ColorFrom());
    pnltop->setPalette(strip);
    top->addWidget(img1);
    top->addWidget(jvgrdnthdrpnlTitulo, 1);
    top->addWidget(btnCloseForm);
    pnltop->setVisible(false);
    layout->addWidget(pnltop);

    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    edtFileName->setFixedHeight(21);
    edtFileName->setFrame(false);
    // Taken by a click only: a mode change that hides the focused strip, or
    // the window coming to the front, would otherwise give it the keyboard
    // with its text selected.
    edtFileName->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(edtFileName);

    pnl3 = new QFrame(this);
    pnl3->setObjectName(QStringLiteral("pnl3"));
    auto *picture = new QVBoxLayout(pnl3);
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setSpacing(0);
    CXImgView = new ::CXImgView(pnl3);
    CXImgView->setObjectName(QStringLiteral("CXImgView"));
    CXImgView->setToolTip(kPictureHint);
    CXImgView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The keyboard's place: the stepping keys reach the window from here.
    CXImgView->setFocusPolicy(Qt::StrongFocus);
    picture->addWidget(CXImgView, 1);
    lblStatus = new QLabel(QStringLiteral("Parado"), pnl3);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette status = lblStatus->palette();
    status.setColor(QPalette::WindowText, kStatusColour);
    lblStatus->setPalette(status);
    picture->addWidget(lblStatus);
    layout->addWidget(pnl3, 1);

    pgc1 = new QTabWidget(this);
    pgc1->setObjectName(QStringLiteral("pgc1"));
    pgc1->setFixedHeight(64);
    layout->addWidget(pgc1);
    BuildControlStrip();
    BuildOptionsPage();

    FileListBoxOcult = new TFileListBox(this);
    FileListBoxOcult->setObjectName(QStringLiteral("FileListBoxOcult"));

    BuildMenu();
    CXImgView->setFocus(Qt::OtherFocusReason);
    connect(CXImgView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopMenuModos->popup(CXImgView->mapToGlobal(at)); });
}

void TfrmSlideView::BuildControlStrip()
{
    tsControls = new QWidget(pgc1);
    tsControls->setObjectName(QStringLiteral("tsControls"));
    pgc1->addTab(tsControls, QStringLiteral("Controles"));
    pnl1 = new QFrame(tsControls);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedHeight(46);
    pnl1->setAutoFillBackground(true);
    QPalette strip = pnl1->palette();
    strip.setColor(QPalette::Window, kStripColour);
    pnl1->setPalette(strip);
    // Held at the page's bottom edge, full width (eventFilter), also when the
    // page is lower than the strip.
    tsControls->installEventFilter(this);

    // Every control at its left edge, centred in the strip's height.
    const auto place = [this](QWidget *control, int left, int width, int height) {
        control->setGeometry(left, (46 - height) / 2, width, height);
    };

    jvSpinEdtPlay = new TJvSpinEdit(pnl1);
    jvSpinEdtPlay->setObjectName(QStringLiteral("jvSpinEdtPlay"));
    jvSpinEdtPlay->SetMinValue(1);
    jvSpinEdtPlay->SetMaxValue(60);
    jvSpinEdtPlay->SetValue(30);
    jvSpinEdtPlay->setFrame(false);
    place(jvSpinEdtPlay, 5, 65, 21);
    chkSeg = new QCheckBox(QStringLiteral("Seg"), pnl1);
    chkSeg->setObjectName(QStringLiteral("chkSeg"));
    place(chkSeg, 76, 48, 17);
    lblTimer = new QLabel(QStringLiteral("0"), pnl1);
    lblTimer->setObjectName(QStringLiteral("lblTimer"));
    place(lblTimer, 128, 110, 17);

    const auto button = [this, &place](const QString &name, const QString &art, int left) {
        auto *image = new TJvImage(pnl1);
        image->setObjectName(name);
        image->SetPicture(QPixmap(art));
        place(image, left, 24, 24);
        return image;
    };
    jvImgFirst = button(QStringLiteral("jvImgFirst"), Art::First, 252);
    jvImgPrior = button(QStringLiteral("jvImgPrior"), Art::Prior, 301);
    jvImgPlay = button(QStringLiteral("jvImgPlay"), Art::Play, 394);
    jvImgPause = button(QStringLiteral("jvImgPause"), Art::Pause, 442);
    jvImgStop = button(QStringLiteral("jvImgStop"), Art::Stop, 490);
    jvImgNext = button(QStringLiteral("jvImgNext"), Art::Next, 574);
    jvImgLast = button(QStringLiteral("jvImgLast"), Art::Last, 623);
    connect(jvImgFirst, &TJvImage::Click, this, [this] { jvImgFirstClick(jvImgFirst); });
    connect(jvImgPrior, &TJvImage::Click, this, [this] { jvImgPriorClick(jvImgPrior); });
    connect(jvImgNext, &TJvImage::Click, this, [this] { jvImgNextClick(jvImgNext); });
    connect(jvImgLast, &TJvImage::Click, this, [this] { jvImgLastClick(jvImgLast); });

    lblCount = new QLabel(QStringLiteral("01 de N"), pnl1);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    place(lblCount, 722, 120, 17);
}

void TfrmSlideView::BuildOptionsPage()
{
    tsOptions = new QWidget(pgc1);
    tsOptions->setObjectName(QStringLiteral("tsOptions"));
    pgc1->addTab(tsOptions, QStringLiteral("Opções"));

    btnZoom = new QPushButton(QStringLiteral("Mostrar janela de zoom"), tsOptions);
    btnZoom->setObjectName(QStringLiteral("btnZoom"));
    btnZoom->setGeometry(8, 6, 185, 25);
    connect(btnZoom, &QPushButton::clicked, this, [this] { btnZoomClick(btnZoom); });

    const auto trackBar = [this](const QString &name, int left) {
        auto *bar = new TTrackBar(tsOptions);
        bar->setObjectName(name);
        bar->SetMax(250);
        bar->SetMin(100);
        bar->SetPosition(100);
        bar->setGeometry(left, 0, 196, 36);
        return bar;
    };
    cxTrackBarZoomM = trackBar(QStringLiteral("cxTrackBarZoomM"), 210);
    cxTrackBarZoomD = trackBar(QStringLiteral("cxTrackBarZoomD"), 420);
    connect(cxTrackBarZoomM, &TTrackBar::Change, this, [this] { cxTrackBarZoomMPropertiesChange(cxTrackBarZoomM); });
    connect(cxTrackBarZoomD, &TTrackBar::Change, this, [this] { cxTrackBarZoomDPropertiesChange(cxTrackBarZoomD); });
}

void TfrmSlideView::BuildMenu()
{
    PopMenuModos = new QMenu(this);
    PopMenuModos->setObjectName(QStringLiteral("PopMenuModos"));
    const auto item = [this](const QString &name, const QString &caption) {
        QAction *action = PopMenuModos->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    const auto separator = [this](const QString &name) {
        QAction *action = PopMenuModos->addSeparator();
        action->setObjectName(name);
        return action;
    };
    // The nine mode entries from their table, a separator after every third.
    QAction **const modeItems[] = {&NormaleNormal1,       &Normalenofundo1,       &Normalenotopo1,
                                   &Semcontrolesenormal1, &Semcontrolesenofundo1, &Semcontrolesenotopo1,
                                   &Sembordaenormal1,     &Sembordaenofundo1,     &Sembordaenotopo1};
    QAction **const separators[] = {&N1, &N2, &N3};
    static_assert(std::size(modeItems) == ModeMenuEntries.size());
    for (size_t i = 0; i < ModeMenuEntries.size(); ++i) {
        const TModeMenuEntry &entry = ModeMenuEntries[i];
        *modeItems[i] = item(QString::fromLatin1(entry.name), QString::fromUtf8(entry.caption));
        if (i % 3 == 2)
            *separators[i / 3] = separator(QStringLiteral("N%1").arg(i / 3 + 1));
    }
    Play1 = item(QStringLiteral("Play1"), QStringLiteral("Play"));
    Pause1 = item(QStringLiteral("Pause1"), QStringLiteral("Pause"));
    Stop1 = item(QStringLiteral("Stop1"), QStringLiteral("Stop"));
}

bool TfrmSlideView::eventFilter(QObject *watched, QEvent *event)
{
    if (ModeEvent(watched, event))
        return true;
    if (watched == tsControls && event->type() == QEvent::Resize)
        pnl1->setGeometry(0, tsControls->height() - pnl1->height(), tsControls->width(), pnl1->height());
    return TForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Creation, closing, destruction

void TfrmSlideView::FormCreate()
{
    FIniName = AppFolder + kIniFileName;
    FIniFile = std::make_unique<TIniFile>(FIniName);
    LoadIni();
    FPlayer->FSlidePlayStatus = sldNone;
    pgc1->setCurrentIndex(0);
    FModes->Initialize();
    RegisterHotKeys();
    SetPlayInterval(30);
}

// Each combination another program holds (or every one, without an X11
// desktop) is reported on its own; the window works without it.
void TfrmSlideView::RegisterHotKeys()
{
    for (const THotKey &hotKey : kHotKeys)
        if (!RegisterHotKey(this, hotKey.id, Qt::ControlModifier | Qt::ShiftModifier, hotKey.key))
            ShowMessage(QString::fromLatin1(hotKey.failure));
}

void TfrmSlideView::UnregisterHotKeys()
{
    for (const THotKey &hotKey : kHotKeys)
        UnregisterHotKey(this, hotKey.id);
}

void TfrmSlideView::FormClose(TCloseAction &Action)
{
    // The window is hidden, not destroyed (the action stays caHide). A
    // refused write leaves this handler here: the error is reported and the
    // window stays open.
    Q_UNUSED(Action);
    // The placement stored is that of the bordered window in normal order.
    ModeDisplaySet(mdNormal, mdOnNormal);
    SaveIni();
    if (FHost && !FHost->iFechar())
        FHost->ShowIfHidden();
}

void TfrmSlideView::FormDestroy()
{
    UnregisterHotKeys();
    FIniFile.reset();
}

void TfrmSlideView::btnCloseFormClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    close();
}

void TfrmSlideView::LoadIni()
{
    ReadPlacement(*FIniFile);
}

void TfrmSlideView::SaveIni()
{
    WritePlacement(*FIniFile);
}

// ---------------------------------------------------------------------------
// The folder, the title and the show step

void TfrmSlideView::SetiFolder(const QString &value)
{
    FFolder = value;
    FileListBoxOcult->SetMask(Picture::FileMask());
    FileListBoxOcult->SetDirectory(FFolder);
    FNavigator->SetFiles(FileListBoxOcult->Directory(), FileListBoxOcult->Items());
    ClickAction(jvImgNext);
}

QStringList TfrmSlideView::Files() const
{
    return FileListBoxOcult->Items();
}

void TfrmSlideView::SetiCaption(const QString &value)
{
    FCaption = value;
    setWindowTitle(kCaptionPrefix + value);
}

void TfrmSlideView::GoToImg(int aIndex)
{
    FNavigator->GoToImg(aIndex);
}

// The size to decode at: the picture control's in device pixels. A window
// not shown yet has its layout worked out first (Qt does it at the first
// show), so the first picture is decoded at the size it will have.
QSize TfrmSlideView::PictureBound()
{
    if (!isVisible()) {
        layout()->activate();
        pnl3->layout()->setGeometry(pnl3->rect());
    }
    return CXImgView->DecodeBound();
}

// ---------------------------------------------------------------------------
// Navigation

void TfrmSlideView::ClickAction(TJvImage *button)
{
    if (button == jvImgFirst)
        jvImgFirstClick(this);
    else if (button == jvImgPrior)
        jvImgPriorClick(this);
    else if (button == jvImgNext)
        jvImgNextClick(this);
    else if (button == jvImgLast)
        jvImgLastClick(this);
    else if (button == jvImgPlay)
        jvImgPlayClick(this);
    else if (button == jvImgPause)
        jvImgPauseClick(this);
    else if (button == jvImgStop)
        jvImgStopClick(this);
}

void TfrmSlideView::jvImgNextClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    FPlayer->NextImage(*FNavigator);
}

void TfrmSlideView::jvImgPriorClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    FNavigator->Prior();
}

void TfrmSlideView::jvImgFirstClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    FNavigator->First();
}

void TfrmSlideView::jvImgLastClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    FNavigator->Last();
}

void TfrmSlideView::RunKeyAction(TSlideKeyAction action)
{
    switch (action) {
    case TSlideKeyAction::First:
        ClickAction(jvImgFirst);
        break;
    case TSlideKeyAction::Prior:
        ClickAction(jvImgPrior);
        break;
    case TSlideKeyAction::Next:
        ClickAction(jvImgNext);
        break;
    case TSlideKeyAction::Last:
        ClickAction(jvImgLast);
        break;
    case TSlideKeyAction::Close:
        close();
        break;
    case TSlideKeyAction::None:
        break;
    }
}

// Keys the focused control did not take come here. The path field, while
// the user is in it, keeps every key: its arrows and Home/End move its
// cursor, and Escape does not close the window under the user's typing.
void TfrmSlideView::keyPressEvent(QKeyEvent *event)
{
    const TSlideKeyAction action = SlideKeyAction(event->key(), event->modifiers());
    if (action == TSlideKeyAction::None || edtFileName->hasFocus()) {
        TForm::keyPressEvent(event);
        return;
    }
    event->accept();
    RunKeyAction(action);
}

bool TfrmSlideView::WheelOverPicture(QWheelEvent *event)
{
    const TWheelSteps steps = WheelSteps(FWheelRest, event->angleDelta().y());
    FWheelRest = steps.rest;
    for (int i = 0; i < steps.notches; ++i)
        RunKeyAction(TSlideKeyAction::Next);
    for (int i = 0; i > steps.notches; --i)
        RunKeyAction(TSlideKeyAction::Prior);
    event->accept();
    return true;
}

void TfrmSlideView::WMHotKey(int id)
{
    switch (id) {
    case 1:
        ClickAction(jvImgPrior);
        break;
    case 2:
        ClickAction(jvImgNext);
        break;
    case 3:
        ClickAction(jvImgFirst);
        break;
    case 4:
        ClickAction(jvImgLast);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The slide show: the handlers hand over to TSlidePlayer, which reads and
// writes the controls through TPlayerView.

class TfrmSlideView::TPlayerView : public TSlidePlayerView
{
public:
    explicit TPlayerView(TfrmSlideView &form) : F(form) {}
    int Count() const override { return F.FNavigator->Count(); }
    int ImgIndex() const override { return F.FNavigator->ImgIndex(); }
    void NextImage() override { F.ClickAction(F.jvImgNext); }
    QString CountText() const override { return F.lblCount->text(); }
    int PlayCount() const override { return F.jvSpinEdtPlay->Value(); }
    bool Minutes() const override { return F.chkSeg->isChecked(); }
    void SetUnitCaption(const QString &caption) override { F.chkSeg->setText(caption); }
    void SetStatusText(const QString &text) override { F.lblStatus->setText(text); }
    void SetClockText(const QString &text) override { F.lblTimer->setText(text); }

private:
    TfrmSlideView &F;
};

// The player and its timers; the controls' events bound to their handlers.
void TfrmSlideView::BuildPlayer()
{
    FPlayerView = std::make_unique<TPlayerView>(*this);
    // The timers belong to the window: no tick outlives it.
    FPlayer = std::make_unique<TSlidePlayer>(*FPlayerView, this);
    tmrPlayer = &FPlayer->tmrPlayer;
    tmrPlayer->setObjectName(QStringLiteral("tmrPlayer"));
    tmrPlayer->SetOnTimer([this] { tmrPlayerTimer(tmrPlayer); });
    Timer1 = &FPlayer->Timer1;
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->SetOnTimer([this] { Timer1Timer(Timer1); });

    connect(jvImgPlay, &TJvImage::Click, this, [this] { jvImgPlayClick(jvImgPlay); });
    connect(jvImgPause, &TJvImage::Click, this, [this] { jvImgPauseClick(jvImgPause); });
    connect(jvImgStop, &TJvImage::Click, this, [this] { jvImgStopClick(jvImgStop); });
    connect(Play1, &QAction::triggered, this, [this] { Play1Click(Play1); });
    connect(Pause1, &QAction::triggered, this, [this] { Pause1Click(Pause1); });
    connect(Stop1, &QAction::triggered, this, [this] { Stop1Click(Stop1); });
    connect(chkSeg, &QCheckBox::clicked, this, [this] { chkSegClick(chkSeg); });
    jvSpinEdtPlay->OnChange = [this] { jvSpinEdtPlayChange(jvSpinEdtPlay); };
}

void TfrmSlideView::SetPlayInterval(int count)
{
    FPlayer->SetPlayInterval(count);
}

// The elapsed clock, running from zero.
void TfrmSlideView::StartElapsedClock()
{
    FPlayer->StartElapsedClock();
}

// The elapsed clock, stopped at zero.
void TfrmSlideView::StopElapsedClock()
{
    FPlayer->StopElapsedClock();
}

void TfrmSlideView::jvImgPlayClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    FPlayer->Play();
}

void TfrmSlideView::jvImgPauseClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    FPlayer->Pause();
}

void TfrmSlideView::jvImgStopClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    FPlayer->Stop();
}

void TfrmSlideView::Play1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    ClickAction(jvImgPlay);
}

void TfrmSlideView::Pause1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    ClickAction(jvImgPause);
}

void TfrmSlideView::Stop1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    ClickAction(jvImgStop);
}

void TfrmSlideView::chkSegClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    FPlayer->UnitClicked();
}

void TfrmSlideView::jvSpinEdtPlayChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    FPlayer->CountChanged();
}

void TfrmSlideView::tmrPlayerTimer(QObject *Sender)
{
    Q_UNUSED(Sender);
    FPlayer->tmrPlayerTimer();
}

void TfrmSlideView::Timer1Timer(QObject *Sender)
{
    Q_UNUSED(Sender);
    FPlayer->Timer1Timer();
}

// ---------------------------------------------------------------------------
// The "Opções" page

void TfrmSlideView::btnZoomClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    ShowZoomWindow(this);
}

void TfrmSlideView::cxTrackBarZoomMPropertiesChange(QObject *Sender)
{
    Q_UNUSED(Sender);
}

void TfrmSlideView::cxTrackBarZoomDPropertiesChange(QObject *Sender)
{
    Q_UNUSED(Sender);
}

// ---------------------------------------------------------------------------

void TfrmSlideView::CloseForExit()
{
    TCloseAction action = TCloseAction::caHide;
    FormClose(action);
    hide();
}

void CloseSlideViewForExit()
{
    if (!frmSlideView)
        return;
    try {
        // Held behind the other windows, it comes back to normal order first.
        if (frmSlideView->iOnBottom())
            frmSlideView->ModeDisplaySet(mdNormal, mdOnNormal);
        frmSlideView->CloseForExit();
        frmSlideView.Free();
    } catch (...) {
        // The program ends all the same.
    }
}

// ---------------------------------------------------------------------------
// Display modes

// The window as the display modes see it.
class TfrmSlideView::TModeView : public TModeDisplayView
{
public:
    explicit TModeView(TfrmSlideView &form) : FForm(form) {}

    void ShowStrips(bool controls, bool title, bool fileName) override
    {
        // A strip hidden with the keyboard in it would hand it on down the
        // tab order; it goes to the picture first.
        const QWidget *focus = FForm.focusWidget();
        const auto within = [focus](const QWidget *strip) { return focus && strip->isAncestorOf(focus); };
        if ((!controls && within(FForm.pgc1)) || (!title && within(FForm.pnltop))
            || (!fileName && focus == FForm.edtFileName))
            FForm.CXImgView->setFocus(Qt::OtherFocusReason);
        FForm.pgc1->setVisible(controls);
        FForm.pnltop->setVisible(title);
        FForm.edtFileName->setVisible(fileName);
    }
    void SetBorderStyle(TFormBorderStyle style) override { FForm.SetBorderStyle(style); }
    void SetFormStyle(TFormStyle style) override { FForm.SetFormStyle(style); }
    void EnableTimerNoFundo(bool enabled) override { FForm.TimerNoFundo->SetEnabled(enabled); }
    void EnableTimerNoTopo(bool enabled) override { FForm.TimerNoTopo->SetEnabled(enabled); }
    void PushBehind() override { ::PushBehind(FForm.Handle(), &FForm); }
    // Back at the top of the always-on-top layer, at its place and size. The
    // window is not activated: a tick every second that took the keyboard
    // would leave the program the user types in unusable.
    void PutOnTop() override { FForm.RaiseWithoutFocus(); }
    void RepaintNow() override { FForm.repaint(); }
    void ShowBalloon(const QString &header, const QString &text, int visibleMs) override
    {
        FForm.jvBallonH1->ActivateHint(&FForm, text, header, visibleMs);
    }

private:
    TfrmSlideView &FForm;
};

void TfrmSlideView::BuildModes()
{
    FModeView = std::make_unique<TModeView>(*this);
    FModes = std::make_unique<TDisplayModes>(*FModeView);

    jvBallonH1 = new TJvBalloonHint(this);
    jvBallonH1->setObjectName(QStringLiteral("jvBallonH1"));
    jvBallonH1->SetUseBalloonAsApplicationHint(true);
    // The picture's hint shows also while another window is the active one:
    // held behind in a bottom mode, or left without the focus by a mode
    // change, the slide view still explains its hot keys on a rest of the
    // pointer.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    const auto timer = [this](const QString &name, void (TfrmSlideView::*handler)(QObject *)) {
        auto *made = new TTimer(this);
        made->setObjectName(name);
        made->SetEnabled(false);
        made->SetInterval(1000);
        made->SetOnTimer([this, made, handler] { (this->*handler)(made); });
        return made;
    };
    TimerNoFundo = timer(QStringLiteral("TimerNoFundo"), &TfrmSlideView::TimerNoFundoTimer);
    TimerNoTopo = timer(QStringLiteral("TimerNoTopo"), &TfrmSlideView::TimerNoTopoTimer);

    // The nine entries in the order of ModeMenuEntries, whose captions the
    // menu shows.
    const std::pair<QAction *, void (TfrmSlideView::*)(QObject *)> entries[] = {
        {NormaleNormal1, &TfrmSlideView::NormaleNormal1Click},
        {Normalenofundo1, &TfrmSlideView::Normalenofundo1Click},
        {Normalenotopo1, &TfrmSlideView::Normalenotopo1Click},
        {Semcontrolesenormal1, &TfrmSlideView::Semcontrolesenormal1Click},
        {Semcontrolesenofundo1, &TfrmSlideView::Semcontrolesenofundo1Click},
        {Semcontrolesenotopo1, &TfrmSlideView::Semcontrolesenotopo1Click},
        {Sembordaenormal1, &TfrmSlideView::Sembordaenormal1Click},
        {Sembordaenofundo1, &TfrmSlideView::Sembordaenofundo1Click},
        {Sembordaenotopo1, &TfrmSlideView::Sembordaenotopo1Click},
    };
    for (const auto &[action, handler] : entries)
        connect(action, &QAction::triggered, this, [this, action = action, handler = handler] {
            (this->*handler)(action);
        });

    CXImgView->installEventFilter(this);
    jvgrdnthdrpnlTitulo->installEventFilter(this);
}

// Presses on the picture and the title strip, the pointer moving with the
// button held, and double clicks on the picture. The events go on to the
// controls.
bool TfrmSlideView::ModeEvent(QObject *watched, QEvent *event)
{
    if (watched != CXImgView && watched != jvgrdnthdrpnlTitulo)
        return false;
    if (event->type() == QEvent::Wheel && watched == CXImgView)
        return WheelOverPicture(static_cast<QWheelEvent *>(event));
    if (event->type() == QEvent::MouseMove && FDragFrom) {
        const auto *move = static_cast<QMouseEvent *>(event);
        const QPoint moved = move->globalPosition().toPoint() - *FDragFrom;
        if (!(move->buttons() & Qt::LeftButton)) {
            FDragFrom.reset();
        } else if (moved.manhattanLength() >= QApplication::startDragDistance()) {
            // The window manager's move, counted from the press.
            const QPoint from = *FDragFrom;
            FDragFrom.reset();
            ReleaseCapture();
            StartMove(from);
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        FDragFrom.reset();
    } else if (event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        const QPoint at = press->position().toPoint();
        if (watched == CXImgView)
            CXImgViewMouseDown(CXImgView, press->button(), press->modifiers(), at.x(), at.y());
        else
            jvgrdnthdrpnlTituloMouseDown(jvgrdnthdrpnlTitulo, press->button(), press->modifiers(), at.x(), at.y());
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == CXImgView
               && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        CXImgViewDblClick(CXImgView);
    }
    return false;
}

void TfrmSlideView::ModeDisplaySet(TModeDisplay aMode, TModeDisplay aFront)
{
    FModes->ModeDisplaySet(aMode, aFront);
}

void TfrmSlideView::ShowControls(const QString &word)
{
    FModes->ShowControls(word);
}

void TfrmSlideView::NormaleNormal1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    FModes->ChooseMenuEntry(0);
}

void TfrmSlideView::Normalenofundo1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    FModes->ChooseMenuEntry(1);
}

void TfrmSlideView::Normalenotopo1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    FModes->ChooseMenuEntry(2);
}

void TfrmSlideView::Semcontrolesenormal1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    FModes->ChooseMenuEntry(3);
}

void TfrmSlideView::Semcontrolesenofundo1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    FModes->ChooseMenuEntry(4);
}

void TfrmSlideView::Semcontrolesenotopo1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    FModes->ChooseMenuEntry(5);
}

void TfrmSlideView::Sembordaenormal1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    FModes->ChooseMenuEntry(6);
}

void TfrmSlideView::Sembordaenofundo1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    FModes->ChooseMenuEntry(7);
}

void TfrmSlideView::Sembordaenotopo1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    FModes->ChooseMenuEntry(8);
}

void TfrmSlideView::CXImgViewDblClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    FModes->CycleMode();
}

// The left button drags the window, in every appearance; the right one opens
// the picture's menu by itself. The window manager's move starts once the
// pointer has gone a few pixels with the button held: started at the press,
// its grab of the pointer would swallow the second click of a double click.
void TfrmSlideView::CXImgViewMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                       int Y)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    if (Button != Qt::LeftButton)
        return;
    FDragFrom = QCursor::pos();
}

void TfrmSlideView::jvgrdnthdrpnlTituloMouseDown(QObject *Sender, Qt::MouseButton Button,
                                                 Qt::KeyboardModifiers Shift, int X, int Y)
{
    CXImgViewMouseDown(Sender, Button, Shift, X, Y);
}

void TfrmSlideView::TimerNoFundoTimer(QObject *Sender)
{
    Q_UNUSED(Sender);
    FModes->TimerNoFundoTick();
}

void TfrmSlideView::TimerNoTopoTimer(QObject *Sender)
{
    Q_UNUSED(Sender);
    FModes->TimerNoTopoTick();
}
