// The update wizard against a loopback FTP server: its pages and texts from
// welcome to "Reiniciar", the failures shown on its pages, the event loop
// kept running, and the about dialog's "Atualizar" running it modally with
// the executable's folder as the current folder.
#include "TestSupport.h"
#include "UpdateFixture.h"

#include "about/UpdateWizard.h"
#include "about/ufrmSobreSS.h"
#include "platform/controls/ExtCtrls.h"
#include "shell/UDefs.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

// Each slot builds its own case folder through NewCase and starts its own loopback TFtpServer on
// that case's server root, so no two tests share published files, an installed program or a
// server.
class TestUpdateWizard : public QObject
{
    Q_OBJECT

private:
    // The same key goes to Publish and to LoopbackSettings, so what a case publishes and what its
    // wizard is configured with always use one key.
    TTestKey FKey;
    // Holds every case folder and the "exe" folder that initTestCase makes for the executable
    // name.
    QTemporaryDir FTemp;
    // Numbers the case folders: the first NewCase call uses FTemp/1, the second FTemp/2, and so
    // on.
    int FCase = 0;

    struct TCase {
        QString App, Root;
    };
    // Installs a 5-byte program ("velho") in the app folder and publishes the given version on the
    // server root with two files: the program as 80000 bytes ("novo" repeated 20000 times) and
    // "leia.txt" with an extra third field. Passing {} as whatsNew publishes with no what's-new
    // text, which is what makes the wizard skip its what's-new page in the later tests.
    TCase NewCase(const QString &version, const QByteArray &whatsNew = "Novidades da 1.0.0.5\n")
    {
        const QString base = FTemp.filePath(QString::number(++FCase));
        // App ends with a slash because callers append file names to it directly, as in c.App +
        // "VevirUrod".
        TCase c{base + QStringLiteral("/app/"), base + QStringLiteral("/server")};
        QDir().mkpath(c.App);
        WriteAll(c.App + QStringLiteral("VevirUrod"), "velho");
        // The published program is far larger than the installed one, so a download has room to
        // show progress: the stall tests wait for 1024 bytes before they cancel, and the final
        // checks can tell the new file from the old.
        Publish(c.Root, version,
                {{QStringLiteral("VevirUrod"), QByteArray("novo").repeated(20000)},
                 {QStringLiteral("leia.txt"), "leia", QStringLiteral("Documentação")}},
                &FKey, whatsNew);
        return c;
    }

    // The case's app folder and the temporary root are handed to LoopbackSettings as they are,
    // together with the server and the shared key.
    TWebUpdateSettings Settings(const TCase &c, const TFtpServer &server) const
    {
        return LoopbackSettings(server, FKey, c.App, FTemp.path());
    }

    // Collects the texts of every QLabel on the current page in findChildren order, and the
    // QStringList comparison in pagesFromWelcomeToRestart depends on that order.
    static QStringList PageTexts(const TWebUpdateWizard &wizard)
    {
        QStringList texts;
        for (const QLabel *label : wizard.pages->currentWidget()->findChildren<QLabel *>())
            texts.append(label->text());
        return texts;
    }

private slots:
    void initTestCase()
    {
        // Only the folder is created; the executable name set on the next line points into it, and
        // the about-dialog test compares the current folder with this folder.
        QDir().mkpath(FTemp.filePath(QStringLiteral("exe")));
        Application->SetExeName(FTemp.filePath(QStringLiteral("exe/VevirUrod")));
    }

