// The about dialogs: texts, sizes, the scrolling project label, the logo, and
// how the main window's button opens and replaces the dialog.
#include "TestSupport.h"

#include "about/uFrameLogo.h"
#include "about/ufrmSobreSS.h"
#include "browser/ufrmPrincipal.h"
#include "platform/controls/BehaviorLabel.h"
#include "shell/UDefs.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

// QtTest runs these slots in declaration order, with initTestCase once before the rest, so the
// version it sets is already in place for the dialog tests.
class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The executable name points into FTemp. FTemp is a member, so that folder lasts until the
        // test object is destroyed.
        Application->SetExeName(FTemp.filePath(QStringLiteral("VevirUrod")));
        // programDialogTextsAndLayout expects exactly this string in the version label.
        AppVersion = QStringLiteral("1.0.0.4");
    }

    void marqueeMovesOneCharacterLeftAndComesRound()
    {
        TJvBehaviorLabel label;
        label.resize(120, 20);
        label.show();
        label.SetText(QStringLiteral("abc"));
        const QString loop = label.Loop();
        // The text, then blanks at least as wide as the label.
        QVERIFY(loop.startsWith(QStringLiteral("abc ")));
        QCOMPARE(loop.trimmed(), QStringLiteral("abc"));
        // Everything after the three letters is padding, and its pixel width must cover the whole
        // 120-pixel label.
        QVERIFY(label.fontMetrics().horizontalAdvance(loop.mid(3)) >= 120);
        QCOMPARE(label.text(), loop);

        // One step moves the first character to the end, so "abc " followed by blanks becomes "bc
        // ", the blanks and then "a".
        label.Step();
        QCOMPARE(label.text(), loop.mid(1) + QStringLiteral("a"));
        // After loop.size() steps in all, the rotation is back where it started.
        for (int i = 1; i < loop.size(); ++i)
            label.Step();
        QCOMPARE(label.text(), loop);

        // A wider label gets more blanks.
        label.resize(300, 20);
        // The test requires Loop to follow the current width, so it must grow after the resize.
        QVERIFY(label.Loop().size() > loop.size());
    }

    void marqueeTicksEvery50msWhileActive()
    {
        TJvBehaviorLabel label;
        label.resize(60, 20);
        label.SetText(QStringLiteral("xyz"));
        QCOMPARE(label.Interval(), 50);
        label.SetActive(true);
        // Waits up to two seconds for the timer to move the text at least once.
        QTRY_VERIFY_WITH_TIMEOUT(label.text() != label.Loop(), 2000);
        label.SetActive(false);
        QCOMPARE(label.text(), label.Loop()); // stopped: back at the beginning
        const QString still = label.text();
        // Four intervals' worth of waiting, during which an inactive label must not move.
        QTest::qWait(200);
        QCOMPARE(label.text(), still);
    }

    void generalDialogPropertiesAndPlaceholders()
    {
        TFrmSobre form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Sobre"));
        QCOMPARE(form.jvbLabelProject->Text(), QStringLiteral("outro"));
        QCOMPARE(form.jvLabelVersao->text(), QStringLiteral("1.0.0.0 Beta"));
        QVERIFY(form.jvbLabelProject->Active());

        // Stepping first gives the later check its meaning: a new project must reset the rotation,
        // not keep the old offset.
        form.jvbLabelProject->Step();
        form.Set_iProject(QStringLiteral("Projeto X"));
        QCOMPARE(form._iProject(), QStringLiteral("Projeto X"));
        QCOMPARE(form.jvbLabelProject->Text(), QStringLiteral("Projeto X"));
        QCOMPARE(form.jvbLabelProject->text(), form.jvbLabelProject->Loop()); // starts again at its beginning
        QVERIFY(form.jvbLabelProject->Active());

        // The version label takes the string as given, without the " Beta" of the default text.
        form.Set_iVersion(QStringLiteral("2.0"));
        QCOMPARE(form.jvLabelVersao->text(), QStringLiteral("2.0"));
        form.Set_iTitle(QStringLiteral("Teste"));
        // The title is added after "Sobre - ", while _iTitle returns only the part that was set.
        QCOMPARE(form.windowTitle(), QStringLiteral("Sobre - Teste"));
        QCOMPARE(form._iTitle(), QStringLiteral("Teste"));
    }

    void programDialogTextsAndLayout()
    {
        TFrmSobreSS form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Sobre Nuvra Vevir Urod"));
        QCOMPARE(form.jvbLabelProject->Text(), QStringLiteral("Nuvra Vevir Urod"));
        // Comes from AppVersion as set in initTestCase.
        QCOMPARE(form.jvLabelVersao->text(), QStringLiteral("1.0.0.4"));

        // Fixed size, no maximise box.
        QCOMPARE(form.minimumSize(), QSize(776, 478));
        // Equal minimum and maximum sizes pin the form at 776 by 478.
        QCOMPARE(form.maximumSize(), QSize(776, 478));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowSystemMenuHint);

        QCOMPARE(form.Label1->text(), QStringLiteral("Projeto:"));
        QCOMPARE(form.Label2->text(), QStringLiteral("Versão"));
        QCOMPARE(form.Label3->text(), QStringLiteral("Atualização"));
        QCOMPARE(form.Label1->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));
        QCOMPARE(form.jvbLabelProject->geometry(), QRect(456, 200, 379, 29));
        QCOMPARE(form.FrameLogo1->geometry(), QRect(432, 0, 340, 163));
        QCOMPARE(form.FrameLogo1->Image1->pixmap().size(), QSize(341, 162));
        QCOMPARE(form.btnAtualizar->text(), QStringLiteral("Atualizar"));
        QCOMPARE(form.btnAtualizar->geometry(), QRect(522, 365, 159, 92));
        QCOMPARE(form.lbl2->text(), QStringLiteral("Recomendo salvar seu trabalho antes de atualizar...\n"
                                                   "Caso isto seja aplicável à este software"));

        QCOMPARE(form.cxPageControl1->count(), 2);
        QCOMPARE(form.cxPageControl1->tabText(0), QStringLiteral("Sobre"));
        QCOMPARE(form.cxPageControl1->tabText(1), QStringLiteral("Colaboradores"));
        // The collaborators tab must hold no child widgets at all.
        QVERIFY(form.cxTabSheet2->findChildren<QWidget *>().isEmpty());

        // Fifteen lines, trailing blanks kept, read-only.
        const QStringList lines = form.mmoSobre->toPlainText().split(QLatin1Char('\n'));
        // split keeps empty entries, so blank lines such as 1 and 12 count toward the fifteen.
        QCOMPARE(lines.size(), 15);
        QCOMPARE(lines.at(2), QStringLiteral("Sei que existem muitos \"Slide Viewers\" por ai no mercado, mas criei "
                                             "este aplicativo para "));
        QCOMPARE(lines.at(10), QStringLiteral("Então, se vocês gostarem do aplicativo, por favor, divulguem e "
                                              "façam uma contribuição "));
        QCOMPARE(lines.at(14), QStringLiteral("O Desenvolvedor (Rilo)"));
        QVERIFY(lines.at(1).isEmpty() && lines.at(12).isEmpty());
        QVERIFY(form.mmoSobre->isReadOnly());
    }

    // Each click replaces the dialog; the main window stays usable; a close
    // only hides it.
    void buttonOpensAndReplacesTheDialog()
    {
        TfrmPrincipal main;
        main.show();
        main.btnSobreUPD->click();
        // The QPointer turns null when the dialog is deleted, and the later checks rely on that.
        QPointer<TFrmSobreSS> first = FrmSobreSS.get();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QVERIFY(!first->isModal());
        QCOMPARE(first->parentWidget(), nullptr);
        // The dialog is non-modal and has no parent, so no modal widget is active and the main
        // window stays enabled.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(main.isEnabled());

        first->close();
        // The QPointer is still non-null, which shows the object survived the close.
        QVERIFY(first);
        QVERIFY(!first->isVisible());

        // The second click deletes the hidden dialog and shows a new one through FrmSobreSS.
        main.btnSobreUPD->click();
        QVERIFY(!first); // destroyed
        QVERIFY(FrmSobreSS);
        QVERIFY(FrmSobreSS->isVisible());

        // Free releases the dialog and leaves FrmSobreSS empty, so no dialog outlives the test.
        FrmSobreSS.Free();
        QVERIFY(!FrmSobreSS);
    }

private:
    QTemporaryDir FTemp;
};

VEVIR_TEST_MAIN(TestAbout)
#include "tst_about.moc"
