// The decoding pool's order: the slide view's classes before the
// thumbnails', the thumbnails held back while the shown picture or the next
// one is under way, a queued request moved to another class.
#include "GateDecoder.h"
#include "TestSupport.h"

#include "platform/picture/DecodePool.h"

#include <atomic>

class TestDecodePool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Picture::RegisterDecoder(QStringLiteral("gate"), GateDecode); }
    void cleanup() { Gate().SetOpen(true); }

    // One worker, held on a first decode while the rest is queued in a
    // shuffled order: it then takes them best class first, first come
    // first served within a class, urgent thumbnails last come first.
    void classesInOrder()
    {
        TDecodePool pool(1);
        TGateClosed closed;
        const quint64 tag = pool.NewTag();
        pool.Submit(tag, GateFile(0), QSize(10, 10));
        QTRY_COMPARE(Gate().Seen(), QStringList{"00"});
        struct
        {
            int file;
            int decodeClass; // -1: urgent thumbnail, -2: plain thumbnail
        } const queued[] = {{1, -2}, {2, -1}, {3, dcAhead}, {4, dcNext}, {5, -1}, {6, dcShown},
                            {7, dcAnimation}, {8, dcAhead}, {9, dcShown}};
        for (const auto &q : queued) {
            if (q.decodeClass < 0)
                pool.Submit(tag, GateFile(q.file), QSize(10, 10), q.decodeClass == -1);
            else
                pool.Submit(tag, GateFile(q.file), QSize(10, 10), TDecodeClass(q.decodeClass));
        }
        // A queued request moved: the plain thumbnail 01 becomes the next picture.
        const quint64 moved = pool.Submit(tag, GateFile(10), QSize(10, 10));
        QVERIFY(pool.SetClass(moved, dcNext));
        Gate().SetOpen(true);
        QTRY_COMPARE(pool.Queued(), 0);
        QTRY_COMPARE(Gate().Seen().size(), 11);
        QCOMPARE(Gate().Seen(),
                 (QStringList{"00", "06", "09", "04", "10", "03", "08", "07", "05", "02", "01"}));
        QVERIFY(!pool.SetClass(moved, dcShown)); // no longer queued
    }

    // Two workers: while the next picture is decoded on one, the other runs
    // the slide view's other work but starts no thumbnail; once the picture
    // is done, the thumbnails run. A picture asked for as the shown one runs
    // alone: only another shown one starts beside it.
    void thumbnailsYieldToTheSlideView()
    {
        TDecodePool pool(2);
        TGateClosed closed;
        const quint64 tag = pool.NewTag();
        pool.Submit(tag, GateFile(1), QSize(10, 10), dcNext);
        QTRY_COMPARE(Gate().Seen(), QStringList{"01"});
        std::atomic<bool> thumbnailRan{false};
        pool.Run(tag, dcNormal, [&] { thumbnailRan = true; });
        pool.Run(tag, dcUrgent, [&] { thumbnailRan = true; });
        // Each probe runs on the free worker after it looked at the queue
        // with the thumbnails at its front; had it started one, the probes
        // (and the thumbnail, never) would find no worker.
        for (int i = 0; i < 5; ++i) {
            std::atomic<bool> probed{false};
            pool.Run(tag, dcAhead, [&] { probed = true; });
            QTRY_VERIFY(probed.load());
            QVERIFY(!thumbnailRan.load());
        }
        QCOMPARE(pool.Queued(), 2);
        Gate().SetOpen(true);
        QTRY_VERIFY(thumbnailRan.load());
        QTRY_COMPARE(pool.Queued(), 0);

        Gate().Forget();
        Gate().SetOpen(false);
        pool.Submit(tag, GateFile(2), QSize(10, 10), dcShown);
        QTRY_COMPARE(Gate().Seen(), QStringList{"02"});
        std::atomic<bool> aheadRan{false};
        pool.Run(tag, dcAhead, [&] { aheadRan = true; });
        for (int i = 0; i < 5; ++i) {
            std::atomic<bool> probed{false};
            pool.Run(tag, dcShown, [&] { probed = true; });
            QTRY_VERIFY(probed.load());
            QVERIFY(!aheadRan.load());
        }
        Gate().SetOpen(true);
        QTRY_VERIFY(aheadRan.load());
    }

    // Run's work reports by Ran, never by Decoded; Take of a queued decode
    // does it on the calling thread and nothing reports.
    void runReportsAndTakeClaims()
    {
        TDecodePool pool(1);
        quint64 ranTicket = 0, decodedTicket = 0;
        connect(&pool, &TDecodePool::Ran, this, [&](quint64, quint64 ticket) { ranTicket = ticket; });
        connect(&pool, &TDecodePool::Decoded, this,
                [&](quint64, quint64 ticket) { decodedTicket = ticket; });
        const quint64 tag = pool.NewTag();
        TGateClosed closed;
        pool.Submit(tag, GateFile(0), QSize(10, 10));
        QTRY_COMPARE(Gate().Seen(), QStringList{"00"});
        const quint64 queued = pool.Submit(tag, GateFile(1), QSize(40, 30), dcShown);
        const quint64 run = pool.Run(tag, dcAhead, [] {});
        Gate().SetOpen(true);
        QImage image;
        QString error;
        QVERIFY(pool.Take(queued, image, error));
        QCOMPARE(image.size(), QSize(40, 30));
        QTRY_COMPARE(ranTicket, run);
        QTRY_VERIFY(decodedTicket != 0);
        QVERIFY(decodedTicket != queued && decodedTicket != run);
    }
};

VEVIR_TEST_MAIN(TestDecodePool)
#include "tst_decodepool.moc"
