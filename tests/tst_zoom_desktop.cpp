// The zoom window on a real X11 desktop, driven like a user (xdotool): it
// magnifies what other programs show under the pointer, exactly at 100 % and
// 500 %, follows the pointer from one program to another, reads nothing
// while the pointer rests, and keeps its placement across openings.
#include "TestSupport.h"
#include "ZoomPattern.h"
#include "x11util.h"

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Zoom.h"
#include "platform/forms/Forms.h"
#include "shell/UDefs.h"
#include "zoom/ufrmZoom.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {
// Where the other programs' windows stand; the zoom window opens below and
// to the right of them, away from everything it reads.
const QRect kPatternRect(40, 60, 600, 320);
const QRect kGreenRect(700, 60, 300, 200);
const QColor kGreen(0x12, 0xab, 0x34);
const QPoint kZoomPlace(700, 420); // outer top-left, frame included
const QRect kOwnerPlacement(1050, 300, 200, 80);

// Another program: zoompeer with a pattern or a colour.
class Peer
{
public:
    explicit Peer(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(ZOOM_PEER), arguments);
    }
    ~Peer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The window id it announces once its first frame is shown; 0 on timeout.
    xcb_window_t WaitForWindow()
    {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            m_output += m_process.readAllStandardOutput();
            const int at = m_output.indexOf("WINID ");
            const int end = m_output.indexOf('\n', at);
            if (at >= 0 && end > at)
                return m_output.mid(at + 6, end - at - 6).trimmed().toUInt();
            QTest::qWait(10);
        }
        return 0;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// What the desktop shows at a point: the pattern window, the green window,
// or the white background.
QRgb ScreenPixel(QPoint p)
{
    if (kPatternRect.contains(p))
        return ZoomPatternPixel(p.x() - kPatternRect.x(), p.y() - kPatternRect.y(), kPatternRect.size());
    if (kGreenRect.contains(p))
        return kGreen.rgb();
    return qRgb(0xff, 0xff, 0xff);
}

QImage Shown(TfrmZoom &form)
{
    return form.jvZoom2->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool AllOf(const QImage &img, QRgb colour)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != colour)
                return false;
    return true;
}
} // namespace

class TestZoomDesktop : public QObject
{
    Q_OBJECT

    QString iniPath() const { return FDir.filePath(QStringLiteral("SlideViewZoom.ini")); }

    QByteArray PlacementFile(const QRect &outer) const
    {
        return QStringLiteral("[Position]\r\nTop=%1\r\nLeft=%2\r\nWidth=%3\r\nHeight=%4\r\n")
            .arg(outer.top()).arg(outer.left()).arg(outer.width()).arg(outer.height()).toLatin1();
    }

    // Where the zoom window opens, at its design size with the window
    // manager's frame (known once a window has been framed).
    QRect ZoomPlacement() const { return QRect(kZoomPlace, QSize(527, 319) + FFrameExtra); }

