// The logo frame: the program's logo picture (341 x 162), transparent, in a
// frame of 340 x 163 that the picture fills.
#pragma once

#include <QWidget>

class QLabel;

class TFrameLogo : public QWidget
{
    Q_OBJECT

public:
    explicit TFrameLogo(QWidget *parent = nullptr);

    QLabel *Image1 = nullptr;
};
