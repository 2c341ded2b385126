// The zoom window: a live magnifier of the screen around the mouse pointer
// above a track bar that sets the magnification (100 to 500 %). Opened from
// the slide view; its placement lives in "SlideViewZoom.ini" beside the
// executable, under [Position], with the display it was on.
#pragma once

#include "platform/core/IniFile.h"
#include "platform/forms/Forms.h"
#include "platform/forms/WindowRef.h"

#include <memory>

class QFrame;
class TJvZoom;
class TTrackBar;

class TfrmZoom : public TForm
{
    Q_OBJECT

public:
    // A window of its own, owned by owner (destroyed with it) when given.
    explicit TfrmZoom(QWidget *owner = nullptr);
    ~TfrmZoom() override;

    QFrame *pnl2 = nullptr;
    TJvZoom *jvZoom2 = nullptr;
    QFrame *pnl1 = nullptr;
    TTrackBar *cxTrackBar1 = nullptr;

    void cxTrackBar1PropertiesChange(QObject *Sender);

protected:
    void FormCreate();
    void FormClose(TCloseAction &Action) override;

private:
    void LoadIni();
    void SaveIni();

    QString FIniName;
    std::unique_ptr<TIniFile> FIniFile; // from creation until the first close
};

// The current zoom window, or none.
extern TWindowRef<TfrmZoom> frmZoom;

// The slide view's zoom button: frees the zoom window there is, without its
// close handler (so it stores nothing), then creates a new one owned by
// owner, stores it in frmZoom and shows it, at the stored placement and 250 %.
void ShowZoomWindow(QWidget *owner);
