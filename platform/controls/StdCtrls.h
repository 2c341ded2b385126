// A radio group whose item index may also be -1 (no item chosen), which a
// plain exclusive QButtonGroup cannot show.
#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QRadioButton;

class TRadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr);

    int ItemCount() const { return int(FButtons.size()); }
    // -1 when no item is chosen.
    int ItemIndex() const;
    // Values outside -1..ItemCount()-1 choose nothing.
    void SetItemIndex(int index);
    QRadioButton *Button(int index) const { return FButtons.value(index); }

signals:
    void Click();

private:
    QList<QRadioButton *> FButtons;
};

// Brings a stored item index into a group's range: below -1 is -1 (no item),
// above the last item is the last item.
int ClampItemIndex(int index, int itemCount);
