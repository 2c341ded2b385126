// Picture decoding: the decoder by extension, every sample format, damaged
// and oversized files, decoding at a bound, and the background decode pool.
// Offscreen.
#include "CraftedPictures.h"
#include "GateDecoder.h"
#include "TestSupport.h"

#include "platform/picture/DecodePool.h"
#include "platform/picture/Picture.h"
#include "platform/picture/Readers.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The sample pictures; run-unprivileged hands a copy in VEVIR_FIXTURES.
QString Sample(const QString &relative)
{
    return qEnvironmentVariable("VEVIR_FIXTURES", QStringLiteral(VEVIR_FIXTURES_DIR)) + u'/' + relative;
}

// What a decode gave: the picture, or the kind of error and its text.
struct TOutcome {
    QImage image;
    QString kind; // empty when it decoded
    QString message;
    qint64 peak = 0; // the most pixel memory the decode held, by its own count
};

TOutcome Decode(const QString &path, QSize bound = QSize())
{
    qint64 peak = 0;
    try {
        QImage image = Picture::DecodePictureFile(path, bound, &peak);
        return {image, QString(), QString(), peak};
    } catch (const EFOpenError &e) {
        return {QImage(), QStringLiteral("EFOpenError"), e.Message(), peak};
    } catch (const EInvalidGraphic &e) {
        return {QImage(), QStringLiteral("EInvalidGraphic"), e.Message(), peak};
    } catch (const std::exception &e) {
        return {QImage(), QStringLiteral("other"), QString::fromUtf8(e.what()), peak};
    }
}

// Colours within JPEG noise of each other.
bool Near(QRgb pixel, QRgb want)
{
    return qAbs(qRed(pixel) - qRed(want)) < 60 && qAbs(qGreen(pixel) - qGreen(want)) < 60
        && qAbs(qBlue(pixel) - qBlue(want)) < 60;
}

// The pixel at (x, y) of a reference width x height frame, scaled to image.
QRgb PixelAt(const QImage &image, int x, int y, int width, int height)
{
    return image.pixel(x * image.width() / width, y * image.height() / height);
}

bool MakeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

QString Rgb(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

// Bytes of a small picture written by Qt in format.
QByteArray Encoded(const char *format)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return buffer.data();
}

void PutBigEndian16(QByteArray &bytes, qsizetype at, quint16 value)
{
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value);
}

