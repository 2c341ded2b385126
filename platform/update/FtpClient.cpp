/*
 * Downloads one file over FTP with libcurl into a local file, limiting its size, total time and
 * idle gaps, and reporting progress. Download fills a TTransfer that libcurl's two callbacks
 * share: WriteData appends bytes to the file and counts them, and OnProgress checks cancellation
 * and the clocks. Both record why they stopped in flags that Download reads after
 * curl_easy_perform to choose a TFtpResult. The handle is created once per client and reset at the
 * start of each download, and FError and FUsedTls describe the most recent call.
 */
#include "platform/update/FtpClient.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>

namespace {

// std::call_once runs libcurl's global initialisation once per process, even when clients are
// created on several threads.
void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using TClock = std::chrono::steady_clock;

struct TTransfer {
    QFile *File = nullptr;
    CURL *Curl = nullptr;
    qint64 Received = 0;
    qint64 MaxBytes = 0;
    // MaxBytes is then the file's announced size rather than a mere ceiling, so reaching it means
    // the file is complete.
    bool Exact = false;
    bool TooLarge = false;
    bool WriteFailed = false;
    bool Stalled = false;
    bool TooSlow = false;
    bool Complete = false; // every announced byte came; the rest of the wait is cut
    const std::atomic<bool> *Cancel = nullptr;
    const TFtpClient::TProgress *Progress = nullptr;
    TClock::time_point Start, LastByte, Deadline, CompleteAt;
    TClock::duration Stall{};
};

// How long a server may keep a finished transfer open before it is cut.
constexpr auto kCompleteGrace = std::chrono::seconds(1);

size_t WriteData(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<TTransfer *>(user);
    const qint64 n = qint64(size * count);
    // A chunk that would pass MaxBytes is refused whole; returning a count other than n makes
    // libcurl end the transfer with a write error.
    if (t->Received + n > t->MaxBytes) {
        t->TooLarge = true;
        return 0;
    }
    if (t->File->write(data, n) != n) {
        t->WriteFailed = true;
        return 0;
    }
    t->Received += n;
    t->LastByte = TClock::now();
    // Under Exact, the arrival of the last announced byte starts the grace period that OnProgress
    // counts.
    if (t->Exact && t->Received == t->MaxBytes)
        t->CompleteAt = t->LastByte;
    return size_t(n);
}

int OnProgress(void *user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto *t = static_cast<TTransfer *>(user);
    // A non-zero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK; Download tells
    // cancellation, completion and the time limits apart by the flags set here.
    if (t->Cancel && t->Cancel->load())
        return 1;
    if (t->Progress && *t->Progress)
        (*t->Progress)(qint64(now), qint64(total));
    // Our own clocks, checked at least once a second: libcurl's low-speed
    // check reacts seconds late, and it knows no overall limit from a size.
    const TClock::time_point clock = TClock::now();
    // A server that keeps the connection open after the last announced byte is cut once
    // kCompleteGrace has passed, and Download then reports Ok.
    if (t->Exact && t->Received == t->MaxBytes && clock - t->CompleteAt >= kCompleteGrace) {
        t->Complete = true;
        return 1;
    }
    if (clock >= t->Deadline) {
        t->TooSlow = true;
        return 1;
    }
    curl_off_t started = 0;
    // This time is in microseconds from the start and stays 0 until the transfer is about to
    // begin, so no stall is counted while connecting or logging in.
    curl_easy_getinfo(t->Curl, CURLINFO_PRETRANSFER_TIME_T, &started);
    if (started > 0) {
        // The stall clock runs from the request (or the last byte), never
        // from the connection's start.
        const TClock::time_point since =
            std::max(t->LastByte, t->Start + std::chrono::microseconds(started));
        if (clock - since >= t->Stall) {
            t->Stalled = true;
            return 1;
        }
    }
    return 0;
}

} // namespace

TFtpClient::TFtpClient(TFtpSettings settings) : FSettings(std::move(settings))
{
    InitCurl();
    FCurl = curl_easy_init();
}

TFtpClient::~TFtpClient()
{
    if (FCurl)
        curl_easy_cleanup(static_cast<CURL *>(FCurl));
}

// Connect and stall allowances plus the time the bytes take at the minimum rate, rounded up; a
// rate below 1 counts as 1. Example: 10 s and 30 s with 2,500,000 bytes at 50,000 bytes/s give
// 40,000 + 50,000 = 90,000 ms.
qint64 TFtpClient::DeadlineMs(qint64 bytes) const
{
    const qint64 rate = qMax(1, FSettings.MinRateBytesPerS);
    return (qint64(FSettings.ConnectTimeoutS) + FSettings.StallTimeoutS) * 1000 + (bytes * 1000 + rate - 1) / rate;
}

