// The slide show in real time on the test desktop: the play button clicked
// with the mouse, one-second steps over three pictures with the status and
// the counter at each step, "Parado" at the end and the show's tick off one
// interval later.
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

        const QRect play = form.jvImgPlay->rect();
        QVERIFY(x11::movePointer(form.jvImgPlay->mapToGlobal(play.center())));
        QElapsedTimer since;
        QVERIFY(x11::click(1));
        since.start();
        QTRY_COMPARE(form.lblStatus->text(), QStringLiteral("tocando"));
        QCOMPARE(form.lblTimer->text(), SecondsToTime(0));
        QImage shown = form.CXImgView->Picture();
        QVERIFY(!shown.isNull());

        qint64 last = 0;
        for (int n = 2; n <= 3; ++n) {
            const QString status = QStringLiteral("Tocando - %1 de 3").arg(n);
            QTRY_COMPARE_WITH_TIMEOUT(form.lblStatus->text(), status, 5000);
            const qint64 at = since.elapsed();
            QCOMPARE(form.lblCount->text(), QStringLiteral("%1 de 3").arg(n));
            QCOMPARE(form.edtFileName->text(), folder + QLatin1Char('/') + names.at(n - 1));
            QVERIFY(form.CXImgView->Picture() != shown);
            shown = form.CXImgView->Picture();
            // Each step a whole interval after the one before (and the play).
            QVERIFY2(at - last >= 900, qPrintable(QString::number(at - last)));
            last = at;
        }
        QTRY_COMPARE_WITH_TIMEOUT(form.lblStatus->text(), QStringLiteral("Parado"), 5000);
        QVERIFY(since.elapsed() - last >= 900);
        QCOMPARE(form.lblCount->text(), QStringLiteral("3 de 3"));
        QCOMPARE(form.SlidePlayStatus(), sldStoped);
        QVERIFY(form.Timer1->Enabled()); // the end leaves the clock running
        QTRY_VERIFY_WITH_TIMEOUT(!form.tmrPlayer->Enabled(), 5000);
        QCOMPARE(form.ImgIndex(), 2);
        QCOMPARE(form.lblStatus->text(), QStringLiteral("Parado"));
    }
};

VEVIR_TEST_MAIN(TestSlidePlayerDesktop)
#include "tst_slideplayer_desktop.moc"