void PutLittleEndian(QByteArray &bytes, qsizetype at, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

quint32 Crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small file whose header declares a width x height picture.
QByteArray HugeHeader(const QByteArray &format, quint16 width, quint16 height)
{
    if (format == "jpg") {
        QByteArray bytes = Encoded("jpeg");
        const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
        if (sof < 0)
            return {};
        PutBigEndian16(bytes, sof + 5, height);
        PutBigEndian16(bytes, sof + 7, width);
        return bytes;
    }
    if (format == "png") {
        QByteArray bytes = Encoded("png");
        // IHDR: length at 8, type at 12, width at 16, height at 20, CRC at 29.
        PutBigEndian16(bytes, 16, 0);
        PutBigEndian16(bytes, 18, width);
        PutBigEndian16(bytes, 20, 0);
        PutBigEndian16(bytes, 22, height);
        const quint32 crc = Crc32(bytes.mid(12, 17));
        PutBigEndian16(bytes, 29, quint16(crc >> 16));
        PutBigEndian16(bytes, 31, quint16(crc));
        return bytes;
    }
    if (format == "gif") {
        // One 1 x 1 frame, black and white palette; screen and frame sizes set.
        QByteArray bytes("GIF89a\x01\x00\x01\x00\x80\x00\x00"
                         "\x00\x00\x00\xFF\xFF\xFF"
                         "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                         "\x02\x02\x44\x01\x00\x3B",
                         35);
        PutLittleEndian(bytes, 6, width, 2);
        PutLittleEndian(bytes, 8, height, 2);
        PutLittleEndian(bytes, 24, width, 2);
        PutLittleEndian(bytes, 26, height, 2);
        return bytes;
    }
    if (format == "bmp") {
        QByteArray bytes = Encoded("bmp");
        PutLittleEndian(bytes, 18, width, 4);
        PutLittleEndian(bytes, 22, height, 4);
        return bytes;
    }
    return {};
}

// Test decoders: "TstPic" remembers what it was asked, "tstnull" gives
// nothing. The pool tests hold their worker with the shared ".gate" decoder.
struct TAsked {
    QMutex mutex;
    QStringList paths;
    QList<QSize> bounds;
};
TAsked gAsked;

void RegisterTestDecoders()
{
    Picture::RegisterDecoder(QStringLiteral("gate"), GateDecode);
    Picture::RegisterDecoder(QStringLiteral("TstPic"), [](const QString &path, QSize bound) {
        QMutexLocker locker(&gAsked.mutex);
        gAsked.paths << path;
        gAsked.bounds << bound;
        QImage image(7, 5, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    });
    Picture::RegisterDecoder(QStringLiteral("tstnull"), [](const QString &, QSize) { return QImage(); });
}

// Tickets in the order the spy saw them.
QList<quint64> Tickets(const QSignalSpy &spy)
{
    QList<quint64> tickets;
    for (const QList<QVariant> &args : spy)
        tickets << args.at(1).toULongLong();
    return tickets;
}

// A one-worker pool whose worker is busy with GateFile(0) behind the closed
// gate, so what is submitted next stays queued.
struct THeldPool {
    THeldPool() : pool(new TDecodePool(1)), spy(pool.get(), &TDecodePool::Decoded)
    {
        tag = pool->NewTag();
        gateTicket = pool->Submit(tag, GateFile(0), QSize());
    }
    bool Held() { return QTest::qWaitFor([] { return Gate().Seen().size() == 1; }, 5000); }

    std::unique_ptr<TDecodePool> pool;
    QSignalSpy spy;
    TGateClosed closed; // opens again before the pool goes
    quint64 tag = 0;
    quint64 gateTicket = 0;
};

struct TSize {
    const char *file;
    int width;
    int height;
};

// Every picture of formats/ with a built-in extension, and names whose
// extension case or characters differ.
const TSize kSizes[] = {
    {"formats/jpeg-baseline.jpg", 640, 480},
    {"formats/jpeg-progressive.jpg", 640, 480},
    {"formats/jpeg-exif-orientation-6.jpg", 240, 320},
    {"formats/jpeg-exif-orientation-8.jpg", 240, 320},
    {"formats/jpeg-cmyk.jpg", 282, 240},
    {"formats/jpeg-grayscale.jpg", 312, 220},
    {"formats/png-16bit.png", 256, 128},
    {"formats/png-alpha.png", 240, 300},
    {"formats/png-palette.png", 240, 269},
    {"formats/gif-animated.gif", 160, 120},
    {"formats/gif-interlaced.gif", 312, 220},
    {"formats/bmp-1bit.bmp", 312, 220},
    {"formats/bmp-4bit.bmp", 240, 269},
    {"formats/bmp-8bit.bmp", 240, 300},
    {"formats/bmp-24bit.bmp", 320, 240},
    {"formats/bmp-32bit-alpha.bmp", 240, 300},
    {"formats/bmp-rle8.bmp", 240, 300},
    {"formats/bmp-rle4.bmp", 240, 269},
    {"formats/bmp-os2-v1.bmp", 240, 269},
    // Metafiles: the placeable box at 96 dpi; without that header, the
    // window extent in twips (the file sets MM_ANISOTROPIC).
    {"formats/wmf-libreoffice-desenho.wmf", 373, 273},
    {"formats/wmf-libreoffice-limao.wmf", 337, 381},
    {"formats/wmf-libreoffice-xilofone.wmf", 512, 431},
    {"formats/wmf-inkscape-desenho.wmf", 400, 300},
    {"formats/wmf-inkscape-limao.wmf", 368, 411},
    {"formats/wmf-inkscape-carro.wmf", 1122, 794},
    {"formats/wmf-sem-cabecalho-placeable.wmf", 306, 343},
    {"names/desenho.Wmf", 368, 411},
    {"names/FOTO-MAIUSCULA.JPG", 176, 150},
    {"names/retrato.Jpeg", 176, 150},
    {"names/Férias de verão.jpg", 200, 150},
    {"names/paisagem com espaços.png", 200, 150},
    {"names/Água.gif", 200, 150},
    {"names/árvore.bmp", 200, 150},
    {"folder-12/Goiaba.PNG", 320, 240},
    {"folder-12/figo.jpeg", 400, 300},
};

} // namespace

class TestPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void fitSize_data();
    void fitSize();
    void decodesEachFormat_data();
    void decodesEachFormat();
    void decodesAtBound_data();
    void decodesAtBound();
    void orientationComesOutUpright_data();
    void orientationComesOutUpright();
    void coloursAndFrames();
    void refusedFiles_data();
    void refusedFiles();
    void damagedFilesDoNotCrash_data();
    void damagedFilesDoNotCrash();
    void hugeHeadersAreRefused_data();
    void hugeHeadersAreRefused();
    void largePhotoDecodes();
    void largePicturesAtBound_data();
    void largePicturesAtBound();
    void picturesOverTheBudgetAreRefused();
    void reductionMatchesSmoothScaling_data();
    void reductionMatchesSmoothScaling();
    void fileErrors();
    void unreadableFile();
    void registeredDecoders();
    void failedLoadKeepsPicture();

    void poolDeliversEveryTicket();
    void poolCancelDropsQueuedTickets();
    void poolUrgentGoesFirst();
    void poolStopDropsQueue();
};

void TestPicture::initTestCase()
{
    RegisterTestDecoders();
    // The size table covers every picture of formats/ we have a decoder for.
    QStringList listed;
    for (const TSize &size : kSizes)
        if (QString::fromUtf8(size.file).startsWith(QLatin1String("formats/")))
            listed << QString::fromUtf8(size.file).mid(8);
    QStringList present = QDir(Sample(QStringLiteral("formats")))
                              .entryList({QStringLiteral("*.jpg"), QStringLiteral("*.png"),
                                          QStringLiteral("*.gif"), QStringLiteral("*.bmp"),
                                          QStringLiteral("*.wmf")},
                                         QDir::Files);
    listed.sort();
    present.sort();
    QCOMPARE(listed, present);
}

void TestPicture::fitSize_data()
{
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("landscape") << QSize(640, 480) << QSize(250, 250) << QSize(250, 188);
    QTest::newRow("portrait") << QSize(240, 320) << QSize(250, 250) << QSize(188, 250);
    QTest::newRow("narrow bound") << QSize(640, 480) << QSize(100, 250) << QSize(100, 75);
    QTest::newRow("flat bound") << QSize(640, 480) << QSize(400, 150) << QSize(200, 150);
    QTest::newRow("rounds to nearest") << QSize(1000, 999) << QSize(10, 10) << QSize(10, 10);
    QTest::newRow("exact fit") << QSize(640, 480) << QSize(640, 480) << QSize(640, 480);
    QTest::newRow("never enlarged") << QSize(200, 150) << QSize(250, 250) << QSize(200, 150);
    QTest::newRow("one side fits") << QSize(200, 300) << QSize(250, 250) << QSize(167, 250);
    QTest::newRow("very wide") << QSize(10000, 1) << QSize(250, 250) << QSize(250, 1);
    QTest::newRow("very tall") << QSize(1, 10000) << QSize(250, 250) << QSize(1, 250);
    QTest::newRow("empty bound") << QSize(640, 480) << QSize(0, 0) << QSize(1, 1);
    QTest::newRow("no bound") << QSize(640, 480) << QSize() << QSize(640, 480);
    QTest::newRow("negative bound") << QSize(640, 480) << QSize(-5, 100) << QSize(640, 480);
    QTest::newRow("empty picture") << QSize(0, 0) << QSize(250, 250) << QSize(0, 0);
    QTest::newRow("invalid picture") << QSize() << QSize(250, 250) << QSize();
}

