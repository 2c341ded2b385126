// Animated GIFs frame by frame: offsets, transparency and the three
// disposals on the canvas, frames averaged down to a bound, loops, a frame
// that cannot be decoded ending the play, and the memory a long animation
// of tiny frames holds.
#include "AnimatedGif.h"
#include "TestSupport.h"

#include "platform/picture/GifAnimation.h"

#include <QTemporaryDir>

using namespace Picture;

namespace {

const std::vector<GifColorType> kColours{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
enum { kRed, kGreen, kBlue, kHole };

std::function<int(int, int)> Fill(int index)
{
    return [index](int, int) { return index; };
}

QColor At(const QImage &image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}

} // namespace

class TestGifAnimation : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    // Four frames on an 8 x 8 screen, played twice (one repeat).
    void disposalTransparencyOffsetsAndLoops()
    {
        const QString path = FDir.filePath(QStringLiteral("quatro.gif"));
        QVERIFY(Crafted::WriteAnimatedGif(
            path, 8, 8, kColours,
            {{QRect(0, 0, 8, 8), 50, 1, -1, Fill(kRed)},
             // green, its top-left pixel a hole; cleared afterwards
             {QRect(2, 2, 4, 4), 1, 2, kHole, [](int x, int y) { return x == 0 && y == 0 ? kHole : kGreen; }},
             // blue in a corner, what was under it put back afterwards
             {QRect(0, 0, 2, 2), 3, 3, -1, Fill(kBlue)},
             {QRect(6, 6, 2, 2), 7, 0, -1, Fill(kGreen)}},
            1));
        TGifAnimation animation(ReadAll(path), QSize(100, 100), path);
        QCOMPARE(animation.Outline().frames, 4);
        QCOMPARE(animation.Outline().loops, 1);
        QCOMPARE(animation.Outline().firstDelayMs, 500);
        QCOMPARE(animation.Canvas(), QSize(8, 8)); // never enlarged

        const QColor red(Qt::red), green(Qt::green), blue(Qt::blue), clear(Qt::transparent);
        QList<int> indices;
        for (int play = 0; play < 2; ++play) {
            TGifFrame f;
            QVERIFY(animation.Next(f));
            QCOMPARE(f.delayMs, 500);
            QCOMPARE(At(f.image, 7, 7), red);
            indices << f.index;

            QVERIFY(animation.Next(f));
            QCOMPARE(f.delayMs, 10);
            QCOMPARE(At(f.image, 2, 2), red); // the hole shows the frame under it
            QCOMPARE(At(f.image, 3, 3), green);
            QCOMPARE(At(f.image, 0, 0), red);
            indices << f.index;

            QVERIFY(animation.Next(f));
            QCOMPARE(At(f.image, 3, 3).alpha(), 0); // cleared by the frame before
            QCOMPARE(At(f.image, 0, 0), blue);
            QCOMPARE(At(f.image, 7, 7), red);
            indices << f.index;

            QVERIFY(animation.Next(f));
            QCOMPARE(At(f.image, 0, 0), red); // put back
            QCOMPARE(At(f.image, 3, 3).alpha(), 0);
            QCOMPARE(At(f.image, 6, 6), green);
            indices << f.index;
            Q_UNUSED(clear);
        }
        TGifFrame end;
        QVERIFY(!animation.Next(end));
        QCOMPARE(indices, (QList<int>{0, 1, 2, 3, 0, 1, 2, 3}));
    }

    // A 400 x 400 screen at a 100 x 100 bound: each frame averaged down and
    // laid at its offset, scaled.
    void framesAtTheBound()
    {
        const QString path = FDir.filePath(QStringLiteral("grande.gif"));
        QVERIFY(Crafted::WriteAnimatedGif(path, 400, 400, kColours,
                                          {{QRect(0, 0, 400, 400), 10, 1, -1, Fill(kRed)},
                                           {QRect(200, 0, 200, 400), 10, 1, -1, Fill(kGreen)},
                                           {QRect(0, 200, 400, 200), 10, 1, -1,
                                            [](int x, int) { return x % 2 ? kBlue : kGreen; }}},
                                          -1));
        TGifAnimation animation(ReadAll(path), QSize(100, 100), path);
        QCOMPARE(animation.Outline().loops, 0);
        TGifFrame f;
        QVERIFY(animation.Next(f));
        QCOMPARE(f.image.size(), QSize(100, 100));
        QVERIFY(animation.Next(f));
        QCOMPARE(At(f.image, 25, 50), QColor(Qt::red));
        QCOMPARE(At(f.image, 75, 50), QColor(Qt::green));
        QVERIFY(animation.Next(f));
        // Blue and green columns averaged: half of each.
        const QColor mixed = At(f.image, 50, 75);
        QVERIFY2(qAbs(mixed.green() - 128) <= 2 && qAbs(mixed.blue() - 128) <= 2, qPrintable(mixed.name()));
        QVERIFY(!animation.Next(f)); // one play only
        QVERIFY(animation.PeakBytes() < 400 * 400 * 4); // never the whole screen at 4 bytes a pixel
    }

