// The zoom window without a desktop: its layout, the track bar driving the
// magnifier, "SlideViewZoom.ini" (read once, written at each close, a refused
// write), the display index it records, and the window reference across
// replacements and owners that die.
#include "TestSupport.h"

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Zoom.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Monitors.h"
#include "shell/UDefs.h"
#include "zoom/ufrmZoom.h"

#include <QFrame>
#include <QPointer>
#include <QTemporaryDir>

#include <optional>

class TestFrmZoom : public QObject
{
    Q_OBJECT

    QString iniPath() const { return FDir->filePath(QStringLiteral("SlideViewZoom.ini")); }

private slots:
    void init()
    {
        FDir.emplace();
        QVERIFY(FDir->isValid());
        AppFolder = FDir->path() + QLatin1Char('/');
    }
    void cleanup()
    {
        frmZoom.Free();
        FDir.reset();
    }

    void layout()
    {
        TfrmZoom form;
        QCOMPARE(form.windowTitle(), QStringLiteral("frmZoom"));
        QVERIFY(form.isWindow());
        QCOMPARE(form.size(), QSize(527, 319));
        QCOMPARE(form.font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(form.font().pixelSize(), 11);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QCOMPARE(form.pnl1->geometry(), QRect(0, 319 - 71, 527, 71));
        QCOMPARE(form.pnl2->geometry(), QRect(0, 0, 527, 319 - 71));
        QCOMPARE(form.jvZoom2->parentWidget(), form.pnl2);
        QCOMPARE(form.jvZoom2->geometry(), form.pnl2->rect());
        QCOMPARE(form.cxTrackBar1->parentWidget(), form.pnl1);
        QCOMPARE(form.cxTrackBar1->geometry(), QRect(302, 16, 196, 36));
        QCOMPARE(form.cxTrackBar1->Min(), 100);
        QCOMPARE(form.cxTrackBar1->Max(), 500);
        QCOMPARE(form.cxTrackBar1->Position(), 250);
        QCOMPARE(form.jvZoom2->ZoomLevel(), 40);
        QVERIFY(form.jvZoom2->Active());

        // The panels follow the window; the bar keeps its place.
        form.resize(700, 400);
        QTRY_COMPARE(form.jvZoom2->size(), QSize(700, 400 - 71));
        QCOMPARE(form.pnl1->geometry(), QRect(0, 400 - 71, 700, 71));
        QCOMPARE(form.cxTrackBar1->geometry(), QRect(302, 16, 196, 36));
    }

    void trackBarSetsTheMagnification_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("level");
        QTest::newRow("100") << 100 << 100;
        QTest::newRow("333") << 333 << 30;
        QTest::newRow("500") << 500 << 20;
        QTest::newRow("past the end") << 900 << 20;
    }
    void trackBarSetsTheMagnification()
    {
        QFETCH(int, position);
        QFETCH(int, level);
        TfrmZoom form;
        form.cxTrackBar1->SetPosition(position);
        QCOMPARE(form.jvZoom2->ZoomLevel(), level);
        // The user's way: the keyboard on the bar.
        form.cxTrackBar1->SetPosition(251);
        QCOMPARE(form.jvZoom2->ZoomLevel(), 39);
        QTest::keyClick(form.cxTrackBar1, Qt::Key_Left);
        QCOMPARE(form.cxTrackBar1->Position(), 250);
        QCOMPARE(form.jvZoom2->ZoomLevel(), 40);
    }