TFtpResult TFtpClient::Download(const QString &remoteName, const QString &localPath, qint64 maxBytes, bool exact,
                                const std::atomic<bool> *cancel, const TProgress &progress)
{
    FError.clear();
    FUsedTls = false;
    auto *curl = static_cast<CURL *>(FCurl);
    if (!curl) {
        FError = QStringLiteral("libcurl não iniciou");
        return TFtpResult::Failed;
    }

    QFile file(localPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FError = file.errorString();
        return TFtpResult::Failed;
    }

    // "%2F" makes the folder absolute on the server, not relative to the
    // account's home folder.
    QString path = FSettings.Directory;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    const QByteArray url = "ftp://" + QUrl::toAce(FSettings.Host) + ':' + QByteArray::number(FSettings.Port) +
                           "/%2F" + QUrl::toPercentEncoding(path, "/") + '/' +
                           QUrl::toPercentEncoding(remoteName);

    TTransfer t;
    t.File = &file;
    t.Curl = curl;
    t.MaxBytes = maxBytes;
    t.Exact = exact;
    t.Cancel = cancel;
    t.Progress = &progress;
    t.Start = t.LastByte = TClock::now();
    const qint64 deadlineMs = DeadlineMs(maxBytes);
    t.Deadline = t.Start + std::chrono::milliseconds(deadlineMs);
    t.Stall = std::chrono::seconds(FSettings.StallTimeoutS);

    // The reset clears the options of any earlier download, so only the options set below apply.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    const QByteArray user = FSettings.User.toUtf8(), password = FSettings.Password.toUtf8();
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    // TLS is used when the server offers it; otherwise the login goes in plain text, and FUsedTls
    // afterwards records which one happened.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L); // passive
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(FSettings.ConnectTimeoutS));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(FSettings.StallTimeoutS));
    // A backstop behind our own deadline, for waits where libcurl does not
    // call back.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(qMin<qint64>(deadlineMs + 2000, LONG_MAX)));
    const QByteArray caFile = QFile::encodeName(FSettings.CaFile);
    if (!FSettings.CaFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);

    const CURLcode code = curl_easy_perform(curl);
    // message is local to this call, so the handle stops pointing at it before it goes out of
    // scope.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (!file.flush())
        t.WriteFailed = true;
    file.close();

    curl_off_t connectTime = 0;
    curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME_T, &connectTime);
    // Only a TLS handshake leaves a non-zero app-connect time.
    FUsedTls = connectTime > 0;

    // The completion cut comes back as a callback abort, so it is taken as success before any
    // abort can be read as cancellation.
    if (t.Complete && !t.WriteFailed && t.Received == t.MaxBytes && code == CURLE_ABORTED_BY_CALLBACK)
        return TFtpResult::Ok;
    // Both our own deadline and libcurl's backstop timeout, once the deadline has passed, are
    // reported as too slow, and this check comes ahead of a stall.
    if (t.TooSlow || (code == CURLE_OPERATION_TIMEDOUT && TClock::now() >= t.Deadline)) {
        FError = QStringLiteral("prazo de %1 s esgotado com %2 bytes recebidos")
                     .arg((deadlineMs + 999) / 1000)
                     .arg(t.Received);
        return TFtpResult::TooSlow;
    }
    if (t.Stalled) {
        FError = QStringLiteral("nenhum byte em %1 s").arg(FSettings.StallTimeoutS);
        return TFtpResult::Stalled;
    }
    if (code == CURLE_OK) {
        if (file.error() != QFileDevice::NoError || t.WriteFailed) {
            FError = file.errorString();
            return TFtpResult::Failed;
        }
        return TFtpResult::Ok;
    }
    // Uses libcurl's detailed message when it wrote one, else the generic text for the code.
    FError = QString::fromUtf8(message[0] ? message : curl_easy_strerror(code)).trimmed();
    if (t.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return TFtpResult::TooLarge;
    if (t.WriteFailed) {
        FError = file.errorString();
        return TFtpResult::Failed;
    }
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return TFtpResult::Cancelled;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_REMOTE_ACCESS_DENIED:
        return TFtpResult::NotFound;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return TFtpResult::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT: {
        // Before the transfer began (connecting, logging in) it is a failed
        // connection; once the file was coming, a stall.
        curl_off_t started = 0;
        curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &started);
        return started > 0 ? TFtpResult::Stalled : TFtpResult::CannotConnect;
    }
    default:
        return TFtpResult::Failed;
    }
}
