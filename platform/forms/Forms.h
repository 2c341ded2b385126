// The base class of our top-level windows: the close handler with its
// action, and placement in outer (frame-inclusive) screen pixels, read from
// and written to a settings file's "Position" section.
#pragma once

#include "platform/forms/FramePlacement.h"

#include <QRect>
#include <QTimer>
#include <QWidget>

#include <memory>

class TIniFile;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TFormBorderStyle { bsNone, bsSizeable };
enum class TFormStyle { fsNormal, fsStayOnTop };

class TForm : public QWidget
{
    Q_OBJECT

public:
    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    // Outer placement, frame included, as the window system reports it.
    // Set before the window is first shown, it is kept until the window
    // manager has framed the window and then applied to the framed window
    // (TFramePlacement). Shown again after a hide, the window comes back
    // where it was.
    int Top() const { return OuterRect().top(); }
    int Left() const { return OuterRect().left(); }
    int Width() const { return OuterRect().width(); }
    int Height() const { return OuterRect().height(); }
    void SetTop(int value);
    void SetLeft(int value);
    void SetWidth(int value);
    void SetHeight(int value);

    // The section "Position" of a window's settings file: Top, Left, Width
    // and Height in that order, each read with the window's current value as
    // its default and applied at once.
    void ReadPlacement(const TIniFile &ini);
    // Writes Top, Left, Width and Height; a refused write raises
    // EIniFileException and the keys after it are not written.
    void WritePlacement(TIniFile &ini) const;

    // Whether a placement set before showing still waits for the window
    // manager's frame. It waits FrameWait() ms after each show at most.
    bool PlacementPending() const { return FPlacement.Pending(); }
    int FrameWait() const { return FFrameWait.interval(); }
    void SetFrameWait(int ms) { FFrameWait.setInterval(ms); }

    // Closes through closeEvent, like a click on the close box.
    using QWidget::close;

    // Window behaviours, on the live window, each keeping the outer placement.
    //
    // The frame: sizeable with a caption bar, or none. Switched on the shown
    // window without hiding it (no unmap, no blink); once the window manager
    // has redrawn the frame the outer rectangle is where it was, so the client
    // area grows into the frame's place and shrinks back.
    TFormBorderStyle BorderStyle() const;
    void SetBorderStyle(TFormBorderStyle style);
    // fsStayOnTop puts the window in the window manager's always-on-top layer
    // (_NET_WM_STATE_ABOVE). Switching it never activates the window.
    TFormStyle FormStyle() const;
    void SetFormStyle(TFormStyle style);
    // Puts the window at the top of its layer again, without activating it or
    // taking the keyboard focus from the program the user is typing in.
    void RaiseWithoutFocus();
    // Whether the window manager names this window as the active one.
    bool IsForeground() const;
    // The window's system handle (its X window), 0 before it has one.
    WId Handle() const;
    // Goes below every other normal window; when this window is the active
    // one, the window that comes out on top gets the focus first.
    void SendBehind();
    // Starts the window manager's move from a mouse press that is still held:
    // the window follows the pointer until the button is released. False
    // where the platform has no such move (offscreen).
    bool StartMove();
    // The same for a press at from (global pixels) that the pointer has
    // since left with the button held: the window moves by the whole way
    // from there, not only from where the pointer is now.
    bool StartMove(QPoint from);

protected:
    // A global hot key this window registered (RegisterHotKey in
    // platform/x11/HotKeys.h) was pressed. Runs as an event of its own, so an
    // error it lets through reaches the application's error report.
    virtual void WMHotKey(int id) { Q_UNUSED(id); }

    // Runs when the window is asked to close; Action starts as caHide.
    // caNone keeps the window open. Closing the main window with any other
    // action ends the event loop.
    virtual void FormClose(TCloseAction &Action) { Q_UNUSED(Action); }

    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    class TPlacementWindow;

    QRect OuterRect() const { return FPlacement.Outer(); }
    void SetOuterRect(const QRect &outer) { FPlacement.SetOuter(outer); }
    void SetLiveFlag(Qt::WindowType flag, bool on);

    // Started at each show, stopped while hidden: when it runs out the frame
    // is taken as final. One timer per window, so a window shown again (a
    // change of style hides and shows it) restarts it instead of leaving an
    // older wait behind that could drop a newer placement.
    QTimer FFrameWait;
    // After a border change the frame moves no window, so no event tells
    // when it is there: it is looked at every few ms until FFrameWait ends.
    QTimer FFramePoll;
    std::unique_ptr<TPlacementWindow> FPlacementWindow;
    TFramePlacement FPlacement;
};

// The system handle of the window that has the foreground: the one the
// window manager names as active (offscreen, the application's active
// window), 0 when none.
WId GetForegroundWindow();
// Ends any mouse capture of the program (a widget holding the mouse).
void ReleaseCapture();
