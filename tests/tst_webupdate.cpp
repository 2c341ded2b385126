// The online update without windows: the control file and its signature,
// versions, transfers from a loopback FTP server (and from vsftpd over TLS),
// every wait bounded, the checks before downloading, verifying, installing
// all or nothing even when the process is killed half-way, the log, and
// every bad server, file and signature refused with the program's folder
// left byte for byte as it was.
#include "UpdateFixture.h"

#include "platform/update/UpdateInstall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Registers QList<TPublished> with Qt's meta-type system, which QTest::addColumn and QFETCH need
// before the refusal table can carry a list of published files per row.
Q_DECLARE_METATYPE(QList<TPublished>)

namespace {

// Each line is 17 bytes, so the old program is 68000 bytes and the new one 85000. The sizes differ
// and the contents differ, so a byte-for-byte compare tells the two apart. Both are large enough
// that a download reports progress past 1024 bytes before a stalled server stops sending.
const QByteArray kOldProgram = QByteArray("programa 1.0.0.4\n").repeated(4000);
const QByteArray kNewProgram = QByteArray("programa 1.0.0.5\n").repeated(5000);

// A loopback socket: bound to a port the system picks (port 0), or
// connected to port. -1 when that failed.
int LoopbackSocket(int port, bool connectTo)
{
    // SOCK_CLOEXEC closes the descriptor in any program started with exec, such as the vsftpd or
    // openssl runs below, so they do not inherit it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 with bind lets the kernel pick a free port; FreePort reads it back afterwards.
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto *a = reinterpret_cast<const sockaddr *>(&address);
    // One call either binds or connects. A failed socket(), a failed bind and a failed connect all
    // end in -1, and a descriptor that was opened is closed first.
    if (fd >= 0 && (connectTo ? ::connect(fd, a, sizeof address) : ::bind(fd, a, sizeof address)) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A port free on the loopback address just now.
int FreePort()
{
    // The socket is bound to port 0 and never listens. getsockname reports the port the kernel
    // gave it, and closing the socket leaves that port unused for the caller.
    const int fd = LoopbackSocket(0, false);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    const bool ok = fd >= 0 && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0;
    if (fd >= 0)
        ::close(fd);
    // The port comes back in network byte order; 0 means the socket or getsockname failed, and the
    // caller checks for a port above 0.
    return ok ? ntohs(address.sin_port) : 0;
}

// Whether an FTP server on port answers with its greeting.
bool Greets(int port)
{
    // Each call opens a fresh connection, so QTRY_VERIFY can poll this until the server is up; a
    // refused connection simply gives false.
    const int fd = LoopbackSocket(port, true);
    if (fd < 0)
        return false;
    // The five-second receive timeout bounds the recv below, so a server that accepts but never
    // greets cannot hang the poll.
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char reply[3] = {};
    // MSG_WAITALL waits for all three bytes of the reply code. 220 is FTP's "service ready"
    // greeting. Whatever follows the code is dropped when the socket closes.
    const bool ok = ::recv(fd, reply, sizeof reply, MSG_WAITALL) == 3 && QByteArray(reply, 3) == "220";
    ::close(fd);
    return ok;
}

} // namespace

// Each test slot builds its own case folder and server. FKey signs what is published and supplies
// the public key the update checks against. FOtherKey signs for the "other key" refusal. FTemp
// owns every case folder and removes them all when the test object goes.
class TestWebUpdate : public QObject
{
    Q_OBJECT

private:
    // FKey's public part goes into the settings. A signature made with FOtherKey over the same
    // bytes must still be refused.
    TTestKey FKey, FOtherKey;
    QTemporaryDir FTemp;
    // FCase is incremented before use, so the first case lives in folder "1" and no two cases in
    // one run share a folder.
    int FCase = 0;

    // A fresh case: an installed program (1.0.0.4) and an empty server root.
    struct TCase {
        // App ends with a slash, so file names are appended to it directly, as in c.App +
        // "VevirUrod". Root and Temp have no slash and are joined with "/".
        QString App, Root, Temp;
    };
    // The folder holds the old program, an old readme and a settings file with CRLF line ends.
    // That settings file is one of the protected names, so tests can check it is never replaced.
    TCase NewCase()
    {
        const QString base = FTemp.filePath(QString::number(++FCase));
        TCase c{base + QStringLiteral("/app/"), base + QStringLiteral("/server"), base + QStringLiteral("/tmp")};
        QDir().mkpath(c.App);
        QDir().mkpath(c.Root);
        QDir().mkpath(c.Temp);
        WriteAll(c.App + QStringLiteral("VevirUrod"), kOldProgram);
        // Owner read-write-execute, group and others read-execute: mode 0755, the mode an
        // executable install is expected to end with.
        QFile::setPermissions(c.App + QStringLiteral("VevirUrod"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        WriteAll(c.App + QStringLiteral("leia.txt"), "leia-me antigo\n");
        WriteAll(c.App + QStringLiteral("RizavOdorIZU.ini"), "[Options]\r\nchkEscondeFP=1\r\n");
        return c;
    }

    // LoopbackSettings points the update at the fixture's server with FKey, this case's program
    // folder and temporary folder. The protected names are added here so every update test refuses
    // to overwrite them.
    TWebUpdateSettings Settings(const TCase &c, const TFtpServer &server) const
    {
        TWebUpdateSettings s = LoopbackSettings(server, FKey, c.App, c.Temp);
        s.ProtectedNames = {QStringLiteral("RizavOdorIZU.ini"), QStringLiteral("SlideView.ini"),
                            QStringLiteral("SlideViewZoom.ini")};
        return s;
    }

    // Builds the record the install checks a downloaded copy against: the exact size, the SHA-256
    // of the bytes, component "Programa" and the executable flag. Tests use it to call
    // TUpdateInstall directly, without a control file.
    static TUpdateFile FileOf(const QString &name, const QByteArray &content, bool executable = false)
    {
        return TUpdateFile{name, content.size(), QCryptographicHash::hash(content, QCryptographicHash::Sha256),
                           QStringLiteral("Programa"), executable};
    }

    // The three files of an install (two replaced, one new), downloaded
    // into the case's temporary folder.
    static QList<TUpdateInstall::TItem> InstallItems(const TCase &c)
    {
        // The readme is 13 bytes and the data file 15 bytes; the same byte counts appear in the
        // download total of the full update test.
        const QByteArray readme = "leia-me novo\n", data = "um arquivo novo";
        // Each copy in Temp carries its target's name. Each item pairs the expected record with
        // that path, so Apply can check every copy before it goes in.
        WriteAll(c.Temp + QStringLiteral("/VevirUrod"), kNewProgram);
        WriteAll(c.Temp + QStringLiteral("/leia.txt"), readme);
        WriteAll(c.Temp + QStringLiteral("/novo.dat"), data);
        return {{FileOf(QStringLiteral("VevirUrod"), kNewProgram, true), c.Temp + QStringLiteral("/VevirUrod")},
                {FileOf(QStringLiteral("leia.txt"), readme), c.Temp + QStringLiteral("/leia.txt")},
                {FileOf(QStringLiteral("novo.dat"), data), c.Temp + QStringLiteral("/novo.dat")}};
    }

    // Check, download of every component, install: the status where it stopped.
    static TUpdateStatus RunUpdate(TWebUpdate &update, const QStringList *components = nullptr)
    {
        // The spy exists before StartCheck, so even an emission made during the call is recorded.
        QSignalSpy checked(&update, &TWebUpdate::CheckDone);
        update.StartCheck();
        // A check that never ends within 30 s is reported as InstallFailed.
        if (!checked.wait(30000))
            return TUpdateStatus::InstallFailed;
        // The first argument of the first CheckDone emission is the status. Only NewVersion goes
        // on to a download; any other status is returned as it is.
        const auto status = checked.at(0).at(0).value<TUpdateStatus>();
        if (status != TUpdateStatus::NewVersion)
            return status;
        QSignalSpy downloaded(&update, &TWebUpdate::DownloadDone);
        // Without a list, every component the check found is downloaded.
        update.StartDownload(components ? *components : update.Components());
        if (!downloaded.wait(30000))
            return TUpdateStatus::InstallFailed;
        const auto got = downloaded.at(0).at(0).value<TUpdateStatus>();
        // Install runs synchronously and returns its own status. A download that did not end in
        // Downloaded returns its status instead, and nothing is installed.
        return got == TUpdateStatus::Downloaded ? update.Install() : got;
    }

    // The program's folder, the update's log aside.
    static QMap<QString, QByteArray> SnapshotBesideLog(const TCase &c)
    {
        // The update writes its log into the program's folder even when it refuses. Leaving the
        // log out lets a compare with the snapshot taken before show that nothing else changed.
        auto files = Snapshot(c.App);
        files.remove(QStringLiteral("WUPDATE.LOG"));
        return files;
    }

    static QStringList LogLines(const TCase &c)
    {
        // Empty pieces are skipped, so the newline after the last entry does not give an empty
        // last line.
        return QString::fromUtf8(ReadAll(c.App + QStringLiteral("WUPDATE.LOG"))).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    // Each row gives two versions and the expected sign of the comparison.
    void versionsAndNames()
    {
        using namespace UpdateControl;
        const struct {
            const char *a, *b;
            int sign;
        } versions[] = {{"1.0.0.5", "1.0.0.4", 1}, {"1.0.0.4", "1.0.0.4", 0}, {"1.0.0.3", "1.0.0.4", -1},
                        {"1.0.10.0", "1.0.9.9", 1}, {"2", "1.9.9.9", 1},       {"1.0", "1.0.0.0", 0}};
        for (const auto &v : versions)
            QCOMPARE(CompareVersions(QString::fromLatin1(v.a), QString::fromLatin1(v.b)), v.sign);
        // Refused as versions: empty text, an empty part, a letter, a sign, a suffix after a
        // space, and a word.
        for (const char *bad : {"", "1..2", "1.a", "-1.0", "1.0 beta", "None"})
            QVERIFY2(!IsVersion(QString::fromLatin1(bad)), bad);

        // Ordinary names with dots, several extensions or spaces and non-ASCII letters are
        // accepted.
        for (const char *good : {"VevirUrod", "leia.txt", "libfoo.so.6", "nome com espaço"})
            QVERIFY2(IsPlainFileName(QString::fromUtf8(good)), good);
        // The longest name whose staging names still fit the file system's limit.
        QVERIFY(IsPlainFileName(QString(kMaxNameBytes, QLatin1Char('x'))));
        // One byte past the limit is refused, so kMaxNameBytes is the exact boundary.
        QVERIFY(!IsPlainFileName(QString(kMaxNameBytes + 1, QLatin1Char('x'))));
        // U+0085 is a C1 control character. It is refused even though it is not ASCII, so the
        // check covers more than the ASCII control range.
        QVERIFY(!IsPlainFileName(QStringLiteral("a") + QChar(0x85) + QStringLiteral("b")));
        // Refused: a slash, "..", a path below "..", an absolute path, a leading dot, a backslash,
        // the empty name, an embedded NUL, a line feed, and 256 characters.
        for (const QString &bad : {QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("../x"),
                                   QStringLiteral("/etc/passwd"), QStringLiteral(".bashrc"), QStringLiteral("a\\b"),
                                   QString(), QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
                                   QStringLiteral("a\nb"), QString(256, QLatin1Char('x'))})
            QVERIFY2(!IsPlainFileName(bad), qPrintable(bad));
    }

    // One good signature, then one change at a time. The data gets an extra space, the key is
    // swapped, the signature is cut to 63 bytes or left empty, and the key is left empty. Each
    // change must fail on its own.
    void signatures()
    {
        const QByteArray data = "[Update]\r\nVersion=1.0.0.5\r\n";
        const QByteArray sig = FKey.Sign(data);
        QVERIFY(UpdateControl::VerifySignature(data, sig, FKey.Public));
        QVERIFY(!UpdateControl::VerifySignature(data + " ", sig, FKey.Public));
        QVERIFY(!UpdateControl::VerifySignature(data, sig, FOtherKey.Public));
        QVERIFY(!UpdateControl::VerifySignature(data, sig.left(63), FKey.Public));
        QVERIFY(!UpdateControl::VerifySignature(data, QByteArray(), FKey.Public));
        QVERIFY(!UpdateControl::VerifySignature(data, sig, QByteArray()));
    }

    // The whole path through the public interface: check, download of every component, install,
    // then the files, modes and log that result.
    void newerVersionIsFoundDownloadedAndInstalled()
    {
        const TCase c = NewCase();
        // Three files in two components, with the program marked executable and a what's-new text
        // published beside the control file.
        Publish(c.Root, QStringLiteral("1.0.0.5"),
                {{QStringLiteral("VevirUrod"), kNewProgram, QStringLiteral("Programa"), -1, {}, true},
                 {QStringLiteral("leia.txt"), "leia-me novo\n", QStringLiteral("Documentação")},
                 {QStringLiteral("novo.dat"), "um arquivo novo", QStringLiteral("Documentação")}},
                &FKey, "Novidades:\n- tudo mais rápido\n");
        TFtpServer server(c.Root);
        QVERIFY(server.Running());
        TWebUpdate update(Settings(c, server));

        QSignalSpy checked(&update, &TWebUpdate::CheckDone);
        update.StartCheck();
        QVERIFY(checked.wait(30000));
        QCOMPARE(checked.at(0).at(0).value<TUpdateStatus>(), TUpdateStatus::NewVersion);
        QCOMPARE(update.Control().Version, QStringLiteral("1.0.0.5"));
        QCOMPARE(update.WhatsNew(), QStringLiteral("Novidades:\n- tudo mais rápido\n"));
        // The expected list follows the order in which the components first appear among the
        // published files.
        QCOMPARE(update.Components(), (QStringList{QStringLiteral("Programa"), QStringLiteral("Documentação")}));

        // Both spies are attached before StartDownload so no emission is missed.
        QSignalSpy total(&update, &TWebUpdate::TotalProgress);
        QSignalSpy downloaded(&update, &TWebUpdate::DownloadDone);
        update.StartDownload(update.Components());
        QVERIFY(downloaded.wait(30000));
        QCOMPARE(downloaded.at(0).at(0).value<TUpdateStatus>(), TUpdateStatus::Downloaded);
        QVERIFY(!total.isEmpty());
        // 85000 program bytes plus 13 for the readme and 15 for the data file give 85028. The last
        // TotalProgress must report 85028 done out of 85028.
        const qint64 all = kNewProgram.size() + 13 + 15;
        QCOMPARE(total.last().at(0).toLongLong(), all);
        QCOMPARE(total.last().at(1).toLongLong(), all);

        QCOMPARE(update.Install(), TUpdateStatus::Installed);
        QCOMPARE(ReadAll(c.App + QStringLiteral("VevirUrod")), kNewProgram);
        QCOMPARE(ReadAll(c.App + QStringLiteral("leia.txt")), QByteArray("leia-me novo\n"));
        QCOMPARE(ReadAll(c.App + QStringLiteral("novo.dat")), QByteArray("um arquivo novo"));
        // Only the file published with the executable flag becomes executable; novo.dat, published
        // without it, does not.
        QVERIFY(QFileInfo(c.App + QStringLiteral("VevirUrod")).isExecutable());
        QVERIFY(!QFileInfo(c.App + QStringLiteral("novo.dat")).isExecutable());
        // Nothing staged or kept behind, settings untouched.
        QCOMPARE(QDir(c.App).entryList(QDir::Files | QDir::Hidden).size(), 5);
        QCOMPARE(ReadAll(c.App + QStringLiteral("RizavOdorIZU.ini")), QByteArray("[Options]\r\nchkEscondeFP=1\r\n"));

        const QStringList lines = LogLines(c);
        QVERIFY(lines.size() >= 5);
        // Every log line must start with a day/month/year hours:minutes stamp followed by text.
        const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d \\S"));
        for (const QString &line : lines)
            QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
        QVERIFY(lines.last().endsWith(QStringLiteral("atualização para a versão 1.0.0.5 concluída")));
        // The line naming the new version may sit anywhere in the log, so the lines are joined
        // before searching.
        QVERIFY(lines.join('\n').contains(QStringLiteral("nova versão 1.0.0.5")));
    }

    // The program is published without a component of its own here. Choosing only "Documentação"
    // must replace the readme and leave the program at its old bytes.
    void onlyTheChosenComponentsAreInstalled()
    {
        const TCase c = NewCase();
        Publish(c.Root, QStringLiteral("1.0.0.5"),
                {{QStringLiteral("VevirUrod"), kNewProgram},
                 {QStringLiteral("leia.txt"), "leia-me novo\n", QStringLiteral("Documentação")}},
                &FKey);
        TFtpServer server(c.Root);
        TWebUpdate update(Settings(c, server));
        const QStringList docs{QStringLiteral("Documentação")};
        QCOMPARE(RunUpdate(update, &docs), TUpdateStatus::Installed);
        QCOMPARE(ReadAll(c.App + QStringLiteral("VevirUrod")), kOldProgram);
        QCOMPARE(ReadAll(c.App + QStringLiteral("leia.txt")), QByteArray("leia-me novo\n"));

        // A second update with an empty choice ends in NoFilesFound, because nothing was chosen to
        // fetch.
        const QStringList none;
        TWebUpdate again(Settings(c, server));
        QCOMPARE(RunUpdate(again, &none), TUpdateStatus::NoFilesFound);
    }

    // Every refusal: the status the wizard shows, the log's reason, and the
    // program's folder as it was.
    void refusedUpdatesLeaveTheProgramAsItWas_data()
    {
        // Columns: the version published, the files published, a tweak applied in the test body,
        // options for the fixture's FTP server, the status expected, and a fragment the last log
        // line must contain.
        QTest::addColumn<QString>("version");
        QTest::addColumn<QList<TPublished>>("files");
        QTest::addColumn<QString>("tweak");
        QTest::addColumn<QStringList>("serverOptions");
        QTest::addColumn<TUpdateStatus>("status");
        QTest::addColumn<QString>("logged");

        const QString v5 = QStringLiteral("1.0.0.5");
        const QList<TPublished> program{{QStringLiteral("VevirUrod"), kNewProgram}};
        // Builds a one-file publication under the given name with the content "x". The names are
        // what these rows test, not the bytes.
        const auto named = [](const QString &name) { return QList<TPublished>{{name, "x"}}; };
        using S = TUpdateStatus;
        // "no server" and "wrong password" are handled by changing the settings after publishing,
        // not by changing what the server holds.
        QTest::newRow("no server") << v5 << program << "no server" << QStringList() << S::CannotConnect
                                   << "sem conexão";
        QTest::newRow("wrong password") << v5 << program << "wrong password" << QStringList() << S::CannotConnect
                                        << "sem conexão";
        QTest::newRow("no control file") << v5 << program << "no control file" << QStringList()
                                         << S::NoUpdateOnServer << "DerodOror32.INF: não existe";
        // An equal or older published version ends in NoNewVersion, so an older control file
        // served again is not installed.
        QTest::newRow("same version") << "1.0.0.4" << program << "" << QStringList() << S::NoNewVersion
                                      << "nada a fazer";
        QTest::newRow("older version replayed") << "1.0.0.3" << program << "" << QStringList() << S::NoNewVersion
                                                << "nada a fazer";
        // The unsigned row publishes without a key, so no signature file exists and the log names
        // the missing file.
        QTest::newRow("missing signature") << v5 << program << "unsigned" << QStringList() << S::NoUpdateOnServer
                                           << "DerodOror32.INF.sig: não existe";
        QTest::newRow("bad signature") << v5 << program << "tampered" << QStringList() << S::NoUpdateOnServer
                                       << "assinatura";
        QTest::newRow("signed by another key") << v5 << program << "other key" << QStringList()
                                               << S::NoUpdateOnServer << "assinatura";
        // A control file that lists no files ends in NoFilesFound, not in an empty install.
        QTest::newRow("no files") << v5 << QList<TPublished>() << "" << QStringList() << S::NoFilesFound
                                  << "sem arquivos";
        QTest::newRow("name with a slash") << v5 << named(QStringLiteral("sub/VevirUrod")) << "" << QStringList()
                                           << S::NoUpdateOnServer << "nome de arquivo recusado";
        QTest::newRow("name ..") << v5 << named(QStringLiteral("..")) << "" << QStringList() << S::NoUpdateOnServer
                                 << "nome de arquivo recusado";
        QTest::newRow("absolute name") << v5 << named(QStringLiteral("/tmp/VevirUrod")) << "" << QStringList()
                                       << S::NoUpdateOnServer << "nome de arquivo recusado";
        QTest::newRow("leading dot") << v5 << named(QStringLiteral(".profile")) << "" << QStringList()
                                     << S::NoUpdateOnServer << "nome de arquivo recusado";
        // This row only expects "recusado", which fits whatever wording the refusal of a name with
        // NUL uses.
        QTest::newRow("name with NUL") << v5 << named(QStringLiteral("Vevir") + QChar(0) + QStringLiteral("Urod"))
                                       << "" << QStringList() << S::NoUpdateOnServer << "recusado";
        // The user's settings and the update's own files are never replaced.
        for (const char *name : {"RizavOdorIZU.ini", "SlideView.ini", "SlideViewZoom.ini", "WUPDATE.LOG",
                                 "DerodOror32.INF", "DerodOror32.INF.sig", "rizavodorizu.INI"})
            QTest::newRow(qPrintable(QStringLiteral("protected name %1").arg(QLatin1String(name))))
                << v5 << named(QLatin1String(name)) << "" << QStringList() << S::NoUpdateOnServer << "nome protegido";
        // Too long for the staging names: refused at the check, before any download.
        QTest::newRow("250-byte name") << v5 << named(QString(250, QLatin1Char('n'))) << "" << QStringList()
                                       << S::NoUpdateOnServer << "nome de arquivo recusado";
        // The announced size is one byte more than the real file, so the size check fails after a
        // complete transfer.
        QTest::newRow("wrong size") << v5 << QList<TPublished>{{QStringLiteral("VevirUrod"), kNewProgram,
                                                                QStringLiteral("Programa"), kNewProgram.size() + 1}}
                                    << "" << QStringList() << S::FailedDownload << "não confere";
        // The announced hash is that of other text, so the size matches and only the SHA-256
        // compare catches it.
        QTest::newRow("wrong hash") << v5
                                    << QList<TPublished>{{QStringLiteral("VevirUrod"), kNewProgram,
                                                          QStringLiteral("Programa"), -1, Sha256Hex("outro")}}
                                    << "" << QStringList() << S::FailedDownload << "não confere";
        // The server's file is longer than the control file says; its start matches.
        const QByteArray start = kNewProgram.left(kNewProgram.size() - 1024);
        // 85000 - 1024 gives 83976 announced bytes, with the hash of exactly those bytes. Only the
        // 1024 bytes past the announced size mark the file as wrong, so the download must stop at
        // the announced size rather than accept the extra.
        QTest::newRow("more bytes than announced")
            << v5 << QList<TPublished>{{QStringLiteral("VevirUrod"), kNewProgram, QStringLiteral("Programa"),
                                        start.size(), Sha256Hex(start)}}
            << "" << QStringList() << S::FailedDownload << "maior que o anunciado";
        // The server is told to stall or to drop the connection while sending VevirUrod, so both
        // failures happen in the middle of the program's transfer.
        QTest::newRow("server stalls") << v5 << program << "" << QStringList{"--stall", "VevirUrod"}
                                       << S::FailedDownload << "parou de enviar";
        QTest::newRow("server drops mid-file") << v5 << program << "" << QStringList{"--drop", "VevirUrod"}
                                               << S::FailedDownload << "VevirUrod: falha na transferência";
        // The program in the folder is replaced by a link to a file outside it. Install must
        // refuse rather than write through the link.
        QTest::newRow("target is a symbolic link") << v5 << program << "symlink" << QStringList()
                                                   << S::InstallFailed << "não é um arquivo comum";
    }

    void refusedUpdatesLeaveTheProgramAsItWas()
    {
        // Every row runs in a fresh case, so rows cannot see each other's files or logs.
        QFETCH(QString, version);
        QFETCH(QList<TPublished>, files);
        QFETCH(QString, tweak);
        QFETCH(QStringList, serverOptions);
        QFETCH(TUpdateStatus, status);
        QFETCH(QString, logged);

        const TCase c = NewCase();
        // Publish returns the folder it wrote into; the control file and its signature sit there
        // under kControlName.
        const QString folder = Publish(c.Root, version, files, tweak == QLatin1String("unsigned") ? nullptr : &FKey);
        const QString control = folder + QLatin1Char('/') + kControlName;
        if (tweak == QLatin1String("no control file"))
            QFile::remove(control);
        // The version is raised after signing, so the control file no longer matches its
        // signature.
        if (tweak == QLatin1String("tampered"))
            WriteAll(control, ReadAll(control).replace("1.0.0.5", "9.0.0.5"));
        // The signature file is replaced by a valid signature over the same bytes, made with a key
        // the update does not hold.
        if (tweak == QLatin1String("other key"))
            WriteAll(control + QStringLiteral(".sig"), FOtherKey.Sign(ReadAll(control)));
        // A file with the old program's bytes is written beside the server root, outside the
        // program's folder. The program is replaced by a symbolic link to it. After the refusal,
        // that file must still hold the old bytes.
        if (tweak == QLatin1String("symlink")) {
            const QString elsewhere = c.Root + QStringLiteral("/../alvo");
            WriteAll(elsewhere, kOldProgram);
            QFile::remove(c.App + QStringLiteral("VevirUrod"));
            QVERIFY(QFile::link(elsewhere, c.App + QStringLiteral("VevirUrod")));
        }

        TFtpServer server(c.Root, serverOptions);
        QVERIFY(server.Running());
        TWebUpdateSettings settings = Settings(c, server);
        // The connection goes to loopback port 1 instead of the fixture's port, and the row
        // expects CannotConnect.
        if (tweak == QLatin1String("no server"))
            settings.Ftp.Port = 1;
        if (tweak == QLatin1String("wrong password"))
            settings.Ftp.Password = QStringLiteral("errada");

        // The snapshot holds no log yet, because a new case has none. SnapshotBesideLog drops the
        // log the update writes, so the two can be compared.
        const auto before = Snapshot(c.App);
        {
            // The braces end the update's lifetime before the checks, so whatever it removes when
            // destroyed is already gone when the temporary folder is tested below.
            TWebUpdate update(settings);
            QCOMPARE(RunUpdate(update), status);
        }

        QStringList lines = LogLines(c);
        QVERIFY(!lines.isEmpty());
        // Only the last line is checked, so the reason must be the final thing the update logs.
        QVERIFY2(lines.last().contains(logged), qPrintable(lines.last()));
        QCOMPARE(SnapshotBesideLog(c), before);
        if (tweak == QLatin1String("symlink"))
            QCOMPARE(ReadAll(c.Root + QStringLiteral("/../alvo")), kOldProgram);
        // The downloads' folder goes with the update.
        QVERIFY(QDir(c.Temp).isEmpty());
    }

    // The server stalls while sending the program, and the stall timeout is far longer than the
    // test waits. Only Cancel can end the download.
    void cancelStopsADownloadWithinASecond()
    {
        const TCase c = NewCase();
        Publish(c.Root, QStringLiteral("1.0.0.5"), {{QStringLiteral("VevirUrod"), kNewProgram}}, &FKey);
        TFtpServer server(c.Root, {QStringLiteral("--stall"), QStringLiteral("VevirUrod")});
        TWebUpdateSettings settings = Settings(c, server);
        settings.Ftp.StallTimeoutS = 60; // only the cancel can end it
        const auto before = Snapshot(c.App);
        TWebUpdate update(settings);
        QSignalSpy checked(&update, &TWebUpdate::CheckDone);
        update.StartCheck();
        // The check must finish before the download starts, since StartDownload uses the
        // components the check found.
        QVERIFY(checked.wait(30000));
        QSignalSpy progress(&update, &TWebUpdate::FileProgress);
        QSignalSpy downloaded(&update, &TWebUpdate::DownloadDone);
        update.StartDownload(update.Components());
        // The test waits until the second argument of FileProgress reaches 1024, so the cancel
        // lands during a transfer that has actually started.
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toLongLong() >= 1024, 20000);
        QVERIFY(update.Busy());
        update.Cancel();
        // DownloadDone must come within 2.5 s of the cancel, and with Cancelled as its status.
        QTRY_COMPARE_WITH_TIMEOUT(downloaded.size(), 1, 2500);
        QCOMPARE(downloaded.at(0).at(0).value<TUpdateStatus>(), TUpdateStatus::Cancelled);
        // After a cancelled download, Install refuses with InstallFailed, and the folder keeps its
        // old bytes.
        QCOMPARE(update.Install(), TUpdateStatus::InstallFailed);
        QVERIFY(LogLines(c).last().contains(QStringLiteral("cancelado")));
        QCOMPARE(SnapshotBesideLog(c), before);
    }

    // A failure half-way through putting files in place puts back what was
    // already replaced and removes what was staged.
    void installRollsBackHalfWay()
    {
        // Drives TUpdateInstall directly with two copies: the new program and a 4-byte readme.
        const TCase c = NewCase();
        const QString a = c.Temp + QStringLiteral("/a"), b = c.Temp + QStringLiteral("/b");
        WriteAll(a, kNewProgram);
        WriteAll(b, "novo");
        const auto file = [](const QString &name, const QByteArray &content) {
            return TUpdateFile{name, content.size(), QCryptographicHash::hash(content, QCryptographicHash::Sha256),
                               QStringLiteral("Programa"), false};
        };
        const auto before = Snapshot(c.App);
        TUpdateInstall install(c.App);
        // BeforeReplace gets each file's index before it is replaced. True for index 0 and false
        // for index 1 lets the first file in and refuses the second. Apply must then put the first
        // file back and leave the folder as it was.
        install.BeforeReplace = [](int index) { return index < 1; };
        QVERIFY(!install.Apply({{file(QStringLiteral("VevirUrod"), kNewProgram), a},
                                {file(QStringLiteral("leia.txt"), "novo"), b}}));
        QCOMPARE(Snapshot(c.App), before);

        // A downloaded copy changed after its check is caught while staging.
        WriteAll(b, "NOVO");
        TUpdateInstall second(c.App);
        QVERIFY(!second.Apply({{file(QStringLiteral("leia.txt"), "novo"), b}}));
        QVERIFY(second.Error().contains(QStringLiteral("não confere")));
        QCOMPARE(Snapshot(c.App), before);
    }

    // A server that offers TLS gets it: the program asks for TLS, so a
    // certificate it does not trust ends the connection before anything is
    // fetched; there is no fall-back to plain text.
    void tlsWhenTheServerOffersIt()
    {
        // A server with a self-signed certificate that the update is not given as trusted. The
        // connection must fail, and the folder must stay as it was.
        const TCase c = NewCase();
        Publish(c.Root, QStringLiteral("1.0.0.5"), {{QStringLiteral("VevirUrod"), kNewProgram}}, &FKey);
        // The key and certificate are written in the case folder beside tmp, not inside it.
        const QString key = c.Temp + QStringLiteral("/../key.pem"), cert = c.Temp + QStringLiteral("/../cert.pem");
        QCOMPARE(QProcess::execute(QStringLiteral("openssl"),
                                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                                    QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                                    QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                    QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
                                    QStringLiteral("-out"), cert}),
                 0);
        // The server is given one file holding the certificate followed by the key.
        const QString both = c.Temp + QStringLiteral("/../both.pem");
        QVERIFY(WriteAll(both, ReadAll(cert) + ReadAll(key)));
        TFtpServer server(c.Root, {QStringLiteral("--tls"), both});
        QVERIFY(server.Running());

        const auto before = Snapshot(c.App);
        {
            TWebUpdate update(Settings(c, server));
            // The update reports CannotConnect, and the last log line mentions the certificate, so
            // the failure comes from TLS and not from the network.
            QCOMPARE(RunUpdate(update), TUpdateStatus::CannotConnect);
        }
        QVERIFY(LogLines(c).last().contains(QStringLiteral("certificate")));
        QCOMPARE(SnapshotBesideLog(c), before);
    }

    // Before any byte is fetched: the program's folder must take new files
    // and both folders must have room; each refusal has its own status and
    // reason, and nothing is downloaded.
    void checksBeforeDownloading_data()
    {
        // where picks how the refusal is caused: a reported free-space figure, a small tmpfs, or a
        // read-only mount of the program's folder.
        QTest::addColumn<QString>("where");
        QTest::addColumn<TUpdateStatus>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("little free space") << "reported" << TUpdateStatus::NotEnoughSpace << "espaço livre insuficiente";
        QTest::newRow("small tmpfs as the temporary folder") << "tmpfs" << TUpdateStatus::NotEnoughSpace
                                                             << "espaço livre insuficiente";
        QTest::newRow("read-only program folder") << "read-only" << TUpdateStatus::FolderNotWritable
                                                  << "não aceita gravação";
    }

    void checksBeforeDownloading()
    {
        QFETCH(QString, where);
        QFETCH(TUpdateStatus, status);
        QFETCH(QString, reason);
        const TCase c = NewCase();
        Publish(c.Root, QStringLiteral("1.0.0.5"), {{QStringLiteral("VevirUrod"), kNewProgram}}, &FKey);
        // Mounting is only tried as root. Otherwise the lambda returns false and the row is
        // skipped.
        const auto mount = [](const QStringList &args) {
            return ::geteuid() == 0 && QProcess::execute(QStringLiteral("mount"), args) == 0;
        };
        QString mounted;
        // The scope guard unmounts on every exit from the slot, including a failed QVERIFY, so no
        // mount outlives the test.
        const auto unmount = qScopeGuard([&mounted] {
            if (!mounted.isEmpty())
                QProcess::execute(QStringLiteral("umount"), {mounted});
        });
        if (where == QLatin1String("tmpfs")) {
            // A 32 KiB tmpfs mounted over the temporary folder cannot hold the 85000-byte program.
            if (!mount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=32k"),
                        QStringLiteral("tmpfs"), c.Temp}))
                QSKIP("cannot mount a small tmpfs here");
            mounted = c.Temp;
        }
        if (where == QLatin1String("read-only")) {
            // A bind mount of the folder onto itself, then a remount of that bind read-only.
            // Read-only on a bind only takes effect through the remount.
            if (!mount({QStringLiteral("--bind"), c.App, c.App}))
                QSKIP("cannot bind-mount here (tst_webupdate_unprivileged covers it with permission bits)");
            mounted = c.App;
            QVERIFY(mount({QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), c.App}));
        }
        TFtpServer server(c.Root);
        const auto before = Snapshot(c.App);
        TWebUpdate update(Settings(c, server));
        if (where == QLatin1String("reported"))
            update.FreeSpace = [](const QString &) { return qint64(64 * 1024); };
        // No FileProgress emission may come, so every refusal happens before the first byte is
        // fetched.
        QSignalSpy fetched(&update, &TWebUpdate::FileProgress);
        QCOMPARE(RunUpdate(update), status);
        QVERIFY2(update.LastError().contains(reason), qPrintable(update.LastError()));
        QVERIFY(update.LastError().contains(QStringLiteral("nada foi baixado")));
        QVERIFY(fetched.isEmpty());
        // The read-only folder cannot take a log either, so only the other rows look at the last
        // log line.
        if (where != QLatin1String("read-only"))
            QVERIFY(LogLines(c).last().contains(reason));
        QCOMPARE(SnapshotBesideLog(c), before);
    }

