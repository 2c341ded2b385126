// The update tests' fixture: a throwaway Ed25519 key pair, an update folder
// published on disk (control file, signature, files) and a loopback FTP
// server (tests/ftpserver.py, pyftpdlib) that serves it.
#pragma once

#include "TestFiles.h"
#include "platform/update/WebUpdate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

struct TTestKey {
    QByteArray Public, Secret;
    TTestKey()
    {
        if (sodium_init() < 0)
            qFatal("libsodium");
        Public.resize(crypto_sign_PUBLICKEYBYTES);
        Secret.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(Public.data()),
                            reinterpret_cast<unsigned char *>(Secret.data()));
    }
    QByteArray Sign(const QByteArray &data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
                             reinterpret_cast<const unsigned char *>(Secret.constData()));
        return signature;
    }
};

inline const QString kUpdateDir = QStringLiteral("/public_ftp/apps/VevirUrod/32");
inline const QString kControlName = QStringLiteral("DerodOror32.INF");

inline QByteArray Sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// One file of a published update. Announced size and digest default to the
// content's.
struct TPublished {
    QString Name;
    QByteArray Content;
    QString Component = QStringLiteral("Programa");
    qint64 AnnouncedSize = -1;
    QByteArray AnnouncedSha = {};
    bool Executable = false;
};

// Writes the update folder under root: the files, the control file and its
// signature by key (no signature when key is null).
inline QString Publish(const QString &root, const QString &version, const QList<TPublished> &files,
                       const TTestKey *key, const QByteArray &whatsNew = {})
{
    const QString folder = root + kUpdateDir;
    QDir().mkpath(folder);
    QByteArray ini = "[Update]\r\nVersion=" + version.toUtf8() + "\r\nDate=17/12/2026\r\n";
    if (!whatsNew.isEmpty()) {
        WriteAll(folder + QStringLiteral("/novidades.txt"), whatsNew);
        ini += "WhatsNew=novidades.txt\r\nWhatsNewSize=" + QByteArray::number(whatsNew.size()) +
               "\r\nWhatsNewSHA256=" + Sha256Hex(whatsNew) + "\r\n";
    }
    ini += "Files=" + QByteArray::number(files.size()) + "\r\n";
    int i = 0;
    for (const TPublished &file : files) {
        ini += "[File" + QByteArray::number(++i) + "]\r\nName=" + file.Name.toUtf8() + "\r\nSize=" +
               QByteArray::number(file.AnnouncedSize >= 0 ? file.AnnouncedSize : file.Content.size()) +
               "\r\nSHA256=" + (file.AnnouncedSha.isEmpty() ? Sha256Hex(file.Content) : file.AnnouncedSha) +
               "\r\nComponent=" + file.Component.toUtf8() + "\r\n" + (file.Executable ? "Executable=1\r\n" : "");
        if (UpdateControl::IsPlainFileName(file.Name))
            WriteAll(folder + QLatin1Char('/') + file.Name, file.Content);
    }
    WriteAll(folder + QLatin1Char('/') + kControlName, ini);
    QFile::remove(folder + QLatin1Char('/') + kControlName + QStringLiteral(".sig"));
    if (key)
        WriteAll(folder + QLatin1Char('/') + kControlName + QStringLiteral(".sig"), key->Sign(ini));
    return folder;
}

// The loopback server; stopped (killed) with the object.
class TFtpServer
{
public:
    TFtpServer(const QString &root, const QStringList &options = {})
    {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(VEVIR_SOURCE_DIR "/tests/ftpserver.py"), root, User, Password} +
                           options);
        if (FProcess.waitForReadyRead(15000))
            Port = FProcess.readLine().trimmed().toInt();
    }
    ~TFtpServer()
    {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    bool Running() const { return Port > 0; }

    const QString User = QStringLiteral("leitor");
    const QString Password = QStringLiteral("senha-de-teste");
    int Port = 0;

private:
    QProcess FProcess;
};

// Settings for an update of the program in appFolder (version 1.0.0.4) from
// the loopback server, signed with key, working in tempFolder.
inline TWebUpdateSettings LoopbackSettings(const TFtpServer &server, const TTestKey &key, const QString &appFolder,
                                           const QString &tempFolder)
{
    TWebUpdateSettings s;
    s.Ftp.Host = QStringLiteral("127.0.0.1");
    s.Ftp.Port = server.Port;
    s.Ftp.User = server.User;
    s.Ftp.Password = server.Password;
    s.Ftp.Directory = kUpdateDir;
    s.Ftp.ConnectTimeoutS = 5;
    s.Ftp.StallTimeoutS = 2;
    s.ControlFile = kControlName;
    s.PublicKey = key.Public;
    s.AppFolder = appFolder;
    s.CurrentVersion = QStringLiteral("1.0.0.4");
    s.LogName = QStringLiteral("WUPDATE.LOG");
    s.TempFolder = tempFolder;
    return s;
}

// Every file of a folder with its bytes (and a symbolic link's target), to
// tell that an install left it exactly as it was.
inline QMap<QString, QByteArray> Snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const auto entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            files.insert(entry.fileName(), "-> " + entry.symLinkTarget().toUtf8());
        else if (entry.isDir())
            files.insert(entry.fileName(), "<dir>");
        else
            files.insert(entry.fileName(),
                         ReadAll(entry.filePath()) + " mode " + QByteArray::number(int(entry.permissions())));
    }
    return files;
}
