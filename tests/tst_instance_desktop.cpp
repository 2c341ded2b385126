// The real program, one copy at a time: a second start wakes the first
// (out of the notification area) or hands it a picture to show; a socket
// left by a killed copy; two copies started together; requests from
// strangers. And started with a path ("Open with"): a picture in the slide
// view with its hot keys, a folder, a missing file, a file nothing decodes;
// and without any X display. Each test gives the program a runtime folder
// of its own, so no copy running elsewhere on the machine is ever reached.
#include "TestSupport.h"
#include "OpenWatch.h"
#include "x11util.h"

#include "platform/ipc/InstanceProtocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kMainCaption = QStringLiteral("Nuvra System BR - Slide show");
const QString kSlideCaption = QStringLiteral("Slide View - ");
// Message boxes carry the application's title.
const QString kBoxCaption = QStringLiteral("Nuvra Vevir Urod");

const QList<QColor> kColours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
} // namespace

class TestInstanceDesktop : public QObject
{
    Q_OBJECT

    QString Exe() const { return FDir->filePath(QStringLiteral("VevirUrod")); }
    QString Photos() const { return FDir->filePath(QStringLiteral("fotos")); }
    QString Photo(int i) const { return Photos() + QStringLiteral("/c%1.png").arg(i); }
    QString SocketPath() const
    {
        return FDir->filePath(QStringLiteral("run/")) + Instance::SocketName(FDir->path());
    }