void TestPicture::fitSize()
{
    QFETCH(QSize, natural);
    QFETCH(QSize, bound);
    QFETCH(QSize, expected);
    QCOMPARE(Picture::FitSize(natural, bound), expected);
}

void TestPicture::decodesEachFormat_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    for (const TSize &size : kSizes)
        QTest::newRow(size.file) << QString::fromUtf8(size.file) << QSize(size.width, size.height);
}

void TestPicture::decodesEachFormat()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const TOutcome outcome = Decode(Sample(file));
    QVERIFY2(outcome.kind.isEmpty(), qPrintable(outcome.message));
    QCOMPARE(outcome.image.size(), size);
    if (file.endsWith(QLatin1String("png-alpha.png"))) {
        QVERIFY(outcome.image.hasAlphaChannel());
        QCOMPARE(qAlpha(outcome.image.pixel(0, 0)), 0);
    }
}

void TestPicture::decodesAtBound_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("jpeg") << "formats/jpeg-baseline.jpg" << QSize(250, 250) << QSize(250, 188);
    QTest::newRow("jpeg, flat bound") << "formats/jpeg-progressive.jpg" << QSize(250, 100) << QSize(133, 100);
    QTest::newRow("jpeg, tiny") << "formats/jpeg-baseline.jpg" << QSize(8, 8) << QSize(8, 6);
    QTest::newRow("jpeg smaller than bound") << "names/Férias de verão.jpg" << QSize(250, 250) << QSize(200, 150);
    QTest::newRow("orientation 6") << "formats/jpeg-exif-orientation-6.jpg" << QSize(250, 250) << QSize(188, 250);
    QTest::newRow("orientation 8, narrow") << "formats/jpeg-exif-orientation-8.jpg" << QSize(100, 250)
                                           << QSize(100, 133);
    QTest::newRow("orientation 6, flat") << "formats/jpeg-exif-orientation-6.jpg" << QSize(250, 100)
                                         << QSize(75, 100);
    QTest::newRow("png") << "formats/png-alpha.png" << QSize(120, 120) << QSize(96, 120);
    QTest::newRow("gif") << "formats/gif-animated.gif" << QSize(80, 80) << QSize(80, 60);
    QTest::newRow("bmp") << "formats/bmp-rle4.bmp" << QSize(120, 120) << QSize(107, 120);
    QTest::newRow("wmf") << "formats/wmf-libreoffice-xilofone.wmf" << QSize(250, 250) << QSize(250, 210);
    QTest::newRow("wmf, page box") << "formats/wmf-inkscape-carro.wmf" << QSize(250, 250) << QSize(250, 177);
    QTest::newRow("wmf smaller than bound") << "formats/wmf-inkscape-limao.wmf" << QSize(500, 500)
                                            << QSize(368, 411);
}

void TestPicture::decodesAtBound()
{
    QFETCH(QString, file);
    QFETCH(QSize, bound);
    QFETCH(QSize, expected);
    const TOutcome outcome = Decode(Sample(file), bound);
    QVERIFY2(outcome.kind.isEmpty(), qPrintable(outcome.message));
    QCOMPARE(outcome.image.size(), expected);
}

void TestPicture::orientationComesOutUpright_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("bound");

    for (const char *file : {"formats/jpeg-exif-orientation-6.jpg", "formats/jpeg-exif-orientation-8.jpg"}) {
        QTest::addRow("%s, whole", file) << QString::fromUtf8(file) << QSize();
        QTest::addRow("%s, 188 x 250", file) << QString::fromUtf8(file) << QSize(250, 250);
        QTest::addRow("%s, 100 x 133", file) << QString::fromUtf8(file) << QSize(100, 250);
    }
}

void TestPicture::orientationComesOutUpright()
{
    QFETCH(QString, file);
    QFETCH(QSize, bound);
    const TOutcome outcome = Decode(Sample(file), bound);
    QVERIFY2(outcome.kind.isEmpty(), qPrintable(outcome.message));
    const QImage &image = outcome.image;
    QVERIFY(image.height() > image.width());

    // The card upright at 240 x 320: red band left, blue band right, the
    // arrow's head at the top, wide at its base and narrow at its tip.
    struct TProbe {
        int x, y;
        QRgb colour;
    };
    const TProbe probes[] = {
        {15, 160, qRgb(204, 0, 0)}, {225, 160, qRgb(0, 0, 204)}, {120, 60, qRgb(0, 0, 0)},
        {100, 90, qRgb(0, 0, 0)},   {140, 90, qRgb(0, 0, 0)},     {85, 40, qRgb(255, 255, 255)},
        {155, 40, qRgb(255, 255, 255)},
    };
    for (const TProbe &probe : probes) {
        const QRgb pixel = PixelAt(image, probe.x, probe.y, 240, 320);
        QVERIFY2(Near(pixel, probe.colour), qPrintable(QStringLiteral("at (%1, %2) of 240 x 320: %3, expected %4")
                                                           .arg(probe.x)
                                                           .arg(probe.y)
                                                           .arg(Rgb(pixel), Rgb(probe.colour))));
    }
}

