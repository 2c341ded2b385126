/*
 * Implements a folder browser from three parts: a list of matching file names with one selection,
 * a drive combo filled from the mount table, and a folder list showing the chain from the drive's
 * root plus the current folder's subfolders. TDirectoryListBox drives the other two. ChangeTo
 * stores the folder, makes the combo follow it, rebuilds the list, hands the folder to the file
 * list and then emits DirectoryChanged. The combo's DriveChosen comes back through OnDriveChosen.
 * When the shown folder vanishes, RecoverVanished climbs to the nearest ancestor that opens. Both
 * lists order names with SortNames.
 */
#include "platform/controls/FileCtrl.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileMask.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleHints>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// The default table for TDriveCombo; SetDrives clears the path so a given list is not replaced by
// a reread.
const QString kMountInfo = QStringLiteral("/proc/self/mountinfo");

// A folder the lists can stand in: we may list it and reach what is in it.
bool CanOpen(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir()
        && ::access(QFile::encodeName(folder).constData(), R_OK | X_OK) == 0;
}

// "/a/b" gives "/a", and "/a" gives "/" (slash at 0). "/" and a name with no slash also give "/",
// which ends the climb in RecoverVanished.
QString ParentOf(const QString &folder)
{
    const qsizetype slash = folder.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

// Keeps the root from doubling its slash: "/" with "usr" gives "/usr", and "/opt" with "x" gives
// "/opt/x".
QString ChildOf(const QString &folder, const QString &name)
{
    return folder == u"/" ? u'/' + name : folder + u'/' + name;
}

// Draws the folder list as a tree: each item indented by its level, all
// items of one fixed height.
class TFolderItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Moving the left edge makes the style draw the icon, text and selection after the indent.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem indented(option);
        indented.rect.setLeft(option.rect.left() + Indent(index));
        QStyledItemDelegate::paint(painter, indented, index);
    }

    // The height ignores the natural size, so every row has ItemHeight, as setUniformItemSizes
    // expects.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize natural = QStyledItemDelegate::sizeHint(option, index);
        return QSize(natural.width() + Indent(index), TDirectoryListBox::ItemHeight);
    }

private:
    // Level 2 indents by 2 * LevelIndent pixels; an item without a level reads 0 and is not
    // indented.
    static int Indent(const QModelIndex &index)
    {
        return index.data(TDirectoryListBox::LevelRole).toInt() * TDirectoryListBox::LevelIndent;
    }
};

} // namespace

// Sorts in place. Names whose keys compare equal fall back to code-point order, so the result is
// total. In the C locale "a.txt" and "A.txt" fold to the same key, and "A.txt" comes first because
// 'A' < 'a'.
void SortNames(QStringList &names)
{
    QCollator collator; // the user's locale
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The C locale's keys are the bare code points, whatever the case
    // setting: fold the case into the names' keys there.
    const bool plain = collator.locale().language() == QLocale::C;
    // One key per name: folders of tens of thousands of files sort in a blink.
    struct TKeyed {
        QCollatorSortKey Key;
        QString Name;
    };
    std::vector<TKeyed> keyed;
    keyed.reserve(size_t(names.size()));
    for (const QString &name : std::as_const(names))
        keyed.push_back({collator.sortKey(plain ? name.toCaseFolded() : name), name});
    // std::sort is not stable; the tie-break is what makes equal-key names come out in the same
    // order every time.
    std::sort(keyed.begin(), keyed.end(), [](const TKeyed &a, const TKeyed &b) {
        const int order = a.Key.compare(b.Key);
        return order != 0 ? order < 0 : a.Name < b.Name;
    });
    // keyed holds exactly one entry per name, in sorted order, so index i is valid in both.
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = std::move(keyed[size_t(i)].Name);
}

// ---------------------------------------------------------------- TFileListBox

TFileListBox::TFileListBox(QObject *parent) : QObject(parent)
{
}

// An unchanged folder neither rereads nor emits Change, so the selection survives.
void TFileListBox::SetDirectory(const QString &dir)
{
    const QString folder = CleanFolderPath(dir);
    if (folder == FDirectory)
        return;
    FDirectory = folder;
    ReadFolder();
}

// With no folder set, the mask is only stored and takes effect on the next ReadFolder.
void TFileListBox::SetMask(const QString &mask)
{
    if (mask == FMask)
        return;
    FMask = mask;
    if (!FDirectory.isEmpty())
        ReadFolder();
}

