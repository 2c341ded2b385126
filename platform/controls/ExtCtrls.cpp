/*
 * Four widgets. TTrackBar is a horizontal slider that the style draws, with tick marks and numbers
 * of its own drawn below it. TAdvProgressBar is a rounded bar coloured by its level, with a moving
 * sheen while it is part-filled. TJvImage shows a fitted picture and TLinkLabel underlined text,
 * and both emit Click through the shared click helpers. For TTrackBar, Layout is computed afresh
 * on each call; painting, hit testing, ticks and labels all map values through the same XOf, so
 * they stay aligned.
 */
#include "platform/controls/ExtCtrls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <cmath>
#include <utility>

namespace {
// The scale under the slider row, in pixels.
constexpr int kTickGap = 2;      // slider row to tick marks
// Each tick mark is drawn from TickTop to TickTop + kTickLength - 1.
constexpr int kTickLength = 4;
constexpr int kLabelGap = 1;     // tick marks to numbers
constexpr int kLabelSpacing = 6; // least room between two numbers
// TickValues widens the step until marks are at least this many pixels apart.
constexpr int kMinTickSpacing = 3;
// Above this many intervals the scale reads as a ruler, not as marks.
constexpr qint64 kMaxAutoIntervals = 9;

// 1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, ... up to at least limit.
QList<qint64> RoundSteps(qint64 limit)
{
    QList<qint64> steps{1, 2, 5};
    // Adds one decade per pass until the last step reaches limit: for limit 30 it gives 1, 2, 5,
    // 10, 20, 25, 50. A limit of 5 or less returns just 1, 2, 5.
    for (qint64 magnitude = 10; steps.last() < limit; magnitude *= 10)
        steps << magnitude << 2 * magnitude << 25 * magnitude / 10 << 5 * magnitude;
    return steps;
}

QColor LevelColor(int percent)
{
    // Three levels: 90 and up, 70 to 89, and below 70.
    if (percent >= 90)
        return QColor(0xE5, 0x39, 0x35);
    if (percent >= 70)
        return QColor(0xFB, 0x8C, 0x00);
    return QColor(0x43, 0xA0, 0x47);
}
} // namespace

// ---------------------------------------------------------------- TTrackBar

struct TTrackBar::TLayout {
    QRect Row;     // groove and handle
    int X0 = 0;    // handle centre at the lower end
    int X1 = 0;    // handle centre at the upper end
    // Top of the tick marks, just under the slider row.
    int TickTop = 0;
    int LabelTop = 0;
    int LabelHeight = 0;

    // Linear map from value to pixel. With X0 10, X1 110 and range 0..200, value 50 gives 10 +
    // round(100 * 50 / 200) = 35. An empty or inverted range maps everything to X0.
    int XOf(qint64 value, qint64 lo, qint64 hi) const
    {
        if (hi <= lo)
            return X0;
        return X0 + int(std::llround(double(X1 - X0) * double(value - lo) / double(hi - lo)));
    }
};

