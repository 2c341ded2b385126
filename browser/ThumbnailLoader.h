// The thumbnail loader: walks the entries of the folder list on the
// user-interface thread and turns its pictures into thumbnails, pumping the
// message queue at every step so that the window stays usable and every
// handler (the picture buttons, the folder list, the icon menu, a new load)
// can run nested inside it. It speaks to its window through TThumbnailView.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QImage;
class TThumbnailList;
class TThumbnailProvider;

// What the thumbnail loader is doing. wdStoped is the value of a window that
// is not ready yet: no load starts before FormCreate sets wdNone.
enum TWhatDoing : quint8 { wdStoped, wdProcessing, wdPaused, wdBreaking, wdNone };

// Where the thumbnail loader pumps the message queue: when a step begins,
// after an image is handled, while paused, and while it waits for the picture
// it needs from the decoding threads.
enum class TLoaderPump : quint8 { StepBegin, ImageDone, PauseWait, DecodeWait };

// What the loader reads from and shows on its window.
class TThumbnailView
{
public:
    virtual ~TThumbnailView() = default;

    // The folder now current and its entries (plain files, in list order).
    virtual QString CurrentFolder() const = 0;
    virtual QStringList FolderEntries() const = 0;
    // 0: decode each picture during the load; 1: record file names, the list
    // decodes a picture when its cell is painted; anything else: add nothing.
    virtual int Priority() const = 0;
    // The thumbnails.
    virtual TThumbnailList &List() = 0;

    virtual void ShowLoadedFolder(const QString &folder) = 0;
    virtual void ShowWhatDoing(const QString &text) = 0;
    virtual void ShowCount(int count) = 0;
    virtual void SetProgressRange(int min, int max) = 0;
    virtual void SetProgress(int position) = 0;
    // The drive and folder choice, off while a load is paused.
    virtual void SetFolderPanelEnabled(bool enabled) = 0;
};

class TThumbnailLoader
{
public:
    // budgetBytes: the pixels the provider keeps at most (0: its default).
    explicit TThumbnailLoader(TThumbnailView &view, qint64 budgetBytes = 0);
    ~TThumbnailLoader();
    TThumbnailLoader(const TThumbnailLoader &) = delete;
    TThumbnailLoader &operator=(const TThumbnailLoader &) = delete;

    TWhatDoing WhatDoing() const { return FWhatDoing; }
    // The window sets wdNone once it is ready.
    void SetWhatDoing(TWhatDoing state) { FWhatDoing = state; }
    // Loads running, nested through the message pumps.
    int Depth() const { return FLoadDepth; }

    // Loads the current folder. Nested inside a running load, it takes that
    // load over: the older one ends when control comes back to it, touching
    // nothing.
    void Load();
    // The picture buttons, whether or not a load is working.
    void Play();
    void Pause();
    void Stop();

    // How the loader pumps the message queue; DefaultPump unless set (tests
    // drive the loader step by step through it).
    std::function<void(TLoaderPump)> Pump;
    // Handles what is waiting; the two waits sleep until the next event.
    static void DefaultPump(TLoaderPump where);
    // How many pictures are decoded ahead during a load with priority 0.
    static constexpr int kDecodeAhead = 8;

    // Where the thumbnails' pictures come from (made at the first load, the
    // list's pictures' source from then on): the item's current pixels are
    // Provider().Held(index), or the list's CurrentPicture(index).
    TThumbnailProvider &Provider();

private:
    void DoPump(TLoaderPump where);
    bool LoadGoesOn(quint64 load) const;
    void EnterUpdateMode();
    void WaitWhilePaused();
    void Hold(TWhatDoing state);
    bool WaitDecoded(int index, quint64 load);

    TThumbnailView &FView;
    TWhatDoing FWhatDoing = wdStoped;
    // Loads running (nested through the message pumps) and the number of the
    // newest; a load whose number is no longer the newest has been taken over.
    int FLoadDepth = 0;
    quint64 FLoadSerial = 0;
    qint64 FBudgetBytes;
    std::unique_ptr<TThumbnailProvider> FProvider;
};
