// The main window's small controls: track bar, progress bar, picture button
// and link label, offscreen.
#include "TestSupport.h"

#include "platform/controls/ExtCtrls.h"

#include <QPainter>
#include <QSignalSpy>
#include <QWheelEvent>
#include <climits>

namespace {
// The main window's face for these controls.
QFont WindowFont()
{
    // Pixel size rather than point size keeps the glyph height, and so the label widths the scale
    // tests measure, independent of the screen's dots per inch.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    return font;
}

// Grey, white and black have an HSV saturation of 0 on Qt's 0 to 255 scale, so anything above 60
// is taken to be a coloured fill rather than background or disabled grey.
bool Saturated(QRgb pixel)
{
    return QColor(pixel).hsvSaturation() > 60;
}

// One-pixel checkerboard, so any smoothing or offset shows.
QPixmap Checkerboard(int side, qreal ratio)
{
    // ARGB32 lets setPixel take the qRgb values as they are; the colour flips with the parity of x
    // + y, so neighbouring pixels always differ.
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(200, 30, 30) : qRgb(20, 20, 160));
    QPixmap pixmap = QPixmap::fromImage(image);
    // At ratio 2 a 48-pixel image has a logical size of 24, which is what the picture tests rely
    // on.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

void SendWheel(QWidget &widget, int deltaY)
{
    // The centre is in logical coordinates, and the global position is mapped from it so the event
    // is consistent with where the widget sits.
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    // The angle delta carries the scroll with no pixel delta; by Qt's convention 120 is one full
    // wheel notch, so 60 is half of one.
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, deltaY), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers synchronously, so any Change handler has already run when this returns.
    QApplication::sendEvent(&widget, &event);
}

// Click, a right click, and a press whose release lands outside.
void CheckClicks(QWidget &widget)
{
    // The string-based signal lets one helper take any widget with a Click() signal, since QWidget
    // itself declares none.
    QSignalSpy clicks(&widget, SIGNAL(Click()));
    const QPoint inside = widget.rect().center();
    // Five pixels past the bottom-right corner, so the release is clearly off the widget.
    const QPoint outside(widget.width() + 5, widget.height() + 5);

    QTest::mouseClick(&widget, Qt::LeftButton, {}, inside);
    QCOMPARE(clicks.count(), 1);
    // A right click must not count as a click.
    QTest::mouseClick(&widget, Qt::RightButton, {}, inside);
    QCOMPARE(clicks.count(), 1);
    // Pressing inside and releasing outside is the usual way to cancel a click, so the count must
    // stay at 1.
    QTest::mousePress(&widget, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, outside);
    QCOMPARE(clicks.count(), 1);
    // The split press leaves nothing behind for the next click.
    QTest::mouseClick(&widget, Qt::LeftButton, {}, inside);
    QCOMPARE(clicks.count(), 2);

    // Qt does not deliver mouse events to a disabled widget, so the count stays at 2; the widget
    // is re-enabled afterwards so the caller gets it back unchanged.
    widget.setEnabled(false);
    QTest::mouseClick(&widget, Qt::LeftButton, {}, inside);
    QCOMPARE(clicks.count(), 2);
    widget.setEnabled(true);
}
} // namespace

// QtTest runs each private slot as a test, and a slot named with the _data suffix supplies the
// rows for the slot of the same name.
class TestExtCtrls : public QObject
{
    Q_OBJECT

private slots:
    // ------------------------------------------------------------ progress