TTrackBar::TTrackBar(QWidget *parent) : QWidget(parent)
{
    // Takes the keyboard focus, so keyPressEvent can move the value.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TTrackBar::InitSliderOption(QStyleOptionSlider &option, int position) const
{
    option.initFrom(this);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    option.orientation = Qt::Horizontal;
    option.tickPosition = QSlider::NoTicks; // we draw our own scale
    option.minimum = Lo();
    option.maximum = Hi();
    option.sliderPosition = position;
    // The same position goes in both fields, so the style draws the handle where FPosition is.
    option.sliderValue = position;
    option.singleStep = 1;
    option.upsideDown = false;
    // While dragging, the style draws the handle pressed.
    if (FDragging) {
        option.activeSubControls = QStyle::SC_SliderHandle;
        option.state |= QStyle::State_Sunken;
    }
}

// The content height is the slider thickness plus gaps, ticks and one text line, centred
// vertically. X0 and X1 come from asking the style where the handle's centre would be at Lo() and
// at Hi().
TTrackBar::TLayout TTrackBar::Layout() const
{
    QStyleOptionSlider option;
    InitSliderOption(option, FPosition);
    const int thickness = style()->pixelMetric(QStyle::PM_SliderThickness, &option, this);
    TLayout layout;
    layout.LabelHeight = fontMetrics().height();
    const int content = thickness + kTickGap + kTickLength + kLabelGap + layout.LabelHeight;
    const int top = qMax(0, (height() - content) / 2);
    layout.Row = QRect(0, top, width(), thickness);
    layout.TickTop = top + thickness + kTickGap;
    layout.LabelTop = layout.TickTop + kTickLength + kLabelGap;

    option.rect = layout.Row;
    option.sliderPosition = option.sliderValue = Lo();
    layout.X0 = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center().x();
    option.sliderPosition = option.sliderValue = Hi();
    layout.X1 = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center().x();
    return layout;
}

void TTrackBar::SetMin(int value)
{
    if (value == FMin)
        return;
    FMin = value;
    update();
    // MoveTo clamps the old position into the new range, and emits Change only if that moves it.
    MoveTo(FPosition);
}

void TTrackBar::SetMax(int value)
{
    if (value == FMax)
        return;
    FMax = value;
    update();
    MoveTo(FPosition);
}

void TTrackBar::SetPosition(int value)
{
    MoveTo(value);
}

void TTrackBar::MoveTo(qint64 value)
{
    // Clamps in qint64, so the position ± 1 or ± Frequency from keys and wheel cannot overflow int
    // before the clamp.
    const int clamped = int(qBound(qint64(Lo()), value, qint64(Hi())));
    // Nothing repaints or signals when the value stays put, such as Right pressed at Hi().
    if (clamped == FPosition)
        return;
    FPosition = clamped;
    update();
    emit Change();
}

void TTrackBar::SetFrequency(int step)
{
    // A negative step counts as 0, which means the step is chosen automatically.
    FFrequency = qMax(0, step);
    update();
}

int TTrackBar::Frequency() const
{
    // The set step, or the automatic one for the current layout.
    return StepFor(Layout());
}

int TTrackBar::StepFor(const TLayout &layout) const
{
    if (FFrequency > 0)
        return FFrequency;
    // Computed in qint64, because Hi() - Lo() can exceed int.
    const qint64 span = qint64(Hi()) - Lo();
    if (span == 0)
        return 1;
    const QFontMetrics metrics = fontMetrics();
    // Each step must leave room for the wider end number plus kLabelSpacing.
    const int labelRoom = qMax(metrics.horizontalAdvance(QString::number(Lo())),
                               metrics.horizontalAdvance(QString::number(Hi())))
                          + kLabelSpacing;
    const double pixelsPerUnit = double(layout.X1 - layout.X0) / double(span);

    // The smallest round step that is readable; among the readable ones a
    // step that divides the span is worth a little density, so the last tick
    // lands on the end.
    qint64 first = 0;
    for (qint64 step : RoundSteps(span)) {
        // Ceiling division. Example: span 100 over 300 px is 3 px per unit, with labelRoom 30.
        // Steps 1 to 10 give more than 9 intervals. Step 20 gives 5 intervals at 60 px each, and
        // it divides 100, so 20 is returned.
        const qint64 intervals = (span + step - 1) / step;
        if (intervals <= kMaxAutoIntervals && step * pixelsPerUnit >= labelRoom) {
            if (!first)
                first = step;
            if (span % step == 0)
                return int(qMin<qint64>(step, INT_MAX));
            // With fewer than four whole steps left in the span, a larger dividing step is not
            // sought; the first readable step is kept.
            if (span / step < 4)
                break;
        }
        // Steps beyond the span are not tried.
        if (step >= span)
            break;
    }
    // With no readable step, the step is the whole span, so only the ends are marked.
    return int(qMin<qint64>(first ? first : span, INT_MAX));
}

QList<int> TTrackBar::TickValues() const
{
    const TLayout layout = Layout();
    const qint64 lo = Lo(), hi = Hi();
    // A one-value range has a single tick.
    if (hi == lo)
        return {int(lo)};
    // With no room between the ends, only the two ends are marked.
    if (layout.X1 <= layout.X0)
        return {int(lo), int(hi)};
    qint64 step = StepFor(layout);
    // Keep marks apart when the caller asks for more than the width shows.
    const double pixelsPerStep = double(layout.X1 - layout.X0) * double(step) / double(hi - lo);
    // Example: 1.5 px per step gives ceil(3 / 1.5) = 2, so the step doubles.
    if (pixelsPerStep < kMinTickSpacing)
        step *= qint64(std::ceil(kMinTickSpacing / pixelsPerStep));
    QList<int> values;
    // Steps in qint64, so value += step cannot overflow near INT_MAX.
    for (qint64 value = lo; value <= hi; value += step)
        values << int(value);
    // The upper end is always marked, even when the step does not land on it; the last interval is
    // then shorter.
    if (values.last() != hi)
        values << int(hi);
    return values;
}

QList<TTrackBar::TTickLabel> TTrackBar::TickLabels() const
{
    const TLayout layout = Layout();
    const QFontMetrics metrics = fontMetrics();
    const QList<int> values = TickValues();
    auto overlaps = [](const QRect &a, const QRect &b) {
        // Numbers closer than kLabelSpacing count as overlapping.
        return a.right() + kLabelSpacing > b.left() && b.right() + kLabelSpacing > a.left();
    };
    QList<TTickLabel> labels;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const int value = values[i];
        const QString text = QString::number(value);
        const int textWidth = metrics.horizontalAdvance(text);
        // Centred under its tick, then shifted so it stays inside the widget.
        QRect r(layout.XOf(value, Lo(), Hi()) - textWidth / 2, layout.LabelTop, textWidth, layout.LabelHeight);
        if (r.right() > width() - 1)
            r.moveRight(width() - 1);
        if (r.left() < 0)
            r.moveLeft(0);
        // The label for Hi(); i > 0 excludes a range with a single tick.
        const bool last = i == values.size() - 1 && i > 0;
        // The upper end's number displaces the ones before it, never the lower end's.
        while (last && labels.size() > 1 && overlaps(labels.last().Rect, r))
            labels.removeLast();
        // Any other label that would crowd the one before it is dropped. So is Hi()'s label when
        // it still crowds Lo()'s.
        if (labels.isEmpty() || !overlaps(labels.last().Rect, r))
            labels.append({value, r});
    }
    return labels;
}

