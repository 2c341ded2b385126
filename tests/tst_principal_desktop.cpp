// The main window on a real desktop with a window manager and a notification
// area: placement as the window manager frames it, the icon with its menu,
// balloon and double click, closing into the icon, minimising, and the real
// program's two roads out and its road through the slide view, driven like
// a user would (xdotool).
#include "TestSupport.h"
#include "OpenWatch.h"
#include "x11util.h"

#include "browser/ufrmPrincipal.h"
#include "platform/controls/ThumbnailList.h"
#include "platform/controls/TrayIcon.h"
#include "shell/UDefs.h"
#include "viewer/ufrmSlideView.h"

#include <algorithm>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWindow>

#include <xcb/xcb.h>

#include <csignal>

#include <unistd.h>

namespace {
QWidget *VisibleBalloon()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "QBalloonTip") == 0 && w->isVisible())
            return w;
    return nullptr;
}

QWidget *TrayIconWidget()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("QSystemTrayIconSys"))
            return w;
    return nullptr;
}

// Docked once the tray has taken the icon's window in and Qt knows where it is.
bool IconDocked(const QSystemTrayIcon &icon)
{
    QWidget *widget = TrayIconWidget();
    if (!widget || !widget->testAttribute(Qt::WA_WState_Created))
        return false;
    const xcb_window_t window = x11::id(*widget);
    const xcb_window_t parent = x11::parentOf(window);
    return parent && parent != x11::root() && x11::isViewable(window)
        && icon.geometry() == x11::rootGeometry(window);
}

// The program's shown windows (not this test's: the test has another name).
QList<xcb_window_t> ProgramWindows()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--classname"),
                                              QStringLiteral("^VevirUrod$")});
    search.waitForFinished(10000);
    QList<xcb_window_t> windows;
    for (const QByteArray &line : search.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const xcb_window_t window = line.trimmed().toUInt(&ok);
        if (ok && x11::isViewable(window))
            windows << window;
    }
    return windows;
}

// Clicks the icon until its menu shows. The tray may still be moving its
// icons about after another icon went away (a busy machine sees it late), so
// the icon's place is read again for each try.
bool OpenIconMenu(const QSystemTrayIcon &icon, const QMenu &menu, int button)
{
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (!QTest::qWaitFor([&] { return IconDocked(icon); }, 5000))
            return false;
        if (!x11::movePointer(icon.geometry().center()) || !x11::click(button))
            return false;
        if (QTest::qWaitFor([&] { return menu.isVisible(); }, 3000))
            return true;
        qInfo("the icon's menu did not show after click %d; the icon is at %d,%d", attempt,
              icon.geometry().x(), icon.geometry().y());
    }
    return false;
}

// Where the notification area shows the program's icon: the program's small
// window that the tray has taken in.
QList<QRect> DockedIcons()
{
    QList<QRect> icons;
    for (xcb_window_t window : ProgramWindows()) {
        const QRect rect = x11::rootGeometry(window);
        if (x11::parentOf(window) != x11::root() && rect.width() <= 64 && rect.height() <= 64)
            icons << rect;
    }
    return icons;
}

// Ends the notification area of this test's desktop only: the trayer whose
// DISPLAY is ours (other desktops may be running on the machine).
bool EndOwnTray()
{
    const QByteArray display = "DISPLAY=" + qgetenv("DISPLAY");
    bool ended = false;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid || ReadAll(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() != "trayer")
            continue;
        if (ReadAll(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(display))
            ended = ::kill(pid, SIGTERM) == 0 || ended;
    }
    return ended;
}

// Waits for the program to end, however soon it did.
bool Ended(QProcess &program)
{
    return program.state() == QProcess::NotRunning || program.waitForFinished(15000);
}