void TestPicture::coloursAndFrames()
{
    // Adobe CMYK: the xylophone's yellow, red and blue bars keep their colours.
    const TOutcome cmyk = Decode(Sample(QStringLiteral("formats/jpeg-cmyk.jpg")));
    QVERIFY2(cmyk.kind.isEmpty(), qPrintable(cmyk.message));
    QVERIFY2(Near(cmyk.image.pixel(150, 110), qRgb(255, 255, 0)), qPrintable(Rgb(cmyk.image.pixel(150, 110))));
    QVERIFY2(Near(cmyk.image.pixel(245, 80), qRgb(252, 39, 28)), qPrintable(Rgb(cmyk.image.pixel(245, 80))));
    QVERIFY2(Near(cmyk.image.pixel(25, 130), qRgb(12, 55, 149)), qPrintable(Rgb(cmyk.image.pixel(25, 130))));

    // Animated GIF: the first frame, where the ball is still at the left.
    const TOutcome gif = Decode(Sample(QStringLiteral("formats/gif-animated.gif")));
    QVERIFY2(gif.kind.isEmpty(), qPrintable(gif.message));
    QCOMPARE(gif.image.size(), QSize(160, 120));
    QVERIFY2(Near(gif.image.pixel(10, 60), qRgb(224, 80, 0)), qPrintable(Rgb(gif.image.pixel(10, 60))));
    QVERIFY2(Near(gif.image.pixel(45, 60), qRgb(255, 251, 230)), qPrintable(Rgb(gif.image.pixel(45, 60))));
}

void TestPicture::refusedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message"); // exact, when given

    const QString unknown = QStringLiteral("Unknown picture file extension (%1)");
    // Contents are never sniffed.
    QTest::newRow("png named jpg") << "broken/png-disfarcado.jpg" << QString();
    QTest::newRow("jpeg named png") << "broken/jpeg-disfarcado.png" << QString();
    QTest::newRow("jpeg named cpx") << "formats/jpeg-por-dentro.cpx" << unknown.arg(QLatin1String(".cpx"));
    QTest::newRow("jpeg without extension") << "names/sem-extensao" << unknown.arg(QLatin1String("."));
    QTest::newRow("jpeg named jpe") << "names/foto.jpe" << unknown.arg(QLatin1String(".jpe"));
    QTest::newRow("tiff") << "names/foto.tif" << unknown.arg(QLatin1String(".tif"));
    QTest::newRow("text named cpx") << "formats/desconhecido.cpx" << unknown.arg(QLatin1String(".cpx"));
    QTest::newRow("empty") << "broken/vazio.jpg" << QString();
    QTest::newRow("text") << "broken/texto.jpg" << QString();
    QTest::newRow("truncated png") << "broken/truncado.png" << QString();
}

void TestPicture::refusedFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    for (const QSize bound : {QSize(), QSize(100, 100)}) {
        const TOutcome outcome = Decode(Sample(file), bound);
        QCOMPARE(outcome.kind, QStringLiteral("EInvalidGraphic"));
        QVERIFY(outcome.image.isNull());
        if (!message.isEmpty())
            QCOMPARE(outcome.message, message);
        else
            QVERIFY2(outcome.message.contains(QFileInfo(file).fileName()), qPrintable(outcome.message));
    }
}

void TestPicture::damagedFilesDoNotCrash_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size"); // if it decodes at all
    QTest::newRow("jpeg") << "broken/truncado.jpg" << QSize(640, 480);
    QTest::newRow("gif") << "broken/truncado.gif" << QSize(312, 220);
    QTest::newRow("bmp") << "broken/truncado.bmp" << QSize(320, 240);
    QTest::newRow("wmf") << "broken/truncado.wmf" << QSize();
}

void TestPicture::damagedFilesDoNotCrash()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    for (const QSize bound : {QSize(), QSize(100, 100)}) {
        const TOutcome outcome = Decode(Sample(file), bound);
        if (outcome.kind.isEmpty())
            QCOMPARE(outcome.image.size(), Picture::FitSize(size, bound));
        else
            QCOMPARE(outcome.kind, QStringLiteral("EInvalidGraphic"));
    }
}

void TestPicture::hugeHeadersAreRefused_data()
{
    QTest::addColumn<QString>("path"); // empty: a header crafted in a temporary file
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("declared");
    QTest::addColumn<bool>("sizeInMessage"); // false: the reader refuses the header itself

    QTest::newRow("png bomb") << Sample(QStringLiteral("broken/bomba-60000x60000.png")) << QByteArray()
                              << QSize(60000, 60000) << true;
    for (const char *format : {"jpg", "png", "gif"})
        QTest::newRow(format) << QString() << QByteArray(format) << QSize(20000, 20000) << true;
    // Qt's BMP reader gives no size for a header over 16384 x 16384.
    QTest::newRow("bmp") << QString() << QByteArray("bmp") << QSize(20000, 20000) << false;
    // One row more than 256 megapixels.
    QTest::newRow("jpg, one row over") << QString() << QByteArray("jpg") << QSize(16384, 16385) << true;
}

void TestPicture::hugeHeadersAreRefused()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, format);
    QFETCH(QSize, declared);
    QFETCH(bool, sizeInMessage);

    QTemporaryDir tmp;
    if (path.isEmpty()) {
        const QByteArray bytes = HugeHeader(format, quint16(declared.width()), quint16(declared.height()));
        QVERIFY(!bytes.isEmpty());
        QVERIFY(bytes.size() < 2000);
        path = tmp.filePath(QStringLiteral("enorme.") + QString::fromLatin1(format));
        QVERIFY(WriteAll(path, bytes));
    }
    const QString size = QStringLiteral("%1 x %2").arg(declared.width()).arg(declared.height());
    for (const QSize bound : {QSize(), QSize(250, 250)}) {
        const TOutcome outcome = Decode(path, bound);
        QCOMPARE(outcome.kind, QStringLiteral("EInvalidGraphic"));
        if (sizeInMessage)
            QVERIFY2(outcome.message.startsWith(QLatin1String("Image too large")) && outcome.message.contains(size),
                     qPrintable(outcome.message));
    }
}

