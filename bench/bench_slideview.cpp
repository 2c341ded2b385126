// The slide view's speed, on Qt's offscreen platform, window 1600 x 1000:
//
//  (a) a step onto a picture decoded ahead, from the click to the end of the
//      paint: median and 95th percentile;
//  (b) a cold GoToImg on a freshly set folder, beside a bare QImageReader
//      decode (setScaledSize, one thread) of the same file at the same size;
//  (c) the sustained rate of next-steps taken as fast as the window allows,
//      beside a bare two-thread pool decoding the same files at that size;
//  (d) resident memory after stepping through the --memory folder, beside
//      after its first 50 pictures;
//  (e) with --small, pictures smaller than the window (320 x 240 cards,
//      enlarged to fit): a step onto one, and a repaint of it unchanged;
//  (f) with --show FOLDER, a slide show through the folder at one second a
//      picture, in virtual time: resident memory after its first 50
//      pictures and at its end, and how many ticks found the next picture
//      already decoded;
//  (g) a GoToImg onto a picture not decoded, as the opening does, with the
//      grid's thumbnail standing in: the thumbnail painted, then the sharp
//      picture painted, beside a bare decode of the same file;
//  (h) with --gif, a 7000 x 7000 GIF of three frames (written here) playing
//      for 10 s: resident memory, the longest the interface thread went
//      without handling a 5 ms timer, and how far each frame's time on
//      screen strayed from its delay;
//  (i) with --load FOLDER, next-steps as fast as the window allows while a
//      thumbnail load of FOLDER (every picture asked of the pool at the
//      grid's size) runs, beside the same steps without it.
//
// (c) runs three times; the lowest ratio counts.
//
// Usage: bench_slideview [--steps N] [--cold N] [--memory FOLDER] [--small] [--show FOLDER] [--gif]
//                        [--load FOLDER] [--rows abcg] [FOLDER...]
//        (--rows: which of the per-folder rows (a), (b), (c), (g) to run; all by default)
//        bench_slideview --make FOLDER WIDTH HEIGHT COUNT (photo-like JPEGs, for a machine without
//                        the photographs bench/make-folder uses)
// bench/run-slideview builds the folders and runs it.
#include "../tests/AnimatedGif.h"
#include "BenchStats.h"
#include "platform/controls/ImgView.h"
#include "platform/controls/SpinEdit.h"
#include "platform/core/Timer.h"
#include "platform/forms/Application.h"
#include "platform/forms/Dialogs.h"
#include "platform/picture/DecodePool.h"
#include "platform/picture/Picture.h"
#include "shell/UDefs.h"
#include "viewer/SlidePictures.h"
#include "viewer/ufrmSlideView.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr double kMaxStepMedianMs = 16;
constexpr double kMaxStepP95Ms = 16;
constexpr double kMaxColdVsBare = 1.15;
constexpr double kMinRateVsPool = 0.9;
constexpr double kMaxGrowthMb = 30;
constexpr double kMaxSharpVsBare = 1.2;
constexpr double kMaxPlaceholderMs = 16;
constexpr double kMaxGifMb = 150;
constexpr double kMaxStallMs = 50;
constexpr double kMaxDelayErrorMs = 10;
constexpr double kMaxLoadedStepRatio = 1.2;

double ResidentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return std::nan("");
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024 * 1024) : std::nan("");
}

// The bare decode: the file read into the box, JPEG at reduced size,
// orientation applied, nothing else.
QImage BareDecode(const QString &path, QSize bound)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (size.isValid()) {
        const QSize upright = turned ? size.transposed() : size;
        const QSize fit = Picture::FitSize(upright, bound);
        if (fit != upright)
            reader.setScaledSize(turned ? fit.transposed() : fit);
    }
    return reader.read();
}

double BarePoolSeconds(const QStringList &files, QSize bound, int threads)
{
    std::atomic<int> next{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = next++; i < files.size(); i = next++)
                BareDecode(files[i], bound);
        });
    for (std::thread &worker : workers)
        worker.join();
    return timer.nsecsElapsed() / 1e9;
}

