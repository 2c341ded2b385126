// TJvBalloonHint: header and text pointing at a control, hidden after its
// time, a new balloon cancelling the one shown, and control hints shown as
// balloons.
#include "TestSupport.h"

#include "platform/controls/BalloonHint.h"

#include <QHelpEvent>
#include <QPushButton>

class TestBalloonHint : public QObject
{
    Q_OBJECT

private slots:
    void pointsAtTheControlAndHidesAfterItsTime()
    {
        QWidget window;
        window.setGeometry(300, 300, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TJvBalloonHint hint;
        hint.ActivateHint(&window, QStringLiteral("Visualização"), QStringLiteral("Normal e no fundo"), 300);
        QPointer<QWidget> balloon = hint.Balloon();
        QVERIFY(balloon && balloon->isVisible());
        QCOMPARE(hint.Header(), QStringLiteral("Normal e no fundo"));
        QCOMPARE(hint.Hint(), QStringLiteral("Visualização"));
        const QPoint centre = window.mapToGlobal(window.rect().center());
        QCOMPARE(hint.Tip(), centre);
        // The stem's tip is the balloon's lowest point (room above), at the centre.
        QCOMPARE(balloon->geometry().bottom(), centre.y());
        QVERIFY(balloon->geometry().left() <= centre.x() && centre.x() <= balloon->geometry().right());
        // The shape holds the stem just above its tip.
        QVERIFY(balloon->mask().contains(centre - balloon->geometry().topLeft() + QPoint(1, -3)));
        QVERIFY(!balloon->isActiveWindow());
        QTRY_VERIFY(balloon.isNull()); // gone after 300 ms
        QVERIFY(!hint.Balloon());
    }

    void newBalloonCancelsTheOneShown()
    {
        QWidget window;
        window.setGeometry(300, 10, 200, 100); // no room above: shown below
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TJvBalloonHint hint;
        hint.ActivateHint(&window, QStringLiteral("Visualizando"), QStringLiteral("Normal e no Topo"), 300);
        QPointer<QWidget> first = hint.Balloon();
        hint.ActivateHint(&window, QStringLiteral("Visualizando"), QStringLiteral("Sem borda e normal"), 5000);
        QTRY_VERIFY(first.isNull());
        QCOMPARE(hint.Header(), QStringLiteral("Sem borda e normal"));
        QCOMPARE(hint.Balloon()->geometry().top(), hint.Tip().y());
        // The first one's time does not cut the second one short.
        QTest::qWait(500);
        QVERIFY(hint.Balloon() && hint.Balloon()->isVisible());
        hint.CancelHint();
        QVERIFY(!hint.Balloon());
    }

    void controlHintsAsBalloons()
    {
        QPushButton button(QStringLiteral("Play"));
        button.setToolTip(QStringLiteral("Navegar CTRL + SHIFT + ( <- ou ->)"));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        TJvBalloonHint hint;
        hint.SetUseBalloonAsApplicationHint(true);
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button.mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(&button, &help);
        QVERIFY(hint.Balloon());
        QCOMPARE(hint.Hint(), button.toolTip());

        hint.CancelHint();
        hint.SetUseBalloonAsApplicationHint(false);
        QCoreApplication::sendEvent(&button, &help);
        QVERIFY(!hint.Balloon());
    }
};

VEVIR_TEST_MAIN(TestBalloonHint)
#include "tst_balloonhint.moc"
