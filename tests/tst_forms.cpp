// The window base class: placement set before a show waits for the frame,
// one wait per window however often it is shown, and the "Position" keys of
// a settings file.
#include "TestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/forms/Forms.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

class TestForms : public QObject
{
    Q_OBJECT

private slots:
    // A window hidden and shown again (as a change of style does) before its
    // first wait ran out: that old wait must not drop the placement set for
    // the second show.
    void anOldWaitNeverDropsANewerPlacement()
    {
        constexpr int wait = 1000;
        TForm form;
        // Without a frame the wait for one runs to its end.
        form.setWindowFlag(Qt::FramelessWindowHint);
        form.SetFrameWait(wait);
        form.SetLeft(10);
        QElapsedTimer clock;
        clock.start();
        form.show();
        QVERIFY(form.PlacementPending());
        form.hide();
        QTest::qWait(wait / 2);
        form.SetLeft(20);
        form.show();
        const qint64 shownAgain = clock.elapsed();

        // Past the end of the first wait, inside the second.
        QTest::qWait(int(qMax<qint64>(0, wait + wait / 5 - clock.elapsed())));
        if (clock.elapsed() - shownAgain >= wait)
            QSKIP("the machine was too slow to look inside the second wait");
        QVERIFY(form.PlacementPending());
        QCOMPARE(form.Left(), 20);

        // The second wait still ends, and the placement stays where it was put.
        QTRY_VERIFY(!form.PlacementPending());
        QCOMPARE(form.frameGeometry().left(), 20);
    }

    // The four keys, read with the current values as defaults and written in
    // order; the file's other lines stay as they were.
    void placementThroughTheSettingsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("janela.ini"));
        QVERIFY(WriteAll(path, "[Options]\r\nTop=99\r\n[POSITION]\r\nleft=0x20\r\nWidth=abc\r\nHeight=210\r\n"));
        TIniFile ini(path);

        TForm form;
        form.resize(300, 200);
        form.move(5, 6);
        form.ReadPlacement(ini);
        QCOMPARE(QRect(form.Left(), form.Top(), form.Width(), form.Height()), QRect(32, 6, 300, 210));

        form.SetTop(-7);
        form.WritePlacement(ini);
        QCOMPARE(ReadAll(path), QByteArray("[Options]\r\nTop=99\r\n[POSITION]\r\nleft=32\r\nWidth=300\r\n"
                                           "Height=210\r\nTop=-7\r\n"));

        TIniFile nowhere(dir.filePath(QStringLiteral("falta/janela.ini")));
        QVERIFY_THROWS_EXCEPTION(EIniFileException, form.WritePlacement(nowhere));
    }
};

VEVIR_TEST_MAIN(TestForms)
#include "tst_forms.moc"
