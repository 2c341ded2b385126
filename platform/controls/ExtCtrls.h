// Small controls of the main window: a slider with a numbered scale, a
// progress bar that copes with empty ranges, a picture button and a link.
#pragma once

#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QTimer>
#include <QWidget>

class QStyleOptionSlider;

// Horizontal slider with tick marks under the groove and the value written
// under the ticks.
//
// Min and Max are kept as set. A reversed range (Min > Max) works on the
// span between the two, lower end on the left: the position clamps into
// Max..Min. Setting Min or Max clamps the position into the new span at once,
// so a caller that moves both bounds may see Change in between.
//
// Input: a press on the handle drags it; a press elsewhere on the slider
// moves the handle to that point and drags from there. Arrow keys move by 1,
// PageUp/PageDown by the tick distance, Home/End go to the ends, a wheel
// notch moves by the desktop's wheel lines.
class TTrackBar : public QWidget
{
    Q_OBJECT

public:
    explicit TTrackBar(QWidget *parent = nullptr);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Position() const { return FPosition; }
    void SetMin(int value);
    void SetMax(int value);
    void SetPosition(int value); // clamped to the span

    // Distance between ticks. 0 (the default) picks a round step that gives
    // about 6 to 10 ticks whose numbers fit at the current width.
    void SetFrequency(int step);
    int Frequency() const; // the step in use

    // The scale as drawn at the current size, for layout checks. Every tick
    // gets a number unless it would overlap its neighbour's; the ends win.
    struct TTickLabel {
        int Value;
        QRect Rect; // widget coordinates
    };
    QList<int> TickValues() const;
    QList<TTickLabel> TickLabels() const;
    // Where the handle's centre stands for the value (x), and the slider
    // row's vertical centre (y).
    QPoint PointOf(int value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Change(); // the position changed, by the user or by code

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct TLayout;
    int Lo() const { return qMin(FMin, FMax); }
    int Hi() const { return qMax(FMin, FMax); }
    void InitSliderOption(QStyleOptionSlider &option, int position) const;
    TLayout Layout() const;
    int ValueAt(const TLayout &layout, int x) const;
    int StepFor(const TLayout &layout) const;
    void MoveTo(qint64 value); // clamps, updates, emits on a real change

    int FMin = 0;
    int FMax = 10;
    int FPosition = 0;
    int FFrequency = 0;
    bool FDragging = false;
    int FDragOffset = 0; // pointer x minus handle centre at the press
    int FWheelRest = 0;  // wheel delta not yet worth a step
};

// Progress bar: Min, Max and Position as set, drawn as a percentage.
//
// Empty ranges draw without dividing: Max < Min draws 0 %; Max == Min draws
// 100 % when Position >= Max, else 0 %. A Position outside the range is
// clamped for drawing only. The percentage rounds down, so 100 % means done.
//
// Starts at 50 % (0..100, position 50) until code sets it. The fill is green
// below 70 %, orange from 70 % and red from 90 %; between 1 and 99 % a faint
// sheen runs over it while the bar is visible.
class TAdvProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit TAdvProgressBar(QWidget *parent = nullptr);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Position() const { return FPosition; }
    void SetMin(int value);
    void SetMax(int value);
    void SetPosition(int value);

    int Percent() const; // what is drawn, 0..100
    bool Animating() const { return FSheenTimer.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void Changed();
    void UpdateAnimation();

    int FMin = 0;
    int FMax = 100;
    int FPosition = 50;
    int FSheenPhase = 0;
    QTimer FSheenTimer;
};

// A picture that acts as a button. The picture is drawn scaled to fit,
// keeping its proportions and its device pixel ratio (a picture of the
// widget's size is drawn pixel for pixel). Click comes on a left-button
// release inside after a press inside. Disabled, it draws greyed and is
// silent. It never takes the keyboard focus.
class TJvImage : public QWidget
{
    Q_OBJECT

public:
    explicit TJvImage(QWidget *parent = nullptr);

    void SetPicture(const QPixmap &pixmap);
    QPixmap Picture() const { return FPicture; }

    QSize sizeHint() const override;

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QPixmap FPicture;
    QPixmap FDisabledPicture; // made on first use
    bool FPressed = false;
};

// A caption drawn as a link: blue, underlined, hand cursor. Click comes on a
// left-button release inside after a press inside; disabled, it draws grey
// and is silent. The caption is plain text.
class TLinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TLinkLabel(const QString &caption, QWidget *parent = nullptr);

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool FPressed = false;
};
