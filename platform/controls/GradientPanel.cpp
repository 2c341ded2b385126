/*
 * Paints a title panel as a rounded rectangle with a left-to-right gradient and a white caption
 * label on top. The label is a child that each resize re-places; SetColors repaints.
 */
#include "platform/controls/GradientPanel.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace {
constexpr int kCaptionIndent = 8;
constexpr qreal kCornerRadius = 4;
} // namespace

TGradientHeaderPanel::TGradientHeaderPanel(QWidget *parent) : QWidget(parent)
{
    FLabel = new QLabel(this);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    FLabel->setFont(font);
    FLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = FLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    FLabel->setPalette(palette);
    // Clicks on the caption go to the panel itself, not the label.
    FLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString TGradientHeaderPanel::Caption() const
{
    return FLabel->text();
}

void TGradientHeaderPanel::SetCaption(const QString &caption)
{
    FLabel->setText(caption);
}

void TGradientHeaderPanel::SetColors(const QColor &from, const QColor &to)
{
    FColorFrom = from;
    FColorTo = to;
    update();
}

void TGradientHeaderPanel::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, FColorFrom);
    gradient.setColorAt(1, FColorTo);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    // With no pen, the rounded rectangle has no outline; antialiasing smooths its corners.
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

void TGradientHeaderPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The label is inset 8 pixels on each side; on a 10-pixel-wide panel that would give -6,
    // clamped to 0.
    FLabel->setGeometry(kCaptionIndent, 0, qMax(0, width() - 2 * kCaptionIndent), height());
}
