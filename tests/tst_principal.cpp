// The main window offscreen: its controls, its settings file, the folder it
// starts on, and both roads out of a close. The roads that end the process
// run in a child copy of this test (see main below).
#include "TestSupport.h"

#include "browser/ufrmPrincipal.h"
#include "about/ufrmSobreSS.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/FileCtrl.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/ThumbnailList.h"
#include "platform/controls/TrayIcon.h"
#include "shell/UDefs.h"
#include "shell/splash/ufrmSplashSS.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <cstdio>
#include <stdexcept>

namespace {
// Returns one INI section as text, from its "[name]" header up to the next '[' byte or to the end
// of the data, and an empty string when the header is absent. For example, "[A]\nx=1\n[B]\n" with
// name "A" gives "[A]\nx=1\n". A '[' inside a value also ends the section.
QString Section(const QByteArray &ini, const QByteArray &name)
{
    const int start = ini.indexOf('[' + name + ']');
    if (start < 0)
        return {};
    // The search starts one byte after the header's own '[' so it does not find itself. A -1
    // length for mid() takes everything to the end.
    const int end = ini.indexOf('[', start + 1);
    return QString::fromLatin1(ini.mid(start, end < 0 ? -1 : end - start));
}
} // namespace

// Notes every splash that is shown: how many splashes exist at that moment
// and which folder the main window's list is on.
class SplashWatch : public QObject
{
public:
    // Snapshot taken at each show: the number of live dialogs, and the main window's folder, or
    // empty while there is no main window.
    struct TShown {
        int liveSplashes;
        QString folder;
    };
    // The filter is installed on the whole application, so it sees a show of any dialog from
    // construction onward, whoever opens it.
    explicit SplashWatch(std::function<void()> onShow = nullptr) : FOnShow(std::move(onShow))
    {
        qApp->installEventFilter(this);
    }
    QList<TShown> Shown;

protected:
    // Only Show events of TfrmBaseDLG objects count. The snapshot is appended before the optional
    // callback runs. Returning false lets every event go on to its target unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<TfrmBaseDLG *>(watched)) {
            Shown.append({TfrmBaseDLG::LiveCount(),
                          frmPrincipal ? frmPrincipal->DirectoryListBox1->Directory() : QString()});
            if (FOnShow)
                FOnShow();
        }
        return false;
    }

private:
    std::function<void()> FOnShow;
};

// Each test gets a fresh temporary folder from init(), holding the fake executable's location, the
// settings file and the pictures folder.
class TestPrincipal : public QObject
{
    Q_OBJECT

