/*
 * Replaces files in a program folder so that an install cut short can later be finished or undone.
 * Apply takes an exclusive flock on the folder and repairs what an earlier run left. It copies
 * each download to a hidden staged name while checking size and SHA-256, records old digests and
 * backup names, and writes a journal atomically. Only then does it back up each target by hard
 * link or copy and rename the staged copy over it, removing the journal and backups at the end.
 * Repair, reached from Apply or FinishInterrupted, finishes or undoes a journalled install and
 * then deletes leftover hidden names; changes are flushed with fsync on files and folder.
 */
#include "platform/update/UpdateInstall.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const QString TUpdateInstall::kJournalName = QStringLiteral(".vevir-update.journal");

namespace {

const QString kJournalTemp = QStringLiteral(".vevir-update.journal.tmp");
const QByteArray kJournalHeader = "VEVIR-UPDATE-JOURNAL 1";

// Converts to the file-name encoding that the POSIX calls below expect.
QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// Reads errno at the moment of the call, so it must run right after the failing system call,
// before anything else that could change errno.
QString SysError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Twelve characters from [0-9a-z] via QRandomGenerator::system(), where bounded(36) picks an index
// from 0 to 35; the result fits both the {1,13} and the {12} suffixes in IsLeftoverName.
QString RandomSuffix()
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString suffix;
    for (int i = 0; i < 12; ++i)
        suffix += QLatin1Char(digits[QRandomGenerator::system()->bounded(36)]);
    return suffix;
}

// ".NAME.novo-XXXXXXXXXXXX" or ".NAME.antigo-XXXXXXXXXXXX": at most 21
// bytes longer than the name (UpdateControl::kMaxNameBytes).
QString StagingName(const QString &name, const char *kind)
{
    // ".antigo-" plus the 12-character suffix and the leading dot add 1 + 1 + 6 + 1 + 12 = 21
    // bytes, and ".novo-" adds 19, so a name of 234 bytes yields at most 255.
    return QLatin1Char('.') + name + QLatin1Char('.') + QLatin1String(kind) + QLatin1Char('-') + RandomSuffix();
}

// What installs leave behind when cut short (also the longer random
// suffixes of earlier versions), and the writability probe.
bool IsLeftoverName(const QString &name)
{
    // The journal itself is not matched, so RemoveLeftovers never deletes a journal that Repair
    // still needs; staged and backup names need at least one name character.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\..+\\.(novo|antigo)-[0-9a-z]{1,13}|\\.vevir-update-probe-[0-9a-z]{12}|"
                       "\\.vevir-update\\.journal\\.tmp)$"));
    return pattern.match(name).hasMatch();
}

