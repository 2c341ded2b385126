// The slide view: one picture of a folder at a time, scaled to fit, with its
// full path above it, a counter "n de N" below it and a strip of controls
// that steps through the folder and plays it as a slide show. Its placement
// lives in "SlideView.ini" beside the executable, under [Position].
//
// There is at most one, frmSlideView, without owner; the main window creates
// it for every double click on a thumbnail and frees the previous one.
// Closing only hides it.
#pragma once

#include "platform/core/IniFile.h"
#include "platform/forms/Forms.h"
#include "platform/forms/WindowRef.h"
#include "viewer/DisplayModes.h"
#include "viewer/SlideNavigator.h"
#include "viewer/SlidePlayer.h"

#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class CXImgView;
class QAction;
class QCheckBox;
class QFrame;
class QKeyEvent;
class QWheelEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QWidget;
class TFileListBox;
class TGradientHeaderPanel;
class TJvBalloonHint;
class TJvImage;
class TJvSpinEdit;
class TSlidePictures;
class TTimer;
class TTrackBar;


// What the slide view needs of the main window: whether the program is
// ending, and showing it again when it is hidden. The main window passes
// itself when it creates the slide view.
class ISlideViewHost
{
public:
    virtual bool iFechar() const = 0;
    virtual void ShowIfHidden() = 0;

protected:
    ~ISlideViewHost() = default;
};

class TfrmSlideView : public TForm
{
    Q_OBJECT

public:
    // A window of its own, without owner; runs FormCreate. host (may be
    // null) is the main window it shows again when it closes.
    explicit TfrmSlideView(ISlideViewHost *host = nullptr);
    // Runs FormDestroy.
    ~TfrmSlideView() override;

    // The folder shown. Writing it reads the folder's pictures, once, and
    // moves to the first.
    QString iFolder() const { return FFolder; }
    void SetiFolder(const QString &value);
    // The text after "Slide View - " in the title.
    QString iCaption() const { return FCaption; }
    void SetiCaption(const QString &value);
    // Held behind all other windows.
    bool iOnBottom() const { return FModes->OnBottom(); }
    void SetiOnBottom(bool value) { FModes->SetOnBottom(value); }

    // Shows picture aIndex (from 0) of the list; the caller passes an index
    // inside it. Outside it raises "List index out of bounds (aIndex)".
    void GoToImg(int aIndex);

    // What stands for a picture not decoded yet (the grid's thumbnail of the
    // file, enlarged), so the window never shows an empty frame; none: the
    // picture is waited for.
    void SetPlaceholderSource(std::function<QImage(const QString &path)> source) { FPlaceholderFor = std::move(source); }

    int ImgIndex() const { return FNavigator->ImgIndex(); }
    TSlidePlay SlidePlayStatus() const { return FPlayer->FSlidePlayStatus; }
    TModeDisplaySet ModeDisplay() const { return FModes->ModeDisplay(); }
    // The pictures listed, in viewing order.
    QStringList Files() const;
    const TSlidePictures &Pictures() const { return *FPictures; }

    // Closes the window as the close box does, except that an error in its
    // close handler reaches the caller (the program's way out ignores it)
    // instead of the error report.
    void CloseForExit();

    // A global hot key pressed: 1 previous, 2 next, 3 first, 4 last.
    void WMHotKey(int id) override;

    // Controls, top to bottom.
    QFrame *pnltop = nullptr;
    QLabel *img1 = nullptr;
    TGradientHeaderPanel *jvgrdnthdrpnlTitulo = nullptr;
    QPushButton *btnCloseForm = nullptr;
    QLineEdit *edtFileName = nullptr;
    QFrame *pnl3 = nullptr;
    ::CXImgView *CXImgView = nullptr; // the picture
    QLabel *lblStatus = nullptr;
    QTabWidget *pgc1 = nullptr;
    QWidget *tsControls = nullptr;
    QFrame *pnl1 = nullptr;
    TJvSpinEdit *jvSpinEdtPlay = nullptr;
    QCheckBox *chkSeg = nullptr;
    QLabel *lblTimer = nullptr;
    TJvImage *jvImgFirst = nullptr;
    TJvImage *jvImgPrior = nullptr;
    TJvImage *jvImgPlay = nullptr;
    TJvImage *jvImgPause = nullptr;
    TJvImage *jvImgStop = nullptr;
    TJvImage *jvImgNext = nullptr;
    TJvImage *jvImgLast = nullptr;
    QLabel *lblCount = nullptr;
    QWidget *tsOptions = nullptr;
    QPushButton *btnZoom = nullptr;
    TTrackBar *cxTrackBarZoomM = nullptr;
    TTrackBar *cxTrackBarZoomD = nullptr;
    TFileListBox *FileListBoxOcult = nullptr;
    QMenu *PopMenuModos = nullptr;
    QAction *NormaleNormal1 = nullptr;
    QAction *Normalenofundo1 = nullptr;
    QAction *Normalenotopo1 = nullptr;
    QAction *N1 = nullptr;
    QAction *Semcontrolesenormal1 = nullptr;
    QAction *Semcontrolesenofundo1 = nullptr;
    QAction *Semcontrolesenotopo1 = nullptr;
    QAction *N2 = nullptr;
    QAction *Sembordaenormal1 = nullptr;
    QAction *Sembordaenofundo1 = nullptr;
    QAction *Sembordaenotopo1 = nullptr;
    QAction *N3 = nullptr;
    QAction *Play1 = nullptr;
    QAction *Pause1 = nullptr;
    QAction *Stop1 = nullptr;
    TTimer *tmrPlayer = nullptr; // the slide show's tick
    TTimer *Timer1 = nullptr;    // the elapsed clock's tick

