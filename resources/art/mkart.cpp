// mkart OUTPUT_FOLDER: draws the program's pictures (the splash artwork and
// its outline mask, the program icon, the player buttons) into the folder.
// Run at build time on Qt's offscreen platform; the drawing code here is the
// source of the art, so a change to a picture is a change to this file.
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// The splash's palette; the title panel's gradient (platform/controls/GradientPanel)
// runs from kNavy to kTeal.
const QColor kNavy(0x1d, 0x35, 0x57);
const QColor kTeal(0x2a, 0x9d, 0x8f);
const QColor kCoral(0xe7, 0x6f, 0x51);
const QColor kSand(0xf4, 0xa2, 0x61);
const QColor kHoney(0xe9, 0xc4, 0x6a);
// The film strip's base colour; its gradient lightens and darkens it.
const QColor kFilm(0x26, 0x32, 0x38);

// The size given for Art::Splash.
constexpr int kArtWidth = 703;
constexpr int kArtHeight = 435;
// The mask is 7 columns wider and 6 rows shorter than the art; the outline spans only 703 columns,
// so the mask's last 7 columns are always outside and the art's last 6 rows lie below the outline.
constexpr int kMaskWidth = 710;
constexpr int kMaskHeight = 429;
// Where the outline's bottom edge is: the mask's last row.
constexpr int kOutlineBottom = kMaskHeight;
// The outline: a body with rounded corners, a raised tab at the top left that
// carries the name, and two ticket notches level with the title panel.
constexpr int kBodyTop = 44;
// The tab runs from x 0 to 372; the fillet joins its right edge to the body's top at y 44.
constexpr int kTabRight = 372;
// Radius of the body's corners; the tab is also made 2 * kCorner taller than kBodyTop.
constexpr int kCorner = 22;
constexpr int kFillet = 16;
// A circle of radius 12 centred on each side edge at y 396 bites a half disc 24 pixels tall out of
// the body.
constexpr int kNotchRadius = 12;
constexpr int kNotchY = 396;

// Builds the shape shared by Splash and Mask: body, tab and fillet united, notches cut out. The
// tab is 88 high, so its lower rounded corners fall inside the body and only its top corners show.
QPainterPath Outline()
{
    QPainterPath body;
    body.addRoundedRect(QRectF(0, kBodyTop, kArtWidth, kOutlineBottom - kBodyTop), kCorner, kCorner);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(0, 0, kTabRight, kBodyTop + 2 * kCorner), 20, 20);
    // The concave curve where the tab meets the body's top edge.
    QPainterPath fillet;
    // A 17 x 17 square from x 371, y 28: one pixel into the tab and one below the body's top, so
    // the pieces overlap without a seam.
    fillet.addRect(QRectF(kTabRight - 1, kBodyTop - kFillet, kFillet + 1, kFillet + 1));
    QPainterPath bite;
    // The circle centred on the square's far corner (388, 28) eats all of it but the corner next
    // to tab and body, leaving a concave quarter curve.
    bite.addEllipse(QPointF(kTabRight + kFillet, kBodyTop - kFillet), kFillet, kFillet);
    fillet = fillet.subtracted(bite);

    QPainterPath notches;
    notches.addEllipse(QPointF(0, kNotchY), kNotchRadius, kNotchRadius);
    notches.addEllipse(QPointF(kArtWidth, kNotchY), kNotchRadius, kNotchRadius);

    // simplified() leaves one path without overlapping subpaths, so stroking it in Splash traces
    // only the outer border.
    return body.united(tab).united(fillet).subtracted(notches).simplified();
}

// Qt's BMP writer stores a two-colour picture in fewer bits per pixel; the
// mask is wanted as an 8-bit indexed BMP, so it is written here.
bool SaveIndexedBmp(const QImage &image, const QString &path)
{
    Q_ASSERT(image.format() == QImage::Format_Indexed8);
    // Rows are padded to a multiple of four bytes: width 710 gives 712, two bytes of padding per
    // row.
    const int stride = (image.width() + 3) & ~3;
    const quint32 paletteBytes = 256 * 4;
    // 14-byte file header, 40-byte info header and 256 four-byte palette entries: pixels begin at
    // byte 1078.
    const quint32 offset = 14 + 40 + paletteBytes;
    // For the mask, 712 * 429 = 305448 bytes, a file of 306526 bytes.
    const quint32 pixelBytes = quint32(stride) * quint32(image.height());
    QByteArray bytes;
    bytes.reserve(int(offset + pixelBytes));
    // Header fields are little-endian, low byte first.
    auto u16 = [&bytes](quint32 v) { bytes.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto u32 = [&u16](quint32 v) { u16(v & 0xffff); u16(v >> 16); };
    // BITMAPFILEHEADER
    bytes.append("BM", 2);
    // File size, the two reserved 16-bit words as one 0, then the pixels' offset.
    u32(offset + pixelBytes);
    u32(0);
    u32(offset);
    // BITMAPINFOHEADER: bottom-up rows, 8 bits, no compression, 256 colours.
    u32(40);
    u32(quint32(image.width()));
    // A positive height marks the rows as stored bottom first.
    u32(quint32(image.height()));
    u16(1);
    u16(8);
    // No compression, the pixel data size, then 3780 pixels per metre (about 96 dots per inch)
    // both ways.
    u32(0);
    u32(pixelBytes);
    u32(3780);
    u32(3780);
    // All 256 palette entries used, and 0 meaning every one is important.
    u32(256);
    u32(0);
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < 256; ++i) {
        // Entries past the image's own table are black; the mask has two, so 254 black entries
        // follow.
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        // Each entry is stored blue, green, red, then a zero byte.
        bytes.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append(char(0));
    }
    // From the last scan line up, to match the bottom-first height.
    for (int y = image.height() - 1; y >= 0; --y) {
        bytes.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.width());
        bytes.append(QByteArray(stride - image.width(), '\0'));
    }
    QFile file(path);
    // Success only when the whole buffer is written.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
        return true;
    std::fprintf(stderr, "mkart: cannot write %s\n", qPrintable(path));
    return false;
}

