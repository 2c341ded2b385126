/*
 * Builds and checks the one-line requests that a new copy sends to the running one, and derives
 * the names and folder where they meet. Encode and Decode both clean the path and pass it through
 * AcceptablePath, so a line one side writes reads back as the same request on the other.
 * TRequestReader gathers bytes up to a line end and hands that line to Decode. PathFromArguments
 * picks the path an Open request carries from the command line.
 */
#include "platform/ipc/InstanceProtocol.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Instance {

namespace {
// Every line starts with this, trailing space included; Decode refuses any line that does not.
const QByteArray kMagic = QByteArrayLiteral("VEVIR-UROD/1 ");
const QByteArray kShow = QByteArrayLiteral("SHOW");
const QByteArray kOpen = QByteArrayLiteral("OPEN ");

// Qt's own options that take a value: started from a desktop or a script
// with them, the program must not open the value as a file.
const QStringList kQtOptionsWithValue = {
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),   QStringLiteral("qmljsdebugger"),      QStringLiteral("qwindowgeometry"),
    QStringLiteral("qwindowicon"), QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
    QStringLiteral("display"),  QStringLiteral("name"),               QStringLiteral("geometry"),
    QStringLiteral("style"),    QStringLiteral("stylesheet"),         QStringLiteral("title"),
};

bool HasControlCharacter(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// A folder of this user's, not a link, that no one else may enter.
bool PrivateFolder(const QString &path)
{
    struct stat info{};
    // lstat, not stat: a symbolic link is judged as itself and fails S_ISDIR.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // Masking with 077 demands no group or other bits at all, so mode 0700 passes and 0755 fails.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}
} // namespace

bool AcceptablePath(const QString &path)
{
    // The 1 counts the line end. With a limit of 4128, a 13-byte magic and a 5-byte "OPEN ", a
    // path of up to 4109 UTF-8 bytes passes.
    return path.startsWith(QLatin1Char('/')) && !HasControlCharacter(path)
        && path.toUtf8().size() + kMagic.size() + kOpen.size() + 1 <= kMaxRequestBytes;
}

std::optional<QByteArray> Encode(const TRequest &request)
{
    if (request.kind == TRequest::TKind::Show)
        return kMagic + kShow + '\n';
    // The path is cleaned before the check, so the length tested is that of the text actually
    // sent.
    const QString path = QDir::cleanPath(request.path);
    if (!AcceptablePath(path))
        return std::nullopt;
    return kMagic + kOpen + path.toUtf8() + '\n';
}

std::optional<TRequest> Decode(const QByteArray &line)
{
    QByteArray text = line;
    if (text.endsWith('\n'))
        text.chop(1);
    // The 1 stands for the line end, chopped or absent, so the limit matches the one Encode keeps.
    if (text.size() + 1 > kMaxRequestBytes || !text.startsWith(kMagic))
        return std::nullopt;
    text.remove(0, kMagic.size());
    if (text == kShow)
        return TRequest{};
    if (!text.startsWith(kOpen))
        return std::nullopt;
    text.remove(0, kOpen.size());
    // The stateless decoder with hasError refuses invalid UTF-8 instead of replacing it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = utf8.decode(text);
    if (utf8.hasError() || !AcceptablePath(path))
        return std::nullopt;
    // Cleaning again turns "." and ".." parts into the same form Encode would have sent.
    return TRequest{TRequest::TKind::Open, QDir::cleanPath(path)};
}

TRequestReader::TState TRequestReader::Feed(const QByteArray &bytes)
{
    // Once Done or Refused, the state is final and later bytes are ignored.
    if (FState != TState::NeedMore)
        return FState;
    // Bytes past the limit are dropped here; room can reach 0.
    const qsizetype room = kMaxRequestBytes - FBuffer.size();
    FBuffer += bytes.left(room);
    const qsizetype end = FBuffer.indexOf('\n');
    if (end < 0) {
        // A line that fills the limit without ending is no request.
        if (FBuffer.size() >= kMaxRequestBytes || bytes.size() > room)
            FState = TState::Refused;
        return FState;
    }
    // One request a connection: anything after the line is not taken.
    if (end + 1 != FBuffer.size()) {
        FState = TState::Refused;
        return FState;
    }
    // Decode gets the line with its "\n" and chops it itself.
    if (const std::optional<TRequest> request = Decode(FBuffer)) {
        FRequest = *request;
        FState = TState::Done;
    } else {
        FState = TState::Refused;
    }
    return FState;
}

std::optional<QString> PathFromArguments(const QStringList &arguments, const QString &workingFolder)
{
    // After "--" every argument is a path, even one starting with "-".
    bool options = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.isEmpty())
            continue;
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument.startsWith(QLatin1Char('-'))) {
            // "-platform" and "--platform" both give "platform". "--style=x" carries its own
            // value, so the next argument is not skipped.
            QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
            if (!name.contains(QLatin1Char('=')) && kQtOptionsWithValue.contains(name))
                ++i; // its value
            continue;
        }
        QString path = argument;
        // The prefix is compared case-insensitively, so "FILE:" counts too.
        if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(path);
            // Only this machine's files: no host, or this one by name.
            if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
                continue;
            // toLocalFile gives the path with the URL's escapes decoded.
            path = url.toLocalFile();
        }
        // A relative path resolves against workingFolder, while an absolute one stays. For
        // instance "a/../b.jpg" in "/home/u" gives "/home/u/b.jpg".
        return QDir::cleanPath(QDir(workingFolder).absoluteFilePath(path));
    }
    return std::nullopt;
}

namespace {
QString FolderKey(const QString &programFolder)
{
    // canonicalPath is empty for a folder that does not exist, hence the absolutePath fallback.
    // Where it exists, links are resolved, so two routes to one folder share a key.
    const QString folder = QDir::cleanPath(QDir(programFolder).canonicalPath().isEmpty()
                                               ? QDir(programFolder).absolutePath()
                                               : QDir(programFolder).canonicalPath());
    // 16 hex characters, the first 8 bytes of the SHA-256, keep the socket path short against
    // MaxSocketPath.
    return QString::fromLatin1(
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}
} // namespace

QString SocketName(const QString &programFolder)
{
    return QStringLiteral("vevir-urod-%1.sock").arg(FolderKey(programFolder));
}

QString LockName(const QString &programFolder)
{
    return QStringLiteral("vevir-urod-%1.lock").arg(FolderKey(programFolder));
}

QString MeetingFolder(const QString &runtimeDir, const QString &fallbackBase)
{
    // runtimeDir is taken only when it is absolute and private; otherwise the fallback is built.
    if (runtimeDir.startsWith(QLatin1Char('/')) && PrivateFolder(runtimeDir))
        return QDir::cleanPath(runtimeDir);
    if (!fallbackBase.startsWith(QLatin1Char('/')))
        return QString();
    const QString own = QDir::cleanPath(fallbackBase) + QStringLiteral("/vevir-urod-%1").arg(::getuid());
    // EEXIST is accepted so a folder left from an earlier run is reused, but PrivateFolder still
    // checks its owner, its type and its mode.
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    return PrivateFolder(own) ? own : QString();
}

int MaxSocketPath()
{
    // One byte of sun_path is kept for the terminating NUL.
    return int(sizeof(sockaddr_un{}.sun_path)) - 1;
}

} // namespace Instance
