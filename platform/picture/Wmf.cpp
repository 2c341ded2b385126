// The metafile player: headers, the drawing state, and one handler a record.
#include "platform/picture/Wmf.h"

#include "platform/picture/WmfInternal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

namespace Wmf {
using namespace Internal;

namespace {

// ReadLayout treats a file as having a placeable header only when its first four bytes, read by
// U32, equal this value and the file is at least kPlaceableSize bytes long.
constexpr quint32 kPlaceableKey = 0x9AC6CDD7u;
// Byte lengths of the placeable header, the standard metafile header and the fixed head of every
// record. A record head is a 32-bit size counted in 16-bit words, followed by the 16-bit function.
constexpr int kPlaceableSize = 22;
constexpr int kMetaHeaderSize = 18;
constexpr int kRecordHeaderSize = 6;
// Cap on the number of object slots. AddObject checks it only when no free slot is left and it
// would have to append a new one.
constexpr int kMaxObjects = 65535;
// Device coordinates are kept within this, so that absurd scales cannot reach
// the rasteriser's limits; the canvas is never wider than 8192.
constexpr double kMaxDeviceCoordinate = 4.0e6;
// Limits on one shape's rasterising work, in rows crossed by its edges (see
// DrawShape): about two seconds of drawing, and the density past which
// anti-aliasing would take longer than that.
constexpr double kMaxShapeCrossings = 64.0e6;
// DrawShape divides a shape's work by the canvas height. Above this average it draws the shape
// without anti-aliasing instead of refusing it. For example, on a 1000-row canvas smoothing stops
// once the work passes 128000.
constexpr double kMaxSmoothCrossingsPerRow = 128;
// Bitmaps in the records, and the patterns of brushes.
constexpr qint64 kMaxBitmapPixels = 64LL * 1024 * 1024;
// Brush patterns get a smaller pixel budget than blitted bitmaps. ReadBitmap passes either limit
// on to DecodeDib as maxPixels.
constexpr qint64 kMaxPatternPixels = 1024 * 1024;
// The raster operations of a see-through bitmap's two records.
constexpr quint32 kSrcPaint = 0x00EE0086, kSrcAnd = 0x008800C6;

// The record functions: each name once, for the enumeration and the
// messages.
#define WMF_RECORDS(X) \
    X(META_EOF, 0x0000) \
    X(META_REALIZEPALETTE, 0x0035) \
    X(META_SETPALENTRIES, 0x0037) \
    X(META_SETBKMODE, 0x0102) \
    X(META_SETMAPMODE, 0x0103) \
    X(META_SETROP2, 0x0104) \
    X(META_SETRELABS, 0x0105) \
    X(META_SETPOLYFILLMODE, 0x0106) \
    X(META_SETSTRETCHBLTMODE, 0x0107) \
    X(META_SETTEXTCHAREXTRA, 0x0108) \
    X(META_RESTOREDC, 0x0127) \
    X(META_RESIZEPALETTE, 0x0139) \
    X(META_DIBCREATEPATTERNBRUSH, 0x0142) \
    X(META_SETLAYOUT, 0x0149) \
    X(META_SETBKCOLOR, 0x0201) \
    X(META_SETTEXTCOLOR, 0x0209) \
    X(META_OFFSETVIEWPORTORG, 0x0211) \
    X(META_LINETO, 0x0213) \
    X(META_MOVETO, 0x0214) \
    X(META_OFFSETCLIPRGN, 0x0220) \
    X(META_FILLREGION, 0x0228) \
    X(META_SETMAPPERFLAGS, 0x0231) \
    X(META_SELECTPALETTE, 0x0234) \
    X(META_POLYGON, 0x0324) \
    X(META_POLYLINE, 0x0325) \
    X(META_SETTEXTJUSTIFICATION, 0x020A) \
    X(META_SETWINDOWORG, 0x020B) \
    X(META_SETWINDOWEXT, 0x020C) \
    X(META_SETVIEWPORTORG, 0x020D) \
    X(META_SETVIEWPORTEXT, 0x020E) \
    X(META_OFFSETWINDOWORG, 0x020F) \
    X(META_SCALEWINDOWEXT, 0x0410) \
    X(META_SCALEVIEWPORTEXT, 0x0412) \
    X(META_EXCLUDECLIPRECT, 0x0415) \
    X(META_INTERSECTCLIPRECT, 0x0416) \
    X(META_ELLIPSE, 0x0418) \
    X(META_FLOODFILL, 0x0419) \
    X(META_FRAMEREGION, 0x0429) \
    X(META_ANIMATEPALETTE, 0x0436) \
    X(META_TEXTOUT, 0x0521) \
    X(META_POLYPOLYGON, 0x0538) \
    X(META_EXTFLOODFILL, 0x0548) \
    X(META_RECTANGLE, 0x041B) \
    X(META_SETPIXEL, 0x041F) \
    X(META_ROUNDRECT, 0x061C) \
    X(META_PATBLT, 0x061D) \
    X(META_SAVEDC, 0x001E) \
    X(META_PIE, 0x081A) \
    X(META_STRETCHBLT, 0x0B23) \
    X(META_ESCAPE, 0x0626) \
    X(META_INVERTREGION, 0x012A) \
    X(META_PAINTREGION, 0x012B) \
    X(META_SELECTCLIPREGION, 0x012C) \
    X(META_SELECTOBJECT, 0x012D) \
    X(META_SETTEXTALIGN, 0x012E) \
    X(META_ARC, 0x0817) \
    X(META_CHORD, 0x0830) \
    X(META_BITBLT, 0x0922) \
    X(META_EXTTEXTOUT, 0x0A32) \
    X(META_SETDIBTODEV, 0x0D33) \
    X(META_DIBBITBLT, 0x0940) \
    X(META_DIBSTRETCHBLT, 0x0B41) \
    X(META_STRETCHDIB, 0x0F43) \
    X(META_DELETEOBJECT, 0x01F0) \
    X(META_CREATEPALETTE, 0x00F7) \
    X(META_CREATEPATTERNBRUSH, 0x01F9) \
    X(META_CREATEPENINDIRECT, 0x02FA) \
    X(META_CREATEFONTINDIRECT, 0x02FB) \
    X(META_CREATEBRUSHINDIRECT, 0x02FC) \
    X(META_CREATEREGION, 0x06FF)

// Generated from WMF_RECORDS, so each function's value is written once. PlayRecord and
// IsStateRecord switch on these names.
enum RecordFunction : quint16 {
#define WMF_ENUM(name, value) name = value,
    WMF_RECORDS(WMF_ENUM)
#undef WMF_ENUM
};

// Used in failure messages. A known function gives its enumerator's spelling, and any other value
// gives four lowercase hex digits, so 0x0ABC reads "0x0abc".
QString RecordName(quint16 function)
{
    switch (function) {
#define WMF_NAME(name, value) \
    case name: return QStringLiteral(#name);
        WMF_RECORDS(WMF_NAME)
#undef WMF_NAME
    default: return QStringLiteral("0x%1").arg(function, 4, 16, QLatin1Char('0'));
    }
}

// Each refusal raised through here carries the same prefix. Play catches the exception only to end
// its painter and then rethrows it unchanged.
[[noreturn]] void Fail(const QString &why)
{
    throw EWmfError(QStringLiteral("Invalid WMF picture: %1").arg(why));
}


// A record whose parameters are shorter than its function needs.
struct TShortRecord
{
};

// The parameters of one record, read in order.
class TParams
{
public:
    // The reader views the record's bytes without copying them, with a cursor starting at zero.
    // The buffer must outlive the reader; Play builds one reader per record over the file data it
    // holds.
    TParams(const uchar *data, qsizetype size) : FData(data), FSize(size) {}

    qsizetype Size() const { return FSize; }
    qsizetype Left() const { return FSize - FPos; }
    // Every accessor passes through this check, so no read can run past the record. A negative
    // count, such as one from a signed length field, also counts as too short. Play turns the
    // TShortRecord into a Fail that names the record.
    void Need(qint64 bytes) const
    {
        if (bytes < 0 || bytes > Left())
            throw TShortRecord();
    }
    // The cursor advances first and the value is then read from the old position, so the cursor
    // and the result stay in step.
    quint16 U16()
    {
        Need(2);
        FPos += 2;
        return Internal::U16(FData + FPos - 2);
    }
    qint16 S16() { return qint16(U16()); }
    quint32 U32()
    {
        Need(4);
        FPos += 4;
        return Internal::U32(FData + FPos - 4);
    }
    // Returns a pointer into the record, not a copy, and moves the cursor past it. Bytes(0) is
    // allowed and returns the current position.
    const uchar *Bytes(qint64 count)
    {
        Need(count);
        FPos += count;
        return FData + FPos - count;
    }
    void Skip(qint64 count) { Bytes(count); }
    // Peeks without consuming anything. ReadBitmap pairs this with Left() to hand the whole rest
    // of the record to the decoder.
    const uchar *Here() const { return FData + FPos; }

private:
    const uchar *FData;
    qsizetype FSize;
    qsizetype FPos = 0;
};

// --- Headers --------------------------------------------------------------

struct TLayout
{
    // Info is all that ReadHeader returns. The other fields are what the player needs to start.
    THeaderInfo Info;
    // Byte offset of the first record. It sits just after the metafile header, which in turn
    // follows the placeable header when one is present.
    qsizetype RecordsAt = 0;
    // The header's object count. The player uses it only to reserve at most 64 slots, never to
    // limit them.
    int Objects = 0;
    // The starting logical window. It is either the placeable box or the first nonzero
    // SETWINDOWEXT found by the scan, paired with the origin set before it. TPlayer copies both
    // into its state.
    QPointF WindowOrg;
    QPointF WindowExt;
};

// Logical units per inch of a mapping mode, for files without a placeable
// header; the scalable modes have none of their own and are read as twips.
int UnitsPerInchOf(int mapMode)
{
    // For example, MM_LOMETRIC counts 254 units to the inch. A window 2540 units wide is therefore
    // 10 inches, which NaturalSize makes 960 pixels.
    switch (mapMode) {
    case 1: return 96;   // MM_TEXT: pixels
    case 2: return 254;  // MM_LOMETRIC
    case 3: return 2540; // MM_HIMETRIC
    case 4: return 100;  // MM_LOENGLISH
    case 5: return 1000; // MM_HIENGLISH
    // Any other mode value, including the scalable ones, is read as 1440 units to the inch.
    default: return 1440;
    }
}

// Records that only set state, which a file without a placeable header may
// play before it says how big it is.
bool IsStateRecord(quint16 function)
{
    // The scan in ReadLayout stops at the first function not listed here. SETWINDOWEXT is absent
    // on purpose, because that scan handles it before calling this.
    switch (function) {
    case META_SETBKMODE: case META_SETMAPMODE: case META_SETROP2: case META_SETRELABS:
    case META_SETPOLYFILLMODE: case META_SETSTRETCHBLTMODE: case META_SETTEXTCHAREXTRA:
    case META_SETBKCOLOR: case META_SETTEXTCOLOR: case META_SETTEXTALIGN: case META_SETTEXTJUSTIFICATION:
    case META_SETMAPPERFLAGS: case META_SETLAYOUT: case META_SETWINDOWORG: case META_SETVIEWPORTORG:
    case META_SETVIEWPORTEXT: case META_ESCAPE: case META_SAVEDC: case META_SELECTOBJECT:
    case META_DELETEOBJECT: case META_CREATEPALETTE: case META_CREATEPENINDIRECT:
    case META_CREATEFONTINDIRECT: case META_CREATEBRUSHINDIRECT: case META_CREATEREGION:
    case META_SELECTPALETTE: case META_REALIZEPALETTE: case META_DIBCREATEPATTERNBRUSH:
        return true;
    default:
        return false;
    }
}

// Validates the headers and works out the frame, units and natural size without drawing anything.
// Both ReadHeader and Render call it, so a file refused here is never played.
TLayout ReadLayout(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    // A file that starts with a 32-bit 1 and has " EMF" at byte 40 is refused by name, rather than
    // falling through to a header error further down.
    if (size >= 44 && U32(data) == 1 && std::memcmp(data + 40, " EMF", 4) == 0)
        Fail(QStringLiteral("the file is an enhanced metafile (EMF), which this viewer does not show"));

    TLayout layout;
    qsizetype at = 0;
    if (size >= kPlaceableSize && U32(data) == kPlaceableKey) {
        // The checksum is not checked: writers get it wrong, and nothing
        // below depends on it.
        const int left = qint16(U16(data + 6)), top = qint16(U16(data + 8));
        // The box's four signed 16-bit coordinates are at offsets 6 to 12, and the units per inch
        // are at 14.
        const int right = qint16(U16(data + 10)), bottom = qint16(U16(data + 12));
        int inch = U16(data + 14);
        // A zero units-per-inch field is read as 1440, so the division in NaturalSize never sees
        // zero.
        if (inch == 0)
            inch = 1440;
        // An empty box would give a zero window extent and a frame with no size, so the file is
        // refused.
        if (left == right || top == bottom)
            Fail(QStringLiteral("the placeable header's box is empty"));
        // The frame is inclusive. A box from 0 to 100 gives a QRect from 0 to 99, which is 100
        // wide. Swapped corners, with left 100 and right 0, give the same rectangle.
        layout.Info.Placeable = true;
        // A box given the wrong way round is the same box.
        layout.Info.Frame = QRect(QPoint(qMin(left, right), qMin(top, bottom)),
                                  QPoint(qMax(left, right) - 1, qMax(top, bottom) - 1));
        layout.Info.UnitsPerInch = inch;
        // With a placeable header the window starts as the box itself, so the box fills the output
        // until a record sets another window.
        layout.WindowOrg = layout.Info.Frame.topLeft();
        layout.WindowExt = QPointF(layout.Info.Frame.width(), layout.Info.Frame.height());
        at = kPlaceableSize;
    }
    // After an optional placeable header there must be room for the 18-byte metafile header.
    if (size < at + kMetaHeaderSize)
        Fail(QStringLiteral("the file is too short for a metafile"));
    const quint16 type = U16(data + at), headerWords = U16(data + at + 2);
    // The header type must be 1 or 2 and its size field exactly 9 words. Anything else is not
    // taken as a metafile.
    if ((type != 1 && type != 2) || headerWords != 9)
        Fail(QStringLiteral("the file has no metafile header"));
    // The object count is read from byte 10 of the metafile header.
    layout.Objects = U16(data + at + 10);
    layout.RecordsAt = at + kMetaHeaderSize;

    // Without a placeable header, the records up to the first drawing one are scanned. Nothing is
    // drawn during the scan, and only three kinds of record are read.
    if (!layout.Info.Placeable) {
        // The size comes from the first window extent, in the units of the
        // mapping mode set before the first drawing record.
        int mapMode = 1;
        QPointF org;
        bool found = false;
        qsizetype pos = layout.RecordsAt;
        // The scan is bounded both by record count and by the end of the file. Any record whose
        // parameters it does not read still advances it by its full size.
        for (int scanned = 0; scanned < 100000 && pos + kRecordHeaderSize <= size; ++scanned) {
            const quint32 words = U32(data + pos);
            const quint16 function = U16(data + pos + 4);
            // A damaged record size ends the scan quietly here. Play reports the same record
            // properly when it reaches it.
            if (words < 3 || qint64(words) * 2 > size - pos)
                break;
            const uchar *p = data + pos + kRecordHeaderSize;
            const qint64 paramBytes = qint64(words) * 2 - kRecordHeaderSize;
            // Parameters come y first: SETWINDOWORG's first word is y and its second is x.
            // SETMAPMODE needs only its first word.
            if (function == META_SETMAPMODE && paramBytes >= 2)
                mapMode = U16(p);
            else if (function == META_SETWINDOWORG && paramBytes >= 4)
                org = QPointF(qint16(U16(p + 2)), qint16(U16(p)));
            else if (function == META_SETWINDOWEXT && paramBytes >= 4) {
                const int y = qint16(U16(p)), x = qint16(U16(p + 2));
                // Only the first nonzero extent counts. Its origin is whatever SETWINDOWORG last
                // set before it, or (0,0) if none did.
                if (x != 0 && y != 0 && !found) {
                    layout.WindowOrg = org;
                    layout.WindowExt = QPointF(x, y);
                    found = true;
                }
            } else if (!IsStateRecord(function))
                break;
            pos += qint64(words) * 2;
        }
        // Without an extent there is nothing to size the picture by, so the file is refused.
        if (!found)
            Fail(QStringLiteral("without a placeable header, the file must set its window extent before drawing"));
        // For example, origin (0,0) with extent (2000,-1500) has corners (0,0) and (2000,-1500).
        // The frame then runs from (0,-1500) to (1999,-1), 2000 by 1500.
        const QPoint a = layout.WindowOrg.toPoint();
        const QPoint b = (layout.WindowOrg + layout.WindowExt).toPoint();
        layout.Info.Frame = QRect(QPoint(qMin(a.x(), b.x()), qMin(a.y(), b.y())),
                                  QPoint(qMax(a.x(), b.x()) - 1, qMax(a.y(), b.y()) - 1));
        // The units come from the last SETMAPMODE seen before the scan stopped, or from MM_TEXT's
        // 96 if there was none.
        layout.Info.UnitsPerInch = UnitsPerInchOf(mapMode);
    }
    const QRect &frame = layout.Info.Frame;
    const double inch = layout.Info.UnitsPerInch;
    // The size at 96 pixels per inch, never below 1 by 1. For example, a 1440 by 720 frame at 1440
    // units per inch is 96 by 48 pixels.
    layout.Info.NaturalSize = QSize(qMax(1, qRound(frame.width() * 96.0 / inch)),
                                    qMax(1, qRound(frame.height() * 96.0 / inch)));
    return layout;
}

// --- Objects and the drawing state ----------------------------------------

QRgb ColorRefToRgb(quint32 ref, const QVector<QRgb> &palette)
{
    // 0x01xxxxxx: an index into the logical palette (PALETTEINDEX).
    if ((ref >> 24) == 1) {
        // Only the low 16 bits index the palette. An index past its end gives black, and so does
        // every index before any palette is selected.
        const int index = int(ref & 0xFFFF);
        return index < palette.size() ? palette[index] : qRgb(0, 0, 0);
    }
    // Otherwise the bytes are red, green and blue from the low byte up. Any high byte other than 1
    // is ignored.
    return qRgb(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// A pen as CREATEPENINDIRECT gives it. The defaults make the solid black pen the state holds until
// a pen is selected.
struct TPenObj
{
    quint16 Style = 0;  // PS_SOLID, round caps and joins
    // MakePen maps this width with MapLength and raises the result to at least one pixel.
    int Width = 0;      // logical; 0 is one device pixel
    QRgb Color = qRgb(0, 0, 0);
};

struct TBrushObj
{
    // The default makes the state's starting brush solid white.
    quint16 Style = 0; // BS_SOLID
    QRgb Color = qRgb(255, 255, 255);
    // An index into MakeBrush's six Qt hatch styles. A value of 6 or more draws solid.
    quint16 Hatch = 0;
    // Set only by DIBCREATEPATTERNBRUSH, through ReadBitmap, which fails rather than return a null
    // image.
    QImage Pattern;    // BS_PATTERN, BS_DIBPATTERN
};

struct TFontObj
{
    // Height follows Text's rule: negative is the em, positive the whole cell, and 0 the default.
    // Escapement is in tenths of a degree, since Text divides it by 10 when rotating.
    int Height = 0, Width = 0, Escapement = 0, Weight = 0;
    bool Italic = false, Underline = false, StrikeOut = false;
    int CharSet = 0, PitchAndFamily = 0;
    QString Face;
};

struct TPaletteObj
{
    // Looked up by palette-index colour refs and by palette-coloured bitmaps. SETPALENTRIES and
    // RESIZEPALETTE change the copy held in the state, not the object in its slot.
    QVector<QRgb> Colors;
};

struct TRegionObj
{
    // DeviceRegion adds one to right() and bottom() to recover the exclusive edges before mapping.
    QVector<QRect> Rects; // logical; right and bottom are exclusive
};

using TObject = std::variant<std::monostate, TPenObj, TBrushObj, TFontObj, TPaletteObj, TRegionObj>;

// The drawing state. Records change it, and SAVEDC pushes a whole copy. Selected objects are held
// here by value, so the object table can change without touching it.
struct TDc
{
    TPenObj Pen;
    TBrushObj Brush;
    TFontObj Font;
    TPaletteObj Palette;
    QPointF WindowOrg, WindowExt;
    // Only MM_ISOTROPIC (7) changes how UpdateMapping scales. Other modes simply stretch the
    // window over the canvas.
    int MapMode = 1;
    int BkMode = 2; // OPAQUE
    QRgb BkColor = qRgb(255, 255, 255);
    QRgb TextColor = qRgb(0, 0, 0);
    int TextAlign = 0;
    int PolyFillMode = 1; // ALTERNATE
    // Mix mode 13 is not in BeginShape's switch, so it paints with plain source-over.
    int Rop2 = 13;        // R2_COPYPEN
    int CharExtra = 0;
    // Set by SETTEXTJUSTIFICATION. Text spreads BreakExtra logical units over BreakCount spaces.
    int BreakExtra = 0, BreakCount = 0;
    // The current position for LINETO and for text aligned with TA_UPDATECP. It is kept in logical
    // units and mapped each time it is used.
    QPointF Position; // logical
    // The clip in device pixels; an empty optional means no clipping. Any change must be followed
    // by ApplyClip, because the painter never reads this state itself.
    std::optional<QRegion> Clip; // device
};

// Plays the records onto one canvas of size FOut. A player is built for each render and used once:
// Play opens the painter, walks the records through PlayRecord, and ends the painter even on
// failure.
class TPlayer
{
public:
    TPlayer(const QByteArray &bytes, const TLayout &layout, QSize out, const TLimits &limits)
        : FData(reinterpret_cast<const uchar *>(bytes.constData())), FSize(bytes.size()), FLayout(layout),
          FLimits(limits), FOut(out)
    {
        // Slots are added as objects are made (AddObject): a header may
        // claim 65535 objects that never come, and clearing that many slots
        // would cost more than playing most files.
        FObjects.reserve(size_t(qBound(0, layout.Objects, 64)));
        FDc.WindowOrg = layout.WindowOrg;
        // For example, with a natural height of 300 and an output height of 600, the default em
        // computed below is 32 pixels, which is 16 at the natural size.
        FDc.WindowExt = layout.WindowExt;
        // Text of "default" height is 12 points on the picture at its
        // natural size.
        FDefaultFontHeight = 16.0 * out.height() / qMax(1, layout.Info.NaturalSize.height());
    }

    // Must be called at most once. It creates FCanvas and begins FPainter on it.
    QImage Play();

private:
    void PlayRecord(quint16 function, TParams &p);

    // Mapping
    void UpdateMapping();
    // Subtracts the window origin, then scales. Each coordinate is clamped to plus or minus
    // kMaxDeviceCoordinate.
    QPointF Map(double x, double y) const;
    // Uses the average of the two scales' magnitudes, for lengths with no direction such as pen
    // widths. With scales 2 and -4, a 10-unit pen is 30 pixels wide.
    double MapLength(double length) const { return length * (std::fabs(FScaleX) + std::fabs(FScaleY)) / 2; }
    // Normalised, so that a mirrored mapping still yields a rectangle with positive width and
    // height.
    QRectF MapRect(int left, int top, int right, int bottom) const
    {
        return QRectF(Map(left, top), Map(right, bottom)).normalized();
    }
    // Rounds each edge, then makes right and bottom inclusive. For example, (0.4,0.6) to
    // (10.5,20.2) becomes left 0, top 1, right 10, bottom 19, which is 11 by 19 pixels.
    static QRect DeviceRect(const QRectF &rect)
    {
        const int left = qRound(rect.left()), top = qRound(rect.top());
        return QRect(QPoint(left, top), QPoint(qRound(rect.right()) - 1, qRound(rect.bottom()) - 1));
    }

    // Objects
    int AddObject(TObject object);
    // Gives null only for indexes outside the table. A deleted slot returns its monostate, which
    // every caller's get_if treats as naming nothing.
    const TObject *ObjectAt(int index) const
    {
        return index >= 0 && index < int(FObjects.size()) ? &FObjects[index] : nullptr;
    }
    QRegion DeviceRegion(const TRegionObj &region) const;
    QBrush MakeBrush(const TBrushObj &brush) const;
    QPen MakePen() const;

    // Drawing
    void ApplyClip();
    bool BeginShape(bool withPen, bool withBrush);
    void EndShape();
    void DrawShape(const QPainterPath &path, bool closed);
    void Text(QPointF reference, const QByteArray &bytes, const std::vector<int> &dx, int options,
              const QRectF *rect);
    void Blit(quint32 rop, const QImage *image, QRect sourceRect, bool bottomUpSource, int x, int y, int width,
              int height);
    // The part of a bitmap a blit reads, and the device rectangle it covers
    // (mirrored when the mapping turns it round); false when nothing shows.
    bool BlitGeometry(const QImage *image, QRect &sourceRect, bool bottomUpSource, int x, int y, int width, int height,
                      QRectF &target, bool &mirrorX, bool &mirrorY) const;
    void FloodFill(int x, int y, QRgb color, bool surface);

    // Records with more to read
    void CreateRegion(TParams &p);
    void ReadPolygon(TParams &p, QPolygonF &polygon);
    void PlayArc(quint16 function, TParams &p);
    void PlayBitmap(quint16 function, TParams &p);
    // The bitmap that fills the rest of the record; a damaged one fails.
    QImage ReadBitmap(const TParams &p, bool palColors, qint64 maxPixels) const;

    // A bitmap with soft transparency is written as two STRETCHDIB records
    // over the same rectangle: a grey mask ORed on (SRCPAINT: white where the
    // picture is opaque), then the colours ANDed on (SRCAND). Played literally
    // the pair paints opaque blocks in wrong colours, so the mask waits here
    // for the next record: if it is the colours over the same rectangle, the
    // colours are drawn with the mask's grey as their coverage; anything else
    // plays the mask as it stands first.
    struct TPendingMask
    {
        // The mask record is kept exactly as read, so PlayPendingMask can replay it as an ordinary
        // Blit. X, Y, Width and Height are the logical destination that the colours record must
        // match.
        quint32 Rop;
        QImage Image;
        QRect SourceRect;
        bool BottomUp;
        int X, Y, Width, Height;
    };
    void PlayPendingMask();
    void DrawSeeThrough(const TPendingMask &mask, const QImage &colours, QRect sourceRect, bool bottomUp);
    // Holds at most one waiting mask. PlayRecord and PlayBitmap flush it before anything else
    // draws, and Play flushes it once more after the last record.
    std::optional<TPendingMask> FPendingMask;

    const uchar *FData;
    qsizetype FSize;
    // Both are references. The caller's layout and limits must outlive the player, and Render
    // keeps them in scope across Play.
    const TLayout &FLayout;
    const TLimits &FLimits;
    QSize FOut;
    // Premultiplied ARGB, starting transparent. FloodFill and BlitRop write to it directly,
    // outside the painter.
    QImage FCanvas;
    QPainter FPainter;
    TDc FDc;
    // Stack of SAVEDC copies, bounded by MaxSaveDepth. RESTOREDC copies an entry back and pops it.
    std::vector<TDc> FSaved;
    // Object slots, where a monostate marks a free slot. Records name objects by their index here.
    std::vector<TObject> FObjects;
    // No free slot lies below this index. AddObject starts searching here, and DELETEOBJECT lowers
    // it.
    int FFreeHint = 0;
    // Device pixels per logical unit. They are negative when an extent is negative, which flips
    // that axis.
    double FScaleX = 1, FScaleY = 1;
    double FDefaultFontHeight = 16;
    // Only used to name the record in DrawShape's refusal.
    qint64 FRecord = 0; // the number of the record playing
};

// --- Mapping ----------------------------------------------------------------

void TPlayer::UpdateMapping()
{
    // The window the records set is drawn onto the whole picture. The
    // isotropic mode keeps the window's proportions.
    const QPointF ext = FDc.WindowExt;
    // For example, a window extent of (2000,-1500) on a 400 by 300 canvas gives scales 0.2 and
    // -0.2. A zero extent leaves a scale of 1.
    FScaleX = ext.x() != 0 ? FOut.width() / ext.x() : 1;
    FScaleY = ext.y() != 0 ? FOut.height() / ext.y() : 1;
    // For example, extent (1000,500) on 400 by 300 gives 0.4 and 0.6. Both become 0.4 with their
    // signs kept, so the window covers only the top 200 rows.
    if (FDc.MapMode == 7) { // MM_ISOTROPIC
        const double scale = qMin(std::fabs(FScaleX), std::fabs(FScaleY));
        FScaleX = std::copysign(scale, FScaleX);
        FScaleY = std::copysign(scale, FScaleY);
    }
    // Window extents scaled again and again can get absurdly small or large;
    // the scale stays finite and non-zero.
    FScaleX = std::copysign(qBound(1e-9, std::fabs(FScaleX), 65536.0), FScaleX);
    FScaleY = std::copysign(qBound(1e-9, std::fabs(FScaleY), 65536.0), FScaleY);
}

QPointF TPlayer::Map(double x, double y) const
{
    // For example, with origin (100,50) and scales 0.5 and -0.5, logical point (300,250) maps to
    // (100,-100).
    const double dx = (x - FDc.WindowOrg.x()) * FScaleX;
    const double dy = (y - FDc.WindowOrg.y()) * FScaleY;
    return QPointF(qBound(-kMaxDeviceCoordinate, dx, kMaxDeviceCoordinate),
                   qBound(-kMaxDeviceCoordinate, dy, kMaxDeviceCoordinate));
}

// --- Objects ------------------------------------------------------------------

int TPlayer::AddObject(TObject object)
{
    // Each new object takes the lowest free slot, as the writer counted.
    for (int i = FFreeHint; i < int(FObjects.size()); ++i) {
        // For example, with slots holding a pen, a free slot and a brush, and the hint at 0, a new
        // font lands in slot 1 and the hint becomes 2.
        if (std::holds_alternative<std::monostate>(FObjects[i])) {
            FObjects[i] = std::move(object);
            FFreeHint = i + 1;
            return i;
        }
    }
    // Reached only when no slot is free, so this cap limits the objects alive at once, not the
    // number ever made.
    if (int(FObjects.size()) >= kMaxObjects)
        Fail(QStringLiteral("more than %1 objects at once").arg(kMaxObjects));
    FObjects.push_back(std::move(object));
    FFreeHint = int(FObjects.size());
    return FFreeHint - 1;
}

QRegion TPlayer::DeviceRegion(const TRegionObj &region) const
{
    // Unions in pairs, so that a region of many bands costs n log n.
    std::vector<QRegion> parts;
    // Each logical rectangle becomes one device part before the merging.
    parts.reserve(region.Rects.size());
    // Each rectangle gets back its exclusive right and bottom (+1) before mapping. DeviceRect then
    // rounds it to whole pixels.
    for (const QRect &rect : region.Rects)
        parts.emplace_back(DeviceRect(MapRect(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1)));
    // A region with no rectangles gives an empty QRegion.
    if (parts.empty())
        return QRegion();
    // For example, with five parts: step 1 merges 0 with 1 and 2 with 3, step 2 merges 0 with 2,
    // and step 4 merges 0 with 4. The union ends up in parts[0].
    for (size_t step = 1; step < parts.size(); step *= 2) {
        for (size_t i = 0; i + step < parts.size(); i += 2 * step)
            parts[i] = parts[i].united(parts[i + step]);
    }
    return parts[0];
}

QBrush TPlayer::MakeBrush(const TBrushObj &brush) const
{
    // Builds the Qt brush a TBrushObj draws with. The style numbers follow the case labels.
    switch (brush.Style) {
    case 0: // BS_SOLID
        return QBrush(QColor::fromRgb(brush.Color));
    case 2: { // BS_HATCHED
        static const Qt::BrushStyle kHatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                  Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        // A hatch index past the table draws a solid brush in the brush's colour.
        return QBrush(QColor::fromRgb(brush.Color), brush.Hatch < 6 ? kHatches[brush.Hatch] : Qt::SolidPattern);
    }
    case 3: case 5: case 6: // BS_PATTERN, BS_DIBPATTERN, BS_DIBPATTERNPT
        // A pattern-style brush made by CREATEBRUSHINDIRECT has no image, so it paints its colour
        // instead.
        if (!brush.Pattern.isNull())
            return QBrush(brush.Pattern);
        return QBrush(QColor::fromRgb(brush.Color));
    // Style 1 and every unknown style paint nothing.
    default: // BS_NULL and the rest
        return Qt::NoBrush;
    }
}

QPen TPlayer::MakePen() const
{
    const TPenObj &pen = FDc.Pen;
    // The low four bits hold the line style, bits 8 to 11 the end cap and bits 12 to 15 the join.
    // Each field is decoded separately below.
    const int style = pen.Style & 0x0F;
    if (style == 5) // PS_NULL
        return Qt::NoPen;
    // Width example: a logical 0 maps to 0 and is raised to 1 pixel. The upper bound is four times
    // the longer canvas side.
    QPen result(QColor::fromRgb(pen.Color));
    // A pen is at least one device pixel wide, as on the screen it was drawn for.
    result.setWidthF(qBound(1.0, MapLength(pen.Width), 4.0 * qMax(FOut.width(), FOut.height())));
    switch (style) {
    case 1: result.setStyle(Qt::DashLine); break;
    case 2: result.setStyle(Qt::DotLine); break;
    case 3: result.setStyle(Qt::DashDotLine); break;
    case 4: result.setStyle(Qt::DashDotDotLine); break;
    default: result.setStyle(Qt::SolidLine); break;
    }
    // Unknown cap values fall back to round, the same as the default.
    switch (pen.Style & 0x0F00) {
    case 0x0100: result.setCapStyle(Qt::SquareCap); break;
    case 0x0200: result.setCapStyle(Qt::FlatCap); break;
    default: result.setCapStyle(Qt::RoundCap); break;
    }
    // Unknown join values fall back to round, the same as the default.
    switch (pen.Style & 0xF000) {
    case 0x1000: result.setJoinStyle(Qt::BevelJoin); break;
    case 0x2000: result.setJoinStyle(Qt::MiterJoin); break;
    default: result.setJoinStyle(Qt::RoundJoin); break;
    }
    return result;
}

// --- Drawing ------------------------------------------------------------------

void TPlayer::ApplyClip()
{
    // Pushes FDc.Clip to the painter. RESTOREDC and each clip record call this, because a changed
    // state does not reach the painter any other way.
    if (FDc.Clip)
        FPainter.setClipRegion(*FDc.Clip);
    else
        FPainter.setClipping(false);
}

// Sets the painter up for a shape in the current pen, brush and mix mode.
// Returns false when the mix mode draws nothing.
bool TPlayer::BeginShape(bool withPen, bool withBrush)
{
    // Mix-mode codes 1 to 16 follow the case labels. Code 13 and any unknown value keep plain
    // source-over.
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // Set for the two fixed-colour modes. It replaces the colour of the pen and brush instead of
    // choosing a raster operation.
    std::optional<QRgb> only; // R2_BLACK, R2_WHITE
    switch (FDc.Rop2) {
    case 1: only = qRgb(0, 0, 0); break;
    case 2: mode = QPainter::RasterOp_NotSourceAndNotDestination; break;
    case 3: mode = QPainter::RasterOp_NotSourceAndDestination; break;
    case 4: mode = QPainter::RasterOp_NotSource; break;
    case 5: mode = QPainter::RasterOp_SourceAndNotDestination; break;
    case 6: mode = QPainter::RasterOp_NotDestination; break;
    case 7: mode = QPainter::RasterOp_SourceXorDestination; break;
    case 8: mode = QPainter::RasterOp_NotSourceOrNotDestination; break;
    case 9: mode = QPainter::RasterOp_SourceAndDestination; break;
    case 10: mode = QPainter::RasterOp_NotSourceXorDestination; break;
    // With this mode nothing is drawn. DrawShape returns at once, and no painter state changes.
    case 11: return false; // R2_NOP
    case 12: mode = QPainter::RasterOp_NotSourceOrDestination; break;
    case 14: mode = QPainter::RasterOp_SourceOrNotDestination; break;
    case 15: mode = QPainter::RasterOp_SourceOrDestination; break;
    case 16: only = qRgb(255, 255, 255); break;
    default: break;
    }
    QPen pen = withPen ? MakePen() : QPen(Qt::NoPen);
    QBrush brush = withBrush ? MakeBrush(FDc.Brush) : QBrush(Qt::NoBrush);
    // A hatched or pattern brush becomes a plain solid brush in the fixed colour. The pen keeps
    // its width and style.
    if (only) {
        if (pen.style() != Qt::NoPen)
            pen.setColor(QColor::fromRgb(*only));
        if (brush.style() != Qt::NoBrush)
            brush = QBrush(QColor::fromRgb(*only));
    }
    // False when there is neither pen nor brush, for example a null pen on an open shape, so
    // callers skip the drawing.
    if (pen.style() == Qt::NoPen && brush.style() == Qt::NoBrush)
        return false;
    FPainter.setPen(pen);
    FPainter.setBrush(brush);
    FPainter.setCompositionMode(mode);
    // Anti-aliasing is on only for plain painting. The raster-operation modes draw with hard
    // edges.
    FPainter.setRenderHint(QPainter::Antialiasing, mode == QPainter::CompositionMode_SourceOver);
    // In opaque mode, Qt fills the gaps of hatched brushes and broken pen lines with the
    // background colour set next.
    FPainter.setBackgroundMode(FDc.BkMode == 2 ? Qt::OpaqueMode : Qt::TransparentMode);
    FPainter.setBackground(QColor::fromRgb(FDc.BkColor));
    return true;
}

void TPlayer::EndShape()
{
    // Resets only the composition mode. Pen and brush are left as they are, since every drawer
    // sets its own.
    FPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPlayer::DrawShape(const QPainterPath &path, bool closed)
{
    // Only closed shapes take the brush, so lines and arcs are stroked but never filled.
    if (!BeginShape(true, closed))
        return;
    // What the rasteriser's work grows with: the rows the edges cross, summed
    // (curves count by their control polygon), and for a pen the outline's
    // edges as well. Anti-aliased filling costs the square of the crossings
    // in a row, so a shape crossing itself thousands of times is drawn
    // without it; beyond any drawing's needs the file is refused.
    double crossings = 0, length = 0;
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        const QPointF point(element.x, element.y);
        // Every non-move element adds the rows it crosses, |dy|, and its straight length. Moves
        // only set the start point of the next edge.
        if (!element.isMoveTo()) {
            crossings += std::fabs(point.y() - last.y());
            length += std::hypot(point.x() - last.x(), point.y() - last.y());
        }
        last = point;
    }
    QPen pen = FPainter.pen();
    double work = FPainter.brush().style() != Qt::NoBrush ? crossings : 0;
    if (pen.style() != Qt::NoPen) {
        // For example, a filled and outlined shape whose edges cross 200 rows, with a 2-pixel pen
        // and 5 path elements, costs 200 + 400 + 10 = 610.
        work += 2 * crossings + path.elementCount() * pen.widthF();
        // A dash pattern too fine for the length is drawn solid.
        if (pen.style() != Qt::SolidLine && length / (8 * pen.widthF()) > 1e6) {
            pen.setStyle(Qt::SolidLine);
            FPainter.setPen(pen);
        }
    }
    // Refuses the whole file, not just this shape. The message names the record through FRecord.
    if (work > kMaxShapeCrossings)
        Fail(QStringLiteral("record %1 draws a shape too complex to draw").arg(FRecord));
    // For example, on a 500-row canvas, any shape with more than 64000 units of work is drawn
    // without smoothing.
    if (work / qMax(1, FOut.height()) > kMaxSmoothCrossingsPerRow)
        FPainter.setRenderHint(QPainter::Antialiasing, false);
    FPainter.drawPath(path);
    EndShape();
}

void TPlayer::Text(QPointF reference, const QByteArray &bytes, const std::vector<int> &dx, int options,
                   const QRectF *rect)
{
    const TFontObj &logFont = FDc.Font;
    // With bit 0 of the alignment set, the text starts at the current position, ignoring the
    // record's own point, and then moves that position on.
    const bool updateCp = FDc.TextAlign & 1; // TA_UPDATECP
    if (updateCp)
        reference = FDc.Position;
    const QString text = DecodeText(bytes, logFont.CharSet);

    // The em height on the device: a negative height is the em, a positive
    // one the whole cell, and 0 the default.
    QFont font;
    font.setFamilies(FontFamilies(logFont.Face, logFont.PitchAndFamily, logFont.CharSet));
    font.setStyleStrategy(QFont::PreferOutline);
    font.setHintingPreference(QFont::PreferNoHinting);
    // A weight of 0 is read as 400. Every weight is clamped to 1 to 1000 before it is given to
    // QFont.
    font.setWeight(QFont::Weight(qBound(1, logFont.Weight == 0 ? 400 : logFont.Weight, 1000)));
    font.setItalic(logFont.Italic);
    font.setUnderline(logFont.Underline);
    font.setStrikeOut(logFont.StrikeOut);
    font.setKerning(false);
    // For example, Height -20 with FScaleY of -0.5 gives a 10-pixel em. The result is capped at
    // four times the longer canvas side.
    double em = logFont.Height == 0 ? FDefaultFontHeight : std::fabs(logFont.Height * FScaleY);
    const double limit = 4.0 * qMax(FOut.width(), FOut.height());
    em = qMin(em, limit);
    // A positive height is a whole cell. The font's line height is measured at pixel size 100 and
    // used as a ratio. If that line height is 120, a 24-pixel cell asks for a 20-pixel em.
    if (logFont.Height > 0) {
        font.setPixelSize(100);
        const QFontMetricsF cell(font);
        if (cell.height() > 0)
            em = qMin(em * 100 / cell.height(), limit);
    }
    // The font gets a whole pixel size, and the fraction is kept in scale and applied through the
    // painter transform. An em of 10.4 gives size 10 and scale 1.04.
    const int pixelSize = qMax(1, qRound(em));
    font.setPixelSize(pixelSize);
    const double scale = em / pixelSize;
    const QFontMetricsF metrics(font);
    double stretch = 1;
    // The stretch compares the logical width, mapped to pixels, with the font's average character
    // width at the drawn size. It is clamped to 0.01 to 100.
    if (logFont.Width != 0 && metrics.averageCharWidth() > 0)
        stretch = qBound(0.01, std::fabs(logFont.Width * FScaleX) / (metrics.averageCharWidth() * scale), 100.0);

    // Where each character goes along the baseline, in device pixels before
    // the font's stretch.
    const bool perCharacter = !dx.empty() || FDc.CharExtra != 0 || FDc.BreakExtra != 0;
    std::vector<double> x;
    double width;
    // The dx array has one entry per byte of the record. It is used directly only for single-byte
    // character sets; other sets fall to the metrics branch below.
    if (!dx.empty() && !IsMultiByteCharset(logFont.CharSet)) {
        x.resize(text.size());
        double at = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            x[i] = at;
            // Each logical advance is divided by scale and stretch, because the painter transform
            // multiplies them back. Missing entries add nothing.
            at += (i < qsizetype(dx.size()) ? dx[i] : 0) * std::fabs(FScaleX) / (scale * stretch);
        }
        width = at;
    } else if (perCharacter) {
        x.resize(text.size());
        const double extra = FDc.CharExtra * std::fabs(FScaleX) / (scale * stretch);
        // For example, BreakExtra 30 over BreakCount 3, with all factors 1, gives each space 10
        // more pixels. A BreakCount of 0 adds nothing.
        const double breakExtra = FDc.BreakCount > 0
                                      ? FDc.BreakExtra * std::fabs(FScaleX) / (scale * stretch) / FDc.BreakCount
                                      : 0;
        double at = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            x[i] = at;
            at += metrics.horizontalAdvance(text.at(i)) + extra + (text.at(i) == QLatin1Char(' ') ? breakExtra : 0);
        }
        width = at;
    } else {
        width = metrics.horizontalAdvance(text);
    }

    // Horizontal value 2 puts the reference point at the right end and 6 at the centre. Vertical 0
    // puts it at the top, 8 at the bottom, and any other value on the baseline.
    const int horizontal = FDc.TextAlign & 6, vertical = FDc.TextAlign & 24;
    const double left = horizontal == 2 ? -width : horizontal == 6 ? -width / 2 : 0;
    const double baseline = vertical == 0 ? metrics.ascent() : vertical == 8 ? -metrics.descent() : 0;

    if (updateCp) {
        // The drawn width is turned back into logical units. Only left-aligned (forward) and
        // right-aligned (backward) text move the current position; centred text leaves it.
        const double advance = width * scale * stretch / (FScaleX != 0 ? std::fabs(FScaleX) : 1);
        if (horizontal == 0)
            FDc.Position.rx() += advance;
        else if (horizontal == 2)
            FDc.Position.rx() -= advance;
    }

    // Saved so that the transform, clip and font set here do not leak into later records.
    FPainter.save();
    FPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    FPainter.setRenderHint(QPainter::Antialiasing, true);
    FPainter.setRenderHint(QPainter::TextAntialiasing, true);
    if (rect) {
        // The rectangle's corners are truncated to integers and mapped like a shape's box.
        const QRectF box = MapRect(int(rect->left()), int(rect->top()), int(rect->right()), int(rect->bottom()));
        if (options & 0x0002) // ETO_OPAQUE
            FPainter.fillRect(box, QColor::fromRgb(FDc.BkColor));
        if (options & 0x0004) // ETO_CLIPPED
            FPainter.setClipRect(box, FDc.Clip ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    // Below half a pixel nothing is drawn, though an opaque rectangle above is still filled.
    if (em >= 0.5 && !text.isEmpty()) {
        QTransform transform;
        const QPointF origin = Map(reference.x(), reference.y());
        transform.translate(origin.x(), origin.y());
        // The angle is negated because device y points down, while escapement turns
        // counter-clockwise.
        transform.rotate(-logFont.Escapement / 10.0);
        transform.scale(scale * stretch, scale);
        FPainter.setTransform(transform);
        // The background box is skipped when ETO_OPAQUE has already filled the text rectangle.
        if (FDc.BkMode == 2 && !(rect && (options & 0x0002)))
            FPainter.fillRect(QRectF(left, baseline - metrics.ascent(), width, metrics.ascent() + metrics.descent()),
                              QColor::fromRgb(FDc.BkColor));
        FPainter.setFont(font);
        FPainter.setPen(QColor::fromRgb(FDc.TextColor));
        // Without per-character positions the whole string is drawn in one call, with the font's
        // own advances.
        if (x.empty()) {
            FPainter.drawText(QPointF(left, baseline), text);
        } else {
            for (qsizetype i = 0; i < text.size(); ++i)
                FPainter.drawText(QPointF(left + x[i], baseline), QString(text.at(i)));
        }
    }
    FPainter.restore();
}

void TPlayer::Blit(quint32 rop, const QImage *image, QRect sourceRect, bool bottomUpSource, int x, int y, int width,
                   int height)
{
    // The 8-bit operation code is the third byte of the 32-bit raster operation, so 0x00CC0020
    // gives 0xCC.
    const quint8 code = quint8(rop >> 16);
    QRectF target;
    bool mirrorX, mirrorY;
    if (!BlitGeometry(image, sourceRect, bottomUpSource, x, y, width, height, target, mirrorX, mirrorY))
        return;

    // The copied part is mirrored when the mapping flips, then drawn into the normalised target
    // rectangle.
    if (image && code == 0xCC) { // SRCCOPY: drawn smooth, as a picture
        QImage part = image->copy(sourceRect);
        if (mirrorX || mirrorY)
            part = part.mirrored(mirrorX, mirrorY);
        FPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        FPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        DrawImageInBands(FPainter, target, part);
        return;
    }
    if (!image && (code == 0xF0 || code == 0x00 || code == 0xFF)) { // PATCOPY, BLACKNESS, WHITENESS
        FPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        FPainter.setRenderHint(QPainter::Antialiasing, false);
        // Of the three codes, 0xF0 paints the current brush, 0xFF white and 0x00 black.
        const QBrush brush = code == 0xF0 ? MakeBrush(FDc.Brush) : QBrush(code ? Qt::white : Qt::black);
        FPainter.setBackgroundMode(FDc.BkMode == 2 ? Qt::OpaqueMode : Qt::TransparentMode);
        FPainter.setBackground(QColor::fromRgb(FDc.BkColor));
        FPainter.fillRect(DeviceRect(target), brush);
        return;
    }
    // Operations with the pattern take the brush's colour.
    const quint32 pattern = FDc.Brush.Color & 0xFFFFFFu;
    BlitRop(FCanvas, FDc.Clip ? &*FDc.Clip : nullptr, DeviceRect(target), image, sourceRect, mirrorX, mirrorY,
            pattern, code);
}

bool TPlayer::BlitGeometry(const QImage *image, QRect &sourceRect, bool bottomUpSource, int x, int y, int width,
                           int height, QRectF &target, bool &mirrorX, bool &mirrorY) const
{
    // For example, a source of width -20 at left 50 becomes left 30, width 20.
    if (image) {
        // Source rectangles count rows from the bottom in bottom-up bitmaps.
        if (sourceRect.width() < 0)
            sourceRect = QRect(sourceRect.left() + sourceRect.width(), sourceRect.top(), -sourceRect.width(),
                               sourceRect.height());
        // For example, in a 100-row image, a source at top 10 with height 20 moves to top 70.
        if (bottomUpSource)
            sourceRect.moveTop(image->height() - sourceRect.top() - sourceRect.height());
        // The source is clipped to the image. A rectangle wholly outside it draws nothing.
        sourceRect = sourceRect.intersected(image->rect());
        if (sourceRect.isEmpty())
            return false;
    }
    const QPointF a = Map(x, y), b = Map(double(x) + width, double(y) + height);
    // A mirror flag is set when the mapped second corner lies left of, or above, the first, for
    // example under a negative scale.
    mirrorX = b.x() < a.x();
    mirrorY = b.y() < a.y();
    target = QRectF(a, b).normalized();
    return !target.isEmpty();
}

void TPlayer::PlayPendingMask()
{
    if (!FPendingMask)
        return;
    // The mask is taken out and the slot emptied before the Blit runs.
    const TPendingMask mask = std::move(*FPendingMask);
    FPendingMask.reset();
    Blit(mask.Rop, &mask.Image, mask.SourceRect, mask.BottomUp, mask.X, mask.Y, mask.Width, mask.Height);
}

void TPlayer::DrawSeeThrough(const TPendingMask &mask, const QImage &colours, QRect sourceRect, bool bottomUp)
{
    // The target comes from the colours. The mask is mapped over the same logical rectangle only
    // to check its source rectangle.
    QRectF target;
    bool mirrorX, mirrorY;
    if (!BlitGeometry(&colours, sourceRect, bottomUp, mask.X, mask.Y, mask.Width, mask.Height, target, mirrorX,
                      mirrorY))
        return;
    QRect maskRect = mask.SourceRect;
    QRectF maskTarget;
    bool maskMirrorX, maskMirrorY;
    if (!BlitGeometry(&mask.Image, maskRect, mask.BottomUp, mask.X, mask.Y, mask.Width, mask.Height, maskTarget,
                      maskMirrorX, maskMirrorY))
        return;
    // The mask is read at the colours' resolution, nearest sample, when the
    // two differ in size.
    QImage coverage = ConvertedInStrips(mask.Image.copy(maskRect), QImage::Format_RGB32);
    // Nearest sampling keeps each mask pixel's grey as it was, without blending grey values.
    if (coverage.size() != sourceRect.size())
        coverage = NearestScaled(coverage, sourceRect.size());
    const QImage source = ConvertedInStrips(colours.copy(sourceRect), QImage::Format_RGB32);
    QImage part(source.size(), QImage::Format_ARGB32_Premultiplied);
    // A null image here means an allocation failed, and the file is refused.
    if (part.isNull() || coverage.isNull() || source.isNull())
        Fail(QStringLiteral("no memory for a %1 x %2 bitmap").arg(source.width()).arg(source.height()));
    // For example, colour (200,100,50) under mask grey 128 gets alpha 128. It is then
    // premultiplied to about (100,50,25).
    for (int row = 0; row < part.height(); ++row) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(row));
        const auto *grey = reinterpret_cast<const QRgb *>(coverage.constScanLine(row));
        auto *out = reinterpret_cast<QRgb *>(part.scanLine(row));
        for (int col = 0; col < part.width(); ++col)
            out[col] = qPremultiply(qRgba(qRed(in[col]), qGreen(in[col]), qBlue(in[col]), qGray(grey[col])));
    }
    if (mirrorX || mirrorY)
        part = part.mirrored(mirrorX, mirrorY);
    FPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    FPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    DrawImageInBands(FPainter, target, part);
}

void TPlayer::FloodFill(int x, int y, QRgb color, bool surface)
{
    // The start pixel is the floor of the mapped point.
    const QPointF at = Map(x, y);
    const QPoint start(int(std::floor(at.x())), int(std::floor(at.y())));
    const QRect bounds = FCanvas.rect();
    // A start outside the canvas or the clip paints nothing.
    if (!bounds.contains(start) || (FDc.Clip && !FDc.Clip->contains(start)))
        return;
    // Pixels outside the clip region are borders.
    std::vector<bool> blocked;
    if (FDc.Clip) {
        // Built only when a clip is set: every pixel starts blocked, and the clip's rectangles are
        // then opened up.
        blocked.assign(size_t(bounds.width()) * bounds.height(), true);
        for (const QRect &rect : FDc.Clip->intersected(bounds)) {
            for (int py = rect.top(); py <= rect.bottom(); ++py)
                std::fill_n(blocked.begin() + qsizetype(py) * bounds.width() + rect.left(), rect.width(), false);
        }
    }
    // Fills with the current brush's colour, fully opaque. Hatches and patterns are ignored.
    const QRgb fill = 0xFF000000u | (FDc.Brush.Color & 0xFFFFFFu);
    // Pixels as colours: nothing drawn counts as white paper.
    auto colourAt = [&](int px, int py) {
        // Transparent pixels, never drawn on, count as white. Any other pixel is un-premultiplied
        // before it is compared.
        const QRgb d = reinterpret_cast<const QRgb *>(FCanvas.constScanLine(py))[px];
        return qAlpha(d) == 0 ? 0xFFFFFFu : qUnpremultiply(d) & 0xFFFFFFu;
    };
    // In surface mode, pixels equal to this colour are filled. In border mode, pixels are filled
    // until this colour is met.
    const quint32 key = color & 0xFFFFFFu;
    // Marks painted pixels, so the fill ends even when the fill colour still matches the test.
    std::vector<bool> done(size_t(bounds.width()) * bounds.height());
    auto fillable = [&](int px, int py) {
        const size_t index = size_t(py) * bounds.width() + px;
        if (done[index] || (!blocked.empty() && blocked[index]))
            return false;
        const quint32 c = colourAt(px, py);
        return surface ? c == key : c != key;
    };
    // Scanline fill. Each seed grows left and right to its full run, the run is painted, and then
    // the rows above and below are searched for new seeds.
    std::vector<QPoint> stack{start};
    while (!stack.empty()) {
        const QPoint seed = stack.back();
        stack.pop_back();
        if (!fillable(seed.x(), seed.y()))
            continue;
        int l = seed.x(), r = seed.x();
        while (l > 0 && fillable(l - 1, seed.y()))
            --l;
        while (r + 1 < bounds.width() && fillable(r + 1, seed.y()))
            ++r;
        auto *line = reinterpret_cast<QRgb *>(FCanvas.scanLine(seed.y()));
        for (int px = l; px <= r; ++px) {
            line[px] = fill;
            done[size_t(seed.y()) * bounds.width() + px] = true;
        }
        for (const int ny : {seed.y() - 1, seed.y() + 1}) {
            if (ny < 0 || ny >= bounds.height())
                continue;
            for (int px = l; px <= r; ++px) {
                // One seed is pushed per run of fillable pixels, at its left end, which keeps the
                // stack small.
                if (fillable(px, ny) && (px == l || !fillable(px - 1, ny)))
                    stack.emplace_back(px, ny);
            }
        }
    }
}

// --- Records ------------------------------------------------------------------

void TPlayer::ReadPolygon(TParams &p, QPolygonF &polygon)
{
    // The count is signed, and a negative one is treated as a short record.
    const int count = p.S16();
    if (count < 0)
        throw TShortRecord();
    // All points are checked before the polygon is sized. Each point is an x word followed by a y
    // word, unlike the single-point records.
    const uchar *points = p.Bytes(qint64(count) * 4);
    polygon.resize(count);
    for (int i = 0; i < count; ++i)
        polygon[i] = Map(qint16(U16(points + 4 * i)), qint16(U16(points + 4 * i + 2)));
}

void TPlayer::CreateRegion(TParams &p)
{
    TRegionObj region;
    // These four header fields are skipped unread.
    p.Skip(2 + 2 + 4 + 2); // nextInChain, ObjectType, ObjectCount, RegionSize
    const int scans = p.S16();
    p.Skip(2); // maxScan
    const int left = p.S16(), top = p.S16(), right = p.S16(), bottom = p.S16();
    // Checked after the bounding box is read, so a negative count still fails as a short record.
    if (scans < 0)
        throw TShortRecord();
    for (int i = 0; i < scans; ++i) {
        const int coordinates = p.U16();
        const int scanTop = p.S16(), scanBottom = p.S16();
        // Coordinates come in left/right pairs. An odd count leaves one word, which is skipped
        // after the loop.
        for (int k = 0; k + 1 < coordinates; k += 2) {
            const int l = p.S16(), r = p.S16();
            // Empty spans and empty scans add nothing. Right and bottom become inclusive for the
            // QRect.
            if (r > l && scanBottom > scanTop)
                region.Rects.append(QRect(QPoint(l, scanTop), QPoint(r - 1, scanBottom - 1)));
        }
        if (coordinates % 2)
            p.Skip(2);
        p.Skip(2); // Count2
    }
    // With no scans, the bounding box alone forms the region, when it is not empty.
    if (scans == 0 && right > left && bottom > top)
        region.Rects.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    AddObject(std::move(region));
}

void TPlayer::PlayArc(quint16 function, TParams &p)
{
    // The parameters are stored back to front: end point, start point, then the box from bottom to
    // left.
    const int yEnd = p.S16(), xEnd = p.S16(), yStart = p.S16(), xStart = p.S16();
    const int bottom = p.S16(), right = p.S16(), top = p.S16(), left = p.S16();
    const QRectF box = MapRect(left, top, right, bottom);
    // An empty box draws nothing.
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const QPointF centre = box.center();
    const double rx = box.width() / 2, ry = box.height() / 2;
    // Radials through the start and end points, as angles on the ellipse's
    // own parameter, counter-clockwise with y up.
    auto angleOf = [&](QPointF point) {
        const QPointF d = point - centre;
        // Dividing by the radii gives the ellipse's parametric angle, which QPainterPath's arc
        // functions take. The y is negated because device y points down.
        return qRadiansToDegrees(std::atan2(-d.y() / ry, d.x() / rx));
    };
    const double start = angleOf(Map(xStart, yStart));
    const double end = angleOf(Map(xEnd, yEnd));
    double sweep = end - start;
    // Arcs go counter-clockwise in logical space; a mirrored mapping turns
    // that round on the device.
    const bool mirrored = (FScaleX < 0) != (FScaleY < 0);
    // For example, start 90 and end 0 give a sweep of -90, which becomes 270 counter-clockwise.
    // Equal start and end give a full ellipse.
    if (!mirrored) {
        while (sweep <= 0)
            sweep += 360;
    } else {
        while (sweep >= 0)
            sweep -= 360;
    }
    QPainterPath path;
    if (function == META_PIE) {
        path.moveTo(centre);
        path.arcTo(box, start, sweep);
        path.closeSubpath();
    } else {
        // Arc and chord start on the ellipse. Only chord closes back with a straight line.
        path.arcMoveTo(box, start);
        path.arcTo(box, start, sweep);
        if (function == META_CHORD)
            path.closeSubpath();
    }
    // Pie and chord are closed and filled. The arc is only stroked.
    DrawShape(path, function != META_ARC);
}

QImage TPlayer::ReadBitmap(const TParams &p, bool palColors, qint64 maxPixels) const
{
    QString error;
    // Everything left in the record is handed to the decoder, together with the state's palette.
    QImage image = DecodeDib(p.Here(), p.Left(), palColors, FDc.Palette.Colors, maxPixels, &error);
    if (image.isNull())
        Fail(error);
    return image;
}

void TPlayer::PlayBitmap(quint16 function, TParams &p)
{
    const quint32 rop = p.U32();
    int srcHeight, srcWidth, ySrc, xSrc, destHeight, destWidth, yDest, xDest;
    // For example, DIBBITBLT is 0x0940, so without a bitmap its parameters are 9 words, 18 bytes.
    // Any other size means a bitmap follows. STRETCHDIB always carries one.
    bool palColors = false;
    // The blits without a bitmap are exactly (function >> 8) words of
    // parameters long.
    const bool withBitmap = function == META_STRETCHDIB || p.Size() != (function >> 8) * 2;
    if (function == META_STRETCHDIB) {
        palColors = p.U16() == 1; // DIB_PAL_COLORS
        srcHeight = p.S16(); srcWidth = p.S16(); ySrc = p.S16(); xSrc = p.S16();
        destHeight = p.S16(); destWidth = p.S16(); yDest = p.S16(); xDest = p.S16();
    } else if (function == META_DIBSTRETCHBLT) {
        srcHeight = p.S16(); srcWidth = p.S16(); ySrc = p.S16(); xSrc = p.S16();
        // The form without a bitmap carries one extra word before the destination.
        if (!withBitmap)
            p.Skip(2);
        destHeight = p.S16(); destWidth = p.S16(); yDest = p.S16(); xDest = p.S16();
    } else { // META_DIBBITBLT
        ySrc = p.S16(); xSrc = p.S16();
        if (!withBitmap)
            p.Skip(2);
        destHeight = p.S16(); destWidth = p.S16(); yDest = p.S16(); xDest = p.S16();
        // BITBLT copies at one-to-one, so the source size is the destination size.
        srcHeight = destHeight;
        srcWidth = destWidth;
    }
    // With no bitmap the record is a pattern blit. Any waiting mask plays first.
    if (!withBitmap || p.Left() == 0) {
        PlayPendingMask();
        Blit(rop, nullptr, QRect(), false, xDest, yDest, destWidth, destHeight);
        return;
    }
    // Below, bottomUp holds only for STRETCHDIB, when the bitmap's first 32-bit field is not 12
    // and its signed height at byte 8 is positive.
    QImage image = ReadBitmap(p, palColors, kMaxBitmapPixels);
    // StretchDIBits counts source rows from the bottom of a bottom-up bitmap.
    const bool bottomUp = function == META_STRETCHDIB && qint32(U32(p.Here() + 8)) > 0 && U32(p.Here()) != 12;
    const QRect sourceRect(xSrc, ySrc, srcWidth, srcHeight);
    // A waiting mask pairs only with a SRCAND STRETCHDIB over exactly the same logical
    // destination.
    if (function == META_STRETCHDIB && FPendingMask && rop == kSrcAnd && FPendingMask->X == xDest
        && FPendingMask->Y == yDest && FPendingMask->Width == destWidth && FPendingMask->Height == destHeight) {
        const TPendingMask mask = std::move(*FPendingMask);
        FPendingMask.reset();
        DrawSeeThrough(mask, image, sourceRect, bottomUp);
        return;
    }
    // Any other bitmap record plays the waiting mask first, unpaired.
    PlayPendingMask();
    // A new SRCPAINT STRETCHDIB waits for the colours that may follow it.
    if (function == META_STRETCHDIB && rop == kSrcPaint) {
        FPendingMask = TPendingMask{rop, std::move(image), sourceRect, bottomUp, xDest, yDest, destWidth, destHeight};
        return;
    }
    Blit(rop, &image, sourceRect, bottomUp, xDest, yDest, destWidth, destHeight);
}

// Reads each record's parameters and updates the state or draws. A record too short for what it
// reads throws TShortRecord out of the reader.
void TPlayer::PlayRecord(quint16 function, TParams &p)
{
    // A mask waiting for its colours plays as it stands before any other
    // record (PlayBitmap looks at the bitmap records itself).
    if (function != META_STRETCHDIB && function != META_DIBSTRETCHBLT && function != META_DIBBITBLT)
        PlayPendingMask();
    switch (function) {
    // State
    case META_SETBKMODE: FDc.BkMode = p.U16(); break;
    // Remapped at once, because changing to or from isotropic alters the scales.
    case META_SETMAPMODE:
        FDc.MapMode = p.U16();
        UpdateMapping();
        break;
    case META_SETROP2: FDc.Rop2 = p.U16(); break;
    case META_SETPOLYFILLMODE: FDc.PolyFillMode = p.U16(); break;
    case META_SETTEXTCHAREXTRA: FDc.CharExtra = p.S16(); break;
    case META_SETTEXTJUSTIFICATION:
        FDc.BreakCount = p.U16();
        FDc.BreakExtra = p.S16();
        break;
    case META_SETBKCOLOR: FDc.BkColor = ColorRefToRgb(p.U32(), FDc.Palette.Colors); break;
    case META_SETTEXTCOLOR: FDc.TextColor = ColorRefToRgb(p.U32(), FDc.Palette.Colors); break;
    case META_SETTEXTALIGN: FDc.TextAlign = p.U16(); break;
    // These records are read and ignored. The output's frame stands in for the viewport.
    case META_SETSTRETCHBLTMODE: // pictures are always stretched smooth
    case META_SETRELABS:
    case META_SETMAPPERFLAGS:
    case META_SETLAYOUT:
    case META_ESCAPE:
    case META_REALIZEPALETTE:
    case META_SETVIEWPORTORG: // the picture's frame is the viewport
    case META_SETVIEWPORTEXT:
    case META_OFFSETVIEWPORTORG:
    case META_SCALEVIEWPORTEXT:
        break;

    case META_SETWINDOWORG: {
        const int y = p.S16(), x = p.S16();
        FDc.WindowOrg = QPointF(x, y);
        break;
    }
    case META_SETWINDOWEXT: {
        const int y = p.S16(), x = p.S16();
        // A zero extent is ignored and the previous one kept, so the scales never divide by zero.
        if (x != 0 && y != 0) {
            FDc.WindowExt = QPointF(x, y);
            UpdateMapping();
        }
        break;
    }
    case META_OFFSETWINDOWORG: {
        const int y = p.S16(), x = p.S16();
        FDc.WindowOrg += QPointF(x, y);
        break;
    }
    case META_SCALEWINDOWEXT: {
        const int yDenom = p.S16(), yNum = p.S16(), xDenom = p.S16(), xNum = p.S16();
        if (xDenom != 0 && yDenom != 0 && xNum != 0 && yNum != 0) {
            // For example, extent (1000,800) scaled by 1/2 in x and 3/4 in y becomes (500,600).
            // The arithmetic is in doubles.
            const QPointF ext(FDc.WindowExt.x() * xNum / xDenom, FDc.WindowExt.y() * yNum / yDenom);
            if (ext.x() != 0 && ext.y() != 0) {
                FDc.WindowExt = ext;
                UpdateMapping();
            }
        }
        break;
    }

    case META_SAVEDC:
        // The limit is checked before the push, so the stack never holds more than MaxSaveDepth
        // copies.
        if (int(FSaved.size()) >= FLimits.MaxSaveDepth)
            Fail(QStringLiteral("more than %1 nested META_SAVEDC records").arg(FLimits.MaxSaveDepth));
        FSaved.push_back(FDc);
        break;
    case META_RESTOREDC: {
        const int which = p.S16();
        const int depth = int(FSaved.size());
        // For example, with three saved states, -1 restores the newest (index 2) and pops it,
        // while 1 restores the oldest and empties the stack.
        const int index = which < 0 ? depth + which : which - 1;
        if (which == 0 || index < 0 || index >= depth)
            break; // nothing saved there: the record is ignored
        FDc = FSaved[index];
        FSaved.resize(index);
        // The restored copy may have another window and clip, so the scales and the painter's clip
        // are rebuilt.
        UpdateMapping();
        ApplyClip();
        break;
    }

    // Objects
    case META_CREATEPENINDIRECT: {
        TPenObj pen;
        pen.Style = p.U16();
        pen.Width = p.S16();
        // The skipped word follows the width.
        p.Skip(2);
        pen.Color = ColorRefToRgb(p.U32(), FDc.Palette.Colors);
        AddObject(pen);
        break;
    }
    case META_CREATEBRUSHINDIRECT: {
        TBrushObj brush;
        brush.Style = p.U16();
        brush.Color = ColorRefToRgb(p.U32(), FDc.Palette.Colors);
        brush.Hatch = p.U16();
        AddObject(brush);
        break;
    }
    case META_DIBCREATEPATTERNBRUSH: {
        TBrushObj brush;
        // Drawn as a pattern brush whatever style the record gives.
        brush.Style = 5;
        p.U16(); // style
        const bool palColors = p.U16() == 1;
        brush.Pattern = ReadBitmap(p, palColors, kMaxPatternPixels);
        AddObject(brush);
        break;
    }
    case META_CREATEPATTERNBRUSH: {
        // An old device-dependent pattern: shown as a mid-grey brush.
        TBrushObj brush;
        // The record's contents are not read at all.
        brush.Color = qRgb(128, 128, 128);
        AddObject(brush);
        break;
    }
    case META_CREATEFONTINDIRECT: {
        TFontObj font;
        font.Height = p.S16();
        font.Width = p.S16();
        font.Escapement = p.S16();
        p.S16(); // orientation
        font.Weight = p.S16();
        // Italic, underline, strike-out and character set are the first four bytes, and the pitch
        // and family the eighth. Bytes 4 to 6 are unused.
        const uchar *b = p.Bytes(8);
        font.Italic = b[0];
        font.Underline = b[1];
        font.StrikeOut = b[2];
        font.CharSet = b[3];
        font.PitchAndFamily = b[7];
        // The face name uses up to 32 bytes, stops at the first NUL, and is read as Latin-1.
        const qsizetype nameBytes = qMin<qsizetype>(32, p.Left());
        const auto *name = reinterpret_cast<const char *>(p.Bytes(nameBytes));
        font.Face = QString::fromLatin1(name, qstrnlen(name, nameBytes));
        AddObject(font);
        break;
    }
    case META_CREATEPALETTE: {
        TPaletteObj palette;
        p.U16(); // start
        // Each entry is red, green and blue, followed by a flags byte that is ignored.
        const int count = p.U16();
        const uchar *entries = p.Bytes(qint64(count) * 4);
        palette.Colors.resize(count);
        for (int i = 0; i < count; ++i)
            palette.Colors[i] = qRgb(entries[4 * i], entries[4 * i + 1], entries[4 * i + 2]);
        AddObject(palette);
        break;
    }
    case META_SETPALENTRIES: {
        const int start = p.U16(), count = p.U16();
        const uchar *entries = p.Bytes(qint64(count) * 4);
        // Entries past the end of the state's palette are dropped.
        for (int i = 0; i < count && start + i < FDc.Palette.Colors.size(); ++i)
            FDc.Palette.Colors[start + i] = qRgb(entries[4 * i], entries[4 * i + 1], entries[4 * i + 2]);
        break;
    }
    case META_RESIZEPALETTE:
        // Shrinking drops entries. Colour refs past the new end then fall back to black in
        // ColorRefToRgb.
        FDc.Palette.Colors.resize(p.U16());
        break;
    case META_CREATEREGION:
        CreateRegion(p);
        break;
    case META_SELECTOBJECT: {
        // Objects are copied into the state: deleting one later, or a new
        // object in its slot, leaves what was selected as it was.
        const TObject *object = ObjectAt(p.U16());
        // An index past the table, or one naming a deleted slot, selects nothing.
        if (!object)
            break;
        if (const auto *pen = std::get_if<TPenObj>(object))
            FDc.Pen = *pen;
        else if (const auto *brush = std::get_if<TBrushObj>(object))
            FDc.Brush = *brush;
        else if (const auto *font = std::get_if<TFontObj>(object))
            FDc.Font = *font;
        else if (const auto *palette = std::get_if<TPaletteObj>(object))
            FDc.Palette = *palette;
        else if (const auto *region = std::get_if<TRegionObj>(object)) {
            // Selecting a region replaces the clip with the region mapped to device pixels.
            FDc.Clip = DeviceRegion(*region);
            ApplyClip();
        }
        break;
    }
    case META_SELECTPALETTE:
        if (const TObject *object = ObjectAt(p.U16())) {
            if (const auto *palette = std::get_if<TPaletteObj>(object))
                FDc.Palette = *palette;
        }
        break;
    case META_DELETEOBJECT: {
        const int index = p.U16();
        // An index past the table is ignored. Copies already selected into the state are not
        // affected.
        if (index < int(FObjects.size())) {
            FObjects[index] = std::monostate();
            FFreeHint = qMin(FFreeHint, index);
        }
        break;
    }

    // Clipping
    case META_SELECTCLIPREGION: {
        // An index that names no region removes the clip.
        const TObject *object = ObjectAt(p.U16());
        if (const auto *region = object ? std::get_if<TRegionObj>(object) : nullptr)
            FDc.Clip = DeviceRegion(*region);
        else
            FDc.Clip.reset();
        ApplyClip();
        break;
    }
    case META_INTERSECTCLIPRECT:
    case META_EXCLUDECLIPRECT: {
        const int bottom = p.S16(), right = p.S16(), top = p.S16(), left = p.S16();
        const QRegion rect(DeviceRect(MapRect(left, top, right, bottom)));
        // With no clip, the whole canvas stands for the current clip.
        const QRegion current = FDc.Clip ? *FDc.Clip : QRegion(FCanvas.rect());
        FDc.Clip = function == META_INTERSECTCLIPRECT ? current.intersected(rect) : current.subtracted(rect);
        ApplyClip();
        break;
    }
    case META_OFFSETCLIPRGN: {
        const int y = p.S16(), x = p.S16();
        if (FDc.Clip) {
            // The offset is mapped by scale alone and rounded, since the clip is held in device
            // pixels.
            FDc.Clip->translate(qRound(x * FScaleX), qRound(y * FScaleY));
            ApplyClip();
        }
        break;
    }

    // Lines and shapes
    case META_MOVETO: {
        const int y = p.S16(), x = p.S16();
        // Only moves the current position; nothing is drawn.
        FDc.Position = QPointF(x, y);
        break;
    }
    case META_LINETO: {
        const int y = p.S16(), x = p.S16();
        // Draws from the old position and then moves it, as an open shape that is never filled.
        QPainterPath path(Map(FDc.Position.x(), FDc.Position.y()));
        path.lineTo(Map(x, y));
        FDc.Position = QPointF(x, y);
        DrawShape(path, false);
        break;
    }
    case META_POLYLINE:
    case META_POLYGON: {
        QPolygonF polygon;
        ReadPolygon(p, polygon);
        // Fewer than two points draw nothing.
        if (polygon.size() < 2)
            break;
        QPainterPath path;
        // Fill mode 2 fills by winding, and any other value uses odd-even.
        path.setFillRule(FDc.PolyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
        path.addPolygon(polygon);
        if (function == META_POLYGON)
            path.closeSubpath();
        DrawShape(path, function == META_POLYGON);
        break;
    }
    case META_POLYPOLYGON: {
        const int polygons = p.U16();
        // All the counts are read first, and their sum sizes the point block. Both are checked by
        // Bytes before any point is used.
        const uchar *counts = p.Bytes(qint64(polygons) * 2);
        qint64 total = 0;
        for (int i = 0; i < polygons; ++i)
            total += U16(counts + 2 * i);
        const uchar *points = p.Bytes(total * 4);
        QPainterPath path;
        path.setFillRule(FDc.PolyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
        qint64 at = 0;
        for (int i = 0; i < polygons; ++i) {
            const int count = U16(counts + 2 * i);
            QPolygonF polygon(count);
            for (int k = 0; k < count; ++k, ++at)
                polygon[k] = Map(qint16(U16(points + 4 * at)), qint16(U16(points + 4 * at + 2)));
            // A polygon with fewer than two points is skipped, though its points were still
            // consumed.
            if (count >= 2) {
                path.addPolygon(polygon);
                path.closeSubpath();
            }
        }
        DrawShape(path, true);
        break;
    }
    case META_RECTANGLE:
    case META_ELLIPSE: {
        const int bottom = p.S16(), right = p.S16(), top = p.S16(), left = p.S16();
        QPainterPath path;
        if (function == META_RECTANGLE)
            path.addRect(MapRect(left, top, right, bottom));
        else
            path.addEllipse(MapRect(left, top, right, bottom));
        DrawShape(path, true);
        break;
    }
    case META_ROUNDRECT: {
        const int height = p.S16(), width = p.S16();
        const int bottom = p.S16(), right = p.S16(), top = p.S16(), left = p.S16();
        QPainterPath path;
        // The corner ellipse's width and height are halved into radii.
        path.addRoundedRect(MapRect(left, top, right, bottom), std::fabs(width * FScaleX) / 2,
                            std::fabs(height * FScaleY) / 2);
        DrawShape(path, true);
        break;
    }
    case META_ARC:
    case META_PIE:
    case META_CHORD:
        PlayArc(function, p);
        break;
    case META_SETPIXEL: {
        const QRgb color = ColorRefToRgb(p.U32(), FDc.Palette.Colors);
        const int y = p.S16(), x = p.S16();
        // A pixel covers one mapped logical unit, at least one device pixel each way.
        const QPointF at = Map(x, y);
        FPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        FPainter.fillRect(QRectF(std::floor(at.x()), std::floor(at.y()), qMax(1.0, std::fabs(FScaleX)),
                                 qMax(1.0, std::fabs(FScaleY))),
                          QColor::fromRgb(color));
        break;
    }
    case META_FLOODFILL:
    case META_EXTFLOODFILL: {
        // EXTFLOODFILL reads its mode first. FLOODFILL has no mode and always fills to a border.
        const bool surface = function == META_EXTFLOODFILL && p.U16() == 1; // FLOODFILLSURFACE
        const QRgb color = ColorRefToRgb(p.U32(), FDc.Palette.Colors);
        const int y = p.S16(), x = p.S16();
        FloodFill(x, y, color, surface);
        break;
    }

    // Regions
    case META_FILLREGION:
    case META_PAINTREGION:
    case META_FRAMEREGION:
    case META_INVERTREGION: {
        // The record's region index must name a region, or nothing happens.
        const TObject *object = ObjectAt(p.U16());
        const auto *region = object ? std::get_if<TRegionObj>(object) : nullptr;
        if (!region)
            break;
        const QRegion device = DeviceRegion(*region);
        if (function == META_INVERTREGION) {
            // Each rectangle of the region is inverted through BlitRop with code 0x55, within the
            // clip.
            for (const QRect &rect : device)
                BlitRop(FCanvas, FDc.Clip ? &*FDc.Clip : nullptr, rect, nullptr, QRect(), false, false, 0, 0x55);
            break;
        }
        TBrushObj brush = FDc.Brush;
        if (function != META_PAINTREGION) {
            // FILLREGION and FRAMEREGION name their brush after the region, and an index that is
            // not a brush draws nothing. PAINTREGION uses the current brush.
            const TObject *brushObject = ObjectAt(p.U16());
            const auto *chosen = brushObject ? std::get_if<TBrushObj>(brushObject) : nullptr;
            if (!chosen)
                break;
            brush = *chosen;
        }
        QRegion area = device;
        if (function == META_FRAMEREGION) {
            const int height = p.S16(), width = p.S16();
            // For example, a frame 2 logical units wide at scale 1.5 becomes 3 pixels. Inner keeps
            // the pixels whose neighbours 3 pixels away on all four sides are inside, and the rest
            // is the frame.
            const int w = qMax(1, qRound(std::fabs(width * FScaleX))), h = qMax(1, qRound(std::fabs(height * FScaleY)));
            const QRegion inner = device.translated(w, 0)
                                      .intersected(device.translated(-w, 0))
                                      .intersected(device.translated(0, h))
                                      .intersected(device.translated(0, -h))
                                      .intersected(device);
            area = device.subtracted(inner);
        }
        FPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QBrush qBrush = MakeBrush(brush);
        for (const QRect &rect : area)
            FPainter.fillRect(rect, qBrush);
        break;
    }

    // Text
    case META_TEXTOUT: {
        const int length = p.S16();
        // A negative length is treated as a short record.
        if (length < 0)
            throw TShortRecord();
        const QByteArray bytes(reinterpret_cast<const char *>(p.Bytes(length)), length);
        // The string is padded to a whole word before the y and x that follow.
        if (length % 2)
            p.Skip(1);
        const int y = p.S16(), x = p.S16();
        Text(QPointF(x, y), bytes, {}, 0, nullptr);
        break;
    }
    case META_EXTTEXTOUT: {
        const int y = p.S16(), x = p.S16();
        const int length = p.S16();
        const int options = p.U16();
        if (length < 0)
            throw TShortRecord();
        QRectF rect;
        // A rectangle follows only when ETO_OPAQUE or ETO_CLIPPED is set.
        const bool hasRect = options & 0x0006; // ETO_OPAQUE, ETO_CLIPPED
        if (hasRect) {
            const int left = p.S16(), top = p.S16(), right = p.S16(), bottom = p.S16();
            rect = QRectF(QPointF(left, top), QPointF(right, bottom));
        }
        const QByteArray bytes(reinterpret_cast<const char *>(p.Bytes(length)), length);
        // The pad byte is skipped only if the record has one.
        if (length % 2 && p.Left() > 0)
            p.Skip(1);
        std::vector<int> dx;
        // Spacing values are taken only when the record holds one for each byte. Otherwise the
        // font's own advances are used.
        if (p.Left() >= qint64(length) * 2) {
            dx.resize(length);
            for (int i = 0; i < length; ++i)
                dx[i] = p.S16();
        }
        Text(QPointF(x, y), bytes, dx, options, hasRect ? &rect : nullptr);
        break;
    }

    // Bitmaps
    case META_PATBLT: {
        const quint32 rop = p.U32();
        const int height = p.S16(), width = p.S16(), y = p.S16(), x = p.S16();
        Blit(rop, nullptr, QRect(), false, x, y, width, height);
        break;
    }
    case META_STRETCHDIB:
    case META_DIBSTRETCHBLT:
    case META_DIBBITBLT:
        PlayBitmap(function, p);
        break;
    case META_SETDIBTODEV: {
        const bool palColors = p.U16() == 1;
        p.Skip(4); // ScanCount, StartScan
        // The start and count of scan lines are skipped. The bitmap is drawn at its given width
        // and height in logical units.
        const int yDib = p.S16(), xDib = p.S16(), height = p.S16(), width = p.S16();
        const int yDest = p.S16(), xDest = p.S16();
        const QImage image = ReadBitmap(p, palColors, kMaxBitmapPixels);
        // Always copied as SRCCOPY, so it is drawn smooth like a picture.
        Blit(0x00CC0020u, &image, QRect(xDib, yDib, width, height), false, xDest, yDest, width, height);
        break;
    }

    // These records are read and ignored.
    default: // META_BITBLT, META_STRETCHBLT (device bitmaps), palettes' animation and unknown records
        break;
    }
}

QImage TPlayer::Play()
{
    // Creates the canvas at the output size. A null image means the allocation failed.
    FCanvas = QImage(FOut, QImage::Format_ARGB32_Premultiplied);
    if (FCanvas.isNull())
        Fail(QStringLiteral("no memory for a %1 x %2 picture").arg(FOut.width()).arg(FOut.height()));
    // Starts transparent. FloodFill reads untouched pixels as white.
    FCanvas.fill(Qt::transparent);
    FPainter.begin(&FCanvas);
    // The scales must exist before the first record maps anything.
    UpdateMapping();

    QElapsedTimer clock;
    clock.start();
    qsizetype at = FLayout.RecordsAt;
    qint64 number = 0;
    try {
        for (;; ++number) {
            // A file ending exactly at a record boundary ends the picture as if META_EOF had been
            // read.
            if (at == FSize)
                break; // no META_EOF: the records that are there are the picture
            if (at + kRecordHeaderSize > FSize)
                Fail(QStringLiteral("the file ends inside record %1").arg(number));
            const quint32 words = U32(FData + at);
            const quint16 function = U16(FData + at + 4);
            // A size under 3 words cannot hold the head. A size past the end is refused with the
            // record's name.
            if (words < 3 || qint64(words) * 2 > FSize - at)
                Fail(QStringLiteral("record %1 (%2) has a bad size, %3 words, or runs past the end of the file")
                         .arg(number)
                         .arg(RecordName(function))
                         .arg(words));
            if (function == META_EOF)
                break;
            // Checked before the record plays, so at most MaxRecords records are drawn.
            if (number >= FLimits.MaxRecords)
                Fail(QStringLiteral("more than %1 records").arg(FLimits.MaxRecords));
            // A single record can cost a while (a flood fill, a raster
            // operation over the whole picture), so the clock is read at each.
            if (clock.elapsed() >= FLimits.TimeBudgetMs)
                Fail(QStringLiteral("drawing took longer than %1 s").arg(FLimits.TimeBudgetMs / 1000.0));
            // The reader covers only this record's parameters, so no handler can read into the
            // next record.
            TParams params(FData + at + kRecordHeaderSize, qint64(words) * 2 - kRecordHeaderSize);
            try {
                FRecord = number;
                PlayRecord(function, params);
            } catch (const TShortRecord &) {
                Fail(QStringLiteral("record %1 (%2) is too short for its contents").arg(number).arg(RecordName(function)));
            }
            at += qint64(words) * 2;
        }
        // A mask still waiting after the last record plays as it stands.
        PlayPendingMask();
    } catch (...) {
        FPainter.end();
        throw;
    }
    FPainter.end();
    return FCanvas;
}

} // namespace

// Reads the headers only, without drawing.
THeaderInfo ReadHeader(const QByteArray &data)
{
    return ReadLayout(data).Info;
}

// The size check runs before any parsing. The output starts at the natural size, is fitted within
// MaxSide, and then within bound when bound is valid.
QImage Render(const QByteArray &data, QSize bound, const TLimits &limits)
{
    if (data.size() > limits.MaxFileBytes)
        Fail(QStringLiteral("the file is larger than %1 MB").arg(limits.MaxFileBytes / (1024 * 1024)));
    const TLayout layout = ReadLayout(data);
    QSize out = layout.Info.NaturalSize;
    // A MaxSide below 1 is raised to 1, so FitSize never gets an empty square.
    const int side = qMax(1, limits.MaxSide);
    if (out.width() > side || out.height() > side)
        out = Picture::FitSize(out, QSize(side, side));
    if (bound.isValid())
        out = Picture::FitSize(out, bound);
    TPlayer player(data, layout, out, limits);
    return player.Play();
}

QImage DecodeFile(const QString &path, QSize bound)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    const TLimits limits;
    // The file's size is checked before it is read, so an oversized file is never loaded.
    if (file.size() > limits.MaxFileBytes)
        Fail(QStringLiteral("the file is larger than %1 MB").arg(limits.MaxFileBytes / (1024 * 1024)));
    const QByteArray data = file.readAll();
    // A read error is reported as an open error, not as an invalid picture.
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    return Render(data, bound, limits);
}

} // namespace Wmf
