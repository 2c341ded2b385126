/*
 * Builds and runs the main window: a folder panel whose drive combo and directory list drive a
 * hidden file list, an options tab, a browse tab with progress bar, play/pause/stop buttons, size
 * slider and thumbnail grid, and a tray icon with its menu. Each change of the hidden list updates
 * the file count and, when load-on-navigate is checked, starts a load through FLoader, which reads
 * the folder, entries and priority back through the accessors and reports through the Show and
 * SetProgress methods. FormClose either hides the window into the tray or, once FFechar is set,
 * saves and ends the program, possibly starting another executable. A double click in the grid or
 * OpenRequested opens the slide view.
 */
#include "browser/ufrmPrincipal.h"

#include "about/ufrmSobreSS.h"
#include "platform/forms/Application.h"
#include "platform/forms/Dialogs.h"
#include "platform/core/Exceptions.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/FileCtrl.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/ThumbnailList.h"
#include "platform/controls/TrayIcon.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/picture/PictureFormats.h"
#include "shell/UDefs.h"
#include "shell/Util.h"
#include "shell/splash/ufrmSplashSS.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

// The window's global reference, set by the constructor and cleared by the destructor only while
// it still names that window.
TfrmPrincipal *frmPrincipal = nullptr;

namespace {
// Joined to the executable's folder in FormCreate to give the settings file's path.
const QString kIniFileName = QStringLiteral("RizavOdorIZU.ini");
// Section holding every key that LoadIni reads and SaveIni writes.
const QString kOptions = QStringLiteral("Options");

const QString kCaption = QStringLiteral("Nuvra System BR - Slide show");
const QString kTrayHint = QStringLiteral("Nuvra Vevir Urod");
const QString kBalloonTitle = QStringLiteral("Nuvra System BR");
// The closing parenthesis stands alone: the balloon says it so.
const QString kBalloonText = QStringLiteral("A aplicação \"Vevir Urod\" continua rodando)");
// How long, in milliseconds, the balloon shown after hiding into the notification area stays up;
// handed to BalloonHint.
constexpr int kBalloonDelayMs = 5000;
const QString kUnderConstruction = QStringLiteral("Em construção");
// What a path handed to the program can be that cannot be opened.
const QString kPathMissing = QStringLiteral("O arquivo \"%1\" não foi encontrado.");
const QString kPathUnreadable = QStringLiteral("O arquivo \"%1\" não pode ser lido.");
const QString kPathNoPicture = QStringLiteral("O arquivo \"%1\" não é uma imagem.");
const QString kFolderUnreadable = QStringLiteral("A pasta \"%1\" não pode ser lida.");

// Joined with line breaks into the read-only about text; each empty string becomes a blank line,
// and items that stop mid-phrase go on in the next item as written.
const QStringList kAboutText = {
    QStringLiteral("Olá!"),
    QString(),
    QStringLiteral("Nuvra Vevir Urod"),
    QString(),
    QStringLiteral("Um visualizador com ótimos recursos."),
    QStringLiteral("Gerenciador de listas de visualização. (em "),
    QStringLiteral("construção)"),
    QStringLiteral("Renomeador visual. (em construção)"),
    QStringLiteral("Vários modos de visualização. (em "),
    QStringLiteral("construção)"),
    QString(),
    QStringLiteral("Aguardem novidades"),
    QString(),
    QStringLiteral("O Desenvolvedor (Rilo)"),
};

// Every font of the window comes from here: Tahoma sized in pixels, not points, so text fits the
// fixed geometry of the browse panel.
QFont DesignFont(int pixelSize, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Places a label at fixed coordinates in a parent that has no layout; the default size of 11
// matches the window font.
QLabel *MakeLabel(const QString &caption, QWidget *parent, const QRect &place, int pixelSize = 11)
{
    auto *label = new QLabel(caption, parent);
    label->setFont(DesignFont(pixelSize));
    label->setGeometry(place);
    return label;
}
} // namespace

TfrmPrincipal::TfrmPrincipal()
{
    // Handlers reached while the window is being built see the reference.
    frmPrincipal = this;

    setWindowTitle(kCaption);
    setWindowIcon(QIcon(QStringLiteral(":/art/vevir48.png")));
    setFont(DesignFont(11));
    resize(812, 466);
    BuildControls();
    // RestartAfterUpdate is a shared callback; pointing it here routes a restart through
    // RestartInto, which closes the same way as the Fechar menu item. The destructor clears it.
    RestartAfterUpdate = [this](const QString &exe) { RestartInto(exe); };

    // Runs last, when every control it reads or sets exists.
    FormCreate();
}

TfrmPrincipal::~TfrmPrincipal()
{
    // Only the window the global still names clears it, so destroying some other instance leaves
    // the live reference and callback alone.
    if (frmPrincipal == this) {
        frmPrincipal = nullptr;
        RestartAfterUpdate = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Building the window

void TfrmPrincipal::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Editable combo across the top, starting with its own name as its text; no handler is
    // connected to it.
    cbb1 = new QComboBox(this);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->setEditable(true);
    cbb1->setEditText(QStringLiteral("cbb1"));
    layout->addWidget(cbb1);

    jvSpliter1 = new QSplitter(Qt::Horizontal, this);
    jvSpliter1->setObjectName(QStringLiteral("jvSpliter1"));
    jvSpliter1->setHandleWidth(3);
    // Neither pane can be dragged down to nothing.
    jvSpliter1->setChildrenCollapsible(false);
    layout->addWidget(jvSpliter1, 1);

    BuildFolderPanel();

    pgcBrowse = new QTabWidget(jvSpliter1);
    pgcBrowse->setObjectName(QStringLiteral("pgcBrowse"));
    jvSpliter1->addWidget(pgcBrowse);
    // When the window widens, only the pages (index 1) grow; the folder panel keeps its width.
    jvSpliter1->setStretchFactor(0, 0);
    jvSpliter1->setStretchFactor(1, 1);
    // The folder panel gets 185 px and the pages the rest: at the design width of 812 with the 3
    // px handle, 812 - 185 - 3 = 624.
    jvSpliter1->setSizes({185, 812 - 185 - jvSpliter1->handleWidth()});

    // The tabs come in the order of these calls: Opções, Browse, then Listas.
    BuildOptionsPage();
    BuildBrowsePage();
    tsLista = new QWidget(pgcBrowse);
    tsLista->setObjectName(QStringLiteral("tsLista"));
    pgcBrowse->addTab(tsLista, QStringLiteral("Listas"));

    // Only configured here; FormCreate asks it for the pictures folder's path.
    jvBrowseFolder1.Title = QStringLiteral("Imagens");
    jvBrowseFolder1.RootDirectory = TFromDirectory::fdMyPictures;

    BuildTray();

    // Linked last, when the labels that the change handler writes exist. The
    // folder list stands on the process's current folder until the pictures
    // folder is opened; no load starts from here, the window is not ready yet.
    connect(lstFileListBoxOcult, &TFileListBox::Change, this,
            [this] { lstFileListBoxOcultChange(lstFileListBoxOcult); });
    // The drive combo and file list are wired in before SetDirectory, so setting the folder
    // refreshes both and fires the change handler connected just above.
    DirectoryListBox1->SetDriveCombo(jvDriveCombo2);
    DirectoryListBox1->SetFileList(lstFileListBoxOcult);
    DirectoryListBox1->SetDirectory(QDir::currentPath());
}

void TfrmPrincipal::BuildFolderPanel()
{
    pnlFolder = new QFrame(jvSpliter1);
    pnlFolder->setObjectName(QStringLiteral("pnlFolder"));
    // Keeps at least 60 px for the panel.
    pnlFolder->setMinimumWidth(60);
    jvSpliter1->addWidget(pnlFolder);
    auto *layout = new QVBoxLayout(pnlFolder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    jvDriveCombo2 = new TDriveCombo(pnlFolder);
    jvDriveCombo2->setObjectName(QStringLiteral("jvDriveCombo2"));
    layout->addWidget(jvDriveCombo2);

    DirectoryListBox1 = new TDirectoryListBox(pnlFolder);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    layout->addWidget(DirectoryListBox1, 1);

    // Parented to the window but added to no layout, so it is never placed on screen; its Items
    // are the folder entries the loader reads through FolderEntries.
    lstFileListBoxOcult = new TFileListBox(this);
    lstFileListBoxOcult->setObjectName(QStringLiteral("lstFileListBoxOcult"));

    pnl3 = new QFrame(pnlFolder);
    pnl3->setObjectName(QStringLiteral("pnl3"));
    // Fixed height for the two link lines.
    pnl3->setFixedHeight(44);
    auto *links = new QVBoxLayout(pnl3);
    links->setContentsMargins(8, 4, 4, 4);
    links->setSpacing(4);
    // Both links only show the kUnderConstruction message (lblAddClick, lblEditClick).
    lblAdd = new TLinkLabel(QStringLiteral("Adiconar pasta à lista"), pnl3);
    lblAdd->setObjectName(QStringLiteral("lblAdd"));
    lblEdit = new TLinkLabel(QStringLiteral("Editar lista de pastas"), pnl3);
    lblEdit->setObjectName(QStringLiteral("lblEdit"));
    links->addWidget(lblAdd);
    links->addWidget(lblEdit);
    connect(lblAdd, &TLinkLabel::Click, this, [this] { lblAddClick(lblAdd); });
    connect(lblEdit, &TLinkLabel::Click, this, [this] { lblEditClick(lblEdit); });
    layout->addWidget(pnl3);

}

void TfrmPrincipal::BuildOptionsPage()
{
    tsBrowseOpc = new QWidget(pgcBrowse);
    tsBrowseOpc->setObjectName(QStringLiteral("tsBrowseOpc"));
    pgcBrowse->addTab(tsBrowseOpc, QStringLiteral("Opções"));
    auto *pageLayout = new QVBoxLayout(tsBrowseOpc);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    pnl1 = new QFrame(tsBrowseOpc);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pageLayout->addWidget(pnl1);
    auto *layout = new QVBoxLayout(pnl1);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(2);

    lbl1 = new QLabel(QStringLiteral("Alias"), pnl1);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    // The line edit and the memo start with their own object names as text; LoadIni sets neither.
    edtAlias = new QLineEdit(QStringLiteral("edtAlias"), pnl1);
    edtAlias->setObjectName(QStringLiteral("edtAlias"));
    edtAlias->setMaximumWidth(260);
    lbl2 = new QLabel(QStringLiteral("Descrição"), pnl1);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    mmoInfo = new QPlainTextEdit(QStringLiteral("mmoInfo"), pnl1);
    mmoInfo->setObjectName(QStringLiteral("mmoInfo"));
    mmoInfo->setFixedHeight(56);
    layout->addWidget(lbl1);
    layout->addWidget(edtAlias);
    layout->addWidget(lbl2);
    layout->addWidget(mmoInfo);
    layout->addSpacing(6);

    pgc1 = new QTabWidget(pnl1);
    pgc1->setObjectName(QStringLiteral("pgc1"));
    layout->addWidget(pgc1, 1);

    // Options
    tsOptions = new QWidget(pgc1);
    tsOptions->setObjectName(QStringLiteral("tsOptions"));
    pgc1->addTab(tsOptions, QStringLiteral("Opções"));
    rgOrdem = new TRadioGroup(QStringLiteral("Ordem de visualização da pasta atual"),
                              {QStringLiteral("Sequencial"), QStringLiteral("Aleatório")}, tsOptions);
    rgOrdem->setObjectName(QStringLiteral("rgOrdem"));
    rgOrdem->setGeometry(8, 6, 260, 62);
    // Defaults only; LoadIni overwrites both radio groups from the settings file, with clamped
    // indices.
    rgOrdem->SetItemIndex(0);
    rgPrioridade = new TRadioGroup(QStringLiteral("Priorizar velocidade"),
                                   {QStringLiteral("de navegação (carregar lento)"),
                                    QStringLiteral("de amostragem (carregar rápido)")},
                                   tsOptions);
    rgPrioridade->setObjectName(QStringLiteral("rgPrioridade"));
    rgPrioridade->setGeometry(276, 6, 260, 62);
    rgPrioridade->SetItemIndex(0);
    chkEscondeFP = new QCheckBox(QStringLiteral("Esconder form principal ao abrir o slide show"), tsOptions);
    chkEscondeFP->setObjectName(QStringLiteral("chkEscondeFP"));
    chkEscondeFP->setGeometry(8, 76, 400, 19);
    // Checked by default: OpenSlideView then hides the main window.
    chkEscondeFP->setChecked(true);
    chkAllFolders = new QCheckBox(QStringLiteral("Vizualizar todas as pastas da minha lista"), tsOptions);
    chkAllFolders->setObjectName(QStringLiteral("chkAllFolders"));
    chkAllFolders->setGeometry(8, 98, 400, 19);
    chkAllFolders->setChecked(false);
    chkLoadOnNavigate = new QCheckBox(QStringLiteral("Carregar imagens ao navegar pelas pastas"), tsOptions);
    chkLoadOnNavigate->setObjectName(QStringLiteral("chkLoadOnNavigate"));
    chkLoadOnNavigate->setGeometry(8, 120, 400, 19);
    // Set before the connection below, so the handler does not run yet: it touches pnlLoadManual,
    // which BuildBrowsePage makes only later. From LoadIni on, every change reaches the handler.
    chkLoadOnNavigate->setChecked(true);
    // A check box's click handler runs on every change of its state, also
    // when the settings file sets it.
    connect(chkLoadOnNavigate, &QCheckBox::toggled, this,
            [this] { chkLoadOnNavigateClick(chkLoadOnNavigate); });

    // Configuration: nothing yet.
    tsConfig = new QWidget(pgc1);
    tsConfig->setObjectName(QStringLiteral("tsConfig"));
    pgc1->addTab(tsConfig, QStringLiteral("Configuração"));

    // About
    tsInfo = new QWidget(pgc1);
    tsInfo->setObjectName(QStringLiteral("tsInfo"));
    pgc1->addTab(tsInfo, QStringLiteral("Sobre"));
    auto *info = new QVBoxLayout(tsInfo);
    info->setContentsMargins(8, 6, 8, 8);
    auto *top = new QHBoxLayout;
    btnSobreUPD = new QPushButton(QStringLiteral("Sobre e atualização"), tsInfo);
    btnSobreUPD->setObjectName(QStringLiteral("btnSobreUPD"));
    connect(btnSobreUPD, &QPushButton::clicked, this, [this] { btnSobreUPDClick(btnSobreUPD); });
    lblVer = new QLabel(QStringLiteral("Versão"), tsInfo);
    lblVer->setObjectName(QStringLiteral("lblVer"));
    // Placeholder text; FormCreate writes AppVersion over it.
    lblVersion = new QLabel(QStringLiteral("1.0.0.0"), tsInfo);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setFont(DesignFont(20));
    top->addWidget(btnSobreUPD);
    top->addSpacing(16);
    top->addWidget(lblVer);
    top->addWidget(lblVersion);
    top->addStretch();
    info->addLayout(top);
    mmoSobre = new QPlainTextEdit(tsInfo);
    mmoSobre->setObjectName(QStringLiteral("mmoSobre"));
    // Each list item becomes one line of the memo.
    mmoSobre->setPlainText(kAboutText.join(u'\n'));
    mmoSobre->setReadOnly(true);
    info->addWidget(mmoSobre, 1);
}

void TfrmPrincipal::BuildBrowsePage()
{
    tsBrowse = new QWidget(pgcBrowse);
    tsBrowse->setObjectName(QStringLiteral("tsBrowse"));
    pgcBrowse->addTab(tsBrowse, QStringLiteral("Browse"));
    auto *layout = new QVBoxLayout(tsBrowse);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The panel across the top holds its controls at fixed places.
    pnl4 = new QFrame(tsBrowse);
    pnl4->setObjectName(QStringLiteral("pnl4"));
    // Tall enough for the absolutely placed controls, the lowest being the load-button panel
    // ending at 56 + 34 = 90.
    pnl4->setFixedHeight(97);
    layout->addWidget(pnl4);

    advProgressBarBrowse = new TAdvProgressBar(pnl4);
    advProgressBarBrowse->setObjectName(QStringLiteral("advProgressBarBrowse"));
    advProgressBarBrowse->setGeometry(8, 8, 212, 16);

    // Makes a 24 x 24 picture button on row 32 of the top panel; the three buttons sit 28 px
    // apart, at 8, 36 and 64.
    const auto pictureButton = [this](const QString &name, const QString &picture, int left) {
        auto *button = new TJvImage(pnl4);
        button->setObjectName(name);
        button->SetPicture(QPixmap(picture));
        button->setGeometry(left, 32, 24, 24);
        return button;
    };
    imgImgPlay = pictureButton(QStringLiteral("imgImgPlay"), QStringLiteral(":/art/play24.png"), 8);
    imgImgPause = pictureButton(QStringLiteral("imgImgPause"), QStringLiteral(":/art/pause24.png"), 36);
    imgStop = pictureButton(QStringLiteral("imgStop"), QStringLiteral(":/art/stop24.png"), 64);
    connect(imgImgPlay, &TJvImage::Click, this, [this] { imgImgPlayClick(imgImgPlay); });
    connect(imgImgPause, &TJvImage::Click, this, [this] { imgImgPauseClick(imgImgPause); });
    connect(imgStop, &TJvImage::Click, this, [this] { imgStopClick(imgStop); });

    // The loader writes its state here through ShowWhatDoing.
    lblWD = MakeLabel(QStringLiteral("parado"), pnl4, QRect(98, 36, 120, 16));
    lblWD->setObjectName(QStringLiteral("lblWD"));

    lbl3 = MakeLabel(QStringLiteral("Mostrando:"), pnl4, QRect(8, 70, 62, 16));
    lbl3->setObjectName(QStringLiteral("lbl3"));
    // The loader writes the loaded folder here through ShowLoadedFolder; the double-click handler
    // reads this text back as the slide view's folder.
    lblPastaAtual = MakeLabel(QStringLiteral("lblPastaAtual"), pnl4, QRect(72, 70, 300, 16));
    lblPastaAtual->setObjectName(QStringLiteral("lblPastaAtual"));

    lbl4 = MakeLabel(QStringLiteral("Imagens"), pnl4, QRect(232, 4, 60, 14));
    lbl4->setObjectName(QStringLiteral("lbl4"));
    // Written by ShowCount; the Arquivos label below gets the hidden list's entry count instead.
    lblqtd = MakeLabel(QStringLiteral("000"), pnl4, QRect(232, 18, 70, 26), 20);
    lblqtd->setObjectName(QStringLiteral("lblqtd"));
    lbl5 = MakeLabel(QStringLiteral("Arquivos"), pnl4, QRect(306, 4, 60, 14));
    lbl5->setObjectName(QStringLiteral("lbl5"));
    lblArquivos = MakeLabel(QStringLiteral("000"), pnl4, QRect(306, 18, 70, 26), 20);
    lblArquivos->setObjectName(QStringLiteral("lblArquivos"));

    cxTrackBar1 = new TTrackBar(pnl4);
    cxTrackBar1->setObjectName(QStringLiteral("cxTrackBar1"));
    // Thumbnail sizes run from 100 to 250; the start of 100 matches the grid's
    // SetThumbnailSize(100) further down, and each change hands the position straight to the grid.
    cxTrackBar1->SetMin(100);
    cxTrackBar1->SetMax(250);
    cxTrackBar1->SetPosition(100);
    cxTrackBar1->setGeometry(382, 4, 220, 46);
    connect(cxTrackBar1, &TTrackBar::Change, this, [this] { cxTrackBar1PropertiesChange(cxTrackBar1); });

    pnlLoadManual = new QFrame(pnl4);
    pnlLoadManual->setObjectName(QStringLiteral("pnlLoadManual"));
    pnlLoadManual->setGeometry(382, 56, 124, 34);
    btnLoad = new QPushButton(QStringLiteral("Carregar agora"), pnlLoadManual);
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnLoad->setGeometry(4, 4, 116, 26);
    connect(btnLoad, &QPushButton::clicked, this, [this] { btnLoadClick(btnLoad); });
    // Hidden to match the checked load-on-navigate box; the toggled handler keeps the two in step
    // from then on.
    pnlLoadManual->setVisible(false);

    thumblst1 = new TThumbnailList(tsBrowse);
    thumblst1->setObjectName(QStringLiteral("thumblst1"));
    thumblst1->SetThumbnailSize(100);
    connect(thumblst1, &TThumbnailList::DblClick, this, [this] { thumblst1DblClick(thumblst1); });
    layout->addWidget(thumblst1, 1);
}

void TfrmPrincipal::BuildTray()
{
    PopMenu1 = new QMenu(this);
    PopMenu1->setObjectName(QStringLiteral("PopMenu1"));
    Mostrar1 = PopMenu1->addAction(QStringLiteral("Mostrar"));
    Mostrar1->setObjectName(QStringLiteral("Mostrar1"));
    N1 = PopMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Fechar1 = PopMenu1->addAction(QStringLiteral("Fechar"));
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    connect(Mostrar1, &QAction::triggered, this, [this] { Mostrar1Click(Mostrar1); });
    connect(Fechar1, &QAction::triggered, this, [this] { Fechar1Click(Fechar1); });

    jvTrayIco1 = new TJvTrayIcon(this);
    jvTrayIco1->setObjectName(QStringLiteral("jvTrayIco1"));
    jvTrayIco1->SetIcon(windowIcon());
    jvTrayIco1->SetHint(kTrayHint);
    jvTrayIco1->SetPopupMenu(PopMenu1);
    jvTrayIco1->SetAutoHideWindow(this);
    connect(jvTrayIco1, &TJvTrayIcon::DblClick, this, [this] { jvTrayIco1DblClick(jvTrayIco1); });
    // Activated last, after the icon, hint and menu are set; FormClose checks Active() to choose
    // between hiding and ending.
    jvTrayIco1->SetActive(true);
}

// ---------------------------------------------------------------------------
// Creation and the two roads out of a close

void TfrmPrincipal::FormCreate()
{
    // The folder ends with a slash (SetLastChar), so a file name can be appended directly.
    AppFolder = SetLastChar(QFileInfo(Application->ExeName()).absolutePath(), QStringLiteral("/"), true);
    FIniName = AppFolder + kIniFileName;
    FIniFile = std::make_unique<TIniFile>(FIniName);
    // Setting the check boxes here can fire their handlers; every control they touch already
    // exists.
    LoadIni();

    // While false, a close only hides the window into the tray.
    FFechar = false;
    FLoader->SetWhatDoing(wdNone);
    AppTitle = kAppTitle;
    LoadAppVersion(Application->ExeName());
    lblVersion->setText(AppVersion);

    // The first splash makes way for the second while the folder is read.
    frmSplash1.Free();
    ShowSplash1(Application->Title(), AppVersion, AppTitle);
    // Lets the splash paint before the pictures folder is read.
    Application->ProcessMessages();

    // A pictures folder that the desktop does not report leaves the list
    // where it is.
    const QString pictures = jvBrowseFolder1.RootDirectoryPath();
    if (!pictures.isEmpty())
        DirectoryListBox1->SetDirectory(pictures);
    pgcBrowse->setCurrentWidget(tsBrowse);
    // The keyboard starts in the folders, where the user goes first.
    DirectoryListBox1->setFocus();

    // Take hands the splash over, so the holder no longer refers to it once it is hidden and
    // freed.
    if (TfrmSplash1 *splash = frmSplash1.Take()) {
        splash->hide();
        FreeWindow(splash);
    }
}

void TfrmPrincipal::FormClose(TCloseAction &Action)
{
    try {
        // Without a notification area a hidden window could never be shown
        // again: closing then ends the program as "Fechar" does.
        if (!FFechar && !(jvTrayIco1->Active() && TJvTrayIcon::Available())) {
            FFechar = true;
            CloseSlideView();
        }

        // Exit road: splash again, save, destroy the settings object, optionally start the restart
        // executable, then halt.
        if (FFechar) {
            ShowSplash1(Application->Title(), AppVersion, AppTitle);
            SaveIni();
            FIniFile.reset();
            // The new copy must find no running one to hand over to.
            if (!FRestartExe.isEmpty() && SingleInstance)
                SingleInstance->Stop();
            // Starts the new executable detached, with no arguments and its own folder as working
            // directory.
            if (!FRestartExe.isEmpty())
                QProcess::startDetached(FRestartExe, {}, QFileInfo(FRestartExe).absolutePath());
            Action = TCloseAction::caFree;
            Application->Halt(1);
        }

        // Hide road: the window stays alive (caNone) and is only hidden.
        Action = TCloseAction::caNone;
        hide();
        // The balloon (a new window to lay out and paint) comes in a step of
        // its own, after the settings are saved: the interface never waits
        // on both at once.
        QTimer::singleShot(0, this, [this] {
            jvTrayIco1->BalloonHint(kBalloonTitle, kBalloonText, TBalloonType::btNone, kBalloonDelayMs, false);
        });
        // Settings are written on every hide as well, not only on exit.
        SaveIni();
    } catch (...) {
        // Whatever fails here, the program must not stay around unreachable.
        Application->Terminate();
    }
}

void TfrmPrincipal::RestartInto(const QString &exe)
{
    // FormClose checks this path to decide whether to stop SingleInstance and start the new copy.
    FRestartExe = exe;
    Fechar1Click(this);
}

void TfrmPrincipal::Fechar1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Set before close() so FormClose takes the exit road.
    FFechar = true;
    CloseSlideView();
    close();
}

// The slide view's step on the way out. Whatever fails in it is ignored: the
// program ends all the same.
void TfrmPrincipal::CloseSlideView()
{
    CloseSlideViewForExit();
}

void TfrmPrincipal::ShowIfHidden()
{
    if (!isVisible())
        show();
}

void TfrmPrincipal::Mostrar1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    ShowFromTray();
}

void TfrmPrincipal::jvTrayIco1DblClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    ShowFromTray();
}

