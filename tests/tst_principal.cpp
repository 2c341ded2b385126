// The main window's start-up values and its settings file, offscreen.
#include "TestSupport.h"

#include "browser/ufrmPrincipal.h"
#include "shell/UDefs.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

class TestPrincipal : public QObject
{
    Q_OBJECT

    QString iniPath() const { return FDir->filePath(QStringLiteral("RizavOdorIZU.ini")); }

private slots:
    void init()
    {
        FDir.emplace();
        QVERIFY(FDir->isValid());
        // The settings file lives beside the executable.
        Application->SetExeName(FDir->filePath(QStringLiteral("VevirUrod")));
    }

    void firstStartKeepsDefaultsAndCreatesNoFile()
    {
        TfrmPrincipal form;
        QCOMPARE(AppFolder, FDir->path() + u'/');
        QCOMPARE(AppTitle, QStringLiteral("Nuvra System BR - Buscando o futuro"));
        QCOMPARE(frmPrincipal, &form);
        QCOMPARE(form.windowTitle(), QStringLiteral("Nuvra System BR - Slide show"));
        QCOMPARE(form.size(), QSize(812, 466));
        QVERIFY(!form.iFechar());
        QVERIFY(!QFile::exists(iniPath()));
    }

    void versionLabelShowsTheExecutablesVersion()
    {
        {
            // No version block in a file that is not our executable.
            TfrmPrincipal form;
            QCOMPARE(AppVersion, QStringLiteral("None"));
            QCOMPARE(form.lblVersion->text(), QStringLiteral("None"));
        }
        const QString exe = FDir->filePath(QStringLiteral("VevirUrod"));
        QVERIFY(QFile::copy(QStringLiteral(VEVIR_EXE), exe));
        TfrmPrincipal form;
        QCOMPARE(AppVersion, QStringLiteral("1.0.0.4"));
        QCOMPARE(form.lblVersion->text(), QStringLiteral("1.0.0.4"));
    }

    void placementFromHandEditedFiles_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QRect>("expected"); // left, top, width, height
        const QRect design(0, 0, 812, 466);
        QTest::newRow("plain") << QByteArray("[Position]\r\nTop=10\r\nLeft=20\r\nWidth=500\r\nHeight=300\r\n")
                               << QRect(20, 10, 500, 300);
        QTest::newRow("upper-case names") << QByteArray("[POSITION]\nTOP=10\nLEFT=20\n") << QRect(20, 10, 812, 466);
        QTest::newRow("hexadecimal") << QByteArray("[Position]\nTop=0x20\nLeft=$10\n") << QRect(16, 32, 812, 466);
        QTest::newRow("not a number") << QByteArray("[Position]\nTop=abc\nLeft=7\n") << QRect(7, design.top(), 812, 466);
        QTest::newRow("quoted") << QByteArray("[Position]\nTop=\"5\"\n") << QRect(design.left(), 5, 812, 466);
        QTest::newRow("inline comment is no number") << QByteArray("[Position]\nTop=10 ; c\n") << design;
        QTest::newRow("other section") << QByteArray("[Options]\nTop=10\n") << design;
        QTest::newRow("garbage") << QByteArray("\x00\xff[Pos\x01ition]\x00Top=1\n", 20) << design;
    }
    void placementFromHandEditedFiles()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QRect, expected);
        QVERIFY(WriteAll(iniPath(), ini));
        TfrmPrincipal form;
        QCOMPARE(QRect(form.Left(), form.Top(), form.Width(), form.Height()), expected);
        QCOMPARE(ReadAll(iniPath()), ini); // reading never writes
    }

    void closeWritesThePlacement()
    {
        QVERIFY(WriteAll(iniPath(), "[Position]\r\nTop=40\r\nLeft=30\r\nWidth=600\r\nHeight=350\r\n"));
        {
            TfrmPrincipal form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The offscreen platform draws a thin frame: the outer rectangle is the stored one.
            QTRY_COMPARE(form.frameGeometry(), QRect(30, 40, 600, 350));
            QVERIFY(form.geometry() != form.frameGeometry());
            form.SetTop(70);
            form.SetWidth(640);
            QVERIFY(form.close());
        }
        QCOMPARE(ReadAll(iniPath()), QByteArray("[Position]\r\nTop=70\r\nLeft=30\r\nWidth=640\r\nHeight=350\r\n"));

        // Read back by the next window.
        TfrmPrincipal again;
        QCOMPARE(QRect(again.Left(), again.Top(), again.Width(), again.Height()), QRect(30, 70, 640, 350));
    }

    void closeWithUnwritableSettingsStillCloses()
    {
        // The settings path is a folder: no write can succeed, even as root.
        QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("RizavOdorIZU.ini")));
        MessageCapture capture;
        TfrmPrincipal form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        QVERIFY(capture.Messages.isEmpty());
        QVERIFY(QFileInfo(iniPath()).isDir());
    }

private:
    std::optional<QTemporaryDir> FDir;
};

VEVIR_TEST_MAIN(TestPrincipal)
#include "tst_principal.moc"