    // Follows one full update through every page, checking each page's texts, and finally checks
    // which of the two published files were installed.
    void pagesFromWelcomeToRestart()
    {
        const TCase c = NewCase(QStringLiteral("1.0.0.5"));
        TFtpServer server(c.Root);
        QVERIFY(server.Running());
        TWebUpdateWizard wizard(Settings(c, server));
        QCOMPARE(wizard.windowTitle(), QStringLiteral("Atualização"));
        QVERIFY(wizard.font().bold());
        QCOMPARE(wizard.font().pixelSize(), 12);
        QCOMPARE(wizard.imgBillboard->pixmap().width(), 300);
        wizard.show();

        QCOMPARE(wizard.Page(), TWebUpdateWizard::pgWelcome);
        QCOMPARE(wizard.lblWelcome->text(), QStringLiteral("Clique iniciar para verificar se há novas atualizações..."));
        QCOMPARE(wizard.btnAction->text(), QStringLiteral("Iniciar"));
        QCOMPARE(wizard.btnExit->text(), QStringLiteral("Sair"));

        // After "Iniciar" the page switches to pgVersion at once, but btnAction only becomes
        // visible once the server has answered, so the check waits up to 20 s for it.
        wizard.btnAction->click();
        QCOMPARE(wizard.Page(), TWebUpdateWizard::pgVersion);
        QTRY_VERIFY_WITH_TIMEOUT(wizard.btnAction->isVisible(), 20000);
        QCOMPARE(PageTexts(wizard), (QStringList{QStringLiteral("Nova versão encontrada"),
                                                 QStringLiteral("Versão atual: 1.0.0.4"),
                                                 QStringLiteral("Nova versão: 1.0.0.5"),
                                                 QStringLiteral("Nova versão disponível.")}));
        QCOMPARE(wizard.btnAction->text(), QStringLiteral("Obter atualização"));

        wizard.btnAction->click();
        QCOMPARE(wizard.Page(), TWebUpdateWizard::pgWhatsNew);
        QCOMPARE(wizard.lblWhatsNew->text(), QStringLiteral("O que há de novo"));
        QCOMPARE(wizard.mmoWhatsNew->toPlainText(), QStringLiteral("Novidades da 1.0.0.5\n"));
        QVERIFY(wizard.mmoWhatsNew->isReadOnly());
        QCOMPARE(wizard.btnAction->text(), QStringLiteral("Próximo"));
        QString opened;
        // The hook is replaced by a lambda that stores its argument, so triggering the menu action
        // only records the what's-new text it would have opened.
        wizard.OpenInEditor = [&](const QString &text) { opened = text; };
        QCOMPARE(wizard.mnuWhatsNew->actions().size(), 1);
        QCOMPARE(wizard.mnuWhatsNew->actions().at(0)->text(), QStringLiteral("Exibir no Notepad"));
        wizard.mnuWhatsNew->actions().at(0)->trigger();
        QCOMPARE(opened, QStringLiteral("Novidades da 1.0.0.5\n"));

        wizard.btnAction->click();
        QCOMPARE(wizard.Page(), TWebUpdateWizard::pgComponents);
        QCOMPARE(wizard.lblComponents->text(), QStringLiteral("Componentes da aplicação disponíveis"));
        QCOMPARE(wizard.chkComponents.size(), 2);
        QCOMPARE(wizard.chkComponents.at(0)->text(), QStringLiteral("Programa"));
        QVERIFY(wizard.chkComponents.at(0)->isChecked() && wizard.chkComponents.at(1)->isChecked());
        wizard.chkComponents.at(1)->setChecked(false);

        wizard.btnAction->click();
        QCOMPARE(wizard.Page(), TWebUpdateWizard::pgDownload);
        // While the download runs, the exit button becomes "Cancelar"; after a failure it goes
        // back to "Sair", as failuresShowTheirText checks.
        QCOMPARE(wizard.btnExit->text(), QStringLiteral("Cancelar"));
        QCOMPARE(wizard.lblDownloading->text(), QStringLiteral("Fazendo o download dos arquivos"));
        QVERIFY(PageTexts(wizard).contains(QStringLiteral("Progresso do arquivo atual")));
        QVERIFY(PageTexts(wizard).contains(QStringLiteral("Progresso total")));

        // The final page appears only after the transfer ends, and by then the total progress bar
        // is at its maximum.
        QTRY_COMPARE_WITH_TIMEOUT(wizard.Page(), TWebUpdateWizard::pgFinal, 20000);
        QCOMPARE(wizard.pbTotal->Position(), wizard.pbTotal->Max());
        QCOMPARE(wizard.lblComplete->text(), QStringLiteral("Atualização concluída..."));
        QCOMPARE(wizard.lblRestartInfo->text(), QStringLiteral("Clique reiniciar para iniciar a aplicação atualizada."));
        QCOMPARE(wizard.btnAction->text(), QStringLiteral("Reiniciar"));
        // Only the chosen component was installed.
        QCOMPARE(ReadAll(c.App + QStringLiteral("VevirUrod")), QByteArray("novo").repeated(20000));
        QVERIFY(!QFile::exists(c.App + QStringLiteral("leia.txt")));

        wizard.btnAction->click();
        // "Reiniciar" closes the wizard as accepted, while "Sair" in the other tests closes it as
        // rejected.
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
    }

