// What one copy of the program says to the copy already running, and where
// they meet. No sockets here: the names, the folder checks and the request's
// text, so that every rule can be tried without a second process.
//
// A request is one line of UTF-8 text:
//   "VEVIR-UROD/1 SHOW\n"         bring the main window forward
//   "VEVIR-UROD/1 OPEN <path>\n"  open an absolute path (a picture or a folder)
// The running copy answers "OK\n" to a request it takes and nothing to any
// other (it closes the connection).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace Instance {

// A request is at most this long, line end included: a path of PATH_MAX
// bytes and the words around it.
inline constexpr int kMaxRequestBytes = 4096 + 32;
inline constexpr char kAnswer[] = "OK\n";

struct TRequest
{
    enum class TKind { Show, Open };
    TKind kind = TKind::Show;
    QString path; // Open only: absolute, cleaned

    friend bool operator==(const TRequest &, const TRequest &) = default;
};

// The request's line, or none for a path no copy would take (relative,
// control characters, too long).
std::optional<QByteArray> Encode(const TRequest &request);

// The request a complete line (with or without its "\n") holds, or none.
std::optional<TRequest> Decode(const QByteArray &line);

// Whether a path may travel in a request: absolute, no control characters,
// not too long once in UTF-8.
bool AcceptablePath(const QString &path);

// Reads a request as its bytes come in.
class TRequestReader
{
public:
    enum class TState { NeedMore, Done, Refused };
    // Takes what arrived; Done once the line is complete and valid, Refused
    // for a line that is not a request or that grows past the limit.
    TState Feed(const QByteArray &bytes);
    TState State() const { return FState; }
    const TRequest &Request() const { return FRequest; }

private:
    QByteArray FBuffer;
    TState FState = TState::NeedMore;
    TRequest FRequest;
};

// The program's arguments (after its own name) as a request, paths made
// absolute against workingFolder. Arguments that start with "-" are options,
// of Qt's or anyone's, and ignored together with the value Qt's take; the
// first other argument is the one opened, a "file:" URL as its local path.
// None when there is no such argument.
std::optional<QString> PathFromArguments(const QStringList &arguments, const QString &workingFolder);

// The socket's and the lock's file names for a copy of the program living in
// programFolder: two installed copies in different folders never meet.
QString SocketName(const QString &programFolder);
QString LockName(const QString &programFolder);

// The folder where copies meet: runtimeDir ($XDG_RUNTIME_DIR) when it is a
// folder of this user's that nobody else may enter; otherwise a folder
// "vevir-urod-<uid>" made under fallbackBase with those rights. Empty when
// neither can be had (the program then runs on its own).
QString MeetingFolder(const QString &runtimeDir, const QString &fallbackBase);

// The longest socket path the system takes.
int MaxSocketPath();

} // namespace Instance
