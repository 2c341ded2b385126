// Opening the slide view from the main window's thumbnails: the chosen
// picture, hiding and showing the main window, replacing a slide view
// without its close handler, the folder of the last load, a double click on
// no thumbnail, and a double click while a load runs.
#include "TestSupport.h"

#include "browser/ThumbnailLoader.h"
#include "browser/ufrmPrincipal.h"
#include "platform/controls/FileCtrl.h"
#include "platform/controls/ThumbnailList.h"
#include "platform/controls/TrayIcon.h"
#include "shell/UDefs.h"
#include "viewer/ufrmSlideView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

#include <optional>

namespace {
const QString kFixtures = QDir(QStringLiteral(VEVIR_FIXTURES_DIR)).canonicalPath() + u'/';
} // namespace

class TestOpening : public QObject
{
    Q_OBJECT

    TfrmPrincipal &Form() { return *FForm; }
    void Open(const QString &folder) { Form().DirectoryListBox1->SetDirectory(kFixtures + folder); }

    // A double click on thumbnail index (-1: on no thumbnail), as the user
    // does it: the first press selects.
    void DoubleClick(int index)
    {
        TThumbnailList *list = Form().thumblst1;
        const QPoint at = index < 0 ? QPoint(list->viewport()->width() - 2, list->viewport()->height() - 2)
                                    : list->CellRect(index).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    void init()
    {
        FDir.emplace();
        QVERIFY(FDir->isValid());
        Application->SetExeName(FDir->filePath(QStringLiteral("VevirUrod")));
        const QString pictures = FDir->filePath(QStringLiteral("Imagens"));
        QVERIFY(QDir().mkpath(pictures));
        QVERIFY(SetPicturesFolder(FDir->filePath(QStringLiteral("config")), pictures));
        TJvTrayIcon::OverrideAvailable(true);
        // Without an X11 desktop every hot key is reported as taken.
        FHotKeyBoxes.emplace();
        FForm = std::make_unique<TfrmPrincipal>();
        Form().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Form()));
    }
    void cleanup()
    {
        frmSlideView.Free();
        FForm.reset();
        FDir.reset();
        FHotKeyBoxes.reset();
    }

    // The fourth thumbnail of a folder whose list starts with a text file is
    // the fourth picture; the main window hides when the option says so and
    // comes back when the slide view is closed.
    void opensOnTheChosenPicture_data()
    {
        QTest::addColumn<bool>("hideMain");
        QTest::newRow("hiding the main window") << true;
        QTest::newRow("keeping it") << false;
    }
    void opensOnTheChosenPicture()
    {
        QFETCH(bool, hideMain);
        Form().chkEscondeFP->setChecked(hideMain);
        Open(QStringLiteral("folder-mixed"));
        QCOMPARE(Form().thumblst1->Thumbnails.Count(), 4);
        DoubleClick(3);

        QVERIFY(frmSlideView);
        QVERIFY(frmSlideView->isVisible());
        const QString folder = kFixtures + QStringLiteral("folder-mixed");
        QCOMPARE(frmSlideView->iFolder(), folder);
        QCOMPARE(frmSlideView->windowTitle(), QStringLiteral("Slide View - ") + folder);
        QCOMPARE(frmSlideView->edtFileName->text(), folder + QStringLiteral("/e-quarta.bmp"));
        QCOMPARE(frmSlideView->lblCount->text(), QStringLiteral("4 de 4"));
        QCOMPARE(Form().isVisible(), !hideMain);

        QVERIFY(frmSlideView->close());
        QVERIFY(Form().isVisible());
        QVERIFY(frmSlideView); // hidden, not destroyed
    }

    // A second double click replaces the slide view; the old one's close
    // handler does not run (it writes nothing).
    void secondDoubleClickReplaces()
    {
        Open(QStringLiteral("folder-12"));
        DoubleClick(1);
        QPointer<TfrmSlideView> first = frmSlideView.get();
        QVERIFY(first);
        Form().show();
        DoubleClick(6);
        QVERIFY(!first);
        QVERIFY(frmSlideView);
        QCOMPARE(frmSlideView->lblCount->text(), QStringLiteral("7 de 12"));
        QVERIFY(!QFile::exists(FDir->filePath(QStringLiteral("SlideView.ini"))));
    }

    // With auto-load off, moving to another folder leaves the thumbnails
    // (and lblPastaAtual) on the last load: the slide view opens there.
    void opensTheLoadedFolder()
    {
        Open(QStringLiteral("folder-mixed"));
        Form().chkLoadOnNavigate->setChecked(false);
        Open(QStringLiteral("folder-12"));
        QCOMPARE(Form().lblPastaAtual->text(), kFixtures + QStringLiteral("folder-mixed"));
        DoubleClick(0);
        QVERIFY(frmSlideView);
        QCOMPARE(frmSlideView->iFolder(), kFixtures + QStringLiteral("folder-mixed"));
        QCOMPARE(frmSlideView->lblCount->text(), QStringLiteral("1 de 4"));
    }

    // A double click that selects no thumbnail opens nothing and hides nothing.
    void noThumbnailOpensNothing()
    {
        Open(QStringLiteral("folder-mixed"));
        DoubleClick(-1);
        QCOMPARE(Form().thumblst1->SelectedIndex(), -1);
        QVERIFY(!frmSlideView);
        QVERIFY(Form().isVisible());

        // Before any load: nothing to open either.
        Open(QStringLiteral("folder-only-text"));
        Form().thumblst1DblClick(Form().thumblst1);
        QVERIFY(!frmSlideView);
    }

    // A double click on a thumbnail whose file has no decoder (".cpx") with
    // the main window hiding: the slide view still opens on that entry and
    // the error is reported, so a window stays on the screen.
    void unshowablePictureStillOpens()
    {
        const QString folder = FDir->filePath(QStringLiteral("cpx"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(kFixtures + QStringLiteral("formats/jpeg-baseline.jpg"), folder + QStringLiteral("/a.jpg")));
        QVERIFY(QFile::copy(kFixtures + QStringLiteral("formats/desconhecido.cpx"), folder + QStringLiteral("/b.cpx")));
        Form().chkEscondeFP->setChecked(true);
        Form().DirectoryListBox1->SetDirectory(folder);
        QCOMPARE(Form().thumblst1->Thumbnails.Count(), 2);
        MessageCapture boxes;
        DoubleClick(1);

        QStringList said;
        for (const MessageCapture::Message &box : boxes.Messages)
            if (!box.text.startsWith(QLatin1String("Erro ao programar")))
                said << box.text;
        QCOMPARE(said, QStringList{QStringLiteral("Unknown picture file extension (.cpx)")});
        QVERIFY(!Form().isVisible());
        QVERIFY(frmSlideView && frmSlideView->isVisible());
        QCOMPARE(frmSlideView->edtFileName->text(), folder + QStringLiteral("/b.cpx"));
        QVERIFY(frmSlideView->close());
        QVERIFY(Form().isVisible());
    }

    // A double click while a load runs opens the slide view on the folder
    // being loaded; the load goes on to its end.
    void doubleClickDuringALoad()
    {
        Form().Loader().Pump = [&](TLoaderPump where) {
            if (Form().thumblst1->Thumbnails.Count() == 4 && !frmSlideView) {
                Form().thumblst1->SetSelectedIndex(2);
                Form().thumblst1DblClick(Form().thumblst1);
            }
            TThumbnailLoader::DefaultPump(where);
        };
        Open(QStringLiteral("folder-12"));
        QVERIFY(frmSlideView);
        QCOMPARE(frmSlideView->lblCount->text(), QStringLiteral("3 de 12"));
        QCOMPARE(frmSlideView->iFolder(), kFixtures + QStringLiteral("folder-12"));
        QCOMPARE(Form().thumblst1->Thumbnails.Count(), 12);
        QCOMPARE(Form().WhatDoing(), wdNone);
    }

    // A path handed to the program from outside takes the double click's
    // road for a picture (its folder, its place in the list, the option that
    // hides the main window); a folder opens in the main window; anything
    // else brings the main window out with one message and no slide view.
    void openRequested_data()
    {
        QTest::addColumn<QString>("path"); // under the fixtures
        QTest::addColumn<bool>("hideMain");
        QTest::addColumn<QString>("counter"); // empty: no slide view
        QTest::addColumn<QString>("message"); // empty: none; %1 the full path
        QTest::newRow("picture, hiding") << "folder-mixed/d-terceira.gif" << true << "3 de 4" << QString();
        QTest::newRow("picture, keeping") << "folder-mixed/b-primeira.jpg" << false << "1 de 4" << QString();
        QTest::newRow("picture through dots") << "folder-12/../folder-mixed/e-quarta.bmp" << true << "4 de 4"
                                              << QString();
        QTest::newRow("folder") << "folder-12" << true << QString() << QString();
        QTest::newRow("missing") << "folder-mixed/nao-existe.jpg" << true << QString()
                                 << QStringLiteral("O arquivo \"%1\" não foi encontrado.");
        QTest::newRow("not a picture") << "folder-mixed/a-leia-me.txt" << true << QString()
                                       << QStringLiteral("O arquivo \"%1\" não é uma imagem.");
        QTest::newRow("no decoder") << "formats/desconhecido.cpx" << true << QString()
                                    << QStringLiteral("Unknown picture file extension (.cpx)");
    }
    void openRequested()
    {
        QFETCH(QString, path);
        QFETCH(bool, hideMain);
        QFETCH(QString, counter);
        QFETCH(QString, message);
        Form().chkEscondeFP->setChecked(hideMain);
        Form().hide(); // in the notification area, as a running copy mostly is
        const QString full = kFixtures + path;
        MessageCapture boxes;
        Form().OpenRequested(full);

        const QFileInfo info(QDir::cleanPath(full));
        // Without an X11 desktop each slide view also reports its hot keys.
        QStringList said;
        for (const MessageCapture::Message &box : boxes.Messages)
            if (!box.text.startsWith(QLatin1String("Erro ao programar")))
                said << box.text;
        QCOMPARE(said, message.isEmpty() ? QStringList() : QStringList{message.contains(u"%1") ? message.arg(full) : message});
        if (counter.isEmpty()) {
            QVERIFY(!frmSlideView);
            QVERIFY(Form().isVisible());
            if (info.isDir()) {
                QCOMPARE(Form().DirectoryListBox1->Directory(), info.absoluteFilePath());
                QCOMPARE(Form().thumblst1->Thumbnails.Count(), 12);
            }
            return;
        }
        QVERIFY(frmSlideView && frmSlideView->isVisible());
        QCOMPARE(frmSlideView->iFolder(), info.absolutePath());
        QCOMPARE(frmSlideView->windowTitle(), QStringLiteral("Slide View - ") + info.absolutePath());
        QCOMPARE(frmSlideView->edtFileName->text(), info.absoluteFilePath());
        QCOMPARE(frmSlideView->lblCount->text(), counter);
        // Hidden before, it stays hidden either way: only the open with the
        // program's start shows it first when the option keeps it.
        QVERIFY(!Form().isVisible());
        Form().show();
        Form().OpenRequested(full);
        QCOMPARE(Form().isVisible(), !hideMain);
        QCOMPARE(frmSlideView->lblCount->text(), counter);
    }

private:
    std::optional<QTemporaryDir> FDir;
    std::optional<MessageCapture> FHotKeyBoxes;
    std::unique_ptr<TfrmPrincipal> FForm;
};

VEVIR_TEST_MAIN(TestOpening)
#include "tst_opening.moc"
