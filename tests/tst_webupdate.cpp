// The online update without windows: the control file and its signature,
// versions, transfers from a loopback FTP server, verifying, installing with
// rollback, the log, and every bad server, file and signature refused with
// the program's folder left byte for byte as it was.
#include "UpdateFixture.h"

#include "platform/update/UpdateInstall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QList<TPublished>)

namespace {

const QByteArray kOldProgram = QByteArray("programa 1.0.0.4\n").repeated(4000);
const QByteArray kNewProgram = QByteArray("programa 1.0.0.5\n").repeated(5000);

} // namespace

class TestWebUpdate : public QObject
{
    Q_OBJECT

private:
    TTestKey FKey, FOtherKey;
    QTemporaryDir FTemp;
    int FCase = 0;

    // A fresh case: an installed program (1.0.0.4) and an empty server root.
    struct TCase {
        QString App, Root, Temp;
    };
    TCase NewCase()
    {
        const QString base = FTemp.filePath(QString::number(++FCase));
        TCase c{base + QStringLiteral("/app/"), base + QStringLiteral("/server"), base + QStringLiteral("/tmp")};
        QDir().mkpath(c.App);
        QDir().mkpath(c.Root);
        QDir().mkpath(c.Temp);
        WriteAll(c.App + QStringLiteral("VevirUrod"), kOldProgram);
        QFile::setPermissions(c.App + QStringLiteral("VevirUrod"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        WriteAll(c.App + QStringLiteral("leia.txt"), "leia-me antigo\n");
        WriteAll(c.App + QStringLiteral("RizavOdorIZU.ini"), "[Options]\r\nchkEscondeFP=1\r\n");
        return c;
    }

    TWebUpdateSettings Settings(const TCase &c, const TFtpServer &server) const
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
        s.PublicKey = FKey.Public;
        s.AppFolder = c.App;
        s.CurrentVersion = QStringLiteral("1.0.0.4");
        s.LogName = QStringLiteral("WUPDATE.LOG");
        s.TempFolder = c.Temp;
        return s;
    }

    // Check, download of every component, install: the status where it stopped.
    static TUpdateStatus RunUpdate(TWebUpdate &update, const QStringList *components = nullptr)
    {
        QSignalSpy checked(&update, &TWebUpdate::CheckDone);
        update.StartCheck();
        if (!checked.wait(30000))
            return TUpdateStatus::InstallFailed;
        const auto status = checked.at(0).at(0).value<TUpdateStatus>();
        if (status != TUpdateStatus::NewVersion)
            return status;
        QSignalSpy downloaded(&update, &TWebUpdate::DownloadDone);
        update.StartDownload(components ? *components : update.Components());
        if (!downloaded.wait(30000))
            return TUpdateStatus::InstallFailed;
        const auto got = downloaded.at(0).at(0).value<TUpdateStatus>();
        return got == TUpdateStatus::Downloaded ? update.Install() : got;
    }

    // The program's folder, the update's log aside.
    static QMap<QString, QByteArray> SnapshotBesideLog(const TCase &c)
    {
        auto files = Snapshot(c.App);
        files.remove(QStringLiteral("WUPDATE.LOG"));
        return files;
    }

    static QStringList LogLines(const TCase &c)
    {
        return QString::fromUtf8(ReadAll(c.App + QStringLiteral("WUPDATE.LOG"))).split('\n', Qt::SkipEmptyParts);
    }

private slots:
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
        for (const char *bad : {"", "1..2", "1.a", "-1.0", "1.0 beta", "None"})
            QVERIFY2(!IsVersion(QString::fromLatin1(bad)), bad);

        for (const char *good : {"VevirUrod", "leia.txt", "libfoo.so.6", "nome com espaço"})
            QVERIFY2(IsPlainFileName(QString::fromUtf8(good)), good);
        for (const QString &bad : {QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("../x"),
                                   QStringLiteral("/etc/passwd"), QStringLiteral(".bashrc"), QStringLiteral("a\\b"),
                                   QString(), QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
                                   QStringLiteral("a\nb"), QString(256, QLatin1Char('x'))})
            QVERIFY2(!IsPlainFileName(bad), qPrintable(bad));
    }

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