// Waits, handling events, until nothing is being decoded ahead.
void Settle(TfrmSlideView &form)
{
    QElapsedTimer timer;
    timer.start();
    while (form.Pictures().Pending() > 0 && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
}

// One step by the next button's action, painted: milliseconds.
double TimedStep(TfrmSlideView &form)
{
    QElapsedTimer timer;
    timer.start();
    form.jvImgNextClick(&form);
    form.CXImgView->repaint();
    return timer.nsecsElapsed() / 1e6;
}

// A folder of small cards, each a different colour so none is alike.
QStringList MakeCards(const QString &folder, int count)
{
    QStringList made;
    for (int i = 0; i < count; ++i) {
        QImage card(320, 240, QImage::Format_RGB32);
        card.fill(QColor::fromHsv(i * 360 / count, 160, 220));
        for (int y = 0; y < card.height(); y += 16)
            for (int x = (y / 16 % 2) * 16; x < card.width(); x += 32)
                for (int dy = 0; dy < 16; ++dy)
                    for (int dx = 0; dx < 16 && x + dx < card.width(); ++dx)
                        card.setPixel(x + dx, y + dy, qRgb(40, 40, 40));
        const QString path = QStringLiteral("%1/card%2.png").arg(folder).arg(i, 2, 10, QLatin1Char('0'));
        if (card.save(path))
            made << path;
    }
    return made;
}

// A folder of count photo-like JPEGs of width x height (smooth gradients
// under fine noise, so they cost what a photo costs to decode): a few
// distinct pictures, the rest hard links to them. For machines without the
// photographs bench/make-folder builds on.
bool MakePhotos(const QString &folder, int width, int height, int count)
{
    QDir().mkpath(folder);
    const int bases = std::min(count, 6);
    quint32 seed = 12345;
    for (int b = 0; b < bases; ++b) {
        QImage photo(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
            for (int x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 27) - 16;
                line[x] = qRgb(std::clamp(x * 255 / width + noise + b * 20, 0, 255),
                               std::clamp(y * 255 / height + noise, 0, 255),
                               std::clamp(((x / 97 + y / 89 + b) % 7) * 36 + noise, 0, 255));
            }
        }
        // Hidden, so the slide view lists only the links.
        if (!photo.save(QStringLiteral("%1/.base%2.jpg").arg(folder).arg(b), "JPEG", 90))
            return false;
    }
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1/foto%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        if (!QFile::exists(name)
            && !QFile::link(QStringLiteral(".base%1.jpg").arg(i % bases), name))
            return false;
    }
    return true;
}

const char *Verdict(bool pass)
{
    return pass ? "PASS" : "FAIL";
}

} // namespace