// Quality -1 takes the writer's default. A failure is reported and returned so main can go on with
// the other files.
bool Save(const QImage &image, const QString &path, const char *format, int quality = -1)
{
    if (image.save(path, format, quality))
        return true;
    std::fprintf(stderr, "mkart: cannot write %s\n", qPrintable(path));
    return false;
}

// --- the splash -------------------------------------------------------------

void Bokeh(QPainter &p, QRandomGenerator &random)
{
    // Cycled by i % 5, so each tint is used five or six times over the 26 spots.
    const QColor tints[] = {kTeal, kSand, kCoral, kHoney, QColor(0x8e, 0xca, 0xe6)};
    for (int i = 0; i < 26; ++i) {
        // Radii 10 to 47. The generator goes on to FilmStrip, so a change in how many numbers are
        // drawn here moves the night scene's stars too.
        const QPointF c(random.bounded(kArtWidth), random.bounded(kArtHeight));
        const qreal r = 10 + random.bounded(38);
        QColor inner = tints[i % 5];
        // Flat at alpha 46 out to 70% of the radius, then fading to 0 at the rim.
        inner.setAlpha(46);
        QColor outer = inner;
        outer.setAlpha(0);
        QRadialGradient g(c, r);
        g.setColorAt(0, inner);
        g.setColorAt(0.7, inner);
        g.setColorAt(1, outer);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, r, r);
    }
}

// The little pictures in the film strip, each drawn into a frame of w x h.
void SceneSunset(QPainter &p, qreal w, qreal h)
{
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x5b, 0x3f, 0x8c));
    sky.setColorAt(0.55, kCoral);
    sky.setColorAt(1, kHoney);
    p.fillRect(QRectF(0, 0, w, h), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xe8, 0xa8));
    // Sun at 62% across and down, radius 20% of the height; the hills drawn next cover its lower
    // part.
    p.drawEllipse(QPointF(w * 0.62, h * 0.62), h * 0.2, h * 0.2);
    QPainterPath hills;
    hills.moveTo(0, h);
    hills.lineTo(0, h * 0.7);
    hills.cubicTo(w * 0.25, h * 0.5, w * 0.4, h * 0.85, w * 0.6, h * 0.72);
    hills.cubicTo(w * 0.8, h * 0.6, w * 0.9, h * 0.7, w, h * 0.66);
    hills.lineTo(w, h);
    p.setBrush(QColor(0x3a, 0x24, 0x4f));
    p.drawPath(hills);
}

void SceneSea(QPainter &p, qreal w, qreal h)
{
    // The top 60% is sky and the rest sea; the boat sits on the line between them.
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0, QColor(0x7c, 0xc3, 0xe8));
    sky.setColorAt(1, QColor(0xde, 0xf2, 0xfb));
    p.fillRect(QRectF(0, 0, w, h * 0.6), sky);
    QLinearGradient sea(0, h * 0.6, 0, h);
    sea.setColorAt(0, kTeal);
    sea.setColorAt(1, kNavy);
    p.fillRect(QRectF(0, h * 0.6, w, h * 0.4), sea);
    p.setPen(QPen(QColor(255, 255, 255, 150), 1.5));
    for (int i = 0; i < 3; ++i) {
        // Waves at 70%, 79% and 88% of the height, each two S-curves from 10% to 90% of the width.
        const qreal y = h * (0.7 + 0.09 * i);
        QPainterPath wave;
        wave.moveTo(w * 0.1, y);
        wave.cubicTo(w * 0.25, y - 4, w * 0.35, y + 4, w * 0.5, y);
        wave.cubicTo(w * 0.65, y - 4, w * 0.75, y + 4, w * 0.9, y);
        p.drawPath(wave);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Main sail, second sail, then a coral hull just below the horizon.
    p.drawPolygon(QPolygonF({QPointF(w * 0.38, h * 0.58), QPointF(w * 0.5, h * 0.12), QPointF(w * 0.5, h * 0.58)}));
    p.setBrush(QColor(0xf6, 0xe7, 0xd0));
    p.drawPolygon(QPolygonF({QPointF(w * 0.53, h * 0.58), QPointF(w * 0.53, h * 0.22), QPointF(w * 0.64, h * 0.58)}));
    p.setBrush(kCoral);
    p.drawRect(QRectF(w * 0.34, h * 0.59, w * 0.34, h * 0.05));
}