    void newerVersionIsFoundDownloadedAndInstalled()
    {
        const TCase c = NewCase();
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
        QCOMPARE(update.Components(), (QStringList{QStringLiteral("Programa"), QStringLiteral("Documentação")}));

        QSignalSpy total(&update, &TWebUpdate::TotalProgress);
        QSignalSpy downloaded(&update, &TWebUpdate::DownloadDone);
        update.StartDownload(update.Components());
        QVERIFY(downloaded.wait(30000));
        QCOMPARE(downloaded.at(0).at(0).value<TUpdateStatus>(), TUpdateStatus::Downloaded);
        QVERIFY(!total.isEmpty());
        const qint64 all = kNewProgram.size() + 13 + 15;
        QCOMPARE(total.last().at(0).toLongLong(), all);
        QCOMPARE(total.last().at(1).toLongLong(), all);

        QCOMPARE(update.Install(), TUpdateStatus::Installed);
        QCOMPARE(ReadAll(c.App + QStringLiteral("VevirUrod")), kNewProgram);
        QCOMPARE(ReadAll(c.App + QStringLiteral("leia.txt")), QByteArray("leia-me novo\n"));
        QCOMPARE(ReadAll(c.App + QStringLiteral("novo.dat")), QByteArray("um arquivo novo"));
        QVERIFY(QFileInfo(c.App + QStringLiteral("VevirUrod")).isExecutable());
        QVERIFY(!QFileInfo(c.App + QStringLiteral("novo.dat")).isExecutable());
        // Nothing staged or kept behind, settings untouched.
        QCOMPARE(QDir(c.App).entryList(QDir::Files | QDir::Hidden).size(), 5);
        QCOMPARE(ReadAll(c.App + QStringLiteral("RizavOdorIZU.ini")), QByteArray("[Options]\r\nchkEscondeFP=1\r\n"));

        const QStringList lines = LogLines(c);
        QVERIFY(lines.size() >= 5);
        const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d \\S"));
        for (const QString &line : lines)
            QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
        QVERIFY(lines.last().endsWith(QStringLiteral("atualização para a versão 1.0.0.5 concluída")));
        QVERIFY(lines.join('\n').contains(QStringLiteral("nova versão 1.0.0.5")));
    }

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