QPoint TTrackBar::PointOf(int value) const
{
    const TLayout layout = Layout();
    // Out-of-range values are pinned to the ends; y is the centre of the slider row.
    return QPoint(layout.XOf(qBound(Lo(), value, Hi()), Lo(), Hi()), layout.Row.center().y());
}

QSize TTrackBar::sizeHint() const
{
    QStyleOptionSlider option;
    InitSliderOption(option, FPosition);
    const int thickness = style()->pixelMetric(QStyle::PM_SliderThickness, &option, this);
    // Four pixels of slack over the content height that Layout centres.
    const int height = thickness + kTickGap + kTickLength + kLabelGap + fontMetrics().height() + 4;
    return QSize(200, height);
}

QSize TTrackBar::minimumSizeHint() const
{
    return QSize(60, sizeHint().height());
}

void TTrackBar::paintEvent(QPaintEvent *)
{
    const TLayout layout = Layout();
    QPainter painter(this);
    QStyleOptionSlider option;
    InitSliderOption(option, FPosition);
    option.rect = layout.Row;
    // The style draws the groove and handle inside Row only; the scale below is drawn here.
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);

    painter.setPen(option.palette.color(QPalette::WindowText));
    for (int value : TickValues()) {
        const int x = layout.XOf(value, Lo(), Hi());
        painter.drawLine(x, layout.TickTop, x, layout.TickTop + kTickLength - 1);
    }
    // Passing isEnabled() lets the style grey the numbers of a disabled bar.
    for (const TTickLabel &label : TickLabels())
        style()->drawItemText(&painter, label.Rect, Qt::AlignCenter, option.palette, isEnabled(),
                              QString::number(label.Value), QPalette::WindowText);
}

void TTrackBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const TLayout layout = Layout();
    QStyleOptionSlider option;
    InitSliderOption(option, FPosition);
    option.rect = layout.Row;
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int x = event->position().toPoint().x();
    // A press off the handle jumps the value to the pointer first; a press on the handle leaves it
    // unchanged.
    if (!handle.contains(event->position().toPoint()))
        MoveTo(ValueAt(layout, x));
    // Drags are relative to where the handle stood, so a press without a
    // move never shifts the value by rounding.
    FDragging = true;
    // Example: a press at x 47 on a handle centred at 45 gives offset 2, and later moves subtract
    // 2.
    FDragOffset = x - layout.XOf(FPosition, Lo(), Hi());
    update();
    event->accept();
}

void TTrackBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!FDragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const TLayout layout = Layout();
    const int x = event->position().toPoint().x() - FDragOffset;
    // A move that maps back to the handle's current centre changes nothing.
    if (x != layout.XOf(FPosition, Lo(), Hi()))
        MoveTo(ValueAt(layout, x));
    event->accept();
}

void TTrackBar::mouseReleaseEvent(QMouseEvent *event)
{
    // A release of another button passes on and leaves a left drag going.
    if (event->button() != Qt::LeftButton || !FDragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    FDragging = false;
    update();
    event->accept();
}

int TTrackBar::ValueAt(const TLayout &layout, int x) const
{
    if (layout.X1 <= layout.X0)
        return Lo();
    // t is clamped, so drags past the ends land on the ends. With X0 10, X1 110 and range 0..200,
    // x 60 gives t 0.5 and value 100.
    const double t = qBound(0.0, double(x - layout.X0) / double(layout.X1 - layout.X0), 1.0);
    return int(Lo() + std::llround(t * double(qint64(Hi()) - Lo())));
}

void TTrackBar::keyPressEvent(QKeyEvent *event)
{
    // Widened to qint64 before ± 1 or ± Frequency; MoveTo then clamps.
    const qint64 position = FPosition;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        MoveTo(position - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        MoveTo(position + 1);
        break;
    // PageUp raises the value by one tick step and PageDown lowers it.
    case Qt::Key_PageUp:
        MoveTo(position + Frequency());
        break;
    case Qt::Key_PageDown:
        MoveTo(position - Frequency());
        break;
    case Qt::Key_Home:
        MoveTo(Lo());
        break;
    case Qt::Key_End:
        MoveTo(Hi());
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TTrackBar::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // Touchpads send fractions of a notch; they add up to whole steps.
    FWheelRest += delta.y() != 0 ? delta.y() : delta.x();
    // Three events of 40 add up to 120, which is one notch with nothing left over. Division and %
    // both keep the sign, so backward fractions add up the same way.
    const int notches = FWheelRest / QWheelEvent::DefaultDeltasPerStep;
    FWheelRest %= QWheelEvent::DefaultDeltasPerStep;
    // Each notch moves by the desktop's wheel scroll lines.
    if (notches != 0)
        MoveTo(qint64(FPosition) + qint64(notches) * QApplication::wheelScrollLines());
    event->accept();
}

// ---------------------------------------------------------- TAdvProgressBar

TAdvProgressBar::TAdvProgressBar(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The sheen advances 2 px every 33 ms.
    FSheenTimer.setInterval(33);
    connect(&FSheenTimer, &QTimer::timeout, this, [this] {
        FSheenPhase += 2;
        update();
    });
}

void TAdvProgressBar::SetMin(int value)
{
    if (value != FMin) {
        FMin = value;
        // Every change repaints and decides again whether the sheen runs.
        Changed();
    }
}

void TAdvProgressBar::SetMax(int value)
{
    if (value != FMax) {
        FMax = value;
        Changed();
    }
}

void TAdvProgressBar::SetPosition(int value)
{
    if (value != FPosition) {
        FPosition = value;
        Changed();
    }
}

void TAdvProgressBar::Changed()
{
    update();
    UpdateAnimation();
}

int TAdvProgressBar::Percent() const
{
    // An inverted range shows empty.
    if (FMax < FMin)
        return 0;
    // An empty range is full once the position reaches it.
    if (FMax == FMin)
        return FPosition >= FMax ? 100 : 0;
    const qint64 position = qBound(qint64(FMin), qint64(FPosition), qint64(FMax));
    // Clamped, then truncated: min 0, max 3, position 2 gives 66.
    return int((position - FMin) * 100 / (qint64(FMax) - FMin));
}

void TAdvProgressBar::UpdateAnimation()
{
    const int percent = Percent();
    // The sheen runs only while the bar is shown and part-filled; at 0 or 100 it stops.
    const bool run = isVisible() && percent > 0 && percent < 100;
    if (run && !FSheenTimer.isActive())
        FSheenTimer.start();
    else if (!run)
        FSheenTimer.stop();
}

void TAdvProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    UpdateAnimation();
}

void TAdvProgressBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // showEvent restarts the sheen through UpdateAnimation.
    FSheenTimer.stop();
}

