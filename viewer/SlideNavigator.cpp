#include "viewer/SlideNavigator.h"

#include "platform/core/Exceptions.h"
#include "viewer/SlidePictures.h"

#include <QFileInfo>

#include <utility>

TSlideNavigator::TSlideNavigator(TSlideNavigatorView &view, TSlidePictures &pictures)
    : FView(view), FPictures(pictures)
{
}

void TSlideNavigator::SetFiles(const QString &folder, const QStringList &names)
{
    FFolder = folder;
    if (!FFolder.isEmpty() && !FFolder.endsWith(QLatin1Char('/')))
        FFolder += QLatin1Char('/');
    FNames = names;
    FSelected = -1;
    FImgIndex = -1;
}

QString TSlideNavigator::PathOf(int i) const
{
    return FFolder + FNames.at(i);
}

void TSlideNavigator::GoToImg(int aIndex)
{
    FImgIndex = aIndex;
    ShowStep(aIndex);
}

bool TSlideNavigator::Next()
{
    ++FImgIndex;
    if (FImgIndex > Count() - 1) {
        FImgIndex = Count() - 1;
        return false;
    }
    SelectEntry(FImgIndex);
    FQuietStep = true;
    try {
        LoadShownFile();
    } catch (...) {
        // The next-image action goes on past a picture that cannot be shown.
    }
    FQuietStep = false;
    ShowCount();
    return true;
}

void TSlideNavigator::Prior()
{
    --FImgIndex;
    if (FImgIndex < 0) {
        FImgIndex = 0;
        return;
    }
    ShowStep(FImgIndex);
}

void TSlideNavigator::First()
{
    FImgIndex = 0;
    if (Count() == 0)
        return;
    ShowStep(FImgIndex);
}

void TSlideNavigator::Last()
{
    FImgIndex = Count() - 1;
    if (FImgIndex < 0) {
        FImgIndex = 0;
        return;
    }
    ShowStep(FImgIndex);
}

// Select the entry and write its path; load the file the path field names;
// write the counter. A failure on the way leaves the counter as it was.
void TSlideNavigator::ShowStep(int i)
{
    SelectEntry(i);
    LoadShownFile();
    ShowCount();
}

void TSlideNavigator::SelectEntry(int i)
{
    if (i < 0 || i >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    FSelected = i;
    FView.SelectEntry(i, PathOf(i));
}

// The file the path field names, when one exists there (links followed);
// otherwise the picture shown stays. It replaces the picture shown only
// when it decodes, at the size it is shown; its neighbours are decoded ahead.
void TSlideNavigator::LoadShownFile()
{
    const QString path = FView.PathText();
    if (!QFileInfo::exists(path))
        return;
    const QSize bound = FView.PictureBound();
    const TSlidePictures::TShown shown = FPictures.Show(path, bound, FView.PlaceholderFor(path), FView.PatienceMs());
    FView.ShowPicture(shown.image, path, shown.sharp);
    FPlaceholderShown = !shown.sharp;
    FReportLateFailure = !FQuietStep;
    FShownPath = path;
    FShownBound = bound;
    KeepNeighbours();
}

void TSlideNavigator::ShowCount()
{
    FView.SetCountText(QStringLiteral("%1 de %2").arg(FImgIndex + 1).arg(Count()));
}

// The picture shown, then the next, the previous and the two after the next
// entries, decoded ahead. Two ahead of the next keep both decoding threads
// busy while the user steps on as fast as pictures come: with one, the
// thread that finished first waited for the step that asks for more.
void TSlideNavigator::KeepNeighbours()
{
    QStringList wanted{FShownPath};
    for (const int i : {FSelected + 1, FSelected - 1, FSelected + 2, FSelected + 3})
        if (i >= 0 && i < Count())
            wanted << PathOf(i);
    FPictures.Keep(wanted, FShownBound);
}

// A resize shows the picture scaled at once (the control repaints); once the
// size has rested the picture is decoded again at it, in the background.
void TSlideNavigator::PictureResized(QSize bound)
{
    if (FShownPath.isEmpty() || bound == FShownBound)
        return;
    FShownBound = bound;
    KeepNeighbours();
    PictureDecoded(FShownPath, FShownBound);
}

void TSlideNavigator::PictureDecoded(const QString &path, QSize bound)
{
    if (path != FShownPath || bound != FShownBound)
        return;
    const QImage image = FPictures.Ready(path, bound);
    QString error;
    if (!image.isNull()) {
        if (std::exchange(FPlaceholderShown, false))
            FView.ShowPicture(image, path, true);
        else
            FView.ShowSharper(image);
    } else if (FPlaceholderShown && FPictures.Failed(path, bound, &error)) {
        FPlaceholderShown = false;
        FView.PlaceholderFailed(error, FReportLateFailure);
    }
}

TSlideKeyAction SlideKeyAction(int key, Qt::KeyboardModifiers modifiers)
{
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier)
        return TSlideKeyAction::None;
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        return TSlideKeyAction::Next;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Backspace:
        return TSlideKeyAction::Prior;
    case Qt::Key_Home:
        return TSlideKeyAction::First;
    case Qt::Key_End:
        return TSlideKeyAction::Last;
    case Qt::Key_Escape:
        return TSlideKeyAction::Close;
    default:
        return TSlideKeyAction::None;
    }
}

TWheelSteps WheelSteps(int rest, int delta)
{
    constexpr int kNotch = 120;
    const int total = rest + delta;
    // Towards the user (negative) is forwards: notches counts pictures on.
    const int notches = -(total / kNotch);
    return {notches, total % kNotch};
}
