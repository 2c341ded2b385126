// The slide view on a real desktop: its placement as the window manager
// frames it, stored at each close and applied before the next window shows.
#include "TestSupport.h"

#include "shell/UDefs.h"
#include "viewer/ufrmSlideView.h"

#include <QTemporaryDir>

#include <optional>

class TestSlideViewDesktop : public QObject
{
    Q_OBJECT

    QString iniPath() const { return FDir->filePath(QStringLiteral("SlideView.ini")); }

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void init()
    {
        FDir.emplace();
        QVERIFY(FDir->isValid());
        AppFolder = FDir->path() + QLatin1Char('/');
    }

    void placementStoredAndRestored()
    {
        QVERIFY(WriteAll(iniPath(), "[Position]\r\nTop=120\r\nLeft=90\r\nWidth=700\r\nHeight=500\r\n"));
        QRect written;
        {
            TfrmSlideView form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTRY_VERIFY(form.frameGeometry() != form.geometry());
            QTRY_COMPARE(form.frameGeometry(), QRect(90, 120, 700, 500));

            form.SetLeft(150);
            form.SetTop(140);
            form.SetWidth(760);
            form.SetHeight(540);
            QTRY_COMPARE(form.frameGeometry(), QRect(150, 140, 760, 540));
            written = form.frameGeometry();
            QVERIFY(form.close());
            QVERIFY(form.isHidden());
        }
        QVERIFY(ReadAll(iniPath()).startsWith("[Position]\r\nTop=140\r\nLeft=150\r\nWidth=760\r\nHeight=540\r\n"));

        TfrmSlideView again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_COMPARE(again.frameGeometry(), written);
    }

private:
    std::optional<QTemporaryDir> FDir;
};

VEVIR_TEST_MAIN(TestSlideViewDesktop)
#include "tst_slideview_desktop.moc"