void TestPicture::largePhotoDecodes()
{
    // 36 megapixels: more than Qt lets its readers allocate by default, well
    // under our own limit.
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("grande.jpg"));
    {
        QImage photo(6000, 6000, QImage::Format_RGB32);
        photo.fill(Qt::white);
        QPainter(&photo).fillRect(0, 0, 3000, 6000, Qt::red);
        QVERIFY(photo.save(path, "jpeg", 30));
    }
    const TOutcome whole = Decode(path);
    QVERIFY2(whole.kind.isEmpty(), qPrintable(whole.message));
    QCOMPARE(whole.image.size(), QSize(6000, 6000));
    QVERIFY(Near(whole.image.pixel(1000, 3000), qRgb(255, 0, 0)));
    QVERIFY(Near(whole.image.pixel(5000, 3000), qRgb(255, 255, 255)));

    const TOutcome small = Decode(path, QSize(300, 200));
    QVERIFY2(small.kind.isEmpty(), qPrintable(small.message));
    QCOMPARE(small.image.size(), QSize(200, 200));
    // Decoded at an eighth in the DCT: rows of 750 pixels, not 6000.
    QVERIFY2(small.peak < 2 * 1024 * 1024, qPrintable(QString::number(small.peak)));
}

// A probe of the reduced picture: its colour within a few levels.
struct TLevelProbe {
    int x, y;
    QRgb colour;
};

void TestPicture::largePicturesAtBound_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<qint64>("mostBytes"); // the decoder's own count of what it held at once
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QList<QRgb>>("colours");

    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    const qint64 small = 3 * 1024 * 1024; // rows, sums and the 250 x 250 result
    // Each of these small files once took a gigabyte for its thumbnail.
    QTest::newRow("1-bit PNG, 16000 x 16000") << "png1" << QSize(250, 250) << small
                                              << QList<QPoint>{{20, 125}, {230, 125}} << QList<QRgb>{black, white};
    QTest::newRow("grey PNG, 16000 x 16000") << "png8" << QSize(250, 250) << small
                                             << QList<QPoint>{{25, 10}, {125, 240}, {225, 125}}
                                             << QList<QRgb>{qRgb(26, 26, 26), qRgb(128, 128, 128), qRgb(230, 230, 230)};
    QTest::newRow("interlaced grey PNG, 4000 x 3000") << "png8i" << QSize(250, 188) << small
                                                      << QList<QPoint>{{25, 10}, {125, 180}, {225, 100}}
                                                      << QList<QRgb>{qRgb(26, 26, 26), qRgb(128, 128, 128),
                                                                     qRgb(230, 230, 230)};
    // 80 rows of red, green, blue and white quarters at the bottom, and the
    // end of the picture.
    const QList<QPoint> bmpPoints{{31, 249}, {93, 249}, {156, 249}, {218, 249}, {125, 20}};
    const QList<QRgb> bmpColours{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), white, black};
    QTest::newRow("RLE BMP, 16384 x 16384 declared") << "bmprle" << QSize(250, 250) << small << bmpPoints
                                                     << bmpColours;
    QTest::newRow("BMP cut short, 16384 x 16384 declared") << "bmpcut" << QSize(250, 250) << small << bmpPoints
                                                           << bmpColours;
    QTest::newRow("GIF, 8000 x 8000") << "gif" << QSize(250, 250) << small << QList<QPoint>{{125, 60}, {125, 190}}
                                      << QList<QRgb>{black, white};
    // A progressive JPEG keeps its coefficients whole: 4000 x 3000 at 4:2:0
    // is 36 MB of them, and no more.
    QTest::newRow("progressive JPEG, 4000 x 3000") << "jpegp" << QSize(250, 188) << qint64(40) * 1024 * 1024
                                                   << QList<QPoint>{{60, 94}, {190, 94}}
                                                   << QList<QRgb>{qRgb(0, 0, 255), qRgb(255, 255, 0)};
}

void TestPicture::largePicturesAtBound()
{
    QFETCH(QString, kind);
    QFETCH(QSize, expected);
    QFETCH(qint64, mostBytes);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<QRgb>, colours);

    QTemporaryDir tmp;
    QString path;
    bool written = false;
    if (kind.startsWith(QLatin1String("png"))) {
        path = tmp.filePath(QStringLiteral("grande.png"));
        if (kind == QLatin1String("png1"))
            written = Crafted::WritePng(path, 16000, 16000, Crafted::TPngKind::Bits1);
        else if (kind == QLatin1String("png8"))
            written = Crafted::WritePng(path, 16000, 16000, Crafted::TPngKind::Grey8);
        else
            written = Crafted::WritePng(path, 4000, 3000, Crafted::TPngKind::Grey8, true);
    } else if (kind.startsWith(QLatin1String("bmp"))) {
        path = tmp.filePath(QStringLiteral("grande.bmp"));
        written = Crafted::WriteBmp(path, 16384, 16384, 80, kind == QLatin1String("bmprle"));
    } else if (kind == QLatin1String("gif")) {
        path = tmp.filePath(QStringLiteral("grande.gif"));
        written = Crafted::WriteGif(path, 8000, 8000);
    } else {
        path = tmp.filePath(QStringLiteral("grande.jpg"));
        written = Crafted::WriteProgressiveJpeg(path, 4000, 3000);
    }
    QVERIFY(written);
    QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);

    const TOutcome outcome = Decode(path, QSize(250, 250));
    QVERIFY2(outcome.kind.isEmpty(), qPrintable(outcome.message));
    QCOMPARE(outcome.image.size(), expected);
    QVERIFY2(outcome.peak > 0 && outcome.peak <= mostBytes, qPrintable(QString::number(outcome.peak)));
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QRgb pixel = outcome.image.pixel(points[i]);
        const QRgb want = colours[i];
        QVERIFY2(qAbs(qRed(pixel) - qRed(want)) <= 8 && qAbs(qGreen(pixel) - qGreen(want)) <= 8
                     && qAbs(qBlue(pixel) - qBlue(want)) <= 8,
                 qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                .arg(points[i].x())
                                .arg(points[i].y())
                                .arg(Rgb(pixel), Rgb(want))));
    }
}

