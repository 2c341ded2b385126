// One running copy of the program per user and program folder. The first
// copy listens on a local socket in the user's private runtime folder;
// a copy started after it hands its request over there and ends. A lock
// file held around "is anyone there? then I listen" makes two copies
// started at the same moment end with one listening.
#pragma once

#include "platform/ipc/InstanceProtocol.h"

#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

class TSingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class TStart {
        First,      // no copy was running: this one listens now
        HandedOver, // a running copy took the request: end this one
        NoAnswer,   // a copy is there but did not take the request
        Alone,      // no private folder or socket could be had: run unshared
    };

    explicit TSingleInstance(QObject *parent = nullptr);
    ~TSingleInstance() override;

    // Before anything shows. meetingFolder empty: Alone.
    TStart Start(const QString &meetingFolder, const QString &programFolder, const Instance::TRequest &request);

    // Requests taken before Ready wait; from Ready on each is passed on
    // (Requested) from the event loop, in the order they came.
    void Ready();
    // Stops listening and removes the socket (a restart hands over to a new
    // copy that must not find this one).
    void Stop();

    QString SocketPath() const { return FSocketPath; }

signals:
    void Requested(const Instance::TRequest &request);

private:
    TStart HandOver(QLocalSocket &socket, const Instance::TRequest &request);
    void Accept();
    void Take(const Instance::TRequest &request);

    QLocalServer *FServer = nullptr;
    QString FSocketPath;
    bool FReady = false;
    QList<Instance::TRequest> FWaiting;
};

// The running copy's channel, or none (tests, or before start-up).
extern TSingleInstance *SingleInstance;
