#include "browser/ThumbnailLoader.h"

#include "browser/ThumbnailPrefetch.h"
#include "platform/controls/ThumbnailList.h"
#include "platform/forms/Application.h"
#include "platform/picture/DecodePool.h"
#include "shell/Util.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <memory>
#include <vector>

// FWhatDoing carries pause and stop; FLoadSerial tells a load that a newer
// one has taken over. With priority 0 the pictures are decoded ahead on the
// worker threads and taken in folder order; the loader never waits on a
// decode without pumping.

TThumbnailLoader::TThumbnailLoader(TThumbnailView &view) : FView(view)
{
}

TThumbnailLoader::~TThumbnailLoader() = default;

void TThumbnailLoader::DefaultPump(TLoaderPump where)
{
    if (where == TLoaderPump::PauseWait || where == TLoaderPump::DecodeWait)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    else
        Application->ProcessMessages();
}

void TThumbnailLoader::DoPump(TLoaderPump where)
{
    if (Pump)
        Pump(where);
    else
        DefaultPump(where);
}

// False once a newer load took over, or once the program is ending (the event
// loop cannot end while a load runs nested in it): the load returns at once.
bool TThumbnailLoader::LoadGoesOn(quint64 load) const
{
    return load == FLoadSerial && !(Application && Application->Terminated());
}

// The loader holds at most one update level of the list: a load that takes
// over, or resumes after a pause, finds the list in update mode or not and
// leaves it in exactly one level, so its EndUpdate always shows the list.
void TThumbnailLoader::EnterUpdateMode()
{
    if (FView.List().UpdateCount() == 0)
        FView.List().BeginUpdate();
}

void TThumbnailLoader::Load()
{
    // A window that is still being built loads nothing.
    if (FWhatDoing == wdStoped)
        return;

    const quint64 load = ++FLoadSerial;
    if (FLoadDepth > 0) {
        // Taken over: the load in progress ends when control comes back to it.
        if (FWhatDoing == wdProcessing)
            FView.ShowWhatDoing(QStringLiteral("Parando"));
        if (FPrefetch)
            FPrefetch->Cancel();
    }
    ++FLoadDepth;
    TThumbnailPrefetch *const outer = FPrefetch;
    FPrefetch = nullptr;
    const auto restore = qScopeGuard([this, outer] {
        --FLoadDepth;
        FPrefetch = outer;
    });

    TThumbnailList &list = FView.List();
    const QString folder = FView.CurrentFolder();
    FView.ShowLoadedFolder(folder);
    EnterUpdateMode();
    list.Thumbnails.Clear();

    const QStringList entries = FView.FolderEntries();
    const int count = int(entries.size());
    FView.SetProgressRange(0, count - 1);

    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    std::unique_ptr<TThumbnailPrefetch> prefetch; // made at the first image loaded at once

    int n = 0;
    for (int p = 0; p < count; ++p) {
        if (FWhatDoing == wdBreaking) {
            FWhatDoing = wdStoped;
            break;
        }
        if (FWhatDoing == wdPaused) {
            WaitWhilePaused();
            if (!LoadGoesOn(load))
                return;
            if (FWhatDoing == wdBreaking) {
                FWhatDoing = wdStoped;
                break;
            }
            FView.ShowWhatDoing(QStringLiteral("Processando"));
            EnterUpdateMode();
        }
        FWhatDoing = wdProcessing;
        FView.ShowWhatDoing(QStringLiteral("Processando"));
        DoPump(TLoaderPump::StepBegin);
        if (!LoadGoesOn(load))
            return;

        const QString &name = entries[p];
        if (!IsImageFile(name))
            continue;
        FView.SetProgress(p);
        const QString path = base + name;

        switch (FView.Priority()) {
        case 0: {
            if (!prefetch) {
                std::vector<TThumbnailPrefetch::TEntry> images;
                for (int i = p; i < count; ++i)
                    if (IsImageFile(entries[i]))
                        images.push_back({i, base + entries[i]});
                prefetch = std::make_unique<TThumbnailPrefetch>(TDecodePool::Shared(), std::move(images),
                                                                list.PictureBound(), kDecodeAhead);
                FPrefetch = prefetch.get();
            }
            QImage picture;
            if (!TakeDecoded(*prefetch, p, load, picture))
                return;
            TThumbnail *item = list.Thumbnails.Add();
            item->Source = tsFile;
            item->Picture.Assign(picture);
            item->Caption = name;
            break;
        }
        case 1: {
            TThumbnail *item = list.Thumbnails.Add();
            item->Source = tsFile;
            item->Filename = path;
            item->Caption = name;
            break;
        }
        default:
            break;
        }

        DoPump(TLoaderPump::ImageDone);
        if (!LoadGoesOn(load))
            return;
        ++n;
    }

    list.EndUpdate();
    FView.SetProgress(0);
    FWhatDoing = wdNone;
    FView.ShowWhatDoing(QStringLiteral("Parado"));
    FView.ShowCount(n);
}

// The picture at position, from the decoding threads; while it is not there
// the message queue is pumped (sleeping until the next event). False when
// the load must not go on (LoadGoesOn).
bool TThumbnailLoader::TakeDecoded(TThumbnailPrefetch &prefetch, int position, quint64 load, QImage &picture)
{
    prefetch.Request(position);
    while (!prefetch.Ready(position)) {
        DoPump(TLoaderPump::DecodeWait);
        if (!LoadGoesOn(load))
            return false;
        // A pause or stop pressed meanwhile dropped what was queued; the
        // picture being handled is still needed.
        prefetch.Request(position, 0);
    }
    picture = prefetch.Take(position);
    return true;
}

void TThumbnailLoader::WaitWhilePaused()
{
    const quint64 load = FLoadSerial;
    FView.SetFolderPanelEnabled(false);
    FView.ShowWhatDoing(QStringLiteral("Pausado"));
    while (FWhatDoing == wdPaused && LoadGoesOn(load))
        DoPump(TLoaderPump::PauseWait);
    FView.SetFolderPanelEnabled(true);
}

void TThumbnailLoader::Play()
{
    FWhatDoing = wdProcessing;
}

void TThumbnailLoader::Pause()
{
    Hold(wdPaused);
}

void TThumbnailLoader::Stop()
{
    Hold(wdBreaking);
}

// Pause and Stop: the state the loader meets at its next step; what was
// decoded ahead is dropped, and the thumbnails so far are shown and counted.
void TThumbnailLoader::Hold(TWhatDoing state)
{
    FWhatDoing = state;
    if (FPrefetch)
        FPrefetch->Cancel();
    FView.List().EndUpdate();
    FView.ShowCount(FView.List().Thumbnails.Count());
}
