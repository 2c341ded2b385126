// The magnifier: the magnification rules, the rectangle it reads around the
// pointer (edges and corners of the screen included), sharp and exact
// magnified pixels, and reading the screen only when there is something new
// to show. A picture of our own stands in for the screen.
#include "TestSupport.h"
#include "ZoomPattern.h"

#include "platform/controls/Zoom.h"

#include <QCursor>
#include <QScreen>
#include <QSet>

#include <climits>
#include <cmath>

namespace {
const QSize kClient(527, 248); // the zoom window's magnifier
const QRect kScreen(0, 0, 1280, 1024);

// The offscreen platform's screen, filled with the pattern, read by the
// magnifier in place of the real one; counts its reads.
class FakeScreen
{
public:
    FakeScreen()
    {
        Geometry = QGuiApplication::primaryScreen()->geometry();
        Picture = ZoomPatternImage(Geometry.size());
        TJvZoom::SetScreenGrab([this](QScreen *, const QRect &rect) {
            ++Reads;
            LastRead = rect;
            return Picture.copy(rect.translated(-Geometry.topLeft()));
        });
    }
    ~FakeScreen() { TJvZoom::SetScreenGrab({}); }

    QRgb Pixel(QPoint p) const
    {
        // Outside the screen: a colour the pattern never has.
        return Geometry.contains(p) ? Picture.pixel(p - Geometry.topLeft()) : qRgb(1, 2, 3);
    }

    QRect Geometry;
    QImage Picture;
    int Reads = 0;
    QRect LastRead;
};

QSet<QRgb> Colours(const QImage &picture)
{
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            colours.insert(img.pixel(x, y));
    return colours;
}
} // namespace