void SceneHills(QPainter &p, qreal w, qreal h)
{
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0xcf, 0xe9, 0xf3));
    sky.setColorAt(1, QColor(0xfd, 0xf6, 0xe3));
    p.fillRect(QRectF(0, 0, w, h), sky);
    p.setPen(Qt::NoPen);
    const QColor greens[] = {QColor(0x9b, 0xc5, 0x8a), QColor(0x5f, 0xa0, 0x6a), QColor(0x2f, 0x6b, 0x50)};
    // Far hill first so each nearer one covers the last; with h = 100 their bases sit at y 50, 66
    // and 82.
    for (int i = 0; i < 3; ++i) {
        const qreal base = h * (0.5 + 0.16 * i);
        QPainterPath hill;
        hill.moveTo(0, h);
        hill.lineTo(0, base);
        hill.cubicTo(w * (0.2 + 0.1 * i), base - h * 0.2, w * (0.5 - 0.05 * i), base + h * 0.1, w, base - h * 0.08);
        hill.lineTo(w, h);
        p.setBrush(greens[i]);
        p.drawPath(hill);
    }
    // A few trees on the nearest hill.
    p.setBrush(QColor(0x1f, 0x4a, 0x38));
    for (int i = 0; i < 4; ++i) {
        // With w = 150 the trees stand at x 18, 30, 42 and 54, each 20% of the height tall and 12
        // pixels wide.
        const qreal x = w * (0.12 + 0.08 * i);
        const qreal y = h * (0.83 - 0.015 * i);
        p.drawPolygon(QPolygonF({QPointF(x, y - h * 0.2), QPointF(x - 6, y), QPointF(x + 6, y)}));
    }
}

void SceneNight(QPainter &p, qreal w, qreal h, QRandomGenerator &random)
{
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x0b, 0x13, 0x2b));
    sky.setColorAt(1, kNavy);
    p.fillRect(QRectF(0, 0, w, h), sky);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 30; ++i) {
        // Thirty stars in the upper 70%, alpha 90 to 249, radius 0.6 to 1.8.
        p.setBrush(QColor(255, 255, 255, 90 + random.bounded(160)));
        const qreal r = 0.6 + random.bounded(1.2);
        p.drawEllipse(QPointF(random.bounded(w), random.bounded(h * 0.7)), r, r);
    }
    QPainterPath moon;
    moon.addEllipse(QPointF(w * 0.7, h * 0.32), h * 0.17, h * 0.17);
    QPainterPath shade;
    // A smaller circle up and to the right is cut from the moon, leaving a crescent.
    shade.addEllipse(QPointF(w * 0.7 + h * 0.08, h * 0.27), h * 0.15, h * 0.15);
    p.setBrush(QColor(0xfb, 0xf1, 0xc7));
    p.drawPath(moon.subtracted(shade));
    QPainterPath town;
    town.moveTo(0, h);
    qreal x = 0;
    int k = 0;
    while (x < w) {
        // Widths and heights cycle with k: for k = 0 to 3 widths 8, 15, 11, 18 and heights 12%,
        // 17%, 22%, 27% of h. The last building may end past w; the frame's clip cuts it.
        const qreal bw = 8 + (k * 7) % 11;
        const qreal bh = h * (0.12 + 0.05 * ((k * 5) % 4));
        town.lineTo(x, h - bh);
        town.lineTo(x + bw, h - bh);
        x += bw;
        ++k;
    }
    town.lineTo(w, h);
    p.setBrush(QColor(0x05, 0x0a, 0x18));
    p.drawPath(town);
}

void SceneBlossom(QPainter &p, qreal w, qreal h)
{
    QRadialGradient bg(QPointF(w * 0.5, h * 0.5), w * 0.7);
    bg.setColorAt(0, QColor(0xff, 0xe5, 0xd9));
    bg.setColorAt(1, QColor(0xf2, 0xa7, 0x9a));
    p.fillRect(QRectF(0, 0, w, h), bg);
    p.setPen(Qt::NoPen);
    const QPointF c(w * 0.5, h * 0.5);
    // Eight petals 45 degrees apart, each an upright ellipse 20% of the height above the centre
    // before the turn.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(c);
        p.rotate(45.0 * i);
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(QPointF(0, -h * 0.2), h * 0.09, h * 0.19);
        p.restore();
    }
    p.setBrush(kSand);
    p.drawEllipse(c, h * 0.09, h * 0.09);
}