    // Starts a copy of the program in the test's folder (where it keeps its
    // settings), with the test's runtime folder.
    QProcess &Start(const QStringList &arguments = {}, QProcessEnvironment environment = {})
    {
        if (environment.isEmpty()) {
            environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir->filePath(QStringLiteral("run")));
        }
        auto &program = *FPrograms.emplace_back(std::make_unique<QProcess>());
        program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(FDir->path());
        program.start(Exe(), arguments);
        return program;
    }

    static bool EndsWithCode(QProcess &program, int code)
    {
        if (program.state() != QProcess::NotRunning && !program.waitForFinished(20000))
            return false;
        return program.exitStatus() == QProcess::NormalExit && program.exitCode() == code;
    }

    // The one main window, once the program shows it.
    static bool MainShown() { return x11::windowsTitled(kMainCaption).size() == 1; }

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void init()
    {
        FDir.emplace();
        QVERIFY(FDir->isValid());
        QVERIFY(QFile::copy(QStringLiteral(VEVIR_EXE), Exe()));
        QVERIFY(QDir(FDir->path()).mkpath(QStringLiteral("run")));
        QCOMPARE(::chmod(QFile::encodeName(FDir->filePath(QStringLiteral("run"))).constData(), 0700), 0);
        // The pictures folder at start: an empty one of our own.
        QVERIFY(QDir(FDir->path()).mkpath(QStringLiteral("Imagens")));
        QVERIFY(SetPicturesFolder(FDir->filePath(QStringLiteral("config")), FDir->filePath(QStringLiteral("Imagens"))));
        QVERIFY(QDir().mkpath(Photos()));
        for (int i = 0; i < kColours.size(); ++i) {
            QImage image(80, 60, QImage::Format_RGB32);
            image.fill(kColours[i]);
            QVERIFY(image.save(Photo(i)));
        }
    }

    void cleanup()
    {
        for (auto &program : FPrograms) {
            program->kill();
            program->waitForFinished();
        }
        FPrograms.clear();
        FDir.reset();
    }

    // Closed into the notification area, the program comes out again when
    // it is started a second time; the second copy ends with code 0.
    void secondCopyWakesTheFirst()
    {
        QProcess &first = Start();
        QTRY_VERIFY_WITH_TIMEOUT(MainShown(), 15000);
        const xcb_window_t main = x11::windowTitled(kMainCaption);
        QTRY_COMPARE(x11::activeWindow(), main);
        QCOMPARE(x11::xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}), 0);
        QTRY_VERIFY(!x11::isViewable(main));
        QVERIFY(QFileInfo(SocketPath()).exists());

        QElapsedTimer clock;
        clock.start();
        QProcess &second = Start();
        QVERIFY(EndsWithCode(second, 0));
        qInfo("the second copy ended after %lld ms", clock.elapsed());
        QTRY_VERIFY(x11::isViewable(main));
        QTRY_COMPARE(x11::activeWindow(), main);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(x11::windowsTitled(kMainCaption).size(), 1);
    }

    // A picture handed to the running copy opens its slide view there, at
    // that picture (the next hot key then shows the one after it); the path
    // was relative to the second copy's working folder.
    void pictureToTheSecondCopy()
    {
        QProcess &first = Start();
        QTRY_VERIFY_WITH_TIMEOUT(MainShown(), 15000);
        const xcb_window_t main = x11::windowTitled(kMainCaption);
        QProcess &second = Start({QStringLiteral("fotos/c2.png")});
        QVERIFY(EndsWithCode(second, 0));
        QTRY_VERIFY_WITH_TIMEOUT(x11::windowTitled(kSlideCaption + Photos()) != 0, 10000);
        const xcb_window_t slide = x11::windowTitled(kSlideCaption + Photos());
        QTRY_COMPARE(x11::middleColour(slide), kColours[2]);
        QTRY_VERIFY(!x11::isViewable(main)); // hidden, as the option says by default
        QCOMPARE(x11::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+Right")}), 0);
        QTRY_COMPARE(x11::middleColour(slide), kColours[3]);
        QCOMPARE(first.state(), QProcess::Running);
    }

    // A copy killed outright leaves its socket; the next start finds nobody
    // behind it, takes its place and is found by the start after it.
    void socketLeftByAKilledCopy()
    {
        QProcess &killed = Start();
        QTRY_VERIFY_WITH_TIMEOUT(MainShown(), 15000);
        killed.kill();
        QVERIFY(killed.waitForFinished());
        QTRY_VERIFY(!MainShown());
        QVERIFY(QFileInfo(SocketPath()).exists());

        QProcess &next = Start();
        QTRY_VERIFY_WITH_TIMEOUT(MainShown(), 15000);
        QProcess &third = Start();
        QVERIFY(EndsWithCode(third, 0));
        QCOMPARE(next.state(), QProcess::Running);
        QCOMPARE(x11::windowsTitled(kMainCaption).size(), 1);
    }

    // Two copies started at the same moment: one runs, the other hands over
    // to it and ends with code 0.
    void twoCopiesStartedTogether()
    {
        for (int round = 0; round < 3; ++round) {
            QProcess &a = Start();
            QProcess &b = Start();
            QVERIFY(a.waitForStarted() && b.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, 20000);
            QProcess &ended = a.state() == QProcess::NotRunning ? a : b;
            QProcess &running = &ended == &a ? b : a;
            QVERIFY(EndsWithCode(ended, 0));
            QTRY_VERIFY_WITH_TIMEOUT(MainShown(), 15000);
            QCOMPARE(running.state(), QProcess::Running);
            running.kill();
            QVERIFY(running.waitForFinished());
            QTRY_VERIFY(!MainShown());
        }
    }

    // What strangers send is dropped without an answer; the running copy
    // shows nothing for it and still serves the next copy started.
    void foreignRequestsAreIgnored()
    {
        QProcess &first = Start();
        QTRY_VERIFY_WITH_TIMEOUT(MainShown(), 15000);
        QByteArray garbage(4096, '\0');
        for (char &byte : garbage)
            byte = char(QRandomGenerator::global()->bounded(256));
        const struct
        {
            const char *name;
            QByteArray bytes;
        } requests[] = {
            {"relative path", "VEVIR-UROD/1 OPEN fotos/c1.png\n"},
            {"control characters", "VEVIR-UROD/1 OPEN " + Photo(1).toUtf8() + "\x1b\n"},
            {"a megabyte", QByteArray(1024 * 1024, 'a')},
            {"garbage", garbage},
            {"nothing at all", QByteArray()},
        };
        for (const auto &request : requests) {
            QLocalSocket socket;
            socket.connectToServer(SocketPath());
            QVERIFY2(socket.waitForConnected(5000), request.name);
            socket.write(request.bytes);
            QByteArray answer;
            QTRY_VERIFY2_WITH_TIMEOUT((answer += socket.readAll(), socket.state() == QLocalSocket::UnconnectedState),
                                      request.name, 10000);
            answer += socket.readAll();
            QVERIFY2(answer.isEmpty(), request.name);
        }
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(x11::windowTitled(kSlideCaption), xcb_window_t(0));
        QCOMPARE(x11::windowTitled(kBoxCaption), xcb_window_t(0));

        // A request as the program writes it is still taken.
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("VEVIR-UROD/1 SHOW\n");
        QByteArray answer;
        QTRY_COMPARE_WITH_TIMEOUT((answer += socket.readAll(), answer), QByteArray("OK\n"), 10000);
        QProcess &second = Start();
        QVERIFY(EndsWithCode(second, 0));
        QCOMPARE(first.state(), QProcess::Running);
    }

    // Opened with a picture and no copy running: the slide view on it, the
    // main window never shown (the option's default), the hot keys held
    // while another window has the focus, and no message.
    void openWithAPicture()
    {
        QProcess &program = Start({Photo(1)});
        QTRY_VERIFY_WITH_TIMEOUT(x11::windowTitled(kSlideCaption + Photos()) != 0, 15000);
        const xcb_window_t slide = x11::windowTitled(kSlideCaption + Photos());
        QTRY_COMPARE(x11::middleColour(slide), kColours[1]);
        QVERIFY(!MainShown());
        QCOMPARE(x11::windowTitled(kBoxCaption), xcb_window_t(0));

        QWidget other;
        QVERIFY(x11::focusOtherWindow(other));
        QCOMPARE(x11::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+End")}), 0);
        QTRY_COMPARE(x11::middleColour(slide), kColours[4]);
        QVERIFY(!MainShown());
        QCOMPARE(program.state(), QProcess::Running);
    }

    // Opened with a folder: the main window on it, its pictures read for
    // their thumbnails. Started from a Wayland session's environment, the
    // program still comes up on the X display.
    void openWithAFolder()
    {
        TOpenWatch opened(Photos());
        QVERIFY(opened.Ok());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir->filePath(QStringLiteral("run")));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("vevir-sem-wayland"));
        Start({Photos()}, environment);
        QTRY_VERIFY_WITH_TIMEOUT(MainShown(), 15000);
        const auto allRead = [&opened] {
            const QStringList names = opened.Opened();
            for (int i = 0; i < kColours.size(); ++i)
                if (!names.contains(QStringLiteral("c%1.png").arg(i)))
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allRead(), 15000);
        QCOMPARE(x11::windowTitled(kSlideCaption), xcb_window_t(0));
        QCOMPARE(x11::windowTitled(kBoxCaption), xcb_window_t(0));
    }

    // A path that cannot be shown: the main window as usual and one message
    // (its text is checked where the window is built, tst_opening).
    void openWithWhatCannotBeShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "nao-existe.jpg";
        QTest::newRow("no decoder") << "desenho.cpx";
    }
    void openWithWhatCannotBeShown()
    {
        QFETCH(QString, name);
        QVERIFY(WriteAll(Photos() + QStringLiteral("/desenho.cpx"), "nada a ver\n"));
        Start({Photos() + u'/' + name});
        QTRY_VERIFY_WITH_TIMEOUT(MainShown(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(x11::windowsTitled(kBoxCaption).size() == 1, 10000);
        QCOMPARE(x11::windowTitled(kSlideCaption), xcb_window_t(0));
    }

    // No X display to reach and no platform asked for: a message, not a crash.
    void noDisplay_data()
    {
        QTest::addColumn<QString>("display"); // empty: DISPLAY unset
        QTest::addColumn<QString>("reason");
        QTest::newRow("unset") << QString() << "DISPLAY";
        QTest::newRow("nobody there") << ":65000" << "\":65000\"";
    }
    void noDisplay()
    {
        QFETCH(QString, display);
        QFETCH(QString, reason);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir->filePath(QStringLiteral("run")));
        environment.remove(QStringLiteral("DISPLAY"));
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("vevir-sem-wayland"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(Exe(), {});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        const QString said = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(said.contains(reason) && said.contains(QStringLiteral("XWayland")), qPrintable(said));
    }

private:
    std::optional<QTemporaryDir> FDir;
    std::vector<std::unique_ptr<QProcess>> FPrograms;
};

VEVIR_TEST_MAIN(TestInstanceDesktop)
#include "tst_instance_desktop.moc"
