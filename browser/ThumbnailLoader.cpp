#include "browser/ThumbnailLoader.h"

#include "browser/ThumbnailProvider.h"
#include "platform/controls/ThumbnailList.h"
#include "platform/forms/Application.h"
#include "platform/picture/DecodePool.h"
#include "shell/Util.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <memory>
#include <vector>

// FWhatDoing carries pause and stop; FLoadSerial tells a load that a newer
// one has taken over. With priority 0 the provider is asked for the pictures
// in folder order, a few ahead, on the worker threads (from the thumbnail
// cache when it has them); the loader never waits on a decode without
// pumping. The items hold no pixels: the provider keeps them under its budget.

TThumbnailLoader::TThumbnailLoader(TThumbnailView &view, qint64 budgetBytes) : FView(view), FBudgetBytes(budgetBytes)
{
}

TThumbnailLoader::~TThumbnailLoader() = default;

TThumbnailProvider &TThumbnailLoader::Provider()
{
    if (!FProvider) {
        FProvider = FBudgetBytes > 0 ? std::make_unique<TThumbnailProvider>(TDecodePool::Shared(), FBudgetBytes)
                                     : std::make_unique<TThumbnailProvider>(TDecodePool::Shared());
        FProvider->Attach(&FView.List());
    }
    return *FProvider;
}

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
    }
    ++FLoadDepth;
    const auto restore = qScopeGuard([this] { --FLoadDepth; });
    TThumbnailProvider &provider = Provider();

    TThumbnailList &list = FView.List();
    const QString folder = FView.CurrentFolder();
    FView.ShowLoadedFolder(folder);
    EnterUpdateMode();
    list.Thumbnails.Clear();
    provider.Clear(list.PictureBound());

    const QStringList entries = FView.FolderEntries();
    const int count = int(entries.size());
    FView.SetProgressRange(0, count - 1);

    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');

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
            // The item this picture becomes, and the next images ahead of it.
            const int index = list.Thumbnails.Count();
            provider.Place(index, path);
            for (int i = p + 1, k = index + 1; i < count && k <= index + kDecodeAhead; ++i)
                if (IsImageFile(entries[i]))
                    provider.Place(k++, base + entries[i]);
            if (!WaitDecoded(index, load))
                return;
            TThumbnail *item = list.Thumbnails.Add();
            item->Source = tsFile;
            item->Caption = name;
            break;
        }
        case 1: {
            TThumbnail *item = list.Thumbnails.Add();
            item->Source = tsFile;
            item->Filename = path;
            item->Caption = name;
            provider.Place(item->Index(), path);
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

    provider.Truncate(list.Thumbnails.Count()); // what was asked ahead of a stop
    list.EndUpdate();
    FView.SetProgress(0);
    FWhatDoing = wdNone;
    FView.ShowWhatDoing(QStringLiteral("Parado"));
    FView.ShowCount(n);
}

// Asks for the picture of the item at index (and the ones placed ahead of
// it) and pumps the message queue (sleeping until the next event) until it
// has come. False when the load must not go on (LoadGoesOn).
bool TThumbnailLoader::WaitDecoded(int index, quint64 load)
{
    TThumbnailProvider &provider = Provider();
    provider.RequestForLoad(index, true);
    for (int k = index + 1; k <= index + kDecodeAhead && k < provider.Count(); ++k)
        provider.RequestForLoad(k, false);
    while (!provider.Done(index)) {
        DoPump(TLoaderPump::DecodeWait);
        if (!LoadGoesOn(load))
            return false;
        // A pause or stop pressed meanwhile dropped what was queued; the
        // picture being handled is still needed.
        provider.RequestForLoad(index, true);
    }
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
    if (FProvider)
        FProvider->CancelLoad();
    FView.List().EndUpdate();
    FView.ShowCount(FView.List().Thumbnails.Count());
}
