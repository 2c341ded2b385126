// TJvSpinEdit: a whole-number field with up and down arrows.
#pragma once

#include <QSpinBox>

#include <functional>

class TJvSpinEdit : public QSpinBox
{
public:
    explicit TJvSpinEdit(QWidget *parent = nullptr);

    int MinValue() const { return minimum(); }
    int MaxValue() const { return maximum(); }
    void SetMinValue(int value) { setMinimum(value); }
    void SetMaxValue(int value) { setMaximum(value); }

    // The number the field's text shows now, read anew on each call: a text
    // that is no whole number (empty, a sign alone) reads as MinValue, and a
    // number outside the limits as the nearer limit.
    int Value() const;
    void SetValue(int value) { setValue(value); }

    // Runs after every change of the text: typed, stepped or set.
    std::function<void()> OnChange;
};
