#include "platform/forms/Forms.h"

#include "platform/core/IniFile.h"
#include "platform/forms/Application.h"
#include "platform/x11/HotKeys.h"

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

TForm::TForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    FFrameWait.setSingleShot(true);
    FFrameWait.setInterval(kFrameWaitMs);
    connect(&FFrameWait, &QTimer::timeout, this, [this] { FPendingOuter = QRect(); });
}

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

QRect TForm::OuterRect() const
{
    return FPendingOuter.isValid() ? FPendingOuter : frameGeometry();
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

void TForm::SetOuterRect(const QRect &outer)
{
    if (outer == OuterRect())
        return;
    // Kept until the frame is known, so the frame's arrival cannot undo it.
    // Set while hidden, it waits for the next show: no wait runs meanwhile.
    if (!isVisible()) {
        FFrameWait.stop();
        FPendingOuter = outer;
    } else if (FPendingOuter.isValid()) {
        FPendingOuter = outer;
    }
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QSize frameExtra(frame.width() - client.width(), frame.height() - client.height());
    // move() places the frame's top-left corner; resize() sets the client size.
    move(outer.topLeft());
    resize((outer.size() - frameExtra).expandedTo(QSize(1, 1)));
}

// Until the window manager has framed the window its frame is unknown (the
// window looks frameless). When the frame shows up, the client area is fitted
// so that the outer rectangle comes out as asked; a window that never gets a
// frame keeps the placement as it is.
void TForm::ApplyPendingPlacement()
{
    if (!FPendingOuter.isValid() || !isVisible())
        return;
    const QRect outer = FPendingOuter;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QSize frameExtra(frame.width() - client.width(), frame.height() - client.height());
    // Once the frame is known the placement is final; later moves are the user's.
    if (!frameExtra.isNull())
        FPendingOuter = QRect();
    const QSize wantedClient = (outer.size() - frameExtra).expandedTo(QSize(1, 1));
    if (client.size() != wantedClient)
        resize(wantedClient);
    if (frame.topLeft() != outer.topLeft())
        move(outer.topLeft());
}

bool TForm::event(QEvent *event)
{
    if (event->type() == THotKeyEvent::Type()) {
        WMHotKey(static_cast<THotKeyEvent *>(event)->Id);
        return true;
    }
    const bool result = QWidget::event(event);
    if (FPendingOuter.isValid()) {
        switch (event->type()) {
        case QEvent::Show:
            QMetaObject::invokeMethod(this, &TForm::ApplyPendingPlacement, Qt::QueuedConnection);
            FFrameWait.start();
            break;
        case QEvent::Hide:
            FFrameWait.stop();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (isVisible())
                ApplyPendingPlacement();
            break;
        default:
            break;
        }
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