// Every read drops the selection and emits Change, even when the names are the same as before.
void TFileListBox::ReadFolder()
{
    // QDir::Files without QDir::System leaves out FIFOs, sockets, devices and
    // broken links; without QDir::Hidden, the names beginning with ".".
    FItems = FDirectory.isEmpty()
        ? QStringList()
        : QDir(FDirectory).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Filtering before SortNames means only the kept names get collation keys.
    FItems.removeIf([this](const QString &name) { return !MatchesMask(name, FMask); });
    SortNames(FItems);
    FItemIndex = -1;
    emit Change();
}

bool TFileListBox::MatchesMask(const QString &name, const QString &mask)
{
    return MatchesFileMask(name, mask);
}

// Out-of-range input clears the selection instead of throwing, unlike Selected and SetSelected.
void TFileListBox::SetItemIndex(int index)
{
    FItemIndex = (index >= 0 && index < Count()) ? index : -1;
}

// With 3 items, index 3 or -1 throws EListError.
void TFileListBox::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

bool TFileListBox::Selected(int index) const
{
    CheckIndex(index);
    return index == FItemIndex;
}

// Only one index is selected at a time; clearing an index that is not selected changes nothing.
void TFileListBox::SetSelected(int index, bool value)
{
    CheckIndex(index);
    if (value)
        FItemIndex = index;
    else if (index == FItemIndex)
        FItemIndex = -1;
}

// The endsWith test keeps the root from giving "//name".
QString TFileListBox::FileName() const
{
    if (FItemIndex < 0)
        return {};
    const QString &name = FItems[FItemIndex];
    return FDirectory.endsWith(u'/') ? FDirectory + name : FDirectory + u'/' + name;
}

// ----------------------------------------------------------------- TDriveCombo

TDriveCombo::TDriveCombo(QWidget *parent) : QComboBox(parent), FMountInfoPath(kMountInfo)
{
    ReadDrives();
    // Row i was added for FDrives[i] in Fill, so the index maps straight to a drive; the bounds
    // check covers any other index.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < FDrives.size())
            emit DriveChosen(FDrives.at(index).RootPath);
    });
}

QList<TDriveInfo> TDriveCombo::ParseMountInfo(const QByteArray &mountinfo)
{
    return ::ParseMountInfo(mountinfo);
}

// Clearing the path makes ReadDrives, and so showPopup, leave this list in place.
void TDriveCombo::SetDrives(const QList<TDriveInfo> &drives)
{
    FMountInfoPath.clear();
    FDrives = drives;
    for (TDriveInfo &drive : FDrives)
        drive.RootPath = CleanFolderPath(drive.RootPath);
    Fill();
}

void TDriveCombo::SetMountInfoPath(const QString &path)
{
    FMountInfoPath = path;
    ReadDrives();
}

