// TJvSpinEdit: the value read from the text, with its limits, and the change
// event.
#include "TestSupport.h"

#include "platform/controls/SpinEdit.h"

#include <QLineEdit>

class TestSpinEdit : public QObject
{
    Q_OBJECT

private slots:
    // Each row is text typed into an edit limited to 1..60 and the value then read back. Text that
    // is not a whole number (empty, a lone sign, letters, a fraction) reads as 1. Numbers out of
    // range are clamped: "99" gives 60 and "0" gives 1. Spaces around a number are ignored, so " 7
    // " gives 7.
    void valueReadFromTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("whole number") << "12" << 12;
        QTest::newRow("limits") << "60" << 60;
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("sign alone") << "-" << 1;
        QTest::newRow("letters") << "abc" << 1;
        QTest::newRow("fraction") << "2.5" << 1;
        QTest::newRow("above the maximum") << "99" << 60;
        QTest::newRow("below the minimum") << "0" << 1;
        QTest::newRow("spaces around") << " 7 " << 7;
    }
    void valueReadFromTheText()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        TJvSpinEdit edit;
        edit.SetMinValue(1);
        edit.SetMaxValue(60);
        edit.SetValue(30);
        QCOMPARE(edit.Value(), 30);
        // Writing straight into the inner line edit skips the spin box's own checks, so Value()
        // must work from the raw text; the earlier 30 must not come back.
        edit.findChild<QLineEdit *>()->setText(text); // as if typed, unchecked
        QCOMPARE(edit.Value(), value);
    }

    void changeRunsForTypingAndStepping()
    {
        TJvSpinEdit edit;
        edit.SetMinValue(1);
        edit.SetMaxValue(60);
        edit.SetValue(30);
        QList<int> seen;
        edit.OnChange = [&] { seen << edit.Value(); };
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.stepUp();
        edit.findChild<QLineEdit *>()->selectAll();
        QTest::keyClicks(&edit, "5");
        edit.SetValue(60);
        edit.stepUp(); // at the maximum: no change
        // 31 comes from stepUp, 5 from the key typed over the selected text, and 60 from SetValue.
        // The last stepUp at the maximum adds nothing, so OnChange runs only when the value really
        // changes.
        QCOMPARE(seen, (QList<int>{31, 5, 60}));
    }
};

VEVIR_TEST_MAIN(TestSpinEdit)
#include "tst_spinedit.moc"