// A window that was minimised into the icon comes back restored, and in
// front: the user asked for it.
void TfrmPrincipal::ShowFromTray()
{
    // Clears only the minimised bit, so other state flags such as maximised are kept.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------------------
// Options and navigation

void TfrmPrincipal::lblAddClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    ShowMessage(kUnderConstruction);
}

void TfrmPrincipal::lblEditClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    ShowMessage(kUnderConstruction);
}

void TfrmPrincipal::btnSobreUPDClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    OpenAboutDialog();
}

void TfrmPrincipal::chkLoadOnNavigateClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The manual load button shows exactly when navigation does not load by itself.
    pnlLoadManual->setVisible(!chkLoadOnNavigate->isChecked());
}

void TfrmPrincipal::cxTrackBar1PropertiesChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    thumblst1->SetThumbnailSize(cxTrackBar1->Position());
}

void TfrmPrincipal::lstFileListBoxOcultChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Each refresh of the hidden list updates the Arquivos count; a load starts only with the box
    // checked, otherwise btnLoad waits for a click.
    lblArquivos->setText(QString::number(lstFileListBoxOcult->Items().size()));
    if (chkLoadOnNavigate->isChecked())
        LoadThumbnails();
}

void TfrmPrincipal::btnLoadClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    LoadThumbnails();
}

