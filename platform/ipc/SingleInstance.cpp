#include "platform/ipc/SingleInstance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

TSingleInstance *SingleInstance = nullptr;

namespace {
// How long a copy waits for each step of the other: the lock (held only
// for a connect and a listen), the connection, and the answer (the running
// copy may be inside a long step of its start-up).
constexpr int kLockWaitMs = 5000;
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 15000;
// A connection that has not sent its request by then is dropped.
constexpr int kRequestMs = 2000;

// The lock file, held until the object goes. Taken with retries so that a
// copy stuck while holding it cannot hold this one for ever.
class TLock
{
public:
    explicit TLock(const QString &path)
        : FFd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (FFd < 0)
            return;
        const QDeadlineTimer deadline(kLockWaitMs);
        while (::flock(FFd, LOCK_EX | LOCK_NB) != 0 && !deadline.hasExpired())
            QThread::msleep(5);
    }
    ~TLock() { Release(); }
    void Release()
    {
        if (FFd >= 0)
            ::close(FFd); // closing drops the lock
        FFd = -1;
    }

private:
    int FFd;
};

// Only this user's processes may speak to the running copy; the private
// folder already says so, the peer's credentials say it again.
bool SameUser(const QLocalSocket &socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
        && peer.uid == ::getuid();
}
} // namespace

TSingleInstance::TSingleInstance(QObject *parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance()
{
    Stop();
    if (SingleInstance == this)
        SingleInstance = nullptr;
}

TSingleInstance::TStart TSingleInstance::Start(const QString &meetingFolder, const QString &programFolder,
                                               const Instance::TRequest &request)
{
    if (meetingFolder.isEmpty())
        return TStart::Alone;
    const QString socketPath = meetingFolder + u'/' + Instance::SocketName(programFolder);
    if (QFile::encodeName(socketPath).size() > Instance::MaxSocketPath())
        return TStart::Alone;

    TLock lock(meetingFolder + u'/' + Instance::LockName(programFolder));
    {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(kConnectMs)) {
            lock.Release();
            return HandOver(socket, request);
        }
    }
    // Nobody answers: a socket file there was left by a copy that ended
    // without removing it.
    QLocalServer::removeServer(socketPath);
    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath))
        return TStart::Alone;
    FServer = server.release();
    FSocketPath = socketPath;
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
    SingleInstance = this;
    return TStart::First;
}

TSingleInstance::TStart TSingleInstance::HandOver(QLocalSocket &socket, const Instance::TRequest &request)
{
    // A path no copy would take (a file name with control characters) still
    // brings the running copy forward.
    const QByteArray line = Instance::Encode(request).value_or(*Instance::Encode(Instance::TRequest{}));
    socket.write(line);
    if (!socket.waitForBytesWritten(kConnectMs) && socket.bytesToWrite() > 0)
        return TStart::NoAnswer;
    const QByteArray expected(Instance::kAnswer);
    QByteArray answer;
    const QDeadlineTimer deadline(kAnswerMs);
    while (answer.size() < expected.size() && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer += socket.read(expected.size() - answer.size());
    }
    return answer == expected ? TStart::HandedOver : TStart::NoAnswer;
}

void TSingleInstance::Accept()
{
    while (QLocalSocket *socket = FServer ? FServer->nextPendingConnection() : nullptr) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!SameUser(*socket)) {
            socket->abort();
            continue;
        }
        QTimer::singleShot(kRequestMs, socket, [socket] { socket->abort(); });
        auto reader = std::make_shared<Instance::TRequestReader>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
            using TState = Instance::TRequestReader::TState;
            if (reader->State() != TState::NeedMore)
                return; // answered or refused already
            while (socket->bytesAvailable() > 0 && reader->State() == TState::NeedMore)
                reader->Feed(socket->read(Instance::kMaxRequestBytes));
            switch (reader->State()) {
            case TState::NeedMore:
                return;
            case TState::Refused:
                socket->abort();
                return;
            case TState::Done:
                socket->write(Instance::kAnswer);
                socket->disconnectFromServer();
                Take(reader->Request());
                return;
            }
        });
    }
}

void TSingleInstance::Take(const Instance::TRequest &request)
{
    if (!FReady) {
        FWaiting << request;
        return;
    }
    // From the event loop: what the request starts (a folder's load, a
    // message box) never runs inside the socket's own signal.
    QMetaObject::invokeMethod(this, [this, request] { emit Requested(request); }, Qt::QueuedConnection);
}

void TSingleInstance::Ready()
{
    FReady = true;
    for (const Instance::TRequest &request : std::exchange(FWaiting, {}))
        Take(request);
}

void TSingleInstance::Stop()
{
    if (!FServer)
        return;
    FServer->close(); // removes the socket file
    delete FServer;
    FServer = nullptr;
}