    // Needs a user the permission bits apply to (tests/run-unprivileged).
    void readOnlyFolder()
    {
        // Root bypasses the mode bits, so removing write permission only works for another user.
        if (::geteuid() == 0)
            QSKIP("root ignores the permission bits; run through run-unprivileged");
        const TCase c = NewCase();
        Publish(c.Root, QStringLiteral("1.0.0.5"), {{QStringLiteral("VevirUrod"), kNewProgram}}, &FKey);
        TFtpServer server(c.Root);
        TWebUpdateSettings settings = Settings(c, server);
        // An empty log name stops the update from trying to write a log into the folder it must
        // leave untouched.
        settings.LogName.clear(); // the folder takes no log either
        const auto before = Snapshot(c.App);
        QVERIFY(::chmod(QFile::encodeName(c.App).constData(), 0555) == 0);
        TWebUpdate update(settings);
        QSignalSpy fetched(&update, &TWebUpdate::FileProgress);
        const TUpdateStatus status = RunUpdate(update);
        ::chmod(QFile::encodeName(c.App).constData(), 0755);
        QCOMPARE(status, TUpdateStatus::FolderNotWritable);
        QVERIFY(update.LastError().contains(QStringLiteral("não aceita gravação")));
        QVERIFY(fetched.isEmpty());
        // No log is written here, so the full snapshot is compared, not the one that leaves the
        // log out.
        QCOMPARE(Snapshot(c.App), before);
    }

