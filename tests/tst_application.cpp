// The application object: the default error report, termination and the
// main window's role.
#include "TestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/forms/Forms.h"
#include "platform/picture/DecodePool.h"
#include "platform/picture/Picture.h"
#include "platform/x11/HotKeys.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>

class TestApplication : public QObject
{
    Q_OBJECT

    // Runs this test program again with the variables that make it one of
    // the children below, and waits for it to end.
    static bool RunChild(QProcess &child, const QList<std::pair<QString, QString>> &variables)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : variables)
            env.insert(name, value);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        return child.waitForFinished(20000) && child.exitStatus() == QProcess::NormalExit;
    }

private slots:
    void errorEscapingAHandlerIsReportedAndTheProgramGoesOn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("our error") << 0 << "Unable to write to /tmp/x.ini";
        QTest::newRow("standard error") << 1 << "bad_alloc-like failure";
        QTest::newRow("anything else") << 2 << "Unknown error";
    }
    void errorEscapingAHandlerIsReportedAndTheProgramGoesOn()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        MessageCapture capture;
        QPushButton button(QStringLiteral("Carregar agora"));
        int clicks = 0;
        connect(&button, &QPushButton::clicked, [&] {
            if (++clicks > 1)
                return;
            switch (kind) {
            case 0: throw EIniFileException(QStringLiteral("Unable to write to /tmp/x.ini"));
            case 1: throw std::runtime_error("bad_alloc-like failure");
            default: throw 42;
            }
        });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));

        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(capture.Messages.size(), 1);
        QCOMPARE(capture.Messages[0].kind, TMsgDlgType::mtError);
        QCOMPARE(capture.Messages[0].text, expected);

        // Still alive and handling events.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        QCOMPARE(capture.Messages.size(), 1);
    }

    // Without an X11 connection every hot key fails cleanly; a hot key's
    // action runs as an event of the window, so its error is reported.
    void hotKeysWithoutX11AndTheirErrors()
    {
        struct KeyForm : TForm {
            QList<int> Ids;
            void WMHotKey(int id) override
            {
                Ids << id;
                if (id == 2)
                    throw EIniFileException(QStringLiteral("List index out of bounds (3)"));
            }
        } form;
        for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End})
            QVERIFY(!RegisterHotKey(&form, 1, Qt::ControlModifier | Qt::ShiftModifier, key));
        QVERIFY(!UnregisterHotKey(&form, 1));

        MessageCapture capture;
        QCoreApplication::postEvent(&form, new THotKeyEvent(1));
        QCoreApplication::postEvent(&form, new THotKeyEvent(2));
        QCoreApplication::postEvent(&form, new THotKeyEvent(3));
        QTRY_COMPARE(form.Ids, (QList<int>{1, 2, 3}));
        QCOMPARE(capture.Messages.size(), 1);
        QCOMPARE(capture.Messages[0].text, QStringLiteral("List index out of bounds (3)"));
    }

    void showMessageUsesTheTitleAsCaption()
    {
        MessageCapture capture;
        Application->SetTitle(QStringLiteral("Nuvra Vevir Urod"));
        ShowMessage(QStringLiteral("Em construção"));
        QCOMPARE(capture.Messages.size(), 1);
        QCOMPARE(capture.Messages[0].kind, TMsgDlgType::mtInformation);
        QCOMPARE(capture.Messages[0].caption, QStringLiteral("Nuvra Vevir Urod"));
        QCOMPARE(capture.Messages[0].text, QStringLiteral("Em construção"));
    }

    void processMessagesHandlesWaitingEvents()
    {
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        Application->ProcessMessages();
        QVERIFY(ran);
    }

    void haltRunsTheReleaseAndEndsWithItsCode()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString marker = dir.filePath(QStringLiteral("released"));
        QProcess child;
        QVERIFY(RunChild(child, {{QStringLiteral("VEVIR_HALT_MARKER"), marker}}));
        QCOMPARE(child.exitCode(), 3);
        QCOMPARE(ReadAll(marker), QByteArray("released"));
        // Nothing after Halt ran: the event loop did not go on.
        QVERIFY(!child.readAllStandardOutput().contains("after halt"));
    }

    // Whichever way the program leaves, a decode running on the shared pool
    // finishes and its thread is joined before the application object goes:
    // no decoding thread is cut off or left running into the process's end.
    void poolJoinedOnEveryRoadOut_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("Halt from a handler") << "halt" << 3;
        QTest::newRow("the event loop ends") << "loop" << 4;
        QTest::newRow("no release step") << "destroy" << 5;
    }
    void poolJoinedOnEveryRoadOut()
    {
        QFETCH(QString, road);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString marker = dir.filePath(QStringLiteral("decoded"));
        QProcess child;
        QVERIFY(RunChild(child, {{QStringLiteral("VEVIR_POOL_ROAD"), road}, {QStringLiteral("VEVIR_POOL_MARKER"), marker}}));
        QCOMPARE(child.exitCode(), exitCode);
        QCOMPARE(ReadAll(marker), QByteArray("decoded"));
    }

    // Last: the main window's close ends the event loop for good.
    void closingTheMainFormEndsTheLoop()
    {
        QVERIFY(!Application->Terminated());
        QPointer<TForm> main;
        {
            TForm *form = nullptr;
            Application->CreateForm(form);
            main = form;
        }
        QCOMPARE(Application->MainForm(), main.data());

        TForm *second = nullptr;
        Application->CreateForm(second);
        QCOMPARE(Application->MainForm(), main.data());

        bool loopRan = false;
        QTimer::singleShot(0, [&] {
            loopRan = true;
            QVERIFY(main->isVisible()); // Run shows the main window
            second->show();
            second->close();            // a secondary window only hides
            QVERIFY(!Application->Terminated());
            main->close();
        });
        QTimer failsafe;
        failsafe.setSingleShot(true);
        connect(&failsafe, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        failsafe.start(10000);

        QCOMPARE(Application->Run(), 0);
        QVERIFY(loopRan);
        QVERIFY(Application->Terminated());
        QVERIFY(!main->isVisible());
        // Once terminated, Run returns at once.
        QCOMPARE(Application->Run(), 0);
        delete second;
        delete main.data();
    }
};