    void noFileUntilTheFirstClose()
    {
        TfrmZoom form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!QFile::exists(iniPath()));
        form.close();
        QVERIFY(QFile::exists(iniPath()));
    }

    // Each close writes the four placement keys, then "Monitor"; the window
    // is hidden, not destroyed.
    void closeWritesThePlacementAndTheDisplay()
    {
        QPointer<TfrmZoom> form = new TfrmZoom;
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->SetLeft(40);
        form->SetTop(30);
        form->SetWidth(500);
        form->SetHeight(300);
        QTRY_COMPARE(form->frameGeometry(), QRect(40, 30, 500, 300));
        QVERIFY(form->close());
        QVERIFY(form && form->isHidden());
        QCOMPARE(ReadAll(iniPath()),
                 QByteArray("[Position]\r\nTop=30\r\nLeft=40\r\nWidth=500\r\nHeight=300\r\nMonitor=0\r\n"));
        // The settings object went with the first close: a second close of
        // the hidden window writes nothing.
        QVERIFY(WriteAll(iniPath(), "[Position]\r\nTop=1\r\n"));
        form->close();
        QCOMPARE(ReadAll(iniPath()), QByteArray("[Position]\r\nTop=1\r\n"));
        delete form;
    }

    // Only the four placement keys are read (the file's rules are the main
    // window's); "Monitor" changes nothing.
    void placementIsReadOnce_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QRect>("placement");
        QTest::newRow("plain") << QByteArray("[Position]\nTop=20\nLeft=10\nWidth=400\nHeight=300\n") << QRect(10, 20, 400, 300);
        QTest::newRow("Monitor is not read") << QByteArray("[Position]\nTop=20\nLeft=10\nMonitor=3\n") << QRect(10, 20, 527, 319);
    }
    void placementIsReadOnce()
    {
        QFETCH(QByteArray, file);
        QFETCH(QRect, placement);
        QVERIFY(WriteAll(iniPath(), file));
        TfrmZoom form;
        QCOMPARE(QRect(form.Left(), form.Top(), form.Width(), form.Height()), placement);
        // Read at creation only: changing the file later moves nothing.
        QVERIFY(WriteAll(iniPath(), "[Position]\nTop=77\nLeft=77\n"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(form.frameGeometry(), placement);
    }

    // A refused write: the error report shows the file's path, the window
    // stays open and keeps its settings object, and a later close tries again.
    void refusedWriteKeepsTheWindowOpen()
    {
        AppFolder = FDir->filePath(QStringLiteral("not yet")) + QLatin1Char('/');
        const QString path = AppFolder + QStringLiteral("SlideViewZoom.ini");
        TfrmZoom form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        {
            MessageCapture boxes;
            QVERIFY(!form.close());
            QCOMPARE(boxes.Messages.size(), 1);
            QCOMPARE(boxes.Messages.first().text, QStringLiteral("Unable to write to %1").arg(path));
        }
        QVERIFY(form.isVisible());
        QVERIFY(QDir().mkpath(AppFolder));
        QVERIFY(form.close());
        QVERIFY(form.isHidden());
        QVERIFY(ReadAll(path).startsWith("[Position]\r\nTop="));
    }

    void nearestDisplay_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QList<QRect>>("displays");
        QTest::addColumn<int>("index");
        const QList<QRect> sideBySide{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
        QTest::newRow("on the first") << QRect(100, 100, 500, 300) << sideBySide << 0;
        QTest::newRow("on the second") << QRect(1400, 100, 500, 300) << sideBySide << 1;
        QTest::newRow("mostly on the second") << QRect(1100, 100, 500, 300) << sideBySide << 1;
        QTest::newRow("mostly on the first") << QRect(1000, 100, 400, 300) << sideBySide << 0;
        QTest::newRow("half and half: the first") << QRect(1030, 100, 500, 300) << sideBySide << 0;
        QTest::newRow("below the second, on none") << QRect(1500, 1100, 200, 100) << sideBySide << 1;
        QTest::newRow("below the first, on none") << QRect(100, 1100, 200, 100) << sideBySide << 0;
        QTest::newRow("far off to the right") << QRect(9000, -500, 50, 50) << sideBySide << 1;
        QTest::newRow("far off to the left") << QRect(-9000, 500, 50, 50) << sideBySide << 0;
        QTest::newRow("in the gap, nearer the right")
            << QRect(1150, 100, 40, 40) << QList<QRect>{QRect(0, 0, 1000, 800), QRect(1200, 0, 800, 600)} << 1;
        QTest::newRow("empty window") << QRect(1500, 10, 0, 0) << sideBySide << 1;
        QTest::newRow("no displays") << QRect(0, 0, 10, 10) << QList<QRect>{} << 0;
    }
    void nearestDisplay()
    {
        QFETCH(QRect, window);
        QFETCH(QList<QRect>, displays);
        QFETCH(int, index);
        QCOMPARE(NearestMonitorIndex(window, displays), index);
    }

    // The slide view's button, with plain windows standing in for slide views.
    void eachOpeningReplacesTheWindowWithoutItsCloseHandler()
    {
        TForm owner;
        ShowZoomWindow(&owner);
        QPointer<TfrmZoom> first = frmZoom.get();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->parentWidget(), &owner);
        QVERIFY(first->isWindow());
        first->cxTrackBar1->SetPosition(500);

        ShowZoomWindow(&owner);
        QVERIFY(first.isNull());
        QVERIFY(frmZoom && frmZoom->isVisible());
        QCOMPARE(frmZoom->cxTrackBar1->Position(), 250);
        QCOMPARE(frmZoom->jvZoom2->ZoomLevel(), 40);
        QVERIFY(!QFile::exists(iniPath())); // the replaced window stored nothing
    }

    void windowDiesWithItsOwnerAndIsNotFreedAgain()
    {
        QPointer<TfrmZoom> zoom;
        {
            TForm slideView;
            slideView.show();
            ShowZoomWindow(&slideView);
            zoom = frmZoom.get();
            // Closing the owner only hides it: the zoom window stays open.
            slideView.close();
            QVERIFY(zoom->isVisible());
        }
        QVERIFY(zoom.isNull());
        QVERIFY(!frmZoom);
        QVERIFY(!QFile::exists(iniPath())); // destroyed, never closed

        TForm another;
        ShowZoomWindow(&another);
        QVERIFY(frmZoom && frmZoom->parentWidget() == &another);
        ShowZoomWindow(&another);
        QVERIFY(frmZoom);
    }

private:
    std::optional<QTemporaryDir> FDir;
};

VEVIR_TEST_MAIN(TestFrmZoom)
#include "tst_frmzoom.moc"
