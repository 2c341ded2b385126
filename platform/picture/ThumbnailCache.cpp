#include "platform/picture/ThumbnailCache.h"

#include "platform/picture/Picture.h"
#include "platform/picture/Readers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <cerrno>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::function<long(int, const void *, unsigned long)> TThumbnailCache::WriteHook;

const TThumbnailCache::TSizeFolder TThumbnailCache::kSizeFolders[4] = {
    {"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

namespace {

std::mutex gSharedMutex;
std::shared_ptr<TThumbnailCache> gShared;

// Text chunks of an entry: a few short keys; more is not a thumbnail.
constexpr qsizetype kTextLimit = 64 * 1024;
// The writer's queue; past it new entries are dropped (they are written on a
// later start).
constexpr size_t kMaxQueuedWrites = 1024;

void Append32(QByteArray &out, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void AppendChunk(QByteArray &out, const char type[4], const QByteArray &data)
{
    Append32(out, quint32(data.size()));
    const qsizetype at = out.size();
    out.append(type, 4);
    out.append(data);
    const auto *typed = reinterpret_cast<const unsigned char *>(out.constData() + at);
    Append32(out, crc32_gzip_refl(0, typed, quint64(4 + data.size())));
}

// A plain PNG of the picture (8-bit RGB, or RGBA when it has alpha), its rows
// Sub-filtered and deflated by ISA-L at level 1 (several times faster than
// zlib's fastest level, for files a little larger), and the keys as tEXt
// chunks before the image data, as readers of the cache expect them. Empty
// when it cannot be made.
QByteArray EncodePng(const QImage &picture, const std::vector<std::pair<QByteArray, QByteArray>> &text)
{
    const bool alpha = picture.hasAlphaChannel();
    const QImage image = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    const int channels = alpha ? 4 : 3;
    const qsizetype rowBytes = qsizetype(image.width()) * channels;
    std::vector<unsigned char> raw(size_t((rowBytes + 1) * image.height()));
    unsigned char *to = raw.data();
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        *to++ = 1; // Sub: each byte less the one a pixel to its left
        for (qsizetype i = 0; i < channels; ++i)
            *to++ = row[i];
        for (qsizetype i = channels; i < rowBytes; ++i)
            *to++ = uchar(row[i] - row[i - channels]);
    }

    std::vector<unsigned char> packed(raw.size() + raw.size() / 8 + 4096);
    std::vector<unsigned char> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream stream;
    isal_deflate_stateless_init(&stream);
    stream.level = 1;
    stream.level_buf = levelBuffer.data();
    stream.level_buf_size = quint32(levelBuffer.size());
    stream.gzip_flag = IGZIP_ZLIB;
    stream.end_of_stream = 1;
    stream.flush = NO_FLUSH;
    stream.next_in = raw.data();
    stream.avail_in = quint32(raw.size());
    stream.next_out = packed.data();
    stream.avail_out = quint32(packed.size());
    if (isal_deflate_stateless(&stream) != COMP_OK)
        return {};

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    Append32(header, quint32(image.width()));
    Append32(header, quint32(image.height()));
    header.append(char(8));                // bits a channel
    header.append(char(alpha ? 6 : 2));    // RGBA or RGB
    header.append(QByteArray(3, '\0'));    // deflate, adaptive filters, not interlaced
    AppendChunk(png, "IHDR", header);
    for (const auto &[key, value] : text)
        AppendChunk(png, "tEXt", key + '\0' + value);
    AppendChunk(png, "IDAT",
                QByteArray::fromRawData(reinterpret_cast<const char *>(packed.data()), qsizetype(stream.total_out)));
    AppendChunk(png, "IEND", {});
    return png;
}

QByteArray Encoded(const QString &path)
{
    return QFile::encodeName(path);
}

struct TFd
{
    int fd = -1;
    ~TFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The whole of a cache file: a plain file, not through a link, not larger than
// kMaxEntryBytes; empty when it is none of these.
QByteArray ReadEntry(const QString &path)
{
    TFd file;
    file.fd = ::open(Encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0)
        return {};
    struct stat st{};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0
        || st.st_size > TThumbnailCache::kMaxEntryBytes)
        return {};
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t got = ::read(file.fd, bytes.data() + at, size_t(bytes.size() - at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {}; // shortened meanwhile, or unreadable
        at += got;
    }
    return bytes;
}

// Whether the entry's keys describe source (URI, MTime and, when given, Size).
bool Describes(const QHash<QString, QString> &text, const TThumbnailCache::TSource &source)
{
    if (text.value(QStringLiteral("Thumb::URI")).toUtf8() != source.Uri)
        return false;
    bool ok = false;
    const qint64 mtime = text.value(QStringLiteral("Thumb::MTime")).trimmed().toLongLong(&ok);
    if (!ok || mtime != source.MTime)
        return false;
    const auto size = text.constFind(QStringLiteral("Thumb::Size"));
    if (size != text.cend()) {
        const qint64 bytes = size.value().trimmed().toLongLong(&ok);
        if (!ok || bytes != source.Size)
            return false;
    }
    return true;
}

QString MimeType(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String("bmp"))
        return QStringLiteral("image/bmp");
    if (ext == QLatin1String("wmf"))
        return QStringLiteral("image/wmf");
    return {};
}

long WriteBytes(int fd, const char *data, size_t size)
{
    if (TThumbnailCache::WriteHook)
        return TThumbnailCache::WriteHook(fd, data, size);
    return long(::write(fd, data, size));
}

} // namespace

TThumbnailCache::TThumbnailCache(QString base, QString software)
    : FBase(QDir::cleanPath(std::move(base))), FSoftware(std::move(software))
{
    FThread = std::thread([this] { Writer(); });
}

TThumbnailCache::~TThumbnailCache()
{
    {
        // What is still queued is dropped: the program does not wait for it
        // on its way out, and those pictures are written at a later load.
        std::lock_guard lock(FMutex);
        FQuit = true;
        FQueue.clear();
    }
    FWake.notify_all();
    FIdle.notify_all();
    if (FThread.joinable())
        FThread.join();
}

QString TThumbnailCache::DefaultBase()
{
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg) + QStringLiteral("/thumbnails");
    return QDir::homePath() + QStringLiteral("/.cache/thumbnails");
}

std::shared_ptr<TThumbnailCache> TThumbnailCache::Shared()
{
    std::lock_guard lock(gSharedMutex);
    return gShared;
}

void TThumbnailCache::SetShared(std::shared_ptr<TThumbnailCache> cache)
{
    std::shared_ptr<TThumbnailCache> old;
    {
        std::lock_guard lock(gSharedMutex);
        old = std::move(gShared);
        gShared = std::move(cache);
    }
    // The old cache finishes its writes as its last user lets it go.
}

void TThumbnailCache::UseDesktopCache(const QString &software)
{
    if (qEnvironmentVariable("VEVIR_THUMBNAIL_CACHE") == QLatin1String("off"))
        SetShared(nullptr);
    else
        SetShared(std::make_shared<TThumbnailCache>(DefaultBase(), software));
}

QByteArray TThumbnailCache::CanonicalUri(const QString &absolutePath)
{
    static const QByteArray kKept = QByteArrayLiteral("-._~!$&'()*+,:=@/");
    const QByteArray bytes = Encoded(absolutePath);
    QByteArray uri = QByteArrayLiteral("file://");
    uri.reserve(uri.size() + bytes.size() * 3);
    static const char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto u = uchar(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || kKept.contains(c)) {
            uri.append(c);
        } else {
            uri.append('%');
            uri.append(kHex[u >> 4]);
            uri.append(kHex[u & 15]);
        }
    }
    return uri;
}