    // What each refusal shows on the wizard's page.
    void failuresShowTheirText_data()
    {
        // version is what NewCase publishes, tweak names the damage done to the case before the
        // wizard starts, and text is the exact status label expected.
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("tweak");
        QTest::addColumn<QString>("text");
        QTest::newRow("no server") << "1.0.0.5" << "no server"
                                   << "Não foi possível conectar ao servidor de atualização ou";
        QTest::newRow("same version") << "1.0.0.4" << "" << "Não há novas versões disponíveis.";
        QTest::newRow("no control file") << "1.0.0.5" << "no control file"
                                         << "Nenhuma atualização encontrada no servidor...";
        // After Publish, the program on the server is overwritten with bytes of the same length
        // but different content ("NOVO" instead of "novo").
        QTest::newRow("file does not match") << "1.0.0.5" << "bad file" << "Falha no download da atualização";
        QTest::newRow("cancelled") << "1.0.0.5" << "cancel" << "Falha no download da atualização";
        QTest::newRow("no room on the disk") << "1.0.0.5" << "no room"
                                             << "Não há espaço livre suficiente em disco para a atualização";
    }

    void failuresShowTheirText()
    {
        QFETCH(QString, version);
        QFETCH(QString, tweak);
        QFETCH(QString, text);
        // An empty what's-new text, so a newer version leads straight from the version page to the
        // components page.
        const TCase c = NewCase(version, {});
        // The server-side folder where Publish put the control file and the files; the "no control
        // file" and "bad file" rows change it before the server starts.
        const QString folder = c.Root + kUpdateDir;
        if (tweak == QLatin1String("no control file"))
            QFile::remove(folder + QLatin1Char('/') + kControlName);
        if (tweak == QLatin1String("bad file"))
            WriteAll(folder + QStringLiteral("/VevirUrod"), QByteArray("NOVO").repeated(20000));
        // Only the "cancel" row starts the server with "--stall" for the program, so that transfer
        // stops partway and only the Cancelar click can end it.
        TFtpServer server(c.Root, tweak == QLatin1String("cancel") ? QStringList{"--stall", "VevirUrod"}
                                                                   : QStringList());
        TWebUpdateSettings settings = Settings(c, server);
        if (tweak == QLatin1String("no server"))
            settings.Ftp.Port = 1;
        // A 60-second stall timeout is longer than the 20-second waits below, so a stall does not
        // end on its own within them.
        settings.Ftp.StallTimeoutS = 60;
        TWebUpdateWizard wizard(settings);
        if (tweak == QLatin1String("no room"))
            wizard.Update()->FreeSpace = [](const QString &) { return qint64(4096); };
        wizard.show();
        wizard.btnAction->click();
        // Only rows whose version check succeeds reach the download page: a newer version, a
        // reachable server and a control file. Their failure text appears in lblDownloadStatus;
        // the other rows fail on the version page in lblVersionStatus.
        if (version == QLatin1String("1.0.0.5") && tweak != QLatin1String("no server") &&
            tweak != QLatin1String("no control file")) {
            QTRY_VERIFY_WITH_TIMEOUT(wizard.btnAction->isVisible(), 20000);
            wizard.btnAction->click(); // no "what is new": straight to the components
            QCOMPARE(wizard.Page(), TWebUpdateWizard::pgComponents);
            wizard.btnAction->click();
            if (tweak == QLatin1String("cancel")) {
                // Cancelling only after 1024 bytes of the current file have arrived makes it hit a
                // transfer in progress, and the exit button stays disabled until that transfer
                // stops.
                QTRY_VERIFY_WITH_TIMEOUT(wizard.pbCurrent->Position() >= 1024, 20000);
                wizard.btnExit->click(); // Cancelar
                QVERIFY(!wizard.btnExit->isEnabled());
            }
            QTRY_COMPARE_WITH_TIMEOUT(wizard.lblDownloadStatus->text(), text, 20000);
            QCOMPARE(wizard.btnExit->text(), QStringLiteral("Sair"));
            QVERIFY(wizard.btnExit->isEnabled());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(wizard.lblVersionStatus->text(), text, 20000);
            QVERIFY(!wizard.btnAction->isVisible());
        }
        // Whatever the failure, the installed program still holds its old 5 bytes.
        QCOMPARE(ReadAll(c.App + QStringLiteral("VevirUrod")), QByteArray("velho"));
        wizard.btnExit->click();
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
    }