void FilmStrip(QPainter &p, QRandomGenerator &random)
{
    constexpr qreal stripHeight = 146;
    constexpr qreal frameW = 150;
    constexpr qreal frameH = 100;
    constexpr qreal gap = 18;
    p.save();
    // Origin at the picture's middle column, 268 down, turned 4 degrees anticlockwise.
    p.translate(kArtWidth / 2.0, 268);
    p.rotate(-4);
    // The strip runs 60 pixels past each side so its ends stay off the picture after the turn.
    const qreal left = -kArtWidth / 2.0 - 60;
    const qreal right = kArtWidth / 2.0 + 60;

    // Shadow, then the strip.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // The shadow is the strip's rectangle 6 pixels lower at alpha 40.
    p.drawRect(QRectF(left, -stripHeight / 2 + 6, right - left, stripHeight));
    QLinearGradient film(0, -stripHeight / 2, 0, stripHeight / 2);
    film.setColorAt(0, kFilm.lighter(125));
    film.setColorAt(0.5, kFilm);
    film.setColorAt(1, kFilm.darker(120));
    p.setBrush(film);
    p.drawRect(QRectF(left, -stripHeight / 2, right - left, stripHeight));

    // Sprocket holes along both edges.
    p.setBrush(QColor(0xf4, 0xef, 0xe6));
    // A hole every 22 pixels, 12 x 9, 6 in from each long edge; the 100-high frames leave a
    // 23-pixel band for them on each side.
    for (qreal x = left + 6; x < right; x += 22) {
        p.drawRoundedRect(QRectF(x, -stripHeight / 2 + 6, 12, 9), 2, 2);
        p.drawRoundedRect(QRectF(x, stripHeight / 2 - 15, 12, 9), 2, 2);
    }

    // The frames, centred on the strip.
    const int count = 5;
    // 5 * 150 + 4 * 18 = 822, so the frames span -411 to 411 and the outer two run past the
    // picture's edges.
    const qreal total = count * frameW + (count - 1) * gap;
    for (int i = 0; i < count; ++i) {
        const QRectF frame(-total / 2 + i * (frameW + gap), -frameH / 2, frameW, frameH);
        p.save();
        p.translate(frame.topLeft());
        // The clip keeps each scene inside its frame; the night skyline, for one, runs past its
        // width.
        p.setClipRect(QRectF(0, 0, frameW, frameH));
        // Only case 3 draws from the generator.
        switch (i) {
        case 0: SceneHills(p, frameW, frameH); break;
        case 1: SceneSunset(p, frameW, frameH); break;
        case 2: SceneSea(p, frameW, frameH); break;
        case 3: SceneNight(p, frameW, frameH, random); break;
        default: SceneBlossom(p, frameW, frameH); break;
        }
        // Lifted so the border on the frame's edge is not cut in half.
        p.setClipping(false);
        // A soft sheen over each picture.
        QLinearGradient sheen(0, 0, frameW, frameH);
        sheen.setColorAt(0, QColor(255, 255, 255, 60));
        sheen.setColorAt(0.45, QColor(255, 255, 255, 0));
        p.setBrush(sheen);
        p.setPen(QPen(QColor(0, 0, 0, 120), 1));
        // One rectangle lays the sheen, white at alpha 60 fading out by 45% of the diagonal, and
        // draws the dark border.
        p.drawRect(QRectF(0, 0, frameW, frameH));
        p.restore();
    }
    p.restore();
}

void Lens(QPainter &p, const QPointF &c, qreal r)
{
    p.save();
    p.setPen(Qt::NoPen);
    // Drop shadow.
    QRadialGradient shadow(c + QPointF(4, 8), r * 1.15);
    shadow.setColorAt(0.8, QColor(0, 0, 0, 70));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setBrush(shadow);
    p.drawEllipse(c + QPointF(4, 8), r * 1.15, r * 1.15);
    // Barrel: a ring with a brushed-metal gradient.
    QConicalGradient metal(c, 30);
    metal.setColorAt(0, QColor(0x3b, 0x44, 0x4b));
    metal.setColorAt(0.25, QColor(0x9a, 0xa5, 0xad));
    metal.setColorAt(0.5, QColor(0x2c, 0x33, 0x38));
    metal.setColorAt(0.75, QColor(0x80, 0x8b, 0x93));
    metal.setColorAt(1, QColor(0x3b, 0x44, 0x4b));
    p.setBrush(metal);
    p.drawEllipse(c, r, r);
    p.setBrush(QColor(0x14, 0x18, 0x1c));
    // From outside in: metal to 0.8 r, a dark band to 0.7 r, then the glass.
    p.drawEllipse(c, r * 0.8, r * 0.8);
    // Glass.
    QRadialGradient glass(c - QPointF(r * 0.2, r * 0.25), r * 0.75);
    glass.setColorAt(0, QColor(0x6c, 0x8e, 0xd9));
    glass.setColorAt(0.45, QColor(0x36, 0x2f, 0x7a));
    glass.setColorAt(0.8, QColor(0x12, 0x16, 0x30));
    glass.setColorAt(1, QColor(0x06, 0x08, 0x10));
    p.setBrush(glass);
    p.drawEllipse(c, r * 0.7, r * 0.7);
    // Reflections.
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(c + QPointF(-r * 0.3, -r * 0.32), r * 0.14, r * 0.09);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(c + QPointF(r * 0.28, r * 0.3), r * 0.08, r * 0.05);
    p.setPen(QPen(QColor(0xe7, 0x6f, 0x51, 170), 2.5));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: coral from 200 to 270 degrees at 0.6 r, then teal from
    // 20 to 80 degrees at 0.5 r.
    p.drawArc(QRectF(c.x() - r * 0.6, c.y() - r * 0.6, r * 1.2, r * 1.2), 200 * 16, 70 * 16);
    p.setPen(QPen(QColor(0x2a, 0x9d, 0x8f, 170), 2.5));
    p.drawArc(QRectF(c.x() - r * 0.5, c.y() - r * 0.5, r * 1.0, r * 1.0), 20 * 16, 60 * 16);
    p.restore();
}

