#include "platform/update/WebUpdate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace {

QString Describe(TFtpResult result)
{
    switch (result) {
    case TFtpResult::Ok: return QStringLiteral("ok");
    case TFtpResult::CannotConnect: return QStringLiteral("sem conexão com o servidor");
    case TFtpResult::NotFound: return QStringLiteral("não existe no servidor");
    case TFtpResult::TooLarge: return QStringLiteral("maior que o anunciado");
    case TFtpResult::Stalled: return QStringLiteral("o servidor parou de enviar");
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

} // namespace

TWebUpdate::TWebUpdate(TWebUpdateSettings settings, QObject *parent)
    : QObject(parent), FSettings(std::move(settings)),
      FLog(FSettings.LogName.isEmpty() ? QString() : QDir(FSettings.AppFolder).filePath(FSettings.LogName))
{
    qRegisterMetaType<TUpdateStatus>();
}

TWebUpdate::~TWebUpdate()
{
    FCancel = true;
    if (FWorker.joinable())
        FWorker.join();
}

QStringList TWebUpdate::Components() const
{
    QStringList names;
    for (const TUpdateFile &file : FControl.Files) {
        if (!names.contains(file.Component))
            names.append(file.Component);
    }
    return names;
}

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
    FTemp = std::make_unique<QTemporaryDir>(
        (FSettings.TempFolder.isEmpty() ? QDir::tempPath() : FSettings.TempFolder) +
        QStringLiteral("/vevir-update-XXXXXX"));
    Log(QStringLiteral("Procurando atualização em %1:%2%3")
            .arg(FSettings.Ftp.Host)
            .arg(FSettings.Ftp.Port)
            .arg(FSettings.Ftp.Directory));
    RunWorker([this] {
        TFtpClient ftp(FSettings.Ftp);
        const TUpdateStatus status = Check(ftp);
        FBusy = false;
        QMetaObject::invokeMethod(this, [this, status] { emit CheckDone(status); }, Qt::QueuedConnection);
    });
}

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

    TFtpResult result = ftp.Download(FSettings.ControlFile, control, UpdateControl::kMaxControlBytes, &FCancel);
    if (result != TFtpResult::Ok) {
        FLastError = QStringLiteral("%1: %2 (%3)").arg(FSettings.ControlFile, Describe(result), ftp.Error());
        Log(FLastError);
        if (result == TFtpResult::NotFound || result == TFtpResult::TooLarge)
            return TUpdateStatus::NoUpdateOnServer;
        return result == TFtpResult::Cancelled ? TUpdateStatus::Cancelled : TUpdateStatus::CannotConnect;
    }
    Log(QStringLiteral("%1 recebido%2").arg(FSettings.ControlFile, ftp.UsedTls() ? QStringLiteral(" (TLS)") : QString()));

    result = ftp.Download(sigName, signature, 1024, &FCancel);
    if (result != TFtpResult::Ok) {
        FLastError = QStringLiteral("%1: %2 (%3)").arg(sigName, Describe(result), ftp.Error());
        Log(FLastError);
        if (result == TFtpResult::NotFound || result == TFtpResult::TooLarge)
            return TUpdateStatus::NoUpdateOnServer;
        return result == TFtpResult::Cancelled ? TUpdateStatus::Cancelled : TUpdateStatus::CannotConnect;
    }

    // Nothing of the control file is read before its signature holds.
    if (!UpdateControl::VerifySignature(ReadAll(control), ReadAll(signature), FSettings.PublicKey)) {
        FLastError = QStringLiteral("assinatura de %1 inválida: arquivo recusado").arg(FSettings.ControlFile);
        Log(FLastError);
        return TUpdateStatus::NoUpdateOnServer;
    }
    QString error;
    const std::optional<TUpdateControl> parsed = UpdateControl::Parse(control, &error);
    if (!parsed) {
        FLastError = QStringLiteral("%1 recusado: %2").arg(FSettings.ControlFile, error);
        Log(FLastError);
        return TUpdateStatus::NoUpdateOnServer;
    }
    FControl = *parsed;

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

    if (FControl.WhatsNew) {
        const QString local = FTemp->filePath(QStringLiteral("whatsnew.txt"));
        if (Fetch(ftp, *FControl.WhatsNew, local, &result))
            FWhatsNew = QString::fromUtf8(ReadAll(local));
        else if (result == TFtpResult::Cancelled)
            return TUpdateStatus::Cancelled;
    }
    Log(QStringLiteral("nova versão %1 de %2 encontrada (versão atual %3)")
            .arg(FControl.Version, FControl.Date, FSettings.CurrentVersion));
    return TUpdateStatus::NewVersion;
}

// Downloads one file and checks its size and digest; logs what failed.
bool TWebUpdate::Fetch(TFtpClient &ftp, const TUpdateFile &file, const QString &local, TFtpResult *result,
                       qint64 before, qint64 total)
{
    qint64 reported = -1;
    *result = ftp.Download(file.Name, local, file.Size, &FCancel, [&](qint64 done, qint64) {
        if (done == reported)
            return;
        reported = done;
        QMetaObject::invokeMethod(
            this,
            [this, name = file.Name, done, size = file.Size, before, total] {
                emit FileProgress(name, done, size);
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
    if (!in.open(QIODevice::ReadOnly) || in.size() != file.Size || !hash.addData(&in) ||
        hash.result() != file.Sha256) {
        FLastError = QStringLiteral("%1: tamanho ou SHA-256 não confere: arquivo recusado").arg(file.Name);
        Log(FLastError);
        *result = TFtpResult::Failed;
        return false;
    }
    return true;
}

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

TUpdateStatus TWebUpdate::Install()
{
    if (!FDownloaded || FBusy)
        return TUpdateStatus::InstallFailed;
    QList<TUpdateInstall::TItem> items;
    for (const TUpdateFile &file : FChosen)
        items.append({file, FTemp->filePath(QStringLiteral("files/") + file.Name)});
    TUpdateInstall install(FSettings.AppFolder);
    if (!install.Apply(items)) {
        FLastError = QStringLiteral("instalação desfeita, nada foi alterado: %1").arg(install.Error());
        Log(FLastError);
        return TUpdateStatus::InstallFailed;
    }
    for (const TUpdateFile &file : FChosen)
        Log(QStringLiteral("%1 atualizado").arg(file.Name));
    Log(QStringLiteral("atualização para a versão %1 concluída").arg(FControl.Version));
    FDownloaded = false;
    return TUpdateStatus::Installed;
}