void TestPicture::picturesOverTheBudgetAreRefused()
{
    QTemporaryDir tmp;
    // 16384 x 16384 at 24 bits is 768 MB of pixels as stored: refused from
    // the header, at a bound and whole.
    const QString bmp = tmp.filePath(QStringLiteral("enorme-24.bmp"));
    {
        QByteArray bytes = Encoded("bmp");
        PutLittleEndian(bytes, 18, 16384, 4);
        PutLittleEndian(bytes, 22, 16384, 4);
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(24));
        QVERIFY(WriteAll(bmp, bytes));
    }
    for (const QSize bound : {QSize(), QSize(250, 250)}) {
        const TOutcome outcome = Decode(bmp, bound);
        QCOMPARE(outcome.kind, QStringLiteral("EInvalidGraphic"));
        QVERIFY2(outcome.message.startsWith(QLatin1String("Image too large")), qPrintable(outcome.message));
        QVERIFY2(outcome.peak < 1024 * 1024, qPrintable(QString::number(outcome.peak)));
    }

    // A progressive JPEG whose coefficients do not fit what is left of a
    // budget fails as undecodable, having held nothing large.
    const QString jpeg = tmp.filePath(QStringLiteral("progressiva.jpg"));
    QVERIFY(Crafted::WriteProgressiveJpeg(jpeg, 2000, 2000));
    QFile file(jpeg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const Picture::TFileBytes contents{reinterpret_cast<const uchar *>(bytes.constData()), bytes.size()};
    Picture::TPixelBudget budget(jpeg, 4 * 1024 * 1024);
    try {
        Picture::ReadJpeg(contents, QSize(250, 250), budget);
        QFAIL("decoded beyond its budget");
    } catch (const EInvalidGraphic &e) {
        QVERIFY2(e.Message().startsWith(QLatin1String("Image needs too much memory")), qPrintable(e.Message()));
    }
    QVERIFY(budget.Peak() <= budget.Limit());
    Picture::TPixelBudget enough(jpeg, 64 * 1024 * 1024);
    QCOMPARE(Picture::ReadJpeg(contents, QSize(250, 250), enough).size(), QSize(250, 250));
}

void TestPicture::reductionMatchesSmoothScaling_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<double>("meanLevels"); // mean difference a channel
    QTest::addColumn<int>("mostLevels");

    // See-through edges must average premultiplied, or they go dark.
    QTest::newRow("png with alpha") << "formats/png-alpha.png" << QSize(120, 120) << 1.5 << 40;
    QTest::newRow("png with palette") << "formats/png-palette.png" << QSize(100, 100) << 1.5 << 40;
    QTest::newRow("bmp") << "formats/bmp-24bit.bmp" << QSize(100, 100) << 1.5 << 40;
    QTest::newRow("interlaced gif") << "formats/gif-interlaced.gif" << QSize(100, 100) << 1.5 << 40;
    // Reduced in the DCT first: a little further from Qt's picture.
    QTest::newRow("jpeg") << "formats/jpeg-baseline.jpg" << QSize(250, 250) << 3.0 << 64;
}

void TestPicture::reductionMatchesSmoothScaling()
{
    QFETCH(QString, file);
    QFETCH(QSize, bound);
    QFETCH(double, meanLevels);
    QFETCH(int, mostLevels);

    const TOutcome ours = Decode(Sample(file), bound);
    QVERIFY2(ours.kind.isEmpty(), qPrintable(ours.message));
    QImageReader reader(Sample(file));
    // Scaled from 32 bits: Qt scales a picture with a colour table into one.
    const QImage whole = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!whole.isNull());
    const QImage qt = whole.scaled(ours.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_ARGB32);
    const QImage mine = ours.image.convertToFormat(QImage::Format_ARGB32);
    qint64 total = 0;
    int most = 0;
    for (int y = 0; y < mine.height(); ++y)
        for (int x = 0; x < mine.width(); ++x) {
            const QRgb a = mine.pixel(x, y), b = qt.pixel(x, y);
            // Colour weighed by coverage: under a clear pixel it does not show.
            const int alpha = qMax(qAlpha(a), qAlpha(b));
            for (const int d : {qAbs(qRed(a) - qRed(b)) * alpha / 255, qAbs(qGreen(a) - qGreen(b)) * alpha / 255,
                                qAbs(qBlue(a) - qBlue(b)) * alpha / 255, qAbs(qAlpha(a) - qAlpha(b))}) {
                total += d;
                most = qMax(most, d);
            }
        }
    const double mean = double(total) / (4.0 * mine.width() * mine.height());
    QVERIFY2(mean <= meanLevels && most <= mostLevels, qPrintable(QStringLiteral("mean %1, most %2").arg(mean).arg(most)));
}