    // The slide view's button; waits until the window manager has framed the
    // window where it belongs.
    TfrmZoom *OpenZoom(const QRect &expectedOuter)
    {
        ShowZoomWindow(FOwner.get());
        TfrmZoom *form = frmZoom;
        if (!form || !QTest::qWaitForWindowExposed(form))
            return nullptr;
        if (!QTest::qWaitFor([&] { return form->frameGeometry() != form->geometry()
                                          && form->frameGeometry() == expectedOuter; }, 10000)) {
            qWarning() << "zoom window at" << form->frameGeometry() << "expected" << expectedOuter;
            return nullptr;
        }
        return form;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(TJvZoom::CanCaptureScreen());
        QVERIFY(FDir.isValid());
        AppFolder = FDir.path() + QLatin1Char('/');

        auto rectArg = [](const QRect &r) {
            return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        FPattern = std::make_unique<Peer>(QStringList{"--rect", rectArg(kPatternRect), "--pattern"});
        FGreen = std::make_unique<Peer>(QStringList{"--rect", rectArg(kGreenRect), "--color", kGreen.name()});
        const xcb_window_t pattern = FPattern->WaitForWindow();
        const xcb_window_t green = FGreen->WaitForWindow();
        QVERIFY(pattern && green);
        QTRY_COMPARE(x11::rootGeometry(pattern), kPatternRect);
        QTRY_COMPARE(x11::rootGeometry(green), kGreenRect);

        // A plain window stands in for the slide view that owns the zoom window.
        FOwner = std::make_unique<TForm>();
        FOwner->setWindowTitle(QStringLiteral("slide view"));
        FOwner->SetLeft(kOwnerPlacement.left());
        FOwner->SetTop(kOwnerPlacement.top());
        FOwner->SetWidth(kOwnerPlacement.width());
        FOwner->SetHeight(kOwnerPlacement.height());
        FOwner->show();
        QVERIFY(QTest::qWaitForWindowExposed(FOwner.get()));
        QTRY_VERIFY(FOwner->frameGeometry() != FOwner->geometry());
        FFrameExtra = FOwner->frameGeometry().size() - FOwner->geometry().size();
    }

    void init() { QVERIFY(WriteAll(iniPath(), PlacementFile(ZoomPlacement()))); }

    void cleanupTestCase()
    {
        frmZoom.Free();
        FOwner.reset();
        FGreen.reset();
        FPattern.reset();
    }

    // The pattern's one-pixel lines and quadrants come out as the screen has
    // them: pixel for pixel at 100 %, each screen pixel a 5 x 5 block at
    // 500 %, with the pixel under the pointer in the middle.
    void magnifiesWhatIsUnderThePointer_data()
    {
        QTest::addColumn<int>("percent");
        QTest::newRow("100 %") << 100;
        QTest::newRow("500 %") << 500;
    }
    void magnifiesWhatIsUnderThePointer()
    {
        QFETCH(int, percent);
        const int m = percent / 100;
        TfrmZoom *form = OpenZoom(ZoomPlacement());
        QVERIFY(form);
        form->cxTrackBar1->SetPosition(percent);
        const QPoint pointer = kPatternRect.center();
        QVERIFY(x11::movePointer(pointer));

        const QSize client = form->jvZoom2->size();
        QCOMPARE(client, QSize(527, 248));
        const QPoint expected = pointer - QPoint(client.width() / 2 / m, client.height() / 2 / m);
        std::optional<TBlockMapping> map;
        QTRY_VERIFY_WITH_TIMEOUT((map = FindBlockMapping(Shown(*form), m, QRect(expected - QPoint(4, 4), QSize(9, 9)),
                                                         ScreenPixel)).has_value(), 10000);
        const QPoint middle(client.width() / 2, client.height() / 2);
        const QPoint shownThere = map->ScreenAt(middle, m);
        QVERIFY2(std::abs(shownThere.x() - pointer.x()) <= 1 && std::abs(shownThere.y() - pointer.y()) <= 1,
                 qPrintable(QStringLiteral("%1,%2").arg(shownThere.x()).arg(shownThere.y())));
    }

    // From one program's window to another's: the magnifier goes along.
    void followsThePointerFromProgramToProgram()
    {
        TfrmZoom *form = OpenZoom(ZoomPlacement());
        QVERIFY(form);
        QCOMPARE(form->jvZoom2->ZoomLevel(), 40);
        QVERIFY(x11::movePointer(kGreenRect.center()));
        QTRY_VERIFY_WITH_TIMEOUT(AllOf(Shown(*form), kGreen.rgb()), 10000);
        QVERIFY(x11::movePointer(kPatternRect.center()));
        QTRY_VERIFY_WITH_TIMEOUT(Shown(*form).pixel(263, 124) != kGreen.rgb(), 10000);
        QVERIFY(x11::movePointer(kGreenRect.center() + QPoint(30, 10)));
        QTRY_VERIFY_WITH_TIMEOUT(AllOf(Shown(*form), kGreen.rgb()), 10000);
    }

    // Reads are counted: none while the pointer rests, one after it moves.
    void restingPointerReadsNothing()
    {
        TfrmZoom *form = OpenZoom(ZoomPlacement());
        QVERIFY(form);
        const QPoint rest = kPatternRect.center() + QPoint(-50, 20);
        QVERIFY(x11::movePointer(rest));
        QTRY_VERIFY(form->jvZoom2->Frame().Source.contains(rest));
        QTest::qWait(200); // the read of the move has been made
        const int reads = form->jvZoom2->CaptureCount();
        QTest::qWait(1000); // ten ticks
        QCOMPARE(form->jvZoom2->CaptureCount(), reads);

        QVERIFY(x11::movePointer(rest + QPoint(1, 0)));
        QTRY_COMPARE(form->jvZoom2->CaptureCount(), reads + 1);
        QTest::qWait(500);
        QCOMPARE(form->jvZoom2->CaptureCount(), reads + 1);
    }

    // Closed by the user (as the window manager's close does it, Alt+F4), the
    // window stores its placement and display; the next opening brings the
    // placement back.
    void placementIsKeptFromCloseToTheNextOpening()
    {
        TfrmZoom *form = OpenZoom(ZoomPlacement());
        QVERIFY(form);
        const QRect moved(660, 380, 560, 360);
        form->SetLeft(moved.left());
        form->SetTop(moved.top());
        form->SetWidth(moved.width());
        form->SetHeight(moved.height());
        QTRY_COMPARE(form->frameGeometry(), moved);
        x11::requestActivate(x11::id(*form));
        QTRY_COMPARE(x11::activeWindow(), x11::id(*form));
        QCOMPARE(x11::xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}), 0);
        QTRY_VERIFY(form->isHidden());
        QCOMPARE(frmZoom.get(), form); // hidden, not destroyed
        QCOMPARE(ReadAll(iniPath()), PlacementFile(moved) + "Monitor=0\r\n");

        QPointer<TfrmZoom> first = form;
        TfrmZoom *again = OpenZoom(moved);
        QVERIFY(again);
        QVERIFY(first.isNull());
        // The magnifier takes the client area above the track bar's panel.
        QCOMPARE(again->jvZoom2->size(), moved.size() - FFrameExtra - QSize(0, 71));
    }

    // A click while a zoom window is open replaces it by a new one at the
    // stored placement and at 250 %; the replaced one stores nothing.
    void secondOpeningReplacesTheOpenWindow()
    {
        TfrmZoom *form = OpenZoom(ZoomPlacement());
        QVERIFY(form);
        form->cxTrackBar1->SetPosition(500);
        form->SetLeft(300);
        QTRY_COMPARE(form->frameGeometry().left(), 300);

        QPointer<TfrmZoom> first = form;
        TfrmZoom *second = OpenZoom(ZoomPlacement());
        QVERIFY(second);
        QVERIFY(first.isNull());
        QCOMPARE(second->cxTrackBar1->Position(), 250);
        QCOMPARE(second->jvZoom2->ZoomLevel(), 40);
        QCOMPARE(ReadAll(iniPath()), PlacementFile(ZoomPlacement()));
    }

private:
    QTemporaryDir FDir;
    std::unique_ptr<Peer> FPattern;
    std::unique_ptr<Peer> FGreen;
    std::unique_ptr<TForm> FOwner;
    QSize FFrameExtra;
};

VEVIR_TEST_MAIN(TestZoomDesktop)
#include "tst_zoom_desktop.moc"
