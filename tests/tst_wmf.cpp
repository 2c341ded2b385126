// The metafile player: the sample files' sizes and pictures, what single
// features draw (probed by pixel on small metafiles written here), damaged
// files and the limits.
#include "TestFiles.h"
#include "WmfWriter.h"

#include "platform/picture/Wmf.h"
#include "platform/picture/WmfInternal.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QtTest>

#include <array>
#include <thread>
#include <vector>

namespace {

QString Sample(const QString &relative)
{
    return QStringLiteral(VEVIR_FIXTURES_DIR "/") + relative;
}

QString Damaged(const QString &name)
{
    return QStringLiteral(VEVIR_FIXTURES_DIR "/../wmf-damaged/") + name;
}

// A render, or the error's text.
struct TOutcome {
    QImage image;
    QString error;
};

TOutcome Play(const QByteArray &bytes, QSize bound = QSize(), const Wmf::TLimits &limits = Wmf::TLimits())
{
    try {
        return {Wmf::Render(bytes, bound, limits), QString()};
    } catch (const EInvalidGraphic &e) {
        return {QImage(), e.Message()};
    }
}

QString Describe(QRgb p)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(qRed(p)).arg(qGreen(p)).arg(qBlue(p)).arg(qAlpha(p));
}

constexpr QRgb kNothing = 0; // transparent: nothing drawn there

bool Near(QRgb pixel, QRgb want)
{
    if (qAlpha(want) == 0)
        return qAlpha(pixel) == 0;
    return qAlpha(pixel) == 255 && qAbs(qRed(pixel) - qRed(want)) < 24 && qAbs(qGreen(pixel) - qGreen(want)) < 24
           && qAbs(qBlue(pixel) - qBlue(want)) < 24;
}

struct TProbe {
    int x, y;
    QRgb colour; // kNothing for transparent
};

void CheckProbes(const QImage &image, const std::vector<TProbe> &probes)
{
    for (const TProbe &probe : probes) {
        const QRgb pixel = image.pixel(probe.x, probe.y);
        QVERIFY2(Near(pixel, probe.colour), qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                                           .arg(probe.x)
                                                           .arg(probe.y)
                                                           .arg(Describe(pixel), Describe(probe.colour))));
    }
}

// Pixels with ink in them (drawn and darker than light grey) in a rectangle.
int InkIn(const QImage &image, const QRect &rect)
{
    int ink = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            ink += qAlpha(p) > 128 && qGray(p) < 160;
        }
    return ink;
}

// A writer with no pen and the given solid brush selected (objects 0 and 1).
TWmfWriter Painting(QRgb brush)
{
    TWmfWriter w;
    w.Pen(5, 0, 0).Select(0).Brush(0, brush).Select(1);
    return w;
}

constexpr quint32 SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                  SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, PATCOPY = 0x00F00021, BLACKNESS = 0x00000042,
                  WHITENESS = 0x00FF0062;

TWmfWriter &PatBlt(TWmfWriter &w, quint32 rop, int x, int y, int width, int height)
{
    return w.Record(0x061D, {int(rop & 0xFFFF), int(rop >> 16), height, width, y, x});
}

QImage Solid(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<TProbe>)

class TestWmf : public QObject
{
    Q_OBJECT

private slots:
    void samplePictures_data();
    void samplePictures();
    void headers_data();
    void headers();
    void damagedFiles_data();
    void damagedFiles();
    void limits();
    void shapesThatCrossThemselvesOften();

    void maskedBitmapKeepsTransparency();
    void seeThroughBitmapBlendsThroughItsMask();
    void rasterOperations_data();
    void rasterOperations();
    void textInItsCharacterSet();
    void hatchedBrush();
    void clipRectangles();
    void regions();
    void extTextOutPlacesCharacters();
    void textAtTheCurrentPosition();
    void mixModes();
    void pieGoesCounterClockwise();
    void objectsAreCopiedWhenSelected();
    void fontsMapToMetricTwins();
    void threadsPlayTogether();
};

// --- Sample files -------------------------------------------------------------

