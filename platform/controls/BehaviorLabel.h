// A label whose text scrolls as a marquee: the text, followed by blanks as
// wide as the label, moves one character to the left at every tick (50 ms by
// default) and comes round again from the right.
#pragma once

#include <QLabel>
#include <QTimer>

class TJvBehaviorLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TJvBehaviorLabel(QWidget *parent = nullptr);

    // The text the marquee carries (without the blanks).
    QString Text() const { return FText; }
    // Sets the text and starts it again at its beginning.
    void SetText(const QString &text);

    // Scrolling on or off; off shows the text at its beginning.
    bool Active() const { return FTimer.isActive(); }
    void SetActive(bool active);

    int Interval() const { return FTimer.interval(); }
    void SetInterval(int ms) { FTimer.setInterval(ms); }

    // The loop the marquee rotates: the text and its trailing blanks.
    QString Loop() const { return FLoop; }
    // One step of the marquee, as a tick does it.
    void Step();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Rebuild();
    void ShowOffset();

    QString FText;
    QString FLoop;
    int FOffset = 0;
    QTimer FTimer;
};
