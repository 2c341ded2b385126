// TJvBalloonHint: a balloon with a bold header line and a text, pointing at a
// control, that hides itself after a given time. One component shows one
// balloon at a time: a new one cancels the one still shown. The balloon never
// takes the focus and lets clicks through to what is under it, so the control
// it points at stays usable while it is shown.
//
// With UseBalloonAsApplicationHint set, the hints (tool tips) of every control
// of the program show as balloons of this component instead.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;
class TBalloonWindow;

class TJvBalloonHint : public QObject
{
public:
    explicit TJvBalloonHint(QObject *owner = nullptr);
    ~TJvBalloonHint() override;

    // Shows the balloon pointing at the centre of control, for visibleMs.
    void ActivateHint(QWidget *control, const QString &hint, const QString &header, int visibleMs);
    void CancelHint();

    bool UseBalloonAsApplicationHint() const { return FApplicationHint; }
    void SetUseBalloonAsApplicationHint(bool use);

    // The balloon window while one is shown, else null (for tests).
    QWidget *Balloon() const;
    QString Header() const;
    QString Hint() const;
    QPoint Tip() const; // where the stem points, in screen pixels

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<TBalloonWindow> FWindow;
    QTimer FHide;
    bool FApplicationHint = false;
};
