// Window references: they empty themselves when their window dies, and
// freeing a window that is still up the call stack waits until control has
// left it.
#include "TestSupport.h"

#include "platform/forms/Forms.h"
#include "platform/forms/WindowRef.h"
#include "shell/splash/ufrmBaseDLG.h"
#include "shell/splash/ufrmSplashSS.h"

#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {
// A window that counts its lives and can run code from inside its own handler.
class TProbeForm : public TForm
{
public:
    explicit TProbeForm(QWidget *parent = nullptr) : TForm(parent)
    {
        ++Live;
        button = new QPushButton(QStringLiteral("OK"), this);
    }
    ~TProbeForm() override { --Live; }

    static inline int Live = 0;
    QPushButton *button;
};
} // namespace

class TestWindowRef : public QObject
{
    Q_OBJECT

private slots:
    void init() { QCOMPARE(TProbeForm::Live, 0); }

    void emptiesWhenItsWindowDiesWithItsOwner()
    {
        TWindowRef<TProbeForm> ref;
        {
            TProbeForm owner;
            ref = new TProbeForm(&owner); // a window of its own, owned by owner
            QVERIFY(ref->isWindow());
            QCOMPARE(TProbeForm::Live, 2);
        }
        QVERIFY(!ref);
        ref.Free(); // nothing left to free: no second delete
        QCOMPARE(TProbeForm::Live, 0);
    }

    void freeDeletesAtOnceWhenNothingOfTheWindowRuns()
    {
        TWindowRef<TProbeForm> ref;
        ref = new TProbeForm;
        ref->show();
        ref.Free();
        QVERIFY(!ref);
        QCOMPARE(TProbeForm::Live, 0);
    }

    // The window's own button frees the window (a replacement asked for from
    // inside one of its handlers): it goes once the click has been handled.
    void freeFromTheWindowsOwnHandlerWaitsUntilTheHandlerHasReturned()
    {
        TWindowRef<TProbeForm> ref;
        ref = new TProbeForm;
        QPointer<TProbeForm> window = ref.get();
        window->show();
        bool aliveAfterFree = false;
        connect(window->button, &QPushButton::clicked, window->button, [&] {
            ref.Free();
            QVERIFY(!ref);
            // Still usable here: the handler goes on touching its window.
            aliveAfterFree = !window.isNull() && !window->isVisible();
            window->button->setText(QStringLiteral("still here"));
        });
        QTest::mouseClick(window->button, Qt::LeftButton);
        QVERIFY(aliveAfterFree);
        QTRY_VERIFY(window.isNull());
        QCOMPARE(TProbeForm::Live, 0);
    }

    // The window shows a message box (a nested event loop); meanwhile another
    // part of the program replaces the window. It dies once the box is
    // closed and the handler that opened it has returned.
    void freeWhileTheWindowsMessageBoxIsOpen()
    {
        TWindowRef<TProbeForm> ref;
        ref = new TProbeForm;
        QPointer<TProbeForm> window = ref.get();
        window->show();
        bool aliveWhenBoxClosed = false;
        const TMessageSink previous = SetMessageSink([&](TMsgDlgType, const QString &, const QString &) {
            QEventLoop box;
            QTimer::singleShot(0, [&] {
                ref.Free();
                ref = new TProbeForm; // the replacement exists beside the dying one
            });
            QTimer::singleShot(30, &box, &QEventLoop::quit);
            box.exec();
            aliveWhenBoxClosed = !window.isNull();
        });
        connect(window->button, &QPushButton::clicked, window->button, [&] {
            ShowMessage(QStringLiteral("Erro"));
            window->button->setText(QStringLiteral("after the box"));
        });
        QTest::mouseClick(window->button, Qt::LeftButton);
        SetMessageSink(previous);
        QVERIFY(aliveWhenBoxClosed);
        QTRY_VERIFY(window.isNull());
        QVERIFY(ref && ref.get() != nullptr);
        QCOMPARE(TProbeForm::Live, 1);
        ref.Free();
        QCOMPARE(TProbeForm::Live, 0);
    }

    void showingASplashFreesTheOneItReplaces()
    {
        ShowSplash1(QStringLiteral("Nuvra Vevir Urod"), QStringLiteral("1.0.0.4"), QStringLiteral("t"));
        QPointer<TfrmSplash1> first = frmSplash1.get();
        ShowSplash1(QStringLiteral("Nuvra Vevir Urod"), QStringLiteral("1.0.0.4"), QStringLiteral("t"));
        QVERIFY(first.isNull());
        QCOMPARE(TfrmBaseDLG::LiveCount(), 1);
        frmSplash1.Free();
        QCOMPARE(TfrmBaseDLG::LiveCount(), 0);
    }
};

VEVIR_TEST_MAIN(TestWindowRef)
#include "tst_windowref.moc"
