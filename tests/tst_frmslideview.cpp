// The slide view offscreen: its form, the folder and the show step, the four
// navigation actions at the ends of the list and on files that cannot be
// shown, closing with the main window in its three states, the program's
// way out, its settings file and the zoom button.
#include "TestSupport.h"

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/FileCtrl.h"
#include "platform/controls/ImgView.h"
#include "platform/controls/SpinEdit.h"
#include "platform/picture/Picture.h"
#include "shell/UDefs.h"
#include "viewer/SlidePictures.h"
#include "viewer/ufrmSlideView.h"
#include "zoom/ufrmZoom.h"

#include <QAction>
#include <QApplication>
#include <QWheelEvent>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace {
QString Fixture(const QString &name)
{
    return QStringLiteral(VEVIR_FIXTURES_DIR "/") + name;
}

// The main window as the slide view sees it.
struct TFakeHost : ISlideViewHost
{
    bool Quitting = false;
    int Shown = 0;
    bool iFechar() const override { return Quitting; }
    void ShowIfHidden() override { ++Shown; }
};

// A picture no file decodes to, to tell whether the picture was replaced.
QImage Marker()
{
    QImage marker(7, 5, QImage::Format_RGB32);
    marker.fill(Qt::magenta);
    return marker;
}
} // namespace

class TestFrmSlideView : public QObject
{
    Q_OBJECT

    QString iniPath() const { return FDir->filePath(QStringLiteral("SlideView.ini")); }

    // A folder of its own holding copies of the fixtures, in the order given.
    QString MakeFolder(const QStringList &fixtures, const QStringList &names)
    {
        const QString folder = FDir->filePath(QStringLiteral("pasta"));
        QDir().mkpath(folder);
        for (int i = 0; i < fixtures.size(); ++i)
            QFile::copy(Fixture(fixtures.at(i)), folder + QLatin1Char('/') + names.at(i));
        return folder;
    }

private slots:
    void init()
    {
        FDir.emplace();
        QVERIFY(FDir->isValid());
        AppFolder = FDir->path() + QLatin1Char('/');
        FHost = TFakeHost();
        // Without an X11 desktop every hot key is reported as taken.
        FHotKeyBoxes.emplace();
    }
    void cleanup()
    {
        FHotKeyBoxes.reset();
        frmSlideView.Free();
        frmZoom.Free();
        FDir.reset();
    }

