// The main window's navigation: the drive combo, the folder list drawn as a
// small tree, and the never-shown list of a folder's files that feeds the
// thumbnails. The folder list is the hub: it hands every new current folder
// to its file list and makes the combo show that folder's drive.
//
// Nothing here shows an error: a folder that cannot be read or has gone
// away leaves the lists on a folder that exists (see TDirectoryListBox).
#pragma once

#include "platform/controls/Drives.h"

#include <QComboBox>
#include <QHash>
#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QStringList>

// Sorts names the way the lists show them: by the user's collation order
// without regard to case, ties in plain code-point order so the order is total.
void SortNames(QStringList &names);

// The plain files of a folder that match its mask: names with extension,
// without the folder. One entry at most is selected (ItemIndex).
class TFileListBox : public QObject
{
    Q_OBJECT

public:
    explicit TFileListBox(QObject *parent = nullptr);

    QString Directory() const { return FDirectory; }
    // Reads the folder, then emits Change once. The folder that is already
    // current reads nothing and emits nothing. A folder that cannot be read
    // gives an empty list (and its one Change). No entry is selected after.
    void SetDirectory(const QString &dir);
    // Regular files and links to regular files whose names match the mask;
    // no folders, no hidden names (beginning with "."), no sockets, FIFOs,
    // devices or broken links. Sorted by SortNames.
    const QStringList &Items() const { return FItems; }
    int Count() const { return int(FItems.size()); }

    // Patterns separated by ";" with the wildcards "*" and "?", matched
    // without regard to case ("*.jpg;*.png"). "*.*" (the default) and "*"
    // match every name, also one without a dot. A new mask reads the current
    // folder again, with its Change.
    QString Mask() const { return FMask; }
    void SetMask(const QString &mask);
    static bool MatchesMask(const QString &name, const QString &mask);

    // The selected entry, -1 for none; an index outside the list selects none.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    // Selecting an entry makes it the ItemIndex; unselecting the selected
    // one leaves none. An index outside the list raises EListError "List
    // index out of bounds (<index>)".
    bool Selected(int index) const;
    void SetSelected(int index, bool value);
    // The folder, a separator and the selected entry; empty when none is.
    QString FileName() const;

signals:
    void Change();

private:
    void ReadFolder();
    void CheckIndex(int index) const;

    QString FDirectory;
    QString FMask = QStringLiteral("*.*");
    QStringList FItems;
    int FItemIndex = -1;
};

// The drives to browse. Shows the drive of the linked folder list's folder;
// choosing another drive asks that list to move there.
class TDriveCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit TDriveCombo(QWidget *parent = nullptr);

    // The drives in the text of /proc/self/mountinfo (see Drives.h).
    static QList<TDriveInfo> ParseMountInfo(const QByteArray &mountinfo);

    // Replaces the drives with a fixed list, which opening the list then
    // keeps; SetMountInfoPath goes back to reading a mount table.
    void SetDrives(const QList<TDriveInfo> &drives);
    // The mount table read now and each time the list is opened (so a stick
    // plugged in meanwhile shows up); /proc/self/mountinfo by default.
    void SetMountInfoPath(const QString &path);
    void ReadDrives();
    QList<TDriveInfo> Drives() const { return FDrives; }

    // RootPath of the chosen drive, empty if none.
    QString Drive() const;
    // RootPath of the listed drive that holds the folder ("/" when none does).
    QString DriveOf(const QString &folder) const;

    // Shows the drive of the folder and remembers the folder as the last one
    // visited on that drive. The folder list calls this on every change.
    void FollowDirectory(const QString &folder);
    // Where choosing the drive leads: the last folder visited on it while it
    // is still a folder, else its root.
    QString FolderToOpen(const QString &rootPath) const;

    void showPopup() override;

signals:
    // The user chose a drive (programmatic changes do not emit it).
    void DriveChosen(const QString &rootPath);

private:
    void Fill();
    void SelectDriveOfFolder();

    QList<TDriveInfo> FDrives;
    QString FMountInfoPath;          // empty: the fixed list of SetDrives
    QString FFolder;                 // the folder whose drive is shown
    QHash<QString, QString> FLastFolder; // drive root -> last folder visited on it
};

// The chain of folders from the current drive's root down to the current
// folder, then the current folder's sub-folders. A click (auto-expand), a
// double click or Enter on an item makes its folder current.
//
// Failures, all silent: a folder that cannot be opened (no permission, does
// not exist, not a folder) leaves the list where it was; when the current
// folder itself has vanished, that failed attempt moves the list to the
// nearest ancestor that can be opened. Clicking an item whose folder has
// vanished rebuilds the list in place. Listing never recurses, so a link to
// a parent folder can only be walked one click at a time.
class TDirectoryListBox : public QListWidget
{
    Q_OBJECT

public:
    enum { ItemHeight = 17, LevelIndent = 10 };
    enum ItemRole { PathRole = Qt::UserRole, LevelRole }; // item data

    explicit TDirectoryListBox(QWidget *parent = nullptr);

    QString Directory() const { return FDirectory; }
    // Paths are compared in CleanFolderPath form; the current folder again
    // does nothing at all.
    void SetDirectory(const QString &dir);
    // Reads the current folder again (after changes on the disk).
    void Update();

    // The file list gets every new current folder.
    void SetFileList(TFileListBox *fileList);
    // The combo follows the folder; choosing a drive in it moves the list.
    void SetDriveCombo(TDriveCombo *combo);

    // The folder path of an item.
    static QString ItemPath(const QListWidgetItem *item);

signals:
    void DirectoryChanged(const QString &dir);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool TryOpen(const QString &folder); // true when folder is current afterwards
    void ChangeTo(const QString &folder);
    void RecoverVanished();
    void OpenItem(QListWidgetItem *item);
    void OnDriveChosen(const QString &rootPath);
    void Rebuild();

    QString FDirectory;
    QPointer<TFileListBox> FFileList;
    QPointer<TDriveCombo> FDriveCombo;

    // A double click's first click already opens the item under the
    // pointer; its second half must not open what has taken its place.
    QString FPressedPath;
    bool FLastReleaseOpened = false;
    quint64 FLastReleaseTime = 0;
};