void TestPicture::fileErrors()
{
    QTemporaryDir tmp;
    const QString missing = tmp.filePath(QStringLiteral("nao-existe.jpg"));
    TOutcome outcome = Decode(missing);
    QCOMPARE(outcome.kind, QStringLiteral("EFOpenError"));
    QVERIFY2(outcome.message.contains(missing), qPrintable(outcome.message));

    // Links are followed; a link to nothing is a missing file.
    const QString link = tmp.filePath(QStringLiteral("atalho.jpg"));
    const QString dangling = tmp.filePath(QStringLiteral("quebrado.png"));
    QVERIFY(MakeLink(Sample(QStringLiteral("formats/jpeg-baseline.jpg")), link));
    QVERIFY(MakeLink(tmp.filePath(QStringLiteral("nao-existe.png")), dangling));
    outcome = Decode(link, QSize(100, 100));
    QVERIFY2(outcome.kind.isEmpty(), qPrintable(outcome.message));
    QCOMPARE(outcome.image.size(), QSize(100, 75));
    outcome = Decode(dangling, QSize(100, 100));
    QCOMPARE(outcome.kind, QStringLiteral("EFOpenError"));

    // A folder named like a picture fails as one of ours, without a picture.
    QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("x.jpg")));
    outcome = Decode(tmp.filePath(QStringLiteral("x.jpg")));
    QVERIFY2(outcome.kind == QLatin1String("EFOpenError") || outcome.kind == QLatin1String("EInvalidGraphic"),
             qPrintable(outcome.kind + QLatin1Char(' ') + outcome.message));
    QVERIFY(!outcome.message.isEmpty());
}

void TestPicture::unreadableFile()
{
    if (::geteuid() == 0)
        QSKIP("permission bits are not enforced for root");
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("fechada.jpg"));
    QVERIFY(QFile::copy(Sample(QStringLiteral("formats/jpeg-baseline.jpg")), path));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0), 0);
    const TOutcome outcome = Decode(path);
    QCOMPARE(outcome.kind, QStringLiteral("EFOpenError"));
    QVERIFY2(outcome.message.contains(path), qPrintable(outcome.message));
}

void TestPicture::registeredDecoders()
{
    // Registered as "TstPic": any case of the extension reaches it, with the
    // bound as given.
    const QStringList paths = {QStringLiteral("/nenhum/a.tstpic"), QStringLiteral("/nenhum/b.TSTPIC"),
                               QStringLiteral("/nenhum/c.tStPiC")};
    const QList<QSize> bounds = {QSize(), QSize(30, 20), QSize(1, 1)};
    {
        QMutexLocker locker(&gAsked.mutex);
        gAsked.paths.clear();
        gAsked.bounds.clear();
    }
    for (int i = 0; i < paths.size(); ++i) {
        const TOutcome outcome = Decode(paths.at(i), bounds.at(i));
        QVERIFY2(outcome.kind.isEmpty(), qPrintable(outcome.message));
        QCOMPARE(outcome.image.pixel(0, 0), QColor(Qt::red).rgb());
    }
    QMutexLocker locker(&gAsked.mutex);
    QCOMPARE(gAsked.paths, paths);
    QCOMPARE(gAsked.bounds, bounds);
    locker.unlock();

    // A decoder that gives no picture is a failed decode.
    const TOutcome nothing = Decode(QStringLiteral("/nenhum/vazio.TSTNULL"));
    QCOMPARE(nothing.kind, QStringLiteral("EInvalidGraphic"));
    QVERIFY(!nothing.message.isEmpty());
}

void TestPicture::failedLoadKeepsPicture()
{
    TPicture picture;
    QVERIFY_THROWS_EXCEPTION(EFOpenError, picture.LoadFromFile(QStringLiteral("/nenhum/nao-existe.jpg")));
    QVERIFY(picture.Empty());

    picture.LoadFromFile(Sample(QStringLiteral("formats/jpeg-baseline.jpg")));
    QCOMPARE(QSize(picture.Width(), picture.Height()), QSize(640, 480));
    const qint64 key = picture.Graphic().cacheKey();

    for (const char *bad : {"broken/vazio.jpg", "broken/truncado.png", "broken/bomba-60000x60000.png",
                            "formats/desconhecido.cpx", "names/foto.jpe"}) {
        QVERIFY_THROWS_EXCEPTION(Exception, picture.LoadFromFile(Sample(QString::fromUtf8(bad))));
        QCOMPARE(picture.Graphic().cacheKey(), key);
        QCOMPARE(QSize(picture.Width(), picture.Height()), QSize(640, 480));
    }

    picture.LoadFromFile(Sample(QStringLiteral("names/Água.gif")));
    QCOMPARE(QSize(picture.Width(), picture.Height()), QSize(200, 150));
}

