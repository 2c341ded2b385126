/*
 * A spin box that calls OnChange on every text change.
 */
#include "platform/controls/SpinEdit.h"

#include <QLineEdit>

TJvSpinEdit::TJvSpinEdit(QWidget *parent) : QSpinBox(parent)
{
    connect(this, &QSpinBox::textChanged, this, [this] {
        if (OnChange)
            OnChange();
    });
}

int TJvSpinEdit::Value() const
{
    bool whole = false;
    const int value = lineEdit()->text().trimmed().toInt(&whole);
    // Text that is not a whole number reads as MinValue; other values are clamped to the range.
    if (!whole)
        return MinValue();
    return qBound(MinValue(), value, MaxValue());
}
