// The shared thumbnail cache: naming, validity, the size folders, safe
// writing, failure entries, and the cache's bad files (each leaves the
// picture decoded from its own file, nothing written through a link).
#include "platform/picture/Picture.h"
#include "platform/picture/ThumbnailCache.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Fills the whole image with one colour, so any pixel of a scaled thumbnail should still show that
// colour. The default 400 x 300 matches the test picture.
QImage Solid(QColor colour, QSize size = QSize(400, 300))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

bool Near(QColor a, QColor b)
{
    // Each channel may be off by up to 23. A thumbnail that went through scaling or JPEG can drift
    // slightly from the colour it was made from, but red and blue stay far apart.
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

int Mode(const QString &path)
{
    // lstat looks at the path itself, not at a link's target. So a link left in place of an entry
    // does not report its target's mode.
    struct stat st{};
    // Keeps only the permission bits, including setuid, setgid and sticky. A newly written entry
    // should give exactly 0600. A missing path gives -1, which matches no expected mode.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void SetMTime(const QString &path, qint64 seconds)
{
    // Sets both access and modification time to the same whole second, with zero microseconds. The
    // MTime the cache reads then equals the number passed here exactly.
    const timeval times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    QVERIFY(::utimes(QFile::encodeName(path).constData(), times) == 0);
}

// An entry as another program writes it: the standard's keys on a picture.
QByteArray EntryPng(const QImage &picture, const QByteArray &uri, qint64 mtime, qint64 size = -1)
{
    // Works on a copy so the caller's picture keeps no text keys.
    QImage image = picture;
    image.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(uri));
    image.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
    // A negative size leaves out the Thumb::Size key. This lets a test check that an entry without
    // it is still accepted.
    if (size >= 0)
        image.setText(QStringLiteral("Thumb::Size"), QString::number(size));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// The same entry declaring width x height (its header's CRC made right).
QByteArray Redeclared(QByteArray png, quint32 width, quint32 height)
{
    // Writes v big-endian, most significant byte first, as PNG stores its integers.
    auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(v >> (24 - 8 * i));
    };
    // In a PNG the 8-byte signature comes first, then the IHDR length (4 bytes) and type (4
    // bytes). Width therefore sits at offset 16 and height at 20.
    put(16, width);
    put(20, height);
    // The IHDR CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12. It is
    // stored right after them, at 29. With the CRC right, a reader meets the huge declared size
    // instead of rejecting a corrupt header.
    put(29, quint32(crc32(0, reinterpret_cast<const Bytef *>(png.constData() + 12), 17)));
    return png;
}

} // namespace

class TestThumbnailCache : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;
    QString FBase;
    QString FPicture; // red, 400 x 300
    std::unique_ptr<TThumbnailCache> FCache;
    // Bound of 250 used by most tests. The 400 x 300 picture scales to 250 x 188: 300 * 250 / 400
    // = 187.5, rounded up.
    const QSize kBound{250, 250};

    QString EntryPath(const char *folder, const QString &picture) const
    {
        // Builds the path the cache should use for the picture in one size folder, from the same
        // URI and naming functions the cache exposes.
        return FBase + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/')
            + TThumbnailCache::EntryName(TThumbnailCache::CanonicalUri(picture));
    }
    // The picture through the cache, written entries flushed; whether it was
    // decoded from its file.
    QImage Through(const QString &picture, bool *decoded)
    {
        // The decode counter is global. Only its change across this one call tells whether the
        // picture file itself was decoded, as opposed to an entry.
        const qint64 before = Picture::DecodeCount();
        QImage image = FCache->Thumbnail(picture, kBound);
        // Flush so any entry the call produced is on disk before the test looks at the cache
        // folders.
        FCache->Flush();
        *decoded = Picture::DecodeCount() > before;
        return image;
    }