void TestPicture::poolDeliversEveryTicket()
{
    struct TJob {
        QString path;
        QSize bound;
        QSize size; // invalid: must fail
    };
    const QList<TJob> jobs = {
        {Sample(QStringLiteral("formats/jpeg-baseline.jpg")), QSize(100, 100), QSize(100, 75)},
        {Sample(QStringLiteral("formats/png-palette.png")), QSize(100, 100), QSize(89, 100)},
        {Sample(QStringLiteral("names/Água.gif")), QSize(), QSize(200, 150)},
        {Sample(QStringLiteral("formats/bmp-8bit.bmp")), QSize(60, 60), QSize(48, 60)},
        {Sample(QStringLiteral("broken/vazio.jpg")), QSize(100, 100), QSize()},
        {Sample(QStringLiteral("formats/desconhecido.cpx")), QSize(100, 100), QSize()},
        {QStringLiteral("/nenhum/nao-existe.png"), QSize(100, 100), QSize()},
    };

    TDecodePool pool(3);
    QCOMPARE(pool.ThreadCount(), 3);
    QSignalSpy spy(&pool, &TDecodePool::Decoded);
    // Every receiver hears the pool on the pool's own thread.
    QMutex threadsMutex;
    QSet<QThread *> threads;
    connect(
        &pool, &TDecodePool::Decoded, &pool,
        [&] {
            QMutexLocker locker(&threadsMutex);
            threads << QThread::currentThread();
        },
        Qt::DirectConnection);

    const qint64 decodesBefore = Picture::DecodeCount();
    QHash<quint64, std::pair<quint64, int>> expected; // ticket: tag, job
    const quint64 tags[] = {pool.NewTag(), pool.NewTag()};
    QVERIFY(tags[0] != tags[1]);
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < jobs.size(); ++i) {
            const quint64 tag = tags[round % 2];
            const quint64 ticket = pool.Submit(tag, jobs.at(i).path, jobs.at(i).bound);
            QVERIFY(!expected.contains(ticket));
            expected.insert(ticket, {tag, i});
        }

    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), expected.size(), 20000);
    QCOMPARE(pool.Queued(), 0);
    // Once the workers are joined, anything more they reported is queued.
    pool.Stop();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(spy.count(), expected.size());
    QCOMPARE(Picture::DecodeCount() - decodesBefore, qint64(expected.size()));

    QSet<quint64> seen;
    for (const QList<QVariant> &args : spy) {
        const quint64 ticket = args.at(1).toULongLong();
        QVERIFY(expected.contains(ticket));
        QVERIFY(!seen.contains(ticket));
        seen << ticket;
        const auto [tag, index] = expected.value(ticket);
        const TJob &job = jobs.at(index);
        QCOMPARE(args.at(0).toULongLong(), tag);
        QCOMPARE(args.at(2).toString(), job.path);
        const QImage image = args.at(3).value<QImage>();
        const bool ok = args.at(4).toBool();
        const QString error = args.at(5).toString();
        QCOMPARE(ok, job.size.isValid());
        QCOMPARE(image.isNull(), !ok);
        if (ok)
            QCOMPARE(image.size(), job.size);
        QCOMPARE(error.isEmpty(), ok);
    }
    QCOMPARE(threads, QSet<QThread *>{QThread::currentThread()});
}

void TestPicture::poolCancelDropsQueuedTickets()
{
    THeldPool held;
    QVERIFY(held.Held());
    TDecodePool &pool = *held.pool;
    const quint64 dropTag = pool.NewTag();
    const quint64 keepTag = pool.NewTag();

    QList<quint64> dropped;
    QList<quint64> kept;
    QStringList keptNames = {GateFile(0)};
    for (int i = 1; i <= 12; ++i) {
        const bool keep = i % 3 == 0;
        const quint64 ticket = pool.Submit(keep ? keepTag : dropTag, GateFile(i), QSize(), i == 5);
        (keep ? kept : dropped) << ticket;
        if (keep)
            keptNames << GateFile(i);
    }
    QCOMPARE(pool.Queued(), 12);

    std::vector<quint64> cancelled = pool.Cancel(dropTag);
    std::sort(cancelled.begin(), cancelled.end());
    QCOMPARE(QList<quint64>(cancelled.begin(), cancelled.end()), dropped);
    QCOMPARE(pool.Queued(), int(kept.size()));
    QVERIFY(pool.Cancel(dropTag).empty());
    // The running decode is not queued: it still finishes and reports.
    QVERIFY(pool.Cancel(held.tag).empty());

    Gate().SetOpen(true);
    QTRY_COMPARE(held.spy.count(), 1 + kept.size());
    pool.Stop();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(Tickets(held.spy), QList<quint64>{held.gateTicket} + kept);
    for (QString &name : keptNames)
        name = QFileInfo(name).completeBaseName();
    QCOMPARE(Gate().Seen(), keptNames);
}

void TestPicture::poolUrgentGoesFirst()
{
    THeldPool held;
    QVERIFY(held.Held());
    TDecodePool &pool = *held.pool;
    const quint64 first = pool.Submit(held.tag, GateFile(1), QSize());
    const quint64 second = pool.Submit(held.tag, GateFile(2), QSize());
    const quint64 urgent = pool.Submit(held.tag, GateFile(3), QSize(), true);
    const quint64 third = pool.Submit(held.tag, GateFile(4), QSize());
    const quint64 moreUrgent = pool.Submit(held.tag, GateFile(5), QSize(), true);

    Gate().SetOpen(true);
    QTRY_COMPARE(held.spy.count(), qsizetype(6));
    QCOMPARE(Tickets(held.spy), (QList<quint64>{held.gateTicket, moreUrgent, urgent, first, second, third}));
}

void TestPicture::poolStopDropsQueue()
{
    THeldPool held;
    QVERIFY(held.Held());
    TDecodePool *pool = held.pool.get();
    QList<quint64> queued;
    for (int i = 1; i <= 20; ++i)
        queued << pool->Submit(held.tag, GateFile(i), QSize());

    QObject receiver;
    QList<quint64> delivered;
    connect(pool, &TDecodePool::Decoded, &receiver, [&](quint64, quint64 ticket) { delivered << ticket; });

    // The gate opens once Stop has dropped the queue and waits for the worker.
    std::thread opener([pool] {
        while (!pool->Stopped())
            std::this_thread::yield();
        Gate().SetOpen(true);
    });
    pool->Stop();
    opener.join();
    QCOMPARE(pool->ThreadCount(), 0);
    // Stopped for good: a new request is dropped unheard, a second Stop and
    // the destructor have nothing left to do.
    queued << pool->Submit(held.tag, GateFile(30), QSize());
    QCOMPARE(pool->Queued(), 0);
    pool->Stop();
    // The worker is gone: whatever it reported is in the queue already.
    QCoreApplication::sendPostedEvents();

    QCOMPARE(Gate().Seen(), QStringList{QStringLiteral("00")});
    QCOMPARE(delivered, QList<quint64>{held.gateTicket});
    for (quint64 ticket : queued)
        QVERIFY(!delivered.contains(ticket));
    held.pool.reset();
}

VEVIR_TEST_MAIN(TestPicture)
#include "tst_picture.moc"
