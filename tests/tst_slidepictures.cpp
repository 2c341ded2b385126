// The slide view's decoded pictures: the neighbours are decoded ahead, next
// first; a picture is never decoded twice, whether it is kept, queued or
// running when it is asked for; what is no longer wanted is dropped before
// it is decoded; a failure is kept like a picture; a file changed on disk is
// decoded again.
#include "GateDecoder.h"
#include "TestSupport.h"

#include "platform/picture/DecodePool.h"
#include "viewer/SlidePictures.h"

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
        pictures.Keep({File("b"), File("c"), File("d"), File("e"), File("f")}, bound);
        QCOMPARE(pictures.Held(), TSlidePictures::kMaxPictures);
        QVERIFY(!pictures.Get(File("d"), bound).isNull());
        QTRY_COMPARE(pictures.Pending(), 0);
        QTest::qWait(50);
        QCOMPARE(SeenTimes("d"), 1);
        QCOMPARE(SeenTimes("e"), 1);
        QCOMPARE(SeenTimes("f"), 0);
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
        QTest::qWait(50);
        QCOMPARE(Gate().Seen(), (QStringList{"a", "b"}));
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
        QTest::qWait(50);
        QCOMPARE(Gate().Seen(), (QStringList{"x", "w"}));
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

private:
    std::optional<QTemporaryDir> FDir;
};

VEVIR_TEST_MAIN(TestSlidePictures)
#include "tst_slidepictures.moc"
