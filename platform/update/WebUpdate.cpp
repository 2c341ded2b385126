/*
 * Drives an update in three phases on one object: StartCheck and StartDownload run their network
 * work on a single worker thread and post the outcome back to the owner's thread as CheckDone or
 * DownloadDone, while Install runs on the caller's thread. State moves forward through fields:
 * Check fills FControl and FWhatsNew, StartDownload fills FChosen, and the owner-thread handler
 * sets FDownloaded, which Install requires. Downloads land in a temporary folder that StartCheck
 * creates and locks, and each failure is kept in FLastError and logged.
 */
#include "platform/update/WebUpdate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// Gives the short reason put in log lines for each transfer result; the empty string after the
// switch is reached only for a value outside the enum.
QString Describe(TFtpResult result)
{
    switch (result) {
    case TFtpResult::Ok: return QStringLiteral("ok");
    case TFtpResult::CannotConnect: return QStringLiteral("sem conexão com o servidor");
    case TFtpResult::NotFound: return QStringLiteral("não existe no servidor");
    case TFtpResult::TooLarge: return QStringLiteral("maior que o anunciado");
    case TFtpResult::Stalled: return QStringLiteral("o servidor parou de enviar");
    case TFtpResult::TooSlow: return QStringLiteral("lento demais, prazo esgotado");
    case TFtpResult::Cancelled: return QStringLiteral("cancelado");
    case TFtpResult::Failed: return QStringLiteral("falha na transferência");
    }
    return {};
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the bytes an unprivileged user may still write: available blocks times fragment size, so
// 1000 blocks of 4096 give 4,096,000. Returns -1 when statvfs fails, which CheckRoom treats as
// unknown.
qint64 FreeBytes(const QString &folder)
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

// Returns dev_t(-1) when stat fails; CheckRoom compares two of these to tell whether downloads and
// staged copies share one file system.
dev_t DeviceOf(const QString &folder)
{
    struct stat st {};
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

// Room kept free beside the files, for the log and the file system's own needs.
constexpr qint64 kSpareBytes = 1 << 20;

} // namespace

// An empty LogName leaves the log path empty, so every log Write is skipped.
TWebUpdate::TWebUpdate(TWebUpdateSettings settings, QObject *parent)
    : QObject(parent), FSettings(std::move(settings)),
      FLog(FSettings.LogName.isEmpty() ? QString() : QDir(FSettings.AppFolder).filePath(FSettings.LogName))
{
    qRegisterMetaType<TUpdateStatus>();
    FreeSpace = FreeBytes;
}

// The control file, its signature and the log are always added, so a signed control file can never
// list them as files to replace.
QStringList TWebUpdate::ProtectedNames() const
{
    QStringList names = FSettings.ProtectedNames;
    names << FSettings.ControlFile << FSettings.ControlFile + QStringLiteral(".sig");
    if (!FSettings.LogName.isEmpty())
        names << FSettings.LogName;
    return names;
}

// Cancelling first lets a running transfer stop soon; joining keeps the worker from outliving the
// members it uses.
TWebUpdate::~TWebUpdate()
{
    FCancel = true;
    if (FWorker.joinable())
        FWorker.join();
}

// Keeps each component once, in order of first appearance: files of a, b, a give a, b.
QStringList TWebUpdate::Components() const
{
    QStringList names;
    for (const TUpdateFile &file : FControl.Files) {
        if (!names.contains(file.Component))
            names.append(file.Component);
    }
    return names;
}

// The previous worker may still be joinable after FBusy went false, and assigning to a joinable
// std::thread terminates the program, so it is joined first. FCancel is reset so an earlier Cancel
// cannot stop this work, and FBusy is set before the thread starts.
void TWebUpdate::RunWorker(std::function<void()> work)
{
    if (FWorker.joinable())
        FWorker.join();
    FCancel = false;
    FBusy = true;
    FWorker = std::thread(std::move(work));
}

void TWebUpdate::StartCheck()
{
    if (FBusy)
        return;
    FControl = {};
    FWhatsNew.clear();
    FDownloaded = false;
    const QString tempBase = FSettings.TempFolder.isEmpty() ? QDir::tempPath() : FSettings.TempFolder;
    FTempLock.Unlock();
    FTemp.reset();
    // An interrupted install is finished before anything new is looked for; the call logs its own
    // outcome.
    UpdateInstall::FinishInterrupted(FSettings.AppFolder, FLog);
    UpdateInstall::RemoveStaleTempFolders(tempBase);
    // Made after the sweep so it is not swept itself, and locked at once so other runs' sweeps
    // leave it; if creation fails, Check reports it from the worker.
    FTemp = std::make_unique<QTemporaryDir>(tempBase + QStringLiteral("/vevir-update-XXXXXX"));
    if (FTemp->isValid())
        FTempLock.TryLock(FTemp->path());
    Log(QStringLiteral("Procurando atualização em %1:%2%3")
            .arg(FSettings.Ftp.Host)
            .arg(FSettings.Ftp.Port)
            .arg(FSettings.Ftp.Directory));
    RunWorker([this] {
        TFtpClient ftp(FSettings.Ftp);
        const TUpdateStatus status = Check(ftp);
        // Cleared before the result is posted, so a CheckDone handler may start a download at
        // once.
        FBusy = false;
        QMetaObject::invokeMethod(
            this,
            [this, status] {
                // Logged here, on the owner's thread, right before the
                // outcome is told: whoever reads this line knows the
                // outcome is being shown.
                if (status == TUpdateStatus::NewVersion)
                    Log(QStringLiteral("nova versão %1 de %2 encontrada (versão atual %3)")
                            .arg(FControl.Version, FControl.Date, FSettings.CurrentVersion));
                emit CheckDone(status);
            },
            Qt::QueuedConnection);
    });
}

// Runs on the worker. The control file and its signature are fetched, the signature is checked
// over the exact bytes read, only then is it parsed, and the version is compared before any
// further transfer. A missing or oversized file counts as no update, a cancellation as Cancelled,
// any other failure as CannotConnect.
TUpdateStatus TWebUpdate::Check(TFtpClient &ftp)
{
    if (!FTemp->isValid()) {
        FLastError = QStringLiteral("pasta temporária: %1").arg(FTemp->errorString());
        Log(FLastError);
        return TUpdateStatus::FailedDownload;
    }
    const QString control = FTemp->filePath(QStringLiteral("control.ini"));
    const QString signature = FTemp->filePath(QStringLiteral("control.sig"));
    const QString sigName = FSettings.ControlFile + QStringLiteral(".sig");

    TFtpResult result =
        ftp.Download(FSettings.ControlFile, control, UpdateControl::kMaxControlBytes, false, &FCancel);
    if (result != TFtpResult::Ok) {
        FLastError = QStringLiteral("%1: %2 (%3)").arg(FSettings.ControlFile, Describe(result), ftp.Error());
        Log(FLastError);
        if (result == TFtpResult::NotFound || result == TFtpResult::TooLarge)
            return TUpdateStatus::NoUpdateOnServer;
        return result == TFtpResult::Cancelled ? TUpdateStatus::Cancelled : TUpdateStatus::CannotConnect;
    }
    Log(QStringLiteral("%1 recebido%2").arg(FSettings.ControlFile, ftp.UsedTls() ? QStringLiteral(" (TLS)") : QString()));

    result = ftp.Download(sigName, signature, 1024, false, &FCancel);
    if (result != TFtpResult::Ok) {
        FLastError = QStringLiteral("%1: %2 (%3)").arg(sigName, Describe(result), ftp.Error());
        Log(FLastError);
        if (result == TFtpResult::NotFound || result == TFtpResult::TooLarge)
            return TUpdateStatus::NoUpdateOnServer;
        return result == TFtpResult::Cancelled ? TUpdateStatus::Cancelled : TUpdateStatus::CannotConnect;
    }

    // Nothing of the control file is read before its signature holds, and
    // what is parsed is the very bytes that were checked.
    const QByteArray controlBytes = ReadAll(control);
    if (!UpdateControl::VerifySignature(controlBytes, ReadAll(signature), FSettings.PublicKey)) {
        FLastError = QStringLiteral("assinatura de %1 inválida: arquivo recusado").arg(FSettings.ControlFile);
        Log(FLastError);
        return TUpdateStatus::NoUpdateOnServer;
    }
    QString error;
    const std::optional<TUpdateControl> parsed = UpdateControl::Parse(controlBytes, ProtectedNames(), &error);
    if (!parsed) {
        FLastError = QStringLiteral("%1 recusado: %2").arg(FSettings.ControlFile, error);
        Log(FLastError);
        return TUpdateStatus::NoUpdateOnServer;
    }
    FControl = *parsed;

    // Zero or less means the server's version is not newer; equal versions end here.
    if (UpdateControl::CompareVersions(FControl.Version, FSettings.CurrentVersion) <= 0) {
        FLastError = QStringLiteral("versão no servidor %1, versão atual %2: nada a fazer")
                         .arg(FControl.Version, FSettings.CurrentVersion);
        Log(FLastError);
        return TUpdateStatus::NoNewVersion;
    }
    if (FControl.Files.isEmpty()) {
        FLastError = QStringLiteral("versão %1 sem arquivos").arg(FControl.Version);
        Log(FLastError);
        return TUpdateStatus::NoFilesFound;
    }

    // A failed what's-new fetch leaves FWhatsNew empty and still reports NewVersion; only a
    // cancellation ends the check.
    if (FControl.WhatsNew) {
        const QString local = FTemp->filePath(QStringLiteral("whatsnew.txt"));
        if (Fetch(ftp, *FControl.WhatsNew, local, &result))
            FWhatsNew = QString::fromUtf8(ReadAll(local));
        else if (result == TFtpResult::Cancelled)
            return TUpdateStatus::Cancelled;
    }
    return TUpdateStatus::NewVersion;
}

// Downloads one file and checks its size and digest; logs what failed.
bool TWebUpdate::Fetch(TFtpClient &ftp, const TUpdateFile &file, const QString &local, TFtpResult *result,
                       qint64 before, qint64 total)
{
    // Callbacks repeating the last byte count post nothing, so the owner's queue does not fill
    // with identical progress.
    qint64 reported = -1;
    *result = ftp.Download(file.Name, local, file.Size, true, &FCancel, [&](qint64 done, qint64) {
        if (done == reported)
            return;
        reported = done;
        QMetaObject::invokeMethod(
            this,
            [this, name = file.Name, done, size = file.Size, before, total] {
                emit FileProgress(name, done, size);
                // Only Download passes a total; for files of 300 and 700 bytes, 200 bytes into the
                // second gives TotalProgress(500, 1000).
                if (total > 0)
                    emit TotalProgress(before + done, total);
            },
            Qt::QueuedConnection);
    });
    if (*result != TFtpResult::Ok) {
        FLastError = QStringLiteral("%1: %2 (%3)").arg(file.Name, Describe(*result), ftp.Error());
        Log(FLastError);
        return false;
    }
    QFile in(local);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The stored file is checked again: size first, then the SHA-256 of all of it; a read error in
    // addData refuses it too. The result becomes Failed so callers do not take a mismatch for a
    // cancellation.
    if (!in.open(QIODevice::ReadOnly) || in.size() != file.Size || !hash.addData(&in) ||
        hash.result() != file.Sha256) {
        FLastError = QStringLiteral("%1: tamanho ou SHA-256 não confere: arquivo recusado").arg(file.Name);
        Log(FLastError);
        *result = TFtpResult::Failed;
        return false;
    }
    return true;
}

// Ignored while busy or before a check found files. Chosen files keep the control file's order,
// and components matching none leave the list empty, which Download reports as NoFilesFound. The
// worker gets its own copy, and FDownloaded is set only on the owner's thread.
void TWebUpdate::StartDownload(const QStringList &components)
{
    if (FBusy || FControl.Files.isEmpty())
        return;
    FChosen.clear();
    for (const TUpdateFile &file : FControl.Files) {
        if (components.contains(file.Component))
            FChosen.append(file);
    }
    FDownloaded = false;
    RunWorker([this, files = FChosen] {
        TFtpClient ftp(FSettings.Ftp);
        const TUpdateStatus status = Download(ftp, files);
        FBusy = false;
        QMetaObject::invokeMethod(
            this,
            [this, status] {
                FDownloaded = status == TUpdateStatus::Downloaded;
                emit DownloadDone(status);
            },
            Qt::QueuedConnection);
    });
}

TUpdateStatus TWebUpdate::Download(TFtpClient &ftp, const QList<TUpdateFile> &files)
{
    if (files.isEmpty()) {
        FLastError = QStringLiteral("nenhum componente escolhido");
        Log(FLastError);
        return TUpdateStatus::NoFilesFound;
    }
    // The first failed file ends the download, so Downloaded means every chosen file matched;
    // CheckRoom returns Downloaded when all its checks pass.
    if (const TUpdateStatus room = CheckRoom(files); room != TUpdateStatus::Downloaded)
        return room;
    const QString folder = FTemp->filePath(QStringLiteral("files"));
    if (!QDir().mkpath(folder)) {
        FLastError = QStringLiteral("pasta temporária %1 não pôde ser criada").arg(folder);
        Log(FLastError);
        return TUpdateStatus::FailedDownload;
    }
    qint64 total = 0, before = 0;
    for (const TUpdateFile &file : files)
        total += file.Size;
    Log(QStringLiteral("download de %1 arquivo(s), %2 bytes").arg(files.size()).arg(total));
    for (const TUpdateFile &file : files) {
        TFtpResult result;
        const bool ok = Fetch(ftp, file, folder + QLatin1Char('/') + file.Name, &result, before, total);
        if (!ok) {
            if (result == TFtpResult::Cancelled) {
                Log(QStringLiteral("download cancelado pelo usuário"));
                return TUpdateStatus::Cancelled;
            }
            return TUpdateStatus::FailedDownload;
        }
        before += file.Size;
        // Both bars are posted at the file's full size, so it shows as complete.
        QMetaObject::invokeMethod(
            this,
            [this, name = file.Name, size = file.Size, before, total] {
                emit FileProgress(name, size, size);
                emit TotalProgress(before, total);
            },
            Qt::QueuedConnection);
        Log(QStringLiteral("%1 recebido e conferido (%2 bytes)").arg(file.Name).arg(file.Size));
    }
    return TUpdateStatus::Downloaded;
}

// Before any byte comes: the program's folder must take new files, and both
// it (the staged copies) and the temporary folder (the downloads) must have
// room for them.
TUpdateStatus TWebUpdate::CheckRoom(const QList<TUpdateFile> &files)
{
    QString error;
    if (!UpdateInstall::CanWrite(FSettings.AppFolder, &error)) {
        FLastError = QStringLiteral("a pasta do programa %1 não aceita gravação (%2): nada foi baixado")
                         .arg(FSettings.AppFolder, error);
        Log(FLastError);
        return TUpdateStatus::FolderNotWritable;
    }
    qint64 bytes = 0;
    for (const TUpdateFile &file : files)
        bytes += file.Size;
    const QString temp = FTemp->path();
    // On one shared file system the downloads and the staged copies need room at once: 5,000,000
    // bytes of files need 11,048,576 free there (twice the bytes plus the 1,048,576 spare), and
    // 6,048,576 on each side otherwise. Two failed stats both give dev_t(-1) and count as shared.
    const bool shared = DeviceOf(temp) == DeviceOf(FSettings.AppFolder);
    const struct {
        QString Folder;
        qint64 Needed;
    } needs[] = {{FSettings.AppFolder, (shared ? 2 * bytes : bytes) + kSpareBytes}, {temp, bytes + kSpareBytes}};
    for (const auto &need : needs) {
        // An unknown amount, -1 or no FreeSpace function, does not stop the download.
        const qint64 free = FreeSpace ? FreeSpace(need.Folder) : -1;
        if (free >= 0 && free < need.Needed) {
            FLastError = QStringLiteral("espaço livre insuficiente em %1: %2 bytes livres, %3 necessários: nada "
                                        "foi baixado")
                             .arg(need.Folder)
                             .arg(free)
                             .arg(need.Needed);
            Log(FLastError);
            return TUpdateStatus::NotEnoughSpace;
        }
    }
    return TUpdateStatus::Downloaded;
}

// Blocks the caller until Apply returns; refused before a completed download or while a worker
// runs. Each item pairs a chosen file with the path Download wrote it to.
TUpdateStatus TWebUpdate::Install()
{
    if (!FDownloaded || FBusy)
        return TUpdateStatus::InstallFailed;
    QList<TUpdateInstall::TItem> items;
    for (const TUpdateFile &file : FChosen)
        items.append({file, FTemp->filePath(QStringLiteral("files/") + file.Name)});
    TUpdateInstall install(FSettings.AppFolder, FLog, FControl.Version);
    if (!install.Apply(items)) {
        FLastError = QStringLiteral("instalação desfeita, nada foi alterado: %1").arg(install.Error());
        Log(FLastError);
        return TUpdateStatus::InstallFailed;
    }
    // Cleared so the same download cannot be installed twice.
    FDownloaded = false;
    return TUpdateStatus::Installed;
}
