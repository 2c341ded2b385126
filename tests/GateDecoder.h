// A decoder for tests: the made-up extension ".gate" decodes nothing from
// disk and can be held, so a test sees the decoding queue as it stands.
#pragma once

#include "platform/picture/Picture.h"

#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>

// Register once with Picture::RegisterDecoder(QStringLiteral("gate"), GateDecode).
// Decoder of the made-up extension ".gate": records what it is asked for and
// holds every decode while the gate is closed, so the tests see the queue as
// it stands. Names holding "falha" fail.
struct TGate
{
    std::mutex Mutex;
    std::condition_variable Opened;
    bool Open = true;
    QStringList Started; // base names, in the order the decodes began
    QList<QSize> Bounds;

    void SetOpen(bool open)
    {
        {
            std::lock_guard lock(Mutex);
            Open = open;
        }
        Opened.notify_all();
    }
    QStringList Seen()
    {
        std::lock_guard lock(Mutex);
        return Started;
    }
    QList<QSize> BoundsSeen()
    {
        std::lock_guard lock(Mutex);
        return Bounds;
    }
    void Forget()
    {
        std::lock_guard lock(Mutex);
        Started.clear();
        Bounds.clear();
    }
};

inline TGate &Gate()
{
    static TGate gate;
    return gate;
}

inline QImage GateDecode(const QString &path, QSize bound)
{
    TGate &gate = Gate();
    std::unique_lock lock(gate.Mutex);
    gate.Started << QFileInfo(path).completeBaseName();
    gate.Bounds << bound;
    // Bounded, so a failing test cannot hang the pool's workers.
    gate.Opened.wait_for(lock, std::chrono::seconds(20), [&] { return gate.Open; });
    if (path.contains(QLatin1String("falha")))
        throw EInvalidGraphic(QStringLiteral("Invalid image: \"%1\"").arg(path));
    QImage image(Picture::FitSize(QSize(320, 240), bound), QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

// Closes the gate while it lives. Declare it after the pool: the gate opens
// again before the pool waits for its workers.
struct TGateClosed
{
    TGateClosed()
    {
        Gate().Forget();
        Gate().SetOpen(false);
    }
    ~TGateClosed() { Gate().SetOpen(true); }
};

inline QString GateFile(int n)
{
    return QStringLiteral("/nenhures/%1.gate").arg(n, 2, 10, QLatin1Char('0'));
}

