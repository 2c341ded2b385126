// Pictures loaded from files. The decoder is chosen by the file's extension
// (".jpg"/".jpeg", ".png", ".gif", ".bmp" through Qt's readers, as listed in
// PictureFormats.h; ".wmf" through our metafile player, registered at
// start-up; more can be registered), never by
// sniffing the contents: a PNG named ".jpg" is a damaged JPEG. JPEG EXIF
// orientation is applied. Any other extension raises "Unknown picture file
// extension (.ext)".
//
// Decoding can be asked for at a bound: the picture comes out scaled down to
// fit that box with its proportions (never enlarged), and JPEG then decodes at
// reduced size in the first place (DCT scaling), so a thumbnail never costs a
// full-size picture. Pictures that declare more than kMaxPixels are refused
// before any pixel buffer is allocated.
//
// DecodePictureFile is safe to call from any thread.
#pragma once

#include "platform/core/Exceptions.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

// A file that could not be decoded as a picture, or whose extension has no
// decoder.
class EInvalidGraphic : public Exception
{
public:
    using Exception::Exception;
};

// A file that could not be opened for reading.
class EFOpenError : public Exception
{
public:
    using Exception::Exception;
};

namespace Picture {

// The largest picture we decode: 256 megapixels (a 16384 x 16384 square), which
// is 1 GiB of 32-bit pixels. Larger declared sizes are refused from the header.
inline constexpr qint64 kMaxPixels = 256LL * 1024 * 1024;

// Decodes the file, scaled down to fit bound when bound is valid. Raises
// EFOpenError or EInvalidGraphic; never returns a null image.
QImage DecodePictureFile(const QString &path, QSize bound = QSize());

// The size a picture of naturalSize gets when it must fit bound: scaled down
// with its proportions, never enlarged, at least 1 x 1.
QSize FitSize(QSize naturalSize, QSize bound);

// Plugs a decoder in for an extension given without the dot, in any case
// ("wmf"). The decoder raises like DecodePictureFile and must be thread-safe.
using TDecoder = std::function<QImage(const QString &path, QSize bound)>;
void RegisterDecoder(const QString &extension, TDecoder decoder);

// How many decodes have run in this process (for tests that check laziness).
qint64 DecodeCount();

} // namespace Picture

// A picture: empty until loaded.
class TPicture
{
public:
    // Decodes the file at full size. On failure raises and leaves the picture
    // as it was.
    void LoadFromFile(const QString &path);
    void Assign(const QImage &image) { FImage = image; }
    void Clear() { FImage = QImage(); }

    bool Empty() const { return FImage.isNull(); }
    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }
    const QImage &Graphic() const { return FImage; }

private:
    QImage FImage;
};
