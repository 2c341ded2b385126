#include "about/uFrameLogo.h"

#include "resources/art/Art.h"

#include <QLabel>
#include <QPixmap>

TFrameLogo::TFrameLogo(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameLogo"));
    resize(340, 163);
    setAttribute(Qt::WA_TranslucentBackground);

    // The picture keeps its own size; the frame clips its last column.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    const QPixmap logo(Art::Logo);
    Image1->setPixmap(logo);
    Image1->setGeometry(QRect(QPoint(0, 0), logo.size()));
}