private slots:
    void init()
    {
        QVERIFY(FDir.isValid());
        // The cache base lies inside the temporary folder, so it is removed with everything else
        // below.
        FBase = FDir.path() + QStringLiteral("/cache/thumbnails");
        // Removes everything under the temporary folder. Every test then starts with no cache
        // folders and only the freshly saved red picture.
        QDir(FDir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(FDir.path() + QStringLiteral("/pics")));
        FPicture = FDir.path() + QStringLiteral("/pics/red.png");
        QVERIFY(Solid(Qt::red).save(FPicture));
        // The second argument is the software name. It is written into entries as Software and
        // names the folder under fail.
        FCache = std::make_unique<TThumbnailCache>(FBase, QStringLiteral("vevir-urod-1.0"));
        // The hook is static, so a test that set it would affect the next one. It is cleared here
        // and again in cleanup.
        TThumbnailCache::WriteHook = nullptr;
    }

    void cleanup()
    {
        FCache.reset();
        TThumbnailCache::WriteHook = nullptr;
    }

    void uriAndName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("uri");
        // Rows cover percent-escaping: space, non-ASCII as UTF-8 bytes, percent, hash, newline,
        // query and semicolon are escaped. The marks in the kept-marks row stay literal.
        QTest::newRow("plain") << "/home/jens/photos/me.png" << QByteArray("file:///home/jens/photos/me.png");
        QTest::newRow("space") << "/tmp/a b.jpg" << QByteArray("file:///tmp/a%20b.jpg");
        QTest::newRow("non-ascii") << QStringLiteral("/tmp/f\u00e9rias/\u00e7\u00e3o.jpg")
                                   << QByteArray("file:///tmp/f%C3%A9rias/%C3%A7%C3%A3o.jpg");
        QTest::newRow("percent and hash") << "/tmp/50%#1.png" << QByteArray("file:///tmp/50%25%231.png");
        QTest::newRow("newline") << "/tmp/a\nb.png" << QByteArray("file:///tmp/a%0Ab.png");
        QTest::newRow("kept marks") << "/tmp/(a)+b,c=d@e~f_g!h'i.png" << QByteArray("file:///tmp/(a)+b,c=d@e~f_g!h'i.png");
        QTest::newRow("query and semicolon") << "/tmp/a?b;c.png" << QByteArray("file:///tmp/a%3Fb%3Bc.png");
    }

    void uriAndName()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, uri);
        QCOMPARE(TThumbnailCache::CanonicalUri(path), uri);
        const QString name = TThumbnailCache::EntryName(uri);
        // 32 characters for the hash plus ".png". Every row, whatever its URI, must give a name of
        // this shape.
        QCOMPARE(name.size(), 32 + 4);
        QVERIFY(name.endsWith(QLatin1String(".png")));
    }

    void nameOfTheStandardsExample()
    {
        // Pins the naming to the thumbnail standard's own worked example, so a change of hash or
        // encoding shows up.
        QCOMPARE(TThumbnailCache::EntryName("file:///home/jens/photos/me.png"),
                 QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
    }

    void folderPerDeviceRatio_data()
    {
        QTest::addColumn<int>("bound");
        QTest::addColumn<QString>("folder");
        // The rows fix how a display bound picks a size folder. Up to and including 128 gives
        // normal, 250 gives large, 375 and 500 give x-large, and anything from 1000 up stays in
        // xx-large.
        QTest::newRow("small grid") << 100 << "normal";
        QTest::newRow("128 exactly") << 128 << "normal";
        QTest::newRow("ratio 1") << 250 << "large";
        QTest::newRow("ratio 1.5") << 375 << "x-large";
        QTest::newRow("ratio 2") << 500 << "x-large";
        QTest::newRow("ratio 4") << 1000 << "xx-large";
        QTest::newRow("past the largest") << 2000 << "xx-large";
    }

    void folderPerDeviceRatio()
    {
        QFETCH(int, bound);
        QFETCH(QString, folder);
        QCOMPARE(QString::fromLatin1(TThumbnailCache::FolderFor(bound).Name), folder);
    }

    void defaultBaseFollowsXdg()
    {
        // Saved and restored so later tests see the environment they started with.
        const QByteArray saved = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", "/srv/c");
        QCOMPARE(TThumbnailCache::DefaultBase(), QStringLiteral("/srv/c/thumbnails"));
        // A relative value is ignored, and the base falls back to .cache under the home folder.
        qputenv("XDG_CACHE_HOME", "relative/c"); // not absolute: ignored
        QCOMPARE(TThumbnailCache::DefaultBase(), QDir::homePath() + QStringLiteral("/.cache/thumbnails"));
        qputenv("XDG_CACHE_HOME", saved);
    }

    // A miss decodes and writes a standard entry others can read; the next
    // look is a hit that opens nothing but the entry.
    void writtenThenUsed()
    {
        bool decoded = false;
        QImage first = Through(FPicture, &decoded);
        QVERIFY(decoded);
        // 400 x 300 bounded by 250 gives 250 x 188.
        QCOMPARE(first.size(), QSize(250, 188));

        const QString entry = EntryPath("large", FPicture);
        QCOMPARE(Mode(entry), 0600);
        QCOMPARE(Mode(FBase), 0700);
        QCOMPARE(Mode(FBase + QStringLiteral("/large")), 0700);
        // Exactly one file means the entry was written under another name and moved into place,
        // with no temporary file left behind.
        QCOMPARE(QDir(FBase + QStringLiteral("/large")).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temp left

        // Read by Qt's own reader, as another program would.
        QImageReader reader(entry);
        const QImage written = reader.read();
        QVERIFY(!written.isNull());
        QCOMPARE(written.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(TThumbnailCache::CanonicalUri(FPicture)));
        // MTime and Size must match the picture on disk. The validity test below shows that a
        // mismatch in either makes the entry unused.
        QCOMPARE(written.text(QStringLiteral("Thumb::MTime")), QString::number(QFileInfo(FPicture).lastModified().toSecsSinceEpoch()));
        QCOMPARE(written.text(QStringLiteral("Thumb::Size")), QString::number(QFileInfo(FPicture).size()));
        QCOMPARE(written.text(QStringLiteral("Thumb::Mimetype")), QStringLiteral("image/png"));
        QCOMPARE(written.text(QStringLiteral("Thumb::Image::Width")), QStringLiteral("400"));
        QCOMPARE(written.text(QStringLiteral("Thumb::Image::Height")), QStringLiteral("300"));
        QCOMPARE(written.text(QStringLiteral("Software")), QStringLiteral("vevir-urod-1.0"));

        bool hit = false;
        const qint64 before = Picture::DecodeCount();
        const QImage second = FCache->Thumbnail(FPicture, kBound, &hit);
        QVERIFY(hit);
        // On a hit the decode count does not move: only the entry was read.
        QCOMPARE(Picture::DecodeCount(), before);
        QCOMPARE(second.size(), first.size());
        QVERIFY(Near(second.pixelColor(10, 10), Qt::red));
    }

    // The entry holds the thumbnail's pixels as another program's PNG reader
    // reads them: each row's filter and the colour type (with alpha or not)
    // are seen on a picture whose every pixel differs from its neighbours.
    void entryPixelsAsWritten_data()
    {
        QTest::addColumn<bool>("alpha");
        QTest::newRow("opaque") << false;
        QTest::newRow("translucent") << true;
    }

    void entryPixelsAsWritten()
    {
        QFETCH(bool, alpha);
        // 250 x 188 already fits the bound, so the thumbnail is not scaled. Its pixels can then be
        // compared one for one with what a reader gets back.
        QImage source(250, 188, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                source.setPixel(x, y, qRgba((x * 7 + y) & 255, (y * 5 + x * 3) & 255, (x ^ y) & 255,
                                            alpha ? 255 - (x + y) % 200 : 255));
        const QString picture = FDir.path() + QStringLiteral("/pics/pattern.png");
        QVERIFY(source.save(picture));
        bool decoded = false;
        const QImage thumbnail = Through(picture, &decoded).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(decoded);
        QCOMPARE(thumbnail.size(), source.size());

        QImageReader reader(EntryPath("large", picture));
        const QImage written = reader.read();
        QVERIFY2(!written.isNull(), qPrintable(reader.errorString()));
        // An opaque picture must be stored without alpha and a translucent one with it.
        QCOMPARE(written.hasAlphaChannel(), alpha);
        const QImage read = written.convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(read.size(), thumbnail.size());
        int differ = 0;
        for (int y = 0; y < read.height(); ++y)
            for (int x = 0; x < read.width(); ++x)
                differ += read.pixel(x, y) != thumbnail.pixel(x, y);
        QCOMPARE(differ, 0);
    }

    // Another program's entry (a file manager's "large") is used as ours,
    // scaled to the bound; one that no longer matches the picture is not.
    void validity_data()
    {
        QTest::addColumn<int>("uriShift");
        QTest::addColumn<int>("mtimeShift");
        // -1000 is a marker, not a shift: it means the entry gets no Size key at all.
        QTest::addColumn<int>("sizeShift"); // -1000: no Size key
        QTest::addColumn<bool>("used");
        QTest::newRow("matching, with size") << 0 << 0 << 0 << true;
        QTest::newRow("matching, no size") << 0 << 0 << -1000 << true;
        QTest::newRow("other uri") << 1 << 0 << 0 << false;
        // An MTime 60 seconds older than the picture's means the picture changed after the entry
        // was made.
        QTest::newRow("older mtime") << 0 << -60 << 0 << false;
        QTest::newRow("other size") << 0 << 0 << 7 << false;
    }

    void validity()
    {
        QFETCH(int, uriShift);
        QFETCH(int, mtimeShift);
        QFETCH(int, sizeShift);
        QFETCH(bool, used);
        const TThumbnailCache::TSource source = TThumbnailCache::Examine(FPicture);
        QByteArray uri = source.Uri;
        if (uriShift)
            uri += "x";
        QVERIFY(QDir().mkpath(FBase + QStringLiteral("/large")));
        const QString entry = EntryPath("large", FPicture);
        // The blue 256 x 192 entry stands in for a file manager's large thumbnail. Blue versus red
        // shows which one was returned.
        QVERIFY(WriteAll(entry, EntryPng(Solid(Qt::blue, QSize(256, 192)), uri, source.MTime + mtimeShift,
                                         sizeShift == -1000 ? -1 : source.Size + sizeShift)));

        bool decoded = false;
        const QImage image = Through(FPicture, &decoded);
        QCOMPARE(decoded, !used);
        // Both paths give 250 x 188: the entry's 256 x 192 scaled by 250/256, or the picture's 400
        // x 300 scaled by 250/400.
        QCOMPARE(image.size(), QSize(250, 188));
        // Out to the edges: nothing of the outside drawn in at the border.
        for (const QPoint at : {QPoint(10, 10), QPoint(0, 0), QPoint(249, 187)})
            QVERIFY(Near(image.pixelColor(at), used ? QColor(Qt::blue) : QColor(Qt::red)));
        // When the stale entry is refused, the cache writes a new one. Its MTime is now the
        // picture's.
        if (!used) // replaced by a matching entry
            QCOMPARE(QImage(entry).text(QStringLiteral("Thumb::MTime")), QString::number(source.MTime));
    }

    void largerFolderUsedWhenTheRightOneIsMissing()
    {
        const TThumbnailCache::TSource source = TThumbnailCache::Examine(FPicture);
        QVERIFY(QDir().mkpath(FBase + QStringLiteral("/x-large")));
        // Only x-large holds a matching entry, at 512 x 384. The cache scales it down rather than
        // decoding the picture.
        QVERIFY(WriteAll(EntryPath("x-large", FPicture), EntryPng(Solid(Qt::blue, QSize(512, 384)), source.Uri, source.MTime)));
        // Starts as true, so passing proves that Through set it to false.
        bool decoded = true;
        const QImage image = Through(FPicture, &decoded);
        QVERIFY(!decoded);
        QCOMPARE(image.size(), QSize(250, 188));
    }

    // A picture that cannot be decoded is not tried again until it changes.
    void failureEntries()
    {
        const QString broken = FDir.path() + QStringLiteral("/pics/broken.jpg");
        // The bytes open like a JPEG but cannot be decoded, so the decoder is really tried and
        // fails.
        QVERIFY(WriteAll(broken, QByteArray("\xFF\xD8\xFF\xE0 not really a jpeg", 24)));
        // A fixed MTime, so the failure entry records a known time. The mend below moves it by 100
        // seconds.
        SetMTime(broken, 1'600'000'000);
        const qint64 before = Picture::DecodeCount();
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, FCache->Thumbnail(broken, kBound));
        FCache->Flush();
        // Exactly one decode was tried for the broken picture.
        QCOMPARE(Picture::DecodeCount(), before + 1);
        // Failure entries live under fail, in a folder named after the software, with the same
        // entry name as a thumbnail.
        const QString fail = FBase + QStringLiteral("/fail/vevir-urod-1.0/")
            + TThumbnailCache::EntryName(TThumbnailCache::CanonicalUri(broken));
        QCOMPARE(Mode(fail), 0600);

        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, FCache->Thumbnail(broken, kBound));
        // The second request throws again without decoding. The failure entry alone answers it.
        QCOMPARE(Picture::DecodeCount(), before + 1);

        // Mended: a new MTime, so it is decoded again, and now it works.
        QVERIFY(Solid(Qt::green).save(broken, "jpeg"));
        SetMTime(broken, 1'600'000'100);
        // The new MTime no longer matches the failure entry, so the picture is decoded again and
        // now succeeds.
        QCOMPARE(FCache->Thumbnail(broken, kBound).size(), QSize(250, 188));
        QCOMPARE(Picture::DecodeCount(), before + 2);
    }

    void noThumbnailsOfTheCacheItself()
    {
        QVERIFY(QDir().mkpath(FBase + QStringLiteral("/large")));
        const QString inside = FBase + QStringLiteral("/large/some.png");
        QVERIFY(Solid(Qt::red).save(inside));
        bool decoded = false;
        QVERIFY(!Through(inside, &decoded).isNull());
        QVERIFY(decoded);
        // The picture inside the cache is still decoded and shown, but no entry is written beside
        // it. The folder holds only the picture itself.
        QCOMPARE(QDir(FBase + QStringLiteral("/large")).entryList(QDir::Files | QDir::Hidden), QStringList{"some.png"});
    }

    // Each bad cache leaves the right picture, decoded from its file, without
    // blocking; nothing is written through a link.
    void badCache_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("damaged png") << "damaged";
        QTest::newRow("truncated png") << "truncated";
        QTest::newRow("huge declared size") << "huge";
        QTest::newRow("fifo entry") << "fifo";
        QTest::newRow("link entry") << "link";
        QTest::newRow("cache is a file") << "basefile";
        QTest::newRow("size folder is a file") << "folderfile";
        QTest::newRow("disk full") << "full";
        QTest::newRow("write error") << "eio";
    }

    void badCache()
    {
        QFETCH(QString, kind);
        const TThumbnailCache::TSource source = TThumbnailCache::Examine(FPicture);
        // A valid blue entry for the picture. Each row spoils it or its folders in its own way.
        const QByteArray good = EntryPng(Solid(Qt::blue, QSize(256, 192)), source.Uri, source.MTime);
        const QString entry = EntryPath("large", FPicture);
        const QString elsewhere = FDir.path() + QStringLiteral("/elsewhere.png");
        QVERIFY(QDir().mkpath(FBase));
        if (kind != QLatin1String("basefile") && kind != QLatin1String("folderfile"))
            QVERIFY(QDir().mkpath(FBase + QStringLiteral("/large")));
        // Rows that break the folders or the write itself leave no entry behind. The others must
        // end with a good red entry.
        bool written = true; // whether a good entry should be in place after
        if (kind == QLatin1String("damaged")) {
            QByteArray bytes = good;
            // XORs every seventh byte from the middle on, stopping short of the last 12 bytes (the
            // closing IEND chunk). The file still ends like a PNG but its data is corrupt.
            for (qsizetype i = bytes.size() / 2; i < bytes.size() - 12; i += 7)
                bytes[i] = char(bytes[i] ^ 0x5A);
            QVERIFY(WriteAll(entry, bytes));
        } else if (kind == QLatin1String("truncated")) {
            QVERIFY(WriteAll(entry, good.left(good.size() * 2 / 3)));
        } else if (kind == QLatin1String("huge")) {
            // A valid header declaring 60000 x 60000. The entry must be rejected rather than
            // allocated at that size.
            QVERIFY(WriteAll(entry, Redeclared(good, 60000, 60000)));
        } else if (kind == QLatin1String("fifo")) {
            // A FIFO in place of the entry: opening it to read would wait for a writer.
            QVERIFY(::mkfifo(QFile::encodeName(entry).constData(), 0600) == 0);
        } else if (kind == QLatin1String("link")) {
            QVERIFY(WriteAll(elsewhere, good));
            QVERIFY(QFile::link(elsewhere, entry));
        } else if (kind == QLatin1String("basefile")) {
            QDir(FBase).removeRecursively();
            QVERIFY(WriteAll(FBase, "not a folder"));
            written = false;
        } else if (kind == QLatin1String("folderfile")) {
            QVERIFY(WriteAll(FBase + QStringLiteral("/large"), "not a folder"));
            written = false;
        } else {
            const int error = kind == QLatin1String("full") ? ENOSPC : EIO;
            // Every write the cache makes through the hook fails with the chosen errno.
            TThumbnailCache::WriteHook = [error](int, const void *, unsigned long) -> long {
                errno = error;
                return -1;
            };
            written = false;
        }

        bool decoded = false;
        const QImage image = Through(FPicture, &decoded);
        // Whatever the fault, the picture is decoded from its own file and comes back red at 250 x
        // 188.
        QVERIFY(decoded);
        QCOMPARE(image.size(), QSize(250, 188));
        QVERIFY(Near(image.pixelColor(10, 10), Qt::red));

        if (kind == QLatin1String("link")) {
            // The link was replaced, not written through.
            QCOMPARE(ReadAll(elsewhere), good);
            // Mode uses lstat, so 0600 here means the entry is now a regular file, not the link.
            QCOMPARE(Mode(entry), 0600);
        }
        if (written) {
            QVERIFY(Near(QImage(entry).pixelColor(10, 10), Qt::red));
        } else if (QFileInfo(FBase + QStringLiteral("/large")).isDir()) {
            QVERIFY(QDir(FBase + QStringLiteral("/large")).entryList(QDir::Files | QDir::Hidden).isEmpty());
        }
    }

    // A size folder that is a link owned by someone else is never written
    // through (needs root to make such a link).
    void foreignLinkFolderRefused()
    {
        // Only root can give a link another owner.
        if (::getuid() != 0)
            QSKIP("making a link owned by someone else needs root");
        const QString target = FDir.path() + QStringLiteral("/theirs");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QDir().mkpath(FBase));
        QVERIFY(QFile::link(target, FBase + QStringLiteral("/large")));
        // lchown changes the link's own owner, not the folder it points to.
        QVERIFY(::lchown(QFile::encodeName(FBase + QStringLiteral("/large")).constData(), 65534, 65534) == 0);
        bool decoded = false;
        QVERIFY(!Through(FPicture, &decoded).isNull());
        // The target folder stays empty: nothing was written through the foreign link.
        QVERIFY(QDir(target).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
};

// Builds main on a non-GUI application object; images are still read and written without a window
// system.
QTEST_GUILESS_MAIN(TestThumbnailCache)
#include "tst_thumbnailcache.moc"