    void form()
    {
        std::optional<TfrmSlideView> made;
        {
            MessageCapture boxes;
            made.emplace();
            // No X11 desktop here: each combination is reported as taken.
            QStringList texts;
            for (const auto &box : boxes.Messages)
                texts << box.text;
            QCOMPARE(texts, (QStringList{"Erro ao programar Ctrl+Shift+Left", "Erro ao programar Ctrl+Shift+Right",
                                         "Erro ao programar Ctrl+Shift+HOME", "Erro ao programar Ctrl+Shift+END"}));
        }
        TfrmSlideView &form = *made;
        QCOMPARE(form.windowTitle(), QStringLiteral("Slide View - "));
        QVERIFY(form.isWindow());
        QVERIFY(!form.parentWidget());
        QCOMPARE(form.size(), QSize(859, 552));
        QCOMPARE(form.font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(form.font().pixelSize(), 11);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QVERIFY(!form.pnltop->isVisible());
        QCOMPARE(form.edtFileName->geometry(), QRect(0, 0, 859, 21));
        QVERIFY(!form.edtFileName->hasFrame());
        QVERIFY(!form.edtFileName->isReadOnly());
        QCOMPARE(form.pgc1->geometry(), QRect(0, 552 - 64, 859, 64));
        QCOMPARE(form.pnl3->geometry(), QRect(0, 21, 859, 552 - 21 - 64));
        QCOMPARE(form.CXImgView->parentWidget(), form.pnl3);
        QCOMPARE(form.CXImgView->toolTip(), QStringLiteral("Navegar CTRL + SHIFT + ( <- ou ->)"));
        QCOMPARE(form.lblStatus->text(), QStringLiteral("Parado"));
        QCOMPARE(form.lblStatus->geometry().bottom(), form.pnl3->height() - 1);
        QVERIFY(form.lblStatus->alignment() & Qt::AlignRight);
        QCOMPARE(form.lblStatus->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));

        QCOMPARE(form.pgc1->count(), 2);
        QCOMPARE(form.pgc1->tabText(0), QStringLiteral("Controles"));
        QCOMPARE(form.pgc1->tabText(1), QStringLiteral("Opções"));
        QCOMPARE(form.pgc1->currentIndex(), 0);
        QCOMPARE(form.pnl1->height(), 46);
        QCOMPARE(form.pnl1->width(), form.tsControls->width());
        QCOMPARE(form.pnl1->geometry().bottom(), form.tsControls->height() - 1);
        QVERIFY(form.jvImgNext->mapTo(&form, QPoint(0, 24)).y() <= form.height()); // buttons in view
        QCOMPARE(form.pnl1->palette().color(QPalette::Window), QColor(214, 231, 255));
        const QList<std::pair<QWidget *, int>> edges = {
            {form.jvSpinEdtPlay, 5}, {form.chkSeg, 76},      {form.lblTimer, 128}, {form.jvImgFirst, 252},
            {form.jvImgPrior, 301},  {form.jvImgPlay, 394},  {form.jvImgPause, 442}, {form.jvImgStop, 490},
            {form.jvImgNext, 574},   {form.jvImgLast, 623},  {form.lblCount, 722}};
        for (const auto &[control, left] : edges) {
            QCOMPARE(control->parentWidget(), form.pnl1);
            QCOMPARE(control->x(), left);
        }
        for (TJvImage *button : {form.jvImgFirst, form.jvImgPrior, form.jvImgPlay, form.jvImgPause,
                                 form.jvImgStop, form.jvImgNext, form.jvImgLast}) {
            QCOMPARE(button->size(), QSize(24, 24));
            QVERIFY(!button->Picture().isNull());
        }
        QCOMPARE(form.lblCount->text(), QStringLiteral("01 de N"));
        QCOMPARE(form.jvSpinEdtPlay->value(), 30);

        QCOMPARE(form.btnZoom->text(), QStringLiteral("Mostrar janela de zoom"));
        QCOMPARE(form.btnZoom->size(), QSize(185, 25));
        for (TTrackBar *bar : {form.cxTrackBarZoomM, form.cxTrackBarZoomD}) {
            QCOMPARE(bar->parentWidget(), form.tsOptions);
            QCOMPARE(bar->size(), QSize(196, 36));
            QCOMPARE(std::make_tuple(bar->Min(), bar->Max(), bar->Position()), std::make_tuple(100, 250, 100));
        }

        QStringList captions;
        for (QAction *action : form.PopMenuModos->actions())
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(captions, (QStringList{"Normal e Normal", "Normal e no fundo", "Normal e no topo", "-",
                                        "Sem controles e normal", "Sem controles e no fundo",
                                        "Sem controles e no topo", "-", "Sem borda e normal",
                                        "Sem borda e no fundo", "Sem borda e no topo", "-", "Play", "Pause",
                                        "Stop"}));
        QCOMPARE(form.ModeDisplay(), TModeDisplaySet(33));
        QCOMPARE(form.SlidePlayStatus(), sldNone);
        QVERIFY(!form.iOnBottom());
    }

    // The main window's opening sequence on the fifth of twelve.
    void opensOnTheFifthOfTwelve()
    {
        const QString folder = Fixture(QStringLiteral("folder-12"));
        TfrmSlideView form;
        form.SetiFolder(folder);
        QCOMPARE(form.ImgIndex(), 0);
        QCOMPARE(form.lblCount->text(), QStringLiteral("1 de 12"));
        form.SetiCaption(form.iFolder());
        form.GoToImg(4);
        form.show();
        QCOMPARE(form.iFolder(), folder);
        QCOMPARE(form.windowTitle(), QStringLiteral("Slide View - ") + folder);
        QCOMPARE(form.edtFileName->text(), folder + QStringLiteral("/figo.jpeg"));
        QCOMPARE(form.lblCount->text(), QStringLiteral("5 de 12"));
        QCOMPARE(form.ImgIndex(), 4);
        // figo.jpeg is 400 x 300; it is shown whole, enlarged to the picture's room.
        QCOMPARE(form.CXImgView->Picture().size(), QSize(400, 300));
        // The same order as the main window's thumbnails.
        QCOMPARE(form.Files().first(), QStringLiteral("abacaxi.jpg"));
        QCOMPARE(form.Files().at(1), QStringLiteral("Banana.png"));
        QCOMPARE(form.Files().last(), QStringLiteral("Uva.jpg"));
    }

