// The slide view's stepping without a window: what GoToImg and the four
// actions do at the ends of the list, on a file that cannot be decoded, on a
// file that vanished and on an empty list; the keys' and the wheel's table;
// the picture decoded again after a resize.
#include "TestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/picture/Picture.h"
#include "platform/picture/DecodePool.h"
#include "viewer/SlideNavigator.h"
#include "viewer/SlidePictures.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
QString Fixture(const QString &name)
{
    return QStringLiteral(VEVIR_FIXTURES_DIR "/") + name;
}

// The window as the navigator sees it: what it was told, in order.
struct TFakeView : TSlideNavigatorView
{
    QString Path;
    int Selected = -1;
    QStringList Shown; // paths of the pictures shown
    QList<QSize> ShownSizes;
    QString Count = QStringLiteral("01 de N");
    int Sharper = 0;
    QSize Bound{200, 150};

    void SelectEntry(int i, const QString &path) override
    {
        Selected = i;
        Path = path;
    }
    QString PathText() const override { return Path; }
    QSize PictureBound() override { return Bound; }
    QImage Placeholder; // null: none, the picture is waited for
    QStringList Standins; // paths shown by a stand-in
    QStringList LateErrors; // failures after a stand-in, as reported
    int Restored = 0;

    void ShowPicture(const QImage &image, const QString &path, bool sharp) override
    {
        (sharp ? Shown : Standins) << path;
        ShownSizes << image.size();
    }
    QImage PlaceholderFor(const QString &) override { return Placeholder; }
    int PatienceMs() const override { return 0; }
    void PlaceholderFailed(const QString &error, bool report) override
    {
        ++Restored;
        if (report)
            LateErrors << error;
    }
    void ShowSharper(const QImage &image) override
    {
        ++Sharper;
        ShownSizes << image.size();
    }
    void SetCountText(const QString &text) override { Count = text; }
};

// Five entries: a picture, a ".cpx", a picture, one whose file has gone,
// a picture.
const QStringList kNames{"a.jpg", "b.cpx", "c.png", "d.bmp", "e.jpg"};
} // namespace

class TestSlideNavigator : public QObject
{
    Q_OBJECT

    struct TRig
    {
        TFakeView View;
        TSlidePictures Pictures{TDecodePool::Shared()};
        TSlideNavigator Navigator{View, Pictures};
        // As the window does: a decode asked for ahead reaches the navigator.
        TRig()
        {
            QObject::connect(&Pictures, &TSlidePictures::Decoded, &Pictures,
                             [this](const QString &path, QSize bound) { Navigator.PictureDecoded(path, bound); });
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        const QString folder = FDir.path() + QLatin1Char('/');
        QVERIFY(QFile::copy(Fixture("formats/jpeg-baseline.jpg"), folder + "a.jpg"));
        QVERIFY(QFile::copy(Fixture("formats/desconhecido.cpx"), folder + "b.cpx"));
        QVERIFY(QFile::copy(Fixture("formats/png-alpha.png"), folder + "c.png"));
        QVERIFY(QFile::copy(Fixture("formats/jpeg-baseline.jpg"), folder + "e.jpg"));
    }

