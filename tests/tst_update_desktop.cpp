// The online update from end to end on the desktop: a test copy of the
// program at the sources' version, trusting a test key and a loopback server,
// is installed in a folder of its own and run; the user opens "Sobre e
// atualização", "Atualizar" and steps through every page of the wizard to
// "Reiniciar"; the program that comes back is the next version, the log tells
// the story and the settings survived.
#include "TestSupport.h"
#include "UpdateFixture.h"
#include "x11util.h"

#include "about/UpdateWizard.h"
#include "about/ufrmSobreSS.h"
#include "browser/ufrmPrincipal.h"
#include "shell/UDefs.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>

#include <csignal>

namespace {

// Shown windows whose title is exactly title, with the process that owns each.
QList<QPair<xcb_window_t, int>> WindowsNamed(const QString &title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
    search.waitForFinished(10000);
    QList<QPair<xcb_window_t, int>> windows;
    for (const QByteArray &line : search.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const auto window = xcb_window_t(line.trimmed().toULong());
        const QList<quint32> pid = x11::cardinals(window, "_NET_WM_PID");
        windows.append({window, pid.isEmpty() ? 0 : int(pid.first())});
    }
    return windows;
}

xcb_window_t WaitForWindow(const QString &title, int pid, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        for (const auto &[window, owner] : WindowsNamed(title)) {
            if (owner == pid)
                return window;
        }
        QTest::qWait(200);
    }
    return 0;
}

int NewProgramPid(const QString &title, int oldPid, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        for (const auto &[window, owner] : WindowsNamed(title)) {
            if (owner > 0 && owner != oldPid)
                return owner;
        }
        QTest::qWait(200);
    }
    return 0;
}

bool ClickAt(xcb_window_t window, const QPoint &client)
{
    return x11::movePointer(x11::rootGeometry(window).topLeft() + client) && x11::click(1);
}

// Asks the window manager to activate window and waits until it is the
// active window: placed, and where the keyboard goes.
bool Activate(xcb_window_t window, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    x11::requestActivate(window);
    while (timer.elapsed() < timeoutMs) {
        if (x11::activeWindow() == window)
            return true;
        QTest::qWait(50);
    }
    return false;
}

bool LogSays(const QString &log, const QString &text, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (QString::fromUtf8(ReadAll(log)).contains(text))
            return true;
        QTest::qWait(200);
    }
    return false;
}

} // namespace