    // While the server keeps it waiting, timers and paints go on.
    void eventLoopRunsWhileTheServerStalls()
    {
        const TCase c = NewCase(QStringLiteral("1.0.0.5"), {});
        TFtpServer server(c.Root, {QStringLiteral("--stall"), QStringLiteral("VevirUrod")});
        TWebUpdateSettings settings = Settings(c, server);
        settings.Ftp.StallTimeoutS = 60;
        TWebUpdateWizard wizard(settings);
        wizard.show();
        wizard.btnAction->click();
        QTRY_VERIFY_WITH_TIMEOUT(wizard.btnAction->isVisible(), 20000);
        wizard.btnAction->click();
        wizard.btnAction->click();
        // Reaching 1024 bytes of the current file means the server is now holding the transfer
        // partway through the program.
        QTRY_VERIFY_WITH_TIMEOUT(wizard.pbCurrent->Position() >= 1024, 20000);
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        // A 20 ms timer can only reach ten ticks within 5 s if the event loop keeps running during
        // the stalled transfer.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 10, 5000);
        // The update is still busy after the ticks, so the timer really ran during the stall and
        // not after it.
        QVERIFY(wizard.Update()->Busy());
        // "Cancelar" while files come: the transfer ends within a second and
        // the page offers "Sair".
        wizard.btnExit->click();
        QVERIFY(!wizard.btnExit->isEnabled());
        // The exit button must come back within 2.5 s of the click, which bounds how long the
        // cancelled transfer may take to end.
        QTRY_VERIFY_WITH_TIMEOUT(wizard.btnExit->isEnabled(), 2500);
    }

    // The program's settings files are among the names no update may replace.
    void builtInSettingsProtectTheUsersFiles()
    {
        // The settings come from the executable name that initTestCase set.
        const TWebUpdateSettings settings = BuiltInUpdateSettings(Application->ExeName());
        for (const char *name : {"RizavOdorIZU.ini", "SlideView.ini", "SlideViewZoom.ini"})
            QVERIFY2(settings.ProtectedNames.contains(QLatin1String(name)), name);
        const TWebUpdate update(settings);
        // The update object's protected list holds further names besides those of the settings, so
        // both lists are checked separately.
        for (const char *name : {"WUPDATE.LOG", "DerodOror32.INF", "DerodOror32.INF.sig"})
            QVERIFY2(update.ProtectedNames().contains(QLatin1String(name)), name);
    }

    // "Atualizar": the wizard runs modally with the executable's folder as
    // the current folder, and leaves it so.
    void atualizarRunsTheWizardModallyInTheProgramsFolder()
    {
        // Starting from the temporary folder lets the test tell whether "Atualizar" changed the
        // current folder.
        QDir::setCurrent(QDir::tempPath());
        TFrmSobreSS about;
        about.show();
        QString folderWhileShown;
        bool modal = false;
        // click() on btnAtualizar does not return while the wizard runs modally, so this timer
        // fires inside the modal loop, records the wizard's state and the current folder, and
        // clicks "Sair" to end the loop. If no wizard is the active modal widget, modal stays
        // false.
        QTimer::singleShot(100, [&] {
            auto *wizard = qobject_cast<TWebUpdateWizard *>(QApplication::activeModalWidget());
            if (!wizard)
                return;
            modal = wizard->isModal() && wizard->isVisible();
            folderWhileShown = QDir::currentPath();
            wizard->btnExit->click();
        });
        // Returns only once the wizard has closed, so everything the timer recorded is ready for
        // the checks below.
        about.btnAtualizar->click();
        const QString folder = QFileInfo(Application->ExeName()).absolutePath();
        QVERIFY(modal);
        QCOMPARE(folderWhileShown, folder);
        // The executable's folder is still the current folder after the wizard has closed.
        QCOMPARE(QDir::currentPath(), folder);
    }
};

VEVIR_TEST_MAIN(TestUpdateWizard)
#include "tst_updatewizard.moc"