    // From a start index, one action: the index after it, the picture shown
    // anew (none: the one before stays), the counter (unchanged when the
    // action stopped or failed before it) and the error that escaped.
    void actions_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("error");
        const QString same = QStringLiteral("marca");
        const QString cpx = QStringLiteral("Unknown picture file extension (.cpx)");
        QTest::newRow("next, first time") << -1 << "next" << 0 << "a.jpg" << "1 de 5" << "";
        QTest::newRow("next") << 2 << "next" << 3 << "" << "4 de 5" << "";
        QTest::newRow("next onto .cpx: silent") << 0 << "next" << 1 << "" << "2 de 5" << "";
        QTest::newRow("next at the last") << 4 << "next" << 4 << "" << same << "";
        QTest::newRow("previous onto .cpx") << 2 << "prior" << 1 << "" << same << cpx;
        QTest::newRow("previous onto a vanished file") << 4 << "prior" << 3 << "" << "4 de 5" << "";
        QTest::newRow("previous at the first") << 0 << "prior" << 0 << "" << same << "";
        QTest::newRow("first at the first: again") << 0 << "first" << 0 << "a.jpg" << "1 de 5" << "";
        QTest::newRow("first") << 4 << "first" << 0 << "a.jpg" << "1 de 5" << "";
        QTest::newRow("last at the last: again") << 4 << "last" << 4 << "e.jpg" << "5 de 5" << "";
        QTest::newRow("GoToImg") << 0 << "goto 2" << 2 << "c.png" << "3 de 5" << "";
        QTest::newRow("GoToImg onto .cpx") << 0 << "goto 1" << 1 << "" << same << cpx;
        QTest::newRow("GoToImg past the end") << 2 << "goto 5" << 5 << "" << same
                                              << "List index out of bounds (5)";
        QTest::newRow("GoToImg below 0") << 2 << "goto -1" << -1 << "" << same
                                         << "List index out of bounds (-1)";
    }
    void actions()
    {
        QFETCH(int, start);
        QFETCH(QString, action);
        QFETCH(int, index);
        QFETCH(QString, shown);
        QFETCH(QString, counter);
        QFETCH(QString, error);
        TRig rig;
        rig.Navigator.SetFiles(FDir.path(), kNames);
        QCOMPARE(rig.Navigator.ImgIndex(), -1);
        if (start >= 0)
            rig.Navigator.GoToImg(start);
        const int selectedBefore = rig.View.Selected;
        rig.View.Shown.clear();
        rig.View.Count = QStringLiteral("marca");

        QString escaped;
        try {
            if (action == QLatin1String("next"))
                rig.Navigator.Next();
            else if (action == QLatin1String("prior"))
                rig.Navigator.Prior();
            else if (action == QLatin1String("first"))
                rig.Navigator.First();
            else if (action == QLatin1String("last"))
                rig.Navigator.Last();
            else
                rig.Navigator.GoToImg(action.mid(5).toInt());
        } catch (const Exception &e) {
            escaped = e.Message();
        }
        QCOMPARE(escaped, error);
        QCOMPARE(rig.Navigator.ImgIndex(), index);
        QCOMPARE(rig.View.Shown, shown.isEmpty() ? QStringList() : QStringList{FDir.filePath(shown)});
        QCOMPARE(rig.View.Count, counter);
        // The path field follows the entry whenever the index is a real one
        // and the action did not stop at an end.
        if (index >= 0 && index < kNames.size() && counter != QLatin1String("marca"))
            QCOMPARE(rig.View.Path, FDir.filePath(kNames.at(index)));
        if (escaped.startsWith(QLatin1String("List index")))
            QCOMPARE(rig.View.Selected, selectedBefore);
    }

    // An empty list: next stays at -1, the others go to 0; nothing shown,
    // nothing written, nothing raised.
    void emptyList()
    {
        TRig rig;
        rig.Navigator.SetFiles(FDir.path(), {});
        QVERIFY(!rig.Navigator.Next());
        QCOMPARE(rig.Navigator.ImgIndex(), -1);
        rig.Navigator.Prior();
        QCOMPARE(rig.Navigator.ImgIndex(), 0);
        rig.Navigator.SetFiles(FDir.path(), {});
        rig.Navigator.First();
        QCOMPARE(rig.Navigator.ImgIndex(), 0);
        rig.Navigator.SetFiles(FDir.path(), {});
        rig.Navigator.Last();
        QCOMPARE(rig.Navigator.ImgIndex(), 0);
        QVERIFY(rig.View.Shown.isEmpty());
        QCOMPARE(rig.View.Selected, -1);
        QCOMPARE(rig.View.Count, QStringLiteral("01 de N"));
    }