void TestWmf::samplePictures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<std::vector<TProbe>>("probes");

    const QRgb lemon = qRgb(247, 246, 25), white = qRgb(255, 255, 255);
    // The drawing: white page, red rectangle, magenta circle, orange curve.
    QTest::newRow("LibreOffice drawing")
        << "formats/wmf-libreoffice-desenho.wmf" << QSize(373, 273)
        << std::vector<TProbe>{{30, 20, qRgb(212, 0, 0)}, {235, 130, qRgb(255, 0, 255)},
                               {190, 110, qRgb(255, 102, 0)}, {120, 20, white}, {370, 270, white}};
    QTest::newRow("LibreOffice lemon") << "formats/wmf-libreoffice-limao.wmf" << QSize(337, 381)
                                       << std::vector<TProbe>{{0, 0, kNothing}, {168, 190, lemon}, {336, 380, kNothing}};
    QTest::newRow("Inkscape lemon") << "formats/wmf-inkscape-limao.wmf" << QSize(368, 411)
                                    << std::vector<TProbe>{{0, 0, kNothing}, {184, 205, lemon}, {5, 400, kNothing}};
    QTest::newRow("Inkscape drawing, 32-bit bitmap")
        << "formats/wmf-inkscape-desenho.wmf" << QSize(400, 300)
        << std::vector<TProbe>{{40, 30, qRgb(212, 0, 0)}, {250, 150, qRgb(255, 0, 255)}, {150, 30, white}};
    QTest::newRow("xylophone, reused object slots")
        << "formats/wmf-libreoffice-xilofone.wmf" << QSize(512, 431)
        << std::vector<TProbe>{{5, 5, kNothing}, {300, 100, qRgb(139, 139, 139)}, {500, 420, kNothing}};
    QTest::newRow("page-sized box") << "formats/wmf-inkscape-carro.wmf" << QSize(1122, 794)
                                    << std::vector<TProbe>{{5, 5, kNothing}};
}

void TestWmf::samplePictures()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(std::vector<TProbe>, probes);
    const TOutcome whole = Play(ReadAll(Sample(file)));
    QVERIFY2(whole.error.isEmpty(), qPrintable(whole.error));
    QCOMPARE(whole.image.size(), size);
    CheckProbes(whole.image, probes);
    QVERIFY(InkIn(whole.image, whole.image.rect()) > 0 || file.contains(QLatin1String("limao")));

    // A thumbnail is the same picture drawn small, not a cut-out.
    const TOutcome thumb = Play(ReadAll(Sample(file)), QSize(100, 100));
    QVERIFY2(thumb.error.isEmpty(), qPrintable(thumb.error));
    QCOMPARE(thumb.image.size(), Picture::FitSize(size, QSize(100, 100)));
    const QImage small = whole.image.scaled(thumb.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qint64 difference = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            const QRgb a = small.pixel(x, y), b = thumb.image.pixel(x, y);
            difference += qAbs(qAlpha(a) - qAlpha(b)) + qAbs(qGray(a) - qGray(b));
        }
    const double perPixel = double(difference) / (small.width() * small.height());
    QVERIFY2(perPixel < 24, qPrintable(QString::number(perPixel)));
}

void TestWmf::headers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("placeable");
    QTest::addColumn<int>("unitsPerInch");
    QTest::addColumn<QSize>("size");    // invalid: refused
    QTest::addColumn<QString>("error"); // part of the message

    QTest::newRow("placeable, 2540 units an inch")
        << ReadAll(Sample(QStringLiteral("formats/wmf-libreoffice-desenho.wmf"))) << true << 2540 << QSize(373, 273)
        << QString();
    // Without the placeable header the window extent gives the size, in
    // twips for the scalable mapping modes, in pixels for MM_TEXT.
    QTest::newRow("standard, anisotropic") << ReadAll(Sample(QStringLiteral("formats/wmf-sem-cabecalho-placeable.wmf")))
                                           << false << 1440 << QSize(306, 343) << QString();
    QTest::newRow("standard, MM_TEXT")
        << TWmfWriter::Standard().Window(0, 0, 200, 120).Rectangle(0, 0, 10, 10).Eof().Bytes() << false << 96
        << QSize(200, 120) << QString();
    QTest::newRow("standard, extent after drawing")
        << TWmfWriter::Standard().Rectangle(0, 0, 10, 10).Window(0, 0, 200, 120).Eof().Bytes() << false << 0
        << QSize() << QStringLiteral("window extent");
    QTest::newRow("box the wrong way round") << ReadAll(Damaged(QStringLiteral("caixa-invertida.wmf"))) << true << 1200
                                             << QSize(368, 411) << QString();
    QTest::newRow("empty box") << ReadAll(Damaged(QStringLiteral("caixa-vazia.wmf"))) << true << 0 << QSize()
                               << QStringLiteral("box is empty");

    // An enhanced metafile named .wmf: its header record, with the signature
    // at byte 40.
    QByteArray emf(88, '\0');
    emf[0] = 1;
    emf[4] = 88;
    emf.replace(40, 4, " EMF");
    QTest::newRow("EMF") << emf << false << 0 << QSize() << QStringLiteral("enhanced metafile (EMF)");
    QTest::newRow("text") << QByteArray("not a picture at all, just some words") << false << 0 << QSize()
                          << QStringLiteral("no metafile header");
    QTest::newRow("empty") << QByteArray() << false << 0 << QSize() << QStringLiteral("too short");
}