// ---------------------------------------------------------------------------
// The thumbnail loader (TThumbnailLoader) and what it sees of this window

void TfrmPrincipal::LoadThumbnails()
{
    // Each load, by navigation or by button, goes through FLoader, which reads folder, entries and
    // priority back through the accessors below.
    FLoader->Load();
}

void TfrmPrincipal::imgImgPlayClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    FLoader->Play();
}

void TfrmPrincipal::imgImgPauseClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    FLoader->Pause();
}

void TfrmPrincipal::imgStopClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    FLoader->Stop();
}

QString TfrmPrincipal::CurrentFolder() const
{
    // The folder shown in the directory list; it can differ from lblPastaAtual, the folder last
    // loaded, when navigating does not load.
    return DirectoryListBox1->Directory();
}

QStringList TfrmPrincipal::FolderEntries() const
{
    return lstFileListBoxOcult->Items();
}

int TfrmPrincipal::Priority() const
{
    // The index in rgPrioridade: 0 for its first item, 1 for its second.
    return rgPrioridade->ItemIndex();
}

TThumbnailList &TfrmPrincipal::List()
{
    return *thumblst1;
}

void TfrmPrincipal::ShowLoadedFolder(const QString &folder)
{
    lblPastaAtual->setText(folder);
}