    // Next says whether it moved (the slide show's clock restarts only then).
    void nextTellsWhetherItMoved()
    {
        TRig rig;
        rig.Navigator.SetFiles(FDir.path(), kNames);
        for (int i = 0; i < kNames.size(); ++i)
            QVERIFY(rig.Navigator.Next());
        QVERIFY(!rig.Navigator.Next());
        QCOMPARE(rig.Navigator.ImgIndex(), 4);
    }

    // With a stand-in to show, a step never waits for its decode: the stand-in
    // first, the picture when its decode reports. A file that then fails to
    // decode puts the picture before back and its error reaches the error
    // report (a file whose failure is known already fails at once, as
    // without a stand-in).
    void standInUntilDecoded()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char *name : {"a.jpg", "c.jpg", "d.jpg", "e.jpg"})
            QVERIFY(QFile::copy(Fixture("formats/jpeg-baseline.jpg"), dir.filePath(name)));
        QVERIFY(QFile::copy(Fixture("broken/texto.jpg"), dir.filePath("t.jpg")));
        TRig rig;
        rig.View.Placeholder = QImage(8, 6, QImage::Format_RGB32);
        rig.Navigator.SetFiles(dir.path(), {"a.jpg", "c.jpg", "d.jpg", "e.jpg", "t.jpg"});
        rig.Navigator.GoToImg(0);
        QCOMPARE(rig.View.Standins, QStringList{dir.filePath("a.jpg")});
        QCOMPARE(rig.View.Count, QStringLiteral("1 de 5"));
        QTRY_COMPARE(rig.View.Shown, QStringList{dir.filePath("a.jpg")});

        // Not among the pictures decoded ahead of the first.
        rig.Navigator.GoToImg(4);
        QCOMPARE(rig.View.Standins.size(), 2);
        QCOMPARE(rig.View.Count, QStringLiteral("5 de 5"));
        QTRY_COMPARE(rig.View.Restored, 1);
        QCOMPARE(rig.View.LateErrors.size(), 1);
        QVERIFY(rig.View.LateErrors.first().contains(QStringLiteral("t.jpg")));
        QCOMPARE(rig.View.Shown, QStringList{dir.filePath("a.jpg")});

        // Decoded ahead and failed: at once, from the step itself.
        rig.Navigator.GoToImg(3);
        QTRY_COMPARE(rig.View.Shown.size(), 2);
        QTRY_VERIFY(rig.Pictures.Failed(dir.filePath("t.jpg"), rig.View.Bound));
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, rig.Navigator.Last());
        QCOMPARE(rig.View.Restored, 1);
    }

    // Decoded ahead: the next, the previous and the two after the next, so
    // that both decoding threads stay busy when the user steps on as fast as
    // pictures come; nothing further.
    void decodesAheadForTwoThreads()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStringList names;
        for (int i = 0; i < 6; ++i) {
            names << QStringLiteral("%1.jpg").arg(i);
            QVERIFY(QFile::copy(Fixture("formats/jpeg-baseline.jpg"), dir.filePath(names.last())));
        }
        TRig rig;
        rig.Navigator.SetFiles(dir.path(), names);
        rig.Navigator.GoToImg(1);
        QTRY_COMPARE(rig.Pictures.Pending(), 0);
        QStringList ready;
        for (const QString &name : names)
            if (!rig.Pictures.Ready(dir.filePath(name), rig.View.Bound).isNull())
                ready << name;
        QCOMPARE(ready, (QStringList{"0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg"}));
    }

    // The path field is what is loaded: text typed there after the step is
    // not, the next step writes over it.
    void loadsWhatThePathNames()
    {
        TRig rig;
        rig.Navigator.SetFiles(FDir.path(), kNames);
        rig.Navigator.GoToImg(0);
        rig.View.Path = FDir.filePath("c.png");
        rig.Navigator.Next(); // entry 1: the .cpx, which the field now names
        QCOMPARE(rig.View.Path, FDir.filePath("b.cpx"));
        QCOMPARE(rig.View.Shown, QStringList{FDir.filePath("a.jpg")});
    }

    // A resize that has rested: the picture shown comes again at the new
    // size once decoded; a resize to the size it has asks for nothing.
    void resizeDecodesAgain()
    {
        TRig rig;
        rig.Navigator.SetFiles(FDir.path(), kNames);
        rig.Navigator.GoToImg(0);
        QCOMPARE(rig.View.ShownSizes.last(), QSize(200, 150)); // 640 x 480 fitted
        rig.Navigator.PictureResized(QSize(200, 150));
        QCOMPARE(rig.View.Sharper, 0);
        rig.Navigator.PictureResized(QSize(80, 80));
        QCOMPARE(rig.Navigator.ShownBound(), QSize(80, 80));
        QTRY_COMPARE(rig.View.Sharper, 1);
        QCOMPARE(rig.View.ShownSizes.last(), QSize(80, 60));
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("action");
        const int none = int(Qt::NoModifier);
        const auto row = [](const char *name, int key, int modifiers, TSlideKeyAction action) {
            QTest::newRow(name) << key << modifiers << int(action);
        };
        row("Right", Qt::Key_Right, none, TSlideKeyAction::Next);
        row("Down", Qt::Key_Down, none, TSlideKeyAction::Next);
        row("Page Down", Qt::Key_PageDown, none, TSlideKeyAction::Next);
        row("Space", Qt::Key_Space, none, TSlideKeyAction::Next);
        row("Left", Qt::Key_Left, none, TSlideKeyAction::Prior);
        row("Up", Qt::Key_Up, none, TSlideKeyAction::Prior);
        row("Page Up", Qt::Key_PageUp, none, TSlideKeyAction::Prior);
        row("Backspace", Qt::Key_Backspace, none, TSlideKeyAction::Prior);
        row("Home", Qt::Key_Home, none, TSlideKeyAction::First);
        row("End", Qt::Key_End, none, TSlideKeyAction::Last);
        row("Escape", Qt::Key_Escape, none, TSlideKeyAction::Close);
        row("keypad Right", Qt::Key_Right, int(Qt::KeypadModifier), TSlideKeyAction::Next);
        row("Ctrl+Shift+Right (the hot key)", Qt::Key_Right, int(Qt::ControlModifier | Qt::ShiftModifier),
            TSlideKeyAction::None);
        row("Shift+Space", Qt::Key_Space, int(Qt::ShiftModifier), TSlideKeyAction::None);
        row("Alt+Home", Qt::Key_Home, int(Qt::AltModifier), TSlideKeyAction::None);
        row("Enter", Qt::Key_Return, none, TSlideKeyAction::None);
        row("a letter", Qt::Key_A, none, TSlideKeyAction::None);
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, action);
        QCOMPARE(int(SlideKeyAction(key, Qt::KeyboardModifiers(modifiers))), action);
    }

    // Whole notches step; finer wheels add up to one; towards the user is on.
    void wheel_data()
    {
        QTest::addColumn<int>("rest");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("notches");
        QTest::addColumn<int>("left");
        QTest::newRow("a notch towards the user") << 0 << -120 << 1 << 0;
        QTest::newRow("a notch away") << 0 << 120 << -1 << 0;
        QTest::newRow("three at once") << 0 << -360 << 3 << 0;
        QTest::newRow("half a notch") << 0 << -60 << 0 << -60;
        QTest::newRow("the second half") << -60 << -60 << 1 << 0;
        QTest::newRow("back the other way") << -60 << 100 << 0 << 40;
        QTest::newRow("no vertical turn") << 0 << 0 << 0 << 0;
    }
    void wheel()
    {
        QFETCH(int, rest);
        QFETCH(int, delta);
        QFETCH(int, notches);
        QFETCH(int, left);
        const TWheelSteps steps = WheelSteps(rest, delta);
        QCOMPARE(steps.notches, notches);
        QCOMPARE(steps.rest, left);
    }

private:
    QTemporaryDir FDir;
};

VEVIR_TEST_MAIN(TestSlideNavigator)
#include "tst_slidenavigator.moc"