    // Every transfer ends by itself: a server that drips the file ends at
    // the deadline its size sets, and one that keeps the data connection
    // open after the last byte does not hold the update up.
    void transfersEndInTime_data()
    {
        // The drip row must fail at the deadline. The hold row must still install, because the
        // transfer ends once all announced bytes are in.
        QTest::addColumn<QStringList>("serverOptions");
        QTest::addColumn<TUpdateStatus>("status");
        QTest::addColumn<QString>("logged");
        QTest::newRow("drip at 2 bytes a second") << QStringList{"--drip", "VevirUrod"} << TUpdateStatus::FailedDownload
                                                  << "VevirUrod: lento demais, prazo esgotado";
        QTest::newRow("data connection held after the last byte")
            << QStringList{"--hold", "VevirUrod"} << TUpdateStatus::Installed << "atualização para a versão 1.0.0.5 concluída";
    }

    void transfersEndInTime()
    {
        QFETCH(QStringList, serverOptions);
        QFETCH(TUpdateStatus, status);
        QFETCH(QString, logged);
        const TCase c = NewCase();
        // 800 repetitions of 5 bytes give 4000 bytes, so the deadline's size term is 4000 / 8000 =
        // 0.5 s.
        const QByteArray program = QByteArray("novo\n").repeated(800); // 4000 bytes
        Publish(c.Root, QStringLiteral("1.0.0.5"), {{QStringLiteral("VevirUrod"), program}}, &FKey);
        TFtpServer server(c.Root, serverOptions);
        TWebUpdateSettings settings = Settings(c, server);
        // The drip sends a byte every half second, so it never stalls: only
        // the deadline (2 + 3 + 4000 / 8000 seconds) can end it.
        settings.Ftp.ConnectTimeoutS = 2;
        settings.Ftp.StallTimeoutS = 3;
        settings.Ftp.MinRateBytesPerS = 8000;
        TWebUpdate update(settings);
        // At 2 bytes a second, 4000 bytes would take 2000 s. The drip row therefore ends only at
        // the 5.5 s deadline, with FailedDownload.
        QCOMPARE(RunUpdate(update), status);
        QVERIFY2(LogLines(c).last().contains(logged), qPrintable(LogLines(c).last()));
        // The expected bytes follow the expected status: the new file after an install, the old
        // program after a failure.
        QCOMPARE(ReadAll(c.App + QStringLiteral("VevirUrod")),
                 status == TUpdateStatus::Installed ? program : kOldProgram);
    }