void TestWmf::headers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, placeable);
    QFETCH(int, unitsPerInch);
    QFETCH(QSize, size);
    QFETCH(QString, error);
    const TOutcome outcome = Play(bytes);
    if (!size.isValid()) {
        QVERIFY(outcome.image.isNull());
        QVERIFY2(outcome.error.contains(error), qPrintable(outcome.error));
        QVERIFY2(outcome.error.startsWith(QLatin1String("Invalid WMF picture: ")), qPrintable(outcome.error));
        return;
    }
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    QCOMPARE(outcome.image.size(), size);
    const Wmf::THeaderInfo info = Wmf::ReadHeader(bytes);
    QCOMPARE(info.Placeable, placeable);
    QCOMPARE(info.UnitsPerInch, unitsPerInch);
    QCOMPARE(info.NaturalSize, size);
}

// --- Damaged files --------------------------------------------------------------

void TestWmf::damagedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size"); // invalid: must fail; empty: either way, but cleanly
    QTest::addColumn<QString>("error");

    const QSize mustFail, either(0, 0);
    QTest::newRow("cut in half") << Sample(QStringLiteral("broken/truncado.wmf")) << mustFail
                                 << QStringLiteral("record 106 (META_DELETEOBJECT) has a bad size");
    const struct {
        const char *file;
        QSize size;
        const char *error;
    } cases[] = {
        {"tamanho-alem-do-fim.wmf", mustFail, "record 5 (META_SETTEXTALIGN) has a bad size"},
        {"tamanho-zero.wmf", mustFail, "has a bad size, 0 words"},
        {"tamanho-dois.wmf", mustFail, "has a bad size, 2 words"},
        {"tamanho-curto.wmf", mustFail, "record 20 (META_CREATEBRUSHINDIRECT) is too short"},
        {"pontos-demais.wmf", mustFail, "(META_POLYGON) is too short"},
        {"poligonos-demais.wmf", mustFail, "(META_POLYPOLYGON) is too short"},
        {"texto-longo-demais.wmf", mustFail, "(META_TEXTOUT) is too short"},
        {"texto-negativo.wmf", mustFail, "(META_TEXTOUT) is too short"},
        {"pincel-vira-caneta.wmf", mustFail, "(META_CREATEPENINDIRECT) is too short"},
        // Wrong but readable: drawn as far as it makes sense.
        {"bitmap-rop-preto.wmf", QSize(400, 300), ""},
        {"objeto-inexistente.wmf", QSize(368, 411), ""},
        {"fonte-vira-regiao.wmf", QSize(373, 273), ""},
        {"selecao-vira-exclusao.wmf", QSize(368, 411), ""},
        // Legal: no META_EOF (the records there are the picture), a font of
        // the default height, the largest box (within the side limit).
        {"sem-eof.wmf", QSize(368, 411), ""},
        {"fonte-altura-zero.wmf", QSize(373, 273), ""},
        {"caixa-enorme.wmf", QSize(5243, 5243), ""},
    };
    for (const auto &c : cases)
        QTest::newRow(c.file) << Damaged(QString::fromLatin1(c.file)) << c.size << QString::fromLatin1(c.error);
    for (const QString &name : QDir(Damaged(QString())).entryList({QStringLiteral("bytes-trocados-*.wmf")}))
        QTest::newRow(qPrintable(name)) << Damaged(name) << either << QString();
}

void TestWmf::damagedFiles()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(QString, error);
    const QByteArray bytes = ReadAll(file);
    for (const QSize bound : {QSize(), QSize(64, 64)}) {
        const TOutcome outcome = Play(bytes, bound);
        if (!size.isValid()) {
            QVERIFY2(outcome.image.isNull() && outcome.error.contains(error), qPrintable(outcome.error));
        } else if (!size.isEmpty()) {
            QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
            QCOMPARE(outcome.image.size(), Picture::FitSize(size, bound));
        } else {
            QVERIFY(outcome.image.isNull() != outcome.error.isEmpty());
            QVERIFY2(outcome.error.isEmpty() || outcome.error.startsWith(QLatin1String("Invalid WMF picture: ")),
                     qPrintable(outcome.error));
        }
    }
}

