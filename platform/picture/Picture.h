// Pictures loaded from files. The decoder is chosen by the file's extension
// (".jpg"/".jpeg", ".png", ".gif", ".bmp" through Qt's readers, as listed in
// PictureFormats.h; ".wmf" through our metafile player, registered at
// start-up; more can be registered), never by
// sniffing the contents: a PNG named ".jpg" is a damaged JPEG. JPEG EXIF
// orientation is applied. Any other extension raises "Unknown picture file
// extension (.ext)".
//
// Decoding can be asked for at a bound: the picture comes out scaled down to
// fit that box with its proportions (never enlarged). Our own readers do it
// (Readers.h): JPEG decodes at reduced size in the first place (DCT scaling),
// PNG, GIF and BMP are read row by row, and the rows are averaged into the
// small result as they come, so a thumbnail never holds a full-size picture.
// They use none of Qt's shared image threads, which Qt's own painting on the
// user-interface thread waits for. Without a bound, Qt's readers decode the
// whole picture.
//
// Every decode keeps a budget of pixel memory, kMaxPixelBytes: a picture
// whose pixels at their native depth (as the file stores them; for JPEG, as
// decoded at the reduced size) do not fit it is refused from the header, and
// what a decode holds at once (rows, the reduced picture's sums, a progressive
// JPEG's coefficients, a full-size result) is counted against it. Pictures
// that declare more than kMaxPixels are refused too, and files larger than
// kMaxPixelBytes are not read.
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

// The largest picture we decode: 256 megapixels (a 16384 x 16384 square).
// Larger declared sizes are refused from the header.
inline constexpr qint64 kMaxPixels = 256LL * 1024 * 1024;

// The pixel memory budget of one decode: 256 MiB (a 16384 x 16384 picture of
// 8-bit grey or palette indices, 89 megapixels of 24-bit colour).
inline constexpr qint64 kMaxPixelBytes = 256LL * 1024 * 1024;

// Decodes the file, scaled down to fit bound when bound is valid. Raises
// EFOpenError or EInvalidGraphic; never returns a null image. peakPixelBytes,
// when given, receives the most pixel memory the decode held at once: what
// our readers counted, or the size of Qt's full-size result (0 for registered
// decoders).
QImage DecodePictureFile(const QString &path, QSize bound = QSize(), qint64 *peakPixelBytes = nullptr);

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