void TfrmPrincipal::ShowWhatDoing(const QString &text)
{
    lblWD->setText(text);
}

void TfrmPrincipal::ShowCount(int count)
{
    lblqtd->setText(QString::number(count));
}

void TfrmPrincipal::SetProgressRange(int min, int max)
{
    advProgressBarBrowse->SetMin(min);
    advProgressBarBrowse->SetMax(max);
}

void TfrmPrincipal::SetProgress(int position)
{
    advProgressBarBrowse->SetPosition(position);
}

void TfrmPrincipal::SetFolderPanelEnabled(bool enabled)
{
    // Disabling the panel disables the drive combo, directory list and links inside it.
    pnlFolder->setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Opening the slide view

namespace {

// The slide view's stand-in for a picture it has not decoded yet: the
// thumbnail the grid holds for the same file, if any.
std::function<QImage(const QString &)> GridThumbnails(TThumbnailList *list)
{
    // The QPointer makes the function return empty images once the grid is destroyed, even if the
    // slide view outlives it.
    return [list = QPointer<TThumbnailList>(list)](const QString &path) {
        if (!list)
            return QImage();
        const QString name = QFileInfo(path).fileName();
        // Linear search on every call: an item matches by full path, or, when it has no file name,
        // by caption equal to the file's name, so "/a/b.jpg" matches an item with empty Filename
        // and Caption "b.jpg".
        for (int i = 0; i < list->Thumbnails.Count(); ++i) {
            const TThumbnail *item = list->Thumbnails[i];
            if (item->Filename == path || (item->Filename.isEmpty() && item->Caption == name))
                return list->CurrentPicture(i);
        }
        return QImage();
    };
}

} // namespace

// A double click on the thumbnails opens a new slide view on the loaded
// folder at the selected thumbnail; the previous one goes without its close
// handler. A double click that selects no thumbnail opens nothing. A load in
// progress goes on.
void TfrmPrincipal::thumblst1DblClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // SelectedIndex is checked against the thumbnail count, so negative or stale indices open
    // nothing.
    const int chosen = thumblst1->SelectedIndex();
    if (chosen < 0 || chosen >= thumblst1->Thumbnails.Count())
        return;
    // The folder passed is the label's text, the folder last loaded, not the one now in the
    // directory list; the index is the grid position.
    OpenSlideView(lblPastaAtual->text(), chosen);
}

