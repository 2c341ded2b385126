// The slide view's stepping through a folder: the list of its pictures, the
// index of the one shown, the four stepping actions (first, previous, next,
// last) and GoToImg with what each does at the ends of the list and with
// files that cannot be shown, and the decodes asked of TSlidePictures (the
// picture shown, its neighbours ahead, and again after a resize).
//
// A plain class: it speaks to the window through TSlideNavigatorView. The
// buttons, the menu, the keys, the hot keys and the slide show all come here
// through the window's handlers.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <Qt>

class TSlidePictures;

// What a key does in the slide view: Right, Down, Page Down and Space the
// next picture; Left, Up, Page Up and Backspace the previous; Home and End
// the first and the last; Escape closes the window. Only without modifiers
// (Ctrl+Shift with the arrows, Home and End are the global hot keys).
enum class TSlideKeyAction { None, First, Prior, Next, Last, Close };
TSlideKeyAction SlideKeyAction(int key, Qt::KeyboardModifiers modifiers);
// The wheel over the picture, one picture a notch (120 eighths of a
// degree): the turn so far plus delta, in whole notches (towards the user,
// negative, is the next picture) and what is left short of a notch.
struct TWheelSteps
{
    int notches;
    int rest;
};
TWheelSteps WheelSteps(int rest, int delta);

// What the navigator reads from and writes to the window.
class TSlideNavigatorView
{
public:
    // Entry i is the selected one; its full path goes into the path field.
    virtual void SelectEntry(int i, const QString &path) = 0;
    // The path field's text: the show step loads the file it names.
    virtual QString PathText() const = 0;
    // The size to decode the picture at (the picture control's, in device
    // pixels, with the layout worked out).
    virtual QSize PictureBound() = 0;
    // A new picture shown (an animation at path may play in its place). Not
    // sharp: a stand-in (the grid's thumbnail enlarged) until the picture is
    // decoded.
    virtual void ShowPicture(const QImage &image, const QString &path, bool sharp) = 0;
    // What stands for the picture at path while it is decoded (none: the
    // picture is waited for), and how long a decode under way may take
    // before the stand-in is shown instead.
    virtual QImage PlaceholderFor(const QString &path) = 0;
    virtual int PatienceMs() const = 0;
    // The picture under a stand-in could not be decoded after all: the one
    // shown before the stand-in comes back, and text goes to the error
    // report when the step that showed it reports errors.
    virtual void PlaceholderFailed(const QString &error, bool report) = 0;
    // The picture shown, decoded again at the size it is shown now.
    virtual void ShowSharper(const QImage &image) = 0;
    virtual void SetCountText(const QString &text) = 0;

protected:
    ~TSlideNavigatorView() = default;
};

class TSlideNavigator
{
public:
    TSlideNavigator(TSlideNavigatorView &view, TSlidePictures &pictures);

    // The folder's pictures in viewing order (names without the folder). The
    // index goes to -1: nothing shown yet.
    void SetFiles(const QString &folder, const QStringList &names);
    const QStringList &Files() const { return FNames; }
    int Count() const { return int(FNames.size()); }
    int ImgIndex() const { return FImgIndex; }
    // The full path of entry i.
    QString PathOf(int i) const;

    // Picture aIndex. Outside the list it raises EListError "List index out
    // of bounds (aIndex)", keeping the bad index and changing nothing on
    // screen; a file that cannot be decoded raises the decoder's error after
    // the path has moved (the counter is not rewritten).
    void GoToImg(int aIndex);
    // One on. At the end nothing is shown again (an empty list stays at -1).
    // A picture that cannot be decoded is passed over silently: path and
    // counter move, the picture shown stays. True when the index moved.
    bool Next();
    // One back; at the first nothing is shown again. Errors as GoToImg.
    void Prior();
    // The first and the last: shown again even when already there. An empty
    // list leaves the index at 0. Errors as GoToImg.
    void First();
    void Last();

    // The picture control's size changed and has rested: the picture shown
    // and its neighbours are decoded again at it.
    void PictureResized(QSize bound);
    // A decode asked for ahead has finished.
    void PictureDecoded(const QString &path, QSize bound);

    QString ShownPath() const { return FShownPath; }
    QSize ShownBound() const { return FShownBound; }

private:
    void ShowStep(int i);
    void SelectEntry(int i);
    void LoadShownFile();
    void ShowCount();
    void KeepNeighbours();

    TSlideNavigatorView &FView;
    // A stand-in is shown for FShownPath; a failure to decode it is then
    // reported late, unless it came by the next-image action.
    bool FPlaceholderShown = false;
    bool FReportLateFailure = false;
    bool FQuietStep = false;
    TSlidePictures &FPictures;
    QString FFolder; // ends in '/' unless empty
    QStringList FNames;
    int FImgIndex = 0;
    int FSelected = -1;
    // The picture shown and the size it was decoded at.
    QString FShownPath;
    QSize FShownBound;
};