// Started by haltRunsTheReleaseAndEndsWithItsCode: halts from inside an
// event handler while the loop runs.
static int HaltChild(int argc, char **argv, const QString &marker)
{
    TApplication app(argc, argv);
    app.Initialize();
    app.SetShutdownRelease([marker] { WriteAll(marker, "released"); });
    QTimer::singleShot(0, [&app] {
        app.Halt(3);
    });
    QTimer::singleShot(50, [] { std::puts("after halt"); });
    app.exec();
    return 0;
}

// Started by poolJoinedOnEveryRoadOut: leaves by `road` while the shared
// pool decodes a picture that takes 300 ms and then writes the marker.
static int PoolChild(int argc, char **argv, const QString &road, const QString &marker)
{
    static std::atomic<bool> started{false};
    TApplication app(argc, argv);
    app.Initialize();
    Picture::RegisterDecoder(QStringLiteral("slow"), [marker](const QString &, QSize) {
        started = true;
        QThread::msleep(300);
        WriteAll(marker, "decoded");
        return QImage();
    });
    TDecodePool &pool = TDecodePool::Shared();
    pool.Submit(pool.NewTag(), QStringLiteral("/nowhere/picture.slow"), QSize());
    while (!started)
        QThread::yieldCurrentThread();
    if (road == u"halt") {
        QTimer::singleShot(0, &app, [&app] { app.Halt(3); });
        app.exec();
    } else if (road == u"loop") {
        QTimer::singleShot(0, &app, [&app] { app.Terminate(); });
        app.Run();
        app.RunShutdownRelease();
        return 4;
    }
    return 5; // the application object goes without the release step
}

int main(int argc, char **argv)
{
    const QString marker = qEnvironmentVariable("VEVIR_HALT_MARKER");
    if (!marker.isEmpty())
        return HaltChild(argc, argv, marker);
    const QString road = qEnvironmentVariable("VEVIR_POOL_ROAD");
    if (!road.isEmpty())
        return PoolChild(argc, argv, road, qEnvironmentVariable("VEVIR_POOL_MARKER"));
    TApplication app(argc, argv);
    app.Initialize();
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_application.moc"