    void logEscapesControlCharacters_data()
    {
        // Each row gives the text logged and the escaped form expected after the stamp.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        // Control characters become \x and two lowercase hex digits: a line feed gives \x0a, a
        // carriage return \x0d.
        QTest::newRow("line feed and carriage return") << "a\nb\rc" << "a\\x0ab\\x0dc";
        QTest::newRow("tab, escape, delete") << "\t\x1b[31m\x7f" << "\\x09\\x1b[31m\\x7f";
        // C1 controls such as U+0085 and U+009B get the same \x form as ASCII controls.
        QTest::newRow("C1: next line, CSI") << QStringLiteral("a\u0085b\u009bc") << "a\\x85b\\x9bc";
        QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029c") << "a\\u2028b\\u2029c";
        // A backslash is doubled, so logged text cannot pose as an escape the log wrote itself.
        QTest::newRow("a backslash stays unambiguous") << "a\\x0ab" << "a\\\\x0ab";
        // Letters with accents and the em dash are written unchanged.
        QTest::newRow("plain text as it is") << QStringLiteral("versão 1.0.0.5 — ação") << QStringLiteral("versão 1.0.0.5 — ação");
    }

    void logEscapesControlCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        const QDateTime when(QDate(2026, 12, 17), QTime(9, 5));
        // The line is the stamp as day/month/year hours:minutes, a space, the escaped text and one
        // newline.
        QCOMPARE(TUpdateLog::Line(text, when), QStringLiteral("17/12/2026 09:05 ") + written + QLatin1Char('\n'));
    }

    // Rights come from the control file and the old file, never more.
    void installedModes_data()
    {
        // oldMode is the target's mode before the install, executable is the flag in the record,
        // and mode is the mode expected afterwards.
        QTest::addColumn<int>("oldMode"); // -1: no such file yet
        QTest::addColumn<bool>("executable");
        QTest::addColumn<int>("mode");
        // An executable ends at 0755 whatever it had before, and set-user-ID is dropped.
        QTest::newRow("program that was 0644") << 0644 << true << 0755;
        QTest::newRow("program that was 0700") << 0700 << true << 0755;
        QTest::newRow("set-user-ID program") << 04755 << true << 0755;
        // A data file keeps its old read, write and execute bits, but loses set-user-ID,
        // set-group-ID and sticky: 06644 gives 0644 and 01775 gives 0775.
        QTest::newRow("set-user-ID and set-group-ID data") << 06644 << false << 0644;
        QTest::newRow("sticky group-writable data") << 01775 << false << 0775;
        QTest::newRow("private data keeps its mode") << 0600 << false << 0600;
        // A file that did not exist gets 0644, or 0755 when marked executable.
        QTest::newRow("new data file") << -1 << false << 0644;
        QTest::newRow("new program") << -1 << true << 0755;
    }

    void installedModes()
    {
        QFETCH(int, oldMode);
        QFETCH(bool, executable);
        QFETCH(int, mode);
        const TCase c = NewCase();
        const QString target = c.App + QStringLiteral("alvo");
        if (oldMode >= 0) {
            WriteAll(target, "velho");
            // chmod sets the special bits too, which writing the file alone would not give.
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(oldMode)), 0);
        }
        WriteAll(c.Temp + QStringLiteral("/alvo"), "novo");
        TUpdateInstall install(c.App);
        QVERIFY(install.Apply({{FileOf(QStringLiteral("alvo"), "novo", executable), c.Temp + QStringLiteral("/alvo")}}));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        // The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits in the compare, so
        // one left behind would fail the row.
        QCOMPARE(int(st.st_mode & 07777), mode);
        QCOMPARE(ReadAll(target), QByteArray("novo"));
    }

    // The process killed (SIGKILL) after each step of an install, then
    // started again: the folder is all old or all new, byte for byte and
    // mode for mode, nothing staged or kept behind, and the log tells the
    // story.
    void installSurvivesAKillAtEveryStep_data()
    {
        // step is the install step at which the child is killed, variant changes what happens
        // after the kill, allNew says which folder state must result, and lastLine is the repair
        // line expected last.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("allNew");
        QTest::addColumn<QString>("lastLine");
        const QString leftovers = QStringLiteral("deixado(s) por uma instalação interrompida removido(s)");
        const QString forward = QStringLiteral("reparo: instalação interrompida da versão 1.0.0.5 concluída");
        const QString back = QStringLiteral("reparo: instalação interrompida da versão 1.0.0.5 desfeita");
        const QString done = QStringLiteral("atualização para a versão 1.0.0.5 concluída");
        // A kill while copies are still being staged leaves the old files in place. The repair
        // only removes the staged leftovers.
        for (const char *step : {"staged VevirUrod", "staged leia.txt", "staged novo.dat"})
            QTest::newRow(step) << step << "" << false << leftovers;
        // From the journal on, the repair completes the install forward.
        for (const char *step : {"journal", "backup VevirUrod", "replaced VevirUrod", "backup leia.txt",
                                 "replaced leia.txt", "replaced novo.dat"})
            QTest::newRow(step) << step << "" << true << forward;
        // Once the journal is gone, every file is already new, and only leftovers remain to clear.
        QTest::newRow("journal removed") << "journal removed" << "" << true << leftovers;
        // With the backups already removed, the install had in fact finished, so its own
        // completion line stays last.
        QTest::newRow("backups removed") << "backups removed" << "" << true << done;
        // The "copies" variants turn HardLinks off, so the backups are made by copying instead.
        QTest::newRow("backup leia.txt, backups by copy") << "backup leia.txt" << "copies" << true << forward;
        QTest::newRow("replaced leia.txt, backups by copy") << "replaced leia.txt" << "copies" << true << forward;
        // A staged copy damaged after the crash: the install cannot be
        // finished, so it is undone from the backups.
        QTest::newRow("replaced VevirUrod, a staged copy damaged") << "replaced VevirUrod" << "damaged" << false << back;
        // The novo.dat copy staged before the kill is removed, so the install cannot be finished
        // and is undone from the backups.
        QTest::newRow("replaced leia.txt, a staged copy lost, backups by copy")
            << "replaced leia.txt" << "lost copies" << false << back;
        // Repaired by the next update rather than at start-up.
        QTest::newRow("replaced VevirUrod, repaired by the next update") << "replaced VevirUrod" << "next update" << true
                                                                        << forward;
    }

    void installSurvivesAKillAtEveryStep()
    {
        QFETCH(QString, step);
        QFETCH(QString, variant);
        QFETCH(bool, allNew);
        QFETCH(QString, lastLine);

        // What a whole install gives, in a folder of its own.
        const TCase reference = NewCase();
        // A complete install in a separate case gives the exact bytes and modes that "all new"
        // means.
        QVERIFY(TUpdateInstall(reference.App).Apply(InstallItems(reference)));
        const auto allNewFiles = Snapshot(reference.App);

        const TCase c = NewCase();
        const auto items = InstallItems(c);
        const auto allOldFiles = Snapshot(c.App);
        // The log object exists before the fork, so the child and the later repair write to the
        // same file.
        const TUpdateLog log(c.App + QStringLiteral("WUPDATE.LOG"));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The child installs with logging and the new version. It is killed with SIGKILL at
            // the named step, so no destructor and no cleanup runs, as in a crash.
            TUpdateInstall install(c.App, log, QStringLiteral("1.0.0.5"));
            install.HardLinks = !variant.contains(QLatin1String("copies"));
            install.AtStep = [&step](const QString &now) {
                if (now == step)
                    ::kill(::getpid(), SIGKILL);
            };
            install.Apply(items);
            ::_exit(3); // the step never came
        }
        int wstatus = 0;
        QCOMPARE(::waitpid(child, &wstatus, 0), child);
        QVERIFY2(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL, qPrintable(step));

        const auto stagedCopies = [&c](const QString &name) {
            // Staged copies are hidden files named with a dot, the target name and ".novo-"
            // followed by a suffix.
            return QDir(c.App).entryList({QLatin1Char('.') + name + QStringLiteral(".novo-*")},
                                         QDir::Files | QDir::Hidden);
        };
        if (variant == QLatin1String("damaged")) {
            QCOMPARE(stagedCopies(QStringLiteral("leia.txt")).size(), 1);
            // Overwriting the single staged readme copy with other bytes makes it fail its check
            // during the repair.
            WriteAll(c.App + stagedCopies(QStringLiteral("leia.txt")).first(), "estragado");
        }
        if (variant == QLatin1String("lost copies")) {
            QCOMPARE(stagedCopies(QStringLiteral("novo.dat")).size(), 1);
            QVERIFY(QFile::remove(c.App + stagedCopies(QStringLiteral("novo.dat")).first()));
        }

        if (variant == QLatin1String("next update")) {
            // The next update finishes it before looking for a version.
            Publish(c.Root, QStringLiteral("1.0.0.5"), {{QStringLiteral("VevirUrod"), kNewProgram}}, &FKey);
            TFtpServer server(c.Root);
            TWebUpdateSettings settings = Settings(c, server);
            settings.CurrentVersion = QStringLiteral("1.0.0.5");
            TWebUpdate update(settings);
            QSignalSpy checked(&update, &TWebUpdate::CheckDone);
            update.StartCheck();
            QVERIFY(checked.wait(30000));
            QCOMPARE(checked.at(0).at(0).value<TUpdateStatus>(), TUpdateStatus::NoNewVersion);
        } else {
            // The start-up repair, called directly on the folder with the same log.
            UpdateInstall::FinishInterrupted(c.App, log);
        }

        QCOMPARE(SnapshotBesideLog(c), allNew ? allNewFiles : allOldFiles);
        QStringList lines = LogLines(c);
        if (variant == QLatin1String("next update"))
            lines = lines.filter(QStringLiteral("reparo"));
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.last().contains(lastLine), qPrintable(lines.join('\n')));
        // The first line is the start of the killed install, written before any step, with 3
        // files.
        QVERIFY(LogLines(c).first().contains(QStringLiteral("instalação da versão 1.0.0.5 iniciada: 3 arquivo(s)")));
        // A second start finds nothing more to do.
        const int logged = LogLines(c).size();
        // A second run returns TRepair::Nothing and adds no line to the log.
        QCOMPARE(UpdateInstall::FinishInterrupted(c.App, log), UpdateInstall::TRepair::Nothing);
        QCOMPARE(LogLines(c).size(), logged);
    }

    // The temporary folders of earlier updates go, unless a running update
    // holds one.
    void staleTemporaryFoldersAreRemoved()
    {
        // Two folders carry the update prefix and one does not. Each holds a program copy, so
        // removal has to take non-empty folders.
        QTemporaryDir base;
        const QString stale = base.filePath(QStringLiteral("vevir-update-abc123"));
        const QString held = base.filePath(QStringLiteral("vevir-update-def456"));
        const QString other = base.filePath(QStringLiteral("outra-coisa"));
        for (const QString &folder : {stale, held, other}) {
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/files")));
            QVERIFY(WriteAll(folder + QStringLiteral("/files/VevirUrod"), kNewProgram));
        }
        TFolderLock lock;
        // The lock held on one folder must keep it through the first sweep.
        QVERIFY(lock.TryLock(held));
        // Only the unlocked prefixed folder goes, so the count is 1. The folder without the prefix
        // is never touched.
        QCOMPARE(UpdateInstall::RemoveStaleTempFolders(base.path()), 1);
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(held + QStringLiteral("/files/VevirUrod")));
        QVERIFY(QFileInfo::exists(other));
        lock.Unlock();
        // Once unlocked, the held folder is the only stale one left, so the count is 1 again.
        QCOMPARE(UpdateInstall::RemoveStaleTempFolders(base.path()), 1);
        QVERIFY(!QFileInfo::exists(held));
    }

    // TLS done right on the data connection too (vsftpd from Debian, with
    // TLS session reuse required): the whole update comes over TLS from a
    // server whose certificate the program trusts.
    void tlsUpdateFromVsftpd()
    {
        const QString vsftpd = QStringLiteral("/usr/sbin/vsftpd");
        // Skipped unless vsftpd is present and the test runs as root to start it.
        if (!QFileInfo(vsftpd).isExecutable() || ::geteuid() != 0)
            QSKIP("needs vsftpd (tools/install-deps test) and root to start it");
        const TCase c = NewCase();
        Publish(c.Root, QStringLiteral("1.0.0.5"),
                {{QStringLiteral("VevirUrod"), kNewProgram, QStringLiteral("Programa"), -1, {}, true}}, &FKey);
        const QString dir = c.Temp + QStringLiteral("/../vsftpd/");
        QVERIFY(QDir().mkpath(dir + QStringLiteral("empty")));
        QCOMPARE(QProcess::execute(QStringLiteral("openssl"),
                                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                                    QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                                    QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                    QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                                    dir + QStringLiteral("key.pem"), QStringLiteral("-out"), dir + QStringLiteral("cert.pem")}),
                 0);
        // The port is chosen here and written into the configuration, because vsftpd has to know
        // it before it starts.
        const int port = FreePort();
        QVERIFY(port > 0);
        // vsftpd stays in the foreground and listens only on 127.0.0.1. It serves the case's
        // server root to anonymous users, requires TLS for login and data with session reuse, uses
        // passive mode on loopback, has its sandboxing off and keeps an empty folder as its secure
        // chroot.
        const QByteArray conf = "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" +
                                QByteArray::number(port) +
                                "\nbackground=NO\nanonymous_enable=YES\nno_anon_password=YES\nanon_root=" +
                                QFile::encodeName(c.Root) +
                                "\nlocal_enable=NO\nwrite_enable=NO\nssl_enable=YES\nallow_anon_ssl=YES\n"
                                "force_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\nrequire_ssl_reuse=YES\n"
                                "ssl_ciphers=HIGH\nrsa_cert_file=" + QFile::encodeName(dir) + "cert.pem\n"
                                "rsa_private_key_file=" + QFile::encodeName(dir) + "key.pem\n"
                                "pasv_enable=YES\npasv_address=127.0.0.1\nseccomp_sandbox=NO\nisolate=NO\n"
                                "isolate_network=NO\nsecure_chroot_dir=" + QFile::encodeName(dir) + "empty\n"
                                "xferlog_enable=NO\n";
        QVERIFY(WriteAll(dir + QStringLiteral("vsftpd.conf"), conf));
        QProcess server;
        // The server's own output goes straight to the test's output.
        server.setProcessChannelMode(QProcess::ForwardedChannels);
        server.start(vsftpd, {dir + QStringLiteral("vsftpd.conf")});
        QVERIFY(server.waitForStarted());
        // The guard kills the server on every exit path, including a failed QVERIFY, and waits at
        // most 5 s for it to end.
        const auto stop = qScopeGuard([&server] {
            server.kill();
            server.waitForFinished(5000);
        });
        // Ready once it answers with its greeting.
        QTRY_VERIFY_WITH_TIMEOUT(Greets(port), 15000);

        // Built by hand rather than with LoopbackSettings, to point at vsftpd with an anonymous
        // user. CaFile is the self-signed certificate, so here the server is trusted.
        TWebUpdateSettings settings;
        settings.Ftp.Host = QStringLiteral("127.0.0.1");
        settings.Ftp.Port = port;
        settings.Ftp.User = QStringLiteral("anonymous");
        settings.Ftp.Directory = kUpdateDir;
        settings.Ftp.ConnectTimeoutS = 5;
        settings.Ftp.StallTimeoutS = 5;
        settings.Ftp.CaFile = dir + QStringLiteral("cert.pem");
        settings.ControlFile = kControlName;
        settings.PublicKey = FKey.Public;
        settings.AppFolder = c.App;
        settings.CurrentVersion = QStringLiteral("1.0.0.4");
        settings.LogName = QStringLiteral("WUPDATE.LOG");
        settings.TempFolder = c.Temp;
        TWebUpdate update(settings);
        QCOMPARE(RunUpdate(update), TUpdateStatus::Installed);
        // The control file's log line must say it came over TLS, not merely that the update
        // finished.
        QVERIFY2(LogLines(c).join('\n').contains(QStringLiteral("DerodOror32.INF recebido (TLS)")),
                 qPrintable(LogLines(c).join('\n')));
        QCOMPARE(ReadAll(c.App + QStringLiteral("VevirUrod")), kNewProgram);
    }
};

// Runs the slots with a QCoreApplication and no GUI. The event loop that QSignalSpy::wait and
// QTRY_* spin comes from it.
QTEST_GUILESS_MAIN(TestWebUpdate)
#include "tst_webupdate.moc"
