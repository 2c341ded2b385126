#include "platform/update/UpdateInstall.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

QString SysError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString TempName(const QString &folder, const QString &name, const char *kind)
{
    return folder + QLatin1Char('.') + name + QLatin1Char('.') + QLatin1String(kind) + QLatin1Char('-') +
           QString::number(QRandomGenerator::global()->generate64(), 36);
}

} // namespace

bool TUpdateInstall::Stage(const TItem &item, const QString &staged)
{
    // Rights: those of the file it replaces, or the control file's choice.
    mode_t mode = item.File.Executable ? 0755 : 0644;
    struct stat old {};
    if (::lstat(Native(FFolder + item.File.Name).constData(), &old) == 0)
        mode = old.st_mode & 07777;

    QFile in(item.Downloaded);
    if (!in.open(QIODevice::ReadOnly)) {
        FError = QStringLiteral("%1: %2").arg(item.Downloaded, in.errorString());
        return false;
    }
    const int fd = ::open(Native(staged).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        FError = QStringLiteral("%1: %2").arg(staged, SysError());
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    bool ok = true;
    QByteArray chunk;
    while (ok && !(chunk = in.read(1 << 16)).isEmpty()) {
        hash.addData(chunk);
        total += chunk.size();
        for (qsizetype done = 0; ok && done < chunk.size();) {
            const ssize_t n = ::write(fd, chunk.constData() + done, size_t(chunk.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += n > 0 ? n : 0;
        }
    }
    if (!ok)
        FError = QStringLiteral("%1: %2").arg(staged, SysError());
    if (ok && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) {
        FError = QStringLiteral("%1: %2").arg(staged, SysError());
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        FError = QStringLiteral("%1: %2").arg(staged, SysError());
        ok = false;
    }
    if (ok && (in.error() != QFileDevice::NoError || total != item.File.Size ||
               hash.result() != item.File.Sha256)) {
        FError = QStringLiteral("%1 não confere com o arquivo de controle").arg(item.File.Name);
        ok = false;
    }
    return ok;
}

bool TUpdateInstall::Apply(const QList<TItem> &items)
{
    FError.clear();
    if (!FFolder.endsWith(QLatin1Char('/')))
        FFolder += QLatin1Char('/');

    // Refuse before anything is touched: a target that is a symbolic link
    // or not a plain file would send the write elsewhere.
    for (const TItem &item : items) {
        struct stat st {};
        const QString target = FFolder + item.File.Name;
        if (::lstat(Native(target).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            FError = QStringLiteral("%1 não é um arquivo comum").arg(target);
            return false;
        }
    }

    struct TDone {
        QString Target, Backup; // Backup empty: the file is new
    };
    QStringList staged;
    QList<TDone> done;
    const auto cleanUp = [&] {
        for (const QString &name : staged)
            ::unlink(Native(name).constData());
    };
    const auto rollBack = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            if (it->Backup.isEmpty())
                ::unlink(Native(it->Target).constData());
            else
                ::rename(Native(it->Backup).constData(), Native(it->Target).constData());
        }
        cleanUp();
    };

    for (const TItem &item : items) {
        staged.append(TempName(FFolder, item.File.Name, "novo"));
        if (!Stage(item, staged.last())) {
            cleanUp();
            return false;
        }
    }

    for (int i = 0; i < items.size(); ++i) {
        const QString target = FFolder + items.at(i).File.Name;
        TDone step{target, QString()};
        if (BeforeReplace && !BeforeReplace(i)) {
            FError = QStringLiteral("instalação interrompida em %1").arg(items.at(i).File.Name);
            rollBack();
            return false;
        }
        if (::access(Native(target).constData(), F_OK) == 0) {
            step.Backup = TempName(FFolder, items.at(i).File.Name, "antigo");
            if (::link(Native(target).constData(), Native(step.Backup).constData()) != 0) {
                FError = QStringLiteral("%1: %2").arg(target, SysError());
                rollBack();
                return false;
            }
        }
        if (::rename(Native(staged.at(i)).constData(), Native(target).constData()) != 0) {
            FError = QStringLiteral("%1: %2").arg(target, SysError());
            if (!step.Backup.isEmpty())
                ::unlink(Native(step.Backup).constData());
            rollBack();
            return false;
        }
        done.append(step);
    }
    for (const TDone &step : done) {
        if (!step.Backup.isEmpty())
            ::unlink(Native(step.Backup).constData());
    }
    const int dir = ::open(Native(FFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