int main(int argc, char **argv)
{
    // The application object keeps no arguments: read them first.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    TApplication app(argc, argv);
    app.Initialize();
    if (args.size() == 6 && args[1] == QLatin1String("--make"))
        return MakePhotos(args[2], args[3].toInt(), args[4].toInt(), args[5].toInt()) ? 0 : 1;
    QTemporaryDir settings;
    AppFolder = settings.path() + QLatin1Char('/');
    // Offscreen the hot keys cannot be had; their messages go nowhere.
    SetMessageSink([](TMsgDlgType, const QString &, const QString &) {});

    int steps = 100;
    int cold = 20;
    QString memoryFolder;
    bool small = false;
    QString showFolder;
    bool gif = false;
    QString loadFolder;
    QString rows = QStringLiteral("abcg"); // the per-folder rows to run
    QStringList folders;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--steps") && i + 1 < args.size())
            steps = args[++i].toInt();
        else if (args[i] == QLatin1String("--cold") && i + 1 < args.size())
            cold = args[++i].toInt();
        else if (args[i] == QLatin1String("--memory") && i + 1 < args.size())
            memoryFolder = args[++i];
        else if (args[i] == QLatin1String("--small"))
            small = true;
        else if (args[i] == QLatin1String("--show") && i + 1 < args.size())
            showFolder = args[++i];
        else if (args[i] == QLatin1String("--gif"))
            gif = true;
        else if (args[i] == QLatin1String("--load") && i + 1 < args.size())
            loadFolder = args[++i];
        else if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i];
        else
            folders << args[i];
    }
    if (folders.isEmpty() && !small && showFolder.isEmpty() && !gif) {
        std::fprintf(stderr, "usage: bench_slideview [--steps N] [--cold N] [--memory FOLDER] [--small] "
                             "[--show FOLDER] [--gif] [--load FOLDER] [--rows abcg] [FOLDER...]\n");
        return 2;
    }

    TfrmSlideView form;
    form.resize(1600, 1000);
    form.show();
    QCoreApplication::processEvents();
    const QSize bound = form.CXImgView->DecodeBound();
    std::printf("Slide view, window 1600 x 1000, picture %d x %d device pixels, %d decoding threads\n\n",
                bound.width(), bound.height(), QThread::idealThreadCount());

    bool allPass = true;
    for (const QString &folder : folders) {
        form.SetiFolder(folder);
        Settle(form);
        const QStringList files = form.Files();
        const QString base = QDir(folder).absolutePath() + QLatin1Char('/');
        std::printf("%s: %d pictures\n", qPrintable(folder), int(files.size()));

        // (a) steps onto a picture decoded ahead.
        std::vector<double> stepMs;
        for (int i = 0; rows.contains(QLatin1Char('a')) && i < steps && form.ImgIndex() + 1 < files.size(); ++i) {
            Settle(form);
            stepMs.push_back(TimedStep(form));
        }
        const double median = Median(stepMs);
        const double p95 = Percentile(stepMs, 95);
        const bool stepPass = stepMs.empty() || (median <= kMaxStepMedianMs && p95 <= kMaxStepP95Ms);
        if (!stepMs.empty())
            std::printf("  (a) step onto a prefetched picture, %d steps: median %.2f ms (target <= %.0f), "
                        "p95 %.2f ms (target <= %.0f)  %s\n",
                        int(stepMs.size()), median, kMaxStepMedianMs, p95, kMaxStepP95Ms, Verdict(stepPass));

        // (b) cold GoToImg, each beside the bare decode of the same file.
        std::vector<double> oursMs, bareMs;
        for (int i = 0; rows.contains(QLatin1Char('b')) && i < cold && i < files.size(); ++i) {
            const int index = int((qint64(i) * 7919 + files.size() / 2) % files.size());
            form.SetiFolder(folder);
            Settle(form);
            QElapsedTimer timer;
            timer.start();
            form.GoToImg(index);
            form.CXImgView->repaint();
            oursMs.push_back(timer.nsecsElapsed() / 1e6);
            Settle(form);
            timer.restart();
            const QImage bare = BareDecode(base + files[index], bound);
            bareMs.push_back(timer.nsecsElapsed() / 1e6);
            if (bare.size() != form.CXImgView->Picture().size())
                std::printf("  note: %s decoded %dx%d here, %dx%d bare\n", qPrintable(files[index]),
                            form.CXImgView->Picture().width(), form.CXImgView->Picture().height(), bare.width(),
                            bare.height());
        }
        const double coldRatio = Median(oursMs) / Median(bareMs);
        const bool coldPass = oursMs.empty() || coldRatio <= kMaxColdVsBare;
        if (!oursMs.empty())
            std::printf("  (b) cold GoToImg, %d files: median %.1f ms; bare QImageReader %.1f ms; ratio %.2f "
                        "(target <= %.2f)  %s\n",
                        int(oursMs.size()), Median(oursMs), Median(bareMs), coldRatio, kMaxColdVsBare,
                        Verdict(coldPass));

        // (c) next-steps as fast as the window allows, beside the bare pool,
        // three times over.
        QStringList paths;
        for (const QString &name : files)
            paths << base + name;
        double worstRatio = 1e9;
        for (int run = 0; rows.contains(QLatin1Char('c')) && run < 3; ++run) {
            form.SetiFolder(folder);
            Settle(form);
            QElapsedTimer timer;
            timer.start();
            int taken = 1;
            while (form.ImgIndex() + 1 < files.size()) {
                form.jvImgNextClick(&form);
                form.CXImgView->repaint();
                QCoreApplication::processEvents();
                ++taken;
            }
            const double oursRate = taken / (timer.nsecsElapsed() / 1e9);
            Settle(form);
            const double poolRate = files.size() / BarePoolSeconds(paths, bound, 2);
            const double rateRatio = oursRate / poolRate;
            worstRatio = std::min(worstRatio, rateRatio);
            std::printf("  (c) sustained next-steps, run %d: %.1f pictures/s; bare 2-thread pool %.1f pictures/s; "
                        "ratio %.2f\n",
                        run + 1, oursRate, poolRate, rateRatio);
        }
        const bool ratePass = worstRatio == 1e9 || worstRatio >= kMinRateVsPool;
        if (worstRatio != 1e9)
            std::printf("  (c) lowest ratio of 3 runs %.2f (target >= %.2f)  %s\n", worstRatio, kMinRateVsPool,
                        Verdict(ratePass));

        // (g) GoToImg onto a picture not decoded, the grid's thumbnail
        // standing in, beside the bare decode.
        std::vector<double> placeholderMs, sharpMs, bareSharpMs;
        for (int i = 0; rows.contains(QLatin1Char('g')) && i < cold && i < files.size(); ++i) {
            const int index = int((qint64(i) * 7919 + files.size() / 3) % files.size());
            const QString path = base + files[index];
            const QImage thumbnail = Picture::DecodePictureFile(path, QSize(250, 250));
            form.SetPlaceholderSource([&](const QString &p) { return p == path ? thumbnail : QImage(); });
            form.SetiFolder(folder);
            Settle(form);
            QElapsedTimer timer;
            timer.start();
            form.GoToImg(index);
            form.CXImgView->repaint();
            placeholderMs.push_back(timer.nsecsElapsed() / 1e6);
            while (form.Pictures().Ready(path, bound).isNull() && timer.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            QCoreApplication::processEvents();
            form.CXImgView->repaint();
            sharpMs.push_back(timer.nsecsElapsed() / 1e6);
            form.SetPlaceholderSource({});
            Settle(form);
            timer.restart();
            BareDecode(path, bound);
            bareSharpMs.push_back(timer.nsecsElapsed() / 1e6);
        }
        const double sharpRatio = Median(sharpMs) / Median(bareSharpMs);
        const bool openPass =
            sharpMs.empty() || (Percentile(placeholderMs, 95) <= kMaxPlaceholderMs && sharpRatio <= kMaxSharpVsBare);
        if (!sharpMs.empty())
            std::printf("  (g) GoToImg onto a picture not decoded, %d files: thumbnail painted median %.1f ms, "
                        "p95 %.1f ms (target <= %.0f); sharp painted median %.1f ms; bare decode %.1f ms; ratio "
                        "%.2f (target <= %.2f)  %s\n\n",
                        int(sharpMs.size()), Median(placeholderMs), Percentile(placeholderMs, 95), kMaxPlaceholderMs,
                        Median(sharpMs), Median(bareSharpMs), sharpRatio, kMaxSharpVsBare, Verdict(openPass));
        allPass = allPass && openPass;
        allPass = allPass && stepPass && coldPass && ratePass;
    }

    if (!memoryFolder.isEmpty()) {
        // (d) resident memory through a long folder.
        form.SetiFolder(memoryFolder);
        const int count = int(form.Files().size());
        double after50 = 0;
        while (form.ImgIndex() + 1 < count) {
            form.jvImgNextClick(&form);
            form.CXImgView->repaint();
            QCoreApplication::processEvents();
            if (form.ImgIndex() == 49) {
                Settle(form);
                after50 = ResidentMb();
            }
        }
        Settle(form);
        const double after = ResidentMb();
        const bool memoryPass = after - after50 <= kMaxGrowthMb;
        std::printf("%s: %d pictures\n  (d) resident memory: %.0f MB after 50, %.0f MB after %d; growth %.1f MB "
                    "(target <= %.0f)  %s\n",
                    qPrintable(memoryFolder), count, after50, after, count, after - after50, kMaxGrowthMb,
                    Verdict(memoryPass));
        allPass = allPass && memoryPass;
    }
    if (small) {
        // (e) small pictures, enlarged to the window: no target, figures only.
        QTemporaryDir cards;
        const int count = int(MakeCards(cards.path(), 12).size());
        form.SetiFolder(cards.path());
        std::vector<double> stepMs, repaintMs;
        for (int round = 0; round < 3; ++round) {
            form.GoToImg(0);
            while (form.ImgIndex() + 1 < count) {
                Settle(form);
                stepMs.push_back(TimedStep(form));
                for (int r = 0; r < 3; ++r) {
                    QElapsedTimer timer;
                    timer.start();
                    form.CXImgView->repaint();
                    repaintMs.push_back(timer.nsecsElapsed() / 1e6);
                }
            }
        }
        std::printf("%d cards of 320 x 240\n  (e) step onto a small picture, %d steps: median %.2f ms, p95 %.2f ms; "
                    "repaint unchanged, %d paints: median %.2f ms, p95 %.2f ms\n",
                    count, int(stepMs.size()), Median(stepMs), Percentile(stepMs, 95), int(repaintMs.size()),
                    Median(repaintMs), Percentile(repaintMs, 95));
    }
    if (!showFolder.isEmpty()) {
        // (f) a slide show through a long folder, one second a picture, in
        // virtual time: a window of its own whose timers run on that clock.
        // Before each tick the pool is let finish, as a real second allows.
        form.hide();
        TVirtualClock clock;
        TTimerClock::SetCurrent(&clock);
        TfrmSlideView show;
        TTimerClock::SetCurrent(nullptr);
        show.resize(1600, 1000);
        show.show();
        QCoreApplication::processEvents();
        show.SetiFolder(showFolder);
        show.jvSpinEdtPlay->SetValue(1);
        const QStringList files = show.Files();
        const QString base = QDir(showFolder).absolutePath() + QLatin1Char('/');
        const int count = int(files.size());
        show.jvImgPlayClick(&show);
        double after50 = 0;
        int ticks = 0, ready = 0;
        QElapsedTimer wall;
        wall.start();
        while (show.SlidePlayStatus() == sldPlaying) {
            Settle(show);
            const int next = show.ImgIndex() + 1;
            if (next < count) {
                ++ticks;
                ready += !show.Pictures().Ready(base + files[next], show.CXImgView->DecodeBound()).isNull();
            }
            clock.Advance(1000);
            show.CXImgView->repaint();
            QCoreApplication::processEvents();
            if (show.ImgIndex() == 49 && after50 == 0) {
                Settle(show);
                after50 = ResidentMb();
            }
        }
        Settle(show);
        const double after = ResidentMb();
        const bool ended = show.ImgIndex() == count - 1 && show.lblStatus->text() == QLatin1String("Parado");
        if (count <= 50)
            std::printf("  (f) needs more than 50 pictures to measure growth\n");
        const bool showPass = ended && count > 50 && after - after50 <= kMaxGrowthMb;
        std::printf("%s: %d pictures\n  (f) slide show at 1 s, %.0f s of show in %.0f s: ended at %d de %d with "
                    "\"%s\"; next picture decoded at %d of %d ticks; resident memory %.0f MB after 50, %.0f MB at "
                    "the end; growth %.1f MB (target <= %.0f)  %s\n",
                    qPrintable(showFolder), count, clock.NowMs() / 1000.0, wall.elapsed() / 1000.0,
                    show.ImgIndex() + 1, count, qPrintable(show.lblStatus->text()), ready, ticks, after50, after,
                    after - after50, kMaxGrowthMb, Verdict(showPass));
        allPass = allPass && showPass;
    }
    if (!loadFolder.isEmpty() && !folders.isEmpty()) {
        // (i) steps while a thumbnail load asks the pool for every picture of
        // a large folder at the grid's size, beside the same steps alone.
        const QString folder = folders.first();
        const QStringList loadNames = QDir(loadFolder).entryList(QDir::Files, QDir::Name);
        auto stepsMs = [&](bool loaded) {
            form.SetiFolder(folder);
            Settle(form);
            TDecodePool &pool = TDecodePool::Shared();
            const quint64 tag = pool.NewTag();
            if (loaded)
                for (const QString &name : loadNames)
                    pool.Submit(tag, loadFolder + QLatin1Char('/') + name, QSize(250, 250), true);
            std::vector<double> ms;
            for (int i = 0; i < 40 && form.ImgIndex() + 1 < form.Files().size(); ++i) {
                QElapsedTimer timer;
                timer.start();
                form.jvImgNextClick(&form);
                form.CXImgView->repaint();
                ms.push_back(timer.nsecsElapsed() / 1e6);
                QCoreApplication::processEvents();
            }
            const int left = pool.Queued();
            pool.Cancel(tag);
            if (loaded)
                std::printf("  (i) %d of %d thumbnails still queued after the steps\n", left,
                            int(loadNames.size()));
            Settle(form);
            return Median(ms);
        };
        const double alone = stepsMs(false);
        const double loaded = stepsMs(true);
        const bool loadPass = loaded / alone <= kMaxLoadedStepRatio;
        std::printf("%s during a load of %s\n  (i) next-steps as fast as they go: median %.1f ms during the load, "
                    "%.1f ms without; ratio %.2f (target <= %.2f)  %s\n",
                    qPrintable(folder), qPrintable(loadFolder), loaded, alone, loaded / alone, kMaxLoadedStepRatio,
                    Verdict(loadPass));
        allPass = allPass && loadPass;
    }
    if (gif) {
        // (h) a 7000 x 7000 GIF of three frames, a second each, playing for 10 s.
        QTemporaryDir gifDir;
        const QString path = gifDir.filePath(QStringLiteral("grande.gif"));
        std::vector<GifColorType> colours;
        for (int i = 0; i < 16; ++i)
            colours.push_back({GifByteType(i * 16), GifByteType(255 - i * 16), GifByteType((i * 97) % 256)});
        std::vector<Crafted::TGifFrameSpec> frames;
        for (int f = 0; f < 3; ++f)
            frames.push_back({QRect(0, 0, 7000, 7000), 100, 1, -1,
                              [f](int x, int y) { return (x / 350 + y / 350 + f * 5) % 16; }});
        QElapsedTimer writing;
        writing.start();
        if (!Crafted::WriteAnimatedGif(path, 7000, 7000, colours, frames)) {
            std::printf("(h) could not write the GIF\n");
            return 1;
        }
        const double writtenS = writing.elapsed() / 1000.0;
        // The same measure with nothing playing, for the machine's own stalls.
        auto longestStallMs = [](int forMs, const std::function<void()> &meanwhile) {
            QElapsedTimer clock;
            clock.start();
            qint64 last = clock.elapsed();
            double longest = 0;
            QTimer ticker;
            ticker.setTimerType(Qt::PreciseTimer);
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                const qint64 now = clock.elapsed();
                longest = std::max(longest, double(now - last - 5));
                last = now;
            });
            ticker.start(5);
            while (clock.elapsed() < forMs) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                meanwhile();
            }
            return longest;
        };
        const double idleStall = longestStallMs(5000, [] {});
        form.SetiFolder(gifDir.path());
        QCoreApplication::processEvents();
        const bool animating = form.CXImgView->Animating();
        // The interface thread's stalls: gaps between the ticks of a 5 ms timer.
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = clock.elapsed();
        double longestStall = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestStall = std::max(longestStall, double(now - lastTick - 5));
            lastTick = now;
        });
        ticker.start(5);
        double peakMb = ResidentMb();
        int frame = form.CXImgView->AnimationFrame();
        qint64 frameAt = -1;
        int frameChanges = 0;
        double worstDelayError = 0;
        std::vector<double> delayErrors;
        while (clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            const int now = form.CXImgView->AnimationFrame();
            if (now != frame) {
                const qint64 at = clock.elapsed();
                if (frameAt >= 0) {
                    delayErrors.push_back(std::abs(double(at - frameAt) - 1000.0));
                    worstDelayError = std::max(worstDelayError, delayErrors.back());
                }
                frameAt = at;
                frame = now;
                ++frameChanges;
            }
            peakMb = std::max(peakMb, ResidentMb());
        }
        ticker.stop();
        const bool gifPass = animating && frameChanges >= 8 && peakMb < kMaxGifMb && longestStall <= kMaxStallMs
                             && worstDelayError <= kMaxDelayErrorMs;
        std::printf("7000 x 7000 GIF, 3 frames of 1 s, %.1f MB (written in %.0f s)\n  (h) 10 s of animation: %d "
                    "frames shown; resident memory at most %.0f MB (target < %.0f); longest interface stall %.0f "
                    "ms (target <= %.0f; %.0f ms with nothing playing, 5 s before); frame times off their delay by at most %.0f "
                    "ms (target <= %.0f; median %.0f ms)  %s\n",
                    QFileInfo(path).size() / 1e6, writtenS, frameChanges, peakMb, kMaxGifMb, longestStall,
                    kMaxStallMs, idleStall, worstDelayError, kMaxDelayErrorMs, Median(delayErrors), Verdict(gifPass));
        allPass = allPass && gifPass;
    }
    std::printf("\n%s\n", allPass ? "All targets met." : "Some targets missed.");
    return 0;
}
