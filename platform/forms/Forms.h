// The base class of our top-level windows: the close handler with its
// action, and placement in outer (frame-inclusive) screen pixels, read from
// and written to a settings file's "Position" section.
#pragma once

#include <QRect>
#include <QTimer>
#include <QWidget>

class TIniFile;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm : public QWidget
{
    Q_OBJECT

public:
    explicit TForm(QWidget *parent = nullptr);

    // Outer placement, frame included, as the window system reports it.
    // Set before the window is first shown, it is kept until the window
    // manager has framed the window and then applied to the framed window.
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
    bool PlacementPending() const { return FPendingOuter.isValid(); }
    int FrameWait() const { return FFrameWait.interval(); }
    void SetFrameWait(int ms) { FFrameWait.setInterval(ms); }

    // Closes through closeEvent, like a click on the close box.
    using QWidget::close;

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
    QRect OuterRect() const;
    void SetOuterRect(const QRect &outer);
    void ApplyPendingPlacement();

    QRect FPendingOuter; // valid while the frame is not known yet
    // Started at each show, stopped while hidden: when it runs out the frame
    // is taken as final. One timer per window, so a window shown again (a
    // change of style hides and shows it) restarts it instead of leaving an
    // older wait behind that could drop a newer placement.
    QTimer FFrameWait;
};