// An empty path means the drives came from SetDrives and are kept.
void TDriveCombo::ReadDrives()
{
    if (FMountInfoPath.isEmpty())
        return;
    QFile file(FMountInfoPath);
    // An unreadable table still gives "/".
    FDrives = ::ParseMountInfo(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    Fill();
}

// One row per drive in FDrives order, with the root path as both text and data. The tooltip joins
// device and filesystem type; trimmed() drops the space when one is empty, and with both empty
// there is no tooltip. clear() loses the selection, so it is chosen again from the followed
// folder.
void TDriveCombo::Fill()
{
    clear();
    for (const TDriveInfo &drive : std::as_const(FDrives)) {
        QStyle::StandardPixmap picture = QStyle::SP_DriveHDIcon;
        switch (DriveKindOf(drive.FsType)) {
        case TDriveKind::dkNetwork: picture = QStyle::SP_DriveNetIcon; break;
        case TDriveKind::dkOptical: picture = QStyle::SP_DriveCDIcon; break;
        default: break;
        }
        addItem(style()->standardIcon(picture), drive.RootPath, drive.RootPath);
        const QString details = QStringList{drive.Device, drive.FsType}.join(u' ').trimmed();
        if (!details.isEmpty())
            setItemData(count() - 1, details, Qt::ToolTipRole);
    }
    SelectDriveOfFolder();
}

void TDriveCombo::SelectDriveOfFolder()
{
    if (!FFolder.isEmpty())
        setCurrentIndex(findData(DriveOf(FFolder))); // -1 when that drive is not listed
}

QString TDriveCombo::Drive() const
{
    return currentData().toString();
}

QString TDriveCombo::DriveOf(const QString &folder) const
{
    return DriveRootOf(FDrives, CleanFolderPath(folder));
}

// Remembers, per drive root, the last folder shown there, so that choosing the drive again returns
// to it through FolderToOpen.
void TDriveCombo::FollowDirectory(const QString &folder)
{
    FFolder = CleanFolderPath(folder);
    if (!FFolder.isEmpty())
        FLastFolder.insert(DriveOf(FFolder), FFolder);
    SelectDriveOfFolder();
}

// Falls back to the root when nothing is remembered or the remembered path is no longer a folder.
QString TDriveCombo::FolderToOpen(const QString &rootPath) const
{
    const QString root = CleanFolderPath(rootPath);
    const QString last = FLastFolder.value(root);
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : root;
}

// Rereading on each popup lets drives mounted since the last read appear.
void TDriveCombo::showPopup()
{
    ReadDrives();
    QComboBox::showPopup();
}

// ----------------------------------------------------------- TDirectoryListBox

TDirectoryListBox::TDirectoryListBox(QWidget *parent) : QListWidget(parent)
{
    // The delegate is parented to the list, so it is deleted with it.
    setItemDelegate(new TFolderItemDelegate(this));
    setUniformItemSizes(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideRight);
    // FDirectory is still empty here, so if the current directory cannot be opened,
    // RecoverVanished returns at once and the list stays empty.
    SetDirectory(QDir::currentPath());
}

QString TDirectoryListBox::ItemPath(const QListWidgetItem *item)
{
    return item ? item->data(PathRole).toString() : QString();
}

// A folder that cannot be opened leaves the current one in place, unless the current one has
// vanished; then the climb runs.
void TDirectoryListBox::SetDirectory(const QString &dir)
{
    const QString folder = CleanFolderPath(dir);
    if (folder == FDirectory)
        return;
    if (!TryOpen(folder))
        RecoverVanished();
}

// Refreshes the shown folder in place, or moves up if it has gone.
void TDirectoryListBox::Update()
{
    if (FDirectory.isEmpty())
        return;
    if (QFileInfo(FDirectory).isDir())
        Rebuild();
    else
        RecoverVanished();
}

// Pushes the current folder at once, so the file list matches it without waiting for a change.
void TDirectoryListBox::SetFileList(TFileListBox *fileList)
{
    FFileList = fileList;
    if (FFileList && !FDirectory.isEmpty())
        FFileList->SetDirectory(FDirectory);
}

// Disconnecting the old combo keeps DriveChosen from being handled twice. The rebuild is needed
// because the chain's root comes from the combo's DriveOf.
void TDirectoryListBox::SetDriveCombo(TDriveCombo *combo)
{
    if (FDriveCombo)
        disconnect(FDriveCombo, nullptr, this, nullptr);
    FDriveCombo = combo;
    if (FDriveCombo) {
        connect(FDriveCombo, &TDriveCombo::DriveChosen, this, &TDirectoryListBox::OnDriveChosen);
        if (!FDirectory.isEmpty())
            FDriveCombo->FollowDirectory(FDirectory);
    }
    Rebuild(); // the chain starts at the drive's root
}

// The current folder counts as opened without a rebuild or any signals.
bool TDirectoryListBox::TryOpen(const QString &folder)
{
    if (folder == FDirectory)
        return true;
    if (!CanOpen(folder))
        return false;
    ChangeTo(folder);
    return true;
}

// The combo must follow before Rebuild, which asks it for the drive root. The signal goes last, so
// listeners see the list, the combo and the file list already updated.
void TDirectoryListBox::ChangeTo(const QString &folder)
{
    FDirectory = folder;
    if (FDriveCombo)
        FDriveCombo->FollowDirectory(folder);
    Rebuild();
    if (FFileList)
        FFileList->SetDirectory(folder);
    emit DirectoryChanged(folder);
}

// If "/a/b/c" is gone, it tries "/a/b", then "/a", then "/". If none opens, the vanished path and
// the old list stay.
void TDirectoryListBox::RecoverVanished()
{
    if (FDirectory.isEmpty() || QFileInfo(FDirectory).isDir())
        return;
    for (QString folder = ParentOf(FDirectory);; folder = ParentOf(folder)) {
        if (CanOpen(folder)) {
            ChangeTo(folder);
            return;
        }
        if (folder == u"/")
            return;
    }
}

// An item without a path does nothing.
void TDirectoryListBox::OpenItem(QListWidgetItem *item)
{
    const QString folder = ItemPath(item);
    if (folder.isEmpty() || TryOpen(folder))
        return;
    if (QFileInfo(folder).isDir())
        RecoverVanished(); // unreadable: stay, unless our own folder has gone
    else
        Update(); // gone since the list was built: show what is there now
}

// Tries the folder remembered for the drive, then the drive's root, then recovery of the current
// folder.
void TDirectoryListBox::OnDriveChosen(const QString &rootPath)
{
    if (!FDriveCombo)
        return;
    const QString folder = FDriveCombo->FolderToOpen(rootPath);
    if (!TryOpen(folder) && !TryOpen(CleanFolderPath(rootPath)))
        RecoverVanished();
    // A drive we could not enter: show the drive we are still on.
    FDriveCombo->FollowDirectory(FDirectory);
}

// With root "/mnt/data" and folder "/mnt/data/music/live", the chain is "/mnt/data" (level 0),
// "music" (level 1) and "live" (level 2); the subfolders of "live" go at level 3.
void TDirectoryListBox::Rebuild()
{
    clear();
    if (FDirectory.isEmpty())
        return;

    // The chain from the drive's root down: (path, shown text).
    const QString root = FDriveCombo ? FDriveCombo->DriveOf(FDirectory) : QStringLiteral("/");
    QList<std::pair<QString, QString>> chain{{root, root}};
    // The leading slash left after cutting off the root, as in "/music/live", makes an empty part
    // that SkipEmptyParts drops; under root "/" the rest has no leading slash.
    for (const QString &name : FDirectory.mid(root.size()).split(u'/', Qt::SkipEmptyParts))
        chain.append({ChildOf(chain.last().first, name), name});

    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const auto add = [this](const QIcon &icon, const QString &text, const QString &path, int level) {
        auto *item = new QListWidgetItem(icon, text, this);
        item->setData(PathRole, path);
        item->setData(LevelRole, level);
        item->setToolTip(path);
        return item;
    };

    QListWidgetItem *current = nullptr;
    for (qsizetype level = 0; level < chain.size(); ++level)
        current = add(open, chain.at(level).second, chain.at(level).first, int(level));
    // Without QDir::Hidden, subfolders whose names start with "." are left out; the folder itself,
    // the last item of the chain, becomes current.
    QStringList names = QDir(FDirectory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    SortNames(names);
    for (const QString &name : std::as_const(names))
        add(closed, name, ChildOf(FDirectory, name), int(chain.size()));

    setCurrentItem(current);
    scrollToItem(current);
}

// A click opens the item it was pressed and released on.
void TDirectoryListBox::mousePressEvent(QMouseEvent *event)
{
    // A new press cancels any pending first-click state for mouseDoubleClickEvent.
    FLastReleaseOpened = false;
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        FPressedPath = ItemPath(itemAt(event->position().toPoint()));
}

void TDirectoryListBox::mouseReleaseEvent(QMouseEvent *event)
{
    QListWidget::mouseReleaseEvent(event);
    FLastReleaseOpened = false;
    if (event->button() != Qt::LeftButton)
        return;
    // Taking the path clears it, so a press opens at most one item on its release.
    const QString pressed = std::exchange(FPressedPath, QString());
    QListWidgetItem *item = itemAt(event->position().toPoint());
    if (pressed.isEmpty() || ItemPath(item) != pressed)
        return;
    const QString before = FDirectory;
    OpenItem(item);
    // Records whether this click really changed the folder, and when, for the double click that
    // may follow.
    FLastReleaseOpened = FDirectory != before;
    FLastReleaseTime = event->timestamp();
}

// Widgets get press, release, double click, release. When the first click
// opened a folder, the list under the pointer is a new one: the double click
// is done. Otherwise it opens the item under the pointer.
void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    FPressedPath.clear(); // the closing release opens nothing
    // The first click counts only if its release came within the desktop's double-click interval
    // of this event.
    const bool firstClickOpened = FLastReleaseOpened
        && event->timestamp() - FLastReleaseTime <= quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    FLastReleaseOpened = false;
    event->accept();
    if (firstClickOpened)
        return;
    if (QListWidgetItem *item = itemAt(event->position().toPoint())) {
        setCurrentItem(item);
        OpenItem(item);
    }
}

void TDirectoryListBox::keyPressEvent(QKeyEvent *event)
{
    // Return or Enter opens the current item unless Ctrl, Alt or Meta is held; those combinations
    // and every other key go to QListWidget.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->accept();
        if (QListWidgetItem *item = currentItem())
            OpenItem(item);
        return;
    }
    QListWidget::keyPressEvent(event);
}
