// The notification-area icon: hint, pop-up menu on a left or right click,
// double click, balloons, and "auto-hide": minimising the watched window
// hides it into the icon.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class QSystemTrayIcon;
class QWidget;

enum class TBalloonType { btNone, btInfo, btWarning, btError };

class TJvTrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit TJvTrayIcon(QObject *parent = nullptr);
    ~TJvTrayIcon() override;

    void SetIcon(const QIcon &icon);
    QString Hint() const { return FHint; }
    void SetHint(const QString &hint);

    // Shown on a right click (pop-up) and on a left click (drop-down).
    void SetPopupMenu(QMenu *menu);
    QMenu *PopupMenu() const { return FMenu; }

    bool Active() const { return FActive; }
    void SetActive(bool active);

    // Whether the desktop has a notification area right now. It can come and
    // go while the program runs (the panel that holds it may be restarted).
    static bool Available();
    // Lets a test say whether there is a notification area; nullopt asks the
    // desktop again.
    static void OverrideAvailable(std::optional<bool> available);

    // Minimising this window hides it into the icon while the icon is shown.
    // The window stays minimised while hidden; whoever shows it again restores it.
    void SetAutoHideWindow(QWidget *window);

    // Shows a balloon from the icon. The title is cut at 63 characters and
    // the text at 255; nothing is shown where the desktop has no balloons.
    // Unless cancelPrevious is set, a balloon still shown stays until the
    // new one replaces it.
    void BalloonHint(const QString &title, const QString &text, TBalloonType type, int delayMs,
                     bool cancelPrevious);

    // Limits of a balloon's texts.
    static constexpr int kMaxTitle = 63;
    static constexpr int kMaxText = 255;

    QSystemTrayIcon *Icon() const { return FIcon; }

signals:
    // A double click on the icon.
    void DblClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Activated(int reason);
    void DropDown();

    QSystemTrayIcon *FIcon = nullptr;
    QPointer<QMenu> FMenu;
    QPointer<QWidget> FAutoHideWindow;
    QString FHint;
    bool FActive = false;
    // A left click waits out the double-click interval before its menu drops
    // down, so the two clicks of a double click never open the menu.
    QTimer FSingleClick;
};
