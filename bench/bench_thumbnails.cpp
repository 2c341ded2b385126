// The thumbnail-loading benchmark: loads photo folders through the real main
// window (offscreen) and sets the figures beside a bare decoding pool and the
// reference tools, in one run. See bench/README.md.
//
//   bench_thumbnails [--repeat R] [--ref-runs K] [--no-magick]
//                    [--memory FOLDER] [--per-file-ref JPEG --per-file FILE...
//                    [--per-file-rounds R]] [--crafted FOLDER] FOLDER...
//   bench_thumbnails --write-crafted FOLDER
//
// Each FOLDER gets every row; the first one is the folder the targets are
// judged on. A folder holding WMF pictures gets no reference-tool rows (we
// don't hand metafiles to other renderers). --memory loads FOLDER once in a
// fresh process of this program (--one-load, internal) for the peak resident
// memory of that load alone. --per-file decodes each FILE and the JPEG at the
// thumbnail bound, one after the other in R rounds, and sets each file's
// median beside the JPEG's. --crafted takes a folder of small files that
// declare huge pictures (written by --write-crafted): each file's thumbnail in
// a fresh process (peak resident memory and time), then a load of the folder
// with a close of the main window in the middle (the longest stall).
#include "BenchStats.h"
#include "../tests/CraftedPictures.h"
#include "browser/ThumbnailProvider.h"
#include "browser/ufrmPrincipal.h"
#include "platform/forms/Application.h"
#include "platform/forms/Dialogs.h"
#include "platform/controls/FileCtrl.h"
#include "platform/picture/Picture.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/ThumbnailList.h"
#include "platform/picture/ThumbnailCache.h"
#include "platform/picture/Wmf.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The box thumbnails are decoded into, as the list does at a device pixel
// ratio of 1.
constexpr int kBound = TThumbnailList::kMaxThumbnailSize;
// The main window is resized to this before any load, so the grid's columns and visible rows stay
// the same from run to run, and with them the cell count of the priority-1 first screenful, which
// the row's notes print with these figures.
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;

// Targets.
constexpr double kMinVsVips = 2.0;
constexpr double kMinVsBarePool = 0.85;
// Milliseconds of the longest wait TStallWatch records, judged for the priority-0 loads, for the
// fresh-process load and for the crafted load with a close.
constexpr double kMaxStallMs = 50;
// Megabytes of VmHWM in the --memory fresh process, its KiB divided by 1024.
constexpr double kMaxPeakMb = 300;
constexpr double kMaxFirstScreenVsPool = 1.2;
// Set against the median of the WMF files' per-file ratios to the JPEG, and against each file's
// own ratio when the slower ones are listed.
constexpr double kMaxWmfVsJpeg = 1.0;
// Both crafted limits hold per file, each decoded in its own process; a file that is refused still
// passes when it stays within them.
constexpr double kMaxCraftedPeakMb = 150;
// Seconds are timed inside the child around the decode alone, so the process's own start does not
// count against this limit.
constexpr double kMaxCraftedSeconds = 1.5;

// Every Error adds one; main, OneLoad and the writing modes exit 1 when it is not zero, and
// MemoryRun counts a child's ERROR lines again in the parent.
int gErrors = 0;

void Error(const QString &text)
{
    ++gErrors;
    // Flushed at once so the line keeps its place among the table lines printed around it.
    std::printf("ERROR: %s\n", qPrintable(text));
    std::fflush(stdout);
}

bool IsPictureName(const QString &name)
{
    // Compared against the lower-cased suffix after the last dot, so "A.JPG" counts while
    // "a.jpg.txt" does not; the list is built on the first call only.
    static const QStringList kExtensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                            QStringLiteral("png"), QStringLiteral("gif"),
                                            QStringLiteral("bmp"), QStringLiteral("wmf")};
    return kExtensions.contains(QFileInfo(name).suffix().toLower());
}

bool IsWmfName(const QString &name)
{
    // Works on bare names and full paths alike, since only the suffix is looked at.
    return QFileInfo(name).suffix().compare(QStringLiteral("wmf"), Qt::CaseInsensitive) == 0;
}

// One folder's files as ReadFolder splits them: picture paths chosen by extension alone, and a
// count of everything else; no file contents are read for it.
struct TFolder
{
    QString path;
    QStringList pictures; // full paths, in name order
    int wmf = 0;          // of the pictures
    int otherFiles = 0;
};

TFolder ReadFolder(const QString &path)
{
    TFolder folder;
    folder.path = QDir(path).absolutePath();
    // QDir::Files takes regular files without subfolders and, under Qt's default filter, without
    // hidden files, so the dot-named bases WritePhotos writes are never counted; QDir::Name gives
    // the name order the pictures list keeps.
    const QFileInfoList entries = QDir(folder.path).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (IsPictureName(entry.fileName())) {
            folder.pictures.append(entry.absoluteFilePath());
            // The bool adds 0 or 1, counting metafiles among the pictures already appended.
            folder.wmf += IsWmfName(entry.fileName());
        } else {
            ++folder.otherFiles;
        }
    }
    return folder;
}

// Reads every file once, so that every row starts with the folder in the
// page cache.
void WarmPageCache(const TFolder &folder)
{
    // Non-pictures are read as well; a file that will not open is skipped.
    const QFileInfoList entries = QDir(folder.path).entryInfoList(QDir::Files);
    for (const QFileInfo &entry : entries) {
        QFile file(entry.absoluteFilePath());
        // Reads 1 MiB at a time until read returns nothing, which happens at the end of the file
        // or on an error; the data itself is dropped.
        if (file.open(QIODevice::ReadOnly))
            while (!file.read(1 << 20).isEmpty()) {
            }
    }
}

