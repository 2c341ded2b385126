// The slide view's decoded pictures: the neighbours are decoded ahead, next
// first; a picture is never decoded twice, whether it is kept, queued or
// running when it is asked for; what is no longer wanted is dropped before
// it is decoded; a failure is kept like a picture; a file changed on disk is
// decoded again.
#include "GateDecoder.h"
#include "TestSupport.h"

#include "platform/picture/DecodePool.h"
#include "viewer/SlidePictures.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <optional>
#include <thread>

class TestSlidePictures : public QObject
{
    Q_OBJECT

    // A file of the made-up ".gate" kind; its contents do not matter.
    QString File(const QString &name)
    {
        const QString path = FDir->filePath(name + QStringLiteral(".gate"));
        if (!QFile::exists(path))
            WriteAll(path, "x");
        return path;
    }
    static int SeenTimes(const QString &name) { return int(Gate().Seen().count(name)); }
    // Returns once every request asked of the one-worker pool has been
    // started: the requests put off to the event loop are asked first, then
    // a marker of the last class goes behind them and is waited for.
    static bool Drain(TDecodePool &pool)
    {
        QCoreApplication::processEvents();
        const quint64 tag = pool.NewTag();
        bool done = false;
        QObject context;
        QObject::connect(&pool, &TDecodePool::Decoded, &context, [&](quint64 t) { done = done || t == tag; });
        pool.Submit(tag, QStringLiteral("/nenhures/marcador.gate"), QSize(10, 10));
        return QTest::qWaitFor([&] { return done; });
    }
    // What the gate was asked for, the markers left out.
    static QStringList Decoded()
    {
        QStringList seen = Gate().Seen();
        seen.removeAll(QStringLiteral("marcador"));
        return seen;
    }

private slots:
    void initTestCase() { Picture::RegisterDecoder(QStringLiteral("gate"), GateDecode); }
    void init()
    {
        FDir.emplace();
        Gate().SetOpen(true);
        Gate().Forget();
    }
    void cleanup()
    {
        Gate().SetOpen(true);
        FDir.reset();
    }

    void neighboursAheadAndNeverTwice()
    {
        TDecodePool pool(1);
        TSlidePictures pictures(pool);
        const QSize bound(160, 100);
        {
            TGateClosed closed;
            pictures.Keep({File("a"), File("b"), File("c")}, bound);
            QTRY_COMPARE(Gate().Seen(), QStringList{"a"});
        }
        QTRY_COMPARE(pictures.Pending(), 0);
        QCOMPARE(Gate().Seen(), (QStringList{"a", "b", "c"}));
        QCOMPARE(Gate().BoundsSeen(), (QList<QSize>{bound, bound, bound}));

        const qint64 decodes = Picture::DecodeCount();
        for (const char *name : {"a", "b", "c"})
            QCOMPARE(pictures.Get(File(name), bound).size(), QSize(133, 100));
        QCOMPARE(Picture::DecodeCount(), decodes);
        QCOMPARE(pictures.Held(), 3);

        // Moving on: a goes, d is decoded once, asked for while under way or
        // not; past the limit nothing is asked for.
        pictures.Keep({File("b"), File("c"), File("d"), File("e"), File("f"), File("g")}, bound);
        QCOMPARE(pictures.Held(), TSlidePictures::kMaxPictures);
        QVERIFY(!pictures.Get(File("d"), bound).isNull());
        QTRY_COMPARE(pictures.Pending(), 0);
        QVERIFY(Drain(pool));
        QCOMPARE(SeenTimes("d"), 1);
        QCOMPARE(SeenTimes("e"), 1);
        QCOMPARE(SeenTimes("f"), 1);
        QCOMPARE(SeenTimes("g"), 0);
        QCOMPARE(SeenTimes("a"), 1);
        QVERIFY(pictures.HeldBytes() <= TSlidePictures::kMaxPictures * 133 * 100 * 4);

        // Another size is another picture.
        QCOMPARE(pictures.Get(File("d"), QSize(80, 50)).size(), QSize(67, 50));
        QCOMPARE(SeenTimes("d"), 2);
    }

    // A picture whose decode is running when it is asked for is waited for.
    void runningDecodeIsWaitedFor()
    {
        TDecodePool pool(1);
        TSlidePictures pictures(pool);
        const QSize bound(320, 240);
        Gate().SetOpen(false);
        pictures.Keep({File("a"), File("b")}, bound);
        QTRY_COMPARE(Gate().Seen(), QStringList{"a"});
        std::thread opener([] {
            QThread::msleep(150);
            Gate().SetOpen(true);
        });
        QCOMPARE(pictures.Get(File("a"), bound).size(), QSize(320, 240));
        opener.join();
        QVERIFY(!pictures.Get(File("b"), bound).isNull());
        QVERIFY(Drain(pool));
        QCOMPARE(Decoded(), (QStringList{"a", "b"}));
    }

    // Neighbours no longer wanted are dropped from the queue, undecoded.
    void droppedBeforeDecoded()
    {
        TDecodePool pool(1);
        TSlidePictures pictures(pool);
        const QSize bound(100, 100);
        {
            TGateClosed closed;
            pictures.Keep({File("x")}, bound);
            QTRY_COMPARE(Gate().Seen(), QStringList{"x"});
            pictures.Keep({File("y"), File("z")}, bound);
            pictures.Keep({File("w")}, bound);
            QCOMPARE(pictures.Held(), 1);
        }
        QTRY_COMPARE(pictures.Pending(), 0);
        QVERIFY(Drain(pool));
        QCOMPARE(Decoded(), (QStringList{"x", "w"}));
    }