void SyncFolder(const QString &folder)
{
    // Flushing the directory makes the renames, links and unlinks done in it persist; a folder
    // that cannot be opened is passed over silently.
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool IsRegular(const QString &path)
{
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a regular file counts as not regular.
    return ::lstat(Native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Size and SHA-256 of a plain file (never through a link).
bool Digest(const QString &path, qint64 *size, QByteArray *sha)
{
    // O_NOFOLLOW makes the open fail on a symbolic link, and fstat on the open descriptor checks
    // the very file that is then read.
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        // A read interrupted by a signal is retried; any other error fails the digest.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
        total += n;
    }
    ::close(fd);
    *size = total;
    *sha = hash.result();
    return true;
}

bool Matches(const QString &path, qint64 size, const QByteArray &sha)
{
    qint64 got = 0;
    QByteArray digest;
    // A negative size, such as OldSize -1 for a file that did not exist, never matches; nor does a
    // missing file, a link, or a file whose size or digest differs.
    return size >= 0 && Digest(path, &got, &digest) && got == size && digest == sha;
}

bool WriteAllFd(int fd, const char *data, qint64 size)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 counts as failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Copies from into a new file to with the given mode, flushed to disk.
bool CopyFile(const QString &from, const QString &to, mode_t mode, QString *error)
{
    const int in = ::open(Native(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        *error = QStringLiteral("%1: %2").arg(from, SysError());
        return false;
    }
    // O_EXCL refuses an existing destination instead of writing into it; the file stays 0600 until
    // its content is complete and fchmod gives it the final mode.
    const int out = ::open(Native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        *error = QStringLiteral("%1: %2").arg(to, SysError());
        ::close(in);
        return false;
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteAllFd(out, buffer.constData(), n)) {
            ok = false;
            break;
        }
    }
    // fsync before close so the copy is on disk before the caller relies on it as a backup.
    ok = ok && ::fchmod(out, mode) == 0 && ::fsync(out) == 0;
    if (!ok)
        *error = QStringLiteral("%1: %2").arg(to, SysError());
    ::close(in);
    if (::close(out) != 0 && ok) {
        *error = QStringLiteral("%1: %2").arg(to, SysError());
        ok = false;
    }
    // A partial copy is removed so no half file remains and a later O_EXCL open of that name is
    // not blocked.
    if (!ok)
        ::unlink(Native(to).constData());
    return ok;
}

struct TEntry {
    QString Name, Staged, Backup; // file names in the folder; Backup empty: the file is new
    qint64 NewSize = 0;
    QByteArray NewSha;
    qint64 OldSize = -1; // -1: there was no such file
    QByteArray OldSha;
};

struct TJournal {
    QString Version;
    QList<TEntry> Entries;
};

// Writes one line per entry with eight tab-separated fields, using "-" for both old size and
// digest when the file did not exist. Names cannot hold tab or LF because IsPlainFileName refuses
// characters below 0x20.
QByteArray Serialize(const TJournal &journal)
{
    QByteArray text = kJournalHeader + "\nversion\t" + journal.Version.toUtf8() + '\n';
    for (const TEntry &e : journal.Entries) {
        text += "file\t" + e.Name.toUtf8() + '\t' + e.Staged.toUtf8() + '\t' + e.Backup.toUtf8() + '\t' +
                QByteArray::number(e.NewSize) + '\t' + e.NewSha.toHex() + '\t' +
                (e.OldSize < 0 ? QByteArray("-\t-") : QByteArray::number(e.OldSize) + '\t' + e.OldSha.toHex()) +
                '\n';
    }
    return text + "end\n";
}

// A journal with anything out of place (cut short, a name that is not
// ours) reads as none.
std::optional<TJournal> Deserialize(const QByteArray &bytes)
{
    // Text ending in "end\n" splits into a last empty piece preceded by "end", so a journal cut
    // before its final newline fails here; header, version, end and that empty piece make the
    // minimum of four.
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 4 || lines.first() != kJournalHeader || lines.at(lines.size() - 2) != "end" ||
        !lines.last().isEmpty())
        return std::nullopt;
    TJournal journal;
    const QList<QByteArray> version = lines.at(1).split('\t');
    if (version.size() != 2 || version.at(0) != "version")
        return std::nullopt;
    journal.Version = QString::fromUtf8(version.at(1));
    for (qsizetype i = 2; i < lines.size() - 2; ++i) {
        const QList<QByteArray> f = lines.at(i).split('\t');
        if (f.size() != 8 || f.at(0) != "file")
            return std::nullopt;
        TEntry e;
        e.Name = QString::fromUtf8(f.at(1));
        e.Staged = QString::fromUtf8(f.at(2));
        e.Backup = QString::fromUtf8(f.at(3));
        bool ok = false;
        e.NewSize = f.at(4).toLongLong(&ok);
        e.NewSha = QByteArray::fromHex(f.at(5));
        if (!ok || e.NewSha.size() != 32 || !UpdateControl::IsPlainFileName(e.Name))
            return std::nullopt;
        // Staged and backup names must be hidden names of this same file that match the leftover
        // pattern, so a rename in RollBack or Repair can only move that file's own staging files.
        const QString prefix = QLatin1Char('.') + e.Name + QLatin1Char('.');
        if (!e.Staged.startsWith(prefix) || !IsLeftoverName(e.Staged))
            return std::nullopt;
        if (!e.Backup.isEmpty() && (!e.Backup.startsWith(prefix) || !IsLeftoverName(e.Backup)))
            return std::nullopt;
        if (f.at(6) != "-") {
            e.OldSize = f.at(6).toLongLong(&ok);
            e.OldSha = QByteArray::fromHex(f.at(7));
            // An old file recorded without a backup name could not be restored, so such a line is
            // refused.
            if (!ok || e.OldSha.size() != 32 || e.Backup.isEmpty())
                return std::nullopt;
        }
        journal.Entries.append(e);
    }
    return journal;
}

// Written under a temporary name, flushed, then renamed into place: the
// journal is there whole or not at all.
bool WriteJournal(const QString &folder, const TJournal &journal, QString *error)
{
    const QByteArray text = Serialize(journal);
    const QString temp = folder + kJournalTemp;
    ::unlink(Native(temp).constData());
    const int fd = ::open(Native(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // The content is fsynced before the rename, so after a crash the journal name never points at
    // unwritten data.
    bool ok = fd >= 0 && WriteAllFd(fd, text.constData(), text.size()) && ::fsync(fd) == 0;
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    ok = ok && ::rename(Native(temp).constData(), Native(folder + TUpdateInstall::kJournalName).constData()) == 0;
    if (!ok) {
        *error = QStringLiteral("%1: %2").arg(folder + TUpdateInstall::kJournalName, SysError());
        ::unlink(Native(temp).constData());
        return false;
    }
    // The folder is flushed so the rename itself survives a crash.
    SyncFolder(folder);
    return true;
}

void RemoveJournal(const QString &folder)
{
    ::unlink(Native(folder + TUpdateInstall::kJournalName).constData());
    SyncFolder(folder);
}

// Puts every old file back (from its backup) and removes the files that
// are new; what is already old stays. False, with the names in error, when
// an old file could not be put back.
bool RollBack(const QString &folder, const TJournal &journal, QString *error)
{
    QStringList failed;
    // Entries are undone in reverse order of replacement. A target that already holds its old
    // content is left as is, which covers entries the install never reached; failures are
    // collected and the remaining entries are still tried.
    for (auto it = journal.Entries.rbegin(); it != journal.Entries.rend(); ++it) {
        const QString target = folder + it->Name;
        if (it->OldSize < 0) {
            ::unlink(Native(target).constData());
            continue;
        }
        if (Matches(target, it->OldSize, it->OldSha))
            continue;
        const QString backup = folder + it->Backup;
        // The backup must still hold the old content before it is renamed over the target;
        // otherwise the target is left untouched and reported.
        if (!Matches(backup, it->OldSize, it->OldSha) ||
            ::rename(Native(backup).constData(), Native(target).constData()) != 0)
            failed.append(it->Name);
    }
    SyncFolder(folder);
    if (!failed.isEmpty())
        *error = QStringLiteral("não foi possível restaurar %1").arg(failed.join(QStringLiteral(", ")));
    return failed.isEmpty();
}

// Removes the staged copies, backups and probes that installs cut short
// left in folder; returns how many.
int RemoveLeftovers(const QString &folder)
{
    int removed = 0;
    // Every leftover name starts with a dot: a folder full of programs is
    // read cheaply.
    const QStringList names = QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (IsLeftoverName(name) && IsRegular(folder + name) && ::unlink(Native(folder + name).constData()) == 0)
            ++removed;
    }
    if (removed > 0)
        SyncFolder(folder);
    return removed;
}

QString WithSlash(QString folder)
{
    // Every path below is built as folder + name, so the slash is added once here.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// The repair itself, with the folder's lock held.
UpdateInstall::TRepair Repair(const QString &folder, const TUpdateLog &log)
{
    using UpdateInstall::TRepair;
    const QString journalPath = folder + TUpdateInstall::kJournalName;
    TRepair outcome = TRepair::Nothing;
    // Without a regular journal only leftovers are cleaned.
    if (IsRegular(journalPath)) {
        QFile file(journalPath);
        const std::optional<TJournal> journal =
            file.open(QIODevice::ReadOnly) ? Deserialize(file.read(1 << 20)) : std::nullopt;
        file.close();
        if (!journal) {
            log.Write(QStringLiteral("reparo: diário de instalação ilegível removido"));
            RemoveJournal(folder);
        } else {
            // A roll forward is possible only when each entry's new content is already at its name
            // or still intact in its staged copy; one entry lacking both forces a roll back.
            bool forward = true;
            for (const TEntry &e : journal->Entries) {
                if (!Matches(folder + e.Name, e.NewSize, e.NewSha) &&
                    !Matches(folder + e.Staged, e.NewSize, e.NewSha))
                    forward = false;
            }
            QStringList failed;
            if (forward) {
                for (const TEntry &e : journal->Entries) {
                    // Entries already replaced are skipped, so a repair that runs twice does not
                    // try to rename a staged copy that is gone.
                    if (!Matches(folder + e.Name, e.NewSize, e.NewSha) &&
                        ::rename(Native(folder + e.Staged).constData(), Native(folder + e.Name).constData()) != 0)
                        failed.append(e.Name);
                }
                SyncFolder(folder);
            }
            QString error;
            if (forward && failed.isEmpty()) {
                log.Write(QStringLiteral("reparo: instalação interrompida da versão %1 concluída (%2 arquivo(s))")
                              .arg(journal->Version)
                              .arg(journal->Entries.size()));
                outcome = TRepair::RolledForward;
            } else if (RollBack(folder, *journal, &error)) {
                log.Write(QStringLiteral("reparo: instalação interrompida da versão %1 desfeita: a versão anterior "
                                         "foi restaurada")
                              .arg(journal->Version));
                outcome = TRepair::RolledBack;
            } else {
                log.Write(QStringLiteral("reparo da instalação interrompida da versão %1 falhou: %2")
                              .arg(journal->Version, error));
                return TRepair::Failed; // the journal and the backups stay for the next try
            }
            // The journal is removed only once the folder is consistent; staged copies and backups
            // that remain are then deleted by RemoveLeftovers.
            RemoveJournal(folder);
        }
    }
    const int removed = RemoveLeftovers(folder);
    // Leftovers become the outcome only when no journal was handled, so a roll forward or back
    // keeps its own outcome.
    if (removed > 0 && outcome == TRepair::Nothing) {
        log.Write(QStringLiteral("reparo: %1 arquivo(s) deixado(s) por uma instalação interrompida removido(s)")
                      .arg(removed));
        outcome = TRepair::LeftoversRemoved;
    }
    return outcome;
}

} // namespace

bool TFolderLock::TryLock(const QString &folder)
{
    // Any descriptor from an earlier lock is closed first, which releases that lock.
    Unlock();
    FFd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FFd < 0)
        return false;
    // With LOCK_NB, a lock held through another open of the folder, even in this process, fails at
    // once instead of waiting.
    if (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
        Unlock();
        return false;
    }
    return true;
}

void TFolderLock::Unlock()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

UpdateInstall::TRepair UpdateInstall::FinishInterrupted(const QString &folder, const TUpdateLog &log)
{
    TFolderLock lock;
    if (!lock.TryLock(folder))
        return QFileInfo(folder).isDir() ? TRepair::Busy : TRepair::Nothing;
    return Repair(WithSlash(folder), log);
}

int UpdateInstall::RemoveStaleTempFolders(const QString &tempFolder)
{
    int removed = 0;
    const QString base = WithSlash(tempFolder);
    // Only names starting "vevir-update-" are considered, and NoSymLinks keeps links out of the
    // list.
    const QStringList names =
        QDir(tempFolder).entryList({QStringLiteral("vevir-update-*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        struct stat st {};
        // Entries that are not real directories, or that belong to another user, are skipped; a
        // folder whose lock is held elsewhere fails TryLock and is kept.
        if (::lstat(Native(base + name).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        TFolderLock lock;
        if (lock.TryLock(base + name) && QDir(base + name).removeRecursively())
            ++removed;
    }
    return removed;
}

bool UpdateInstall::CanWrite(const QString &folder, QString *error)
{
    // The probe name matches IsLeftoverName, so one left by a crash is cleaned by the next repair;
    // O_EXCL makes the test an actual creation rather than a permission guess.
    const QString probe = WithSlash(folder) + QStringLiteral(".vevir-update-probe-") + RandomSuffix();
    const int fd = ::open(Native(probe).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = SysError();
        return false;
    }
    ::close(fd);
    ::unlink(Native(probe).constData());
    return true;
}

TUpdateInstall::TUpdateInstall(QString folder, TUpdateLog log, QString version)
    : FFolder(WithSlash(std::move(folder))), FLog(std::move(log)), FVersion(std::move(version))
{
}

// Copies the download to the staged name while hashing what is written, then compares size and
// digest with the control entry; on failure the staged file is left for the caller to remove.
bool TUpdateInstall::Stage(const TItem &item, const QString &staged)
{
    // Rights: 0755 for a program, else those of the file it replaces (0644
    // for a new one); never set-user-ID, set-group-ID or sticky.
    mode_t mode = 0644;
    struct stat old {};
    if (item.File.Executable)
        mode = 0755;
    else if (::lstat(Native(FFolder + item.File.Name).constData(), &old) == 0)
        mode = old.st_mode & 0777;

    QFile in(item.Downloaded);
    if (!in.open(QIODevice::ReadOnly)) {
        FError = QStringLiteral("%1: %2").arg(item.Downloaded, in.errorString());
        return false;
    }
    // 0600 with O_EXCL until content and mode are final, as in CopyFile.
    const int fd = ::open(Native(staged).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        FError = QStringLiteral("%1: %2").arg(staged, SysError());
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    bool ok = true;
    QByteArray chunk;
    // QFile::read returns an empty array both at end of file and on a read error; in.error() below
    // tells the two apart.
    while (ok && !(chunk = in.read(1 << 16)).isEmpty()) {
        hash.addData(chunk);
        total += chunk.size();
        ok = WriteAllFd(fd, chunk.constData(), chunk.size());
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
    // The check covers the bytes actually staged, so content that changed on disk after the
    // download is refused here.
    if (ok && (in.error() != QFileDevice::NoError || total != item.File.Size ||
               hash.result() != item.File.Sha256)) {
        FError = QStringLiteral("%1 não confere com o arquivo de controle").arg(item.File.Name);
        ok = false;
    }
    return ok;
}

bool TUpdateInstall::Apply(const QList<TItem> &items)
{
    // FError is cleared so a success leaves no stale reason.
    FError.clear();
    TFolderLock lock;
    // The lock covers repair, staging and replacement. The namespace Repair is called below
    // instead of FinishInterrupted, whose own open and flock of the folder would be refused while
    // this lock is held.
    if (!lock.TryLock(FFolder)) {
        FError = QStringLiteral("%1: outra instalação em andamento ou pasta inacessível").arg(FFolder);
        return false;
    }
    // What an earlier install left is finished first.
    if (Repair(FFolder, FLog) == UpdateInstall::TRepair::Failed) {
        FError = QStringLiteral("uma instalação interrompida não pôde ser reparada");
        return false;
    }

    // Refuse before anything is touched: a target that is a symbolic link
    // or not a plain file would send the write elsewhere.
    for (const TItem &item : items) {
        struct stat st {};
        const QString target = FFolder + item.File.Name;
        // A missing target is a new file and passes; an existing one must be a regular file,
        // checked without following links.
        if (::lstat(Native(target).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            FError = QStringLiteral("%1 não é um arquivo comum").arg(target);
            return false;
        }
    }

    FLog.Write(QStringLiteral("instalação da versão %1 iniciada: %2 arquivo(s)").arg(FVersion).arg(items.size()));
    TJournal journal;
    journal.Version = FVersion;
    // Removes every staged copy listed so far; used only before the journal exists, while no
    // target has changed.
    const auto removeStaged = [&] {
        for (const TEntry &e : std::as_const(journal.Entries))
            ::unlink(Native(FFolder + e.Staged).constData());
        SyncFolder(FFolder);
    };
    for (const TItem &item : items) {
        TEntry e;
        e.Name = item.File.Name;
        e.Staged = StagingName(e.Name, "novo");
        e.NewSize = item.File.Size;
        e.NewSha = item.File.Sha256;
        // The entry is appended before staging so that removeStaged also removes a partial staged
        // file when Stage fails.
        journal.Entries.append(e);
        if (!Stage(item, FFolder + e.Staged)) {
            removeStaged();
            return false;
        }
        Step(QStringLiteral("staged ") + e.Name);
    }
    for (TEntry &e : journal.Entries) {
        const QString target = FFolder + e.Name;
        // A missing target is new: Backup stays empty and OldSize stays -1, so a roll back deletes
        // it.
        if (::access(Native(target).constData(), F_OK) != 0)
            continue;
        // The old size and digest let RollBack and Repair tell old content from new without
        // relying on names.
        if (!Digest(target, &e.OldSize, &e.OldSha)) {
            FError = QStringLiteral("%1: %2").arg(target, SysError());
            removeStaged();
            return false;
        }
        // Only the name is chosen here; the backup itself is made just before its target is
        // replaced, once the journal exists.
        e.Backup = StagingName(e.Name, "antigo");
    }
    // The journal is on disk before any target changes, so a crash from here on leaves Repair
    // enough to finish or undo the install.
    if (!WriteJournal(FFolder, journal, &FError)) {
        removeStaged();
        return false;
    }
    Step(QStringLiteral("journal"));

    // From here a failure rolls back, and a crash is finished by the next
    // repair.
    const auto fail = [&](const QString &error) {
        FError = error;
        QString rollBackError;
        if (RollBack(FFolder, journal, &rollBackError)) {
            RemoveJournal(FFolder);
            RemoveLeftovers(FFolder);
        } else {
            FError += QStringLiteral("; ") + rollBackError;
        }
        return false;
    };
    for (int i = 0; i < journal.Entries.size(); ++i) {
        const TEntry &e = journal.Entries.at(i);
        const QString target = FFolder + e.Name;
        // When BeforeReplace is set and returns false, the install stops before entry i and the
        // entries already replaced are rolled back.
        if (BeforeReplace && !BeforeReplace(i))
            return fail(QStringLiteral("instalação interrompida em %1").arg(e.Name));
        if (!e.Backup.isEmpty()) {
            const QString backup = FFolder + e.Backup;
            QString error;
            // A hard link keeps the old inode under the backup name, and the rename below gives
            // the target a new inode, so the backup holds the old content without any copy.
            bool linked = HardLinks && ::link(Native(target).constData(), Native(backup).constData()) == 0;
            if (!linked) {
                struct stat st {};
                // Without hard links, or when link fails, a full copy is made that keeps the
                // target's permission bits.
                linked = ::lstat(Native(target).constData(), &st) == 0 &&
                         CopyFile(target, backup, st.st_mode & 07777, &error);
            }
            if (!linked)
                return fail(error.isEmpty() ? QStringLiteral("%1: %2").arg(target, SysError()) : error);
            // The backup must be on disk before the target is replaced, or a crash could leave
            // neither copy of the old file.
            SyncFolder(FFolder);
            Step(QStringLiteral("backup ") + e.Name);
        }
        // rename replaces the target in one step, so the name always refers to either the old file
        // or the new one.
        if (::rename(Native(FFolder + e.Staged).constData(), Native(target).constData()) != 0)
            return fail(QStringLiteral("%1: %2").arg(target, SysError()));
        Step(QStringLiteral("replaced ") + e.Name);
    }
    // Replacements are flushed before the journal is removed, so the journal cannot vanish on disk
    // while a replacement is still unsaved.
    SyncFolder(FFolder);
    for (const TEntry &e : std::as_const(journal.Entries))
        FLog.Write(QStringLiteral("%1 atualizado").arg(e.Name));
    FLog.Write(QStringLiteral("atualização para a versão %1 concluída").arg(FVersion));

    // The journal goes before the backups: a crash between the two leaves only backups, which the
    // next repair deletes as leftovers.
    RemoveJournal(FFolder);
    Step(QStringLiteral("journal removed"));
    for (const TEntry &e : std::as_const(journal.Entries)) {
        if (!e.Backup.isEmpty())
            ::unlink(Native(FFolder + e.Backup).constData());
    }
    SyncFolder(FFolder);
    Step(QStringLiteral("backups removed"));
    return true;
}