class TestUpdateDesktop : public QObject
{
    Q_OBJECT

private slots:
    void updateFromTheAboutDialogAndRestart()
    {
        QTemporaryDir temp;
        const QString app = temp.filePath(QStringLiteral("app/"));
        const QString exe = app + QStringLiteral("VevirUrod");
        QVERIFY(QDir().mkpath(app));
        QVERIFY(QFile::copy(QStringLiteral(E2E_OLD), exe));
        QVERIFY(WriteAll(app + QStringLiteral("RizavOdorIZU.ini"), "[Options]\r\nOrdem=1\r\n"));
        QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("fotos"))));
        QVERIFY(SetPicturesFolder(temp.filePath(QStringLiteral("config")), temp.filePath(QStringLiteral("fotos"))));

        // The next version, published with the test key.
        const QString server = temp.filePath(QStringLiteral("server"));
        QVERIFY(WriteAll(temp.filePath(QStringLiteral("novidades.txt")), "Versão de teste\n"));
        QProcess publish;
        publish.start(QStringLiteral(VEVIR_SOURCE_DIR "/tools/publish-update"),
                      {QStringLiteral(E2E_NEW), QStringLiteral(E2E_KEY), server + kUpdateDir,
                       QStringLiteral("--whats-new"), temp.filePath(QStringLiteral("novidades.txt"))});
        QVERIFY(publish.waitForFinished(30000));
        QCOMPARE(publish.exitCode(), 0);
        TFtpServer ftp(server, {QStringLiteral("--port"), QString::number(E2E_PORT)});
        QCOMPARE(ftp.Port, E2E_PORT);

        // Where the controls are: laid out here by the same code, unshown.
        Application->SetExeName(temp.filePath(QStringLiteral("layout/VevirUrod")));
        QDir().mkpath(temp.filePath(QStringLiteral("layout")));
        QPoint optionsTab, aboutTab, aboutButton, updateButton;
        {
            TfrmPrincipal layout;
            layout.setAttribute(Qt::WA_DontShowOnScreen);
            layout.show();
            const auto tab = [](const QTabWidget *tabs, const QString &text) {
                for (int i = 0; i < tabs->count(); ++i) {
                    if (tabs->tabText(i) == text)
                        return i;
                }
                return -1;
            };
            const int options = tab(layout.pgcBrowse, QStringLiteral("Opções"));
            const int about = tab(layout.pgc1, QStringLiteral("Sobre"));
            QVERIFY(options >= 0 && about >= 0);
            optionsTab = layout.pgcBrowse->tabBar()->mapTo(&layout,
                                                           layout.pgcBrowse->tabBar()->tabRect(options).center());
            layout.pgcBrowse->setCurrentIndex(options);
            aboutTab = layout.pgc1->tabBar()->mapTo(&layout, layout.pgc1->tabBar()->tabRect(about).center());
            layout.pgc1->setCurrentIndex(about);
            QApplication::processEvents();
            aboutButton = layout.btnSobreUPD->mapTo(&layout, layout.btnSobreUPD->rect().center());
            TFrmSobreSS dialog;
            updateButton = dialog.btnAtualizar->geometry().center();
            layout.hide();
        }

        QProcess program;
        program.setWorkingDirectory(temp.path());
        program.start(exe, {});
        QVERIFY(program.waitForStarted());
        const auto stopOld = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(5000);
        });
        const int oldPid = int(program.processId());
        const QString caption = QStringLiteral("Nuvra System BR - Slide show");
        const xcb_window_t main = WaitForWindow(caption, oldPid);
        QVERIFY(main);
        // Input goes through the X server in order, and each click's work
        // is done before the program reads the next one.
        QVERIFY(Activate(main));
        QVERIFY(ClickAt(main, optionsTab));
        QVERIFY(ClickAt(main, aboutTab));
        QVERIFY(ClickAt(main, aboutButton));

        const xcb_window_t about = WaitForWindow(QStringLiteral("Sobre Nuvra Vevir Urod"), oldPid);
        QVERIFY(about);
        QVERIFY(Activate(about));
        QVERIFY(ClickAt(about, updateButton));
        const xcb_window_t wizard = WaitForWindow(QStringLiteral("Atualização"), oldPid);
        QVERIFY(wizard);

        // Enter takes each page's step: Iniciar, Obter atualização, Próximo
        // (what is new), Próximo (components), then Reiniciar. The pages
        // between the two waits on the server change as each key is read;
        // the two lines of the log are written in the very step that shows
        // the next page, so the key after each comes to that page.
        const QString log = app + QStringLiteral("WUPDATE.LOG");
        const auto enter = [&] {
            return Activate(wizard) && x11::xdotool({QStringLiteral("key"), QStringLiteral("Return")}) == 0;
        };
        QVERIFY(enter());
        QVERIFY2(LogSays(log, QStringLiteral("nova versão " E2E_NEW_VERSION)), ReadAll(log).constData());
        QVERIFY(enter());
        QVERIFY(enter());
        QVERIFY(enter());
        QVERIFY2(LogSays(log, QStringLiteral("atualização para a versão " E2E_NEW_VERSION " concluída")),
                 ReadAll(log).constData());
        QVERIFY(enter());

        // The old program takes the road of "Fechar" and the new one comes.
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 1);
        const int newPid = NewProgramPid(caption, oldPid);
        QVERIFY(newPid > 0);
        const auto stop = qScopeGuard([newPid] { ::kill(newPid, SIGKILL); });
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(newPid)).symLinkTarget(), exe);
        QCOMPARE(ReadAll(exe), ReadAll(QStringLiteral(E2E_NEW)));
        LoadAppVersion(exe);
        QCOMPARE(AppVersion, QStringLiteral(E2E_NEW_VERSION));

        const QString story = QString::fromUtf8(ReadAll(log));
        for (const QString &step : {QStringLiteral("DerodOror32.INF recebido"),
                                    QStringLiteral("nova versão " E2E_NEW_VERSION),
                                    QStringLiteral("VevirUrod recebido e conferido"),
                                    QStringLiteral("instalação da versão " E2E_NEW_VERSION " iniciada"),
                                    QStringLiteral("VevirUrod atualizado"),
                                    QStringLiteral("atualização para a versão " E2E_NEW_VERSION " concluída")})
            QVERIFY2(story.contains(step), qPrintable(story));
        const QByteArray ini = ReadAll(app + QStringLiteral("RizavOdorIZU.ini"));
        QVERIFY2(ini.contains("Ordem=1"), ini.constData());
        QVERIFY(ini.contains("[Position]")); // written on the way out
    }
};

VEVIR_TEST_MAIN(TestUpdateDesktop)
#include "tst_update_desktop.moc"
