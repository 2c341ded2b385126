// Downloads files from the update server's folder over FTP (libcurl):
// passive mode, explicit TLS whenever the server offers it, cancel from
// another thread, progress. Every wait is bounded: a connect timeout, a
// stall timeout (no byte for that long) and an overall deadline from the
// most the file may hold at a minimum rate; a file of known size ends at
// that size even when the server keeps the connection open. Used on a
// worker thread; one object keeps one connection across downloads.
#pragma once

#include <QString>

#include <atomic>
#include <functional>

struct TFtpSettings {
    QString Host;
    int Port = 21;
    QString User;
    QString Password;
    QString Directory;        // absolute, e.g. "/public_ftp/apps/VevirUrod/32"
    int ConnectTimeoutS = 20; // to reach the server and log in
    int StallTimeoutS = 30;   // no byte for this long ends a transfer
    // The slowest rate allowed: a transfer of up to N bytes ends after
    // ConnectTimeoutS + StallTimeoutS + N / MinRateBytesPerS seconds.
    int MinRateBytesPerS = 2048;
    QString CaFile; // certificates to trust besides the system's (tests)
};

enum class TFtpResult {
    Ok,
    CannotConnect, // no server, refused, timed out, login refused
    NotFound,      // the server has no such file
    TooLarge,      // more bytes than allowed
    Stalled,       // no byte for the stall timeout
    TooSlow,       // the overall deadline passed
    Cancelled,
    Failed,        // dropped connection, local write error, anything else
};

class TFtpClient
{
public:
    explicit TFtpClient(TFtpSettings settings);
    ~TFtpClient();
    TFtpClient(const TFtpClient &) = delete;
    TFtpClient &operator=(const TFtpClient &) = delete;

    // Receives (bytes so far, bytes expected or 0).
    using TProgress = std::function<void(qint64, qint64)>;

    // Downloads remoteName from the folder into localPath (created or
    // truncated). More than maxBytes ends the transfer with TooLarge; with
    // exact, maxBytes is the file's announced size and the transfer is
    // complete once that many bytes came and the server sent no more within
    // a second. A set cancel flag ends it within a second. Error() tells
    // what went wrong.
    TFtpResult Download(const QString &remoteName, const QString &localPath, qint64 maxBytes, bool exact,
                        const std::atomic<bool> *cancel, const TProgress &progress = {});

    // The deadline of a transfer of up to bytes, in milliseconds.
    qint64 DeadlineMs(qint64 bytes) const;

    QString Error() const { return FError; }
    // Whether the last transfer ran over TLS.
    bool UsedTls() const { return FUsedTls; }

private:
    TFtpSettings FSettings;
    void *FCurl = nullptr;
    QString FError;
    bool FUsedTls = false;
};
