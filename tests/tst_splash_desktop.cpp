// The splash on a real desktop: painted as soon as it is shown, before any
// event loop runs; see-through, and click-through, outside its outline.
#include "TestSupport.h"

#include "resources/art/Art.h"
#include "shell/splash/ufrmSplashSS.h"
#include "x11util.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <climits>
#include <memory>

namespace {

const QColor kBehind(0x10, 0xa0, 0x50);

// Another window under the splash: one plain colour; it notes the presses.
class Backdrop : public QWidget
{
public:
    explicit Backdrop(const QRect &geometry) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        setGeometry(geometry);
    }
    QList<QPoint> Presses; // global positions

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), kBehind); }
    void mousePressEvent(QMouseEvent *event) override { Presses.append(event->globalPosition().toPoint()); }
};

// Counts the presses the window system gives the splash's window (each
// once, before Qt hands it to the widget under the pointer).
class PressCounter : public QObject
{
public:
    explicit PressCounter(QWidget *window) : FWindow(window->windowHandle()) { qApp->installEventFilter(this); }
    ~PressCounter() override { qApp->removeEventFilter(this); }
    int Presses = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && FWindow && watched == FWindow)
            ++Presses;
        return false;
    }

private:
    QPointer<QWindow> FWindow;
};

QColor ScreenPixel(const QPoint &at)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

// The point, among those whose whole neighbourhood is inside (or outside) the
// mask's outline, nearest the middle of the window's box.
QPoint DeepPoint(const QSize &box, bool inside)
{
    const QImage mask = QImage(Art::SplashMask).convertToFormat(QImage::Format_RGB32);
    auto isInside = [&](int x, int y) {
        return x < mask.width() && y < mask.height() && (mask.pixel(x, y) & RGB_MASK) != (qRgb(255, 255, 0) & RGB_MASK);
    };
    constexpr int margin = 5;
    const QPoint middle(box.width() / 2, box.height() / 2);
    QPoint best(-1, -1);
    int bestDistance = INT_MAX;
    for (int y = margin; y < box.height() - margin; y += 2) {
        for (int x = margin; x < box.width() - margin; x += 2) {
            const int distance = (QPoint(x, y) - middle).manhattanLength();
            if (distance >= bestDistance)
                continue;
            bool all = true;
            for (int dy = -margin; dy <= margin && all; ++dy)
                for (int dx = -margin; dx <= margin && all; ++dx)
                    all = isInside(x + dx, y + dy) == inside;
            if (all) {
                best = QPoint(x, y);
                bestDistance = distance;
            }
        }
    }
    return best;
}

} // namespace

class TestSplashDesktop : public QObject
{
    Q_OBJECT

    // The splash (not shown yet) over a backdrop that reaches past it on
    // every side.
    void setUpScene()
    {
        FSplash = std::make_unique<TfrmSplash1>();
        const QPoint centred = QGuiApplication::primaryScreen()->availableGeometry().center() -
                               QPoint(FSplash->width() / 2, FSplash->height() / 2);
        FBackdrop = std::make_unique<Backdrop>(QRect(centred, FSplash->size()).adjusted(-40, -40, 40, 40));
        FBackdrop->show();
        QVERIFY(QTest::qWaitForWindowExposed(FBackdrop.get()));
        QTRY_COMPARE(ScreenPixel(FBackdrop->geometry().center()), kBehind);

        FOutside = DeepPoint(FSplash->size(), false);
        FInside = DeepPoint(FSplash->size(), true);
        QVERIFY(FSplash->rect().contains(FOutside));
        QVERIFY(FSplash->rect().contains(FInside));
        // Nothing but the art lies at the inside point.
        QCOMPARE(FSplash->childAt(FInside), FSplash->img1);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void cleanup()
    {
        FSplash.reset();
        FBackdrop.reset();
    }

    void paintedAtOnceAndSeeThroughOutsideTheOutline()
    {
        setUpScene();
        if (QTest::currentTestFailed())
            return;
        const QColor art = QImage(Art::Splash).pixelColor(FInside);

        // As at start-up: shown and refreshed, with no event loop running.
        FSplash->MostraForm();
        FSplash->Refresh();
        const QPoint origin = FSplash->geometry().topLeft();
        const QColor inside = ScreenPixel(origin + FInside);
        const QColor outside = ScreenPixel(origin + FOutside);
        QCOMPARE(inside, art);
        QCOMPARE(outside, kBehind);

        // Undecorated, where it was put, above the window behind.
        const xcb_window_t splash = x11::id(*FSplash);
        QTRY_COMPARE(x11::cardinals(splash, "_NET_FRAME_EXTENTS"), QList<quint32>({0, 0, 0, 0}));
        QCOMPARE(x11::rootGeometry(splash), FSplash->geometry());
        QVERIFY(x11::stackIndex(splash) > x11::stackIndex(x11::id(*FBackdrop)));
        const QPoint offCentre = FSplash->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        QVERIFY(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1);
    }

    void clicksOutsideTheOutlineReachTheWindowBehind()
    {
        setUpScene();
        if (QTest::currentTestFailed())
            return;
        FSplash->MostraForm();
        FSplash->Refresh();
        PressCounter splashPresses(FSplash.get());
        const QPoint origin = FSplash->geometry().topLeft();

        // Inside the outline the splash gets the click.
        QVERIFY(x11::movePointer(origin + FInside));
        QVERIFY(x11::click(1));
        QTRY_COMPARE(splashPresses.Presses, 1);
        QCOMPARE(FBackdrop->Presses, QList<QPoint>());

        // Outside it the window behind does (last: the click raises it).
        QVERIFY(x11::movePointer(origin + FOutside));
        QVERIFY(x11::click(1));
        QTRY_COMPARE(FBackdrop->Presses, QList<QPoint>({origin + FOutside}));
        QCOMPARE(splashPresses.Presses, 1);
    }

private:
    std::unique_ptr<TfrmSplash1> FSplash;
    std::unique_ptr<Backdrop> FBackdrop;
    QPoint FInside;
    QPoint FOutside;
};

VEVIR_TEST_MAIN(TestSplashDesktop)
#include "tst_splash_desktop.moc"