QString TThumbnailCache::EntryName(const QByteArray &uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex())
        + QStringLiteral(".png");
}

const TThumbnailCache::TSizeFolder &TThumbnailCache::FolderFor(int boundPixels)
{
    for (const TSizeFolder &folder : kSizeFolders)
        if (folder.Size >= boundPixels)
            return folder;
    return kSizeFolders[3];
}

TThumbnailCache::TSource TThumbnailCache::Examine(const QString &path)
{
    TSource source;
    source.Path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    source.Uri = CanonicalUri(source.Path);
    struct stat st{};
    if (::stat(Encoded(source.Path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        source.MTime = qint64(st.st_mtim.tv_sec);
        source.Size = qint64(st.st_size);
        source.Ok = true;
    }
    return source;
}

bool TThumbnailCache::Inside(const QString &absolutePath) const
{
    const QString base = FBase + QLatin1Char('/');
    if (absolutePath.startsWith(base))
        return true;
    const QString real = QFileInfo(FBase).canonicalFilePath();
    if (real.isEmpty())
        return false;
    const QString file = QFileInfo(absolutePath).canonicalFilePath();
    return !file.isEmpty() && file.startsWith(real + QLatin1Char('/'));
}

QImage TThumbnailCache::Lookup(const TSource &source, QSize bound) const
{
    if (!source.Ok || !bound.isValid())
        return {};
    const QString name = EntryName(source.Uri);
    const int wanted = qMax(bound.width(), bound.height());
    const TSizeFolder &nearest = FolderFor(wanted);
    for (const TSizeFolder &folder : kSizeFolders) {
        if (folder.Size < nearest.Size)
            continue;
        const QByteArray bytes = ReadEntry(FBase + QLatin1Char('/') + QLatin1String(folder.Name) + QLatin1Char('/') + name);
        if (bytes.isEmpty())
            continue;
        try {
            const Picture::TFileBytes file{reinterpret_cast<const uchar *>(bytes.constData()), bytes.size()};
            if (!Describes(Picture::ReadPngText(file, kTextLimit), source))
                continue;
            Picture::TPixelBudget budget(source.Path, kEntryPixelBytes);
            // An entry of the nearest size a few pixels over the bound (256
            // for 250) is drawn the few pixels smaller with the bilinear
            // filter; larger steps are averaged.
            QImage image = Picture::ReadPng(file, bound, budget, true);
            if (!image.isNull())
                return image;
        } catch (...) {
            // A damaged entry: the picture is decoded from its file instead.
        }
    }
    return {};
}

QString TThumbnailCache::FailFolder() const
{
    return QStringLiteral("fail/") + FSoftware;
}

bool TThumbnailCache::Failed(const TSource &source) const
{
    if (!source.Ok)
        return false;
    const QByteArray bytes = ReadEntry(FBase + QLatin1Char('/') + FailFolder() + QLatin1Char('/') + EntryName(source.Uri));
    if (bytes.isEmpty())
        return false;
    try {
        const Picture::TFileBytes file{reinterpret_cast<const uchar *>(bytes.constData()), bytes.size()};
        return Describes(Picture::ReadPngText(file, kTextLimit), source);
    } catch (...) {
        return false;
    }
}

QByteArray TThumbnailCache::Encode(const TSource &source, const QImage &thumbnail) const
{
    // The values are ASCII (the URI is escaped); text chunks carry Latin-1.
    std::vector<std::pair<QByteArray, QByteArray>> text{
        {"Thumb::URI", source.Uri},
        {"Thumb::MTime", QByteArray::number(source.MTime)},
        {"Thumb::Size", QByteArray::number(source.Size)}};
    const QString mime = MimeType(source.Path);
    if (!mime.isEmpty())
        text.emplace_back("Thumb::Mimetype", mime.toLatin1());
    // The picture's own size, from its header; left out when unknown.
    QImageReader header(source.Path);
    header.setAutoTransform(true);
    const QSize natural = header.size();
    if (natural.isValid()) {
        const bool turned = header.transformation() & QImageIOHandler::TransformationRotate90;
        text.emplace_back("Thumb::Image::Width", QByteArray::number(turned ? natural.height() : natural.width()));
        text.emplace_back("Thumb::Image::Height", QByteArray::number(turned ? natural.width() : natural.height()));
    }
    text.emplace_back("Software", FSoftware.toLatin1());
    return EncodePng(thumbnail, text);
}

// Makes the folder (and its parents inside the cache) 0700 where missing.
// Refuses a folder that is not a directory, one owned by someone else, and a
// link unless both it and what it points to are ours.
bool TThumbnailCache::SafeFolder(const QString &folder) const
{
    // The parent of the cache (~/.cache) is the user's; it is made if missing.
    const QString parent = QFileInfo(FBase).path();
    if (!QFileInfo::exists(parent) && !QDir().mkpath(parent))
        return false;
    const uid_t me = ::getuid();
    QString path = FBase;
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = -1; i < int(parts.size()); ++i) {
        if (i >= 0)
            path += QLatin1Char('/') + parts[i];
        const QByteArray name = Encoded(path);
        struct stat st{};
        if (::lstat(name.constData(), &st) != 0) {
            if (errno != ENOENT)
                return false;
            if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
                return false;
            if (::lstat(name.constData(), &st) != 0)
                return false;
        }
        if (S_ISLNK(st.st_mode)) {
            if (st.st_uid != me)
                return false;
            if (::stat(name.constData(), &st) != 0)
                return false;
        }
        if (!S_ISDIR(st.st_mode) || st.st_uid != me)
            return false;
    }
    return true;
}

bool TThumbnailCache::Write(const QString &folder, const TSource &source, const QByteArray &png) const
{
    if (png.isEmpty() || !source.Ok || !SafeFolder(folder))
        return false;
    const QString dir = FBase + QLatin1Char('/') + folder;
    const QByteArray target = Encoded(dir + QLatin1Char('/') + EntryName(source.Uri));
    // mkstemp makes a new file (0600, never through a link) beside the entry;
    // the rename puts it in place whole.
    QByteArray temp = Encoded(dir) + "/.vevir-XXXXXX";
    TFd file;
    file.fd = ::mkstemp(temp.data());
    if (file.fd < 0)
        return false;
    bool ok = ::fchmod(file.fd, 0600) == 0;
    for (qsizetype at = 0; ok && at < png.size();) {
        const long wrote = WriteBytes(file.fd, png.constData() + at, size_t(png.size() - at));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            ok = false;
        else
            at += wrote;
    }
    ok = ::close(file.fd) == 0 && ok;
    file.fd = -1;
    if (ok)
        ok = ::rename(temp.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

void TThumbnailCache::Queue(const QString &folder, const TSource &source, QByteArray png)
{
    {
        std::lock_guard lock(FMutex);
        if (FQuit || FQueue.size() >= kMaxQueuedWrites)
            return;
        FQueue.push_back(TWrite{folder, source, std::move(png)});
    }
    FWake.notify_one();
}

void TThumbnailCache::Flush()
{
    std::unique_lock lock(FMutex);
    FIdle.wait(lock, [this] { return FQueue.empty() && !FWriting; });
}

void TThumbnailCache::Writer()
{
    for (;;) {
        TWrite write;
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [this] { return FQuit || !FQueue.empty(); });
            if (FQueue.empty())
                return; // quitting, everything written
            write = std::move(FQueue.front());
            FQueue.pop_front();
            FWriting = true;
        }
        Write(write.Folder, write.Source, write.Png);
        {
            std::lock_guard lock(FMutex);
            FWriting = false;
        }
        FIdle.notify_all();
    }
}

QImage TThumbnailCache::Thumbnail(const QString &path, QSize bound, bool *hit)
{
    if (hit)
        *hit = false;
    const TSource source = Examine(path);
    if (!source.Ok || Inside(source.Path) || !bound.isValid())
        return Picture::DecodePictureFile(path, bound);
    if (QImage cached = Lookup(source, bound); !cached.isNull()) {
        if (hit)
            *hit = true;
        return cached;
    }
    if (Failed(source))
        throw EInvalidGraphic(QStringLiteral("Invalid picture (known from an earlier try): \"%1\"").arg(path));
    QImage image;
    try {
        image = Picture::DecodePictureFile(path, bound);
    } catch (const EInvalidGraphic &) {
        // Not tried again until the file changes. The fail entry is a 1 x 1
        // picture carrying the keys.
        QImage mark(1, 1, QImage::Format_ARGB32);
        mark.fill(Qt::transparent);
        Queue(FailFolder(), source, Encode(source, mark));
        throw;
    }
    const TSizeFolder &folder = FolderFor(qMax(bound.width(), bound.height()));
    Queue(QString::fromLatin1(folder.Name), source, Encode(source, image));
    return image;
}

QImage TThumbnailCache::DecodeThumbnail(const QString &path, QSize bound)
{
    if (const std::shared_ptr<TThumbnailCache> cache = Shared())
        return cache->Thumbnail(path, bound);
    return Picture::DecodePictureFile(path, bound);
}