class TestZoom : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { TJvZoom::SetScreenGrab({}); }

    void levelForPercentage_data()
    {
        QTest::addColumn<int>("percentage");
        QTest::addColumn<int>("level");
        QTest::newRow("100") << 100 << 100;
        QTest::newRow("250") << 250 << 40;
        QTest::newRow("333") << 333 << 30;
        QTest::newRow("500") << 500 << 20;
        QTest::newRow("1") << 1 << 10000;
        QTest::newRow("past 10000: below 1") << 20000 << 0;
        QTest::newRow("negative") << -250 << -40;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("most negative") << INT_MIN << 0;
    }
    void levelForPercentage()
    {
        QFETCH(int, percentage);
        QFETCH(int, level);
        QCOMPARE(ZoomLevelForPercentage(percentage), level);
    }

    // Over the track bar's range the floating-point rule gives the whole
    // division, with no value pushed one below by rounding.
    void levelForPercentageOverTheTrackBarsRange()
    {
        for (int p = 100; p <= 500; ++p)
            QVERIFY2(ZoomLevelForPercentage(p) == 10000 / p, qPrintable(QString::number(p)));
    }

    // Starting from 40: what each setting leaves, and whether it reads the
    // screen again at once.
    void settingLevelOrPercentage_data()
    {
        QTest::addColumn<bool>("percentage"); // else ZoomLevel
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("level");
        QTest::newRow("level 20") << false << 20 << 20;
        QTest::newRow("level 1") << false << 1 << 1;
        QTest::newRow("level 0 ignored") << false << 0 << 40;
        QTest::newRow("level -3 ignored") << false << -3 << 40;
        QTest::newRow("level repeated") << false << 40 << 40;
        QTest::newRow("level INT_MAX") << false << INT_MAX << INT_MAX;
        QTest::newRow("percentage 500") << true << 500 << 20;
        QTest::newRow("percentage 100") << true << 100 << 100;
        QTest::newRow("percentage 333") << true << 333 << 30;
        QTest::newRow("percentage 250 repeats 40") << true << 250 << 40;
        QTest::newRow("percentage 0 ignored") << true << 0 << 40;
        QTest::newRow("percentage -250 ignored") << true << -250 << 40;
        QTest::newRow("percentage 20000 ignored") << true << 20000 << 40;
    }
    void settingLevelOrPercentage()
    {
        QFETCH(bool, percentage);
        QFETCH(int, value);
        QFETCH(int, level);
        FakeScreen screen;
        TJvZoom zoom;
        zoom.resize(kClient);
        zoom.SetZoomLevel(40);
        zoom.SetDelay(60000); // no tick during the test
        zoom.show();
        QVERIFY(QTest::qWaitForWindowExposed(&zoom));
        QTRY_COMPARE(screen.Reads, 1);

        if (percentage)
            zoom.SetZoomPercentage(value);
        else
            zoom.SetZoomLevel(value);
        QCOMPARE(zoom.ZoomLevel(), level);
        QCOMPARE(zoom.ZoomPercentage(), 10000 / level);
        // With the tick an hour away, only the change itself can read.
        const int expectedReads = level == 40 ? 1 : 2;
        QTest::qWait(100);
        QTRY_COMPARE(screen.Reads, expectedReads);
        QCOMPARE(zoom.CaptureCount(), expectedReads);
        // What was read fits the new level (and the screen, even at INT_MAX).
        QCOMPARE(screen.LastRead, zoom.Frame().Capture);
        QVERIFY(screen.Geometry.contains(screen.LastRead));
    }

    void sourceRectangle_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<int>("level");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("source");
        // Half sizes at 40: 263 * 40 / 100 = 105 and 124 * 40 / 100 = 49.
        QTest::newRow("centre 40") << QPoint(640, 512) << kClient << 40 << kScreen << QRect(535, 463, 210, 98);
        QTest::newRow("centre 20") << QPoint(640, 512) << kClient << 20 << kScreen << QRect(588, 488, 104, 48);
        QTest::newRow("centre 100") << QPoint(640, 512) << kClient << 100 << kScreen << QRect(377, 388, 526, 248);
        QTest::newRow("top left") << QPoint(0, 0) << kClient << 40 << kScreen << QRect(0, 0, 210, 98);
        QTest::newRow("top") << QPoint(640, 0) << kClient << 40 << kScreen << QRect(535, 0, 210, 98);
        QTest::newRow("top right") << QPoint(1279, 0) << kClient << 40 << kScreen << QRect(1070, 0, 210, 98);
        QTest::newRow("right") << QPoint(1279, 512) << kClient << 40 << kScreen << QRect(1070, 463, 210, 98);
        QTest::newRow("bottom right") << QPoint(1279, 1023) << kClient << 40 << kScreen << QRect(1070, 926, 210, 98);
        QTest::newRow("bottom") << QPoint(640, 1023) << kClient << 40 << kScreen << QRect(535, 926, 210, 98);
        QTest::newRow("bottom left") << QPoint(0, 1023) << kClient << 40 << kScreen << QRect(0, 926, 210, 98);
        QTest::newRow("left") << QPoint(0, 512) << kClient << 40 << kScreen << QRect(0, 463, 210, 98);
        QTest::newRow("near the corner, inside") << QPoint(110, 60) << kClient << 40 << kScreen << QRect(5, 11, 210, 98);
        QTest::newRow("just at the corner") << QPoint(105, 49) << kClient << 40 << kScreen << QRect(0, 0, 210, 98);
        QTest::newRow("500 % at the bottom right") << QPoint(1279, 1023) << kClient << 20 << kScreen << QRect(1176, 976, 104, 48);
        // The screen that holds the pointer bounds the rectangle.
        QTest::newRow("second screen, left edge") << QPoint(1285, 700) << kClient << 40 << QRect(1280, 0, 1024, 768)
                                                  << QRect(1280, 651, 210, 98);
        QTest::newRow("screen left of the first") << QPoint(-1, 5) << kClient << 40 << QRect(-1024, 0, 1024, 768)
                                                  << QRect(-210, 0, 210, 98);
        // Never larger than the screen.
        QTest::newRow("client larger than the screen") << QPoint(640, 512) << QSize(2000, 1500) << 100 << kScreen << kScreen;
        QTest::newRow("level INT_MAX") << QPoint(3, 3) << kClient << INT_MAX << kScreen << kScreen;
        // A half size of 0 still shows the pixel under the pointer.
        QTest::newRow("one-pixel client") << QPoint(640, 512) << QSize(1, 1) << 40 << kScreen << QRect(640, 512, 1, 1);
    }
    void sourceRectangle()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QSize, client);
        QFETCH(int, level);
        QFETCH(QRect, screen);
        QFETCH(QRect, source);
        const TZoomFrame frame = ZoomFrameFor(pointer, client, level, screen);
        QCOMPARE(frame.Source, source);

        // What is read holds what is shown and lies on the screen; drawn, it
        // covers the whole client area.
        QVERIFY(frame.Capture.contains(frame.Source));
        QVERIFY(screen.contains(frame.Capture));
        QVERIFY(frame.Target.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(QRectF(QPointF(0, 0), client)));
        // Where the screen is large enough, at exactly 100 / level times and
        // starting on a whole pixel; not more than a pixel to spare each side.
        if (double(client.width()) * level / 100.0 <= screen.width()) {
            const double scale = 100.0 / level;
            QCOMPARE(frame.Target.width() / frame.Capture.width(), scale);
            if (scale == std::round(scale))
                QCOMPARE(frame.Target.x(), std::round(frame.Target.x()));
            QVERIFY(frame.Target.x() > -scale - 1);
            QVERIFY(frame.Target.right() < client.width() + scale + 1);
        }
        // Away from the screen's edges the pointer is shown in the middle.
        if (frame.Source.left() > screen.left() && frame.Source.right() < screen.right()) {
            const double scale = frame.Target.width() / frame.Capture.width();
            const double shownAt = frame.Target.x() + (pointer.x() - frame.Capture.x()) * scale;
            QVERIFY2(std::abs(shownAt - client.width() / 2.0) <= scale + 1, qPrintable(QString::number(shownAt)));
        }
    }

    void emptyClientOrScreenGivesNothingToRead()
    {
        QVERIFY(ZoomFrameFor(QPoint(5, 5), QSize(0, 100), 40, kScreen).Capture.isEmpty());
        QVERIFY(ZoomFrameFor(QPoint(5, 5), kClient, 40, QRect()).Capture.isEmpty());
        QVERIFY(ZoomFrameFor(QPoint(5, 5), kClient, 0, kScreen).Capture.isEmpty());
    }

    // Whole magnifications: every screen pixel becomes an m x m block of its
    // own colour, the blocks follow the screen pixel for pixel, and the
    // pointer's pixel sits in the middle (or the picture keeps to the
    // screen's edge).
    void wholeMagnificationsGiveExactBlocks_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("corner"); // pointer at the screen's top-left corner
        QTest::newRow("100 %") << 100 << false;
        QTest::newRow("200 %") << 50 << false;
        QTest::newRow("500 %") << 20 << false;
        QTest::newRow("500 % in the corner") << 20 << true;
    }
    void wholeMagnificationsGiveExactBlocks()
    {
        QFETCH(int, level);
        QFETCH(bool, corner);
        FakeScreen screen;
        const int m = 100 / level;
        const QPoint pointer = corner ? screen.Geometry.topLeft() : screen.Geometry.center();
        QCursor::setPos(pointer);
        QCOMPARE(QCursor::pos(), pointer);
        TJvZoom zoom;
        zoom.resize(kClient);
        zoom.SetZoomLevel(level);
        zoom.show();
        QVERIFY(QTest::qWaitForWindowExposed(&zoom));
        zoom.Capture();
        const QImage shown = zoom.grab().toImage();
        QCOMPARE(shown.size(), kClient);

        const QPoint expected = corner ? pointer
                                       : pointer - QPoint(kClient.width() / 2 / m, kClient.height() / 2 / m);
        const auto map = FindBlockMapping(shown, m, QRect(expected - QPoint(4, 4), QSize(9, 9)),
                                          [&](QPoint p) { return screen.Pixel(p); });
        QVERIFY2(map, "the picture is not the screen in square blocks");
        if (corner) {
            QCOMPARE(map->ScreenAt(QPoint(0, 0), m), pointer);
        } else {
            const QPoint middle(kClient.width() / 2, kClient.height() / 2);
            const QPoint shownThere = map->ScreenAt(middle, m);
            QVERIFY(std::abs(shownThere.x() - pointer.x()) <= 1 && std::abs(shownThere.y() - pointer.y()) <= 1);
        }
    }

    // 250 % and 333 %: no smoothing, so no colour that the screen does not have.
    void fractionalMagnificationsMixNoColours_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("250 %") << 40;
        QTest::newRow("333 %") << 30;
    }
    void fractionalMagnificationsMixNoColours()
    {
        QFETCH(int, level);
        FakeScreen screen;
        QCursor::setPos(screen.Geometry.center());
        TJvZoom zoom;
        zoom.resize(kClient);
        zoom.SetZoomLevel(level);
        zoom.show();
        QVERIFY(QTest::qWaitForWindowExposed(&zoom));
        zoom.Capture();
        const QSet<QRgb> shown = Colours(zoom.grab().toImage());
        const QSet<QRgb> read = Colours(screen.Picture.copy(zoom.Frame().Capture));
        QCOMPARE(read.size(), 6); // four quadrants and the two line colours
        QCOMPARE(shown, read);
    }

    // Offscreen is no X11 desktop: nothing is read and the magnifier is grey.
    void showsEvenGreyWhereTheScreenCannotBeRead()
    {
        QVERIFY(!TJvZoom::CanCaptureScreen());
        TJvZoom zoom;
        zoom.resize(kClient);
        zoom.show();
        QVERIFY(QTest::qWaitForWindowExposed(&zoom));
        zoom.Capture();
        QTest::qWait(150);
        QCOMPARE(zoom.CaptureCount(), 0);
        QCOMPARE(Colours(zoom.grab().toImage()), QSet<QRgb>{TJvZoom::EmptyColor().rgb()});
    }

    // Read at once when shown; then only when the pointer has moved, or the
    // level or the size changed; nothing while hidden or inactive.
    void readsOnlyWhenThereIsSomethingNew()
    {
        FakeScreen screen;
        const QPoint start = screen.Geometry.center();
        QCursor::setPos(start);
        TJvZoom zoom;
        QVERIFY(zoom.Active());
        QCOMPARE(zoom.Delay(), 100);
        zoom.resize(kClient);
        zoom.show();
        QVERIFY(QTest::qWaitForWindowExposed(&zoom));
        QTRY_COMPARE(screen.Reads, 1);

        QTest::qWait(450); // four ticks, the pointer at rest
        QCOMPARE(screen.Reads, 1);

        QCursor::setPos(start + QPoint(1, 0));
        QTRY_COMPARE(screen.Reads, 2);
        QTest::qWait(250);
        QCOMPARE(screen.Reads, 2);

        // A change of level or size reads at once, not at the next tick
        // (which is now a minute away).
        zoom.SetDelay(60000);
        zoom.SetZoomLevel(20);
        QTRY_COMPARE(screen.Reads, 3);
        zoom.resize(300, 200);
        QTRY_COMPARE(screen.Reads, 4);
        QCOMPARE(zoom.Frame().Source.size(), QSize(2 * (150 * 20 / 100), 2 * (100 * 20 / 100)));
        zoom.SetDelay(100);

        zoom.hide();
        QCursor::setPos(start + QPoint(20, 20));
        QTest::qWait(250);
        QCOMPARE(screen.Reads, 4);
        zoom.show();
        QTRY_COMPARE(screen.Reads, 5);

        zoom.SetActive(false);
        QCursor::setPos(start + QPoint(-20, 20));
        zoom.SetZoomLevel(40);
        QTest::qWait(250);
        QCOMPARE(screen.Reads, 5);
        zoom.SetActive(true);
        QTRY_COMPARE(screen.Reads, 6);
        QTest::qWait(250);
        QCOMPARE(screen.Reads, 6);
        QCOMPARE(zoom.CaptureCount(), 6);
    }
};

VEVIR_TEST_MAIN(TestZoom)
#include "tst_zoom.moc"
