// Windows Metafile (.wmf) pictures: a record player that draws the metafile's
// GDI records onto a QImage with QPainter.
//
// Size: a placeable file (one that starts with the 22-byte Aldus header) is
// drawn at its header's box, at 96 dots per inch. A file without that header
// takes its size from the first window extent it sets, read in the units of
// its mapping mode (pixels for MM_TEXT, twips for the scalable modes); one
// that sets none before drawing is refused. Sides are capped at
// TLimits::MaxSide, keeping the proportions. Asked for a bound, the player
// draws straight at the fitted size, so a thumbnail never costs a full-size
// picture. Whatever the records leave untouched stays transparent.
//
// Safety: every record, point count, bitmap and object index is checked
// against its record and the file, and a file that breaks a rule fails with
// EWmfError (an EInvalidGraphic) naming the record. Record count, SAVEDC depth
// and output size are limited, and a time budget is checked as the records
// play, so a hostile file fails instead of holding its caller. Enhanced
// metafiles (EMF) behind a ".wmf" name are refused.
//
// Render and DecodeFile are safe to call from any thread.
#pragma once

#include "platform/picture/Picture.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace Wmf {

class EWmfError : public EInvalidGraphic
{
public:
    using EInvalidGraphic::EInvalidGraphic;
};

struct TLimits
{
    qint64 MaxFileBytes = 256LL * 1024 * 1024;
    qint64 MaxRecords = 4'000'000;
    int MaxSaveDepth = 1024;
    int MaxSide = 8192;
    int TimeBudgetMs = 5000;
};

// What the headers say.
struct THeaderInfo
{
    bool Placeable = false;
    QRect Frame;          // the picture's box in the file's logical units
    int UnitsPerInch = 0; // of Frame
    QSize NaturalSize;    // at 96 dpi, before the MaxSide cap
};

// Reads the headers (and, without a placeable header, the records up to the
// first window extent). Raises EWmfError.
THeaderInfo ReadHeader(const QByteArray &data);

// Plays the metafile onto a transparent ARGB32 premultiplied image: at its
// natural size (capped) when bound is invalid, else fitted into bound (never
// enlarged). Raises EWmfError.
QImage Render(const QByteArray &data, QSize bound = QSize(), const TLimits &limits = TLimits());

// The picture layer's decoder for ".wmf": raises EFOpenError when the file
// cannot be read, EWmfError when it cannot be played.
QImage DecodeFile(const QString &path, QSize bound);

} // namespace Wmf