void TfrmPrincipal::OpenSlideView(const QString &folder, int index)
{
    if (chkEscondeFP->isChecked())
        hide();
    // The previous view is freed before the new one takes its place in the holder.
    frmSlideView.Free();
    auto *view = new TfrmSlideView(this);
    frmSlideView = view;
    // Set before GoToImg, so the first picture can already fall back to the grid's thumbnail.
    view->SetPlaceholderSource(GridThumbnails(thumblst1));
    view->SetiFolder(folder);
    view->SetiCaption(view->iFolder());
    try {
        view->GoToImg(index);
    } catch (...) {
        // A picture that cannot be shown (a ".cpx") still opens the slide
        // view on its entry, with the error reported: with the main window
        // hidden, nothing but the tray icon would be left on the screen.
        view->show();
        // Rethrown for the caller to report; OpenRequested catches the Exception type and shows
        // its message.
        throw;
    }
    view->show();
}

void TfrmPrincipal::OpenAtStart(const QString &path)
{
    // With hide-on-open unchecked, the main window is shown first; otherwise only the slide view
    // or a message appears.
    if (!chkEscondeFP->isChecked())
        ShowFromTray();
    OpenRequested(path);
}

void TfrmPrincipal::OpenRequested(const QString &path)
{
    const QFileInfo info(path);
    QString problem;
    // Checked in this order: folder, missing, not a picture file, unreadable. A readable,
    // enterable folder becomes the directory list's folder, which refreshes the hidden list and
    // may start a load.
    if (info.isDir()) {
        if (info.isReadable() && info.isExecutable()) {
            ShowFromTray();
            pgcBrowse->setCurrentWidget(tsBrowse);
            DirectoryListBox1->SetDirectory(info.absoluteFilePath());
            return;
        }
        problem = kFolderUnreadable.arg(path);
    } else if (!info.exists()) {
        problem = kPathMissing.arg(path);
    } else if (!info.isFile() || !IsImageFile(info.fileName())) {
        problem = kPathNoPicture.arg(path);
    } else if (!info.isReadable()) {
        problem = kPathUnreadable.arg(path);
    } else {
        // The slide view lists the picture's folder itself; the picture is
        // found in that list by name, as a thumbnail's position would be.
        try {
            // A list with no parent, freed when the block ends; with the picture mask set, the
            // index counts only entries the mask keeps.
            auto probe = std::make_unique<TFileListBox>(nullptr);
            probe->SetMask(Picture::FileMask());
            probe->SetDirectory(info.absolutePath());
            const int index = int(probe->Items().indexOf(info.fileName()));
            // A name the masked list does not hold is reported as unreadable.
            if (index < 0)
                throw Exception(kPathUnreadable.arg(path));
            OpenSlideView(info.absolutePath(), index);
            return;
        } catch (const Exception &e) {
            // Errors thrown by GoToImg in OpenSlideView land here as well.
            problem = e.Message();
        }
        // A slide view that could not show the picture goes; nothing of it
        // stays on the screen.
        frmSlideView.Free();
    }
    // Every failure ends here: the window comes back from the tray with the problem shown.
    ShowFromTray();
    ShowMessage(problem);
}

