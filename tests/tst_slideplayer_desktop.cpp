// The slide show in real time on the test desktop: the play button clicked
// with the mouse, one-second steps over three pictures with the status, the
// counter and the picture at each tick, "Parado" at the end and the show's
// tick off one interval later.
#include "TestSupport.h"
#include "x11util.h"

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/ImgView.h"
#include "platform/controls/SpinEdit.h"
#include "platform/core/Timer.h"
#include "shell/UDefs.h"
#include "shell/Util.h"
#include "viewer/ufrmSlideView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <functional>

class TestSlidePlayerDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void oneSecondShowOverThreePictures()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        AppFolder = dir.path() + QLatin1Char('/');
        const QString folder = dir.filePath(QStringLiteral("pasta"));
        QVERIFY(QDir().mkpath(folder));
        const QStringList names{"a.png", "b.jpg", "c.bmp"};
        const QStringList fixtures{"Banana.png", "Uva.jpg", "pera.bmp"};
        for (int i = 0; i < 3; ++i)
            QVERIFY(QFile::copy(QStringLiteral(VEVIR_FIXTURES_DIR "/folder-12/") + fixtures.at(i),
                                folder + QLatin1Char('/') + names.at(i)));

        TfrmSlideView form;
        form.SetiFolder(folder);
        form.jvSpinEdtPlay->SetValue(1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.lblCount->text(), QStringLiteral("1 de 3"));
        QCOMPARE(form.tmrPlayer->Interval(), 1000);

        // Each tick of the show, as it comes: its time from the click, and
        // the status, counter and picture it leaves.
        struct TTick
        {
            qint64 at;
            QString status;
            QString count;
            qint64 picture;
        };
        QList<TTick> ticks;
        QElapsedTimer since;
        const std::function<void()> tick = form.tmrPlayer->OnTimer();
        form.tmrPlayer->SetOnTimer([&] {
            tick();
            ticks.append({since.elapsed(), form.lblStatus->text(), form.lblCount->text(),
                          form.CXImgView->Picture().cacheKey()});
        });

        const QRect play = form.jvImgPlay->rect();
        QVERIFY(x11::movePointer(form.jvImgPlay->mapToGlobal(play.center())));
        const qint64 first = form.CXImgView->Picture().cacheKey();
        since.start();
        QVERIFY(x11::click(1));
        QTRY_COMPARE(form.SlidePlayStatus(), sldPlaying);
        QCOMPARE(form.lblTimer->text(), SecondsToTime(0));
        if (ticks.isEmpty()) // not yet a second after the click
            QCOMPARE(form.lblStatus->text(), QStringLiteral("tocando"));

        // Two steps, "Parado" at the third tick, the show's tick off at the fourth.
        QTRY_VERIFY_WITH_TIMEOUT(!form.tmrPlayer->Enabled(), 10000);
        QCOMPARE(ticks.size(), 4);
        const QStringList statuses{"Tocando - 2 de 3", "Tocando - 3 de 3", "Parado", "Parado"};
        const QStringList counts{"2 de 3", "3 de 3", "3 de 3", "3 de 3"};
        qint64 last = 0;
        for (int i = 0; i < ticks.size(); ++i) {
            QCOMPARE(ticks[i].status, statuses[i]);
            QCOMPARE(ticks[i].count, counts[i]);
            // Each tick a whole interval after the one before (and the click).
            QVERIFY2(ticks[i].at - last >= 900, qPrintable(QString::number(ticks[i].at - last)));
            last = ticks[i].at;
        }
        // A new picture at each step, none after.
        QVERIFY(ticks[0].picture != first && ticks[1].picture != ticks[0].picture);
        QCOMPARE(ticks[2].picture, ticks[1].picture);
        QCOMPARE(form.edtFileName->text(), folder + QLatin1Char('/') + names.at(2));
        QCOMPARE(form.ImgIndex(), 2);
        QCOMPARE(form.SlidePlayStatus(), sldStoped);
        QCOMPARE(form.lblStatus->text(), QStringLiteral("Parado"));
        QVERIFY(form.Timer1->Enabled()); // the end leaves the clock running
    }
};

VEVIR_TEST_MAIN(TestSlidePlayerDesktop)
#include "tst_slideplayer_desktop.moc"
