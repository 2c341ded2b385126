/*
 * Builds a captioned column of radio buttons whose one-of-many choice is kept by hand, so the
 * group can also show no choice at all. Also clamps a stored index into a group's range.
 */
#include "platform/controls/StdCtrls.h"

#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    for (const QString &item : items) {
        auto *button = new QRadioButton(item, this);
        // Exclusivity is ours: auto-exclusive buttons cannot all be cleared.
        button->setAutoExclusive(false);
        // A click unchecks every other button through SetItemIndex before Click is emitted, so
        // handlers read the new ItemIndex.
        connect(button, &QRadioButton::clicked, this, [this, button] {
            SetItemIndex(int(FButtons.indexOf(button)));
            emit Click();
        });
        FButtons.append(button);
        layout->addWidget(button);
    }
    layout->addStretch();
}

int TRadioGroup::ItemIndex() const
{
    for (int i = 0; i < FButtons.size(); ++i)
        if (FButtons[i]->isChecked())
            return i;
    return -1;
}

void TRadioGroup::SetItemIndex(int index)
{
    for (int i = 0; i < FButtons.size(); ++i)
        FButtons[i]->setChecked(i == index);
}

int ClampItemIndex(int index, int itemCount)
{
    // Example: with 3 items, 5 becomes 2 and -4 becomes -1. With no items, any index from -1 up
    // becomes -1.
    if (index < -1)
        return -1;
    if (index > itemCount - 1)
        return itemCount - 1;
    return index;
}