// ---------------------------------------------------------------------------
// Settings

void TfrmPrincipal::LoadIni()
{
    ReadPlacement(*FIniFile);

    chkAllFolders->setChecked(FIniFile->ReadBool(kOptions, QStringLiteral("AllFolders"), false));
    chkEscondeFP->setChecked(FIniFile->ReadBool(kOptions, QStringLiteral("HideFP"), true));
    chkLoadOnNavigate->setChecked(FIniFile->ReadBool(kOptions, QStringLiteral("LoadOnNavigate"), true));
    // Clamped to the item count, so a bad stored number cannot select an item that does not exist.
    rgOrdem->SetItemIndex(ClampItemIndex(FIniFile->ReadInteger(kOptions, QStringLiteral("Ordem"), 0),
                                         rgOrdem->ItemCount()));
    rgPrioridade->SetItemIndex(ClampItemIndex(FIniFile->ReadInteger(kOptions, QStringLiteral("Prioridade"), 0),
                                              rgPrioridade->ItemCount()));
}

void TfrmPrincipal::SaveIni()
{
    // The keys go to disk in one write of the file: a close that hides the
    // window into the notification area must not keep the interface waiting
    // on a dozen.
    FIniFile->BeginUpdate();
    try {
        WritePlacement(*FIniFile);

        FIniFile->WriteBool(kOptions, QStringLiteral("AllFolders"), chkAllFolders->isChecked());
        FIniFile->WriteBool(kOptions, QStringLiteral("HideFP"), chkEscondeFP->isChecked());
        FIniFile->WriteBool(kOptions, QStringLiteral("LoadOnNavigate"), chkLoadOnNavigate->isChecked());
        FIniFile->WriteInteger(kOptions, QStringLiteral("Ordem"), rgOrdem->ItemIndex());
        FIniFile->WriteInteger(kOptions, QStringLiteral("Prioridade"), rgPrioridade->ItemIndex());
    } catch (...) {
        // EndUpdate is called on both roads, so a failure midway still ends the update before the
        // exception goes on.
        FIniFile->EndUpdate();
        throw;
    }
    FIniFile->EndUpdate();
}