    // A bound changed during the play (the view resized): from the next
    // frame on the canvas has the new size, what was on it scaled along.
    void boundChangedDuringThePlay()
    {
        const QString path = FDir.filePath(QStringLiteral("muda.gif"));
        QVERIFY(Crafted::WriteAnimatedGif(path, 400, 400, kColours,
                                          {{QRect(0, 0, 400, 400), 10, 1, -1, Fill(kRed)},
                                           {QRect(200, 0, 200, 400), 10, 1, -1, Fill(kGreen)}},
                                          -1));
        TGifAnimation animation(ReadAll(path), QSize(100, 100), path);
        TGifFrame f;
        QVERIFY(animation.Next(f));
        QCOMPARE(f.image.size(), QSize(100, 100));
        animation.SetBound(QSize(50, 40));
        QVERIFY(animation.Next(f));
        QCOMPARE(f.image.size(), QSize(40, 40));
        QCOMPARE(animation.Canvas(), QSize(40, 40));
        QCOMPARE(At(f.image, 5, 20), QColor(Qt::red));
        QCOMPARE(At(f.image, 35, 20), QColor(Qt::green));
    }

    // A file cut short in its third frame: two frames, then the end.
    void badFrameEndsThePlay()
    {
        const QString path = FDir.filePath(QStringLiteral("cortado.gif"));
        QVERIFY(Crafted::WriteAnimatedGif(path, 64, 64, kColours,
                                          {{QRect(0, 0, 64, 64), 10, 1, -1, Fill(kRed)},
                                           {QRect(0, 0, 64, 64), 10, 1, -1, Fill(kGreen)},
                                           {QRect(0, 0, 64, 64), 10, 1, -1,
                                            [](int x, int y) { return (x * 7 + y * 13) % 3; }}}));
        QByteArray bytes = ReadAll(path);
        const QByteArray whole = bytes;
        bytes.chop(bytes.size() / 4);
        TGifAnimation cut(bytes, QSize(), path);
        TGifFrame f;
        QVERIFY(cut.Next(f));
        QVERIFY(cut.Next(f));
        QCOMPARE(At(f.image, 10, 10), QColor(Qt::green));
        QVERIFY(!cut.Next(f));
        QVERIFY(!cut.Why().isEmpty());
        QVERIFY(!cut.Next(f)); // and stays ended

        // Not a GIF at all, and a screen too large to hold: refused at once.
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TGifAnimation(QByteArray("GIF89a"), QSize(), path));
        QByteArray huge = whole;
        huge[6] = huge[7] = huge[8] = huge[9] = char(0xFF);
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TGifAnimation(huge, QSize(), path));
    }

    // 20,000 one-pixel frames at 10 ms: the player holds no more than for
    // the first two.
    void longAnimationHoldsNoMore()
    {
        const QString path = FDir.filePath(QStringLiteral("longa.gif"));
        std::vector<Crafted::TGifFrameSpec> frames;
        frames.push_back({QRect(0, 0, 64, 64), 1, 1, -1, Fill(kRed)});
        for (int i = 1; i < 20000; ++i)
            frames.push_back({QRect(i % 64, (i / 64) % 64, 1, 1), 1, 1, -1, Fill(i % 3)});
        QVERIFY(Crafted::WriteAnimatedGif(path, 64, 64, kColours, frames));
        TGifAnimation animation(ReadAll(path), QSize(64, 64), path);
        QCOMPARE(animation.Outline().frames, 20000);
        TGifFrame f;
        QVERIFY(animation.Next(f));
        QVERIFY(animation.Next(f));
        const qint64 early = animation.PeakBytes();
        int count = 2;
        while (count < 20000 && animation.Next(f))
            ++count;
        QCOMPARE(count, 20000);
        QCOMPARE(f.index, 19999);
        QCOMPARE(animation.PeakBytes(), early);
    }
};

VEVIR_TEST_MAIN(TestGifAnimation)
#include "tst_gifanimation.moc"