// Peak resident memory (VmHWM) in KiB, and its reset (Linux 4.0 and later).
qint64 PeakResidentKb()
{
    // The line reads like "VmHWM:   123456 kB": after the six-character key, trimming and
    // splitting at spaces leaves the number first. The result is -1 when the file cannot be opened
    // or has no such line, as off Linux.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool ResetPeakResident()
{
    // Writing "5" to clear_refs resets the high-water mark to the current resident size; true only
    // when the file opened and that one byte went in, and LoadPriority0 reports no peak (-1)
    // otherwise.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Measures how late the user-interface thread handles what is posted to it:
// a thread posts a call every 2 ms with the time of posting, and the call
// notes how long it waited. The longest wait is the longest stall.
class TStallWatch
{
public:
    void Start()
    {
        // Fresh vectors on every Start, and the posting thread and each queued call hold their own
        // shared_ptr copies, so a call still queued when the watch is gone writes into vectors it
        // keeps alive itself rather than into freed members.
        FLatencies = std::make_shared<std::vector<double>>();
        FPosted = std::make_shared<std::vector<Clock::time_point>>();
        FStop = false;
        FThread = std::thread([this, latencies = FLatencies, postedAt = FPosted] {
            // Runs until Stop sets FStop; Start must not be called again before Stop has joined
            // the thread, since assigning over a joinable std::thread ends the program.
            while (!FStop) {
                const Clock::time_point posted = Clock::now();
                // The lambda runs on the thread qApp lives in, the user-interface thread, only
                // when that thread next handles events, so the gap from posted to Clock::now()
                // inside it is how long that thread was busy with something else.
                QMetaObject::invokeMethod(
                    qApp,
                    [latencies, postedAt, posted] {
                        // Both vectors are written only here, on the user-interface thread, one
                        // right after the other, so a latency's index is also the index of its
                        // posting time.
                        latencies->push_back(
                            std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
                        postedAt->push_back(posted);
                    },
                    Qt::QueuedConnection);
                // The 2 ms gap bounds the resolution: a stall that falls between two posts may be
                // missed or measured short.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }

    // Stops posting and handles what is still waiting.
    void Stop()
    {
        // Stop must run on the user-interface thread: join waits until the posting loop sees
        // FStop, and processEvents then handles the calls posted last, so their waits count too.
        FStop = true;
        FThread.join();
        QCoreApplication::processEvents();
    }

    // 0 when no call was handled.
    double Max() const { return FLatencies->empty() ? 0 : *std::max_element(FLatencies->begin(), FLatencies->end()); }
    // The longest wait of a call posted from `from` on (Clock time).
    double MaxSince(Clock::time_point from) const
    {
        // A from of Clock::time_point::max(), as CraftedTable passes when no close was scheduled,
        // matches no posting time and gives 0.
        double most = 0;
        // The two vectors grow together, so the double bound only guards the loop.
        for (size_t i = 0; i < FPosted->size() && i < FLatencies->size(); ++i)
            if ((*FPosted)[i] >= from)
                most = std::max(most, (*FLatencies)[i]);
        return most;
    }
    // Over every handled call, in milliseconds, through BenchStats' Percentile.
    double P99() const { return Percentile(*FLatencies, 99); }
    size_t Samples() const { return FLatencies->size(); }

private:
    std::shared_ptr<std::vector<double>> FLatencies;
    std::shared_ptr<std::vector<Clock::time_point>> FPosted; // in the order handled, as FLatencies
    // Atomic because the user-interface thread writes it while the posting thread reads it.
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// The size a picture of naturalSize gets in the box: proportions kept,
// never enlarged.
QSize FitIn(QSize natural, int bound)
{
    // A size already within the box comes back as it is, an invalid one too, so callers check
    // validity first where it matters.
    if (natural.width() <= bound && natural.height() <= bound)
        return natural;
    // Example: 4000x3000 in 250 gives 250x187, the height 250*3000/4000 truncated; a 20000x10
    // strip would scale to 250x0, which expandedTo raises to 250x1.
    return natural.scaled(bound, bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// A metafile's size as its headers give it (invalid when they cannot be read).
QSize WmfNaturalSize(const QString &path)
{
    // The whole file is read for the header parse; an unreadable file and one that Wmf::ReadHeader
    // rejects with an Exception both give an invalid QSize, which CheckLoaded counts as misfitted.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QSize();
    try {
        return Wmf::ReadHeader(file.readAll()).NaturalSize;
    } catch (const Exception &) {
        return QSize();
    }
}

// The upright shape of a file's picture: its stored size turned as its EXIF
// orientation says.
QSize UprightSize(const QString &path)
{
    if (IsWmfName(path))
        return WmfNaturalSize(path);
    // reader.size() is the stored size, before any EXIF turn, and is invalid when the reader
    // cannot tell it.
    QImageReader reader(path);
    QSize size = reader.size();
    // Every EXIF orientation that turns by 90 or 270 degrees, mirrored or not, carries the
    // Rotate90 bit in Qt's flags, so this one test swaps width and height for all four of them; a
    // flip or mirror alone keeps the size.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

// The bare pool: the files decoded into the box with QImageReader (JPEG at a
// reduced DCT scale, orientation applied) on `threads` threads, nothing else.
// Metafiles, which Qt cannot read, go through our player at the box.
double BarePoolSeconds(const QStringList &files, int threads, int *decoded)
{
    // Each worker takes the next index with an atomic increment, so every file goes to exactly one
    // worker and the threads share the work however long each decode takes.
    std::atomic<int> next{0};
    std::atomic<int> ok{0};
    QElapsedTimer timer;
    // The timer starts before the threads are created, so their start and join are part of the
    // figure.
    timer.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            // i = next++ is taken again after every file; a worker ends at the first index past
            // the list.
            for (int i = next++; i < files.size(); i = next++) {
                if (IsWmfName(files[i])) {
                    try {
                        // A metafile counts as decoded when the player returns a non-null image;
                        // an Exception counts as a failure and is otherwise dropped.
                        if (!Wmf::DecodeFile(files[i], QSize(kBound, kBound)).isNull())
                            ++ok;
                    } catch (const Exception &) {
                    }
                    continue;
                }
                QImageReader reader(files[i]);
                reader.setAutoTransform(true);
                const QSize size = reader.size();
                // Without a valid size nothing is scaled and the picture decodes at full size.
                if (size.isValid())
                    reader.setScaledSize(FitIn(size, kBound));
                // A null image is a failed read; only non-null ones are counted into decoded.
                if (!reader.read().isNull())
                    ++ok;
            }
        });
    for (std::thread &worker : workers)
        worker.join();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // decoded may be null, as for the warm-up and the 1-thread rows, whose decode count is not
    // checked.
    if (decoded)
        *decoded = ok;
    return seconds;
}

// A reference tool run: wall-clock seconds, or nothing when it failed.
std::optional<double> RunVipsThumbnail(const QStringList &files)
{
    // The thumbnails go to a temporary folder that is removed when out goes out of scope, after
    // the count below.
    QTemporaryDir out;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // vipsthumbnail puts each input's base name in place of %s, which lets the output files be
    // counted against the inputs.
    QStringList arguments = {QStringLiteral("-s"), QString::number(kBound), QStringLiteral("-o"),
                             out.path() + QStringLiteral("/%s.jpg")};
    arguments += files;
    QElapsedTimer timer;
    // Timing starts before the process is launched, so its start-up is part of the figure.
    timer.start();
    process.start(QStringLiteral("vipsthumbnail"), arguments);
    // waitForFinished(-1) waits without a limit and is false when the process never started; a
    // crash or a non-zero exit also counts as failure, and the run drops out of the medians.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        Error(QStringLiteral("vipsthumbnail failed (%1)").arg(process.errorString()));
        return std::nullopt;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const int written = int(QDir(out.path()).entryList(QDir::Files).size());
    // A count that differs is reported, but the time is still kept.
    if (written != files.size())
        Error(QStringLiteral("vipsthumbnail wrote %1 thumbnails for %2 pictures").arg(written).arg(files.size()));
    return seconds;
}

std::optional<double> RunImageMagick(const QStringList &files)
{
    // One convert process per picture, so each launch is inside the time; the output names keep
    // the whole file name, suffix included, so no two pictures share one.
    QTemporaryDir out;
    QElapsedTimer timer;
    timer.start();
    for (const QString &file : files) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("convert"),
                      {file, QStringLiteral("-thumbnail"), QStringLiteral("%1x%1").arg(kBound),
                       out.path() + QLatin1Char('/') + QFileInfo(file).fileName() + QStringLiteral(".jpg")});
        // The first picture that fails ends the run with nothing, so a partial time is never kept.
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            Error(QStringLiteral("convert failed on %1").arg(file));
            return std::nullopt;
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

// The main window, with the desktop's pictures folder pointed at an empty
// folder so that building it starts no load, shown at a fixed size.
class TWindow
{
public:
    TWindow()
    {
        // The config and pictures folders live in FTemp, which goes with the window.
        const QString configHome = FTemp.filePath(QStringLiteral("config"));
        const QString pictures = FTemp.filePath(QStringLiteral("empty"));
        QDir().mkpath(configHome);
        QDir().mkpath(pictures);
        QFile dirs(configHome + QStringLiteral("/user-dirs.dirs"));
        // XDG_PICTURES_DIR in user-dirs.dirs under XDG_CONFIG_HOME is where Qt on Linux takes the
        // pictures location from; a failed write is counted as an error, and the window is built
        // anyway.
        if (!dirs.open(QIODevice::WriteOnly)
            || dirs.write("XDG_PICTURES_DIR=\"" + pictures.toUtf8() + "\"\n") <= 0)
            Error(QStringLiteral("cannot write %1").arg(dirs.fileName()));
        dirs.close();
        // qputenv changes this process's environment for as long as it runs, so child processes
        // started later see it as well.
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());

        // The settings file lives beside the executable; one this run made
        // goes with it.
        FIniPath = QFileInfo(Application->ExeName()).absolutePath() + QStringLiteral("/RizavOdorIZU.ini");
        FIniWasThere = QFileInfo::exists(FIniPath);

        // The form is built only after XDG_CONFIG_HOME points at the empty pictures folder.
        Form = std::make_unique<TfrmPrincipal>();
        // With this checked, navigating to a folder starts its load, which Load relies on for a
        // new folder.
        Form->chkLoadOnNavigate->setChecked(true);
        Form->show();
        // Resized after show, and the events are then handled once so the grid has its final
        // geometry before anything is timed.
        Form->resize(kWindowWidth, kWindowHeight);
        QCoreApplication::processEvents();
    }

    ~TWindow()
    {
        // The form goes first, in the body, before FTemp's folders are removed with the members
        // and before the ini check, so whatever the form writes when it is destroyed is already on
        // disk.
        Form.reset();
        // An ini that was there before this run is left in place, even when the run changed it.
        if (!FIniWasThere)
            QFile::remove(FIniPath);
    }

    // Starts a load of the folder: navigating to it, or the load button when
    // the window already stands on it. With priority 0 this returns when the
    // load has ended.
    void Load(const QString &folder)
    {
        // FFolder starts empty, so the first Load always navigates; it tracks only folders this
        // object navigated to.
        if (FFolder != folder) {
            FFolder = folder;
            Form->DirectoryListBox1->SetDirectory(folder);
        } else {
            Form->btnLoadClick(nullptr);
        }
    }

    std::unique_ptr<TfrmPrincipal> Form;

private:
    QTemporaryDir FTemp;
    QString FIniPath;
    bool FIniWasThere = false;
    QString FFolder;
};

struct TLoadResult
{
    // Seconds are timed around Load alone; the stalls are in milliseconds; peakKb stays -1 when
    // the peak could not be reset.
    double seconds = 0;
    double stallMax = 0;
    double stallP99 = 0;
    qint64 peakKb = -1;
    bool ok = false;
};

// Checks what a finished priority-0 load shows: every picture once, no other
// file, each with its picture, upright; a metafile at its own size fitted in
// the box.
bool CheckLoaded(TfrmPrincipal &form, const TFolder &folder, bool checkShapes)
{
    bool ok = true;
    // Items are in grid order; an index into them is also the index the provider and
    // CurrentPicture take.
    const TThumbnails &items = form.thumblst1->Thumbnails;
    const int expected = int(folder.pictures.size());
    if (items.Count() != expected) {
        Error(QStringLiteral("%1: %2 thumbnails for %3 pictures").arg(folder.path).arg(items.Count()).arg(expected));
        ok = false;
    }
    // lblqtd's text must parse to the count; text that is no number gives 0 and fails unless the
    // folder is empty.
    if (form.lblqtd->text().toInt() != expected) {
        Error(QStringLiteral("%1: the window counts %2 images, the folder holds %3")
                  .arg(folder.path, form.lblqtd->text())
                  .arg(expected));
        ok = false;
    }
    int empty = 0;
    int turned = 0;
    int misfitted = 0;
    const TThumbnailProvider &provider = form.Loader().Provider();
    for (int i = 0; i < items.Count(); ++i) {
        const TThumbnail *item = items[i];
        const TThumbnailProvider::TState state = provider.State(i);
        // Held and dropped both mean the picture was decoded; any other state after a finished
        // load counts as empty.
        if (state != TThumbnailProvider::psHeld && state != TThumbnailProvider::psDropped) {
            ++empty;
            continue;
        }
        const QImage picture = form.thumblst1->CurrentPicture(i);
        // The caption test runs even when checkShapes is false, since it needs no decode.
        if (!IsPictureName(item->Caption)) {
            Error(QStringLiteral("%1: a thumbnail for %2, which is no picture").arg(folder.path, item->Caption));
            ok = false;
        }
        if (checkShapes && !picture.isNull()) { // dropped for the budget: not here to check
            const QString path = folder.path + QLatin1Char('/') + item->Caption;
            // UprightSize reads headers, one parse per picture; BenchFolder asks for it on the
            // first run only, and always after the timer has stopped.
            const QSize upright = UprightSize(path);
            const QSize shown = picture.size();
            if (IsWmfName(path)) {
                // A metafile must match its header size fitted in the box within one pixel each
                // way, which allows for rounding between FitSize and the player; an unreadable
                // header always counts as misfitted.
                const QSize fitted = Picture::FitSize(upright, QSize(kBound, kBound));
                if (!upright.isValid() || std::abs(fitted.width() - shown.width()) > 1
                    || std::abs(fitted.height() - shown.height()) > 1)
                    ++misfitted;
            } else if ((upright.width() > upright.height()) != (shown.width() > shown.height())) {
                // Only the orientation is compared: a landscape picture must show landscape and a
                // square counts as not landscape, so an upright 3000x4000 portrait shown as
                // 250x187 counts as turned.
                ++turned;
            }
        }
    }
    // Each check is reported once with its count rather than per thumbnail.
    if (empty) {
        Error(QStringLiteral("%1: %2 thumbnails without a picture after the load").arg(folder.path).arg(empty));
        ok = false;
    }
    if (turned) {
        Error(QStringLiteral("%1: %2 thumbnails not upright (EXIF orientation)").arg(folder.path).arg(turned));
        ok = false;
    }
    if (misfitted) {
        Error(QStringLiteral("%1: %2 WMF thumbnails not at their size fitted in %3x%3")
                  .arg(folder.path)
                  .arg(misfitted)
                  .arg(kBound));
        ok = false;
    }
    return ok;
}

TLoadResult LoadPriority0(TWindow &window, const TFolder &folder, bool checkShapes)
{
    TfrmPrincipal &form = *window.Form;
    // The priority is set and its change handled before the peak reset and the timers, so neither
    // counts it.
    form.rgPrioridade->SetItemIndex(0);
    QCoreApplication::processEvents();

    TLoadResult result;
    // Reset just before the load, so the peak read after it is this load's high-water mark; when
    // the reset fails, the result keeps -1 rather than the process's lifetime peak.
    const bool reset = ResetPeakResident();
    TStallWatch watch;
    watch.Start();
    QElapsedTimer timer;
    timer.start();
    window.Load(folder.path);
    // Read before watch.Stop, so the events Stop handles are not timed.
    result.seconds = timer.nsecsElapsed() / 1e9;
    watch.Stop();
    // Read after Stop, so the peak also covers what Stop's processEvents did.
    result.peakKb = reset ? PeakResidentKb() : -1;
    result.stallMax = watch.Max();
    result.stallP99 = watch.P99();
    // Anything but wdNone means the priority-0 load returned early; the thumbnails are still
    // checked.
    if (form.WhatDoing() != wdNone)
        Error(QStringLiteral("%1: the load returned before it ended").arg(folder.path));
    // Checked after every figure is taken, so the checks cost nothing in the times.
    result.ok = CheckLoaded(form, folder, checkShapes);
    return result;
}

struct TFirstScreen
{
    double seconds = 0;
    QStringList files; // the pictures of the first screenful
    bool ok = false;
};

// Priority 1: from the load request until every cell of the first screenful
// has been painted with its picture.
TFirstScreen LoadPriority1(TWindow &window, const TFolder &folder)
{
    TfrmPrincipal &form = *window.Form;
    TThumbnailList *list = form.thumblst1;
    form.rgPrioridade->SetItemIndex(1);
    QCoreApplication::processEvents();

    TFirstScreen result;
    // Indices of cells painted with a picture, filled from PicturePainted during the load and
    // during the wait.
    std::set<int> painted;
    QEventLoop loop;
    bool loadReturned = false;
    // False until Load has returned, so a paint that arrives while Load runs cannot quit the loop
    // before exec: QEventLoop::exec clears an earlier exit request, and that quit would be lost.
    // With no visible cell, or no thumbnails at all, it is false too.
    const auto allPainted = [&] {
        const auto [first, last] = list->VisibleRange();
        if (!loadReturned || first > last || list->Thumbnails.Count() == 0)
            return false;
        // Every visible index must be in painted; cells painted and then scrolled out of view do
        // not matter.
        for (int i = first; i <= last; ++i)
            if (!painted.count(i))
                return false;
        return true;
    };
    const QMetaObject::Connection connection =
        QObject::connect(list, &TThumbnailList::PicturePainted, &loop, [&](int index) {
            painted.insert(index);
            if (allPainted())
                loop.quit();
        });
    QTimer timeout;
    timeout.setSingleShot(true);
    // exit(1) makes exec return 1, which tells a timeout apart from quit's 0.
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] { loop.exit(1); });

    QElapsedTimer timer;
    timer.start();
    // At priority 1 Load may return before the pictures are in, or with the first screenful
    // already painted; the check below skips the loop in that case.
    window.Load(folder.path);
    loadReturned = true;
    bool timedOut = false;
    if (!allPainted()) {
        // The 30-second limit starts only when a wait is needed.
        timeout.start(30000);
        timedOut = loop.exec() != 0;
    }
    // Counts Load and the wait together, from the request to the last paint needed.
    result.seconds = timer.nsecsElapsed() / 1e9;
    // Disconnected before the set and the loop go out of scope, so later paints reach neither.
    QObject::disconnect(connection);

    if (timedOut) {
        Error(QStringLiteral("%1: the first screenful was not painted within 30 s (%2 cells painted)")
                  .arg(folder.path)
                  .arg(painted.size()));
        // A timeout leaves ok false and files empty, so BenchFolder leaves this run out of the
        // first-screen rows.
        return result;
    }
    // The visible range after the wait names the files the bare pool then decodes for the
    // comparison.
    const auto [first, last] = list->VisibleRange();
    for (int i = first; i <= last; ++i)
        result.files.append(list->Thumbnails[i]->Filename);
    // False also when the visible range is empty.
    result.ok = !result.files.isEmpty();
    return result;
}

// One priority-0 load in this process, for a fresh process's peak.
int OneLoad(const QString &path)
{
    const TFolder folder = ReadFolder(path);
    // The child warms the page cache itself, as the parent does before its rows.
    WarmPageCache(folder);
    // MemoryRun sets VEVIR_BENCH_CACHE when the load should read from a filled thumbnail cache;
    // without it no cache is installed here.
    const QString cacheBase = qEnvironmentVariable("VEVIR_BENCH_CACHE");
    if (!cacheBase.isEmpty())
        TThumbnailCache::SetShared(std::make_shared<TThumbnailCache>(cacheBase, QStringLiteral("vevir-urod-bench")));
    TWindow window;
    // Shapes are not checked in the fresh process.
    const TLoadResult load = LoadPriority0(window, folder, false);
    // The RESULT line is one space-separated list of key=value pairs, which MemoryRun splits.
    // peak_kb is read anew here, after the checks, so it spans from LoadPriority0's reset (or from
    // the process's start when that reset failed) through CheckLoaded. ok is 1 only for a load
    // that checked out with no error at all in this process.
    std::printf("RESULT images=%lld seconds=%.4f peak_kb=%lld stall_max=%.2f stall_p99=%.2f ok=%d\n",
                qlonglong(folder.pictures.size()), load.seconds, PeakResidentKb(), load.stallMax,
                load.stallP99, load.ok && gErrors == 0 ? 1 : 0);
    return gErrors ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The table

void Row(const char *name, int runs, double seconds, int images, const QString &notes = QString())
{
    // A row with no runs prints "not run" instead of NaN figures.
    if (runs == 0) {
        std::printf("  %-40s %4d  not run\n", name, runs);
        return;
    }
    // The rate is images over median seconds; zero or negative seconds give NaN, which printf
    // shows as nan.
    const double rate = seconds > 0 ? images / seconds : std::nan("");
    std::printf("  %-40s %4d %9.3f %9.1f  %s\n", name, runs, seconds, rate, qPrintable(notes));
}

void Target(const char *name, double value, const char *unit, bool lowerIsBetter, double target)
{
    // A NaN value, as from a ratio with a missing median, prints n/a and neither passes nor fails.
    const bool known = !std::isnan(value);
    // Example: vipsthumbnail at 6.0 s over ours at 2.0 s gives 3.00x, a PASS against >= 2.0.
    const bool pass = known && (lowerIsBetter ? value <= target : value >= target);
    std::printf("  %-56s %9.2f %-3s target %s %-6.2f %s\n", name, value, unit, lowerIsBetter ? "<=" : ">=", target,
                known ? (pass ? "PASS" : "FAIL") : "n/a");
}

struct TFolderFigures
{
    QString path;
    int images = 0;
    int wmf = 0;
    // NaN until set, so a row with no successful run shows as n/a in the targets.
    double ours = std::nan("");        // priority 0, median wall seconds
    double oursStall = std::nan("");   // median of the runs' longest stalls
    double pool2 = std::nan("");
    double vips = std::nan("");
    double firstScreen = std::nan("");
    double firstScreenPool = std::nan("");
};

struct TOptions
{
    // main rejects repeat below 1, refRuns below 0 and perFileRounds below 1; refRuns 0 skips the
    // reference tools in the folder rows, while CacheTable still runs vipsthumbnail once.
    int repeat = 3;
    int refRuns = 1;
    bool magick = true;
    QString memoryFolder;
    QStringList folders;
    QString perFileRef;
    QStringList perFile;
    int perFileRounds = 100;
    QString crafted;
    QString cacheFolder;
    QString scrollFolder;
    QString entriesFolder;
    QString cacheBase; // --scroll's thumbnail cache (a full one kept by run-startup)
};

TFolderFigures BenchFolder(TWindow &window, const QString &path, const TOptions &options)
{
    TFolderFigures figures;
    const TFolder folder = ReadFolder(path);
    figures.path = folder.path;
    figures.images = int(folder.pictures.size());
    figures.wmf = folder.wmf;
    const int n = figures.images;
    std::printf("\n%s\n  %d pictures%s, %d other files\n", qPrintable(folder.path), n,
                folder.wmf ? qPrintable(QStringLiteral(" (%1 WMF)").arg(folder.wmf)) : "", folder.otherFiles);
    // The page cache is warmed before any row, for every row of this folder.
    WarmPageCache(folder);
    // Loads the image plugins before anything is timed.
    BarePoolSeconds(folder.pictures.mid(0, 4), 1, nullptr);

    // One entry per run in each vector; oursPeak may be shorter when the peak could not be reset,
    // and first and firstPool when a first screenful timed out.
    std::vector<double> ours, oursStall, oursP99, oursPeak, pool2, pool1, first, firstPool;
    int firstCells = 0;
    // The rows are interleaved within each run, so a slowdown of the machine falls on all of them
    // rather than on one row's block of runs.
    for (int run = 0; run < options.repeat; ++run) {
        // Shapes are checked on the first run only, and that check runs after the timing in any
        // case.
        const TLoadResult load = LoadPriority0(window, folder, run == 0);
        ours.push_back(load.seconds);
        oursStall.push_back(load.stallMax);
        oursP99.push_back(load.stallP99);
        if (load.peakKb >= 0)
            oursPeak.push_back(load.peakKb / 1024.0);

        int decoded = 0;
        pool2.push_back(BarePoolSeconds(folder.pictures, 2, &decoded));
        // Every picture must decode in the bare pool, or its figure would not cover the same work
        // as ours.
        if (decoded != n)
            Error(QStringLiteral("bare pool decoded %1 of %2 pictures").arg(decoded).arg(n));
        pool1.push_back(BarePoolSeconds(folder.pictures, 1, nullptr));

        const TFirstScreen screen = LoadPriority1(window, folder);
        if (screen.ok) {
            first.push_back(screen.seconds);
            // Taken from the last successful run; the visible range stays the same from run to run
            // while the window size does not change.
            firstCells = int(screen.files.size());
            // The bare pool decodes exactly the cells the first screenful showed, so the two
            // figures cover the same pictures.
            firstPool.push_back(BarePoolSeconds(screen.files, 2, nullptr));
        }
        std::printf("  run %d: priority 0 %.3f s (stall %.1f ms), pool 2 threads %.3f s, "
                    "pool 1 thread %.3f s, priority 1 first screenful %s\n",
                    run + 1, load.seconds, load.stallMax, pool2.back(), pool1.back(),
                    screen.ok ? qPrintable(QStringLiteral("%1 s").arg(screen.seconds, 0, 'f', 3))
                              : "failed");
        std::fflush(stdout);
    }

    // The reference tools would draw metafiles with another program's player;
    // they run on the photo folders only.
    const bool references = folder.wmf == 0;
    // Both stay empty for a folder with metafiles, which leaves figures.vips at NaN.
    std::vector<double> vips, magick;
    for (int run = 0; references && run < options.refRuns; ++run) {
        // A failed tool run is left out, so these vectors may hold fewer than refRuns times.
        if (const auto seconds = RunVipsThumbnail(folder.pictures))
            vips.push_back(*seconds);
        if (options.magick)
            if (const auto seconds = RunImageMagick(folder.pictures))
                magick.push_back(*seconds);
    }

    // These medians are kept for FolderTargets; the other rows are printed only.
    figures.ours = Median(ours);
    figures.oursStall = Median(oursStall);
    figures.pool2 = Median(pool2);
    figures.vips = Median(vips);
    figures.firstScreen = Median(first);
    figures.firstScreenPool = Median(firstPool);

    std::printf("  %-40s %4s %9s %9s  %s\n", "row (medians)", "runs", "wall s", "images/s", "notes");
    // oursStall has one entry for each entry of ours, so the test on ours guards the max over
    // oursStall; the peak is the median of the runs whose reset worked.
    Row("ours, priority 0 (whole folder)", int(ours.size()), figures.ours, n,
        QStringLiteral("longest stall %1 ms (worst run %2), p99 %3 ms, peak RSS %4 MB")
            .arg(figures.oursStall, 0, 'f', 1)
            .arg(ours.empty() ? 0 : *std::max_element(oursStall.begin(), oursStall.end()), 0, 'f', 1)
            .arg(Median(oursP99), 0, 'f', 2)
            .arg(Median(oursPeak), 0, 'f', 0));
    Row("ours, priority 1 (first screenful)", int(first.size()), figures.firstScreen, firstCells,
        QStringLiteral("%1 cells at %2x%3").arg(firstCells).arg(kWindowWidth).arg(kWindowHeight));
    Row("bare pool, 2 threads", int(pool2.size()), figures.pool2, n);
    Row("bare pool, 1 thread", int(pool1.size()), Median(pool1), n);
    Row("bare pool, 2 threads, first screenful", int(firstPool.size()), figures.firstScreenPool, firstCells);
    if (!references) {
        std::printf("  (no reference tools here: the folder holds WMF pictures)\n");
    } else {
        Row("vipsthumbnail -s 250", int(vips.size()), figures.vips, n);
        if (options.magick)
            Row("convert -thumbnail 250x250, per file", int(magick.size()), Median(magick), n);
    }
    std::fflush(stdout);
    return figures;
}

std::optional<TLoadResult> MemoryRun(const QString &folder, int *images, const QString &cacheBase = QString())
{
    QProcess child;
    // Without a cache base the child inherits this process's environment unchanged; with one, the
    // whole current environment is copied and the variable added.
    if (!cacheBase.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEVIR_BENCH_CACHE"), cacheBase);
        child.setProcessEnvironment(env);
    }
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child is this same executable in its --one-load mode, so the peak it reports belongs to
    // that load in an otherwise fresh process.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one-load"), folder});
    // No time limit is set; false also when the child never started.
    if (!child.waitForFinished(-1)) {
        Error(QStringLiteral("the fresh process for %1 did not finish").arg(folder));
        return std::nullopt;
    }
    // stdout is read whole once the child has ended, its stderr having gone straight to ours.
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    // Each child line starting "ERROR" is counted here again, without the seven characters of
    // "ERROR: "; the first RESULT line ends the scan, and its fields are the ones used.
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("ERROR")))
            Error(line.mid(7));
        if (!line.startsWith(QStringLiteral("RESULT ")))
            continue;
        QHash<QString, QString> values;
        // Each pair splits at its first '=': section(0, 0) is the key and section(1) everything
        // after it, further '=' included.
        for (const QString &pair : line.mid(7).split(QLatin1Char(' ')))
            values.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        TLoadResult result;
        result.seconds = values.value(QStringLiteral("seconds")).toDouble();
        result.peakKb = values.value(QStringLiteral("peak_kb")).toLongLong();
        result.stallMax = values.value(QStringLiteral("stall_max")).toDouble();
        result.stallP99 = values.value(QStringLiteral("stall_p99")).toDouble();
        // Success is taken from the child's own ok flag.
        result.ok = values.value(QStringLiteral("ok")) == QStringLiteral("1");
        *images = values.value(QStringLiteral("images")).toInt();
        return result;
    }
    // A child that printed no RESULT, such as one that crashed, counts as an error and gives no
    // figures.
    Error(QStringLiteral("the fresh process for %1 printed no result").arg(folder));
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// One file at a time

// The records of a metafile, walked by their sizes after the headers
// (-1 when the headers are cut short).
int WmfRecordCount(const QByteArray &data)
{
    // Reads a little-endian 16-bit word at a byte offset; callers check the bounds before each
    // use.
    const auto word = [&](qint64 at) { return uint(uchar(data[at])) | uint(uchar(data[at + 1])) << 8; };
    qint64 at = 0;
    // When the first two words hold the placeable header's key, its 22 bytes are stepped over and
    // the standard header follows.
    if (data.size() >= 22 && word(0) == 0xCDD7 && word(2) == 0x9AC6)
        at = 22; // the placeable header
    // The standard header's 18 bytes must be present.
    if (at + 18 > data.size())
        return -1;
    // The standard header's second word gives its own size in words, so doubling it steps to the
    // first record.
    at += qint64(word(at + 2)) * 2;
    int count = 0;
    while (at + 6 <= data.size()) {
        // A record starts with its size in words, a 32-bit value stored as two words with the low
        // word first, followed by its function word.
        const qint64 words = qint64(word(at)) | qint64(word(at + 2)) << 16;
        ++count;
        // A function word of 0 ends the walk, and so does a size under 3 words, the two size words
        // and the function word alone, which would not move past the record; either record is
        // still counted.
        if (word(at + 4) == 0 || words < 3)
            break; // the closing record, or a broken size
        // Example: a record of 5 words moves the walk 10 bytes on; the loop also ends when fewer
        // than 6 bytes remain.
        at += words * 2;
    }
    return count;
}

struct TPerFile
{
    QString name;
    double medianMs = std::nan("");
    double ratio = std::nan(""); // median / the JPEG's median
};

struct TPerFileFigures
{
    std::vector<TPerFile> wmf;
    double typicalRatio = std::nan(""); // median of the WMF files' ratios
};

// Decodes the JPEG and each file at the thumbnail bound through the picture
// layer, on this thread, in rounds: every round decodes every file once, each
// round starting one file further on, so that the files share the machine's
// ups and downs. The first two rounds are left out.
TPerFileFigures PerFileTable(const QString &jpeg, const QStringList &files, int rounds)
{
    // Warm-up rounds run in full, but their times are not recorded.
    constexpr int kWarmUp = 2;
    // The JPEG is index 0, the one every ratio below divides by.
    const QStringList all = QStringList{jpeg} + files;
    const int n = int(all.size());
    const QSize bound(kBound, kBound);
    std::vector<std::vector<double>> ms(static_cast<size_t>(n));
    std::vector<QSize> shown(static_cast<size_t>(n));
    for (int round = 0; round < kWarmUp + rounds; ++round)
        for (int k = 0; k < n; ++k) {
            // Each round starts one further on: with three files round 0 runs 0,1,2, round 1 runs
            // 1,2,0 and round 2 runs 2,0,1, so each file takes each place in turn.
            const int i = (round + k) % n;
            QElapsedTimer timer;
            timer.start();
            QImage image;
            try {
                image = Picture::DecodePictureFile(all[i], bound);
            } catch (const Exception &e) {
                Error(QStringLiteral("%1: %2").arg(all[i], e.Message()));
                // Any decoding failure ends the table with empty figures, and main then skips the
                // WMF target.
                return {};
            }
            const double elapsed = timer.nsecsElapsed() / 1e6;
            // The shown size is taken on every round, so the table prints the size of the last
            // decode.
            shown[size_t(i)] = image.size();
            if (round >= kWarmUp)
                ms[size_t(i)].push_back(elapsed);
        }

    std::printf("\nOne file at a time: Picture::DecodePictureFile at %dx%d, one thread, %d interleaved rounds\n",
                kBound, kBound, rounds);
    std::printf("  %-34s %7s %8s %10s %9s %15s %8s\n", "file", "KB", "records", "thumbnail", "median ms",
                "p10-p90 ms", "vs JPEG");
    // The JPEG's median, the denominator of every ratio.
    const double jpegMs = Median(ms[0]);
    TPerFileFigures figures;
    std::vector<double> ratios;
    for (int i = 0; i < n; ++i) {
        QFile file(all[i]);
        // An unreadable file prints 0 KB and, for a metafile, -1 records.
        const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const bool wmf = IsWmfName(all[i]);
        const double median = Median(ms[size_t(i)]);
        const QString name = QFileInfo(all[i]).fileName();
        std::printf("  %-34s %7.0f %8s %10s %9.2f %7.2f-%-7.2f %7.2fx\n", qPrintable(name), data.size() / 1024.0,
                    wmf ? qPrintable(QString::number(WmfRecordCount(data))) : "-",
                    qPrintable(QStringLiteral("%1x%2").arg(shown[size_t(i)].width()).arg(shown[size_t(i)].height())),
                    median, Percentile(ms[size_t(i)], 10), Percentile(ms[size_t(i)], 90), median / jpegMs);
        // Only metafiles go into the figures; the other files are printed for comparison only.
        if (wmf) {
            figures.wmf.push_back({name, median, median / jpegMs});
            ratios.push_back(median / jpegMs);
        }
    }
    figures.typicalRatio = Median(ratios);
    std::fflush(stdout);
    return figures;
}

// The targets, judged on the first folder, and the other folders beside it.
void FolderTargets(const std::vector<TFolderFigures> &folders, const std::optional<TLoadResult> &memory,
                   int memoryImages)
{
    // The caller passes a non-empty list; the first folder is the one judged.
    const TFolderFigures &main = folders.front();
    std::printf("\nTargets (on %s, medians)\n", qPrintable(QFileInfo(main.path).fileName()));
    // Rates over the same pictures: the ratio of rates is the inverse ratio of times.
    Target("priority 0 speed vs vipsthumbnail", main.vips / main.ours, "x", false, kMinVsVips);
    // pool2 / ours: 1.0 means as fast as the bare pool.
    Target("priority 0 speed vs bare 2-thread pool", main.pool2 / main.ours, "x", false, kMinVsBarePool);
    Target("longest user-interface stall, priority 0", main.oursStall, "ms", true, kMaxStallMs);
    // Present only when --memory was given and its fresh process printed a result.
    if (memory) {
        Target(qPrintable(QStringLiteral("peak RSS after %1 pictures (fresh process)").arg(memoryImages)),
               memory->peakKb / 1024.0, "MB", true, kMaxPeakMb);
        Target("longest user-interface stall, that load", memory->stallMax, "ms", true, kMaxStallMs);
    }
    // Times, not rates, so lower is better here.
    Target("priority 1 first screenful vs bare pool, same pictures", main.firstScreen / main.firstScreenPool, "x",
           true, kMaxFirstScreenVsPool);
    // The other folders are printed as notes and never judged.
    for (size_t i = 1; i < folders.size(); ++i) {
        const TFolderFigures &other = folders[i];
        const QString name = QFileInfo(other.path).fileName();
        // A photo folder is set against vipsthumbnail; a folder with metafiles has no vips figure
        // and is set beside the main folder in images per second instead.
        if (other.wmf == 0) {
            std::printf("  (%s: %.2fx vipsthumbnail, %.2fx bare pool, stall %.1f ms, first screenful %.2fx pool)\n",
                        qPrintable(name), other.vips / other.ours, other.pool2 / other.ours, other.oursStall,
                        other.firstScreen / other.firstScreenPool);
            continue;
        }
        // A folder with metafiles: set beside the main folder.
        std::printf("  (%s, %d pictures of which %d WMF: %.2fx bare pool, stall %.1f ms, first screenful %.2fx "
                    "pool;\n   priority 0 %.3f s vs %.3f s on %s with %d pictures: %.1f vs %.1f images/s)\n",
                    qPrintable(name), other.images, other.wmf, other.pool2 / other.ours, other.oursStall,
                    other.firstScreen / other.firstScreenPool, other.ours, main.ours,
                    qPrintable(QFileInfo(main.path).fileName()), main.images, other.images / other.ours,
                    main.images / main.ours);
    }
}


// ---------------------------------------------------------------------------
// Crafted files

int WriteCrafted(const QString &folder)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    // Each entry pairs a file name with the CraftedPictures writer for it; the sizes in the names
    // are the pictures the files declare.
    struct TFile {
        const char *name;
        std::function<bool(const QString &)> write;
    };
    const TFile files[] = {
        {"png-1bit-16000x16000.png",
         [](const QString &p) { return Crafted::WritePng(p, 16000, 16000, Crafted::TPngKind::Bits1); }},
        {"png-grey-16000x16000.png",
         [](const QString &p) { return Crafted::WritePng(p, 16000, 16000, Crafted::TPngKind::Grey8); }},
        {"png-grey-interlaced-16000x16000.png",
         [](const QString &p) { return Crafted::WritePng(p, 16000, 16000, Crafted::TPngKind::Grey8, true); }},
        {"bmp-rle8-16384x16384.bmp", [](const QString &p) { return Crafted::WriteBmp(p, 16384, 16384, 80); }},
        {"gif-16000x16000.gif", [](const QString &p) { return Crafted::WriteGif(p, 16000, 16000); }},
        {"jpeg-progressive-8000x8000.jpg",
         [](const QString &p) { return Crafted::WriteProgressiveJpeg(p, 8000, 8000); }},
    };
    for (const TFile &file : files) {
        const QString path = dir.filePath(QString::fromLatin1(file.name));
        // Existing files are kept, so a second run only writes what is missing.
        if (QFileInfo::exists(path))
            continue;
        // Each file is written under a ".part" name and renamed once complete, so an interrupted
        // write never leaves a file under the final name for the check above to keep; the first
        // failure ends the mode with exit code 1.
        if (!file.write(path + QStringLiteral(".part")) || !QFile::rename(path + QStringLiteral(".part"), path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

// One thumbnail in this process, for a fresh process's peak.
int OneThumbnail(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    // Filled by DecodePictureFile through its third argument, and printed divided by 1024 as
    // pixel_kb.
    qint64 pixels = 0;
    QString error;
    // Stays the default invalid size when the decode throws, so a refused file prints -1x-1.
    QSize size;
    try {
        size = Picture::DecodePictureFile(path, QSize(kBound, kBound), &pixels).size();
    } catch (const Exception &e) {
        error = e.Message();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    // No reset of the peak here: it spans the whole child process, its start included.
    std::printf("RESULT seconds=%.4f peak_kb=%lld pixel_kb=%lld size=%dx%d\n", seconds, PeakResidentKb(),
                pixels / 1024, size.width(), size.height());
    // A refusal adds a line, and the exit code is 0 either way, so CraftedTable tells refusals by
    // that line.
    if (!error.isEmpty())
        std::printf("REFUSED %s\n", qPrintable(error));
    return 0;
}

// Each crafted file's thumbnail in a fresh process, then a priority-0 load of
// them all with the main window closed while the load runs.
bool CraftedTable(const QString &folder)
{
    const TFolder files = ReadFolder(folder);
    std::printf("\nCrafted files (%s): one %dx%d thumbnail each in a fresh process\n",
                qPrintable(files.path), kBound, kBound);
    std::printf("  %-38s %8s %8s %9s %10s  %s\n", "file", "file KB", "seconds", "peak MB", "pixels MB",
                "result");
    bool allPass = true;
    // Each picture goes to its own child, this executable in --one-thumbnail mode, so one file's
    // memory never adds to another's peak.
    for (const QString &path : files.pictures) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one-thumbnail"), path});
        if (!child.waitForFinished(-1)) {
            Error(QStringLiteral("the fresh process for %1 did not finish").arg(path));
            allPass = false;
            continue;
        }
        QHash<QString, QString> values;
        QString refused;
        for (const QString &line : QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("REFUSED ")))
                refused = line.mid(8);
            if (line.startsWith(QStringLiteral("RESULT ")))
                for (const QString &pair : line.mid(7).split(QLatin1Char(' ')))
                    values.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        }
        // No RESULT line or a non-zero exit, such as from a crash, fails the file and prints no
        // row for it.
        if (values.isEmpty() || child.exitCode() != 0) {
            Error(QStringLiteral("the fresh process for %1 printed no result").arg(path));
            allPass = false;
            continue;
        }
        const double seconds = values.value(QStringLiteral("seconds")).toDouble();
        const double peakMb = values.value(QStringLiteral("peak_kb")).toDouble() / 1024;
        // A refused file passes when it stays within the time and memory limits, decoded or not.
        const bool pass = seconds <= kMaxCraftedSeconds && peakMb <= kMaxCraftedPeakMb;
        allPass &= pass;
        std::printf("  %-38s %8.0f %8.3f %9.1f %10.2f  %s %s\n", qPrintable(QFileInfo(path).fileName()),
                    QFileInfo(path).size() / 1024.0, seconds, peakMb,
                    values.value(QStringLiteral("pixel_kb")).toDouble() / 1024,
                    refused.isEmpty() ? qPrintable(values.value(QStringLiteral("size"))) : "refused",
                    pass ? "PASS" : "FAIL");
        if (!refused.isEmpty())
            std::printf("      %s\n", qPrintable(refused));
    }
    std::printf("  targets: each under %.0f MB of peak resident memory and within %.1f s\n", kMaxCraftedPeakMb,
                kMaxCraftedSeconds);

    // The load, with a close of the main window (into the notification area,
    // with its balloon) 300 ms in.
    TWindow window;
    TfrmPrincipal &form = *window.Form;
    // Priority 0, as in LoadPriority0, but here the peak is not reset and the load is not checked.
    form.rgPrioridade->SetItemIndex(0);
    QCoreApplication::processEvents();
    // Without a notification area a close would end the program.
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    if (!tray)
        std::printf("  no notification area here: the load runs without the close (run it on a desktop)\n");
    // The close would end the program without a notification area, so both closes are skipped
    // there and only the load runs.
    if (tray) {
        // The same close with nothing loading, for what the close itself costs.
        TStallWatch idle;
        // The close is scheduled 300 ms in, and events are handled for 600 ms in slices of at most
        // 10 ms, so the close falls inside the watch.
        idle.Start();
        QElapsedTimer wait;
        wait.start();
        // With &form as context, the timed call is dropped if the form is destroyed first.
        QTimer::singleShot(300, &form, [&form] { form.close(); });
        while (wait.elapsed() < 600)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        idle.Stop();
        std::printf("  a close with nothing loading: longest stall %.1f ms\n", idle.Max());
        // The form is shown again after the close hid it, for the load that follows.
        form.show();
        QCoreApplication::processEvents();
    }
    TStallWatch watch;
    watch.Start();
    // Stays at its maximum when no close is scheduled, so MaxSince then gives 0.
    Clock::time_point closedAt = Clock::time_point::max();
    if (tray)
        QTimer::singleShot(300, &form, [&form, &closedAt] {
            closedAt = Clock::now();
            form.close();
        });
    QElapsedTimer timer;
    timer.start();
    // The load returns when it has ended, and the 300 ms timer can fire while it runs as long as
    // the load handles events.
    window.Load(files.path);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // The close may come after a quick load: the stall is watched until then.
    while (timer.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    watch.Stop();
    std::printf("  load of the folder with a close at 300 ms: %.3f s, longest stall %.1f ms (%.1f ms from the "
                "close on), p99 %.2f ms (%zu samples)\n",
                seconds, watch.Max(), watch.MaxSince(closedAt), watch.P99(), watch.Samples());
    // The whole load's longest stall is judged, before the close as well as after it.
    Target("longest user-interface stall, crafted files with a close", watch.Max(), "ms", true, kMaxStallMs);
    // True only when every file passed and the stall stayed within its limit.
    return allPass && watch.Max() <= kMaxStallMs;
}

// ---------------------------------------------------------------------------
// The desktop's thumbnail cache

// COUNT camera-like photos of 4000 x 3000 in FOLDER: a dozen distinct JPEGs
// (gradients, shapes and grain, quality 90), the other names hard links to
// them, so the viewer opens and decodes every name.
int WritePhotos(const QString &folder, int count)
{
    QDir().mkpath(folder);
    // Twelve images are encoded, once each; every other name is a hard link to one of them.
    constexpr int kBases = 12;
    QStringList bases;
    for (int b = 0; b < kBases; ++b) {
        // The leading dot makes the bases hidden files, which ReadFolder's QDir::Files filter
        // leaves out, so only the IMG names count as the folder's pictures.
        const QString base = QStringLiteral("%1/.base%2.jpg").arg(folder).arg(b);
        bases << base;
        // An existing base is kept, so a second run reuses the encoded files.
        if (QFileInfo::exists(base))
            continue;
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 4000, 3000);
        // Hues step 29 degrees per base: base 0 runs from hue 0 to 140, base 1 from 29 to 169.
        sky.setColorAt(0, QColor::fromHsv(b * 29 % 360, 120, 230));
        sky.setColorAt(1, QColor::fromHsv((b * 29 + 140) % 360, 200, 60));
        painter.fillRect(image.rect(), sky);
        for (int k = 0; k < 40; ++k) {
            painter.setBrush(QColor::fromHsv((b * 53 + k * 37) % 360, 180, 200));
            // Forty ellipses whose centres wrap inside the 4000x3000 frame and whose radii grow
            // with k, from 90x60 up to 363x255.
            painter.drawEllipse(QPoint((k * 977 + b * 131) % 4000, (k * 613 + b * 71) % 3000), 90 + k * 7, 60 + k * 5);
        }
        painter.end();
        // A fixed seed per base, so every run writes the same grain.
        quint32 seed = 12345u + quint32(b);
        for (int y = 0; y < 3000; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < 4000; ++x) {
                // A linear congruential step; the top four bits give 0 to 15, so the grain runs
                // from -8 to 7, added to each channel and clamped to 0-255.
                seed = seed * 1664525u + 1013904223u;
                const int grain = int(seed >> 28) - 8;
                const QRgb c = row[x];
                row[x] = qRgb(qBound(0, qRed(c) + grain, 255), qBound(0, qGreen(c) + grain, 255),
                              qBound(0, qBlue(c) + grain, 255));
            }
        }
        // A failed save is counted as an error.
        if (!image.save(base, "JPEG", 90))
            Error(QStringLiteral("cannot write %1").arg(base));
    }
    for (int i = 0; i < count; ++i) {
        // Names are numbered from 1 with five digits, IMG_00001.jpg onwards; i % 12 makes
        // IMG_00001 and IMG_00013 both links to .base0.jpg.
        const QString name = QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i + 1, 5, 10, QLatin1Char('0'));
        // Existing names are kept; ::link adds a second name for the same file, so the folder
        // takes the disk space of the twelve bases alone.
        if (!QFileInfo::exists(name)
            && ::link(QFile::encodeName(bases[i % kBases]).constData(), QFile::encodeName(name).constData()) != 0)
            Error(QStringLiteral("cannot link %1").arg(name));
    }
    // The folder's absolute path goes to stdout, the only thing this mode prints apart from
    // errors.
    std::printf("%s\n", qPrintable(QDir(folder).absolutePath()));
    return gErrors ? 1 : 0;
}

// The entries a file manager would have made for the folder: "large", 256
// pixels, with the standard's required keys alone, at Qt's default PNG
// compression.
void WriteFileManagerEntries(const TFolder &folder, const QString &base)
{
    QDir().mkpath(base + QStringLiteral("/large"));
    for (const QString &path : folder.pictures) {
        // Examine gives the URI and modification time the entry records, and the URI its file name
        // is derived from.
        const TThumbnailCache::TSource source = TThumbnailCache::Examine(path);
        QImage image;
        try {
            // Decoded in the 256-pixel box of the "large" size; a picture whose decode throws
            // anything gets no entry.
            image = Picture::DecodePictureFile(path, QSize(256, 256));
        } catch (...) {
            continue;
        }
        // QImage text keys are saved into the PNG as text chunks, where Thumb::URI and
        // Thumb::MTime are looked for.
        image.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(source.Uri));
        image.setText(QStringLiteral("Thumb::MTime"), QString::number(source.MTime));
        // No compression level is given, hence Qt's default.
        image.save(base + QStringLiteral("/large/") + TThumbnailCache::EntryName(source.Uri), "png");
    }
}

struct TScrollFigures
{
    std::vector<double> blankMs; // per page: until every cell on screen had its picture
    int pagesLate = 0;           // pages still blank somewhere when the next page came
    int firstLate = -1;          // the first of them (0: the first screen)
    // The largest HeldBytes and ScaledBytes seen while scrolling are sampled after every slice of
    // event handling; the budget is read once, after the load.
    qint64 heldMax = 0;
    qint64 budget = 0;
    qint64 scaledMax = 0;
};

// Priority 1 over the folder, then the grid scrolled from top to bottom a page
// at a time, five pages a second.
TScrollFigures ScrollRun(TWindow &window, const TFolder &folder)
{
    TScrollFigures figures;
    TfrmPrincipal &form = *window.Form;
    TThumbnailList *list = form.thumblst1;
    form.rgPrioridade->SetItemIndex(1);
    QCoreApplication::processEvents();
    // At priority 1 Load can return before the pictures are in; the first page's wait then covers
    // the rest.
    window.Load(folder.path);
    TThumbnailProvider &provider = form.Loader().Provider();
    figures.budget = provider.Budget();
    QScrollBar *bar = list->verticalScrollBar();
    std::set<int> painted;
    // Connected after Load has returned, so only paints from here on are counted.
    const QMetaObject::Connection connection =
        QObject::connect(list, &TThumbnailList::PicturePainted, list, [&](int index) { painted.insert(index); });
    // Kept across pages: the grid scrolls what is on screen already and
    // repaints only the cells that come in (the scroll never goes back, so a
    // cell painted once shows its picture for as long as it stays).
    for (;;) {
        QElapsedTimer page;
        page.start();
        // True when every visible cell has been painted since the connection or has failed to
        // decode, a failed cell having no picture to wait for; with nothing visible it is true at
        // once.
        const auto complete = [&] {
            const auto [first, last] = list->VisibleRange();
            for (int i = first; i <= last; ++i)
                if (!painted.count(i) && provider.State(i) != TThumbnailProvider::psFailed)
                    return false;
            return true;
        };
        double blank = -1;
        // Each page lasts 200 ms whether it filled or not, which makes the five pages a second.
        while (page.elapsed() < 200) {
            // Events are handled for at most 5 ms at a time, so completion is noticed soon after
            // the last paint.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (blank < 0 && complete())
                blank = page.nsecsElapsed() / 1e6;
            figures.heldMax = std::max(figures.heldMax, provider.HeldBytes());
            figures.scaledMax = std::max(figures.scaledMax, list->ScaledBytes());
        }
        if (blank < 0) {
            // The post-increment test is true only the first time, so firstLate keeps the index of
            // the first late page.
            if (!figures.pagesLate++)
                figures.firstLate = int(figures.blankMs.size());
            // A page that never completed is recorded as the full 200 ms.
            blank = 200;
        }
        figures.blankMs.push_back(blank);
        // The bottom page is measured before the loop ends, so blankMs always holds at least one
        // page.
        if (bar->value() >= bar->maximum())
            break;
        // One page step per page, so no row of cells is passed over.
        bar->setValue(bar->value() + bar->pageStep());
    }
    QObject::disconnect(connection);
    // Back to priority 0, which the other loads of the benchmark use.
    form.rgPrioridade->SetItemIndex(0);
    return figures;
}

void PrintScroll(const TScrollFigures &scroll)
{
    const std::vector<double> &blanks = scroll.blankMs;
    // ScrollRun always records at least one page, and the worst page's index is its distance from
    // the start.
    const auto top = std::max_element(blanks.begin(), blanks.end());
    const double worst = blanks.empty() ? std::nan("") : *top;
    std::printf("  scroll, full cache, %zu pages at 5 a second: a page's cells blank for median %.1f ms, p90 %.1f "
                "ms, worst %.1f ms at page %d (0: the first screen; 200: still blank at the next page), %d pages blank somewhere at the next step (the first: "
                "page %d); pixels held at most %.1f MB of a %.0f MB budget, scaled copies %.1f MB\n",
                blanks.size(), Median(blanks), Percentile(blanks, 90), worst, int(top - blanks.begin()),
                scroll.pagesLate, scroll.firstLate, scroll.heldMax / 1048576.0,
                scroll.budget / 1048576.0, scroll.scaledMax / 1048576.0);
}

void ScrollTargets(const TScrollFigures &scroll)
{
    const std::vector<double> &blanks = scroll.blankMs;
    Target("scroll: cells on screen blank, median of the pages", Median(blanks), "ms", true, 100);
    Target("scroll: cells on screen blank, worst page", blanks.empty() ? std::nan("") : *std::max_element(blanks.begin(), blanks.end()), "ms", true, 100);
    // A zero budget makes the share infinite, or NaN when nothing was held either, and NaN prints
    // n/a.
    Target("scroll: pixels held at most, share of the budget", double(scroll.heldMax) / double(scroll.budget), "x", true, 1.0);
}

// The scroll alone, on a folder whose thumbnails are in the cache at base
// (filled first by a load when they are not).
void ScrollTable(const QString &path, const QString &base)
{
    const TFolder folder = ReadFolder(path);
    WarmPageCache(folder);
    QTemporaryDir dir;
    // Without --cache-base the cache lives in a temporary folder and starts empty, so the fill
    // load decodes every picture; the folder is removed when the function returns.
    const QString cacheBase = base.isEmpty() ? dir.filePath(QStringLiteral("thumbnails")) : base;
    std::printf("\nScrolling the grid: %s, %d pictures, cache %s\n", qPrintable(folder.path),
                int(folder.pictures.size()), qPrintable(cacheBase));
    auto cache = std::make_shared<TThumbnailCache>(cacheBase, QStringLiteral("vevir-urod-bench"));
    // Installed before the window is built, and cleared after the scroll.
    TThumbnailCache::SetShared(cache);
    TWindow window;
    // Whatever the cache lacks is decoded and written now.
    const qint64 before = Picture::DecodeCount();
    const TLoadResult fill = LoadPriority0(window, folder, false);
    // Flushed after the load and outside its time, before the scroll reads from the cache.
    cache->Flush();
    // The difference in DecodeCount is the number of pictures the cache could not supply.
    std::printf("  load to fill the cache: %.2f s, %lld pictures decoded\n", fill.seconds,
                static_cast<long long>(Picture::DecodeCount() - before));
    const TScrollFigures scroll = ScrollRun(window, folder);
    PrintScroll(scroll);
    TThumbnailCache::SetShared(nullptr);
    std::printf("\nTargets (scroll)\n");
    ScrollTargets(scroll);
}

// Loads of the folder with the cache off, empty (written as the load goes),
// full of our entries and full of a file manager's; the scroll; a fresh
// process's start with the cache full; vipsthumbnail on the same pictures.
void CacheTable(const QString &path, int runs, int refRuns)
{
    const TFolder folder = ReadFolder(path);
    WarmPageCache(folder);
    const int n = int(folder.pictures.size());
    std::printf("\nThe desktop's thumbnail cache: %s, %d pictures, %d runs\n", qPrintable(folder.path), n, runs);
    QTemporaryDir dir;
    // One entry per run in each; flush holds the time of writing the empty cache's entries after
    // the load, outside cold.
    std::vector<double> off, cold, flush, warm, manager;
    QString lastBase;
    TScrollFigures scroll;
    {
        TWindow window;
        for (int run = 0; run < runs; ++run) {
            // The first load of each run has no cache installed at all.
            TThumbnailCache::SetShared(nullptr);
            off.push_back(LoadPriority0(window, folder, false).seconds);

            // A new folder per run, so each cold load starts from an empty cache rather than from
            // the previous run's entries.
            const QString base = dir.filePath(QStringLiteral("ours%1/thumbnails").arg(run));
            auto cache = std::make_shared<TThumbnailCache>(base, QStringLiteral("vevir-urod-bench"));
            TThumbnailCache::SetShared(cache);
            cold.push_back(LoadPriority0(window, folder, false).seconds);
            QElapsedTimer timer;
            timer.start();
            cache->Flush();
            flush.push_back(timer.nsecsElapsed() / 1e9);
            const int before = int(Picture::DecodeCount());
            // A load after the flush must take every picture from the cache; any decode is
            // reported with its count.
            warm.push_back(LoadPriority0(window, folder, false).seconds);
            if (int(Picture::DecodeCount()) != before)
                Error(QStringLiteral("a load with a full cache decoded %1 pictures").arg(Picture::DecodeCount() - before));
            lastBase = base;

            const QString theirs = dir.filePath(QStringLiteral("fm%1/thumbnails").arg(run));
            // The file manager's entries go in a separate folder per run, written before the load
            // and outside its time.
            WriteFileManagerEntries(folder, theirs);
            TThumbnailCache::SetShared(std::make_shared<TThumbnailCache>(theirs, QStringLiteral("vevir-urod-bench")));
            const int beforeFm = int(Picture::DecodeCount());
            manager.push_back(LoadPriority0(window, folder, false).seconds);
            if (int(Picture::DecodeCount()) != beforeFm)
                Error(QStringLiteral("a load with a file manager's entries decoded %1 pictures")
                          .arg(Picture::DecodeCount() - beforeFm));
            std::printf("  run %d: off %.3f s, empty cache %.3f s (+%.3f s writes after), full %.3f s, file "
                        "manager's %.3f s\n",
                        run + 1, off.back(), cold.back(), flush.back(), warm.back(), manager.back());
            std::fflush(stdout);
        }
        // The last run's full cache is installed again for the scroll, then removed.
        TThumbnailCache::SetShared(std::make_shared<TThumbnailCache>(lastBase, QStringLiteral("vevir-urod-bench")));
        scroll = ScrollRun(window, folder);
        PrintScroll(scroll);
        TThumbnailCache::SetShared(nullptr);
    }
    int images = 0;
    // Two fresh processes follow, after the window is gone: one with VEVIR_BENCH_CACHE at the last
    // full cache and one with no cache; both set images, which is not used further.
    const std::optional<TLoadResult> fresh = MemoryRun(path, &images, lastBase);
    const std::optional<TLoadResult> freshOff = MemoryRun(path, &images);

    std::vector<double> vips;
    // main passes at least 1 for refRuns here.
    for (int run = 0; run < refRuns; ++run)
        if (const auto seconds = RunVipsThumbnail(folder.pictures))
            vips.push_back(*seconds);

    std::printf("  %-56s %9s\n", "row (medians)", "seconds");
    std::printf("  %-56s %9.3f\n", "load, cache off", Median(off));
    std::printf("  %-56s %9.3f\n", "load, empty cache (writing it)", Median(cold));
    std::printf("  %-56s %9.3f\n", "load, our entries", Median(warm));
    std::printf("  %-56s %9.3f\n", "load, a file manager's large entries", Median(manager));
    std::printf("  %-56s %9.3f\n", "vipsthumbnail -s 250, same pictures", Median(vips));
    if (fresh && freshOff)
        std::printf("  fresh process, whole load: full cache %.3f s peak RSS %.0f MB; cache off %.3f s peak RSS %.0f MB\n",
                    fresh->seconds, fresh->peakKb / 1024.0, freshOff->seconds, freshOff->peakKb / 1024.0);
    std::printf("\nTargets (thumbnail cache, medians)\n");
    // warm / cold: 0.10 asks the full cache's load to take at most a tenth of the time of the load
    // that writes it.
    Target("full cache vs empty cache (load time ratio)", Median(warm) / Median(cold), "x", true, 0.10);
    // off / cold as times equals cold's throughput over off's: 0.9 lets writing the cache cost up
    // to about 11% more time.
    Target("cold load writing vs cache off (throughput ratio)", Median(off) / Median(cold), "x", false, 0.9);
    // vips / cold: the cold load must be at least twice as fast as vipsthumbnail on the same
    // pictures.
    Target("cold load writing vs vipsthumbnail (throughput ratio)", Median(vips) / Median(cold), "x", false, 2.0);
    Target("file manager's entries vs ours (load time ratio)", Median(manager) / Median(warm), "x", true, 1.2);
    ScrollTargets(scroll);
}

// The file manager's row alone, with repeats: our entries written by a cold
// load, a file manager's by WriteFileManagerEntries, then loads of the folder
// from each in turn.
void EntriesTable(const QString &path, int runs)
{
    const TFolder folder = ReadFolder(path);
    WarmPageCache(folder);
    std::printf("\nCache entries, ours and a file manager's: %s, %d pictures, %d runs\n", qPrintable(folder.path),
                int(folder.pictures.size()), runs);
    QTemporaryDir dir;
    const QString oursBase = dir.filePath(QStringLiteral("ours/thumbnails"));
    const QString theirsBase = dir.filePath(QStringLiteral("fm/thumbnails"));
    const auto ours = std::make_shared<TThumbnailCache>(oursBase, QStringLiteral("vevir-urod-bench"));
    const auto theirs = std::make_shared<TThumbnailCache>(theirsBase, QStringLiteral("vevir-urod-bench"));
    // The file manager's entries are written before any load, outside every timing.
    WriteFileManagerEntries(folder, theirsBase);
    std::vector<double> warm, manager;
    {
        TWindow window;
        TThumbnailCache::SetShared(ours);
        // One untimed cold load fills our cache, and Flush writes it out before the timed runs.
        LoadPriority0(window, folder, false);
        ours->Flush();
        for (int run = 0; run < runs; ++run) {
            // The decode count is taken before both loads of the run, so the check covers our
            // entries and theirs together.
            const int before = int(Picture::DecodeCount());
            TThumbnailCache::SetShared(ours);
            warm.push_back(LoadPriority0(window, folder, false).seconds);
            // The caches alternate within each run, so both see the same conditions.
            TThumbnailCache::SetShared(theirs);
            manager.push_back(LoadPriority0(window, folder, false).seconds);
            if (int(Picture::DecodeCount()) != before)
                Error(QStringLiteral("loads from full caches decoded %1 pictures").arg(Picture::DecodeCount() - before));
            std::printf("  run %d: our entries %.3f s, a file manager's %.3f s\n", run + 1, warm.back(),
                        manager.back());
            std::fflush(stdout);
        }
        TThumbnailCache::SetShared(nullptr);
    }
    // One entry read at a time on this thread, the page cache warm: the
    // best of three rounds over the folder.
    std::vector<TThumbnailCache::TSource> sources;
    // Each picture's source is examined once, outside the timed rounds.
    for (const QString &picture : folder.pictures)
        sources.push_back(TThumbnailCache::Examine(picture));
    const auto readEach = [&](const TThumbnailCache &cache) {
        double best = 0;
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer timer;
            timer.start();
            for (const TThumbnailCache::TSource &source : sources)
                if (cache.Lookup(source, QSize(250, 250)).isNull())
                    Error(QStringLiteral("no entry for %1").arg(source.Path));
            // Milliseconds per entry; the max with 1 keeps an empty folder from dividing by zero.
            const double ms = timer.nsecsElapsed() / 1e6 / double(std::max<size_t>(1, sources.size()));
            // The best round is kept, with the first round's time as the starting value.
            best = round == 0 ? ms : std::min(best, ms);
        }
        return best;
    };
    const double oursMs = readEach(*ours), theirsMs = readEach(*theirs);
    std::printf("  one entry read alone (best of 3 rounds): ours %.3f ms, a file manager's %.3f ms (%.2fx)\n",
                oursMs, theirsMs, theirsMs / oursMs);
    std::printf("\nTargets (cache entries, medians)\n");
    Target("file manager's entries vs ours (load time ratio)", Median(manager) / Median(warm), "x", true, 1.2);
}

int Usage()
{
    // Printed on stderr; exit code 2 marks a usage error, apart from the 1 of counted errors.
    std::fprintf(stderr, "usage: bench_thumbnails [--repeat R] [--ref-runs K] [--no-magick] "
                         "[--memory FOLDER] [--per-file-ref JPEG --per-file FILE... [--per-file-rounds R]] "
                         "[--crafted FOLDER] [--cache FOLDER] [--entries FOLDER] [--scroll FOLDER [--cache-base DIR]] "
                         "FOLDER...\n"
                         "       bench_thumbnails --write-crafted FOLDER\n"
                         "       bench_thumbnails --write-photos FOLDER COUNT\n"
                         "       bench_thumbnails --write-manager-entries FOLDER CACHE_BASE\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object exists, since the platform plugin is chosen when it is
    // built; a value already in the environment is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object keeps the program name alone.
    QStringList args;
    // Copied before TApplication takes argc and argv.
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    TApplication app(argc, argv);
    app.Initialize();
    // A message box would wait for a click no one gives.
    SetMessageSink([](TMsgDlgType, const QString &caption, const QString &text) {
        // Every message box the program would show becomes a counted error with its caption and
        // text.
        Error(QStringLiteral("message box: %1: %2").arg(caption, text));
    });

    // The internal and writing modes take exact argument counts and run before any option parsing;
    // --one-load and --one-thumbnail are the children that MemoryRun and CraftedTable start.
    if (args.size() == 2 && args[0] == QStringLiteral("--one-load"))
        return OneLoad(args[1]);
    if (args.size() == 2 && args[0] == QStringLiteral("--one-thumbnail"))
        return OneThumbnail(args[1]);
    if (args.size() == 2 && args[0] == QStringLiteral("--write-crafted"))
        return WriteCrafted(args[1]);
    if (args.size() == 3 && args[0] == QStringLiteral("--write-manager-entries")) {
        // A file manager's "large" entries for the folder's pictures under
        // CACHE_BASE (bench/run-startup starts the program with them).
        WriteFileManagerEntries(ReadFolder(args[1]), args[2]);
        return gErrors ? 1 : 0;
    }
    if (args.size() == 3 && args[0] == QStringLiteral("--write-photos"))
        return WritePhotos(args[1], args[2].toInt());

    TOptions options;
    // Options and folders may come in any order; any other argument starting with "--" is a usage
    // error.
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // value() takes the next argument and moves i past it; at the end of the list it gives an
        // empty string, which fails toInt and so leads to Usage for the numeric options.
        const auto value = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        bool ok = true;
        if (arg == QStringLiteral("--repeat"))
            options.repeat = value().toInt(&ok);
        else if (arg == QStringLiteral("--ref-runs"))
            options.refRuns = value().toInt(&ok);
        else if (arg == QStringLiteral("--no-magick"))
            options.magick = false;
        else if (arg == QStringLiteral("--memory"))
            options.memoryFolder = value();
        else if (arg == QStringLiteral("--per-file-ref"))
            options.perFileRef = value();
        else if (arg == QStringLiteral("--per-file"))
            options.perFile.append(value());
        else if (arg == QStringLiteral("--per-file-rounds"))
            options.perFileRounds = value().toInt(&ok);
        else if (arg == QStringLiteral("--crafted"))
            options.crafted = value();
        else if (arg == QStringLiteral("--cache"))
            options.cacheFolder = value();
        else if (arg == QStringLiteral("--entries"))
            options.entriesFolder = value();
        else if (arg == QStringLiteral("--scroll"))
            options.scrollFolder = value();
        else if (arg == QStringLiteral("--cache-base"))
            options.cacheBase = value();
        else if (arg.startsWith(QStringLiteral("--")))
            return Usage();
        else
            options.folders.append(arg);
        // Checked after each argument, so a bad number stops the parsing at once.
        if (!ok || options.repeat < 1 || options.refRuns < 0 || options.perFileRounds < 1)
            return Usage();
    }
    // --per-file-ref and --per-file go together; an empty string among the per-file names means a
    // --per-file with no value; and at least one job must be asked for.
    if (options.perFile.isEmpty() != options.perFileRef.isEmpty() || options.perFile.contains(QString())
        || (options.folders.isEmpty() && options.perFile.isEmpty() && options.crafted.isEmpty()
            && options.cacheFolder.isEmpty() && options.entriesFolder.isEmpty() && options.scrollFolder.isEmpty()))
        return Usage();
    // A missing tool counts as an error, so the run goes on but ends with exit code 1; the tools
    // are looked for only when there are folders to bench.
    for (const QString &tool : {QStringLiteral("vipsthumbnail"), QStringLiteral("convert")})
        if (!options.folders.isEmpty() && QStandardPaths::findExecutable(tool).isEmpty())
            Error(QStringLiteral("%1 is not installed (tools/install-deps bench)").arg(tool));

    // If /proc/loadavg cannot be opened, the load average prints empty.
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    std::printf("Thumbnail loading: %d cores, load average %s, %d runs of the fast rows, "
                "%d of the reference tools\n",
                QThread::idealThreadCount(), loadavg.readLine().trimmed().constData(), options.repeat,
                options.refRuns);

    std::vector<TFolderFigures> folders;
    {
        // One window serves every folder bench and is destroyed before the other tables, which
        // build their own where they need one.
        TWindow window;
        for (const QString &folder : options.folders)
            folders.push_back(BenchFolder(window, folder, options));
    }

    std::optional<TPerFileFigures> perFile;
    if (!options.perFile.isEmpty())
        perFile = PerFileTable(options.perFileRef, options.perFile, options.perFileRounds);

    std::optional<TLoadResult> memory;
    int memoryImages = 0;
    if (!options.memoryFolder.isEmpty()) {
        std::printf("\n%s\n  priority 0 in a fresh process\n", qPrintable(QDir(options.memoryFolder).absolutePath()));
        // A fresh process with no thumbnail cache, its figures printed as one row.
        memory = MemoryRun(options.memoryFolder, &memoryImages);
        if (memory)
            Row("ours, priority 0 (whole folder)", 1, memory->seconds, memoryImages,
                QStringLiteral("longest stall %1 ms, p99 %2 ms, peak RSS %3 MB")
                    .arg(memory->stallMax, 0, 'f', 1)
                    .arg(memory->stallP99, 0, 'f', 2)
                    .arg(memory->peakKb / 1024.0, 0, 'f', 0));
    }

    // The targets need at least one folder, the first being the one judged.
    if (!folders.empty())
        FolderTargets(folders, memory, memoryImages);
    // Only when the per-file table ran and held at least one metafile; a table that stopped on a
    // decoding error holds none.
    if (perFile && !perFile->wmf.empty()) {
        std::printf("\nTarget (one file at a time, medians)\n");
        Target("typical WMF thumbnail vs the JPEG photo (median ratio)", perFile->typicalRatio, "x", true,
               kMaxWmfVsJpeg);
        int slower = 0;
        // Each metafile over the limit is listed with its median and its ratio.
        for (const TPerFile &file : perFile->wmf)
            if (file.ratio > kMaxWmfVsJpeg) {
                std::printf("  slower than the photo: %s, %.2f ms, %.2fx\n", qPrintable(file.name), file.medianMs,
                            file.ratio);
                ++slower;
            }
        if (!slower)
            std::printf("  no WMF is slower than the photo\n");
    }
    if (!options.crafted.isEmpty())
        CraftedTable(options.crafted);
    if (!options.cacheFolder.isEmpty())
        CacheTable(options.cacheFolder, options.repeat, std::max(1, options.refRuns));
    if (!options.entriesFolder.isEmpty())
        EntriesTable(options.entriesFolder, options.repeat);
    if (!options.scrollFolder.isEmpty())
        ScrollTable(options.scrollFolder, options.cacheBase);
    // Any counted error, whether in this process or reported by a child, marks the whole output.
    if (gErrors)
        std::printf("\n%d error(s): the figures above are not to be trusted.\n", gErrors);
    return gErrors ? 1 : 0;
}
