// The slide show in virtual time: the player's state table, its timing
// (the default interval, the minute unit, pause, stop and play again, the
// end of the folder, a manual step, a changed interval) against a fake
// window, then a few rows on the real slide view offscreen: the menu's
// entries do what the buttons do, the unit and count controls, and a closed
// window that plays on with the next picture decoded ahead.
#include "TestSupport.h"

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/ImgView.h"
#include "platform/controls/SpinEdit.h"
#include "platform/core/Timer.h"
#include "shell/UDefs.h"
#include "shell/Util.h"
#include "platform/picture/DecodePool.h"
#include "viewer/SlideNavigator.h"
#include "viewer/SlidePictures.h"
#include "viewer/SlidePlayer.h"
#include "viewer/ufrmSlideView.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

constexpr qint64 kSecond = 1000;

// The window as the player sees it. Its next-image action is the slide
// view's own (TSlidePlayer::NextImage over a TSlideNavigator) on a list of
// files that are not there, so nothing is decoded: the counter moves, and
// each move of the next-image action is logged with its time.
struct TFakeView : TSlidePlayerView, TSlideNavigatorView
{
    TSlidePictures Pictures{TDecodePool::Shared()};
    TSlideNavigator Navigator{*this, Pictures};
    int FPlayCount = 30;
    bool FMinutes = false;
    QString FCountText;
    QString FUnit = QStringLiteral("Seg");
    QString FStatus = QStringLiteral("Parado");
    QString FClock = QStringLiteral("0");
    int FClockWrites = 0;
    QList<qint64> FSteps; // the times of the next-image actions that moved
    TSlidePlayer *FPlayer = nullptr;
    const TVirtualClock *FTimeSource = nullptr;

    // count entries, the one at index shown.
    void SetList(int count, int index)
    {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        Navigator.SetFiles(QStringLiteral("/nenhum/lugar"), names);
        if (count > 0)
            Navigator.GoToImg(index);
        FSteps.clear();
    }
    int Index() const { return Navigator.ImgIndex(); }

    int Count() const override { return Navigator.Count(); }
    int ImgIndex() const override { return Navigator.ImgIndex(); }
    void NextImage() override
    {
        const int before = Navigator.ImgIndex();
        FPlayer->NextImage(Navigator);
        if (Navigator.ImgIndex() != before)
            FSteps << FTimeSource->NowMs();
    }
    QString CountText() const override { return FCountText; }
    int PlayCount() const override { return FPlayCount; }
    bool Minutes() const override { return FMinutes; }
    void SetUnitCaption(const QString &caption) override { FUnit = caption; }
    void SetStatusText(const QString &text) override { FStatus = text; }
    void SetClockText(const QString &text) override
    {
        FClock = text;
        ++FClockWrites;
    }

    QString FPath;
    void SelectEntry(int, const QString &path) override { FPath = path; }
    QString PathText() const override { return FPath; }
    QSize PictureBound() override { return QSize(100, 100); }
    void ShowPicture(const QImage &, const QString &, bool) override {}
    QImage PlaceholderFor(const QString &) override { return {}; }
    int PatienceMs() const override { return 0; }
    void PlaceholderFailed(const QString &, bool) override {}
    void ShowSharper(const QImage &) override {}
    void SetCountText(const QString &text) override { FCountText = text; }
};

// A player made on a virtual clock, as the window makes it: 30 seconds.
struct TShow
{
    TVirtualClock Clock;
    TFakeView View;
    std::unique_ptr<TSlidePlayer> Player;

    explicit TShow(int count = 12, int index = 0)
    {
        View.FTimeSource = &Clock;
        View.SetList(count, index);
        TTimerClock::SetCurrent(&Clock);
        Player = std::make_unique<TSlidePlayer>(View);
        TTimerClock::SetCurrent(nullptr);
        View.FPlayer = Player.get();
        Player->SetPlayInterval(30);
    }
    // Moves time on to ms from the start, running the ticks due on the way.
    void At(qint64 ms) { Clock.Advance(ms - Clock.NowMs()); }
    TSlidePlayer &operator*() { return *Player; }
    TSlidePlayer *operator->() { return Player.get(); }
};