// A client window whose title is the main window's caption, 0 while none.
xcb_window_t ProgramWindow()
{
    for (xcb_window_t window : x11::clientList()) {
        const QString title = x11::xprop({QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_NAME")});
        if (title.contains(QStringLiteral("Nuvra System BR - Slide show")) && x11::isViewable(window))
            return window;
    }
    return 0;
}
// Right-clicks the program's icon and, once its menu shows, chooses the
// last entry ("Fechar").
bool ChooseFechar()
{
    if (!QTest::qWaitFor([] { return DockedIcons().size() == 1; }, 5000))
        return false;
    const QList<xcb_window_t> before = ProgramWindows();
    if (!x11::movePointer(DockedIcons().first().center()) || !x11::click(3))
        return false;
    const auto menuShown = [&before] {
        for (xcb_window_t window : ProgramWindows())
            if (!before.contains(window))
                return true;
        return false;
    };
    return QTest::qWaitFor(menuShown, 5000)
        && x11::xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")}) == 0;
}

} // namespace

class TestPrincipalDesktop : public QObject
{
    Q_OBJECT

    QString iniPath() const { return FDir->filePath(QStringLiteral("RizavOdorIZU.ini")); }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(TJvTrayIcon::Available());
        Application->SetTitle(kApplicationTitle);
    }

    void init()
    {
        FDir.emplace();
        QVERIFY(FDir->isValid());
        Application->SetExeName(FDir->filePath(QStringLiteral("VevirUrod")));
        // The pictures folder: an empty one of our own.
        QVERIFY(QDir(FDir->path()).mkpath(QStringLiteral("Imagens")));
        QVERIFY(SetPicturesFolder(FDir->filePath(QStringLiteral("config")), FDir->filePath(QStringLiteral("Imagens"))));
    }

    void placementIsKeptAcrossStarts()
    {
        QVERIFY(WriteAll(iniPath(), "[Position]\r\nTop=150\r\nLeft=200\r\nWidth=600\r\nHeight=400\r\n"));

        QRect written;
        {
            TfrmPrincipal form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The window manager frames the window; the outer rectangle is
            // still the stored one.
            QTRY_VERIFY(form.frameGeometry() != form.geometry());
            QTRY_COMPARE(form.frameGeometry(), QRect(200, 150, 600, 400));

            // The user moves and resizes it, then closes it into the icon.
            form.SetLeft(260);
            form.SetTop(180);
            form.SetWidth(650);
            form.SetHeight(430);
            QTRY_COMPARE(form.frameGeometry(), QRect(260, 180, 650, 430));
            written = form.frameGeometry();
            form.close();
            QVERIFY(form.isHidden());
        }
        QVERIFY(ReadAll(iniPath()).startsWith("[Position]\r\nTop=180\r\nLeft=260\r\nWidth=650\r\nHeight=430\r\n"));

        TfrmPrincipal again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_COMPARE(again.frameGeometry(), written);
    }

    void closeBoxHidesIntoTheIconWithABalloon()
    {
        TfrmPrincipal form;
        QSystemTrayIcon &icon = *form.jvTrayIco1->Icon();
        QTRY_VERIFY(IconDocked(icon));
        QCOMPARE(icon.toolTip(), QStringLiteral("Nuvra Vevir Urod"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(x11::activeWindow(), x11::id(form));

        // Alt+F4, which the window manager turns into a close request.
        QCOMPARE(x11::xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}), 0);
        QTRY_VERIFY(form.isHidden());
        QTRY_VERIFY(!x11::isViewable(x11::id(form)));
        QVERIFY(!form.iFechar());
        QVERIFY(ReadAll(iniPath()).contains("[Options]\r\nAllFolders=0\r\nHideFP=1\r\nLoadOnNavigate=1\r\nOrdem=0\r\nPrioridade=0\r\n"));

        QTRY_VERIFY(VisibleBalloon());
        QWidget *balloon = VisibleBalloon();
        const QStringList texts = [balloon] {
            QStringList all;
            for (QLabel *label : balloon->findChildren<QLabel *>())
                all << label->text();
            return all;
        }();
        QVERIFY2(texts.contains(QStringLiteral("Nuvra System BR")), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("A aplicação \"Vevir Urod\" continua rodando)")),
                 qPrintable(texts.join(u'|')));

        // "Mostrar" from the icon's menu (right click) brings the window back.
        QVERIFY(OpenIconMenu(icon, *form.PopMenu1, 3));
        const QPoint entry = form.PopMenu1->mapToGlobal(form.PopMenu1->actionGeometry(form.Mostrar1).center());
        QVERIFY(x11::movePointer(entry));
        QVERIFY(x11::click(1));
        QTRY_VERIFY(form.isVisible());
        QTRY_VERIFY(x11::isViewable(x11::id(form)));
    }

    void iconClicksShowTheMenuOrTheWindow()
    {
        TfrmPrincipal form;
        QSystemTrayIcon &icon = *form.jvTrayIco1->Icon();
        QTRY_VERIFY(IconDocked(icon));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.close();
        QVERIFY(form.isHidden());

        // A left click drops the menu down too.
        QVERIFY(OpenIconMenu(icon, *form.PopMenu1, 1));
        QCOMPARE(x11::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
        QTRY_VERIFY(!form.PopMenu1->isVisible());
        QVERIFY(form.isHidden());

        // A double click shows the window and opens no menu.
        QVERIFY(x11::movePointer(icon.geometry().center()));
        QVERIFY(x11::click(1, 2));
        QTRY_VERIFY(form.isVisible());
        QTest::qWait(QApplication::doubleClickInterval() + 200);
        QVERIFY(!form.PopMenu1->isVisible());
    }

    void minimisingHidesIntoTheIcon()
    {
        TfrmPrincipal form;
        QTRY_VERIFY(IconDocked(*form.jvTrayIco1->Icon()));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(x11::xdotool({QStringLiteral("windowminimize"), QString::number(x11::id(form))}), 0);
        QTRY_VERIFY(form.isHidden());
        QVERIFY(!QFile::exists(iniPath())); // only a close writes
        form.Mostrar1->trigger();
        QTRY_VERIFY(form.isVisible());
        QVERIFY(!form.isMinimized());
        QTRY_VERIFY(x11::isViewable(x11::id(form)));
    }

    // The real program: closed into the icon, then ended with "Fechar".
    void programEndsWithFecharAndCodeOne()
    {
        QProcess program;
        QVERIFY(StartProgram(program));
        QTRY_VERIFY_WITH_TIMEOUT(ProgramWindow() != 0, 15000);
        const xcb_window_t window = ProgramWindow();
        QTRY_COMPARE(x11::activeWindow(), window);
        QCOMPARE(x11::xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}), 0);
        QTRY_VERIFY(!x11::isViewable(window));
        // The settings are written at the close, in one write, and the
        // balloon comes right after it: wait for both (the balloon, a window
        // the window manager leaves alone, must not pass for the menu).
        QTRY_VERIFY(ReadAll(iniPath()).contains("Prioridade="));
        const auto balloonShown = [] {
            const QList<xcb_window_t> shown = ProgramWindows();
            return std::any_of(shown.cbegin(), shown.cend(),
                               [](xcb_window_t window) { return x11::parentOf(window) == x11::root(); });
        };
        QTRY_VERIFY(balloonShown());
        QCOMPARE(program.state(), QProcess::Running);
        QVERIFY(QFile::remove(iniPath()));

        // Right click on its icon, then the menu's last entry, "Fechar".
        QVERIFY(ChooseFechar());
        QVERIFY(Ended(program));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QByteArray ini = ReadAll(iniPath());
        QVERIFY2(ini.startsWith("[Position]\r\nTop="), ini.constData());
        QVERIFY(ini.endsWith("[Options]\r\nAllFolders=0\r\nHideFP=1\r\nLoadOnNavigate=1\r\nOrdem=0\r\nPrioridade=0\r\n"));
    }

    // The main road through the real program: a double click on the fourth
    // thumbnail of a folder whose list starts with a text file opens the
    // slide view on the fourth picture; the hot keys step through the folder
    // while the slide view is not the active window; closing it brings the
    // main window back; "Fechar" ends the program and writes both settings.
    // On a fresh settings file the window manager places the main window;
    // hidden for the slide view and shown again when it closes, the window
    // comes back there, not where a new window would go.
    void comesBackWhereItWasAfterTheSlideView()
    {
        QVERIFY(!QFile::exists(iniPath()));
        TfrmPrincipal form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const xcb_window_t own = x11::id(form);
        QTRY_VERIFY(x11::frameExtents(own).top > 0);
        const auto outer = [own] {
            const x11::FrameExtents f = x11::frameExtents(own);
            return x11::rootGeometry(own).adjusted(-f.left, -f.top, f.right, f.bottom);
        };
        QTRY_COMPARE(form.frameGeometry(), outer());
        const QRect placed = outer();

        for (int round = 0; round < 2; ++round) {
            form.hide(); // the option "Esconder form principal ao abrir o slide show"
            QTRY_VERIFY(!x11::isViewable(own));
            {
                TfrmSlideView view(&form);
                view.show();
                QVERIFY(QTest::qWaitForWindowExposed(&view));
                QVERIFY(view.close());
            }
            QVERIFY(form.isVisible());
            QTRY_VERIFY(x11::isViewable(own));
            QTRY_COMPARE(outer(), placed);
            QTRY_COMPARE(form.frameGeometry(), placed);
        }
    }

    void programOpensTheSlideViewAndStepsByHotKeys()
    {
        const QString pictures = FDir->filePath(QStringLiteral("Imagens"));
        QVERIFY(WriteAll(pictures + QStringLiteral("/a-leia-me.txt"), "nada\n"));
        // One plain colour each, so what the slide view shows tells which it is.
        const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};
        for (int i = 0; i < colours.size(); ++i) {
            QImage image(80, 60, QImage::Format_RGB32);
            image.fill(colours[i]);
            QVERIFY(image.save(QStringLiteral("%1/b%2.png").arg(pictures).arg(i)));
        }
        QVERIFY(WriteAll(iniPath(), "[Position]\r\nTop=100\r\nLeft=120\r\nWidth=700\r\nHeight=500\r\n"));
        const QString slideIni = FDir->filePath(QStringLiteral("SlideView.ini"));

        // Where the fourth thumbnail lies in a main window of that size.
        QPoint cellOffset;
        {
            TfrmPrincipal form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTRY_COMPARE(form.thumblst1->Thumbnails.Count(), colours.size());
            cellOffset = form.thumblst1->viewport()->mapTo(&form, form.thumblst1->CellRect(3).center());
            form.hide();
        }
        QVERIFY(WriteAll(iniPath(), "[Position]\r\nTop=100\r\nLeft=120\r\nWidth=700\r\nHeight=500\r\n"));

        TOpenWatch opened(pictures);
        QVERIFY(opened.Ok());
        QProcess program;
        QVERIFY(StartProgram(program));
        QTRY_VERIFY_WITH_TIMEOUT(ProgramWindow() != 0, 15000);
        const xcb_window_t main = ProgramWindow();
        QTRY_VERIFY(x11::isViewable(main));
        // The folder is listed and the fourth thumbnail is being made.
        QTRY_VERIFY_WITH_TIMEOUT(opened.Opened().contains(QStringLiteral("b3.png")), 15000);
        QVERIFY(x11::movePointer(x11::rootGeometry(main).topLeft() + cellOffset));
        QVERIFY(x11::click(1));
        QVERIFY(x11::click(1, 2));
        QTRY_VERIFY_WITH_TIMEOUT(x11::windowTitled(QStringLiteral("Slide View - ")) != 0, 10000);
        const xcb_window_t slide = x11::windowTitled(QStringLiteral("Slide View - "));
        QTRY_VERIFY(!x11::isViewable(main)); // hidden while the slide view shows
        QTRY_COMPARE(x11::middleColour(slide), colours[3]);

        // The hot keys act wherever the focus is: another window has it.
        QWidget other;
        QVERIFY(x11::focusOtherWindow(other));
        const struct
        {
            const char *key;
            int shown;
        } steps[] = {{"ctrl+shift+Home", 0}, {"ctrl+shift+Right", 1}, {"ctrl+shift+End", 5}, {"ctrl+shift+Left", 4}};
        for (const auto &step : steps) {
            QCOMPARE(x11::xdotool({QStringLiteral("key"), QString::fromLatin1(step.key)}), 0);
            QTRY_COMPARE(x11::middleColour(slide), colours[step.shown]);
        }
        other.hide();

        // Closing the slide view brings the main window back.
        x11::requestActivate(slide);
        QTRY_COMPARE(x11::activeWindow(), slide);
        QCOMPARE(x11::xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}), 0);
        QTRY_VERIFY(!x11::isViewable(slide));
        QTRY_VERIFY(x11::isViewable(main));
        QTRY_VERIFY(QFile::exists(slideIni)); // written by the slide view's close
        QCOMPARE(program.state(), QProcess::Running);
        QVERIFY(QFile::remove(iniPath()));
        QVERIFY(QFile::remove(slideIni));

        QVERIFY(ChooseFechar());
        QVERIFY(Ended(program));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(ReadAll(iniPath()).startsWith("[Position]\r\nTop="), ReadAll(iniPath()).constData());
        QVERIFY(QFile::exists(slideIni));
        QVERIFY(!ReadAll(slideIni).isEmpty());
    }

    // Arguments that Qt would take change nothing: the program comes up on
    // this desktop under its own name and caption, at the stored placement,
    // and loads its own pictures folder; the values of those options are
    // not taken for a folder to open.
    void commandLineChangesNothing()
    {
        const QString pictures = FDir->filePath(QStringLiteral("Imagens"));
        const QString other = FDir->filePath(QStringLiteral("outra"));
        QVERIFY(QDir().mkpath(other));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        for (const QString &name : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")}) {
            QVERIFY(image.save(pictures + u'/' + name));
            QVERIFY(image.save(other + u'/' + name));
        }
        QVERIFY(WriteAll(iniPath(), "[Position]\r\nTop=150\r\nLeft=200\r\nWidth=600\r\nHeight=400\r\n"));
        TOpenWatch picturesOpened(pictures);
        TOpenWatch otherOpened(other);
        QVERIFY(picturesOpened.Ok() && otherOpened.Ok());

        QProcess program;
        QVERIFY(StartProgram(program, {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                       QStringLiteral("-display"), QStringLiteral(":4321"),
                                       QStringLiteral("-name"), QStringLiteral("outro"),
                                       QStringLiteral("-qwindowtitle"), QStringLiteral("outro"),
                                       QStringLiteral("-geometry"), QStringLiteral("300x200+10+10")}));
        QTRY_VERIFY_WITH_TIMEOUT(ProgramWindow() != 0, 15000);
        const xcb_window_t window = ProgramWindow();
        QVERIFY(ProgramWindows().contains(window)); // its own class name
        const auto allRead = [&picturesOpened] {
            const QStringList opened = picturesOpened.Opened();
            return opened.contains(u"a.jpg") && opened.contains(u"b.jpg") && opened.contains(u"c.jpg");
        };
        QTRY_VERIFY_WITH_TIMEOUT(allRead(), 15000); // each picture decoded for its thumbnail
        QCOMPARE(otherOpened.Opened(), QStringList());

        // The placement it closes with is the stored one, not the argument's.
        QTRY_COMPARE(x11::activeWindow(), window);
        QCOMPARE(x11::xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}), 0);
        QTRY_VERIFY(ReadAll(iniPath()).contains("Prioridade="));
        QVERIFY(ReadAll(iniPath()).startsWith("[Position]\r\nTop=150\r\nLeft=200\r\nWidth=600\r\nHeight=400\r\n"));
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished();
        QCOMPARE(otherOpened.Opened(), QStringList());
    }

    // A settings file that cannot be written ends the program at the close,
    // with code 0, instead of leaving it hidden.
    void unwritableSettingsEndTheProgramWithCodeZero()
    {
        QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("RizavOdorIZU.ini")));
        QProcess program;
        QVERIFY(StartProgram(program));
        QTRY_VERIFY_WITH_TIMEOUT(ProgramWindow() != 0, 15000);
        QTRY_COMPARE(x11::activeWindow(), ProgramWindow());
        QCOMPARE(x11::xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}), 0);
        QVERIFY(Ended(program));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QFileInfo(iniPath()).isDir());
    }

    // When the notification area goes away, a close can no longer hide the
    // window into it: the program ends as with "Fechar". This ends the
    // desktop's tray, so it runs on a desktop of its own.
    void programEndsAtCloseOnceTheTrayIsGone()
    {
        if (!qEnvironmentVariableIsSet("VEVIR_OWN_DESKTOP"))
            QSKIP("ends the tray: runs on a desktop of its own (tst_principal_tray_gone)");
        QProcess program;
        QVERIFY(StartProgram(program));
        QTRY_VERIFY_WITH_TIMEOUT(ProgramWindow() != 0, 15000);
        QTRY_COMPARE(DockedIcons().size(), 1);
        QVERIFY(EndOwnTray());
        QTRY_VERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        x11::requestActivate(ProgramWindow());
        QTRY_COMPARE(x11::activeWindow(), ProgramWindow());
        QCOMPARE(x11::xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}), 0);
        QVERIFY(Ended(program));
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(ReadAll(iniPath()).startsWith("[Position]\r\nTop="));
    }

private:
    // Starts a copy of the program in the test's folder, where it keeps its settings.
    bool StartProgram(QProcess &program, const QStringList &arguments = {})
    {
        const QString exe = FDir->filePath(QStringLiteral("VevirUrod"));
        if (!QFile::exists(exe) && !QFile::copy(QStringLiteral(VEVIR_EXE), exe))
            return false;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        program.start(exe, arguments);
        return program.waitForStarted();
    }

    std::optional<QTemporaryDir> FDir;
};

VEVIR_TEST_MAIN(TestPrincipalDesktop)
#include "tst_principal_desktop.moc"
