// The main window: drive and folder navigation on the left, the options, the
// thumbnails and the about text on the right, and the notification-area icon
// whose menu is the only way to end the program. Its settings live in
// "RizavOdorIZU.ini" beside the executable: placement under [Position],
// options under [Options].
#pragma once

#include "browser/ThumbnailLoader.h"
#include "platform/controls/BrowseFolder.h"
#include "platform/forms/Forms.h"
#include "platform/core/IniFile.h"
#include "viewer/ufrmSlideView.h"

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QWidget;
class TAdvProgressBar;
class TDirectoryListBox;
class TDriveCombo;
class TFileListBox;
class TJvImage;
class TJvTrayIcon;
class TLinkLabel;
class TRadioGroup;
class TThumbnailList;
class TTrackBar;

class TfrmPrincipal : public TForm, public ISlideViewHost, private TThumbnailView
{
    Q_OBJECT

public:
    TfrmPrincipal();
    ~TfrmPrincipal() override;

    bool iFechar() const override { return FFechar; }
    void SetiFechar(bool value) { FFechar = value; }
    // Shows the window when it is hidden (the slide view's close does).
    void ShowIfHidden() override;

    TWhatDoing WhatDoing() const { return FLoader->WhatDoing(); }
    // The thumbnail loader; tests drive it step by step through its Pump.
    TThumbnailLoader &Loader() { return *FLoader; }

    // Controls, in the order of the layout.
    QComboBox *cbb1 = nullptr;
    QSplitter *jvSpliter1 = nullptr;
    QFrame *pnlFolder = nullptr;
    TDriveCombo *jvDriveCombo2 = nullptr;
    TDirectoryListBox *DirectoryListBox1 = nullptr;
    TFileListBox *lstFileListBoxOcult = nullptr;
    QFrame *pnl3 = nullptr;
    TLinkLabel *lblAdd = nullptr;
    TLinkLabel *lblEdit = nullptr;
    QTabWidget *pgcBrowse = nullptr;
    QWidget *tsBrowseOpc = nullptr;
    QFrame *pnl1 = nullptr;
    QLabel *lbl1 = nullptr;
    QLineEdit *edtAlias = nullptr;
    QLabel *lbl2 = nullptr;
    QPlainTextEdit *mmoInfo = nullptr;
    QTabWidget *pgc1 = nullptr;
    QWidget *tsOptions = nullptr;
    TRadioGroup *rgOrdem = nullptr;
    TRadioGroup *rgPrioridade = nullptr;
    QCheckBox *chkEscondeFP = nullptr;
    QCheckBox *chkAllFolders = nullptr;
    QCheckBox *chkLoadOnNavigate = nullptr;
    QWidget *tsConfig = nullptr;
    QWidget *tsInfo = nullptr;
    QPushButton *btnSobreUPD = nullptr;
    QPlainTextEdit *mmoSobre = nullptr;
    QLabel *lblVer = nullptr;
    QLabel *lblVersion = nullptr;
    QWidget *tsBrowse = nullptr;
    QFrame *pnl4 = nullptr;
    TAdvProgressBar *advProgressBarBrowse = nullptr;
    TJvImage *imgImgPlay = nullptr;
    TJvImage *imgImgPause = nullptr;
    TJvImage *imgStop = nullptr;
    QLabel *lblWD = nullptr;
    QLabel *lbl3 = nullptr;
    QLabel *lblPastaAtual = nullptr;
    QLabel *lbl4 = nullptr;
    QLabel *lblqtd = nullptr;
    QLabel *lbl5 = nullptr;
    QLabel *lblArquivos = nullptr;
    TTrackBar *cxTrackBar1 = nullptr;
    QFrame *pnlLoadManual = nullptr;
    QPushButton *btnLoad = nullptr;
    TThumbnailList *thumblst1 = nullptr;
    QWidget *tsLista = nullptr;
    TJvBrowseForFolderDialog jvBrowseFolder1;
    TJvTrayIcon *jvTrayIco1 = nullptr;
    QMenu *PopMenu1 = nullptr;
    QAction *Mostrar1 = nullptr;
    QAction *N1 = nullptr;
    QAction *Fechar1 = nullptr;

    // Event handlers; the sender comes first, as every trigger passes it.
    void Fechar1Click(QObject *Sender);
    // After an update: the exit road of "Fechar" (settings written), then
    // exe is started in place of this program.
    void RestartInto(const QString &exe);
    void Mostrar1Click(QObject *Sender);
    void jvTrayIco1DblClick(QObject *Sender);
    void lblAddClick(QObject *Sender);
    void lblEditClick(QObject *Sender);
    void btnSobreUPDClick(QObject *Sender);
    void chkLoadOnNavigateClick(QObject *Sender);
    void cxTrackBar1PropertiesChange(QObject *Sender);
    void lstFileListBoxOcultChange(QObject *Sender);
    void btnLoadClick(QObject *Sender);
    void imgImgPlayClick(QObject *Sender);
    void imgImgPauseClick(QObject *Sender);
    void imgStopClick(QObject *Sender);
    void thumblst1DblClick(QObject *Sender);

    // What comes from outside: the command line, or another copy of the
    // program started while this one runs. A picture opens in the slide view
    // as a double click on its thumbnail would; a folder opens in the main
    // window; anything else brings the main window forward with a message.
    void OpenRequested(const QString &path);
    // The same for the command line at start: the main window shows first
    // unless the slide view is to hide it.
    void OpenAtStart(const QString &path);
    // Another copy was started: the window comes out of the notification
    // area, raised and active.
    void ShowRequested() { ShowFromTray(); }

protected:
    void FormCreate();
    void FormClose(TCloseAction &Action) override;

private:
    void BuildControls();
    void BuildFolderPanel();
    void BuildOptionsPage();
    void BuildBrowsePage();
    void BuildTray();
    void ShowFromTray();
    void CloseSlideView();
    // A new slide view on folder at entry index, replacing the one there is.
    void OpenSlideView(const QString &folder, int index);
    void LoadThumbnails();
    void LoadIni();
    void SaveIni();

    // What the thumbnail loader reads and shows.
    QString CurrentFolder() const override;
    QStringList FolderEntries() const override;
    int Priority() const override;
    TThumbnailList &List() override;
    void ShowLoadedFolder(const QString &folder) override;
    void ShowWhatDoing(const QString &text) override;
    void ShowCount(int count) override;
    void SetProgressRange(int min, int max) override;
    void SetProgress(int position) override;
    void SetFolderPanelEnabled(bool enabled) override;

    bool FFechar = false;
    QString FRestartExe; // set by RestartInto
    // Loads nothing until FormCreate sets wdNone.
    std::unique_ptr<TThumbnailLoader> FLoader = std::make_unique<TThumbnailLoader>(static_cast<TThumbnailView &>(*this));
    QString FIniName;
    std::unique_ptr<TIniFile> FIniFile;
};

// The main window, alive from start-up until the process ends.
extern TfrmPrincipal *frmPrincipal;