    // A file that cannot be decoded is tried once; its error comes at every
    // Get. A file rewritten on disk is decoded again; a missing one is not
    // asked for ahead.
    void failuresAndChangedFiles()
    {
        TDecodePool pool(2);
        TSlidePictures pictures(pool);
        const QSize bound(100, 100);
        const QString broken = File("falha");
        pictures.Keep({File("a"), broken, FDir->filePath("sumiu.gate")}, bound);
        QTRY_COMPARE(pictures.Pending(), 0);
        for (int i = 0; i < 2; ++i) {
            try {
                pictures.Get(broken, bound);
                QFAIL("no error");
            } catch (const EInvalidGraphic &e) {
                QVERIFY(e.Message().startsWith(QLatin1String("Invalid image")));
            }
        }
        QCOMPARE(SeenTimes("falha"), 1);
        QCOMPARE(SeenTimes("sumiu"), 0);

        QVERIFY(WriteAll(File("a"), "outro conteúdo"));
        QVERIFY(!pictures.Get(File("a"), bound).isNull());
        QCOMPARE(SeenTimes("a"), 2);
    }

    // The shown picture and the next go before thumbnails queued earlier,
    // the others after them but still before the thumbnails.
    void aheadOfTheThumbnails()
    {
        TDecodePool pool(1);
        TSlidePictures pictures(pool);
        TGateClosed closed;
        const quint64 thumbnails = pool.NewTag();
        pool.Submit(thumbnails, GateFile(0), QSize(10, 10), true);
        QTRY_COMPARE(Gate().Seen(), QStringList{"00"});
        pool.Submit(thumbnails, GateFile(1), QSize(10, 10), true);
        pool.Submit(thumbnails, GateFile(2), QSize(10, 10));
        pictures.Keep({File("a"), File("b"), File("c")}, QSize(50, 50));
        QTRY_COMPARE(pool.Queued(), 5); // asked once the event loop turns
        Gate().SetOpen(true);
        QTRY_COMPARE(pictures.Pending(), 0);
        QTRY_COMPARE(Gate().Seen().size(), 6);
        QCOMPARE(Gate().Seen(), (QStringList{"00", "a", "b", "c", "01", "02"}));
    }

    // A decode under way that is no longer wanted is let run and taken up
    // again when wanted before it ends: shown meanwhile by a placeholder,
    // reported, never decoded twice. A failure after a placeholder is told.
    void runningDecodeTakenUpAgain()
    {
        TDecodePool pool(1);
        TSlidePictures pictures(pool);
        const QSize bound(64, 48);
        QImage placeholder(8, 6, QImage::Format_RGB32);
        placeholder.fill(Qt::gray);
        QStringList reported;
        connect(&pictures, &TSlidePictures::Decoded, this,
                [&](const QString &path) { reported << QFileInfo(path).completeBaseName(); });
        {
            TGateClosed closed;
            pictures.Keep({File("a"), File("b")}, bound);
            QTRY_COMPARE(Gate().Seen(), QStringList{"a"});
            pictures.Keep({File("c")}, bound); // a runs on, b is dropped
            const qint64 decodes = Picture::DecodeCount();
            const TSlidePictures::TShown shown = pictures.Show(File("a"), bound, placeholder);
            QVERIFY(!shown.sharp);
            QCOMPARE(shown.image, placeholder);
            QCOMPARE(Picture::DecodeCount(), decodes); // nothing decoded here
        }
        QTRY_VERIFY(reported.contains("a"));
        QCOMPARE(pictures.Ready(File("a"), bound).size(), QSize(64, 48));
        QVERIFY(Drain(pool));
        QCOMPARE(SeenTimes("a"), 1);
        QCOMPARE(SeenTimes("b"), 0);

        const TSlidePictures::TShown broken = pictures.Show(File("falha"), bound, placeholder);
        QVERIFY(!broken.sharp);
        QVERIFY(!pictures.Failed(File("falha"), bound));
        QTRY_VERIFY(reported.contains("falha"));
        QVERIFY(pictures.Failed(File("falha"), bound));
        QVERIFY(pictures.Ready(File("falha"), bound).isNull());
        // On screen (a patience given), the decode is asked for before the
        // event loop turns: the worker has it while this thread still paints.
        {
            TGateClosed closed;
            QVERIFY(!pictures.Show(File("e"), bound, placeholder, 20).sharp);
            QDeadlineTimer deadline(5000);
            while (!Gate().Seen().contains("e") && !deadline.hasExpired())
                QThread::msleep(5); // no events handled meanwhile
            QVERIFY(Gate().Seen().contains("e"));
        }
        QTRY_VERIFY(reported.contains("e"));
        // Without a placeholder the picture is had there and then, as Get.
        QCOMPARE(pictures.Show(File("d"), bound, QImage()).image.size(), QSize(64, 48));
    }

private:
    std::optional<QTemporaryDir> FDir;
};

VEVIR_TEST_MAIN(TestSlidePictures)
#include "tst_slidepictures.moc"