void TestWmf::limits()
{
    const QByteArray lemon = ReadAll(Sample(QStringLiteral("formats/wmf-inkscape-limao.wmf")));
    Wmf::TLimits limits;
    limits.MaxRecords = 100;
    QVERIFY(Play(lemon, QSize(), limits).error.contains(QLatin1String("more than 100 records")));
    limits = Wmf::TLimits();
    limits.TimeBudgetMs = 0;
    QVERIFY(Play(lemon, QSize(), limits).error.contains(QLatin1String("took longer than 0 s")));
    limits = Wmf::TLimits();
    limits.MaxFileBytes = 1000;
    QVERIFY(Play(lemon, QSize(), limits).error.contains(QLatin1String("larger than")));

    // The side limit scales the picture down whole (this lemon's own window
    // fills the box).
    limits = Wmf::TLimits();
    limits.MaxSide = 1000;
    const TOutcome capped = Play(ReadAll(Damaged(QStringLiteral("caixa-enorme.wmf"))), QSize(), limits);
    QCOMPARE(capped.image.size(), QSize(1000, 1000));
    CheckProbes(capped.image, {{500, 500, qRgb(247, 246, 25)}, {2, 2, kNothing}});

    // SAVEDC nests only so deep; RESTOREDC of nothing saved is ignored.
    TWmfWriter deep;
    for (int i = 0; i <= Wmf::TLimits().MaxSaveDepth; ++i)
        deep.Record(0x001E, {});
    QVERIFY(Play(deep.Eof().Bytes()).error.contains(QLatin1String("nested META_SAVEDC")));
    TWmfWriter unbalanced = Painting(qRgb(0, 0, 255));
    unbalanced.Record(0x0127, {-1}).Record(0x0127, {5}).Rectangle(0, 0, 100, 100).Eof();
    const TOutcome drawn = Play(unbalanced.Bytes());
    QVERIFY2(drawn.error.isEmpty(), qPrintable(drawn.error));
    CheckProbes(drawn.image, {{50, 50, qRgb(0, 0, 255)}});
}

void TestWmf::shapesThatCrossThemselvesOften()
{
    // Edges are smoothed, except in a shape that crosses itself so often
    // that smoothing it would take seconds; past any drawing's needs the
    // file is refused.
    auto polygon = [](int points, int box) {
        TWmfWriter w(box, box);
        w.Pen(5, 0, 0).Select(0).Brush(0, qRgb(0, 0, 0)).Select(1);
        QByteArray params = TWmfWriter::U16(points);
        for (int i = 0; i < points; ++i)
            params += TWmfWriter::U16(i % 3 == 2 ? box / 2 : (i * 37) % box) + TWmfWriter::U16((i * 91) % box);
        return w.Raw(0x0324, params).Eof().Bytes();
    };
    auto partlyCovered = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 0 && qAlpha(image.pixel(x, y)) < 255;
        return count;
    };
    const TOutcome simple = Play(polygon(3, 100));
    QVERIFY2(simple.error.isEmpty(), qPrintable(simple.error));
    QVERIFY(partlyCovered(simple.image) > 20);
    const TOutcome crossing = Play(polygon(6000, 512));
    QVERIFY2(crossing.error.isEmpty(), qPrintable(crossing.error));
    QCOMPARE(partlyCovered(crossing.image), 0);
    QVERIFY(InkIn(crossing.image, crossing.image.rect()) > 1000);

    // Four such polygons of 30 000 points in one META_POLYPOLYGON, at 2048.
    TWmfWriter w(8000, 8000);
    w.Pen(5, 0, 0).Select(0).Brush(0, qRgb(0, 0, 0)).Select(1);
    QByteArray params = TWmfWriter::U16(4);
    for (int k = 0; k < 4; ++k)
        params += TWmfWriter::U16(30000);
    for (int i = 0; i < 4 * 30000; ++i)
        params += TWmfWriter::U16((i * 37) % 8000) + TWmfWriter::U16((i * 3989) % 8000);
    const TOutcome tooMuch = Play(w.Raw(0x0538, params).Eof().Bytes(), QSize(2048, 2048));
    QVERIFY2(tooMuch.error.contains(QLatin1String("record 4 draws a shape too complex to draw")),
             qPrintable(tooMuch.error));
}

// --- Features, drawn small -----------------------------------------------------

void TestWmf::maskedBitmapKeepsTransparency()
{
    // Top half painted blue. Then the classic transparent bitmap: a mask
    // (black where the picture is, white elsewhere) ANDed on, and the picture
    // (black where transparent) ORed on. Left half picture, right half hole.
    TWmfWriter w = Painting(qRgb(0, 0, 255));
    w.Rectangle(0, 0, 100, 50);
    QImage mask = Solid(2, 1, qRgb(255, 255, 255)), picture = Solid(2, 1, qRgb(0, 0, 0));
    mask.setPixel(0, 0, qRgb(0, 0, 0));
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    w.StretchDib(SRCAND, TWmfWriter::Dib24(mask), 0, 0, 100, 100);
    w.StretchDib(SRCPAINT, TWmfWriter::Dib24(picture), 0, 0, 100, 100);
    const TOutcome outcome = Play(w.Eof().Bytes());
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    CheckProbes(outcome.image, {{25, 25, qRgb(255, 0, 0)},
                                {25, 75, qRgb(255, 0, 0)},
                                {75, 25, qRgb(0, 0, 255)},
                                {75, 75, kNothing},
                                {99, 99, kNothing}});
}

