// The main window on a real desktop with a window manager: the placement in
// the settings file is the framed window's, and what is written at close is
// what the next start shows.
#include "TestSupport.h"

#include "browser/ufrmPrincipal.h"

#include <QTemporaryDir>
#include <QWindow>

class TestPrincipalDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(FDir.isValid());
        Application->SetExeName(FDir.filePath(QStringLiteral("VevirUrod")));
    }

    void placementIsKeptAcrossStarts()
    {
        const QString ini = FDir.filePath(QStringLiteral("RizavOdorIZU.ini"));
        QVERIFY(WriteAll(ini, "[Position]\r\nTop=150\r\nLeft=200\r\nWidth=600\r\nHeight=400\r\n"));

        QRect written;
        {
            TfrmPrincipal form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The window manager frames the window; the outer rectangle is
            // still the stored one.
            QTRY_VERIFY(form.frameGeometry() != form.geometry());
            QTRY_COMPARE(form.frameGeometry(), QRect(200, 150, 600, 400));

            // The user moves and resizes it, then closes it.
            form.SetLeft(260);
            form.SetTop(180);
            form.SetWidth(650);
            form.SetHeight(430);
            QTRY_COMPARE(form.frameGeometry(), QRect(260, 180, 650, 430));
            written = form.frameGeometry();
            QVERIFY(form.close());
        }
        QCOMPARE(ReadAll(ini), QByteArray("[Position]\r\nTop=180\r\nLeft=260\r\nWidth=650\r\nHeight=430\r\n"));

        TfrmPrincipal again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_COMPARE(again.frameGeometry(), written);
    }

private:
    QTemporaryDir FDir;
};

VEVIR_TEST_MAIN(TestPrincipalDesktop)
#include "tst_principal_desktop.moc"