QString Fixture(const QString &name)
{
    return QStringLiteral(VEVIR_FIXTURES_DIR "/") + name;
}

} // namespace

class TestSlidePlayer : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { TTimerClock::SetCurrent(nullptr); }

    // Every row of the state table: from each state, each command at 5 s, or
    // the show's next tick (30 s after play).
    void stateTable_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("showTicking");
        QTest::addColumn<bool>("clockRunning");
        QTest::addColumn<int>("index");

        const QString tocando = QStringLiteral("tocando"), pausado = QStringLiteral("pausado"),
                      parado = QStringLiteral("Parado");
        QTest::newRow("none, play") << "none" << "play" << int(sldPlaying) << tocando << true << true << 0;
        QTest::newRow("none, pause") << "none" << "pause" << int(sldPaused) << pausado << false << false << 0;
        QTest::newRow("none, stop") << "none" << "stop" << int(sldStoped) << parado << false << false << 0;
        QTest::newRow("none, tick") << "none" << "tick" << int(sldNone) << parado << false << false << 0;
        QTest::newRow("playing, play") << "playing" << "play" << int(sldPlaying) << tocando << true << true << 0;
        QTest::newRow("playing, pause") << "playing" << "pause" << int(sldPaused) << pausado << true << false << 0;
        QTest::newRow("playing, stop") << "playing" << "stop" << int(sldStoped) << parado << true << false << 0;
        QTest::newRow("playing, tick") << "playing" << "tick" << int(sldPlaying) << "Tocando - 2 de 12" << true
                                       << true << 1;
        QTest::newRow("paused, play") << "paused" << "play" << int(sldPlaying) << tocando << true << true << 0;
        QTest::newRow("paused, pause") << "paused" << "pause" << int(sldPaused) << pausado << true << false << 0;
        QTest::newRow("paused, stop") << "paused" << "stop" << int(sldStoped) << parado << true << false << 0;
        QTest::newRow("paused, tick") << "paused" << "tick" << int(sldPaused) << pausado << true << false << 0;
        QTest::newRow("stopped, play") << "stopped" << "play" << int(sldPlaying) << tocando << true << true << 0;
        QTest::newRow("stopped, pause") << "stopped" << "pause" << int(sldPaused) << pausado << true << false << 0;
        QTest::newRow("stopped, stop") << "stopped" << "stop" << int(sldStoped) << parado << true << false << 0;
        QTest::newRow("stopped, tick") << "stopped" << "tick" << int(sldStoped) << parado << false << false << 0;
    }
    void stateTable()
    {
        QFETCH(QString, from);
        QFETCH(QString, command);
        QFETCH(int, state);
        QFETCH(QString, status);
        QFETCH(bool, showTicking);
        QFETCH(bool, clockRunning);
        QFETCH(int, index);

        TShow show;
        QCOMPARE(show->FSlidePlayStatus, sldNone);
        QCOMPARE(show->tmrPlayer.Interval(), 30000);
        QCOMPARE(show->Timer1.Interval(), 1000);
        QVERIFY(!show->tmrPlayer.Enabled() && !show->Timer1.Enabled());
        if (from != QLatin1String("none"))
            show->Play();
        show.At(3 * kSecond);
        if (from == QLatin1String("paused"))
            show->Pause();
        else if (from == QLatin1String("stopped"))
            show->Stop();

        show.At(5 * kSecond);
        if (command == QLatin1String("play"))
            show->Play();
        else if (command == QLatin1String("pause"))
            show->Pause();
        else if (command == QLatin1String("stop"))
            show->Stop();
        else
            show.At(30 * kSecond);

        QCOMPARE(int(show->FSlidePlayStatus), state);
        QCOMPARE(show.View.FStatus, status);
        QCOMPARE(show->tmrPlayer.Enabled(), showTicking);
        QCOMPARE(show->Timer1.Enabled(), clockRunning);
        QCOMPARE(show.View.Index(), index);
        if (command != QLatin1String("tick")) {
            // Play starts the clock at zero; pause and stop stop it at zero.
            QCOMPARE(show->FTime, 0);
            QCOMPARE(show.View.FClock, SecondsToTime(0));
        }
    }

    // Play with the design values on the first of twelve: the clock runs 1
    // to 29, and at 30 s the second picture comes up and the clock is 0.
    void defaultIntervalStepsEveryThirtySeconds()
    {
        TShow show;
        show->Play();
        QCOMPARE(show.View.FStatus, QStringLiteral("tocando"));
        for (int round = 0; round < 2; ++round) {
            const qint64 start = round * 30 * kSecond;
            for (int s = 1; s <= 29; ++s) {
                show.At(start + s * kSecond);
                QCOMPARE(show->FTime, s);
                QCOMPARE(show.View.FClock, SecondsToTime(s));
                QCOMPARE(show.View.Index(), round);
            }
            show.At(start + 30 * kSecond);
            QCOMPARE(show.View.Index(), round + 1);
            QCOMPARE(show.View.FStatus, QStringLiteral("Tocando - %1 de 12").arg(round + 2));
            QCOMPARE(show->FTime, 0);
            QCOMPARE(show.View.FClock, SecondsToTime(0));
        }
        QCOMPARE(show.View.FSteps, (QList<qint64>{30 * kSecond, 60 * kSecond}));
    }

    // "Seg" checked with the count at 2: "Min", a step every 120 s, the clock
    // running to 119; unchecked again: "Seg" and 2 s.
    void minuteUnit()
    {
        TShow show;
        show.View.FPlayCount = 2;
        show->CountChanged();
        show.View.FMinutes = true;
        show->UnitClicked();
        QCOMPARE(show.View.FUnit, QStringLiteral("Min"));
        QCOMPARE(show->tmrPlayer.Interval(), 120000);
        show->Play();
        int highest = 0;
        for (int s = 1; s < 240; ++s) {
            show.At(s * kSecond);
            if (s % 120)
                QCOMPARE(show->FTime, s % 120);
            highest = qMax(highest, show->FTime);
        }
        QCOMPARE(highest, 119);
        show.At(240 * kSecond);
        QCOMPARE(show->FTime, 0);
        QCOMPARE(show.View.FSteps, (QList<qint64>{120 * kSecond, 240 * kSecond}));

        show.View.FMinutes = false;
        show->UnitClicked();
        QCOMPARE(show.View.FUnit, QStringLiteral("Seg"));
        QCOMPARE(show->tmrPlayer.Interval(), 2000);
    }

    // Pause and stop leave the show's tick alone: play again steps at its
    // next regular tick, unless a stopped tick switched it off, after which
    // the first step comes one whole interval after play.
    void playAgainTiming_data()
    {
        QTest::addColumn<QString>("halt");
        QTest::addColumn<qint64>("playAt");
        QTest::addColumn<qint64>("stepAt");
        QTest::newRow("pause, play") << "pause" << 20 * kSecond << 30 * kSecond;
        QTest::newRow("pause past a tick, play") << "pause" << 50 * kSecond << 60 * kSecond;
        QTest::newRow("stop, play before the stopped tick") << "stop" << 20 * kSecond << 30 * kSecond;
        QTest::newRow("stop, play after the stopped tick") << "stop" << 40 * kSecond << 70 * kSecond;
    }
    void playAgainTiming()
    {
        QFETCH(QString, halt);
        QFETCH(qint64, playAt);
        QFETCH(qint64, stepAt);

        TShow show;
        show->Play();
        show.At(10 * kSecond);
        if (halt == QLatin1String("pause"))
            show->Pause();
        else
            show->Stop();
        QCOMPARE(show.View.FClock, SecondsToTime(0));
        show.At(playAt);
        // A stopped tick switched the show's tick off; nothing stepped.
        QCOMPARE(show->tmrPlayer.Enabled(), halt == QLatin1String("pause") || playAt < 30 * kSecond);
        QVERIFY(show.View.FSteps.isEmpty());
        QCOMPARE(show.View.FStatus, halt == QLatin1String("pause") ? QStringLiteral("pausado") : QStringLiteral("Parado"));
        show->Play();
        show.At(stepAt - 1);
        QVERIFY(show.View.FSteps.isEmpty());
        QCOMPARE(show->FTime, int((stepAt - 1 - playAt) / kSecond));
        show.At(stepAt);
        QCOMPARE(show.View.FSteps, QList<qint64>{stepAt});
    }

    // Play on the last picture (or on an empty folder): one interval later
    // "Parado" and nothing shown; one more and the show's tick is off; the
    // clock counts on until pause or stop.
    void playOnTheLast_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::newRow("12 de 12") << 12 << 11;
        QTest::newRow("empty folder") << 0 << -1;
    }
    void playOnTheLast()
    {
        QFETCH(int, count);
        QFETCH(int, index);
        TShow show(count, index);
        show->Play();
        show.At(30 * kSecond);
        QCOMPARE(show->FSlidePlayStatus, sldStoped);
        QCOMPARE(show.View.FStatus, QStringLiteral("Parado"));
        QCOMPARE(show.View.Index(), index);
        QVERIFY(show.View.FSteps.isEmpty());
        QVERIFY(show->tmrPlayer.Enabled());
        show.At(45 * kSecond);
        QVERIFY(show->Timer1.Enabled());
        QCOMPARE(show->FTime, 15);
        show.At(60 * kSecond);
        QVERIFY(!show->tmrPlayer.Enabled());
        show.At(62 * kSecond);
        QCOMPARE(show->FTime, 2);
        show->Pause();
        QVERIFY(!show->Timer1.Enabled());
    }

    // A manual next during play restarts the clock, not the interval; a
    // move back (previous, first) changes neither and the show goes on from
    // there.
    void manualStepsDuringPlay()
    {
        TShow show;
        show->Play();
        show.At(10500);
        show.View.NextImage();
        QCOMPARE(show->FTime, 0);
        show.At(11500);
        QCOMPARE(show->FTime, 1);
        show.At(29999);
        QCOMPARE(show->FTime, 19);
        QCOMPARE(show.View.Index(), 1);
        show.At(30 * kSecond);
        QCOMPARE(show.View.Index(), 2);
        QCOMPARE(show.View.FStatus, QStringLiteral("Tocando - 3 de 12"));

        show.At(40 * kSecond);
        show.View.Navigator.First();
        QCOMPARE(show->FTime, 10);
        show.At(60 * kSecond);
        QCOMPARE(show.View.Index(), 1);
        QCOMPARE(show.View.FSteps, (QList<qint64>{10500, 30 * kSecond, 60 * kSecond}));
    }

    // After the show stopped at the end, back to the first and play: it
    // plays on from there.
    void playAgainAfterTheEnd()
    {
        TShow show(3);
        show->Play();
        show.At(90 * kSecond);
        QCOMPARE(show.View.Index(), 2);
        QCOMPARE(show.View.FStatus, QStringLiteral("Parado"));
        show.At(130 * kSecond);
        QVERIFY(!show->tmrPlayer.Enabled());
        show.View.Navigator.First();
        show->Play();
        show.At(160 * kSecond);
        QCOMPARE(show.View.Index(), 1);
        QCOMPARE(show.View.FStatus, QStringLiteral("Tocando - 2 de 3"));
        QCOMPARE(show.View.FSteps.last(), 160 * kSecond);
    }

    // A new count or unit while playing restarts the interval from that
    // moment and the clock at zero; while not playing the interval is set at
    // once and the clock left alone.
    void intervalChanged_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("unit");
        QTest::addColumn<qint64>("firstStep");
        // Count 30 → 10, or 2 s → 2 min; changed at 11 s while playing, at
        // 31 s once stopped (and played again at 35 s).
        QTest::newRow("count, playing") << true << false << 21 * kSecond;
        QTest::newRow("unit, playing") << true << true << 131 * kSecond;
        QTest::newRow("count, stopped") << false << false << 45 * kSecond;
        QTest::newRow("unit, stopped") << false << true << 155 * kSecond;
    }
    void intervalChanged()
    {
        QFETCH(bool, playing);
        QFETCH(bool, unit);
        QFETCH(qint64, firstStep);

        TShow show;
        if (unit) {
            show.View.FPlayCount = 2;
            show->CountChanged();
        }
        show->Play();
        if (!playing) {
            show.At(1 * kSecond);
            show->Stop();
        }
        show.At(playing ? 11 * kSecond : 31 * kSecond);
        QCOMPARE(show->tmrPlayer.Enabled(), playing); // once stopped, the stopped tick came
        // Playing, the clock counts from play (count) or from the step at 10 s (unit).
        QCOMPARE(show->FTime, !playing ? 0 : unit ? 1 : 11);
        const int steps = int(show.View.FSteps.size());
        const int clockWrites = show.View.FClockWrites;
        if (unit) {
            show.View.FMinutes = true;
            show->UnitClicked();
        } else {
            show.View.FPlayCount = 10;
            show->CountChanged();
        }
        QCOMPARE(show->tmrPlayer.Interval(), unit ? 120000 : 10000);
        if (playing) {
            QCOMPARE(show->FTime, 0);
            QCOMPARE(show.View.FClockWrites, clockWrites + 1);
        } else {
            QCOMPARE(show.View.FClockWrites, clockWrites);
            QVERIFY(!show->Timer1.Enabled());
            show.At(35 * kSecond);
            show->Play();
        }
        show.At(firstStep - 1);
        QCOMPARE(int(show.View.FSteps.size()), steps);
        show.At(firstStep);
        QCOMPARE(int(show.View.FSteps.size()), steps + 1);
        QCOMPARE(show.View.FSteps.last(), firstStep);
    }

    // ---- The slide view itself, offscreen, on a virtual clock.

    // After creation: 30 "Seg", both timers off, "Parado". Each entry of the
    // context menu does what its button does, from the same state.
    void windowMenuEntriesAreTheButtons()
    {
        TWindow window(Fixture(QStringLiteral("folder-12")));
        TfrmSlideView &form = *window.Form;
        QCOMPARE(form.tmrPlayer->Interval(), 30000);
        QCOMPARE(form.Timer1->Interval(), 1000);
        QVERIFY(!form.tmrPlayer->Enabled() && !form.Timer1->Enabled());
        QCOMPARE(form.chkSeg->text(), QStringLiteral("Seg"));
        QVERIFY(!form.chkSeg->isChecked());
        QCOMPARE(form.jvSpinEdtPlay->Value(), 30);
        QCOMPARE(std::make_pair(form.jvSpinEdtPlay->MinValue(), form.jvSpinEdtPlay->MaxValue()), std::make_pair(1, 60));
        QCOMPARE(form.lblStatus->text(), QStringLiteral("Parado"));

        struct TPair
        {
            TJvImage *button;
            QAction *entry;
            TSlidePlay state;
            QString status;
        };
        const QList<TPair> pairs = {{form.jvImgPlay, form.Play1, sldPlaying, QStringLiteral("tocando")},
                                    {form.jvImgPause, form.Pause1, sldPaused, QStringLiteral("pausado")},
                                    {form.jvImgStop, form.Stop1, sldStoped, QStringLiteral("Parado")}};
        const auto snapshot = [&form] {
            return std::make_tuple(int(form.SlidePlayStatus()), form.lblStatus->text(), form.tmrPlayer->Enabled(),
                                   form.Timer1->Enabled(), form.lblTimer->text());
        };
        // An hour's interval: no step comes while the pairs are compared.
        form.jvSpinEdtPlay->SetValue(60);
        QTest::mouseClick(form.chkSeg, Qt::LeftButton);
        for (const TPair &from : pairs) {
            for (const TPair &pair : pairs) {
                QTest::mouseClick(from.button, Qt::LeftButton);
                window.Clock.Advance(3 * kSecond);
                QTest::mouseClick(pair.button, Qt::LeftButton);
                const auto byButton = snapshot();
                QCOMPARE(std::get<0>(byButton), int(pair.state));
                QCOMPARE(std::get<1>(byButton), pair.status);
                QTest::mouseClick(from.button, Qt::LeftButton);
                window.Clock.Advance(3 * kSecond);
                pair.entry->trigger();
                QCOMPARE(snapshot(), byButton);
            }
        }
        QCOMPARE(form.ImgIndex(), 0);
    }

    // The unit box and the count field: "Min" and minutes; a count text that
    // is no number reads 1.
    void windowUnitAndCount()
    {
        TWindow window(Fixture(QStringLiteral("folder-12")));
        TfrmSlideView &form = *window.Form;
        QTest::mouseClick(form.chkSeg, Qt::LeftButton);
        QVERIFY(form.chkSeg->isChecked());
        QCOMPARE(form.chkSeg->text(), QStringLiteral("Min"));
        QCOMPARE(form.tmrPlayer->Interval(), 30 * 60000);
        QTest::mouseClick(form.chkSeg, Qt::LeftButton);
        QCOMPARE(form.chkSeg->text(), QStringLiteral("Seg"));
        QCOMPARE(form.tmrPlayer->Interval(), 30000);

        // A field emptied (as if typed) counts 1 when next read: here by the
        // unit's click.
        form.jvSpinEdtPlay->findChild<QLineEdit *>()->setText(QString());
        QTest::mouseClick(form.chkSeg, Qt::LeftButton);
        QCOMPARE(form.tmrPlayer->Interval(), 60000);
        QTest::mouseClick(form.chkSeg, Qt::LeftButton);
        QCOMPARE(form.tmrPlayer->Interval(), 1000);
        form.jvSpinEdtPlay->SetValue(5);
        QCOMPARE(form.tmrPlayer->Interval(), 5000);
        form.jvImgPlayClick(&form);
        window.Clock.Advance(5 * kSecond);
        QCOMPARE(form.lblStatus->text(), QStringLiteral("Tocando - 2 de 12"));
        QCOMPARE(form.lblCount->text(), QStringLiteral("2 de 12"));
        QCOMPARE(form.lblTimer->text(), SecondsToTime(0));
        window.Clock.Advance(3 * kSecond);
        QCOMPARE(form.lblTimer->text(), SecondsToTime(3));
        // The next button during play starts the clock again at zero.
        QTest::mouseClick(form.jvImgNext, Qt::LeftButton);
        QCOMPARE(form.lblTimer->text(), SecondsToTime(0));
        QCOMPARE(form.ImgIndex(), 2);
    }

    // Closed while playing: the hidden window plays on to the last picture,
    // the next picture each time decoded ahead before its tick, then stops.
    void closedWindowPlaysOn()
    {
        TWindow window(Fixture(QStringLiteral("folder-12")));
        TfrmSlideView &form = *window.Form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.jvSpinEdtPlay->SetValue(2);
        form.Play1->trigger();
        form.close();
        QVERIFY(!form.isVisible());
        const QStringList files = form.Files();
        for (int i = 1; i < files.size(); ++i) {
            QTRY_COMPARE(form.Pictures().Pending(), 0);
            const QString next = Fixture(QStringLiteral("folder-12/")) + files.at(i);
            QVERIFY2(!form.Pictures().Ready(next, form.CXImgView->DecodeBound()).isNull(), qPrintable(files.at(i)));
            window.Clock.Advance(2 * kSecond);
            QCOMPARE(form.ImgIndex(), i);
            QCOMPARE(form.lblStatus->text(), QStringLiteral("Tocando - %1 de 12").arg(i + 1));
            QCOMPARE(form.edtFileName->text(), next);
        }
        window.Clock.Advance(2 * kSecond);
        QCOMPARE(form.lblStatus->text(), QStringLiteral("Parado"));
        QCOMPARE(form.ImgIndex(), 11);
        window.Clock.Advance(2 * kSecond);
        QVERIFY(!form.tmrPlayer->Enabled());
        QVERIFY(form.Timer1->Enabled()); // until pause or stop
        QVERIFY(!form.isVisible());
    }

private:
    // A slide view made on a virtual clock, on a folder.
    struct TWindow
    {
        QTemporaryDir Dir;
        TVirtualClock Clock;
        MessageCapture Boxes; // no hot keys offscreen
        std::optional<TfrmSlideView> Form;

        explicit TWindow(const QString &folder)
        {
            AppFolder = Dir.path() + QLatin1Char('/');
            TTimerClock::SetCurrent(&Clock);
            Form.emplace();
            TTimerClock::SetCurrent(nullptr);
            Form->SetiFolder(folder);
        }
    };
};

VEVIR_TEST_MAIN(TestSlidePlayer)
#include "tst_slideplayer.moc"
