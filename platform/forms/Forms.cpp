#include "platform/forms/Forms.h"

#include "platform/core/IniFile.h"
#include "platform/forms/Application.h"
#include "platform/x11/HotKeys.h"
#include "platform/x11/X11.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWindow>

namespace {
// How long after showing we wait for the window manager to frame the window.
constexpr int kFrameWaitMs = 2000;

const QString kPosition = QStringLiteral("Position");
const QString kTop = QStringLiteral("Top");
const QString kLeft = QStringLiteral("Left");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
} // namespace

// The window as its placement sees it.
class TForm::TPlacementWindow : public TFramePlacementWindow
{
public:
    explicit TPlacementWindow(TForm &form) : F(form) {}
    bool Visible() const override { return F.isVisible(); }
    QRect FrameGeometry() const override { return F.frameGeometry(); }
    QRect ClientGeometry() const override { return F.geometry(); }
    // From the window manager's own figures (_NET_FRAME_EXTENTS on X11).
    bool WindowManagerFrame(QMargins &frame) const override
    {
        const QWindow *window = F.windowHandle();
        if (!window || !F.isVisible())
            return false;
        const x11::FrameExtents f = x11::frameExtents(x11::id(*window));
        frame = QMargins(f.left, f.top, f.right, f.bottom);
        return f.known;
    }
    void Move(QPoint frameTopLeft) override { F.move(frameTopLeft); }
    void Resize(QSize client) override { F.resize(client); }
    // QWidget::move to the place it has would change nothing; the native
    // window is told its place, so it goes to the window manager with it.
    void ReturnTo(QPoint frameTopLeft) override
    {
        // Given as the client's place: the window manager puts the client
        // there, and its frame around it.
        if (QWindow *window = F.windowHandle())
            window->setPosition(frameTopLeft + (F.geometry().topLeft() - F.frameGeometry().topLeft()));
        else
            F.move(frameTopLeft);
    }
    void StartFrameWait() override { F.FFrameWait.start(); }
    void StopFrameWait() override { F.FFrameWait.stop(); }
    void StartPoll() override { F.FFramePoll.start(); }
    void StopPoll() override { F.FFramePoll.stop(); }
    void ApplyLater() override
    {
        QMetaObject::invokeMethod(&F, [this] { F.FPlacement.Apply(); }, Qt::QueuedConnection);
    }

private:
    TForm &F;
};

TForm::TForm(QWidget *parent)
    : QWidget(parent, Qt::Window), FPlacementWindow(std::make_unique<TPlacementWindow>(*this)),
      FPlacement(*FPlacementWindow)
{
    FFrameWait.setSingleShot(true);
    FFrameWait.setInterval(kFrameWaitMs);
    connect(&FFrameWait, &QTimer::timeout, this, [this] { FPlacement.FrameWaitEnded(); });
    FFramePoll.setInterval(20);
    connect(&FFramePoll, &QTimer::timeout, this, [this] { FPlacement.PollTick(); });
}

TForm::~TForm() = default;

void TForm::ReadPlacement(const TIniFile &ini)
{
    SetTop(ini.ReadInteger(kPosition, kTop, Top()));
    SetLeft(ini.ReadInteger(kPosition, kLeft, Left()));
    SetWidth(ini.ReadInteger(kPosition, kWidth, Width()));
    SetHeight(ini.ReadInteger(kPosition, kHeight, Height()));
}

void TForm::WritePlacement(TIniFile &ini) const
{
    ini.WriteInteger(kPosition, kTop, Top());
    ini.WriteInteger(kPosition, kLeft, Left());
    ini.WriteInteger(kPosition, kWidth, Width());
    ini.WriteInteger(kPosition, kHeight, Height());
}

void TForm::SetTop(int value)
{
    QRect r = OuterRect();
    r.moveTop(value);
    SetOuterRect(r);
}

void TForm::SetLeft(int value)
{
    QRect r = OuterRect();
    r.moveLeft(value);
    SetOuterRect(r);
}

void TForm::SetWidth(int value)
{
    QRect r = OuterRect();
    r.setWidth(value);
    SetOuterRect(r);
}

void TForm::SetHeight(int value)
{
    QRect r = OuterRect();
    r.setHeight(value);
    SetOuterRect(r);
}

TFormBorderStyle TForm::BorderStyle() const
{
    return windowFlags().testFlag(Qt::FramelessWindowHint) ? TFormBorderStyle::bsNone
                                                           : TFormBorderStyle::bsSizeable;
}

TFormStyle TForm::FormStyle() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? TFormStyle::fsStayOnTop
                                                            : TFormStyle::fsNormal;
}

