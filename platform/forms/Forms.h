// The base class of our top-level windows: the close handler with its
// action, and placement in outer (frame-inclusive) screen pixels.
#pragma once

#include <QRect>
#include <QWidget>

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
};