    void progressPercent_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("percent");
        // With set false nothing is changed, so the row checks the defaults as built: 0 to 100 at
        // 50.
        QTest::newRow("as built") << false << 0 << 100 << 50 << 50;
        QTest::newRow("plain") << true << 0 << 100 << 37 << 37;
        // (150 - 100) / (300 - 100) = 50 / 200, which is 25 per cent.
        QTest::newRow("offset range") << true << 100 << 300 << 150 << 25;
        // 2 / 3 is 66.7 per cent, which is truncated to 66 rather than rounded to 67.
        QTest::newRow("rounds down") << true << 0 << 3 << 2 << 66;
        QTest::newRow("just short of full") << true << 0 << 1000 << 999 << 99;
        QTest::newRow("full") << true << 0 << 7 << 7 << 100;
        // When min equals max, a position at that value counts as full.
        QTest::newRow("one entry, at it") << true << 0 << 0 << 0 << 100;
        QTest::newRow("one entry, before it") << true << 0 << 0 << -1 << 0;
        QTest::newRow("single value, beyond") << true << 5 << 5 << 9 << 100;
        // Max below min leaves no values at all, and the percent is 0 whatever the position.
        QTest::newRow("empty folder") << true << 0 << -1 << 0 << 0;
        QTest::newRow("empty folder, at max") << true << 0 << -1 << -1 << 0;
        QTest::newRow("beyond max") << true << 0 << 10 << 15 << 100;
        QTest::newRow("below min") << true << 10 << 20 << 3 << 0;
        // The span INT_MAX - INT_MIN is 2^32 - 1 and the offset 0 - INT_MIN is 2^31; neither fits
        // in an int, so 50 only comes out if the percent is worked out in wider arithmetic.
        QTest::newRow("whole int range") << true << INT_MIN << INT_MAX << 0 << 50;
    }

    void progressPercent()
    {
        QFETCH(bool, set);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, position);
        QFETCH(int, percent);
        TAdvProgressBar bar;
        if (set) {
            bar.SetMin(min);
            bar.SetMax(max);
            bar.SetPosition(position);
        }
        QCOMPARE(bar.Min(), min);
        QCOMPARE(bar.Max(), max);
        QCOMPARE(bar.Position(), position); // as set, even out of range
        QCOMPARE(bar.Percent(), percent);

        // What is drawn follows Percent: the left end fills from a few per
        // cent, the right end only when full.
        bar.resize(200, 16);
        // grab() renders the widget without it ever being shown.
        const QImage image = bar.grab().toImage();
        // x = 4 is 2 per cent of the 200-pixel width; this expects the fill to appear there only
        // from 3 per cent upwards.
        QCOMPARE(Saturated(image.pixel(4, 8)), percent >= 3);
        QCOMPARE(Saturated(image.pixel(198, 8)), percent == 100);
    }

    void progressColourLevels()
    {
        TAdvProgressBar bar;
        bar.resize(200, 16);
        // The sample point (6, 10) lies inside any fill that the left-end check above shows is
        // drawn.
        auto fillColour = [&](int position) {
            bar.SetPosition(position);
            return QColor(bar.grab().toImage().pixel(6, 10));
        };
        // Positions 69 and 70 straddle the change from a green fill to an amber one; by 90 the
        // fill is red.
        const QColor low = fillColour(69);
        QVERIFY2(low.green() > low.red() + 40 && low.green() > low.blue() + 40, qPrintable(low.name()));
        const QColor middle = fillColour(70);
        QVERIFY2(middle.red() > middle.green() && middle.green() > middle.blue() + 60, qPrintable(middle.name()));
        const QColor high = fillColour(90);
        QVERIFY2(high.red() > high.green() + 100 && high.red() > high.blue() + 100, qPrintable(high.name()));
        // A disabled bar draws its fill without colour.
        bar.setEnabled(false);
        QVERIFY(!Saturated(bar.grab().toImage().pixel(6, 10)));
    }

    void progressAnimatesOnlyWhileBusyAndVisible()
    {
        QWidget window;
        auto *bar = new TAdvProgressBar(&window);
        bar->setGeometry(0, 0, 200, 16);
        QVERIFY(!bar->Animating()); // never shown yet
        window.show();
        // The bar only counts as visible once the window is really exposed, so this wait must come
        // before the Animating check.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(bar->Animating()); // 50 % as built

        // The sheen moves.
        const QImage before = bar->grab().toImage();
        // QTRY_VERIFY keeps the event loop running while it polls, which gives the animation's
        // timer time to repaint.
        QTRY_VERIFY(bar->grab().toImage() != before);

        // Animation runs only while the percent is strictly between 0 and 100, so at 0, at 100 and
        // with an empty range it stops.
        bar->SetPosition(0);
        QVERIFY(!bar->Animating());
        bar->SetPosition(99);
        QVERIFY(bar->Animating());
        bar->SetPosition(100);
        QVERIFY(!bar->Animating());
        bar->SetPosition(40);
        bar->SetMax(-1); // emptied folder
        QVERIFY(!bar->Animating());
        bar->SetMax(100);
        QVERIFY(bar->Animating());

        // Hiding either the window or the bar itself stops the animation, and showing the window
        // again restarts it.
        window.hide();
        QVERIFY(!bar->Animating());
        window.show();
        QVERIFY(bar->Animating());
        bar->hide();
        QVERIFY(!bar->Animating());
    }

    // ----------------------------------------------------------- track bar

    void trackBarClampsAndReportsEachChange()
    {
        TTrackBar bar;
        QList<int> seen; // Position as each Change handler sees it
        // Recording Position() inside the handler checks that the new value is already stored when
        // Change fires.
        connect(&bar, &TTrackBar::Change, [&] { seen << bar.Position(); });
        QCOMPARE(bar.Position(), 0);

        // Trace: SetMax(250) leaves 0 unchanged; SetMin(100) pulls it to 100; the repeated 100 is
        // silent; 300 clamps to 250; 260 clamps to the same 250 and is silent; INT_MIN clamps to
        // 100; the repeated max is silent; then 200, then SetMax(150) pulls it down to 150, and
        // SetMin(120) leaves it there.
        bar.SetMax(250);
        bar.SetMin(100);       // pulls the position up
        bar.SetPosition(100);  // same value
        bar.SetPosition(300);
        bar.SetPosition(260);  // clamps to where it already is
        bar.SetPosition(INT_MIN);
        bar.SetMax(250);
        bar.SetPosition(200);
        bar.SetMax(150);       // pulls it down
        bar.SetMin(120);       // still inside
        QCOMPARE(seen, (QList<int>{100, 250, 100, 200, 150}));
        QCOMPARE(bar.Position(), 150);
        QCOMPARE(bar.Min(), 120);
        QCOMPARE(bar.Max(), 150);
    }

    void trackBarFollowsMouseKeysAndWheel()
    {
        TTrackBar bar;
        bar.setFont(WindowFont());
        bar.resize(280, 45);
        bar.SetMax(250);
        bar.SetMin(100);
        bar.SetPosition(100);
        QList<int> seen;
        connect(&bar, &TTrackBar::Change, [&] { seen << bar.Position(); });

        // A click on the groove moves the handle there; a click on the
        // handle where it stands changes nothing.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.PointOf(200));
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.PointOf(200));
        // Dragging the handle.
        QTest::mousePress(&bar, Qt::LeftButton, {}, bar.PointOf(200));
        QTest::mouseMove(&bar, bar.PointOf(180));
        QTest::mouseMove(&bar, bar.PointOf(150));
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, bar.PointOf(150));
        // Past the end of the groove stops at the end.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(bar.width() - 1, bar.PointOf(0).y()));
        // The four entries come from the groove click, the two drag moves, and the click past the
        // end that stops at 250.
        QCOMPARE(seen, (QList<int>{200, 180, 150, 250}));

        seen.clear();
        // From 250: Left 249, Right 250, End is silent, two PageDowns go to 225 and then 200,
        // PageUp back to 225, Home to 100, Down is silent at the minimum, and Up moves to 101.
        for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageDown,
                            Qt::Key_PageUp, Qt::Key_Home, Qt::Key_Down, Qt::Key_Up})
            QTest::keyClick(&bar, key);
        QCOMPARE(seen, (QList<int>{249, 250, 225, 200, 225, 100, 101}));

        seen.clear();
        // Each full notch moves the handle by the system's wheel scroll lines, as read here.
        const int lines = QApplication::wheelScrollLines();
        SendWheel(bar, 120);
        SendWheel(bar, 60); // half a notch waits for the other half
        SendWheel(bar, 60);
        SendWheel(bar, -120);
        // The two half notches add up to one full step; the negative notch moves back by one step.
        QCOMPARE(seen, (QList<int>{101 + lines, 101 + 2 * lines, 101 + lines}));
    }

    void trackBarReversedAndSingleValueRanges()
    {
        TTrackBar bar;
        bar.resize(280, 45);
        QList<int> seen;
        connect(&bar, &TTrackBar::Change, [&] { seen << bar.Position(); });

        // 50..10: the span between the bounds, lower end on the left.
        bar.SetMin(50);
        QCOMPARE(bar.Min(), 50);
        QCOMPARE(bar.Max(), 10);
        QCOMPARE(bar.Position(), 10);
        bar.SetPosition(100);
        QCOMPARE(bar.Position(), 50);
        bar.SetPosition(0);
        QCOMPARE(bar.Position(), 10);
        QTest::keyClick(&bar, Qt::Key_End);
        QCOMPARE(bar.Position(), 50);
        // Even with the bounds reversed, the lower value 10 is drawn on the left, so a click at
        // PointOf(20) lands on 20.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.PointOf(20));
        QCOMPARE(bar.Position(), 20);
        const QList<int> ticks = bar.TickValues();
        QCOMPARE(ticks.first(), 10);
        QCOMPARE(ticks.last(), 50);
        QVERIFY(!bar.grab().isNull());

        // A single value: nothing moves it, nothing divides by zero.
        bar.SetMin(10);
        QCOMPARE(bar.Position(), 10);
        seen.clear();
        // The click, the keys and the wheel would all move a wider range, but with a single value
        // they must report nothing.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(bar.width() - 1, bar.PointOf(10).y()));
        QTest::keyClick(&bar, Qt::Key_End);
        QTest::keyClick(&bar, Qt::Key_PageUp);
        SendWheel(bar, 120);
        QCOMPARE(seen, QList<int>());
        QCOMPARE(bar.TickValues(), QList<int>{10});
        QVERIFY(!bar.grab().isNull());
    }

    void trackBarScale_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("frequency");
        // In the rows with frequency 0 no step is fixed, and the multiple-of-step check below is
        // skipped for them.
        QTest::newRow("main window") << 100 << 250 << 280 << 0;
        QTest::newRow("main window, narrow") << 100 << 250 << 120 << 0;
        QTest::newRow("every 30") << 100 << 250 << 280 << 30;
        QTest::newRow("every 1") << 100 << 250 << 280 << 1;
        QTest::newRow("wide numbers") << -100000 << 100000 << 280 << 0;
        QTest::newRow("as built") << 0 << 10 << 200 << 0;
    }

    // Every number sits under its tick, inside the widget, apart from its
    // neighbours, and is painted; both ends are numbered.
    void trackBarScale()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, width);
        QFETCH(int, frequency);
        TTrackBar bar;
        bar.setFont(WindowFont());
        bar.resize(width, 45);
        bar.SetMax(max);
        bar.SetMin(min);
        bar.SetFrequency(frequency);

        const QList<int> ticks = bar.TickValues();
        QCOMPARE(ticks.first(), min);
        QCOMPARE(ticks.last(), max);
        for (qsizetype i = 1; i < ticks.size(); ++i)
            QVERIFY(bar.PointOf(ticks[i]).x() - bar.PointOf(ticks[i - 1]).x() >= 3);
        // The last tick is always max, so only the interior ticks are required to be whole steps
        // from min.
        if (frequency > 0)
            for (qsizetype i = 1; i + 1 < ticks.size(); ++i)
                QCOMPARE((ticks[i] - min) % frequency, 0);

        const auto labels = bar.TickLabels();
        QVERIFY(labels.size() >= 2);
        QCOMPARE(labels.first().Value, min);
        QCOMPARE(labels.last().Value, max);
        const QImage image = bar.grab().toImage();
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const QRect r = labels[i].Rect;
            QVERIFY2(bar.rect().contains(r), qPrintable(QString::number(labels[i].Value)));
            QVERIFY(ticks.contains(labels[i].Value));
            // The widget is 45 pixels high, so 44 is its last row.
            QVERIFY(r.bottom() <= 44);
            if (i > 0)
                QVERIFY2(labels[i - 1].Rect.right() < r.left(), qPrintable(QString::number(labels[i].Value)));
            // The label's centre lies within half its width of its tick, so the tick falls under
            // the number.
            QVERIFY(qAbs(r.center().x() - bar.PointOf(labels[i].Value).x()) <= r.width() / 2 + 1);
            // A pixel darker than mid-grey inside the rectangle shows that the number was actually
            // painted, not just laid out.
            int darkest = 255;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    darkest = qMin(darkest, qGray(image.pixel(x, y)));
            QVERIFY2(darkest < 128, qPrintable(QString::number(labels[i].Value)));
        }
    }

    void trackBarDefaultStep()
    {
        TTrackBar bar;
        bar.setFont(WindowFont());
        bar.resize(280, 45);
        bar.SetMax(250);
        bar.SetMin(100);
        // With 100 to 250 across 280 pixels the step is 25, which gives seven ticks, all of them
        // labelled.
        QCOMPARE(bar.Frequency(), 25);
        QCOMPARE(bar.TickValues(), (QList<int>{100, 125, 150, 175, 200, 225, 250}));
        QCOMPARE(bar.TickLabels().size(), 7);
        // Narrower, the step grows rather than the numbers colliding.
        bar.resize(120, 45);
        QVERIFY(bar.Frequency() > 25);
    }

    // ------------------------------------------------------------- picture

    void pictureClicks()
    {
        TJvImage image;
        image.SetPicture(Checkerboard(24, 1));
        image.resize(24, 24);
        // The picture never takes keyboard focus, so it can only be worked with the mouse.
        QCOMPARE(image.focusPolicy(), Qt::NoFocus);
        CheckClicks(image);
    }

    void pictureDrawing()
    {
        TJvImage image;
        image.resize(24, 24);
        // Painting with no picture set must still produce an image.
        QVERIFY(!image.grab().isNull()); // no picture yet

        // Same size: pixel for pixel.
        const QPixmap plain = Checkerboard(24, 1);
        // A picture the same size as the widget must come out identical, which the checkerboard
        // would show if any smoothing or shift crept in.
        image.SetPicture(plain);
        QCOMPARE(image.grab().toImage().convertToFormat(QImage::Format_ARGB32),
                 plain.toImage().convertToFormat(QImage::Format_ARGB32));

        // A double-density picture on a double-density surface: every device
        // pixel of the picture lands once.
        const QPixmap sharp = Checkerboard(48, 2);
        image.SetPicture(sharp);
        // The size hint is in logical pixels: 48 / 2 = 24.
        QCOMPARE(image.sizeHint(), QSize(24, 24));
        // A 48 by 48 surface at ratio 2 is 24 logical pixels, the widget's size, so render draws
        // it at double density.
        QPixmap surface(48, 48);
        surface.setDevicePixelRatio(2);
        surface.fill(Qt::white);
        image.render(&surface);
        QCOMPARE(surface.toImage().convertToFormat(QImage::Format_ARGB32),
                 sharp.toImage().convertToFormat(QImage::Format_ARGB32));

        // Wider than tall: scaled to the width, centred, proportions kept.
        QPixmap wide(40, 20);
        wide.fill(Qt::red);
        image.SetPicture(wide);
        QImage drawn = image.grab().toImage();
        QVERIFY(drawn.pixel(12, 2) != qRgb(255, 0, 0));
        QVERIFY(drawn.pixel(12, 21) != qRgb(255, 0, 0));
        QCOMPARE(drawn.pixel(0, 12), qRgb(255, 0, 0));
        QCOMPARE(drawn.pixel(23, 12), qRgb(255, 0, 0));

        // Disabled: greyed.
        image.setEnabled(false);
        drawn = image.grab().toImage();
        QVERIFY(!Saturated(drawn.pixel(12, 12)));
    }

    // ---------------------------------------------------------------- link

    void linkLooksLikeALinkAndClicks()
    {
        QWidget window;
        // The text contains markup, but the label shows it as plain text, so the tags are not
        // interpreted.
        auto *link = new TLinkLabel(QStringLiteral("<b>Sobre</b>"), &window);
        // The window's font is set after the label is made; the label still takes the 11-pixel
        // size from it while its own underline stays.
        window.setFont(WindowFont());
        QCOMPARE(link->font().pixelSize(), 11); // the window's face
        QVERIFY(link->font().underline());
        // Only the active colour is blue, so a disabled link does not look clickable.
        QCOMPARE(link->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::blue));
        QVERIFY(link->palette().color(QPalette::Disabled, QPalette::WindowText) != QColor(Qt::blue));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(link->textFormat(), Qt::PlainText);
        // A font of the window's own choosing keeps the underline.
        link->setFont(WindowFont());
        QVERIFY(link->font().underline());

        // Sizing the label to its text before the clicks lets the centre and the outside point
        // from CheckClicks fall where they should.
        link->adjustSize();
        CheckClicks(*link);
    }
};

VEVIR_TEST_MAIN(TestExtCtrls)
#include "tst_extctrls.moc"
