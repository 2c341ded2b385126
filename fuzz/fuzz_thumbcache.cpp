// Any bytes as an entry of the desktop's thumbnail cache, which other
// programs write: the bytes are the entry's file, looked up for one picture
// as the program looks its thumbnails up. The entry is either refused (the
// picture is then decoded from its own file) or gives a thumbnail that fits
// the bound asked for; it is taken only when its keys name the picture.
// The first byte picks the bound (128, 250, 64, 8).
#include "platform/core/Exceptions.h"
#include "platform/picture/ThumbnailCache.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// A private cache on a memory file system, and the picture its entries
// speak of: "file:///dev/shm/vevir-fuzz-thumbs-PID/p.png", MTime 1000000000,
// Size 4 (the seeds and the dictionary use the same).
struct TRig
{
    QString root;
    TThumbnailCache *cache;
    TThumbnailCache::TSource source;
    QString entries[2]; // in "normal" and "large"

    TRig()
    {
        root = QStringLiteral("/dev/shm/vevir-fuzz-thumbs");
        if (!QDir(QStringLiteral("/dev/shm")).exists())
            root = QDir::tempPath() + QStringLiteral("/vevir-fuzz-thumbs");
        QDir().mkpath(root + QStringLiteral("/cache/normal"));
        QDir().mkpath(root + QStringLiteral("/cache/large"));
        ::chmod(QFile::encodeName(root + QStringLiteral("/cache")).constData(), 0700);
        const QString picture = root + QStringLiteral("/p.png");
        QFile file(picture);
        Check(file.open(QIODevice::WriteOnly) && file.write("fuzz", 4) == 4);
        file.close();
        const utimbuf times{1000000000, 1000000000};
        Check(::utime(QFile::encodeName(picture).constData(), &times) == 0);
        cache = new TThumbnailCache(root + QStringLiteral("/cache"), QStringLiteral("vevir-urod-fuzz"));
        source = TThumbnailCache::Examine(picture);
        Check(source.Ok);
        const QString name = TThumbnailCache::EntryName(source.Uri);
        entries[0] = root + QStringLiteral("/cache/normal/") + name;
        entries[1] = root + QStringLiteral("/cache/large/") + name;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TRig rig;
    if (size < 1)
        return 0;
    static const int sides[] = {128, 250, 64, 8};
    const QSize bound(sides[data[0] & 3], sides[data[0] & 3]);
    // The entry stands in the folder for the bound (normal up to 128).
    const QString &entry = rig.entries[bound.width() > 128 ? 1 : 0];
    {
        QFile file(entry);
        Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Check(file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1)) == qint64(size - 1));
    }
    try {
        const QImage image = rig.cache->Lookup(rig.source, bound);
        if (!image.isNull())
            Check(image.width() <= bound.width() && image.height() <= bound.height());
    } catch (const Exception &) {
        // A lookup refuses damaged entries itself; nothing may escape it.
        std::abort();
    }
    QFile::remove(entry);
    return 0;
}