    // Event handlers; the sender comes first.
    void jvImgFirstClick(QObject *Sender);
    void jvImgPriorClick(QObject *Sender);
    void jvImgNextClick(QObject *Sender);
    void jvImgLastClick(QObject *Sender);
    void btnZoomClick(QObject *Sender);
    void btnCloseFormClick(QObject *Sender);
    void cxTrackBarZoomMPropertiesChange(QObject *Sender);
    void cxTrackBarZoomDPropertiesChange(QObject *Sender);

    // The slide show (TSlidePlayer does the work).
    void jvImgPlayClick(QObject *Sender);
    void jvImgPauseClick(QObject *Sender);
    void jvImgStopClick(QObject *Sender);
    void Play1Click(QObject *Sender);
    void Pause1Click(QObject *Sender);
    void Stop1Click(QObject *Sender);
    void chkSegClick(QObject *Sender);
    void jvSpinEdtPlayChange(QObject *Sender);
    void tmrPlayerTimer(QObject *Sender);
    void Timer1Timer(QObject *Sender);

    // ---- Display modes: one of three appearances and one of three window
    // orders, from the picture's context menu or its double click.
    void ModeDisplaySet(TModeDisplay aMode, TModeDisplay aFront);
    TJvBalloonHint *jvBallonH1 = nullptr;
    TTimer *TimerNoFundo = nullptr; // holds the window behind
    TTimer *TimerNoTopo = nullptr;  // holds the window on top
    void NormaleNormal1Click(QObject *Sender);
    void Normalenofundo1Click(QObject *Sender);
    void Normalenotopo1Click(QObject *Sender);
    void Semcontrolesenormal1Click(QObject *Sender);
    void Semcontrolesenofundo1Click(QObject *Sender);
    void Semcontrolesenotopo1Click(QObject *Sender);
    void Sembordaenormal1Click(QObject *Sender);
    void Sembordaenofundo1Click(QObject *Sender);
    void Sembordaenotopo1Click(QObject *Sender);
    void CXImgViewDblClick(QObject *Sender);
    void CXImgViewMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void jvgrdnthdrpnlTituloMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                      int Y);
    void TimerNoFundoTimer(QObject *Sender);
    void TimerNoTopoTimer(QObject *Sender);
    // ---- end of display modes

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The stepping keys and Escape, with the slide view active and the path
    // field not being edited (SlideKeyAction).
    void keyPressEvent(QKeyEvent *event) override;
    void FormCreate();
    void FormClose(TCloseAction &Action) override;
    void FormDestroy();

private:
    void BuildControls();
    void BuildControlStrip();
    void BuildOptionsPage();
    void BuildMenu();
    void LoadIni();
    void SaveIni();
    void RegisterHotKeys();
    void UnregisterHotKeys();
    QSize PictureBound();
    // Runs a picture button's click action with the window as sender.
    void ClickAction(TJvImage *button);
    // A key or a wheel notch: the matching button's action, or closing.
    void RunKeyAction(TSlideKeyAction action);
    bool WheelOverPicture(QWheelEvent *event);
    // The keyboard on the picture, unless it is in a control the user works
    // in; the path field never gets it by itself.
    void KeepFocusOffPath();

    // The slide show.
    class TPlayerView;
    void BuildPlayer();
    void SetPlayInterval(int count);
    void StartElapsedClock();
    void StopElapsedClock();

    ISlideViewHost *const FHost;
    QString FFolder;
    QString FCaption;
    QString FIniName;
    std::unique_ptr<TIniFile> FIniFile;
    // The display mode (FModeDisplaySet) and whether the window is held
    // behind (FOnBottom), with what applies them to this window.
    class TModeView;
    std::unique_ptr<TModeView> FModeView;
    std::unique_ptr<TDisplayModes> FModes;
    void BuildModes();
    void ShowControls(const QString &word);
    bool ModeEvent(QObject *watched, QEvent *event);
    // Where a left press on the picture or the title strip was, while the
    // pointer has not gone far enough to move the window.
    std::optional<QPoint> FDragFrom;

    // The slide show: its state (FSlidePlayStatus), the clock's count (FTime)
    // and its two timers.
    std::unique_ptr<TPlayerView> FPlayerView;
    std::unique_ptr<TSlidePlayer> FPlayer;

    // Decoded pictures, and the list, the index and the stepping over them
    // (FImgIndex lives in the navigator).
    std::unique_ptr<TSlidePictures> FPictures;
    class TNavigatorView;
    std::unique_ptr<TNavigatorView> FNavigatorView;
    std::unique_ptr<TSlideNavigator> FNavigator;
    QTimer FRedecodeTimer;
    // What the wheel has turned over the picture short of a whole notch.
    int FWheelRest = 0;
    // A placeholder shown while the picture is decoded, and what it replaced.
    std::function<QImage(const QString &path)> FPlaceholderFor;
    bool FPlaceholderShown = false;
    QImage FBeforePlaceholder;
};

// The slide view, or none.
extern TWindowRef<TfrmSlideView> frmSlideView;

// The slide view's step on the program's way out: a slide view there is is
// closed (it saves its placement; the main window is not shown again) and
// freed, which releases its hot keys. Every failure on the way is ignored.
void CloseSlideViewForExit();
