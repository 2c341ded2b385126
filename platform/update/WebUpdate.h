// The online update: finds the control file on the update server, checks its
// signature and version, gets the "what is new" text, downloads the chosen
// components' files into a temporary folder of its own and verifies them,
// then installs them beside the executable (TUpdateInstall). Transfers run
// on a worker thread; results and progress arrive as signals on the thread
// that owns the object. Every event goes to the log ("WUPDATE.LOG").
#pragma once

#include "platform/update/FtpClient.h"
#include "platform/update/UpdateControl.h"
#include "platform/update/UpdateInstall.h"
#include "platform/update/UpdateLog.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

struct TWebUpdateSettings {
    TFtpSettings Ftp;
    QString ControlFile;    // "DerodOror32.INF"; its signature is ControlFile + ".sig"
    QByteArray PublicKey;   // Ed25519, 32 bytes
    QString AppFolder;      // where the program's files are installed
    QString CurrentVersion; // the running program's
    QString LogName;        // relative to AppFolder, e.g. "WUPDATE.LOG"
    QString TempFolder;     // where downloads go; the system's when empty
    // Files of the program's folder an update never replaces (the user's
    // settings); the log, the control file and its signature are added.
    QStringList ProtectedNames;
};

enum class TUpdateStatus {
    NewVersion,
    NoNewVersion,
    NoUpdateOnServer, // no control file, or one that is not signed by our key or is not valid
    CannotConnect,
    NoFilesFound,
    FailedDownload,
    FolderNotWritable, // checked before downloading: the program's folder takes no new file
    NotEnoughSpace,    // checked before downloading: too little free space for the files
    Cancelled,
    Downloaded, // every chosen file came and matched
    Installed,
    InstallFailed,
};

class TWebUpdate : public QObject
{
    Q_OBJECT

public:
    explicit TWebUpdate(TWebUpdateSettings settings, QObject *parent = nullptr);
    ~TWebUpdate() override; // cancels and waits for the worker

    const TWebUpdateSettings &Settings() const { return FSettings; }

    // Finishes an install an earlier run left cut short and removes what
    // earlier updates left behind; then looks for a newer version.
    // CheckDone tells the outcome.
    void StartCheck();
    // After NewVersion: the control file, the "what is new" text (empty
    // when there is none or it did not match), the components in file order.
    const TUpdateControl &Control() const { return FControl; }
    QString WhatsNew() const { return FWhatsNew; }
    QStringList Components() const;

    // Checks that the program's folder takes new files and that there is
    // room for them, then downloads and verifies the files of the chosen
    // components; DownloadDone tells the outcome.
    void StartDownload(const QStringList &components);
    // After a successful download: puts the files in place. Installed, or
    // InstallFailed with the folder as it was.
    TUpdateStatus Install();

    // Stops a running transfer within a second.
    void Cancel() { FCancel = true; }
    bool Busy() const { return FBusy; }
    // What went wrong last, for the log.
    QString LastError() const { return FLastError; }
    QString LogPath() const { return FLog.Path(); }

    // Free bytes for an unprivileged user on the file system of a folder,
    // or -1 when unknown. Tests replace it.
    std::function<qint64(const QString &folder)> FreeSpace;
    // The names a control file may not list.
    QStringList ProtectedNames() const;

signals:
    void CheckDone(TUpdateStatus status);
    void FileProgress(const QString &name, qint64 done, qint64 size);
    void TotalProgress(qint64 done, qint64 total);
    void DownloadDone(TUpdateStatus status);

private:
    void RunWorker(std::function<void()> work);
    void Log(const QString &text) const { FLog.Write(text); }
    TUpdateStatus Check(TFtpClient &ftp);
    TUpdateStatus Download(TFtpClient &ftp, const QList<TUpdateFile> &files);
    bool Fetch(TFtpClient &ftp, const TUpdateFile &file, const QString &local, TFtpResult *result,
               qint64 before = 0, qint64 total = 0);
    TUpdateStatus CheckRoom(const QList<TUpdateFile> &files);

    TWebUpdateSettings FSettings;
    TUpdateLog FLog;
    std::unique_ptr<QTemporaryDir> FTemp;
    TFolderLock FTempLock; // tells later runs the folder is in use
    TUpdateControl FControl;
    QString FWhatsNew;
    QList<TUpdateFile> FChosen;
    bool FDownloaded = false;
    QString FLastError;
    std::atomic<bool> FCancel{false};
    std::atomic<bool> FBusy{false};
    std::thread FWorker;
};

Q_DECLARE_METATYPE(TUpdateStatus)