void TestWmf::seeThroughBitmapBlendsThroughItsMask()
{
    // A bitmap with soft transparency as another office suite writes it: a
    // grey mask ORed on (white where opaque), then the colours ANDed on, over
    // the same rectangle. Four columns: black under a clear mask (played
    // literally, a black slab), two half-covered colours of a gradient, and
    // opaque green. Blue is painted across the top half first.
    const QRgb blue = qRgb(0, 0, 255);
    const QRgb colours[4] = {qRgb(0, 0, 0), qRgb(170, 85, 0), qRgb(85, 170, 0), qRgb(0, 255, 0)};
    const int grey[4] = {0, 96, 192, 255};
    QImage mask(4, 1, QImage::Format_RGB32), picture(4, 1, QImage::Format_RGB32);
    for (int x = 0; x < 4; ++x) {
        mask.setPixel(x, 0, qRgb(grey[x], grey[x], grey[x]));
        picture.setPixel(x, 0, colours[x]);
    }
    auto blend = [](QRgb over, QRgb under, int coverage) {
        auto mix = [&](int a, int b) { return (a * coverage + b * (255 - coverage) + 127) / 255; };
        return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)), mix(qBlue(over), qBlue(under)));
    };
    auto near = [](QRgb pixel, QRgb want) {
        return qAbs(qRed(pixel) - qRed(want)) <= 6 && qAbs(qGreen(pixel) - qGreen(want)) <= 6
               && qAbs(qBlue(pixel) - qBlue(want)) <= 6 && qAbs(qAlpha(pixel) - qAlpha(want)) <= 6;
    };

    TWmfWriter w = Painting(blue);
    w.Rectangle(0, 0, 100, 50);
    w.StretchDib(SRCPAINT, TWmfWriter::Dib24(mask), 0, 0, 100, 100);
    w.StretchDib(SRCAND, TWmfWriter::Dib24(picture), 0, 0, 100, 100);
    const TOutcome outcome = Play(w.Eof().Bytes());
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    for (int x = 0; x < 4; ++x) {
        const int px = 12 + 25 * x;
        // Over blue: the colours blended with the mask's grey as coverage.
        const QRgb overBlue = outcome.image.pixel(px, 25);
        QVERIFY2(near(overBlue, blend(colours[x], blue, grey[x])),
                 qPrintable(QStringLiteral("column %1 over blue: %2").arg(x).arg(Describe(overBlue))));
        // Over nothing: the colours, as see-through as the mask says.
        const QRgb overNothing = qUnpremultiply(outcome.image.pixel(px, 75));
        const QRgb want = grey[x] == 0 ? kNothing : qRgba(qRed(colours[x]), qGreen(colours[x]), qBlue(colours[x]), grey[x]);
        QVERIFY2(grey[x] == 0 ? qAlpha(overNothing) == 0 : near(overNothing, want),
                 qPrintable(QStringLiteral("column %1 over nothing: %2").arg(x).arg(Describe(overNothing))));
    }

    // Over different rectangles the two records are two raster operations.
    TWmfWriter apart = Painting(blue);
    apart.Rectangle(0, 0, 100, 50);
    apart.StretchDib(SRCPAINT, TWmfWriter::Dib24(Solid(1, 1, qRgb(0, 255, 0))), 0, 0, 100, 100);
    apart.StretchDib(SRCAND, TWmfWriter::Dib24(Solid(1, 1, qRgb(255, 0, 255))), 0, 0, 50, 100);
    const TOutcome literal = Play(apart.Eof().Bytes());
    QVERIFY2(literal.error.isEmpty(), qPrintable(literal.error));
    CheckProbes(literal.image, {{25, 25, qRgb(0, 0, 255)},
                                {75, 25, qRgb(0, 255, 255)},
                                {25, 75, qRgb(255, 0, 255)},
                                {75, 75, qRgb(255, 255, 255)}});
}

void TestWmf::rasterOperations_data()
{
    QTest::addColumn<quint32>("rop");
    QTest::addColumn<bool>("withSource"); // a red bitmap, else PATBLT with a blue brush
    QTest::addColumn<QRgb>("onGreen");
    QTest::addColumn<QRgb>("onNothing"); // a transparent pixel counts as white paper

    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 128, 0), blue = qRgb(0, 0, 255);
    QTest::newRow("SRCCOPY") << SRCCOPY << true << red << red;
    QTest::newRow("SRCAND") << SRCAND << true << qRgb(0, 0, 0) << red;
    QTest::newRow("SRCPAINT") << SRCPAINT << true << qRgb(255, 128, 0) << qRgb(255, 255, 255);
    QTest::newRow("SRCINVERT") << SRCINVERT << true << qRgb(255, 128, 0) << qRgb(0, 255, 255);
    QTest::newRow("SRCERASE") << SRCERASE << true << red << qRgb(0, 0, 0);
    QTest::newRow("NOTSRCCOPY") << NOTSRCCOPY << true << qRgb(0, 255, 255) << qRgb(0, 255, 255);
    QTest::newRow("PATCOPY") << PATCOPY << false << blue << blue;
    QTest::newRow("BLACKNESS") << BLACKNESS << false << qRgb(0, 0, 0) << qRgb(0, 0, 0);
    QTest::newRow("WHITENESS") << WHITENESS << false << qRgb(255, 255, 255) << qRgb(255, 255, 255);
    Q_UNUSED(green);
}

