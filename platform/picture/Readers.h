// Our own readers for decoding at a bound: each reads its format row by row
// through the library made for it (libpng, libjpeg-turbo, giflib; BMP rows
// directly) and averages the rows into the small result as they come, so a
// picture much larger than the bound is never held whole. They never use Qt's
// shared image threads. Private to platform/picture.
#pragma once

#include "platform/picture/Reduce.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>

namespace Picture {

// The file's bytes: mapped when the file can be, else read.
struct TFileBytes
{
    const uchar *Data = nullptr;
    qsizetype Size = 0;
};

// Each decodes the file's bytes at bound (upright, EXIF orientation applied
// for JPEG) or raises EInvalidGraphic; pixel buffers are counted in budget.
//
// ReadPng with bilinearSmallSteps: an 8-bit RGB or RGBA picture at most a
// quarter larger than its size at bound (a thumbnail cache's 256 for a bound
// of 250) is drawn smaller with the bilinear filter as its rows come, at a
// small part of the cost of averaging and with nothing to alias at so small
// a step; other pictures and steps are averaged.
QImage ReadPng(const TFileBytes &file, QSize bound, TPixelBudget &budget, bool bilinearSmallSteps = false);
QImage ReadJpeg(const TFileBytes &file, QSize bound, TPixelBudget &budget);
QImage ReadGif(const TFileBytes &file, QSize bound, TPixelBudget &budget);
QImage ReadBmp(const TFileBytes &file, QSize bound, TPixelBudget &budget);

// The text chunks (tEXt, zTXt, iTXt) that come before a PNG's image data,
// key -> text; each chunk's inflated size is held to textLimit bytes. Raises
// EInvalidGraphic for a file that is no PNG or is damaged before its data.
QHash<QString, QString> ReadPngText(const TFileBytes &file, qsizetype textLimit);

} // namespace Picture