QSize TAdvProgressBar::sizeHint() const
{
    return QSize(150, 16);
}

void TAdvProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on whole pixels.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = qMin<qreal>(3.0, outer.height() / 2);
    painter.setPen(QColor(0xC8, 0xC8, 0xC8));
    painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
    painter.drawRoundedRect(outer, radius, radius);

    const int percent = Percent();
    if (percent == 0)
        return;
    const QRectF inner = QRectF(rect()).adjusted(1, 1, -1, -1);
    QRectF fill = inner;
    // Example: a 148 px inner width at 50% fills 74 px.
    fill.setWidth(inner.width() * percent / 100.0);
    QColor color = LevelColor(percent);
    // A disabled bar keeps its hue, with low saturation.
    if (!isEnabled())
        color = QColor::fromHsv(color.hsvHue(), 25, 190);
    QLinearGradient shade(fill.topLeft(), fill.bottomLeft());
    shade.setColorAt(0, color.lighter(112));
    shade.setColorAt(1, color);
    QPainterPath path;
    path.addRoundedRect(fill, radius - 1, radius - 1);
    painter.setPen(Qt::NoPen);
    painter.fillPath(path, shade);

    if (FSheenTimer.isActive()) {
        const qreal band = qMax<qreal>(24, 3 * fill.height());
        // fmod wraps the phase, so the band sweeps from just left of the fill to past its right
        // end and starts again. The clip keeps it inside the fill.
        const qreal x = fill.left() - band + std::fmod(qreal(FSheenPhase), fill.width() + band);
        QLinearGradient sheen(x, 0, x + band, 0);
        sheen.setColorAt(0, QColor(255, 255, 255, 0));
        sheen.setColorAt(0.5, QColor(255, 255, 255, 70));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        painter.setClipPath(path);
        painter.fillRect(QRectF(x, fill.top(), band, fill.height()), sheen);
    }
}

// ----------------------------------------------------------------- TJvImage

