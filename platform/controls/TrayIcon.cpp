/*
 * Wraps QSystemTrayIcon. A single-shot timer tells a left click from a double click: the menu
 * drops down only after the double-click interval passes with no second click. An event filter on
 * the auto-hide window hides it once it is minimised. Available consults a process-wide test
 * override before asking Qt. Balloons are clipped to kMaxTitle and kMaxText characters.
 */
#include "platform/controls/TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindowStateChangeEvent>

TJvTrayIcon::TJvTrayIcon(QObject *parent)
    : QObject(parent), FIcon(new QSystemTrayIcon(this))
{
    FSingleClick.setSingleShot(true);
    // When the timer runs out, no double click came, so the menu drops down.
    connect(&FSingleClick, &QTimer::timeout, this, &TJvTrayIcon::DropDown);
    connect(FIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { Activated(int(reason)); });
}

TJvTrayIcon::~TJvTrayIcon()
{
    // FAutoHideWindow is a QPointer, so a window already destroyed is skipped.
    if (FAutoHideWindow)
        FAutoHideWindow->removeEventFilter(this);
}

void TJvTrayIcon::SetIcon(const QIcon &icon)
{
    FIcon->setIcon(icon);
}

void TJvTrayIcon::SetHint(const QString &hint)
{
    FHint = hint;
    FIcon->setToolTip(hint);
}

void TJvTrayIcon::SetPopupMenu(QMenu *menu)
{
    FMenu = menu;
    // Qt pops the context menu itself on a right click.
    FIcon->setContextMenu(menu);
}

void TJvTrayIcon::SetActive(bool active)
{
    FActive = active;
    FIcon->setVisible(active);
}

namespace {
// Empty means ask the desktop. The override is shared by every tray icon in the process.
std::optional<bool> gAvailableOverride;
} // namespace

bool TJvTrayIcon::Available()
{
    return gAvailableOverride.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void TJvTrayIcon::OverrideAvailable(std::optional<bool> available)
{
    gAvailableOverride = available;
}

void TJvTrayIcon::SetAutoHideWindow(QWidget *window)
{
    // The filter moves from the old window to the new one. A null window just stops the watching.
    if (FAutoHideWindow)
        FAutoHideWindow->removeEventFilter(this);
    FAutoHideWindow = window;
    if (window)
        window->installEventFilter(this);
}

void TJvTrayIcon::BalloonHint(const QString &title, const QString &text, TBalloonType type,
                              int delayMs, bool cancelPrevious)
{
    // Nothing is shown while the icon is hidden or where the platform has no balloons.
    if (!FActive || !QSystemTrayIcon::supportsMessages())
        return;
    Q_UNUSED(cancelPrevious); // a new balloon always replaces the one shown
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
    switch (type) {
    case TBalloonType::btNone: icon = QSystemTrayIcon::NoIcon; break;
    case TBalloonType::btInfo: icon = QSystemTrayIcon::Information; break;
    case TBalloonType::btWarning: icon = QSystemTrayIcon::Warning; break;
    case TBalloonType::btError: icon = QSystemTrayIcon::Critical; break;
    }
    // Example: a 100-character title is cut to its first 63 characters. delayMs is the balloon's
    // timeout.
    FIcon->showMessage(title.left(kMaxTitle), text.left(kMaxText), icon, delayMs);
}

void TJvTrayIcon::Activated(int reason)
{
    switch (QSystemTrayIcon::ActivationReason(reason)) {
    case QSystemTrayIcon::Trigger:
        // Each left click restarts the wait.
        FSingleClick.start(QApplication::doubleClickInterval());
        break;
    case QSystemTrayIcon::DoubleClick:
        // Stopping the pending single click keeps the menu from dropping down after a double
        // click.
        FSingleClick.stop();
        emit DblClick();
        break;
    default:
        break;
    }
}

void TJvTrayIcon::DropDown()
{
    // An open menu, such as one from a right click, is not popped again.
    if (FMenu && !FMenu->isVisible())
        FMenu->popup(QCursor::pos());
}

bool TJvTrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FAutoHideWindow && event->type() == QEvent::WindowStateChange) {
        QWidget *window = FAutoHideWindow;
        // Without a notification area the window stays minimised on the task
        // bar, where the user can find it again.
        if (window->isMinimized() && FActive && Available()) {
            // Deferred: hiding from inside the state change confuses some
            // window managers.
            QTimer::singleShot(0, window, [window] {
                // Checked again when the deferred call runs, so a window restored meanwhile stays
                // shown. Using the window as the context drops the call if the window is destroyed
                // first.
                if (window->isMinimized())
                    window->hide();
            });
        }
    }
    // The event is never consumed, so the window still gets its state change.
    return QObject::eventFilter(watched, event);
}
