// The desktop's shared thumbnail cache (the freedesktop.org Thumbnail Managing
// Standard), read and written: $XDG_CACHE_HOME/thumbnails, else
// ~/.cache/thumbnails, with the size folders "normal" (128), "large" (256),
// "x-large" (512) and "xx-large" (1024) and the failures under
// "fail/<program>-<version>/". An entry is named by the MD5 of the picture's
// canonical file:// URI and carries the keys Thumb::URI and Thumb::MTime (and
// Thumb::Size, Thumb::Mimetype, Thumb::Image::Width, Thumb::Image::Height,
// Software) as PNG text chunks, so file managers and we use each other's
// entries.
//
// Cache files are other programs' output: they are read through our own
// bounded PNG reader under a small pixel budget, opened without following
// links and only when they are plain files. Entries are written to a
// temporary file in the same folder (0600) and renamed into place, in folders
// made 0700; a folder that is a link owned by someone else is refused. Any
// trouble with the cache (a folder that cannot be made or written, a full
// disk, a damaged entry) leaves the picture to be decoded from its file.
//
// Thumbnail() is safe to call from any thread. Writes go to one background
// writer thread, so a decoding thread never waits on the disk.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TThumbnailCache
{
public:
    // base: the cache's root ("…/thumbnails"); software: "<program>-<version>",
    // the fail folder's name and the Software key.
    TThumbnailCache(QString base, QString software);
    ~TThumbnailCache(); // finishes the write in progress, drops the queued ones

    TThumbnailCache(const TThumbnailCache &) = delete;
    TThumbnailCache &operator=(const TThumbnailCache &) = delete;

    // $XDG_CACHE_HOME/thumbnails when that is an absolute path, else
    // ~/.cache/thumbnails.
    static QString DefaultBase();

    // The cache the program uses; null when it is off. Set once at start-up
    // (and by tests and the benchmark).
    static std::shared_ptr<TThumbnailCache> Shared();
    static void SetShared(std::shared_ptr<TThumbnailCache> cache);
    // The program's start: the desktop's cache at DefaultBase for software,
    // unless VEVIR_THUMBNAIL_CACHE is "off".
    static void UseDesktopCache(const QString &software);

    const QString &Base() const { return FBase; }
    const QString &Software() const { return FSoftware; }

    // file:// and the absolute path, every byte outside the unreserved
    // characters and !$&'()*+,:=@/ escaped as %XX (upper case).
    static QByteArray CanonicalUri(const QString &absolutePath);
    // The entry's file name: MD5 of the URI in lower-case hex, then ".png".
    static QString EntryName(const QByteArray &uri);

    // The size folders, smallest first.
    struct TSizeFolder
    {
        const char *Name;
        int Size;
    };
    static const TSizeFolder kSizeFolders[4];
    // The smallest folder whose size is at least boundPixels (the grid's bound
    // in device pixels); the largest one past it.
    static const TSizeFolder &FolderFor(int boundPixels);

    // What the cache knows of a picture file.
    struct TSource
    {
        QString Path; // absolute
        QByteArray Uri;
        qint64 MTime = 0; // seconds
        qint64 Size = 0;  // bytes
        bool Ok = false;  // false: the file could not be looked at
    };
    static TSource Examine(const QString &path);

    // True for pictures inside the cache itself, which get no thumbnails.
    bool Inside(const QString &absolutePath) const;

    // The entry for source fitting bound, from the folder for the bound or a
    // larger one, scaled down to fit bound; null when there is none that is
    // valid (URI, MTime and, when present, Size must match).
    QImage Lookup(const TSource &source, QSize bound) const;
    // Whether a valid failure entry of ours says the picture cannot be decoded.
    bool Failed(const TSource &source) const;

    // A picture as an entry's PNG bytes, with the standard's keys; done on the
    // decoding thread, at a low compression level.
    QByteArray Encode(const TSource &source, const QImage &thumbnail) const;
    // Writes an entry now, safely; false when it could not be.
    bool Write(const QString &folder, const TSource &source, const QByteArray &png) const;
    // The entry written later by the writer thread.
    void Queue(const QString &folder, const TSource &source, QByteArray png);
    // Waits until the queued writes are done.
    void Flush();

    // The whole road for one picture at bound: the cache entry when valid;
    // else the picture decoded from its file and its entry queued (or a
    // failure entry, and the decoder's error raised again). hit, when given,
    // says whether the cache answered.
    QImage Thumbnail(const QString &path, QSize bound, bool *hit = nullptr);

    // Thumbnail() of the shared cache, or a plain decode when it is off: the
    // work the thumbnail requests give the decoding pool.
    static QImage DecodeThumbnail(const QString &path, QSize bound);

    // The largest cache file read, and the pixel budget of reading one.
    static constexpr qint64 kMaxEntryBytes = 32LL * 1024 * 1024;
    static constexpr qint64 kEntryPixelBytes = 1024LL * 1024 * 4 * 2;

    // Tests replace write(2) to see a full disk or a failing device.
    static std::function<long(int fd, const void *data, unsigned long size)> WriteHook;

private:
    struct TWrite
    {
        QString Folder;
        TSource Source;
        QByteArray Png;
    };
    bool SafeFolder(const QString &folder) const;
    QString FailFolder() const;
    void Writer();

    QString FBase;
    QString FSoftware;

    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<TWrite> FQueue;
    bool FWriting = false;
    bool FQuit = false;
    std::thread FThread;
};
