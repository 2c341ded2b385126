/*
 * A marquee label. The shown text is FLoop, which is FText plus trailing blanks, rotated left by
 * FOffset characters. Each timer tick runs Step, which advances the offset. Rebuild recomputes the
 * blanks whenever the text, the size or the font changes, and puts the offset back to 0.
 */
#include "platform/controls/BehaviorLabel.h"

#include <QEvent>
#include <QFontMetrics>

TJvBehaviorLabel::TJvBehaviorLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    FTimer.setInterval(50);
    connect(&FTimer, &QTimer::timeout, this, &TJvBehaviorLabel::Step);
}

void TJvBehaviorLabel::SetText(const QString &text)
{
    FText = text;
    Rebuild();
}

void TJvBehaviorLabel::SetActive(bool active)
{
    if (active == Active())
        return;
    if (active) {
        // Starting keeps the current offset; only stopping resets it.
        FTimer.start();
    } else {
        FTimer.stop();
        FOffset = 0;
        ShowOffset();
    }
}

void TJvBehaviorLabel::Step()
{
    // The loop is empty only when the text is empty, and then there is nothing to rotate.
    if (FLoop.isEmpty())
        return;
    // Wraps round: with a loop of 10 characters the offset runs 0 to 9, then back to 0.
    FOffset = (FOffset + 1) % FLoop.size();
    ShowOffset();
}

void TJvBehaviorLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    Rebuild();
}

void TJvBehaviorLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Rebuild();
}

// The blanks after the text fill the label's width, so the text leaves the
// label completely before it comes in again from the right.
void TJvBehaviorLabel::Rebuild()
{
    QString blanks;
    if (!FText.isEmpty()) {
        const QFontMetrics metrics = fontMetrics();
        // At least 1, so the division below cannot be by zero.
        const int blank = qMax(1, metrics.horizontalAdvance(QLatin1Char(' ')));
        // A first guess from the width, topped up by measuring: at width 100 and a 3 px blank, 33
        // blanks make 99 px, so one more is added.
        blanks.fill(QLatin1Char(' '), qMax(1, width() / blank));
        while (metrics.horizontalAdvance(blanks) < width())
            blanks += QLatin1Char(' ');
    }
    FLoop = FText + blanks;
    FOffset = 0;
    ShowOffset();
}

void TJvBehaviorLabel::ShowOffset()
{
    // Offset 2 of "abcd" shows "cdab".
    setText(FLoop.mid(FOffset) + FLoop.left(FOffset));
}