        const QStringList none;
        TWebUpdate again(Settings(c, server));
        QCOMPARE(RunUpdate(again, &none), TUpdateStatus::NoFilesFound);
    }

    // Every refusal: the status the wizard shows, the log's reason, and the
    // program's folder as it was.
    void refusedUpdatesLeaveTheProgramAsItWas_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QList<TPublished>>("files");
        QTest::addColumn<QString>("tweak");
        QTest::addColumn<QStringList>("serverOptions");
        QTest::addColumn<TUpdateStatus>("status");
        QTest::addColumn<QString>("logged");

        const QString v5 = QStringLiteral("1.0.0.5");
        const QList<TPublished> program{{QStringLiteral("VevirUrod"), kNewProgram}};
        const auto named = [](const QString &name) { return QList<TPublished>{{name, "x"}}; };
        using S = TUpdateStatus;
        QTest::newRow("no server") << v5 << program << "no server" << QStringList() << S::CannotConnect
                                   << "sem conexão";
        QTest::newRow("wrong password") << v5 << program << "wrong password" << QStringList() << S::CannotConnect
                                        << "sem conexão";
        QTest::newRow("no control file") << v5 << program << "no control file" << QStringList()
                                         << S::NoUpdateOnServer << "DerodOror32.INF: não existe";
        QTest::newRow("same version") << "1.0.0.4" << program << "" << QStringList() << S::NoNewVersion
                                      << "nada a fazer";
        QTest::newRow("older version replayed") << "1.0.0.3" << program << "" << QStringList() << S::NoNewVersion
                                                << "nada a fazer";
        QTest::newRow("missing signature") << v5 << program << "unsigned" << QStringList() << S::NoUpdateOnServer
                                           << "DerodOror32.INF.sig: não existe";
        QTest::newRow("bad signature") << v5 << program << "tampered" << QStringList() << S::NoUpdateOnServer
                                       << "assinatura";
        QTest::newRow("signed by another key") << v5 << program << "other key" << QStringList()
                                               << S::NoUpdateOnServer << "assinatura";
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
        QTest::newRow("name with NUL") << v5 << named(QStringLiteral("Vevir") + QChar(0) + QStringLiteral("Urod"))
                                       << "" << QStringList() << S::NoUpdateOnServer << "recusado";
        QTest::newRow("wrong size") << v5 << QList<TPublished>{{QStringLiteral("VevirUrod"), kNewProgram,
                                                                QStringLiteral("Programa"), kNewProgram.size() + 1}}
                                    << "" << QStringList() << S::FailedDownload << "não confere";
        QTest::newRow("wrong hash") << v5
                                    << QList<TPublished>{{QStringLiteral("VevirUrod"), kNewProgram,
                                                          QStringLiteral("Programa"), -1, Sha256Hex("outro")}}
                                    << "" << QStringList() << S::FailedDownload << "não confere";
        // The server's file is longer than the control file says; its start matches.
        const QByteArray start = kNewProgram.left(kNewProgram.size() - 1024);
        QTest::newRow("more bytes than announced")
            << v5 << QList<TPublished>{{QStringLiteral("VevirUrod"), kNewProgram, QStringLiteral("Programa"),
                                        start.size(), Sha256Hex(start)}}
            << "" << QStringList() << S::FailedDownload << "maior que o anunciado";
        QTest::newRow("server stalls") << v5 << program << "" << QStringList{"--stall", "VevirUrod"}
                                       << S::FailedDownload << "parou de enviar";
        QTest::newRow("server drops mid-file") << v5 << program << "" << QStringList{"--drop", "VevirUrod"}
                                               << S::FailedDownload << "VevirUrod: falha na transferência";
        QTest::newRow("target is a symbolic link") << v5 << program << "symlink" << QStringList()
                                                   << S::InstallFailed << "não é um arquivo comum";
    }

    void refusedUpdatesLeaveTheProgramAsItWas()
    {
        QFETCH(QString, version);
        QFETCH(QList<TPublished>, files);
        QFETCH(QString, tweak);
        QFETCH(QStringList, serverOptions);
        QFETCH(TUpdateStatus, status);
        QFETCH(QString, logged);

        const TCase c = NewCase();
        const QString folder = Publish(c.Root, version, files, tweak == QLatin1String("unsigned") ? nullptr : &FKey);
        const QString control = folder + QLatin1Char('/') + kControlName;
        if (tweak == QLatin1String("no control file"))
            QFile::remove(control);
        if (tweak == QLatin1String("tampered"))
            WriteAll(control, ReadAll(control).replace("1.0.0.5", "9.0.0.5"));
        if (tweak == QLatin1String("other key"))
            WriteAll(control + QStringLiteral(".sig"), FOtherKey.Sign(ReadAll(control)));
        if (tweak == QLatin1String("symlink")) {
            const QString elsewhere = c.Root + QStringLiteral("/../alvo");
            WriteAll(elsewhere, kOldProgram);
            QFile::remove(c.App + QStringLiteral("VevirUrod"));
            QVERIFY(QFile::link(elsewhere, c.App + QStringLiteral("VevirUrod")));
        }

        TFtpServer server(c.Root, serverOptions);
        QVERIFY(server.Running());
        TWebUpdateSettings settings = Settings(c, server);
        if (tweak == QLatin1String("no server"))
            settings.Ftp.Port = 1;
        if (tweak == QLatin1String("wrong password"))
            settings.Ftp.Password = QStringLiteral("errada");

        const auto before = Snapshot(c.App);
        {
            TWebUpdate update(settings);
            QCOMPARE(RunUpdate(update), status);
        }

        QStringList lines = LogLines(c);
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.last().contains(logged), qPrintable(lines.last()));
        QCOMPARE(SnapshotBesideLog(c), before);
        if (tweak == QLatin1String("symlink"))
            QCOMPARE(ReadAll(c.Root + QStringLiteral("/../alvo")), kOldProgram);
        // The downloads' folder goes with the update.
        QVERIFY(QDir(c.Temp).isEmpty());
    }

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
        QVERIFY(checked.wait(30000));
        QSignalSpy progress(&update, &TWebUpdate::FileProgress);
        QSignalSpy downloaded(&update, &TWebUpdate::DownloadDone);
        update.StartDownload(update.Components());
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toLongLong() >= 1024, 20000);
        QVERIFY(update.Busy());
        update.Cancel();
        QTRY_COMPARE_WITH_TIMEOUT(downloaded.size(), 1, 2500);
        QCOMPARE(downloaded.at(0).at(0).value<TUpdateStatus>(), TUpdateStatus::Cancelled);
        QCOMPARE(update.Install(), TUpdateStatus::InstallFailed);
        QVERIFY(LogLines(c).last().contains(QStringLiteral("cancelado")));
        QCOMPARE(SnapshotBesideLog(c), before);
    }

    // A failure half-way through putting files in place puts back what was
    // already replaced and removes what was staged.
    void installRollsBackHalfWay()
    {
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
        const TCase c = NewCase();
        Publish(c.Root, QStringLiteral("1.0.0.5"), {{QStringLiteral("VevirUrod"), kNewProgram}}, &FKey);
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
        const QString both = c.Temp + QStringLiteral("/../both.pem");
        QVERIFY(WriteAll(both, ReadAll(cert) + ReadAll(key)));
        TFtpServer server(c.Root, {QStringLiteral("--tls"), both});
        QVERIFY(server.Running());

        const auto before = Snapshot(c.App);
        {
            TWebUpdate update(Settings(c, server));
            QCOMPARE(RunUpdate(update), TUpdateStatus::CannotConnect);
        }
        QVERIFY(LogLines(c).last().contains(QStringLiteral("certificate")));
        QCOMPARE(SnapshotBesideLog(c), before);
    }

    // The temporary folder on a full disk: a 32 KiB tmpfs (needs the right
    // to mount, so root in a container that allows it).
    void fullDisk()
    {
        const TCase c = NewCase();
        Publish(c.Root, QStringLiteral("1.0.0.5"), {{QStringLiteral("VevirUrod"), kNewProgram}}, &FKey);
        if (::geteuid() != 0 || QProcess::execute(QStringLiteral("mount"),
                                                  {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                   QStringLiteral("size=32k"), QStringLiteral("tmpfs"), c.Temp}) != 0)
            QSKIP("cannot mount a small tmpfs here");
        const auto unmount = qScopeGuard([&c] { QProcess::execute(QStringLiteral("umount"), {c.Temp}); });
        TFtpServer server(c.Root);
        const auto before = Snapshot(c.App);
        {
            TWebUpdate update(Settings(c, server));
            QCOMPARE(RunUpdate(update), TUpdateStatus::FailedDownload);
        }
        QVERIFY(LogLines(c).last().contains(QStringLiteral("VevirUrod: falha na transferência")));
        QCOMPARE(SnapshotBesideLog(c), before);
    }

    // Needs a user the permission bits apply to (tests/run-unprivileged).
    void readOnlyFolder()
    {
        if (::geteuid() == 0)
            QSKIP("root ignores the permission bits; run through run-unprivileged");
        const TCase c = NewCase();
        Publish(c.Root, QStringLiteral("1.0.0.5"), {{QStringLiteral("VevirUrod"), kNewProgram}}, &FKey);
        TFtpServer server(c.Root);
        TWebUpdateSettings settings = Settings(c, server);
        settings.LogName.clear(); // the folder takes no log either
        const auto before = Snapshot(c.App);
        QVERIFY(::chmod(QFile::encodeName(c.App).constData(), 0555) == 0);
        TWebUpdate update(settings);
        const TUpdateStatus status = RunUpdate(update);
        ::chmod(QFile::encodeName(c.App).constData(), 0755);
        QCOMPARE(status, TUpdateStatus::InstallFailed);
        QVERIFY(update.LastError().contains(QStringLiteral("nada foi alterado")));
        QCOMPARE(Snapshot(c.App), before);
    }
};

QTEST_GUILESS_MAIN(TestWebUpdate)
#include "tst_webupdate.moc"
