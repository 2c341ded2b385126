// The drives the user can browse: the mounted file systems of local disks,
// network shares and optical media, read from the kernel's mount table, and
// the folder paths they are compared by.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One drive: a mounted file system the user can browse.
struct TDriveInfo {
    QString RootPath; // mount point, cleaned, no trailing "/" except "/" itself
    QString Device;   // mount source as the table gives it ("/dev/sda1", "host:/export")
    QString FsType;   // "ext4", "nfs4", "fuse.sshfs"...
};

enum class TDriveKind { dkNone, dkFixed, dkNetwork, dkOptical };

// The kind of a file-system type; dkNone for pseudo and virtual file systems
// (proc, tmpfs, overlay...), which are no drives.
TDriveKind DriveKindOf(const QString &fsType);

// The drives in the text of /proc/self/mountinfo, sorted by mount point.
// Kept: file systems of a drive kind whose mount point is a folder; a mount
// point mounted more than once counts once, as its last (topmost) mount.
// "/" is always there, whatever its file system, since every folder lives
// below it. Lines that do not parse are skipped.
QList<TDriveInfo> ParseMountInfo(const QByteArray &mountinfo);

// The drive a folder is on: the root path of the drive with the longest mount
// point containing the folder, "/" when none does. Compares paths as given.
QString DriveRootOf(const QList<TDriveInfo> &drives, const QString &folder);

// True when folder is root or lies below it (by path, not by the disk).
bool FolderIsBelow(const QString &folder, const QString &root);

// The form folder paths are kept and compared in: absolute, cleaned of "."
// and "..", no trailing "/" except for "/" itself. Symbolic links are not
// resolved: the path stays the one the user walked. Empty stays empty.
QString CleanFolderPath(const QString &path);
