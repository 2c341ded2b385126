// A title panel: a horizontal gradient with a left-aligned white caption.
#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

class TGradientHeaderPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TGradientHeaderPanel(QWidget *parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString &caption);
    QLabel *Label() const { return FLabel; }

    // The gradient runs from ColorFrom at the left edge to ColorTo at the right.
    QColor ColorFrom() const { return FColorFrom; }
    QColor ColorTo() const { return FColorTo; }
    void SetColors(const QColor &from, const QColor &to);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *FLabel;
    // Deep navy to teal, the splash art's own colours.
    QColor FColorFrom{0x1d, 0x35, 0x57};
    QColor FColorTo{0x2a, 0x9d, 0x8f};
};