// Draws in the painter's current coordinates, mark centre at (46, 44) and baseline at y 60; Splash
// draws it into the tab, Logo moves it 22 down first.
void Name(QPainter &p)
{
    // The aperture mark before the name.
    const QPointF c(46, 44);
    const qreal r = 20;
    p.setPen(Qt::NoPen);
    QLinearGradient ring(c - QPointF(r, r), c + QPointF(r, r));
    ring.setColorAt(0, kTeal);
    ring.setColorAt(1, kNavy);
    p.setBrush(ring);
    p.drawEllipse(c, r, r);
    p.setBrush(QColor(0xfd, 0xf6, 0xec));
    for (int i = 0; i < 6; ++i) {
        p.save();
        p.translate(c);
        p.rotate(60.0 * i);
        // Six blades 60 degrees apart, in the mark's own coordinates, each from 78% of the radius
        // in to 20%.
        p.drawPolygon(QPolygonF({QPointF(-3, -r * 0.78), QPointF(r * 0.45, -r * 0.2), QPointF(-1, -r * 0.2)}));
        p.restore();
    }
    p.setBrush(kCoral);
    p.drawEllipse(c, 4.5, 4.5);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(42);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(font);
    const QPointF baseline(78, 60);
    p.setPen(QColor(0, 0, 0, 45));
    // Each word twice: a black shadow at alpha 45 two pixels down and right, then the word.
    p.drawText(baseline + QPointF(2, 2), QStringLiteral("Vevir"));
    p.setPen(kNavy);
    p.drawText(baseline, QStringLiteral("Vevir"));
    // The advance of "Vevir " includes the space, so "Urod" starts one space after "Vevir" at
    // whatever width the font gives.
    const qreal vevirWidth = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Vevir "));
    p.setPen(QColor(0, 0, 0, 45));
    p.drawText(baseline + QPointF(vevirWidth + 2, 2), QStringLiteral("Urod"));
    p.setPen(kTeal.darker(115));
    p.drawText(baseline + QPointF(vevirWidth, 0), QStringLiteral("Urod"));

    // An underline in the palette's warm colours.
    QLinearGradient line(78, 0, 340, 0);
    line.setColorAt(0, kCoral);
    line.setColorAt(1, QColor(0xf4, 0xa2, 0x61, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(line);
    // A bar from x 80 to 340, 4 high at y 70, fading from coral to transparent.
    p.drawRoundedRect(QRectF(80, 70, 260, 4), 2, 2);
}

QImage Splash(const QPainterPath &outline)
{
    // Layers in order, each over the last: paper, bokeh, waves, film strip, lens, name, then the
    // outline's two edges.
    QImage image(kArtWidth, kArtHeight, QImage::Format_RGB32);
    image.fill(kNavy);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Light paper for the labels drawn on top in dark type.
    QLinearGradient paper(0, 0, kArtWidth * 0.4, kArtHeight);
    paper.setColorAt(0, QColor(0xfd, 0xf6, 0xec));
    paper.setColorAt(0.6, QColor(0xee, 0xf4, 0xf6));
    paper.setColorAt(1, QColor(0xd6, 0xe8, 0xf2));
    p.fillRect(image.rect(), paper);

    // A fixed seed gives the same bokeh and stars on every run, so the output changes only with
    // the code.
    QRandomGenerator random(20240);
    Bokeh(p, random);

    // Thin waves in the top right, beside the tab and clear of the labels.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        QColor c = i == 1 ? kCoral : kTeal;
        c.setAlpha(110);
        p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Waves at y 60, 68 and 76, the middle one coral; each is three 60-pixel S-curves from x
        // 420 to 600.
        const qreal y = 60 + 8 * i;
        QPainterPath wave;
        wave.moveTo(420, y);
        for (int k = 0; k < 3; ++k)
            wave.cubicTo(445 + 60 * k, y - 7, 465 + 60 * k, y + 7, 480 + 60 * k, y);
        p.drawPath(wave);
    }

    FilmStrip(p, random);
    Lens(p, QPointF(606, 316), 56);
    Name(p);

    // The edge along the outline; the window shows only its inner half.
    p.setBrush(Qt::NoBrush);
    // A 4-pixel navy pen centred on the outline: the mask cuts away its outer 2 pixels, so 2
    // remain.
    p.setPen(QPen(kNavy, 4));
    p.drawPath(outline);
    p.setPen(QPen(QColor(255, 255, 255, 110), 1));
    QTransform inset;
    inset.translate(kArtWidth / 2.0, kOutlineBottom / 2.0);
    // Scales about the outline's centre so straight edges move 3 pixels in: x 0 to 3, x 703 to
    // 700, y 0 to 3, y 429 to 426.
    inset.scale((kArtWidth - 6.0) / kArtWidth, (kOutlineBottom - 6.0) / kOutlineBottom);
    inset.translate(-kArtWidth / 2.0, -kOutlineBottom / 2.0);
    p.drawPath(inset.map(outline));
    return image;
}

// 8-bit indexed: index 0 pure yellow (outside the outline), 1 white (inside).
// Pixels are in or out by their centre, without antialiasing, as a window
// outline has no partial pixels.
QImage Mask(const QPainterPath &outline)
{
    // White on black with antialiasing off, so each pixel is fully in or out.
    QImage drawn(kMaskWidth, kMaskHeight, QImage::Format_RGB32);
    drawn.fill(Qt::black);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(outline);
    p.end();

    QImage mask(kMaskWidth, kMaskHeight, QImage::Format_Indexed8);
    mask.setColorTable({qRgb(255, 255, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < kMaskHeight; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
        uchar *out = mask.scanLine(y);
        for (int x = 0; x < kMaskWidth; ++x)
            out[x] = qRed(in[x]) > 127 ? 1 : 0;
    }
    return mask;
}

// --- the icons ----------------------------------------------------------------

// Drawn on a 48-pixel grid and scaled to the size asked for (48 for the
// windows, 256 for the desktop's menu).
QImage ProgramIcon(int size = 48)
{
    // Premultiplied while drawing, turned into straight alpha at the end.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on the 48 grid; size 256 scales them by 5.33.
    p.scale(size / 48.0, size / 48.0);

    // The tile.
    const QRectF tile(2, 2, 44, 44);
    QLinearGradient bg(tile.topLeft(), tile.bottomRight());
    bg.setColorAt(0, kTeal);
    bg.setColorAt(1, kNavy);
    p.setPen(QPen(kNavy.darker(130), 1));
    p.setBrush(bg);
    // Half a pixel in, so the 1-pixel border falls on whole pixels at 48 and stays inside the
    // 44-pixel tile.
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    // A photo on the tile: white mount, sky, sun and hills.
    const QRectF photo(9, 12, 30, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    // Shadow and white mount are 2 pixels larger than the photo on each side, the shadow shifted 1
    // right and 1.5 down.
    p.drawRoundedRect(photo.translated(1, 1.5).adjusted(-2, -2, 2, 2), 3, 3);
    p.setBrush(QColor(0xfd, 0xf6, 0xec));
    p.drawRoundedRect(photo.adjusted(-2, -2, 2, 2), 3, 3);
    p.save();
    // Clipped so the sun and hills end at the photo's edge; restore() lifts the clip before the
    // glint.
    p.setClipRect(photo);
    QLinearGradient sky(0, photo.top(), 0, photo.bottom());
    sky.setColorAt(0, QColor(0x8e, 0xca, 0xe6));
    sky.setColorAt(1, QColor(0xfd, 0xe6, 0xc8));
    p.fillRect(photo, sky);
    p.setBrush(kCoral);
    p.drawEllipse(QPointF(31, 19), 3.5, 3.5);
    QPainterPath far;
    far.moveTo(photo.left(), photo.bottom());
    far.lineTo(photo.left(), 30);
    far.lineTo(19, 21);
    far.lineTo(27, 29);
    far.lineTo(photo.right(), 26);
    far.lineTo(photo.right(), photo.bottom());
    p.setBrush(kTeal);
    p.drawPath(far);
    QPainterPath near;
    near.moveTo(photo.left(), photo.bottom());
    near.lineTo(photo.left(), 33);
    // The navy near hill comes after the teal far ridge and covers its foot.
    near.cubicTo(18, 28, 28, 34, photo.right(), 30);
    near.lineTo(photo.right(), photo.bottom());
    p.setBrush(kNavy);
    p.drawPath(near);
    p.restore();

    // A glint on the tile.
    QLinearGradient glint(0, 2, 0, 20);
    glint.setColorAt(0, QColor(255, 255, 255, 70));
    glint.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(glint);
    // A pale band over the tile's top, fading to nothing by y 20.
    p.drawRoundedRect(QRectF(4, 3, 40, 16), 8, 8);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

enum class Glyph { Play, Pause, Stop, First, Prior, Next, Last };

QImage ButtonIcon(Glyph glyph)
{
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath shape;
    switch (glyph) {
    case Glyph::Play: {
        // Play and Next differ only in the tip: x 20.5 for play, 19 for next.
        QPolygonF triangle({QPointF(6, 3.5), QPointF(20.5, 12), QPointF(6, 20.5)});
        shape.addPolygon(triangle);
        shape.closeSubpath();
        break;
    }
    case Glyph::Pause:
        shape.addRoundedRect(QRectF(5, 3.5, 5, 17), 1.5, 1.5);
        shape.addRoundedRect(QRectF(14, 3.5, 5, 17), 1.5, 1.5);
        break;
    case Glyph::Stop:
        shape.addRoundedRect(QRectF(4.5, 4.5, 15, 15), 2.5, 2.5);
        break;
    // The stepping buttons: a triangle towards where they go, and a bar at
    // the end of the folder for first and last.
    case Glyph::Prior:
        shape.addPolygon(QPolygonF({QPointF(18, 3.5), QPointF(5, 12), QPointF(18, 20.5)}));
        shape.closeSubpath();
        break;
    case Glyph::Next:
        shape.addPolygon(QPolygonF({QPointF(6, 3.5), QPointF(19, 12), QPointF(6, 20.5)}));
        shape.closeSubpath();
        break;
    case Glyph::First:
        shape.addRoundedRect(QRectF(3.5, 3.5, 4, 17), 1.2, 1.2);
        // First and Last: a 4-pixel bar at the far edge and a triangle whose tip stops 1.5 pixels
        // from it.
        shape.addPolygon(QPolygonF({QPointF(20.5, 3.5), QPointF(9, 12), QPointF(20.5, 20.5)}));
        shape.closeSubpath();
        break;
    case Glyph::Last:
        shape.addRoundedRect(QRectF(16.5, 3.5, 4, 17), 1.2, 1.2);
        shape.addPolygon(QPolygonF({QPointF(3.5, 3.5), QPointF(15, 12), QPointF(3.5, 20.5)}));
        shape.closeSubpath();
        break;
    }

    // Top to bottom over y 3 to 21, the glyphs' full height.
    QLinearGradient fill(0, 3, 0, 21);
    fill.setColorAt(0, kTeal.lighter(115));
    fill.setColorAt(1, kNavy);
    p.setPen(QPen(kNavy.darker(140), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(shape);
    // Highlight on the upper half.
    p.setClipPath(shape);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    // Clipped to the glyph, so only its rows above y 11, just above the middle, are lightened.
    p.drawRect(QRectF(0, 0, 24, 11));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// The program's logo, 341 x 162: the aperture mark and the name on light
// paper above a strip of film. The about dialog's logo frame and the slide
// view's title strip show it.
QImage Logo()
{
    QImage image(341, 162, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient paper(0, 0, 0, 162);
    paper.setColorAt(0, QColor(0xfd, 0xf6, 0xec));
    paper.setColorAt(1, QColor(0xf3, 0xe6, 0xd3));
    p.fillRect(image.rect(), paper);
    // Name's mark centre lands at (46, 66), its baseline at y 82.
    p.translate(0, 22);
    Name(p);
    p.resetTransform();

    // A film strip along the bottom with the palette in its frames.
    const QRectF strip(0, 116, 341, 46);
    p.setPen(Qt::NoPen);
    p.setBrush(kFilm);
    p.drawRect(strip);
    p.setBrush(QColor(0xfd, 0xf6, 0xec));
    // 21 holes per edge, x 6 to 326 in steps of 16, 3 pixels in from each edge.
    for (int x = 6; x < 341; x += 16) {
        p.drawRoundedRect(QRectF(x, strip.top() + 3, 8, 5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(x, strip.bottom() - 8, 8, 5), 1.5, 1.5);
    }
    const QColor frames[] = {kCoral, kSand, kHoney, kTeal, kNavy.lighter(160)};
    for (int i = 0; i < 5; ++i) {
        QLinearGradient shade(0, strip.top() + 11, 0, strip.bottom() - 11);
        shade.setColorAt(0, frames[i].lighter(120));
        shade.setColorAt(1, frames[i].darker(110));
        p.setBrush(shade);
        // Frames 59 wide at x 8, 74.5, 141, 207.5 and 274; the last ends at 333, so both margins
        // are 8. Each is 24 high, 11 in from the strip's edges.
        p.drawRect(QRectF(8 + i * 66.5, strip.top() + 11, 59, strip.height() - 22));
    }
    p.end();
    return image;
}

// The logo for the slide view's title strip, 73 x 28 pixels drawn at twice
// that (146 x 56) for sharp screens: the aperture mark and the name on two
// bold lines in white, on a see-through ground, for the strip's navy end.
// The full logo's small name cannot be read at 28 pixels.
QImage LogoStrip()
{
    // Drawing is in 73 x 28 units; the scale doubles them into the 146 x 56 image.
    constexpr qreal kScale = 2;
    QImage image(int(73 * kScale), int(28 * kScale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(kScale, kScale);

    const QPointF c(14, 14);
    // Radius 11 about (14, 14) leaves 3 units above and below the mark.
    const qreal r = 11;
    p.setPen(QPen(QColor(0xfd, 0xf6, 0xec), 1.2));
    QLinearGradient ring(c - QPointF(r, r), c + QPointF(r, r));
    ring.setColorAt(0, kTeal.lighter(120));
    ring.setColorAt(1, kTeal.darker(130));
    p.setBrush(ring);
    p.drawEllipse(c, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xfd, 0xf6, 0xec));
    for (int i = 0; i < 6; ++i) {
        p.save();
        p.translate(c);
        p.rotate(60.0 * i);
        // Name's six blades, with a narrower base for the smaller radius.
        p.drawPolygon(QPolygonF({QPointF(-1.6, -r * 0.78), QPointF(r * 0.45, -r * 0.2), QPointF(-0.5, -r * 0.2)}));
        p.restore();
    }
    p.setBrush(kCoral);
    p.drawEllipse(c, 2.6, 2.6);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    const QString lines[] = {QStringLiteral("Vevir"), QStringLiteral("Urod")};
    // Baselines 12.5 and 25; shadows 0.7 units (1.4 pixels) down and right; the first line white,
    // the second light sand.
    const qreal baselines[] = {12.5, 25};
    for (int i = 0; i < 2; ++i) {
        p.setPen(QColor(0, 0, 0, 110));
        p.drawText(QPointF(30.7, baselines[i] + 0.7), lines[i]);
        p.setPen(i == 0 ? QColor(Qt::white) : QColor(0xf4, 0xa2, 0x61).lighter(125));
        p.drawText(QPointF(30, baselines[i]), lines[i]);
    }
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The update wizard's billboard, 135 x 63: the program's icon on the
// title panel's gradient with a rising arrow.
QImage Billboard(const QImage &icon)
{
    QImage image(135, 63, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 135, 0);
    bg.setColorAt(0, kNavy);
    bg.setColorAt(1, kTeal);
    p.fillRect(image.rect(), bg);
    // Laid out for a 48-pixel icon: at y 7.5 it is centred in the 63 rows.
    p.drawImage(QPointF(10, 7.5), icon);
    QPainterPath arrow;
    // A shaft 12 wide from y 52 up to 26, then a head 34 wide with its tip at (101, 8).
    arrow.moveTo(95, 52);
    arrow.lineTo(95, 26);
    arrow.lineTo(84, 26);
    arrow.lineTo(101, 8);
    arrow.lineTo(118, 26);
    arrow.lineTo(107, 26);
    arrow.lineTo(107, 52);
    arrow.closeSubpath();
    p.setPen(QPen(kNavy.darker(130), 1.5));
    p.setBrush(kHoney);
    p.drawPath(arrow);
    p.end();
    return image;
}

int main(int argc, char **argv)
{
    // QFont and text drawing need a QGuiApplication, so it comes first.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkart OUTPUT_FOLDER\n");
        // Exit 2 for wrong use, 1 for a folder that cannot be made or any file that cannot be
        // written.
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "mkart: cannot create %s\n", argv[1]);
        return 1;
    }

    // One outline for the splash and its mask, so their edges agree pixel for pixel.
    const QPainterPath outline = Outline();
    bool ok = Save(Splash(outline), out.filePath(QStringLiteral("splash.jpg")), "JPG", 92);
    // The call stands before && ok, so each file is written even after an earlier failure; ok only
    // records that one failed.
    ok = SaveIndexedBmp(Mask(outline), out.filePath(QStringLiteral("splash-mask.bmp"))) && ok;
    ok = Save(ProgramIcon(), out.filePath(QStringLiteral("vevir48.png")), "PNG") && ok;
    ok = Save(ButtonIcon(Glyph::Play), out.filePath(QStringLiteral("play24.png")), "PNG") && ok;
    ok = Save(ButtonIcon(Glyph::Pause), out.filePath(QStringLiteral("pause24.png")), "PNG") && ok;
    ok = Save(ButtonIcon(Glyph::Stop), out.filePath(QStringLiteral("stop24.png")), "PNG") && ok;
    ok = Save(ButtonIcon(Glyph::First), out.filePath(QStringLiteral("first24.png")), "PNG") && ok;
    ok = Save(ButtonIcon(Glyph::Prior), out.filePath(QStringLiteral("prior24.png")), "PNG") && ok;
    ok = Save(ButtonIcon(Glyph::Next), out.filePath(QStringLiteral("next24.png")), "PNG") && ok;
    ok = Save(ButtonIcon(Glyph::Last), out.filePath(QStringLiteral("last24.png")), "PNG") && ok;
    ok = Save(Logo(), out.filePath(QStringLiteral("logo.jpg")), "JPG", 92) && ok;
    ok = Save(LogoStrip(), out.filePath(QStringLiteral("logo-strip.png")), "PNG") && ok;
    // Billboard gets the 48-pixel icon its layout is measured for.
    ok = Save(Billboard(ProgramIcon()), out.filePath(QStringLiteral("billboard.png")), "PNG") && ok;
    ok = Save(ProgramIcon(256), out.filePath(QStringLiteral("vevir256.png")), "PNG") && ok;
    return ok ? 0 : 1;
}
