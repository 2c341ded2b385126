// TTimer: the classic interval semantics (a write of the same value does not
// restart a running timer; a different one starts the period again), in
// virtual time, and the real clock's ticks on the user-interface thread.
#include "TestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Timer.h"

#include <QThread>

#include <memory>

namespace {
// A virtual clock installed for the timers a test makes.
struct VirtualTime {
    VirtualTime() { TTimerClock::SetCurrent(&Clock); }
    ~VirtualTime() { TTimerClock::SetCurrent(nullptr); }
    TVirtualClock Clock;
};
} // namespace

class TestTimer : public QObject
{
    Q_OBJECT

private slots:
    void writesAtAMomentOfThePeriod_data();
    void writesAtAMomentOfThePeriod();
    void runsOnlyWithHandlerIntervalAndEnabled();
    void minutesInVirtualTime();
    void handlerChangesTakeEffectFromItsTick();
    void timerFreedInItsOwnTick();
    void realClockTicksOnTheInterfaceThread();
    void realClockSameIntervalWritesDoNotRestart();
    void realClockTickErrorIsReported();
};

// A timer of 1000 ms, enabled at 0; something is written at 600 ms; the ticks
// of the first 5 s tell whether and how the period started again.
void TestTimer::writesAtAMomentOfThePeriod_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QList<qint64>>("ticks");
    const QList<qint64> untouched{1000, 2000, 3000, 4000, 5000};
    QTest::newRow("nothing") << 0 << untouched;
    QTest::newRow("same interval") << 1 << untouched;
    QTest::newRow("Enabled again") << 2 << untouched;
    QTest::newRow("other interval") << 3 << QList<qint64>{2600, 4600};
    QTest::newRow("interval 0") << 4 << QList<qint64>{};
    QTest::newRow("disabled") << 5 << QList<qint64>{};
    QTest::newRow("disabled and enabled") << 6 << QList<qint64>{1600, 2600, 3600, 4600};
    QTest::newRow("new handler") << 7 << QList<qint64>{1600, 2600, 3600, 4600};
    QTest::newRow("same interval after 0") << 8 << QList<qint64>{1600, 2600, 3600, 4600};
}

void TestTimer::writesAtAMomentOfThePeriod()
{
    QFETCH(int, action);
    QFETCH(QList<qint64>, ticks);
    VirtualTime time;
    QList<qint64> seen;
    TTimer timer;
    const auto record = [&] { seen << time.Clock.NowMs(); };
    timer.SetOnTimer(record);
    time.Clock.Advance(600);
    switch (action) {
    case 1: timer.SetInterval(1000); break;
    case 2: timer.SetEnabled(true); break;
    case 3: timer.SetInterval(2000); break;
    case 4: timer.SetInterval(0); break;
    case 5: timer.SetEnabled(false); break;
    case 6: timer.SetEnabled(false); timer.SetEnabled(true); break;
    case 7: timer.SetOnTimer(record); break;
    case 8: timer.SetInterval(0); timer.SetInterval(1000); break;
    default: break;
    }
    time.Clock.Advance(4400);
    QCOMPARE(seen, ticks);
}

void TestTimer::runsOnlyWithHandlerIntervalAndEnabled()
{
    VirtualTime time;
    TTimer timer;
    QVERIFY(timer.Enabled());
    QCOMPARE(timer.Interval(), 1000);
    QVERIFY(!timer.Running()); // no handler yet
    int ticks = 0;
    timer.SetEnabled(false);
    timer.SetOnTimer([&] { ++ticks; });
    timer.SetInterval(-5);
    QCOMPARE(timer.Interval(), 0);
    timer.SetEnabled(true);
    QVERIFY(!timer.Running());
    time.Clock.Advance(60000);
    QCOMPARE(ticks, 0);
    timer.SetInterval(250);
    QVERIFY(timer.Running());
    time.Clock.Advance(1000);
    QCOMPARE(ticks, 4);
}

void TestTimer::minutesInVirtualTime()
{
    VirtualTime time;
    TTimer minutes, seconds;
    QList<qint64> minuteTicks;
    int secondTicks = 0;
    minutes.SetInterval(2 * 60000);
    minutes.SetOnTimer([&] { minuteTicks << time.Clock.NowMs() / 1000; });
    seconds.SetOnTimer([&] { ++secondTicks; });
    time.Clock.Advance(10 * 60000);
    QCOMPARE(minuteTicks, (QList<qint64>{120, 240, 360, 480, 600}));
    QCOMPARE(secondTicks, 600);
    QCOMPARE(time.Clock.NowMs(), 600000);
}

void TestTimer::handlerChangesTakeEffectFromItsTick()
{
    VirtualTime time;
    TTimer timer, other;
    QList<qint64> seen;
    // At its second tick the timer slows down; at its fourth it stops itself.
    timer.SetOnTimer([&] {
        seen << time.Clock.NowMs();
        if (seen.size() == 2)
            timer.SetInterval(3000);
        if (seen.size() == 4)
            timer.SetEnabled(false);
    });
    // Another timer's tick restarts it with the same interval: no change.
    other.SetInterval(500);
    other.SetOnTimer([&] { timer.SetInterval(timer.Interval()); });
    time.Clock.Advance(20000);
    QCOMPARE(seen, (QList<qint64>{1000, 2000, 5000, 8000}));
    QVERIFY(!timer.Running());
}

void TestTimer::timerFreedInItsOwnTick()
{
    {
        VirtualTime time;
        auto *timer = new TTimer;
        TTimer survivor;
        int ticks = 0;
        timer->SetOnTimer([&] { delete timer; });
        survivor.SetOnTimer([&] { ++ticks; });
        time.Clock.Advance(3000);
        QCOMPARE(ticks, 3);
    }
    QPointer<TTimer> timer = new TTimer;
    timer->SetInterval(10);
    timer->SetOnTimer([&] { delete timer.data(); });
    QTRY_VERIFY(timer.isNull());
}

void TestTimer::realClockTicksOnTheInterfaceThread()
{
    QObject owner;
    auto *timer = new TTimer(&owner);
    QList<QThread *> threads;
    timer->SetInterval(20);
    timer->SetOnTimer([&] { threads << QThread::currentThread(); });
    QTRY_VERIFY(threads.size() >= 3);
    QCOMPARE(threads.count(qApp->thread()), threads.size());
}

// A running timer written with its own interval far more often than its
// period still ticks: the writes do not restart it (a QTimer's would).
void TestTimer::realClockSameIntervalWritesDoNotRestart()
{
    TTimer timer;
    int ticks = 0;
    timer.SetInterval(100);
    timer.SetOnTimer([&] { ++ticks; });
    QDeadlineTimer deadline(20000);
    while (ticks < 3 && !deadline.hasExpired()) {
        timer.SetInterval(100);
        QTest::qWait(10);
    }
    QCOMPARE(ticks, 3);
}

void TestTimer::realClockTickErrorIsReported()
{
    MessageCapture capture;
    QObject owner;
    auto *timer = new TTimer(&owner);
    int ticks = 0;
    timer->SetInterval(10);
    timer->SetOnTimer([&] {
        if (++ticks == 1)
            throw Exception(QStringLiteral("Tick failed"));
    });
    QTRY_VERIFY(ticks >= 2); // the timer goes on after the report
    QCOMPARE(capture.Messages.size(), 1);
    QCOMPARE(capture.Messages[0].text, QStringLiteral("Tick failed"));
}

VEVIR_TEST_MAIN(TestTimer)
#include "tst_timer.moc"