void TestWmf::rasterOperations()
{
    QFETCH(quint32, rop);
    QFETCH(bool, withSource);
    QFETCH(QRgb, onGreen);
    QFETCH(QRgb, onNothing);
    TWmfWriter w = Painting(qRgb(0, 128, 0));
    w.Rectangle(0, 0, 50, 100);
    w.Brush(0, qRgb(0, 0, 255)).Select(2);
    if (withSource)
        w.StretchDib(rop, TWmfWriter::Dib24(Solid(4, 4, qRgb(255, 0, 0))), 0, 0, 100, 100);
    else
        PatBlt(w, rop, 0, 0, 100, 100);
    const TOutcome outcome = Play(w.Eof().Bytes());
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    CheckProbes(outcome.image, {{25, 50, onGreen}, {75, 50, onNothing}});
}

void TestWmf::textInItsCharacterSet()
{
    using Wmf::Internal::DecodeText;
    // Windows-1252 by default, with its own 0x80-0x9F; the Symbol font's
    // code page; the other sets through their Windows code pages.
    QCOMPARE(DecodeText("Ol\xE1, a\xE7\xE3o! \xC7\xC3O \xFC", 0), QStringLiteral("Olá, ação! ÇÃO ü"));
    QCOMPARE(DecodeText("\x80 \x93x\x94 \x85", 1), QStringLiteral("€ “x” …"));
    QCOMPARE(DecodeText("abgp\xB3\xA5", 2), QStringLiteral("αβγπ≥∞"));
    QCOMPARE(DecodeText("\xB9", 238), QStringLiteral("ą"));
    QCOMPARE(DecodeText("\xC0", 204), QStringLiteral("А"));

    // Drawn: the cedilla hangs below the baseline and the tilde sits above
    // the x-height, where the plain letters leave nothing.
    auto draw = [](const QByteArray &text) {
        TWmfWriter w;
        w.Font(-60, "Arial").Select(0);
        w.Record(0x012E, {24});         // TA_BASELINE
        w.Record(0x0102, {1});          // TRANSPARENT
        w.Raw(0x0209, TWmfWriter::ColorRef(qRgb(0, 0, 0)));
        w.TextOut(10, 60, text);
        const TOutcome outcome = Play(w.Eof().Bytes());
        if (!outcome.error.isEmpty())
            qFatal("%s", qPrintable(outcome.error));
        return outcome.image;
    };
    const QRect belowBaseline(0, 63, 100, 30), aboveXHeight(0, 5, 100, 20);
    QCOMPARE(InkIn(draw("C"), belowBaseline), 0);
    QVERIFY(InkIn(draw("\xC7"), belowBaseline) > 10);
    QCOMPARE(InkIn(draw("a"), aboveXHeight), 0);
    QVERIFY(InkIn(draw("\xE3"), aboveXHeight) > 10);
    QVERIFY(InkIn(draw("a"), QRect(0, 30, 100, 30)) > 100);
}

void TestWmf::hatchedBrush()
{
    // Red horizontal hatching over an opaque green background: every row is
    // one or the other, and the lines come back at a fixed step.
    TWmfWriter w;
    w.Pen(5, 0, 0).Select(0).Brush(2, qRgb(255, 0, 0), 0).Select(1);
    w.Record(0x0102, {2}); // OPAQUE
    w.Raw(0x0201, TWmfWriter::ColorRef(qRgb(0, 160, 0)));
    w.Rectangle(0, 0, 100, 100);
    const TOutcome outcome = Play(w.Eof().Bytes());
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    std::vector<int> lines;
    for (int y = 10; y < 90; ++y) {
        const QRgb first = outcome.image.pixel(10, y);
        QVERIFY2(Near(first, qRgb(255, 0, 0)) || Near(first, qRgb(0, 160, 0)), qPrintable(Describe(first)));
        for (int x = 11; x < 90; ++x)
            QCOMPARE(outcome.image.pixel(x, y), first);
        if (Near(first, qRgb(255, 0, 0)))
            lines.push_back(y);
    }
    QVERIFY(lines.size() >= 5 && lines.size() < 40);
    for (size_t i = 1; i < lines.size(); ++i)
        QVERIFY(lines[i] - lines[i - 1] == 1 || lines[i] - lines[i - 1] == lines[1] - lines[0]);
}

