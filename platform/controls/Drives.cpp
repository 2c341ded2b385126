#include "platform/controls/Drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <string_view>

namespace {

struct TDriveType {
    std::string_view Name;
    TDriveKind Kind;
};

// The file systems that are drives. Everything else in the mount table
// (proc, sysfs, tmpfs, devtmpfs, devpts, cgroup, overlay, squashfs, mqueue,
// debugfs, tracefs, securityfs, pstore, bpf, autofs, fusectl, configfs,
// binfmt_misc, hugetlbfs, ramfs, nsfs, efivarfs, fuse.gvfsd-fuse...) is the
// system's plumbing, not a place where the user keeps pictures.
constexpr TDriveType kDriveTypes[] = {
    // Linux disks
    {"ext2", TDriveKind::dkFixed},
    {"ext3", TDriveKind::dkFixed},
    {"ext4", TDriveKind::dkFixed},
    {"btrfs", TDriveKind::dkFixed},
    {"xfs", TDriveKind::dkFixed},
    {"jfs", TDriveKind::dkFixed},
    {"reiserfs", TDriveKind::dkFixed},
    {"f2fs", TDriveKind::dkFixed},
    {"zfs", TDriveKind::dkFixed},
    {"bcachefs", TDriveKind::dkFixed},
    {"nilfs2", TDriveKind::dkFixed},
    // memory cards, sticks and other systems' disks
    {"vfat", TDriveKind::dkFixed},
    {"exfat", TDriveKind::dkFixed},
    {"msdos", TDriveKind::dkFixed},
    {"ntfs", TDriveKind::dkFixed},
    {"ntfs3", TDriveKind::dkFixed},
    {"fuseblk", TDriveKind::dkFixed}, // ntfs-3g, exfat-fuse
    {"hfs", TDriveKind::dkFixed},
    {"hfsplus", TDriveKind::dkFixed},
    // optical media
    {"iso9660", TDriveKind::dkOptical},
    {"udf", TDriveKind::dkOptical},
    // network shares
    {"nfs", TDriveKind::dkNetwork},
    {"nfs4", TDriveKind::dkNetwork},
    {"cifs", TDriveKind::dkNetwork},
    {"smb3", TDriveKind::dkNetwork},
    {"smbfs", TDriveKind::dkNetwork},
    {"fuse.sshfs", TDriveKind::dkNetwork},
    {"9p", TDriveKind::dkNetwork},
    {"virtiofs", TDriveKind::dkNetwork},
    {"ceph", TDriveKind::dkNetwork},
};

// The table escapes space, tab, newline and backslash as \ooo.
QByteArray Unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](qsizetype k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value <= 0xff) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

} // namespace

TDriveKind DriveKindOf(const QString &fsType)
{
    const QByteArray name = fsType.toUtf8();
    for (const TDriveType &type : kDriveTypes)
        if (type.Name == std::string_view(name.constData(), size_t(name.size())))
            return type.Kind;
    return TDriveKind::dkNone;
}

QList<TDriveInfo> ParseMountInfo(const QByteArray &mountinfo)
{
    // Keyed by mount point: a later line mounts over an earlier one.
    QMap<QString, TDriveInfo> top;
    for (const QByteArray &line : mountinfo.split('\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-", 6);
        if (separator < 0 || separator + 1 >= fields.size())
            continue;
        const QString mountPoint = QFile::decodeName(Unescape(fields[4]));
        if (!mountPoint.startsWith(u'/'))
            continue;
        TDriveInfo drive;
        drive.RootPath = QDir::cleanPath(mountPoint);
        drive.FsType = QString::fromUtf8(fields[separator + 1]);
        if (separator + 2 < fields.size())
            drive.Device = QFile::decodeName(Unescape(fields[separator + 2]));
        top.insert(drive.RootPath, drive);
    }

    QList<TDriveInfo> drives;
    for (const TDriveInfo &drive : std::as_const(top)) {
        if (drive.RootPath == u"/") {
            drives.append(drive);
            continue;
        }
        const TDriveKind kind = DriveKindOf(drive.FsType);
        if (kind == TDriveKind::dkNone)
            continue;
        // A share whose server is gone can block a stat for minutes; its
        // mount point is a folder anyway. Files bound over files are not.
        if (kind != TDriveKind::dkNetwork && !QFileInfo(drive.RootPath).isDir())
            continue;
        drives.append(drive);
    }
    if (drives.isEmpty() || drives.first().RootPath != u"/")
        drives.prepend(TDriveInfo{QStringLiteral("/"), QString(), QString()});
    return drives;
}

bool FolderIsBelow(const QString &folder, const QString &root)
{
    if (root == u"/")
        return folder.startsWith(u'/');
    return folder.startsWith(root)
        && (folder.size() == root.size() || folder.at(root.size()) == u'/');
}

QString DriveRootOf(const QList<TDriveInfo> &drives, const QString &folder)
{
    QString best = QStringLiteral("/");
    qsizetype bestLength = -1;
    for (const TDriveInfo &drive : drives) {
        if (drive.RootPath.size() > bestLength && FolderIsBelow(folder, drive.RootPath)) {
            best = drive.RootPath;
            bestLength = drive.RootPath.size();
        }
    }
    return best;
}

QString CleanFolderPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QDir(path).absolutePath());
}
