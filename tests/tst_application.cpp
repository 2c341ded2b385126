// The application object: the default error report, termination and the
// main window's role.
#include "TestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/forms/Forms.h"
#include "platform/x11/HotKeys.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>

class TestApplication : public QObject
{
    Q_OBJECT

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

    void commandLineChangesNothing()
    {
        // Options Qt would take (a platform that does not exist, a window
        // title) must not reach it: the program starts and runs as without them.
        QProcess program;
        program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        program.start(QStringLiteral(VEVIR_EXE),
                      {QStringLiteral("-platform"), QStringLiteral("no-such-platform"),
                       QStringLiteral("--title"), QStringLiteral("x"), QStringLiteral("/tmp")});
        QVERIFY(program.waitForStarted());
        QVERIFY2(!program.waitForFinished(1500), program.readAllStandardError().constData());
        program.kill();
        program.waitForFinished();
    }

    void haltRunsTheReleaseAndEndsWithItsCode()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString marker = dir.filePath(QStringLiteral("released"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEVIR_HALT_MARKER"), marker);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 3);
        QCOMPARE(ReadAll(marker), QByteArray("released"));
        // Nothing after Halt ran: the event loop did not go on.
        QVERIFY(!child.readAllStandardOutput().contains("after halt"));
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

int main(int argc, char **argv)
{
    const QString marker = qEnvironmentVariable("VEVIR_HALT_MARKER");
    if (!marker.isEmpty())
        return HaltChild(argc, argv, marker);
    TApplication app(argc, argv);
    app.Initialize();
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_application.moc"