// Changes a window flag without hiding the window: on the native window, which
// tells the window manager, and on the widget so that it agrees. (QWidget's
// setWindowFlags would unmap and map the window again: a blink, and the window
// manager treats it as a new window.)
void TForm::SetLiveFlag(Qt::WindowType flag, bool on)
{
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(flag, on);
    if (flags == windowFlags())
        return;
    if (QWindow *window = windowHandle(); window && isVisible()) {
        overrideWindowFlags(flags);
        window->setFlags(flags);
    } else {
        setWindowFlags(flags); // not shown: nothing to blink
    }
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    if (style == BorderStyle())
        return;
    const bool live = isVisible();
    const QRect outer = OuterRect();
    SetLiveFlag(Qt::FramelessWindowHint, style == TFormBorderStyle::bsNone);
    if (live)
        FPlacement.BorderChanged(outer, style == TFormBorderStyle::bsSizeable);
}

void TForm::SetFormStyle(TFormStyle style)
{
    SetLiveFlag(Qt::WindowStaysOnTopHint, style == TFormStyle::fsStayOnTop);
}

void TForm::RaiseWithoutFocus()
{
    QWindow *window = windowHandle();
    if (!window || !isVisible())
        return;
    // The always-on-top state once more, in case something took it away,
    // then a restack request; neither activates the window.
    if (FormStyle() == TFormStyle::fsStayOnTop)
        x11::changeNetWmState(x11::id(*window), x11::StateAction::Add, "_NET_WM_STATE_ABOVE");
    window->raise();
}

bool TForm::IsForeground() const
{
    if (x11::available()) {
        const xcb_window_t own = x11::id(*this);
        return own && x11::activeWindow() == own;
    }
    return isActiveWindow();
}

WId TForm::Handle() const
{
    const QWindow *window = windowHandle();
    return window ? window->winId() : 0;
}

WId GetForegroundWindow()
{
    if (x11::available())
        return x11::activeWindow();
    const QWidget *active = QApplication::activeWindow();
    return active && active->windowHandle() ? active->windowHandle()->winId() : 0;
}

void ReleaseCapture()
{
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
}

namespace {
// The topmost other window that may take the focus: a normal window (or a
// dialog) that is not minimised. Docks, panels and the desktop are skipped.
xcb_window_t NextWindowBelowTheTop(xcb_window_t own)
{
    const xcb_atom_t normal = x11::atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t dialog = x11::atom("_NET_WM_WINDOW_TYPE_DIALOG");
    const QList<xcb_window_t> order = x11::stacking(); // bottom first
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        const xcb_window_t w = order[i];
        if (w == own || x11::hasNetWmState(w, "_NET_WM_STATE_HIDDEN"))
            continue;
        const QList<quint32> types = x11::atoms(w, "_NET_WM_WINDOW_TYPE");
        if (types.isEmpty() || types.first() == normal || types.first() == dialog)
            return w;
    }
    return 0;
}
} // namespace

void TForm::SendBehind()
{
    QWindow *window = windowHandle();
    if (!window || !isVisible())
        return;
    const xcb_window_t own = x11::id(*window);
    if (own && x11::activeWindow() == own) {
        // Handing the focus on: the application names its own active window
        // as the one that asks (source 1), as the window manager expects.
        if (const xcb_window_t next = NextWindowBelowTheTop(own))
            x11::requestActivate(next, 1, own);
    }
    window->lower();
}

bool TForm::StartMove()
{
    QWindow *window = windowHandle();
    return window && isVisible() && window->startSystemMove();
}

bool TForm::StartMove(QPoint from)
{
    QWindow *window = windowHandle();
    if (!window || !isVisible())
        return false;
    if (x11::available())
        return x11::requestMove(x11::id(*window), (QPointF(from) * window->devicePixelRatio()).toPoint());
    return window->startSystemMove();
}

bool TForm::event(QEvent *event)
{
    if (event->type() == THotKeyEvent::Type()) {
        WMHotKey(static_cast<THotKeyEvent *>(event)->Id);
        return true;
    }
    const bool result = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        FPlacement.Shown(event->spontaneous());
        break;
    case QEvent::Hide:
        FPlacement.Hidden(event->spontaneous());
        break;
    case QEvent::Move:
    case QEvent::Resize:
        FPlacement.MovedOrResized();
        break;
    default:
        break;
    }
    return result;
}

void TForm::closeEvent(QCloseEvent *event)
{
    TCloseAction action = TCloseAction::caHide;
    // An error that escapes the handler leaves the window open.
    event->ignore();
    FormClose(action);
    if (action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    event->accept();
    if (action == TCloseAction::caMinimize) {
        event->ignore();
        showMinimized();
        return;
    }
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else if (action == TCloseAction::caFree)
        deleteLater();
}