void TestWmf::clipRectangles()
{
    TWmfWriter w = Painting(qRgb(0, 0, 255));
    w.Record(0x001E, {});                      // SAVEDC
    w.Record(0x0416, {60, 60, 20, 20});        // INTERSECTCLIPRECT (20, 20)-(60, 60)
    w.Record(0x0415, {40, 40, 30, 30});        // EXCLUDECLIPRECT (30, 30)-(40, 40)
    w.Rectangle(0, 0, 100, 100);
    w.Record(0x0127, {-1});                    // RESTOREDC: no clip again
    w.Brush(0, qRgb(255, 0, 0)).Select(2);
    w.Rectangle(80, 80, 100, 100);
    const TOutcome outcome = Play(w.Eof().Bytes());
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    CheckProbes(outcome.image, {{21, 21, qRgb(0, 0, 255)},
                                {58, 58, qRgb(0, 0, 255)},
                                {35, 35, kNothing},
                                {10, 10, kNothing},
                                {65, 40, kNothing},
                                {90, 90, qRgb(255, 0, 0)}});
}

void TestWmf::regions()
{
    // Two bands: (10, 10)-(40, 30) and (60, 30)-(90, 50).
    QByteArray region = TWmfWriter::U16(0) + TWmfWriter::U16(6) + TWmfWriter::U32(0) + TWmfWriter::U16(0)
                        + TWmfWriter::U16(2) + TWmfWriter::U16(2);
    for (int v : {10, 10, 90, 50})
        region += TWmfWriter::U16(v);
    for (const auto &scan : {std::array<int, 4>{10, 30, 10, 40}, std::array<int, 4>{30, 50, 60, 90}}) {
        region += TWmfWriter::U16(2);
        for (int v : scan)
            region += TWmfWriter::U16(v);
        region += TWmfWriter::U16(2);
    }
    TWmfWriter w;
    w.Pen(5, 0, 0).Select(0);                        // 0: null pen
    w.Raw(0x06FF, region);                           // 1: the region
    w.Brush(0, qRgb(0, 160, 0));                     // 2: green
    w.Record(0x0228, {1, 2});                        // FILLREGION
    w.Record(0x012C, {1});                           // SELECTCLIPREGION
    w.Brush(0, qRgb(255, 0, 0)).Select(3);
    w.Rectangle(0, 0, 50, 100);
    const TOutcome outcome = Play(w.Eof().Bytes());
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    CheckProbes(outcome.image, {{20, 20, qRgb(255, 0, 0)},
                                {70, 40, qRgb(0, 160, 0)},
                                {70, 20, kNothing},
                                {20, 40, kNothing},
                                {5, 5, kNothing}});
}

void TestWmf::extTextOutPlacesCharacters()
{
    // "II" with an advance array putting the second I 40 units on; the
    // opaque rectangle is filled in the background colour.
    auto draw = [](bool withDx) {
        TWmfWriter w;
        w.Font(-40, "Arial").Select(0);
        w.Record(0x0102, {1}); // TRANSPARENT
        w.Raw(0x0201, TWmfWriter::ColorRef(qRgb(255, 255, 0)));
        QByteArray params = TWmfWriter::U16(10) + TWmfWriter::U16(10) + TWmfWriter::U16(2)
                            + TWmfWriter::U16(0x0002); // ETO_OPAQUE
        for (int v : {0, 70, 100, 100})
            params += TWmfWriter::U16(v);
        params += "II";
        if (withDx)
            params += TWmfWriter::U16(40) + TWmfWriter::U16(0);
        w.Raw(0x0A32, params);
        const TOutcome outcome = Play(w.Eof().Bytes());
        if (!outcome.error.isEmpty())
            qFatal("%s", qPrintable(outcome.error));
        return outcome.image;
    };
    const QImage spaced = draw(true), plain = draw(false);
    const QRect secondI(48, 10, 12, 40);
    QVERIFY(InkIn(spaced, secondI) > 20);
    QCOMPARE(InkIn(plain, secondI), 0);
    QVERIFY(InkIn(plain, QRect(10, 10, 30, 40)) > 40);
    CheckProbes(spaced, {{50, 90, qRgb(255, 255, 0)}, {50, 60, kNothing}});
}

void TestWmf::textAtTheCurrentPosition()
{
    // With TA_UPDATECP each text starts where the last one ended, from the
    // position MOVETO set; the coordinates in the record are not used.
    auto draw = [](bool updateCp) {
        TWmfWriter w;
        w.Font(-40, "Arial").Select(0);
        w.Record(0x0102, {1});                       // TRANSPARENT
        w.Record(0x012E, {updateCp ? 1 : 0});        // TA_TOP | TA_LEFT (| TA_UPDATECP)
        w.Record(0x0214, {10, 5});                   // MOVETO (5, 10)
        w.TextOut(60, 50, "II").TextOut(60, 50, "II");
        const TOutcome outcome = Play(w.Eof().Bytes());
        if (!outcome.error.isEmpty())
            qFatal("%s", qPrintable(outcome.error));
        return outcome.image;
    };
    const QImage atPosition = draw(true), atCoordinates = draw(false);
    QVERIFY(InkIn(atPosition, QRect(0, 10, 60, 40)) > 40);   // both pairs at the top left
    QCOMPARE(InkIn(atPosition, QRect(0, 52, 100, 48)), 0);
    QCOMPARE(InkIn(atCoordinates, QRect(0, 0, 55, 50)), 0);  // both at (60, 50)
    QVERIFY(InkIn(atCoordinates, QRect(55, 50, 45, 50)) > 20);
    // The second pair follows the first rather than covering it.
    QVERIFY(InkIn(atPosition, QRect(0, 10, 60, 40)) > InkIn(atCoordinates, QRect(55, 50, 45, 50)));
}