TJvImage::TJvImage(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void TJvImage::SetPicture(const QPixmap &pixmap)
{
    FPicture = pixmap;
    // The cached greyed copy belongs to the old picture; the next disabled paint makes a new one.
    FDisabledPicture = QPixmap();
    updateGeometry();
    update();
}

QSize TJvImage::sizeHint() const
{
    if (FPicture.isNull())
        return QSize(24, 24);
    // The logical size, so a high-density pixmap does not ask for extra room.
    return FPicture.deviceIndependentSize().toSize();
}

void TJvImage::paintEvent(QPaintEvent *)
{
    if (FPicture.isNull())
        return;
    QPixmap picture = FPicture;
    if (!isEnabled()) {
        // Made once, then kept until the picture or the style changes.
        if (FDisabledPicture.isNull()) {
            QStyleOption option;
            option.initFrom(this);
            FDisabledPicture = style()->generatedIconPixmap(QIcon::Disabled, FPicture, &option);
            // Keeps the pixel ratio, so the greyed copy is the same size on screen as the
            // original.
            FDisabledPicture.setDevicePixelRatio(FPicture.devicePixelRatio());
        }
        picture = FDisabledPicture;
    }
    const QSizeF natural = picture.deviceIndependentSize();
    // Fits the widget keeping proportions, and may enlarge. Example: 48x32 in 24x24 becomes 24x16,
    // drawn at y 4.
    const QSize target = natural.scaled(QSizeF(size()), Qt::KeepAspectRatio).toSize();
    const QRect area(QPoint((width() - target.width()) / 2, (height() - target.height()) / 2), target);
    QPainter painter(this);
    // Smoothing only when the picture is scaled.
    if (QSizeF(target) != natural)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(area, picture);
}

// A click on the picture buttons and links: a left press and a left release
// both inside the enabled widget.
namespace {
void ClickPress(bool &pressed, QMouseEvent *event)
{
    // Other buttons are accepted without arming a click.
    if (event->button() == Qt::LeftButton)
        pressed = true;
    event->accept();
}

bool ClickRelease(bool &pressed, const QWidget *widget, QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return false;
    // Every left release clears the flag, so a later release without a press makes no click.
    const bool wasPressed = std::exchange(pressed, false);
    // Releasing outside the widget cancels the click.
    return wasPressed && widget->isEnabled() && widget->rect().contains(event->position().toPoint());
}

// Only an enabled widget shows the hand; a press made before a change is forgotten.
void ClickEnabledChange(bool &pressed, QWidget *widget)
{
    pressed = false;
    if (widget->isEnabled())
        widget->setCursor(Qt::PointingHandCursor);
    else
        widget->unsetCursor();
}
} // namespace

void TJvImage::mousePressEvent(QMouseEvent *event)
{
    ClickPress(FPressed, event);
}

void TJvImage::mouseReleaseEvent(QMouseEvent *event)
{
    // The click fires on release, not on press.
    if (ClickRelease(FPressed, this, event))
        emit Click();
}

void TJvImage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // A press made before the change no longer counts, and the hand cursor follows the enabled
        // state.
        ClickEnabledChange(FPressed, this);
    } else if (event->type() == QEvent::StyleChange) {
        // The greyed copy comes from the style, so a new style needs a new one.
        FDisabledPicture = QPixmap();
    }
    QWidget::changeEvent(event);
}

// --------------------------------------------------------------- TLinkLabel

TLinkLabel::TLinkLabel(const QString &caption, QWidget *parent) : QLabel(caption, parent)
{
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    // Only the enabled colours are ours: a disabled link greys like any text.
    QPalette linkPalette;
    linkPalette.setColor(QPalette::Active, QPalette::WindowText, Qt::blue);
    linkPalette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::blue);
    setPalette(linkPalette);
    // Underline alone is ours; face and size come from the window.
    QFont underlined;
    underlined.setUnderline(true);
    setFont(underlined);
}

void TLinkLabel::mousePressEvent(QMouseEvent *event)
{
    ClickPress(FPressed, event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (ClickRelease(FPressed, this, event))
        emit Click();
}

void TLinkLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        ClickEnabledChange(FPressed, this);
    } else if (event->type() == QEvent::FontChange && !font().underline()) {
        // The window may hand us a whole font of its own; a link stays underlined.
        QFont underlined = font();
        underlined.setUnderline(true);
        // This setFont raises another FontChange, but the font is now underlined, so the check
        // above ends the loop.
        setFont(underlined);
    }
    QLabel::changeEvent(event);
}
