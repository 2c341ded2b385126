// The grid of thumbnails: square cells of ThumbnailSize pixels, as many
// columns as fit the width, a flat black scroll bar 16 px wide.
#pragma once

#include <QAbstractScrollArea>

class TThumbnailList : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TThumbnailList(QWidget *parent = nullptr);

    int ThumbnailSize() const { return FThumbnailSize; }
    // The cells are laid out again at once.
    void SetThumbnailSize(int size);

    // Columns at the current width: width / ThumbnailSize, at least one.
    int Columns() const;

    static constexpr int kScrollBarWidth = 16;

signals:
    void DblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Relayout();

    int FThumbnailSize = 100;
};
