#include "platform/picture/Picture.h"

#include "platform/core/AsciiCase.h"
#include "platform/picture/PictureFormats.h"
#include "platform/picture/Readers.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QReadWriteLock>

#include <atomic>

namespace Picture {
namespace {

std::atomic<qint64> gDecodeCount{0};

// Qt's readers, which decode whole pictures, may allocate up to the budget
// (their default, 128 MB, refuses a 36-megapixel photo). Set before main,
// while no other thread reads it.
[[maybe_unused]] const bool gAllocationLimitSet = [] {
    QImageReader::setAllocationLimit(int(kMaxPixelBytes / (1024 * 1024)));
    return true;
}();

struct TRegistry
{
    QReadWriteLock lock;
    // Decoders plugged in by extension; Qt's readers need no entry.
    QHash<QString, TDecoder> decoders;
};

TRegistry &Registry()
{
    static TRegistry registry;
    return registry;
}

QImage DecodeAtBound(const QString &path, const QByteArray &format, QSize bound, qint64 *peakPixelBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    if (file.size() > kMaxPixelBytes)
        throw EInvalidGraphic(QStringLiteral("Image file too large (%1 MB; at most %2 MB): \"%3\"")
                                  .arg(file.size() / (1024 * 1024))
                                  .arg(kMaxPixelBytes / (1024 * 1024))
                                  .arg(path));
    // Read whole rather than mapped: a file cut short by another program while
    // we read it must fail as a short file, not stop the process.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    const TFileBytes contents{reinterpret_cast<const uchar *>(bytes.constData()), bytes.size()};
    TPixelBudget budget(path);
    QImage image;
    try {
        if (format == "png")
            image = ReadPng(contents, bound, budget);
        else if (format == "jpeg")
            image = ReadJpeg(contents, bound, budget);
        else if (format == "gif")
            image = ReadGif(contents, bound, budget);
        else
            image = ReadBmp(contents, bound, budget);
    } catch (...) {
        if (peakPixelBytes)
            *peakPixelBytes = budget.Peak();
        throw;
    }
    if (peakPixelBytes)
        *peakPixelBytes = budget.Peak();
    return image;
}

QImage DecodeWithQt(const QString &path, const QByteArray &format)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));

    QImageReader reader(&file, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        throw EInvalidGraphic(QStringLiteral("Invalid %1 image: \"%2\"").arg(QString::fromLatin1(format).toUpper(), path));

    // The declared size, read from the header only; refuse huge pictures
    // before anything is allocated for their pixels.
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * declared.height() > kMaxPixels)
        throw EInvalidGraphic(QStringLiteral("Image too large (%1 x %2 pixels; at most %3 megapixels): \"%4\"")
                                  .arg(declared.width())
                                  .arg(declared.height())
                                  .arg(kMaxPixels / (1024 * 1024))
                                  .arg(path));
    // The whole picture in the format Qt will decode it to must fit the budget.
    const int bits = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
    const qint64 bytes = declared.isValid() ? qint64(declared.width()) * declared.height() * bits / 8 : 0;
    if (bytes > kMaxPixelBytes)
        throw EInvalidGraphic(QStringLiteral("Image too large to decode whole (%1 x %2 pixels at %3 bits: %4 MB; at "
                                             "most %5 MB): \"%6\"")
                                  .arg(declared.width())
                                  .arg(declared.height())
                                  .arg(bits)
                                  .arg(bytes / (1024 * 1024))
                                  .arg(kMaxPixelBytes / (1024 * 1024))
                                  .arg(path));

    QImage image = reader.read();
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("Invalid %1 image: \"%2\" (%3)")
                                  .arg(QString::fromLatin1(format).toUpper(), path, reader.errorString()));
    return image;
}

} // namespace

// Qt's own readers, one per extension; the contents are not sniffed.
QByteArray QtFormatFor(const QString &extension)
{
    const QString key = AsciiUpperCase(extension);
    for (const TFormat &format : kFormats)
        if (format.qtFormat && key == AsciiUpperCase(QLatin1String(format.extension)))
            return format.qtFormat;
    return {};
}

QSize FitSize(QSize naturalSize, QSize bound)
{
    if (naturalSize.isEmpty() || !bound.isValid())
        return naturalSize;
    if (naturalSize.width() <= bound.width() && naturalSize.height() <= bound.height())
        return naturalSize;
    // Scaled to the side that limits it, the other side rounded to nearest.
    const qint64 w = naturalSize.width();
    const qint64 h = naturalSize.height();
    QSize fit;
    if (qint64(bound.width()) * h <= qint64(bound.height()) * w)
        fit = QSize(bound.width(), int((2 * bound.width() * h + w) / (2 * w)));
    else
        fit = QSize(int((2 * bound.height() * w + h) / (2 * h)), bound.height());
    return fit.expandedTo(QSize(1, 1));
}

void RegisterDecoder(const QString &extension, TDecoder decoder)
{
    QWriteLocker locker(&Registry().lock);
    Registry().decoders.insert(AsciiUpperCase(extension), std::move(decoder));
}

qint64 DecodeCount()
{
    return gDecodeCount.load();
}

QImage DecodePictureFile(const QString &path, QSize bound, qint64 *peakPixelBytes)
{
    if (peakPixelBytes)
        *peakPixelBytes = 0;
    gDecodeCount.fetch_add(1);
    // The extension is what follows the last dot of the name.
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    const QString key = AsciiUpperCase(extension);

    TDecoder decoder;
    {
        QReadLocker locker(&Registry().lock);
        decoder = Registry().decoders.value(key);
    }
    if (decoder) {
        QImage image = decoder(path, bound);
        if (image.isNull())
            throw EInvalidGraphic(QStringLiteral("Invalid image: \"%1\"").arg(path));
        return image;
    }
    const QByteArray format = QtFormatFor(key);
    if (format.isEmpty())
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(extension));
    if (bound.isValid())
        return DecodeAtBound(path, format, bound, peakPixelBytes);
    QImage image = DecodeWithQt(path, format);
    if (peakPixelBytes)
        *peakPixelBytes = image.sizeInBytes();
    return image;
}

} // namespace Picture

void TPicture::LoadFromFile(const QString &path)
{
    FImage = Picture::DecodePictureFile(path);
}