    QString iniPath() const { return FDir->filePath(QStringLiteral("RizavOdorIZU.ini")); }
    QString picturesPath() const { return FDir->filePath(QStringLiteral("Imagens")); }

private slots:
    void init()
    {
        // emplace() destroys the previous QTemporaryDir first, which removes the last test's
        // folder and files before a new empty one is made.
        FDir.emplace();
        QVERIFY(FDir->isValid());
        // The settings file lives beside the executable.
        Application->SetExeName(FDir->filePath(QStringLiteral("VevirUrod")));
        Application->SetTitle(kApplicationTitle);
        QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("Imagens")));
        // Points the configuration at the pictures folder created just above, so windows built
        // later open on it.
        QVERIFY(SetPicturesFolder(FDir->filePath(QStringLiteral("config")), picturesPath()));
        // Offscreen there is no notification area; these tests close into one.
        TJvTrayIcon::OverrideAvailable(true);
    }

    // Gives tray availability back to normal detection. FDir is left alone here and is replaced by
    // the next init().
    void cleanup() { TJvTrayIcon::OverrideAvailable(std::nullopt); }

    // With no settings file the window keeps its design values. Building a window alone must not
    // create the file.
    void firstStartKeepsDefaultsAndCreatesNoFile()
    {
        TfrmPrincipal form;
        QCOMPARE(AppFolder, FDir->path() + u'/');
        QCOMPARE(AppTitle, QStringLiteral("Nuvra System BR - Buscando o futuro"));
        QCOMPARE(frmPrincipal, &form);
        QCOMPARE(form.windowTitle(), QStringLiteral("Nuvra System BR - Slide show"));
        QCOMPARE(form.size(), QSize(812, 466));
        QVERIFY(!form.iFechar());
        QCOMPARE(form.WhatDoing(), wdNone);
        QVERIFY(form.chkLoadOnNavigate->isChecked());
        QVERIFY(form.chkEscondeFP->isChecked());
        QVERIFY(!form.chkAllFolders->isChecked());
        QCOMPARE(form.rgOrdem->ItemIndex(), 0);
        QCOMPARE(form.rgPrioridade->ItemIndex(), 0);
        QVERIFY(form.pnlLoadManual->isHidden());
        QVERIFY(!QFile::exists(iniPath()));
    }

    // Checks texts and layout values straight after construction, when the initial folder load has
    // already filled the folder label and the count.
    void controlsCarryTheirCaptions()
    {
        TfrmPrincipal form;
        // The load of the pictures folder at creation has run.
        const QList<std::pair<QString, QString>> labels = {
            {"lblWD", "Parado"},          {"lbl3", "Mostrando:"}, {"lblPastaAtual", picturesPath()},
            {"lbl4", "Imagens"},          {"lblqtd", "0"},      {"lbl5", "Arquivos"},
            {"lbl1", "Alias"},            {"lbl2", "Descrição"},  {"lblVer", "Versão"},
            {"lblAdd", "Adiconar pasta à lista"}, {"lblEdit", "Editar lista de pastas"},
        };
        for (const auto &[name, caption] : labels) {
            auto *label = form.findChild<QLabel *>(name);
            QVERIFY2(label, qPrintable(name));
            QCOMPARE(label->text(), caption);
        }
        QCOMPARE(form.btnLoad->text(), QStringLiteral("Carregar agora"));
        QCOMPARE(form.btnSobreUPD->text(), QStringLiteral("Sobre e atualização"));
        QCOMPARE(form.chkEscondeFP->text(), QStringLiteral("Esconder form principal ao abrir o slide show"));
        QCOMPARE(form.chkAllFolders->text(), QStringLiteral("Vizualizar todas as pastas da minha lista"));
        QCOMPARE(form.chkLoadOnNavigate->text(), QStringLiteral("Carregar imagens ao navegar pelas pastas"));
        QCOMPARE(form.rgOrdem->title(), QStringLiteral("Ordem de visualização da pasta atual"));
        QCOMPARE(form.rgOrdem->Button(0)->text(), QStringLiteral("Sequencial"));
        QCOMPARE(form.rgOrdem->Button(1)->text(), QStringLiteral("Aleatório"));
        QCOMPARE(form.rgPrioridade->title(), QStringLiteral("Priorizar velocidade"));
        QCOMPARE(form.rgPrioridade->Button(0)->text(), QStringLiteral("de navegação (carregar lento)"));
        QCOMPARE(form.rgPrioridade->Button(1)->text(), QStringLiteral("de amostragem (carregar rápido)"));
        QCOMPARE(form.edtAlias->text(), QStringLiteral("edtAlias"));
        QCOMPARE(form.mmoInfo->toPlainText(), QStringLiteral("mmoInfo"));

        // Collects the tab captions of a page control in index order.
        const auto tabs = [](QTabWidget *pages) {
            QStringList texts;
            for (int i = 0; i < pages->count(); ++i)
                texts << pages->tabText(i);
            return texts;
        };
        QCOMPARE(tabs(form.pgcBrowse), (QStringList{"Opções", "Browse", "Listas"}));
        QCOMPARE(tabs(form.pgc1), (QStringList{"Opções", "Configuração", "Sobre"}));
        QCOMPARE(form.pgcBrowse->currentWidget(), form.tsBrowse);
        // Focus is only given once the window is active, so the focus check waits for activation
        // first.
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), form.DirectoryListBox1);

        const QStringList about = form.mmoSobre->toPlainText().split(u'\n');
        QCOMPARE(about.size(), 14);
        QCOMPARE(about.first(), QStringLiteral("Olá!"));
        QCOMPARE(about.last(), QStringLiteral("O Desenvolvedor (Rilo)"));
        for (int empty : {1, 3, 10, 12})
            QVERIFY(about[empty].isEmpty());
        QCOMPARE(about[5], QStringLiteral("Gerenciador de listas de visualização. (em "));

        // The slider starts at its minimum, 100, which matches the starting thumbnail size.
        QCOMPARE(form.cxTrackBar1->Min(), 100);
        QCOMPARE(form.cxTrackBar1->Max(), 250);
        QCOMPARE(form.cxTrackBar1->Position(), 100);
        QCOMPARE(form.thumblst1->ThumbnailSize(), 100);
        QCOMPARE(form.pnl4->height(), 97);
        QCOMPARE(form.lblqtd->font().pixelSize(), 20);
        QCOMPARE(form.lblVersion->font().pixelSize(), 20);
        QCOMPARE(form.font().family(), QStringLiteral("Tahoma"));
        // QFontInfo reports the family actually resolved, not only the one requested.
        QCOMPARE(QFontInfo(form.font()).family(), QStringLiteral("Tahoma"));

        QCOMPARE(form.jvTrayIco1->Hint(), QStringLiteral("Nuvra Vevir Urod"));
        QCOMPARE(form.jvTrayIco1->PopupMenu(), form.PopMenu1);
        const QList<QAction *> items = form.PopMenu1->actions();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0]->text(), QStringLiteral("Mostrar"));
        QVERIFY(items[1]->isSeparator());
        QCOMPARE(items[2]->text(), QStringLiteral("Fechar"));
    }

    // Each row holds the [Options] body to write, the expected check boxes, the two radio indexes,
    // and the exact [Options] body expected after a close.
    void optionsFromTheFile_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QList<bool>>("checks"); // AllFolders, HideFP, LoadOnNavigate
        QTest::addColumn<int>("ordem");
        QTest::addColumn<int>("prioridade");
        QTest::addColumn<QByteArray>("saved");
        // Only HideFP is present. It is rewritten where it stands and the four missing keys are
        // appended after it in a fixed order.
        QTest::newRow("HideFP=0") << QByteArray("HideFP=0\n") << QList<bool>{false, false, true} << 0 << 0
                                  << QByteArray("HideFP=0\nAllFolders=0\nLoadOnNavigate=1\nOrdem=0\nPrioridade=0\n");
        // Indexes are clamped to the two-item groups: 5 becomes 1, the last item, and is saved
        // back as 1.
        QTest::newRow("indexes above the last item") << QByteArray("Ordem=5\nPrioridade=5\n")
                                                     << QList<bool>{false, true, true} << 1 << 1
                                                     << QByteArray("Ordem=1\nPrioridade=1\nAllFolders=0\nHideFP=1\nLoadOnNavigate=1\n");
        // Values below -1 clamp to -1 (no item selected), and -1 is what gets saved.
        QTest::newRow("indexes below -1") << QByteArray("Ordem=-3\nPrioridade=-3\n")
                                          << QList<bool>{false, true, true} << -1 << -1
                                          << QByteArray("Ordem=-1\nPrioridade=-1\nAllFolders=0\nHideFP=1\nLoadOnNavigate=1\n");
        QTest::newRow("every option away from its default")
            << QByteArray("AllFolders=1\nHideFP=0\nLoadOnNavigate=0\nOrdem=1\nPrioridade=1\n")
            << QList<bool>{true, false, false} << 1 << 1
            << QByteArray("AllFolders=1\nHideFP=0\nLoadOnNavigate=0\nOrdem=1\nPrioridade=1\n");
        // Key names match regardless of case and keep their written case when saved. "0x1" reads
        // as 1 and "$0" as 0. "abc" leaves HideFP at its default, true.
        QTest::newRow("upper-case names, hexadecimal, garbage")
            << QByteArray("ALLFOLDERS=0x1\nhidefp=abc\nLOADONNAVIGATE=$0\n")
            << QList<bool>{true, true, false} << 0 << 0
            << QByteArray("ALLFOLDERS=1\nhidefp=1\nLOADONNAVIGATE=0\nOrdem=0\nPrioridade=0\n");
    }
    void optionsFromTheFile()
    {
        QFETCH(QByteArray, options);
        QFETCH(QList<bool>, checks);
        QFETCH(int, ordem);
        QFETCH(int, prioridade);
        QFETCH(QByteArray, saved);
        // The body is prefixed with an [Options] header, using '\n' line ends, and these ends
        // carry through to the saved lines.
        QVERIFY(WriteAll(iniPath(), "[Options]\n" + options));
        {
            TfrmPrincipal form;
            QCOMPARE(form.chkAllFolders->isChecked(), checks[0]);
            QCOMPARE(form.chkEscondeFP->isChecked(), checks[1]);
            QCOMPARE(form.chkLoadOnNavigate->isChecked(), checks[2]);
            // The manual-load panel is there exactly while auto-load is off.
            QCOMPARE(form.pnlLoadManual->isHidden(), checks[2]);
            QCOMPARE(form.rgOrdem->ItemIndex(), ordem);
            QCOMPARE(form.rgPrioridade->ItemIndex(), prioridade);
            form.show();
            // The tray is forced available, so close() hides the window and saves. The save is
            // what the comparison below reads.
            form.close();
            QVERIFY(form.isHidden());
        }
        // If no [Position] section were present, indexOf gives -1 and left(-1) compares the whole
        // file.
        const QByteArray ini = ReadAll(iniPath());
        // Keys that were there are rewritten in place; the others follow, in
        // the file's own line ends.
        QCOMPARE(ini.left(ini.indexOf("[Position]")), "[Options]\n" + saved);
    }

    // The box starts checked, so the first click turns auto-load off and shows the manual panel.
    // The second click hides it again. show() is needed for isVisible() to report true.
    void loadOnNavigateClickFollowsTheBox()
    {
        TfrmPrincipal form;
        form.show();
        form.chkLoadOnNavigate->click();
        QVERIFY(form.pnlLoadManual->isVisible());
        form.chkLoadOnNavigate->click();
        QVERIFY(!form.pnlLoadManual->isVisible());
    }

    void closeHidesWritesAndComesBack()
    {
        // CRLF line ends on purpose: the saved file keeps them, as the comparison after the close
        // shows.
        QVERIFY(WriteAll(iniPath(), "[Position]\r\nTop=40\r\nLeft=30\r\nWidth=600\r\nHeight=350\r\n"));
        TfrmPrincipal form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The offscreen platform draws a thin frame: the outer rectangle is the stored one.
        QTRY_COMPARE(form.frameGeometry(), QRect(30, 40, 600, 350));
        // These changes (Top 70, Width 640, HideFP off) are what the close must persist.
        form.SetTop(70);
        form.SetWidth(640);
        form.chkEscondeFP->setChecked(false);

        QVERIFY(!form.close()); // the window stays: it hides
        QVERIFY(!form.isVisible());
        QVERIFY(!form.iFechar());
        QVERIFY(!Application->Terminated());
        // [Position] is rewritten in place with the new values. [Options] did not exist and is
        // appended whole, using the file's CRLF ends.
        QCOMPARE(ReadAll(iniPath()),
                 QByteArray("[Position]\r\nTop=70\r\nLeft=30\r\nWidth=640\r\nHeight=350\r\n"
                            "[Options]\r\nAllFolders=0\r\nHideFP=0\r\nLoadOnNavigate=1\r\nOrdem=0\r\nPrioridade=0\r\n"));

        // The tray menu's Mostrar action shows the hidden window again.
        form.Mostrar1->trigger();
        QVERIFY(form.isVisible());
        // Every close writes again.
        QVERIFY(QFile::remove(iniPath()));
        QVERIFY(!form.close());
        QVERIFY(QFile::exists(iniPath()));
        // A double click on the tray icon also brings the window back.
        emit form.jvTrayIco1->DblClick();
        QVERIFY(form.isVisible());

        // Read back by the next window.
        TfrmPrincipal again;
        // A second window built while the first is still alive reads the saved values: Left 30,
        // Top 70, Width 640, Height 350.
        QCOMPARE(QRect(again.Left(), again.Top(), again.Width(), again.Height()), QRect(30, 70, 640, 350));
        QVERIFY(!again.chkEscondeFP->isChecked());
    }

    void placementFromHandEditedFiles_data()
    {
        // Keys that are absent or unreadable leave the design rectangle, which is at 0,0 and
        // 812x466.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QRect>("expected"); // left, top, width, height
        const QRect design(0, 0, 812, 466);
        QTest::newRow("plain") << QByteArray("[Position]\r\nTop=10\r\nLeft=20\r\nWidth=500\r\nHeight=300\r\n")
                               << QRect(20, 10, 500, 300);
        QTest::newRow("upper-case names") << QByteArray("[POSITION]\nTOP=10\nLEFT=20\n") << QRect(20, 10, 812, 466);
        // Hexadecimal in both notations: Top "0x20" gives 32 and Left "$10" gives 16.
        QTest::newRow("hexadecimal") << QByteArray("[Position]\nTop=0x20\nLeft=$10\n") << QRect(16, 32, 812, 466);
        QTest::newRow("not a number") << QByteArray("[Position]\nTop=abc\nLeft=7\n") << QRect(7, design.top(), 812, 466);
        // Surrounding double quotes are stripped before the number is read.
        QTest::newRow("quoted") << QByteArray("[Position]\nTop=\"5\"\n") << QRect(design.left(), 5, 812, 466);
        // Text after the number makes the whole value unreadable, so Top stays at its design
        // value.
        QTest::newRow("inline comment is no number") << QByteArray("[Position]\nTop=10 ; c\n") << design;
        QTest::newRow("other section") << QByteArray("[Options]\nTop=10\n") << design;
        // The explicit length keeps the embedded zero bytes in the array instead of ending it at
        // the first one.
        QTest::newRow("garbage") << QByteArray("\x00\xff[Pos\x01ition]\x00Top=1\n", 20) << design;
    }
    void placementFromHandEditedFiles()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QRect, expected);
        QVERIFY(WriteAll(iniPath(), ini));
        TfrmPrincipal form;
        QCOMPARE(QRect(form.Left(), form.Top(), form.Width(), form.Height()), expected);
        // The file must match byte for byte after construction.
        QCOMPARE(ReadAll(iniPath()), ini); // reading never writes
    }

    void closeThatCannotWriteEndsTheLoopQuietly()
    {
        // The settings path is a folder: no write can succeed, even as root.
        QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("RizavOdorIZU.ini")));
        // The capture exists before the window does, so any message from construction or from the
        // failed save would be recorded.
        MessageCapture capture;
        TfrmPrincipal form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.close();
        // With nothing written, the close ends the application loop instead of hiding into the
        // tray, and it does so without any message.
        QVERIFY(Application->Terminated());
        QVERIFY(capture.Messages.isEmpty());
        QVERIFY(QFileInfo(iniPath()).isDir());
    }

    void startsOnThePicturesFolderWithTheFileCount()
    {
        // Three visible plain files (a.jpg, b.txt, C.PNG) plus one hidden file. Only the three
        // should count, whatever their extension.
        for (const char *name : {"a.jpg", "b.txt", "C.PNG", ".hidden.jpg"})
            QVERIFY(WriteAll(picturesPath() + u'/' + QLatin1String(name), "x"));
        QVERIFY(QDir(picturesPath()).mkdir(QStringLiteral("sub")));
        QVERIFY(WriteAll(picturesPath() + QStringLiteral("/sub/d.gif"), "x"));

        TfrmPrincipal form;
        QCOMPARE(form.DirectoryListBox1->Directory(), picturesPath());
        QCOMPARE(form.lstFileListBoxOcult->Directory(), picturesPath());
        // Every plain file counts, images or not; hidden files and folders do not.
        QCOMPARE(form.lblArquivos->text(), QStringLiteral("3"));

        // Changing the folder updates the count at once: sub holds just d.gif, so it shows 1.
        form.DirectoryListBox1->SetDirectory(picturesPath() + QStringLiteral("/sub"));
        QCOMPARE(form.lblArquivos->text(), QStringLiteral("1"));
    }

    void missingPicturesFolderLeavesTheListWhereItWas()
    {
        // With the pictures folder gone, the list stays on the process's current directory and the
        // Browse page stays selected.
        QVERIFY(QDir(picturesPath()).removeRecursively());
        TfrmPrincipal form;
        QCOMPARE(form.DirectoryListBox1->Directory(), QDir::currentPath());
        QCOMPARE(form.pgcBrowse->currentWidget(), form.tsBrowse);
    }

    void oneSplashAtATimeWhileTheWindowIsBuilt()
    {
        // As at start-up: the first splash is on the screen.
        frmSplash1 = new TfrmSplash1();
        // The QPointer becomes null when this first splash is deleted, which shows whether the
        // window's construction removed it.
        frmSplash1->MostraForm();
        QPointer<TfrmSplash1> first = frmSplash1.get();

        SplashWatch watch;
        TfrmPrincipal form;
        QVERIFY(first.isNull());
        // The second splash came while the first was gone, before the list
        // moved to the pictures folder.
        QCOMPARE(watch.Shown.size(), 1);
        QCOMPARE(watch.Shown[0].liveSplashes, 1);
        QVERIFY(watch.Shown[0].folder != picturesPath());
        QCOMPARE(form.DirectoryListBox1->Directory(), picturesPath());
        // After construction, the global splash pointer is cleared and no dialog of the base type
        // remains alive.
        QVERIFY(!frmSplash1);
        QCOMPARE(TfrmBaseDLG::LiveCount(), 0);
    }

    void linksAreUnderConstruction()
    {
        TfrmPrincipal form;
        form.show();
        // The capture is made after show() so only the two link clicks are recorded, one
        // information message each.
        MessageCapture capture;
        QTest::mouseClick(form.lblAdd, Qt::LeftButton);
        QTest::mouseClick(form.lblEdit, Qt::LeftButton);
        QCOMPARE(capture.Messages.size(), 2);
        for (const auto &message : capture.Messages) {
            QCOMPARE(message.kind, TMsgDlgType::mtInformation);
            QCOMPARE(message.text, QStringLiteral("Em construção"));
        }
    }

    // The slider position is copied to the thumbnail size on every change, including the maximum
    // of 250.
    void sliderSetsTheThumbnailSize()
    {
        TfrmPrincipal form;
        form.cxTrackBar1->SetPosition(250);
        QCOMPARE(form.thumblst1->ThumbnailSize(), 250);
        form.cxTrackBar1->SetPosition(170);
        QCOMPARE(form.thumblst1->ThumbnailSize(), 170);
    }

    void aboutButtonOpensTheDialog()
    {
        TfrmPrincipal form;
        form.btnSobreUPD->click();
        QVERIFY(FrmSobreSS);
        QVERIFY(FrmSobreSS->isVisible());
        // Frees the dialog the button created, so later tests start without it.
        FrmSobreSS.Free();
    }

    // The roads that end the process, each in a child copy of this test.
    void roadsThatEndTheProcess_data()
    {
        // Each row names the scenario the child runs, its expected exit code, the lines it prints,
        // and whether a settings file should exist afterwards.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("output");  // what the child prints, in order
        QTest::addColumn<bool>("written");        // the settings file was written
        // Rows expecting exit code 1 never print "loop ended", so the process ends before
        // Application->Run() returns. Rows expecting 0 reach the end of RunScenario.
        QTest::newRow("Fechar") << "fechar" << 1
                                << QStringList{"slide view closed", "splash shown"} << true;
        QTest::newRow("Fechar while hidden in the icon") << "close-then-fechar" << 1
                                                        << QStringList{"slide view closed", "splash shown"} << true;
        QTest::newRow("Fechar, slide view step fails")
            << "fechar-slideview-fails" << 1
            << QStringList{"slide view failed", "splash shown"} << true;
        QTest::newRow("Reiniciar after an update") << "restart-after-update" << 1
                                                   << QStringList{"slide view closed", "splash shown"} << true;
        // Without a notification area, a plain close takes the same road as Fechar.
        QTest::newRow("close without a notification area") << "close-no-tray" << 1
                                                           << QStringList{"slide view closed", "splash shown"} << true;
        QTest::newRow("Fechar, settings cannot be written")
            << "fechar-unwritable" << 0
            << QStringList{"slide view closed", "splash shown", "loop ended"} << false;
        // A close into the icon whose save fails only ends the loop: no slide view step and no
        // splash.
        QTest::newRow("close into the icon, settings cannot be written")
            << "close-unwritable" << 0 << QStringList{"loop ended"} << false;
    }
    void roadsThatEndTheProcess()
    {
        QFETCH(QString, scenario);
        QFETCH(int, exitCode);
        QFETCH(QStringList, output);
        QFETCH(bool, written);
        // A folder at the settings path makes every save fail, as in the in-process test.
        if (scenario.endsWith(QStringLiteral("unwritable")))
            QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("RizavOdorIZU.ini")));
        // The program started in place of this one, started in its own folder.
        const QString restarted = FDir->filePath(QStringLiteral("restarted"));
        if (scenario.startsWith(QStringLiteral("restart"))) {
            // The script writes its working directory to "restarted" through a relative path, so
            // the file shows both that it ran and where it ran.
            QVERIFY(WriteAll(FDir->filePath(QStringLiteral("novo")), "#!/bin/sh\npwd > restarted\n"));
            QVERIFY(QFile::setPermissions(FDir->filePath(QStringLiteral("novo")),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEVIR_PRINCIPAL_SCENARIO"), scenario);
        env.insert(QStringLiteral("VEVIR_PRINCIPAL_DIR"), FDir->path());
        child.setProcessEnvironment(env);
        // The child is this same executable with no arguments. The environment variables make
        // main() run one scenario instead of the test suite.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QCOMPARE(child.exitCode(), exitCode);
        // Output is compared line by line, dropping the empty part after the last '\n'.
        QCOMPARE(out.split(u'\n', Qt::SkipEmptyParts), output);
        if (written) {
            // No settings file existed before, so the file is created fresh: [Position] first,
            // then [Options] with the defaults (HideFP on) and CRLF ends. The Position values
            // depend on placement, so only the Options section is compared exactly.
            const QByteArray ini = ReadAll(iniPath());
            QVERIFY(ini.startsWith("[Position]\r\nTop="));
            QCOMPARE(Section(ini, "Options"),
                     QStringLiteral("[Options]\r\nAllFolders=0\r\nHideFP=1\r\nLoadOnNavigate=1\r\nOrdem=0\r\nPrioridade=0\r\n"));
        }
        if (scenario.startsWith(QStringLiteral("restart"))) {
            // The restarted program may finish after the child has exited, so the file is polled
            // for up to ten seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!ReadAll(restarted).isEmpty(), 10000);
            // The canonical path is compared, because pwd prints the resolved folder.
            QCOMPARE(QString::fromUtf8(ReadAll(restarted)).trimmed(), QDir(FDir->path()).canonicalPath());
        } else {
            QVERIFY(!QFile::exists(restarted));
        }
    }

private:
    // Optional so init() can build a new folder for each test function, and each one is cleaned up
    // when replaced.
    std::optional<QTemporaryDir> FDir;
};

// A child run: builds the main window in the given folder and takes one road.
static int RunScenario(const QString &scenario, const QString &dir)
{
    // Mirrors init(): the settings file goes into the given folder, next to the script the restart
    // scenarios place there.
    Application->SetExeName(dir + QStringLiteral("/VevirUrod"));
    Application->SetTitle(kApplicationTitle);
    // The tray counts as available in every scenario except those whose name contains "no-tray".
    TJvTrayIcon::OverrideAvailable(!scenario.contains(QStringLiteral("no-tray")));
    Application->CreateForm(frmPrincipal);
    // Replaces the window's slide-view shutdown step with one that prints. The flush first moves
    // earlier buffered output ahead of it. In the failing scenario it throws after printing, and
    // the parent still expects "splash shown", exit code 1 and a written file.
    frmPrincipal->CloseSlideViewForExit = [scenario] {
        std::fflush(stdout);
        if (scenario.contains(QStringLiteral("slideview-fails"))) {
            std::printf("slide view failed\n");
            throw std::runtime_error("slide view");
        }
        std::printf("slide view closed\n");
    };
    // Prints a line on every dialog show, so the parent sees whether and when a splash appeared.
    SplashWatch watch([] { std::printf("splash shown\n"); });
    // A zero-delay timer runs the chosen road once the event loop has started.
    QTimer::singleShot(0, [scenario] {
        if (scenario == QStringLiteral("close-then-fechar")) {
            frmPrincipal->close();
            // The parent's expected output never has "still visible", so this first close must
            // hide the window into the icon before Fechar runs.
            if (frmPrincipal->isVisible())
                std::printf("still visible\n");
        }
        // Dispatch order matters: names starting with "restart" run the update restart; any other
        // name containing "fechar" triggers the tray's Fechar action; the rest ("close-no-tray",
        // "close-unwritable") use a plain close.
        if (scenario.startsWith(QStringLiteral("restart")))
            RestartAfterUpdate(QFileInfo(Application->ExeName()).absolutePath() + QStringLiteral("/novo"));
        else if (scenario.contains(QStringLiteral("fechar")))
            frmPrincipal->Fechar1->trigger();
        else
            frmPrincipal->close();
    });
    // Returns only if the loop ends normally. The line printed after it tells the parent this
    // happened.
    Application->Run();
    std::printf("loop ended\n");
    std::fflush(stdout);
    return 0;
}

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    app.Initialize();
    // A non-empty scenario variable marks a child run, which takes one road and exits with its
    // result. Otherwise the test suite runs.
    const QString scenario = qEnvironmentVariable("VEVIR_PRINCIPAL_SCENARIO");
    if (!scenario.isEmpty())
        return RunScenario(scenario, qEnvironmentVariable("VEVIR_PRINCIPAL_DIR"));
    TestPrincipal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_principal.moc"
