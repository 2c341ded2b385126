// The slide view's picture control: where the picture lands, what shows
// through it, sharpness at the device's pixel ratio, and animated GIFs.
#include "GateDecoder.h"
#include "TestSupport.h"

#include "platform/controls/ImgView.h"
#include "platform/picture/DecodePool.h"
#include "platform/picture/Picture.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QVBoxLayout>

namespace {
QString Fixture(const QString &name)
{
    return QStringLiteral(VEVIR_FIXTURES_DIR "/") + name;
}

// A red panel holding the control across its whole area.
struct TPanel
{
    QWidget panel;
    CXImgView *view;
    explicit TPanel(QSize size)
    {
        panel.setAutoFillBackground(true);
        QPalette palette = panel.palette();
        palette.setColor(QPalette::Window, Qt::red);
        panel.setPalette(palette);
        auto *layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new CXImgView(&panel);
        layout->addWidget(view);
        panel.resize(size);
    }
};
} // namespace

class TestImgView : public QObject
{
    Q_OBJECT

private slots:
    void fitRect_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("wide, shrunk") << QSizeF(4000, 1000) << QRectF(0, 0, 400, 300) << QRectF(0, 100, 400, 100);
        QTest::newRow("tall, shrunk") << QSizeF(1000, 4000) << QRectF(0, 0, 400, 300) << QRectF(162.5, 0, 75, 300);
        QTest::newRow("small, enlarged") << QSizeF(40, 30) << QRectF(0, 0, 400, 400) << QRectF(0, 50, 400, 300);
        QTest::newRow("same shape") << QSizeF(8, 6) << QRectF(10, 20, 400, 300) << QRectF(10, 20, 400, 300);
        QTest::newRow("empty picture") << QSizeF(0, 0) << QRectF(0, 0, 400, 300) << QRectF(200, 150, 0, 0);
        QTest::newRow("empty area") << QSizeF(10, 10) << QRectF(0, 0, 0, 300) << QRectF(0, 150, 0, 0);
    }
    void fitRect()
    {
        QFETCH(QSizeF, picture);
        QFETCH(QRectF, area);
        QFETCH(QRectF, expected);
        QCOMPARE(CXImgView::FitRect(picture, area), expected);
    }

    void frameDelay_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("played");
        QTest::newRow("0") << 0 << 100;
        QTest::newRow("10") << 10 << 100;
        QTest::newRow("19") << 19 << 100;
        QTest::newRow("20") << 20 << 20;
        QTest::newRow("250") << 250 << 250;
        QTest::newRow("negative") << -1 << 100;
    }
    void frameDelay()
    {
        QFETCH(int, given);
        QFETCH(int, played);
        QCOMPARE(CXImgView::FrameDelay(given), played);
    }

    // Transparent parts of the picture and the margins beside it show the
    // panel behind; the picture fills the middle, enlarged.
    void transparentOverThePanel()
    {
        TPanel host(QSize(300, 100));
        QImage picture(10, 10, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QPainter(&picture).fillRect(QRect(0, 0, 5, 10), Qt::blue);
        host.view->SetPicture(picture);
        host.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.panel));

        QCOMPARE(host.view->PictureRect(), QRectF(100, 0, 100, 100));
        const QImage shot = host.panel.grab().toImage();
        QCOMPARE(shot.pixelColor(20, 50), QColor(Qt::red));  // margin
        QCOMPARE(shot.pixelColor(120, 50), QColor(Qt::blue)); // opaque half
        QCOMPARE(shot.pixelColor(180, 50), QColor(Qt::red));  // transparent half
        QCOMPARE(shot.pixelColor(280, 50), QColor(Qt::red));  // margin

        host.view->SetPicture(QImage());
        QVERIFY(host.view->Empty());
        QCOMPARE(host.panel.grab().toImage().pixelColor(150, 50), QColor(Qt::red));
    }

    // A picture decoded at DecodeBound is drawn pixel for pixel, at whatever
    // ratio the screen has (this test also runs with QT_SCALE_FACTOR=2).
    void sharpAtTheDeviceRatio()
    {
        TPanel host(QSize(120, 80));
        host.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.panel));
        const qreal ratio = host.view->devicePixelRatioF();
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
            QCOMPARE(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
        const QSize bound = host.view->DecodeBound();
        QCOMPARE(bound, (QSizeF(120, 80) * ratio).toSize());

        // One-pixel stripes: any resampling would blend them into grey.
        QImage stripes(bound, QImage::Format_RGB32);
        for (int x = 0; x < stripes.width(); ++x)
            for (int y = 0; y < stripes.height(); ++y)
                stripes.setPixel(x, y, x % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        host.view->SetPicture(stripes);
        QCOMPARE(host.view->PictureRect(), QRectF(0, 0, 120, 80));
        const QImage shot = host.view->grab().toImage();
        QCOMPARE(shot.size(), bound);
        for (int x = 0; x < shot.width(); x += 7)
            QCOMPARE(shot.pixel(x, bound.height() / 2), stripes.pixel(x, 0));
    }

    // A small picture is enlarged smoothly; the enlarged copy kept between
    // paints follows a new picture of the same size and a new control size.
    void enlargedCopyFollowsPictureAndSize()
    {
        const auto halves = [](QColor left, QColor right) {
            QImage picture(2, 1, QImage::Format_RGB32);
            picture.setPixelColor(0, 0, left);
            picture.setPixelColor(1, 0, right);
            return picture;
        };
        TPanel host(QSize(400, 300));
        host.view->SetPicture(halves(Qt::blue, Qt::green));
        host.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.panel));
        const qreal ratio = host.view->devicePixelRatioF();
        const auto at = [&](const QImage &shot, QPointF point) { return shot.pixelColor((point * ratio).toPoint()); };

        QImage shot = host.panel.grab().toImage();
        QCOMPARE(at(shot, QPointF(20, 150)), QColor(Qt::blue));
        QCOMPARE(at(shot, QPointF(380, 150)), QColor(Qt::green));
        const QColor middle = at(shot, QPointF(200, 150));
        QVERIFY2(middle.blue() > 0 && middle.green() > 0, qPrintable(middle.name())); // smoothed, not blocky
        QCOMPARE(at(shot, QPointF(200, 20)), QColor(Qt::red)); // margin above

        host.view->SetPicture(halves(Qt::yellow, Qt::black));
        shot = host.panel.grab().toImage();
        QCOMPARE(at(shot, QPointF(20, 150)), QColor(Qt::yellow));
        QCOMPARE(at(shot, QPointF(380, 150)), QColor(Qt::black));

        host.panel.resize(200, 300);
        QTRY_COMPARE(host.view->width(), 200);
        QCOMPARE(host.view->PictureRect(), QRectF(0, 100, 200, 100));
        shot = host.panel.grab().toImage();
        QCOMPARE(at(shot, QPointF(10, 110)), QColor(Qt::yellow));
        QCOMPARE(at(shot, QPointF(190, 190)), QColor(Qt::black));
        QCOMPARE(at(shot, QPointF(100, 90)), QColor(Qt::red));
        QCOMPARE(at(shot, QPointF(100, 210)), QColor(Qt::red));
    }

    // EXIF orientation comes upright from the decoder and is shown upright.
    void exifOrientationUpright()
    {
        TPanel host(QSize(300, 300));
        host.view->SetPicture(Picture::DecodePictureFile(Fixture(QStringLiteral("formats/jpeg-exif-orientation-6.jpg"))));
        QCOMPARE(host.view->Picture().size(), QSize(240, 320));
        QVERIFY(host.view->PictureRect().height() > host.view->PictureRect().width());
    }

    void animatedGifPlaysWithItsDelays()
    {
        TPanel host(QSize(160, 120));
        host.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.panel));
        // As the slide view does: the still stands for the first frame.
        const QString gif = Fixture(QStringLiteral("formats/gif-animated.gif"));
        host.view->SetPicture(Picture::DecodePictureFile(gif, host.view->DecodeBound()));
        QVERIFY(host.view->PlayAnimation(gif));
        QVERIFY(host.view->Animating());
        QCOMPARE(host.view->AnimationFrame(), 0);
        QCOMPARE(host.view->Picture().size(), QSize(160, 120));
        const QImage first = host.view->Picture();

        // 250 ms a frame: not before 200 ms, and within a loaded machine's time.
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(host.view->AnimationFrame() >= 1, 5000);
        QVERIFY2(clock.elapsed() >= 200, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(host.view->Picture() != first);

        // It goes round: back to the first frame after the eighth.
        QTRY_VERIFY_WITH_TIMEOUT(host.view->AnimationFrame() == 7, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(host.view->AnimationFrame() == 0, 5000);

        // Hidden, it stops; a new picture ends it.
        host.panel.hide();
        const int frame = host.view->AnimationFrame();
        QTest::qWait(600);
        QCOMPARE(host.view->AnimationFrame(), frame);
        host.view->SetPicture(QImage(4, 4, QImage::Format_RGB32));
        QVERIFY(!host.view->Animating());
    }

    // The frames are decoded on the pool at the control's size: while the
    // pool's one worker is held, no frame comes (none is decoded here), and
    // then they come at the bound, not at the file's 160 x 120.
    void framesComeFromThePoolAtTheBound()
    {
        Picture::RegisterDecoder(QStringLiteral("gate"), GateDecode);
        TDecodePool pool(1);
        TGateClosed closed;
        TPanel host(QSize(80, 60));
        host.view->SetPool(&pool);
        host.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.panel));
        const quint64 tag = pool.NewTag();
        pool.Submit(tag, GateFile(1), QSize(10, 10), dcShown);
        QTRY_COMPARE(Gate().Seen(), QStringList{"01"});
        const QString gif = Fixture(QStringLiteral("formats/gif-animated.gif"));
        host.view->SetPicture(Picture::DecodePictureFile(gif, host.view->DecodeBound()));
        QVERIFY(host.view->PlayAnimation(gif));
        // The queued frame is behind the held decode: as long as it is held,
        // the worker cannot have taken it.
        QCOMPARE(pool.Queued(), 1);
        QCOMPARE(host.view->AnimationFrame(), 0);
        Gate().SetOpen(true);
        QTRY_VERIFY_WITH_TIMEOUT(host.view->AnimationFrame() >= 2, 5000);
        QCOMPARE(host.view->Picture().size(), QSize(80, 60));

        // Resized: the coming frames are laid at the new size.
        host.panel.resize(120, 90);
        QTRY_COMPARE_WITH_TIMEOUT(host.view->Picture().size(), QSize(120, 90), 5000);
    }

    void stillPicturesDoNotAnimate_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("one-frame gif") << QStringLiteral("formats/gif-interlaced.gif");
        QTest::newRow("jpeg") << QStringLiteral("formats/jpeg-baseline.jpg");
        QTest::newRow("png named .jpg") << QStringLiteral("broken/png-disfarcado.jpg");
        QTest::newRow("truncated gif") << QStringLiteral("broken/truncado.gif");
        QTest::newRow("missing") << QStringLiteral("formats/nao-existe.gif");
    }
    void stillPicturesDoNotAnimate()
    {
        QFETCH(QString, file);
        CXImgView view;
        QImage picture(3, 3, QImage::Format_RGB32);
        picture.fill(Qt::green);
        view.SetPicture(picture);
        QVERIFY(!view.PlayAnimation(Fixture(file)));
        QVERIFY(!view.Animating());
        QCOMPARE(view.Picture(), picture);
    }
};

VEVIR_TEST_MAIN(TestImgView)
#include "tst_imgview.moc"