    // The mask is matched without regard to case; other files, hidden files
    // and folders are left out.
    void maskAndOrder()
    {
        TfrmSlideView form;
        form.SetiFolder(Fixture(QStringLiteral("names")));
        // In the main window's order, whatever the user's collation.
        QStringList pictures{"Água.gif", "árvore.bmp", "desenho.CPX", "desenho.Wmf", "Férias de verão.jpg",
                             "FOTO-MAIUSCULA.JPG", "paisagem com espaços.png", "retrato.Jpeg", "Zebra.png"};
        SortNames(pictures);
        QCOMPARE(form.Files(), pictures);
        QCOMPARE(form.lblCount->text(), QStringLiteral("1 de 9"));
    }

    // Folders with nothing to show, and the four actions on them.
    void emptyLists_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("only text") << Fixture(QStringLiteral("folder-only-text"));
        QTest::newRow("only hidden files") << Fixture(QStringLiteral("folder-hidden-only"));
        QTest::newRow("vanished folder") << QStringLiteral("/nenhum/lugar");
        QTest::newRow("design caption") << QStringLiteral("lblPastaAtual");
    }
    void emptyLists()
    {
        QFETCH(QString, folder);
        TfrmSlideView form;
        MessageCapture boxes;
        form.SetiFolder(folder);
        QCOMPARE(form.ImgIndex(), -1);
        QCOMPARE(form.edtFileName->text(), QString());
        QVERIFY(form.CXImgView->Empty());
        QCOMPARE(form.lblCount->text(), QStringLiteral("01 de N"));

        form.jvImgNextClick(&form);
        QCOMPARE(form.ImgIndex(), -1);
        for (auto action : {&TfrmSlideView::jvImgPriorClick, &TfrmSlideView::jvImgFirstClick,
                            &TfrmSlideView::jvImgLastClick}) {
            (form.*action)(&form);
            QCOMPARE(form.ImgIndex(), 0);
        }
        QVERIFY(form.CXImgView->Empty());
        QCOMPARE(form.lblCount->text(), QStringLiteral("01 de N"));
        QVERIFY(boxes.Messages.isEmpty());
    }

    // The four actions at the ends of twelve, by button and by hot key: next
    // at the end and previous at the start reload nothing; first and last
    // always reload and rewrite the counter.
    void endsOfTheList_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("hotKey");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("reloaded");
        QTest::newRow("next at the last") << 11 << 2 << 11 << false;
        QTest::newRow("previous at the first") << 0 << 1 << 0 << false;
        QTest::newRow("first at the first") << 0 << 3 << 0 << true;
        QTest::newRow("last at the last") << 11 << 4 << 11 << true;
        QTest::newRow("next") << 3 << 2 << 4 << true;
        QTest::newRow("previous") << 3 << 1 << 2 << true;
        QTest::newRow("first") << 3 << 3 << 0 << true;
        QTest::newRow("last") << 3 << 4 << 11 << true;
        QTest::newRow("no such hot key") << 3 << 5 << 3 << false;
    }
    void endsOfTheList()
    {
        QFETCH(int, start);
        QFETCH(int, hotKey);
        QFETCH(int, index);
        QFETCH(bool, reloaded);
        TfrmSlideView form;
        form.SetiFolder(Fixture(QStringLiteral("folder-12")));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QList<TJvImage *> buttons = {form.jvImgPrior, form.jvImgNext, form.jvImgFirst, form.jvImgLast};
        for (bool byHotKey : {false, true}) {
            form.GoToImg(start);
            form.CXImgView->SetPicture(Marker());
            form.lblCount->setText(QStringLiteral("marca"));
            if (byHotKey)
                form.WMHotKey(hotKey);
            else if (hotKey <= 4)
                QTest::mouseClick(buttons.at(hotKey - 1), Qt::LeftButton);
            QCOMPARE(form.ImgIndex(), index);
            QCOMPARE(form.CXImgView->Picture() != Marker(), reloaded);
            QCOMPARE(form.lblCount->text(),
                     reloaded ? QStringLiteral("%1 de 12").arg(index + 1) : QStringLiteral("marca"));
            QCOMPARE(form.edtFileName->text(), Fixture(QStringLiteral("folder-12/")) + form.Files().at(index));
        }
    }

    // A ".cpx" (no decoder) between two pictures: next moves path and
    // counter and keeps the picture, silently; first, previous, last and
    // GoToImg report the error, move the path and leave the counter.
    void undecodableFile_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::addColumn<QString>("counter");
        const QString unknown = QStringLiteral("Unknown picture file extension (.cpx)");
        QTest::newRow("next") << "next" << 0 << QString() << "2 de 3";
        QTest::newRow("previous") << "previous" << 2 << unknown << "3 de 3";
        QTest::newRow("first") << "first" << 2 << unknown << "3 de 3";
        QTest::newRow("last") << "last" << 0 << unknown << "1 de 3";
        QTest::newRow("GoToImg") << "goto" << 0 << unknown << "1 de 3";
    }
    void undecodableFile()
    {
        QFETCH(QString, way);
        QFETCH(int, start);
        QFETCH(QString, message);
        QFETCH(QString, counter);
        const QString folder =
            MakeFolder({"formats/jpeg-baseline.jpg", "formats/desconhecido.cpx", "formats/png-alpha.png"},
                       {"a.jpg", "b.cpx", "c.png"});
        // first: 0.cpx b.cpx c.png; last: a.jpg b.cpx z.cpx.
        if (way == QLatin1String("first"))
            QVERIFY(QFile::rename(folder + "/a.jpg", folder + "/0.cpx"));
        if (way == QLatin1String("last"))
            QVERIFY(QFile::rename(folder + "/c.png", folder + "/z.cpx"));
        TfrmSlideView form;
        form.SetiFolder(folder);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (start)
            form.GoToImg(start);
        const QImage before = form.CXImgView->Picture();
        QVERIFY(!before.isNull());

        MessageCapture boxes;
        if (way == QLatin1String("next"))
            QTest::mouseClick(form.jvImgNext, Qt::LeftButton);
        else if (way == QLatin1String("previous"))
            QTest::mouseClick(form.jvImgPrior, Qt::LeftButton);
        else if (way == QLatin1String("first"))
            QTest::mouseClick(form.jvImgFirst, Qt::LeftButton);
        else if (way == QLatin1String("last"))
            QTest::mouseClick(form.jvImgLast, Qt::LeftButton);
        else
            QVERIFY_THROWS_EXCEPTION(Exception, form.GoToImg(1));

        QVERIFY(form.edtFileName->text().endsWith(QLatin1String(".cpx")));
        QCOMPARE(form.CXImgView->Picture(), before);
        QCOMPARE(form.lblCount->text(), counter);
        if (way == QLatin1String("goto")) {
            QString escaped;
            try {
                form.GoToImg(1);
            } catch (const Exception &e) {
                escaped = e.Message();
            }
            QCOMPARE(escaped, message);
        } else if (message.isEmpty()) {
            QVERIFY(boxes.Messages.isEmpty());
        } else {
            QCOMPARE(boxes.Messages.size(), 1);
            QCOMPARE(boxes.Messages.first().kind, TMsgDlgType::mtError);
            QCOMPARE(boxes.Messages.first().text, message);
        }
    }

    // A file deleted after the folder was read: path and counter move, the
    // picture stays, nothing is reported, by every way of reaching it.
    void vanishedFile()
    {
        const QString folder = MakeFolder({"formats/jpeg-baseline.jpg", "formats/png-alpha.png",
                                           "formats/bmp-24bit.bmp"},
                                          {"a.jpg", "b.png", "c.bmp"});
        TfrmSlideView form;
        form.SetiFolder(folder);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Decoded ahead already; gone now.
        QTRY_COMPARE(form.Pictures().Pending(), 0);
        QVERIFY(QFile::remove(folder + "/b.png"));
        MessageCapture boxes;
        const QImage before = form.CXImgView->Picture();
        form.jvImgNextClick(&form);
        QCOMPARE(form.edtFileName->text(), folder + "/b.png");
        QCOMPARE(form.lblCount->text(), QStringLiteral("2 de 3"));
        QCOMPARE(form.CXImgView->Picture(), before);
        form.GoToImg(2);
        const QImage third = form.CXImgView->Picture();
        form.jvImgPriorClick(&form);
        QCOMPARE(form.lblCount->text(), QStringLiteral("2 de 3"));
        QCOMPARE(form.CXImgView->Picture(), third);
        QVERIFY(boxes.Messages.isEmpty());
    }

    // The damaged and disguised files, stepped through forwards (next
    // swallows every failure) and backwards by button (each failure is one
    // error report); the window never stops working.
    void damagedFiles()
    {
        const QString folder = Fixture(QStringLiteral("broken"));
        TfrmSlideView form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        MessageCapture boxes;
        form.SetiFolder(folder);
        const int count = int(form.Files().size());
        QCOMPARE(count, 10);
        while (form.ImgIndex() < count - 1)
            form.WMHotKey(2);
        QCOMPARE(form.lblCount->text(), QStringLiteral("10 de 10"));
        QVERIFY(boxes.Messages.isEmpty());

        int failures = 0;
        for (int i = count - 2; i >= 0; --i) {
            const int before = int(boxes.Messages.size());
            QTest::mouseClick(form.jvImgPrior, Qt::LeftButton);
            QCOMPARE(form.ImgIndex(), i);
            QCOMPARE(form.edtFileName->text(), folder + QLatin1Char('/') + form.Files().at(i));
            QVERIFY(boxes.Messages.size() - before <= 1);
            failures += int(boxes.Messages.size()) - before;
        }
        // Before the last (empty) file: the text, the truncated PNG and
        // metafile, the huge header, and the two files whose contents are
        // not what their names say.
        QVERIFY2(failures >= 6, qPrintable(QString::number(failures)));
        for (const auto &box : boxes.Messages)
            QCOMPARE(box.kind, TMsgDlgType::mtError);
    }

    // A folder reached through a link that loops back on itself reads as
    // any folder.
    void loopingLink()
    {
        const QString folder = MakeFolder({"formats/jpeg-baseline.jpg"}, {"a.jpg"});
        QVERIFY(QFile::link(folder, folder + QStringLiteral("/volta")));
        TfrmSlideView form;
        form.SetiFolder(folder + QStringLiteral("/volta/volta/volta"));
        QCOMPARE(form.Files(), QStringList{"a.jpg"});
        QCOMPARE(form.lblCount->text(), QStringLiteral("1 de 1"));
        QVERIFY(!form.CXImgView->Empty());
    }

    void outOfRangeGoToImg_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("past the end") << 12;
        QTest::newRow("far") << 99;
        QTest::newRow("negative") << -1;
    }
    void outOfRangeGoToImg()
    {
        QFETCH(int, index);
        TfrmSlideView form;
        form.SetiFolder(Fixture(QStringLiteral("folder-12")));
        form.GoToImg(2);
        const QImage before = form.CXImgView->Picture();
        try {
            form.GoToImg(index);
            QFAIL("no error");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(index));
        }
        QCOMPARE(form.ImgIndex(), index);
        QCOMPARE(form.lblCount->text(), QStringLiteral("3 de 12"));
        QVERIFY(form.edtFileName->text().endsWith(QLatin1String("caju.gif")));
        QCOMPARE(form.CXImgView->Picture(), before);
    }

    // The keys and the wheel over the picture, from the fourth of twelve: each
    // runs its button's action (the same ends, the same reloads); Escape
    // closes. With the path field being edited, the keys are its own.
    void keysAndWheel_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("reloaded");
        QTest::newRow("Right") << "Right" << 3 << 4 << true;
        QTest::newRow("Down") << "Down" << 3 << 4 << true;
        QTest::newRow("Page Down") << "PageDown" << 3 << 4 << true;
        QTest::newRow("Space") << "Space" << 3 << 4 << true;
        QTest::newRow("Left") << "Left" << 3 << 2 << true;
        QTest::newRow("Up") << "Up" << 3 << 2 << true;
        QTest::newRow("Page Up") << "PageUp" << 3 << 2 << true;
        QTest::newRow("Backspace") << "Backspace" << 3 << 2 << true;
        QTest::newRow("Home") << "Home" << 3 << 0 << true;
        QTest::newRow("End") << "End" << 3 << 11 << true;
        QTest::newRow("Right at the last") << "Right" << 11 << 11 << false;
        QTest::newRow("Left at the first") << "Left" << 0 << 0 << false;
        QTest::newRow("Home at the first: again") << "Home" << 0 << 0 << true;
        QTest::newRow("wheel towards the user") << "wheel -120" << 3 << 4 << true;
        QTest::newRow("wheel away") << "wheel 120" << 3 << 2 << true;
        QTest::newRow("half a notch") << "wheel -60" << 3 << 3 << false;
        QTest::newRow("two notches") << "wheel -240" << 3 << 5 << true;
        QTest::newRow("Right in the path field") << "path Right" << 3 << 3 << false;
        QTest::newRow("End in the path field") << "path End" << 3 << 3 << false;
    }
    void keysAndWheel()
    {
        QFETCH(QString, input);
        QFETCH(int, start);
        QFETCH(int, index);
        QFETCH(bool, reloaded);
        TfrmSlideView form;
        form.SetiFolder(Fixture(QStringLiteral("folder-12")));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.GoToImg(start);
        form.CXImgView->SetPicture(Marker());
        QCOMPARE(QApplication::focusWidget(), form.CXImgView);
        const std::map<QString, Qt::Key> keys = {
            {"Right", Qt::Key_Right}, {"Down", Qt::Key_Down},     {"PageDown", Qt::Key_PageDown},
            {"Space", Qt::Key_Space}, {"Left", Qt::Key_Left},     {"Up", Qt::Key_Up},
            {"PageUp", Qt::Key_PageUp}, {"Backspace", Qt::Key_Backspace}, {"Home", Qt::Key_Home},
            {"End", Qt::Key_End}};
        if (input.startsWith(QLatin1String("wheel "))) {
            const QPoint at = form.CXImgView->rect().center();
            QWheelEvent wheel(at, form.CXImgView->mapToGlobal(at), QPoint(), QPoint(0, input.mid(6).toInt()),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(form.CXImgView, &wheel);
        } else if (input.startsWith(QLatin1String("path "))) {
            QTest::mouseClick(form.edtFileName, Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), form.edtFileName);
            QTest::keyClick(form.edtFileName, keys.at(input.mid(5)));
        } else {
            QTest::keyClick(form.CXImgView, keys.at(input));
        }
        QCOMPARE(form.ImgIndex(), index);
        QCOMPARE(form.CXImgView->Picture() != Marker(), reloaded);
        QCOMPARE(form.lblCount->text(), QStringLiteral("%1 de 12").arg(index + 1));
        QVERIFY(form.isVisible());
    }

    // Escape closes through the close road (the main window comes back); in
    // the path field it does not.
    void escapeCloses()
    {
        QPointer<TfrmSlideView> form = new TfrmSlideView(&FHost);
        frmSlideView = form.data();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTest::mouseClick(form->edtFileName, Qt::LeftButton);
        QTest::keyClick(form->edtFileName, Qt::Key_Escape);
        QVERIFY(form->isVisible());
        form->CXImgView->setFocus();
        QTest::keyClick(form->CXImgView, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QCOMPARE(FHost.Shown, 1);
        QVERIFY(QFile::exists(iniPath()));
    }

    // Text typed into the path field changes nothing; the next step writes over it.
    void typedPathIsIgnored()
    {
        TfrmSlideView form;
        form.SetiFolder(Fixture(QStringLiteral("folder-12")));
        form.edtFileName->setText(Fixture(QStringLiteral("folder-12/Uva.jpg")));
        form.jvImgNextClick(&form);
        QCOMPARE(form.edtFileName->text(), Fixture(QStringLiteral("folder-12/Banana.png")));
        QCOMPARE(form.CXImgView->Picture().size(), QSize(240, 320));
    }

    // Closing hides the window, writes the placement and shows the main
    // window unless the program is ending.
    void closing_data()
    {
        QTest::addColumn<bool>("quitting");
        QTest::addColumn<int>("shown");
        QTest::newRow("main window there") << false << 1;
        QTest::newRow("program ending") << true << 0;
    }
    void closing()
    {
        QFETCH(bool, quitting);
        QFETCH(int, shown);
        FHost.Quitting = quitting;
        QPointer<TfrmSlideView> form = new TfrmSlideView(&FHost);
        frmSlideView = form.data();
        form->show();
        QVERIFY(form->close());
        QVERIFY(form);
        QVERIFY(!form->isVisible());
        QCOMPARE(FHost.Shown, shown);
        QVERIFY(ReadAll(iniPath()).startsWith("[Position]\r\nTop="));
    }

    // Closed by the user, then the program's way out: written twice, freed.
    void closedThenTheWayOut()
    {
        QPointer<TfrmSlideView> form = new TfrmSlideView(&FHost);
        frmSlideView = form.data();
        form->show();
        QVERIFY(form->close());
        QVERIFY(QFile::remove(iniPath()));
        FHost.Quitting = true;
        CloseSlideViewForExit();
        QVERIFY(ReadAll(iniPath()).startsWith("[Position]\r\nTop="));
        QVERIFY(!frmSlideView);
        QVERIFY(!form);
        QCOMPARE(FHost.Shown, 1);
        CloseSlideViewForExit(); // none there: nothing happens
    }

    // A settings file that cannot be written: a close reports it and keeps
    // the window; the way out ignores it.
    void unwritableSettings()
    {
        QVERIFY(QDir().mkdir(iniPath()));
        QPointer<TfrmSlideView> form = new TfrmSlideView(&FHost);
        frmSlideView = form.data();
        form->show();
        MessageCapture boxes;
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(boxes.Messages.size(), 1);
        QCOMPARE(boxes.Messages.first().text, QStringLiteral("Unable to write to %1").arg(iniPath()));
        QCOMPARE(FHost.Shown, 0);
        FHost.Quitting = true;
        CloseSlideViewForExit();
        QCOMPARE(boxes.Messages.size(), 1);
    }

    void placementStoredAndRestored()
    {
        QVERIFY(WriteAll(iniPath(), "[Position]\r\nTop=40\r\nLeft=30\r\nWidth=640\r\nHeight=0x1e0\r\n"));
        {
            TfrmSlideView form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTRY_COMPARE(form.frameGeometry(), QRect(30, 40, 640, 480));
            form.move(50, 60);
            QVERIFY(form.close());
        }
        TfrmSlideView again;
        QCOMPARE(QRect(again.Left(), again.Top(), again.Width(), again.Height()), QRect(50, 60, 640, 480));
    }

    // Open zoom, replace the slide view (its zoom window goes with it), open
    // zoom again: nothing is freed twice.
    void zoomAcrossSlideViews()
    {
        frmSlideView = new TfrmSlideView();
        frmSlideView->btnZoom->click();
        QPointer<TfrmZoom> first = frmZoom.get();
        QVERIFY(first);
        QCOMPARE(first->parentWidget(), frmSlideView.get());
        frmSlideView->btnZoom->click();
        QVERIFY(!first);
        QPointer<TfrmZoom> second = frmZoom.get();
        QVERIFY(second);

        frmSlideView.Free();
        QVERIFY(!second);
        QVERIFY(!frmZoom);
        frmSlideView = new TfrmSlideView();
        frmSlideView->btnZoom->click();
        QVERIFY(frmZoom);
        QCOMPARE(frmZoom->parentWidget(), frmSlideView.get());
    }

    // The two track bars of the "Opções" page change nothing.
    void zoomTrackBarsDoNothing()
    {
        TfrmSlideView form;
        form.SetiFolder(Fixture(QStringLiteral("folder-12")));
        const QImage before = form.CXImgView->Picture();
        form.cxTrackBarZoomM->SetPosition(250);
        form.cxTrackBarZoomD->SetPosition(180);
        QCOMPARE(form.CXImgView->Picture(), before);
        QCOMPARE(form.lblCount->text(), QStringLiteral("1 de 12"));
        QVERIFY(!frmZoom);
    }

    // The picture follows a resize at once, scaled, and comes back sharp at
    // the new size once the pool has decoded it there.
    void resizeDecodesAgain()
    {
        TfrmSlideView form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.SetiFolder(Fixture(QStringLiteral("formats")));
        const int jpeg = int(form.Files().indexOf(QStringLiteral("jpeg-baseline.jpg")));
        form.GoToImg(jpeg);
        QCOMPARE(form.CXImgView->Picture().size(), Picture::FitSize(QSize(640, 480), form.CXImgView->DecodeBound()));
        form.resize(340, 260);
        const QSize bound = form.CXImgView->DecodeBound();
        QVERIFY(bound.width() < 640 || bound.height() < 480);
        QTRY_COMPARE(form.CXImgView->Picture().size(), Picture::FitSize(QSize(640, 480), bound));
    }

    // Opening with the grid's thumbnails standing in: the window has the
    // thumbnail at once (the first picture, shown by the folder setter, is
    // never decoded), then the sharp picture; a picture that fails to decode
    // after its thumbnail was shown puts the picture before back.
    void placeholderUntilDecoded()
    {
        const QString folder = MakeFolder({QStringLiteral("formats/jpeg-baseline.jpg"),
                                           QStringLiteral("broken/texto.jpg"), QStringLiteral("folder-12/figo.jpeg"),
                                           QStringLiteral("folder-12/Uva.jpg")},
                                          {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                                           QStringLiteral("d.jpg")});
        QStringList asked;
        TfrmSlideView form;
        form.SetPlaceholderSource([&](const QString &path) {
            asked << QFileInfo(path).fileName();
            return Marker();
        });
        const qint64 decodes = Picture::DecodeCount();
        form.SetiFolder(folder);
        form.GoToImg(2);
        QCOMPARE(form.CXImgView->Picture(), Marker());
        QCOMPARE(form.lblCount->text(), QStringLiteral("3 de 4"));
        QCOMPARE(Picture::DecodeCount(), decodes); // nothing decoded in the handler
        QCOMPARE(asked, (QStringList{"a.jpg", "c.jpg"}));
        form.show();
        QTRY_COMPARE(form.CXImgView->Picture().size(), QSize(400, 300));
        QTRY_COMPARE(form.Pictures().Pending(), 0);
        // c and its neighbours d and b, never a.
        QCOMPARE(Picture::DecodeCount(), decodes + 3);

        // A picture that cannot be decoded: its thumbnail stands in, then
        // the picture before it is back.
        form.SetPlaceholderSource([](const QString &) { return Marker(); });
        QTemporaryDir other;
        QFile::copy(Fixture(QStringLiteral("broken/texto.jpg")), other.filePath(QStringLiteral("x.jpg")));
        QFile::copy(Fixture(QStringLiteral("folder-12/figo.jpeg")), other.filePath(QStringLiteral("y.jpg")));
        form.SetiFolder(other.path()); // x: its thumbnail, then nothing to replace it with
        QCOMPARE(form.CXImgView->Picture(), Marker());
        QTRY_VERIFY(form.CXImgView->Picture() != Marker());
        QCOMPARE(form.CXImgView->Picture().size(), QSize(400, 300)); // the picture before it
    }

private:
    std::optional<QTemporaryDir> FDir;
    TFakeHost FHost;
    std::optional<MessageCapture> FHotKeyBoxes;
};

VEVIR_TEST_MAIN(TestFrmSlideView)
#include "tst_frmslideview.moc"