void TestWmf::mixModes()
{
    // Over a green square: R2_NOP draws nothing, R2_NOTCOPYPEN the pen's
    // inverse, R2_XORPEN blue on green gives cyan.
    auto draw = [](int mode) {
        TWmfWriter w = Painting(qRgb(0, 160, 0));
        w.Rectangle(0, 0, 100, 100);
        w.Brush(0, qRgb(0, 0, 255)).Select(2);
        w.Record(0x0104, {mode}); // SETROP2
        w.Rectangle(20, 20, 80, 80);
        const TOutcome outcome = Play(w.Eof().Bytes());
        if (!outcome.error.isEmpty())
            qFatal("%s", qPrintable(outcome.error));
        return outcome.image.pixel(50, 50);
    };
    QVERIFY(Near(draw(13), qRgb(0, 0, 255)));   // R2_COPYPEN
    QVERIFY(Near(draw(11), qRgb(0, 160, 0)));   // R2_NOP
    QVERIFY(Near(draw(4), qRgb(255, 255, 0)));  // R2_NOTCOPYPEN
    QVERIFY(Near(draw(7), qRgb(0, 160, 255)));  // R2_XORPEN
    QVERIFY(Near(draw(1), qRgb(0, 0, 0)));      // R2_BLACK
}

void TestWmf::pieGoesCounterClockwise()
{
    // From the radial through (100, 50) to the one through (50, 0): the
    // quarter at the top right.
    TWmfWriter w = Painting(qRgb(0, 0, 255));
    w.Record(0x081A, {0, 50, 50, 100, 100, 100, 0, 0}); // META_PIE
    const TOutcome outcome = Play(w.Eof().Bytes());
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    CheckProbes(outcome.image,
                {{70, 30, qRgb(0, 0, 255)}, {30, 30, kNothing}, {30, 70, kNothing}, {70, 70, kNothing}});
}

void TestWmf::objectsAreCopiedWhenSelected()
{
    TWmfWriter w;
    w.Brush(0, qRgb(255, 0, 0)).Select(0); // slot 0: red brush, selected
    w.Delete(0);
    w.Pen(5, 0, 0).Select(0);              // slot 0 again: a null pen
    w.Brush(0, qRgb(0, 255, 0)).Delete(1); // slot 1: gone before use
    w.Select(1).Select(300);               // nothing there: ignored
    w.Rectangle(0, 0, 100, 100);
    const TOutcome outcome = Play(w.Eof().Bytes());
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    // Still the red brush; the pen in its old slot draws no border.
    CheckProbes(outcome.image, {{50, 50, qRgb(255, 0, 0)}, {0, 0, qRgb(255, 0, 0)}});
}

void TestWmf::fontsMapToMetricTwins()
{
    using Wmf::Internal::FontFamilies;
    QCOMPARE(FontFamilies(QStringLiteral("Arial"), 0, 0).value(0), QStringLiteral("Liberation Sans"));
    QCOMPARE(FontFamilies(QStringLiteral("times new roman"), 0, 0).value(0), QStringLiteral("Liberation Serif"));
    QCOMPARE(FontFamilies(QStringLiteral("Courier New"), 0, 0).value(0), QStringLiteral("Liberation Mono"));
    QCOMPARE(FontFamilies(QStringLiteral("DejaVu Sans"), 0, 0).value(0), QStringLiteral("DejaVu Sans"));
    QVERIFY(FontFamilies(QString(), 0x31, 0).contains(QStringLiteral("Liberation Mono")));
    for (const char *family : {"Liberation Sans", "Liberation Serif", "Liberation Mono"})
        QVERIFY2(QFontDatabase::hasFamily(QString::fromLatin1(family)), family);
}

void TestWmf::threadsPlayTogether()
{
    // The decode pool plays metafiles on several threads at once, text too.
    const QString path = Sample(QStringLiteral("formats/wmf-libreoffice-desenho.wmf"));
    const QImage reference = Wmf::DecodeFile(path, QSize(250, 250));
    std::vector<QImage> images(4);
    std::vector<std::thread> threads;
    for (QImage &image : images)
        threads.emplace_back([&image, path] {
            for (int i = 0; i < 5; ++i)
                image = Wmf::DecodeFile(path, QSize(250, 250));
        });
    for (std::thread &thread : threads)
        thread.join();
    for (const QImage &image : images)
        QVERIFY(image == reference);
}

QTEST_MAIN(TestWmf)
#include "tst_wmf.moc"
