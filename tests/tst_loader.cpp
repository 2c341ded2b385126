// The thumbnail loader of the main window, driven step by step: every message
// pump of the loader goes through a script that records what the window shows
// at that moment and presses buttons, opens folders or ends the program.
#include "GateDecoder.h"
#include "TestSupport.h"
#include "browser/ThumbnailProvider.h"
#include "platform/picture/ThumbnailCache.h"
#include "browser/ufrmPrincipal.h"
#include "platform/picture/DecodePool.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/FileCtrl.h"
#include "platform/picture/Picture.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/ThumbnailList.h"
#include "platform/controls/TrayIcon.h"
#include "shell/UDefs.h"

#include <QCheckBox>
#include <QDateTime>
#include <QScopeGuard>
#include <QScrollBar>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace {

const QString kFixtures = QDir(QStringLiteral(VEVIR_FIXTURES_DIR)).canonicalPath() + u'/';

QString Fixture(const QString &folder)
{
    return kFixtures + folder;
}

// One pump of the loader as the window showed it.
struct TPumpRecord
{
    TLoaderPump where;
    TWhatDoing state;
    QString status;
    int thumbnails;
    int updateCount;
    int progress;
    bool folderEnabled;
};

// Resident memory of this process, in bytes.
qint64 ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : -1;
}

QStringList Captions(const TThumbnailList &list)
{
    QStringList captions;
    for (int i = 0; i < list.Thumbnails.Count(); ++i)
        captions << list.Thumbnails[i]->Caption;
    return captions;
}

// Buttons pressed at pump numbers.
using TPresses = QList<std::pair<int, QString>>;

} // namespace

class TestLoader : public QObject
{
    Q_OBJECT

    // The form under test and the script its loader pumps through. The script
    // gets the number of the pump (StepBegin, ImageDone and PauseWait counted
    // together from 0) and runs before the real pump.
    std::optional<QTemporaryDir> FDir;
    std::unique_ptr<TfrmPrincipal> FForm;
    QList<TPumpRecord> FPumps;
    std::map<int, std::function<void()>> FScript;
    std::function<void()> FOnDecodeWait;

    TfrmPrincipal &Form() { return *FForm; }

    void Open(const QString &folder) { Form().DirectoryListBox1->SetDirectory(folder); }

    // Runs at pump number `at`.
    void At(int at, std::function<void()> action) { FScript[at] = std::move(action); }

    QList<TLoaderPump> PumpKinds() const
    {
        QList<TLoaderPump> kinds;
        for (const TPumpRecord &r : FPumps)
            kinds << r.where;
        return kinds;
    }

    QString TempFolder(const QString &name) const
    {
        const QString path = FDir->filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // A folder of `count` small JPEGs, "f0000.jpg" on.
    QString PictureFolder(const QString &name, int count, QSize size = QSize(64, 48)) const
    {
        const QString path = TempFolder(name);
        QImage image(size, QImage::Format_RGB32);
        for (int i = 0; i < count; ++i) {
            image.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
            image.save(QStringLiteral("%1/f%2.jpg").arg(path).arg(i, 4, 10, QLatin1Char('0')), "JPEG", 80);
        }
        return path;
    }

private slots:
    void init()
    {
        FDir.emplace();
        QVERIFY(FDir->isValid());
        Application->SetExeName(FDir->filePath(QStringLiteral("VevirUrod")));
        const QString pictures = TempFolder(QStringLiteral("Imagens"));
        QVERIFY(SetPicturesFolder(FDir->filePath(QStringLiteral("config")), pictures));
        TJvTrayIcon::OverrideAvailable(true);
        FForm = std::make_unique<TfrmPrincipal>();
        FPumps.clear();
        FScript.clear();
        FOnDecodeWait = nullptr;
        int pumps = 0;
        Form().Loader().Pump = [this, pumps](TLoaderPump where) mutable {
            if (where == TLoaderPump::DecodeWait) {
                if (auto action = std::exchange(FOnDecodeWait, nullptr))
                    action();
                TThumbnailLoader::DefaultPump(where);
                return;
            }
            TfrmPrincipal &form = Form();
            FPumps.append({where, form.WhatDoing(), form.lblWD->text(), form.thumblst1->Thumbnails.Count(),
                           form.thumblst1->UpdateCount(), form.advProgressBarBrowse->Position(),
                           form.pnlFolder->isEnabled()});
            if (auto it = FScript.find(pumps++); it != FScript.end()) {
                auto action = std::move(it->second);
                FScript.erase(it);
                action();
            }
            // A pause wait with nothing pending would sleep; the script
            // presses the buttons instead. One that never does is stopped.
            if (where != TLoaderPump::PauseWait)
                TThumbnailLoader::DefaultPump(where);
            else if (pumps > 1000 && form.WhatDoing() == wdPaused) {
                form.imgStopClick(form.imgStop);
                QFAIL("the paused load was never resumed");
            }
        };
    }

    void cleanup()
    {
        FForm.reset();
        TJvTrayIcon::OverrideAvailable(std::nullopt);
    }

    void mixedFolderGivesItsPicturesInOrder()
    {
        const qint64 decodes = Picture::DecodeCount();
        Open(Fixture(QStringLiteral("folder-mixed")));
        TThumbnailList &list = *Form().thumblst1;
        QCOMPARE(Captions(list),
                 QStringList({"b-primeira.jpg", "c-segunda.png", "d-terceira.gif", "e-quarta.bmp"}));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(list.Thumbnails[i]->Source, tsFile);
            QCOMPARE(list.CurrentPicture(i).size(), QSize(240, 180));
        }
        QCOMPARE(Picture::DecodeCount() - decodes, 4);
        QCOMPARE(Form().lblArquivos->text(), QStringLiteral("5"));
        QCOMPARE(Form().lblqtd->text(), QStringLiteral("4"));
        QCOMPARE(Form().lblWD->text(), QStringLiteral("Parado"));
        QCOMPARE(Form().lblPastaAtual->text(), Fixture(QStringLiteral("folder-mixed")));
        QCOMPARE(Form().WhatDoing(), wdNone);
        QCOMPARE(list.UpdateCount(), 0);
        QCOMPARE(Form().advProgressBarBrowse->Max(), 4);
        QCOMPARE(Form().advProgressBarBrowse->Position(), 0);

        // Once per entry, and once more after each image; the list stays in
        // update mode and the new thumbnails appear only at the end.
        using P = TLoaderPump;
        QCOMPARE(PumpKinds(), QList<P>({P::StepBegin, P::StepBegin, P::ImageDone, P::StepBegin, P::ImageDone,
                                        P::StepBegin, P::ImageDone, P::StepBegin, P::ImageDone}));
        for (const TPumpRecord &r : FPumps) {
            QCOMPARE(r.status, QStringLiteral("Processando"));
            QCOMPARE(r.state, wdProcessing);
            QCOMPARE(r.updateCount, 1);
        }
        // The progress follows the entry of each image; the text file moves nothing.
        QCOMPARE(FPumps[2].progress, 1);
        QCOMPARE(FPumps[8].progress, 4);
    }

    void foldersWithoutPictures_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("progressMax");
        QTest::newRow("empty") << QString() << 0 << -1;
        QTest::newRow("only text") << Fixture(QStringLiteral("folder-only-text")) << 4 << 3;
        QTest::newRow("only hidden") << Fixture(QStringLiteral("folder-hidden-only")) << 0 << -1;
    }

    void foldersWithoutPictures()
    {
        QFETCH(QString, folder);
        QFETCH(int, files);
        QFETCH(int, progressMax);
        if (folder.isEmpty())
            folder = TempFolder(QStringLiteral("vazia"));
        Form().advProgressBarBrowse->SetPosition(0);
        Open(folder);
        QCOMPARE(Form().lblArquivos->text(), QString::number(files));
        QCOMPARE(Form().lblqtd->text(), QStringLiteral("0"));
        QCOMPARE(Form().lblWD->text(), QStringLiteral("Parado"));
        QCOMPARE(Form().thumblst1->Thumbnails.Count(), 0);
        QCOMPARE(Form().advProgressBarBrowse->Min(), 0);
        QCOMPARE(Form().advProgressBarBrowse->Max(), progressMax);
        for (const TPumpRecord &r : FPumps)
            QCOMPARE(r.progress, 0);
        QCOMPARE(FPumps.size(), files);
    }

    // Priority 1 only records the files; -1 adds nothing yet counts images.
    void priorities()
    {
        const QString folder = Fixture(QStringLiteral("folder-12"));
        Form().rgPrioridade->SetItemIndex(1);
        const qint64 decodes = Picture::DecodeCount();
        Open(folder);
        TThumbnailList &list = *Form().thumblst1;
        QCOMPARE(list.Thumbnails.Count(), 12);
        QCOMPARE(list.Thumbnails[0]->Filename, folder + QStringLiteral("/abacaxi.jpg"));
        QCOMPARE(list.Thumbnails[11]->Caption, QStringLiteral("Uva.jpg"));
        for (int i = 0; i < 12; ++i) {
            QVERIFY(list.CurrentPicture(i).isNull());
            QCOMPARE(list.Thumbnails[i]->Source, tsFile);
        }
        QCOMPARE(Picture::DecodeCount(), decodes); // nothing painted yet
        QCOMPARE(Form().lblqtd->text(), QStringLiteral("12"));

        Form().rgPrioridade->SetItemIndex(-1);
        Form().btnLoadClick(Form().btnLoad);
        QCOMPARE(list.Thumbnails.Count(), 0);
        QCOMPARE(Form().lblqtd->text(), QStringLiteral("12"));
        QCOMPARE(Form().lblWD->text(), QStringLiteral("Parado"));
        QCOMPARE(Picture::DecodeCount(), decodes);
    }

    // Priority 1 thumbnails keep their files: with auto-load off another
    // folder changes nothing, and painting later loads the first folder's.
    void lazyThumbnailsKeepTheirFiles()
    {
        const QString first = Fixture(QStringLiteral("folder-12"));
        Form().rgPrioridade->SetItemIndex(1);
        Open(first);
        Form().chkLoadOnNavigate->setChecked(false);
        Open(Fixture(QStringLiteral("folder-mixed")));
        QCOMPARE(Form().lblArquivos->text(), QStringLiteral("5"));
        QCOMPARE(Form().lblPastaAtual->text(), first);

        TThumbnailList &list = *Form().thumblst1;
        Form().show();
        QTRY_VERIFY(!list.CurrentPicture(1).isNull());
        QCOMPARE(list.Thumbnails[1]->Caption, QStringLiteral("Banana.png"));
        QCOMPARE(list.CurrentPicture(1).size(), Picture::FitSize(QSize(240, 320), QSize(250, 250)));
        QCOMPARE(list.Thumbnails[1]->Filename, first + QStringLiteral("/Banana.png"));
    }

    void stopAndPause_data()
    {
        // Pump numbers on folder-12 (all pictures): 2k is the start of entry
        // k, 2k+1 its end.
        QTest::addColumn<TPresses>("presses");
        QTest::addColumn<int>("thumbnails");
        QTest::addColumn<QString>("qtd");
        QTest::addColumn<bool>("pausedOnce");
        QTest::newRow("stop handles the entry in hand") << TPresses{{4, "stop"}} << 3 << "3" << false;
        QTest::newRow("stop after an entry") << TPresses{{5, "stop"}} << 3 << "3" << false;
        QTest::newRow("pause then play") << TPresses{{4, "pause"}, {6, "play"}} << 12 << "12" << true;
        QTest::newRow("pause then stop") << TPresses{{4, "pause"}, {6, "stop"}} << 3 << "3" << true;
        QTest::newRow("stop then play before the next step") << TPresses{{4, "stop"}, {5, "play"}} << 12 << "12" << false;
        QTest::newRow("stop on the last entry") << TPresses{{23, "stop"}} << 12 << "12" << false;
        QTest::newRow("pause on the last entry") << TPresses{{22, "pause"}} << 12 << "12" << false;
    }

    void stopAndPause()
    {
        QFETCH(TPresses, presses);
        QFETCH(int, thumbnails);
        QFETCH(QString, qtd);
        QFETCH(bool, pausedOnce);
        TfrmPrincipal &form = Form();
        QMap<QString, QString> qtdAfterPress;
        for (const auto &press : presses) {
            const QString button = press.second;
            At(press.first, [&form, &qtdAfterPress, button] {
                if (button == QStringLiteral("stop"))
                    form.imgStopClick(form.imgStop);
                else if (button == QStringLiteral("pause"))
                    form.imgImgPauseClick(form.imgImgPause);
                else
                    form.imgImgPlayClick(form.imgImgPlay);
                // Pause and Stop show the thumbnails so far at once.
                if (button != QStringLiteral("play")) {
                    QCOMPARE(form.thumblst1->UpdateCount(), 0);
                    qtdAfterPress[button] = form.lblqtd->text();
                }
            });
        }
        Open(Fixture(QStringLiteral("folder-12")));

        QCOMPARE(form.thumblst1->Thumbnails.Count(), thumbnails);
        QCOMPARE(form.lblqtd->text(), qtd);
        QCOMPARE(form.lblWD->text(), QStringLiteral("Parado"));
        QCOMPARE(form.WhatDoing(), wdNone);
        QCOMPARE(form.thumblst1->UpdateCount(), 0);
        QCOMPARE(form.advProgressBarBrowse->Position(), 0);
        QVERIFY(form.pnlFolder->isEnabled());
        if (presses.first().first == 4)
            QCOMPARE(qtdAfterPress.value(presses.first().second), QStringLiteral("2"));

        int lastWait = -1;
        for (int i = 0; i < FPumps.size(); ++i) {
            const TPumpRecord &r = FPumps[i];
            if (r.where != TLoaderPump::PauseWait)
                continue;
            lastWait = i;
            QCOMPARE(r.status, QStringLiteral("Pausado"));
            QVERIFY(!r.folderEnabled);
            QCOMPARE(r.updateCount, 0);
            QCOMPARE(r.thumbnails, 3);
        }
        QCOMPARE(lastWait >= 0, pausedOnce);
        if (pausedOnce && thumbnails == 12) {
            // Resumed at the next entry, in update mode again.
            const TPumpRecord &after = FPumps[lastWait + 1];
            QCOMPARE(after.where, TLoaderPump::StepBegin);
            QCOMPARE(after.status, QStringLiteral("Processando"));
            QCOMPARE(after.updateCount, 1);
            QCOMPARE(after.progress, 2);
        }
    }

    // Stop or Pause pressed while nothing loads applies to the next load.
    void buttonsPressedWhileIdle()
    {
        TfrmPrincipal &form = Form();
        form.imgStopClick(form.imgStop);
        QCOMPARE(form.WhatDoing(), wdBreaking);
        Open(Fixture(QStringLiteral("folder-12")));
        QCOMPARE(form.thumblst1->Thumbnails.Count(), 0);
        QCOMPARE(form.lblqtd->text(), QStringLiteral("0"));
        QCOMPARE(form.lblWD->text(), QStringLiteral("Parado"));
        QCOMPARE(form.WhatDoing(), wdNone);
        QVERIFY(FPumps.isEmpty());

        form.imgImgPauseClick(form.imgImgPause);
        At(0, [&form] { form.imgImgPlayClick(form.imgImgPlay); });
        Open(Fixture(QStringLiteral("folder-mixed")));
        QCOMPARE(FPumps.first().where, TLoaderPump::PauseWait);
        QCOMPARE(FPumps.first().status, QStringLiteral("Pausado"));
        QCOMPARE(form.thumblst1->Thumbnails.Count(), 4);
        QCOMPARE(form.WhatDoing(), wdNone);

        form.imgImgPlayClick(form.imgImgPlay);
        form.btnLoadClick(form.btnLoad);
        QCOMPARE(form.thumblst1->Thumbnails.Count(), 4);
        QCOMPARE(form.WhatDoing(), wdNone);
    }

    // A new folder opened during a load takes over: the end shows the new
    // folder only, and the list is out of update mode.
    void anotherFolderTakesOver_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("at a step") << "step";
        QTest::newRow("after an image") << "image";
        QTest::newRow("waiting for a picture") << "decode";
        QTest::newRow("while paused") << "paused";
    }

    void anotherFolderTakesOver()
    {
        QFETCH(QString, when);
        TfrmPrincipal &form = Form();
        const QString mixed = Fixture(QStringLiteral("folder-mixed"));
        const QString twelve = PictureFolder(QStringLiteral("muitas"), 12);
        int nestedLoads = 0;
        auto openMixed = [&] {
            ++nestedLoads;
            Open(mixed);
        };
        if (when == QStringLiteral("step"))
            At(4, openMixed);
        else if (when == QStringLiteral("image"))
            At(5, openMixed);
        else if (when == QStringLiteral("decode"))
            FOnDecodeWait = openMixed;
        else {
            At(4, [&form] { form.imgImgPauseClick(form.imgImgPause); });
            At(6, openMixed);                                          // in the pause wait
            At(7, [&form] { form.imgImgPlayClick(form.imgImgPlay); }); // the new load waits too
        }
        Open(twelve);
        QCOMPARE(nestedLoads, 1);
        QCOMPARE(Captions(*form.thumblst1),
                 QStringList({"b-primeira.jpg", "c-segunda.png", "d-terceira.gif", "e-quarta.bmp"}));
        for (int i = 0; i < 4; ++i)
            QVERIFY(!form.thumblst1->CurrentPicture(i).isNull());
        QCOMPARE(form.lblPastaAtual->text(), mixed);
        QCOMPARE(form.lblqtd->text(), QStringLiteral("4"));
        QCOMPARE(form.lblArquivos->text(), QStringLiteral("5"));
        QCOMPARE(form.lblWD->text(), QStringLiteral("Parado"));
        QCOMPARE(form.WhatDoing(), wdNone);
        QCOMPARE(form.thumblst1->UpdateCount(), 0);
        QCOMPARE(form.advProgressBarBrowse->Position(), 0);
        QCOMPARE(form.advProgressBarBrowse->Max(), 4);
        QVERIFY(form.pnlFolder->isEnabled());
        if (when == QStringLiteral("paused")) {
            // The new load cleared the list and waited at its first step.
            QCOMPARE(FPumps[7].where, TLoaderPump::PauseWait);
            QCOMPARE(FPumps[7].thumbnails, 0);
        }
        // Whatever the first load still had queued was dropped.
        QTRY_COMPARE(TDecodePool::Shared().Queued(), 0);
    }

    // Damaged and disguised files give a thumbnail with its caption and an
    // empty picture; the load goes on.
    void badFilesGiveEmptyPictures()
    {
        const QString folder = Fixture(QStringLiteral("broken"));
        Open(folder);
        TThumbnailList &list = *Form().thumblst1;
        QCOMPARE(list.Thumbnails.Count(), 10);
        QCOMPARE(Form().lblqtd->text(), QStringLiteral("10"));
        QCOMPARE(Form().lblWD->text(), QStringLiteral("Parado"));
        const QStringList mustFail = {"bomba-60000x60000.png", "jpeg-disfarcado.png", "png-disfarcado.jpg",
                                      "texto.jpg", "truncado.png", "truncado.wmf", "vazio.jpg"};
        for (int i = 0; i < list.Thumbnails.Count(); ++i) {
            const TThumbnail &item = *list.Thumbnails[i];
            const QImage picture = list.CurrentPicture(i);
            if (mustFail.contains(item.Caption))
                QVERIFY2(picture.isNull(), qPrintable(item.Caption));
            QVERIFY(picture.width() <= 250 && picture.height() <= 250);
        }
    }

    void vanishingFilesAndFolders()
    {
        const QString folder = PictureFolder(QStringLiteral("some"), 6);
        // The second file goes between the folder read and its step; later
        // the whole folder goes.
        At(0, [folder] { QFile::remove(folder + QStringLiteral("/f0001.jpg")); });
        At(5, [folder] { QDir(folder).removeRecursively(); });
        Open(folder);
        TThumbnailList &list = *Form().thumblst1;
        QCOMPARE(list.Thumbnails.Count(), 6);
        QCOMPARE(Form().lblqtd->text(), QStringLiteral("6"));
        QVERIFY(!list.CurrentPicture(0).isNull());
        QVERIFY(list.CurrentPicture(1).isNull());
        // Whatever was decoded ahead may have made it; the rest are empty and
        // the captions are all there.
        QCOMPARE(list.Thumbnails[5]->Caption, QStringLiteral("f0005.jpg"));
        QCOMPARE(Form().lblWD->text(), QStringLiteral("Parado"));
    }

    // Thumbnails are decoded small and upright.
    void picturesAreSmallAndUpright()
    {
        const QString folder = TempFolder(QStringLiteral("fotos"));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("formats/jpeg-exif-orientation-6.jpg")),
                            folder + QStringLiteral("/a.jpg")));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("formats/jpeg-baseline.jpg")), folder + QStringLiteral("/b.jpg")));
        Open(folder);
        TThumbnailList &list = *Form().thumblst1;
        QCOMPARE(list.Thumbnails.Count(), 2);
        QCOMPARE(list.CurrentPicture(0).size(), QSize(188, 250));
        QCOMPARE(list.CurrentPicture(1).size(), QSize(250, 188));
    }

    // Metafiles come out as thumbnails too, drawn at thumbnail size, with
    // their text and transparency.
    void metafilesGiveThumbnails()
    {
        const QString folder = TempFolder(QStringLiteral("desenhos"));
        for (const char *name : {"wmf-libreoffice-desenho.wmf", "wmf-inkscape-limao.wmf",
                                 "wmf-libreoffice-xilofone.wmf"})
            QVERIFY(QFile::copy(Fixture(QStringLiteral("formats/") + QLatin1String(name)),
                                folder + QLatin1Char('/') + QLatin1String(name)));
        Open(folder);
        TThumbnailList &list = *Form().thumblst1;
        QCOMPARE(list.Thumbnails.Count(), 3);
        // In name order: the Inkscape lemon, then the LibreOffice files.
        const QImage lemon = list.CurrentPicture(0);
        const QImage drawing = list.CurrentPicture(1);
        QCOMPARE(drawing.size(), QSize(250, 183));
        QCOMPARE(lemon.size(), QSize(224, 250));
        QCOMPARE(list.CurrentPicture(2).size(), QSize(250, 210));
        QCOMPARE(qAlpha(lemon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(lemon.pixel(112, 125)), 255);
        // The two lines of text at the drawing's foot have dark ink.
        int ink = 0;
        for (int y = 95; y < 135; ++y)
            for (int x = 0; x < 120; ++x)
                ink += qAlpha(drawing.pixel(x, y)) == 255 && qGray(drawing.pixel(x, y)) < 100;
        QVERIFY2(ink > 50, qPrintable(QString::number(ink)));
    }

    // The slider re-lays the list at once, also during a load.
    void sliderDuringALoad()
    {
        TfrmPrincipal &form = Form();
        int sizeSeen = 0;
        At(3, [&form, &sizeSeen] {
            form.cxTrackBar1->SetPosition(175);
            sizeSeen = form.thumblst1->ThumbnailSize();
        });
        Open(Fixture(QStringLiteral("folder-12")));
        QCOMPARE(sizeSeen, 175);
        QCOMPARE(form.thumblst1->Thumbnails.Count(), 12);
    }

    // Loading the same big folder again and again holds the memory of one
    // load, not three.
    void repeatedLoadsGiveMemoryBack()
    {
        const QString folder = PictureFolder(QStringLiteral("soak"), 2000, QSize(100, 75));
        QVector<qint64> after;
        for (int round = 0; round < 3; ++round) {
            if (round == 0)
                Open(folder);
            else
                Form().btnLoadClick(Form().btnLoad);
            QCOMPARE(Form().thumblst1->Thumbnails.Count(), 2000);
            QVERIFY(!Form().thumblst1->CurrentPicture(1999).isNull());
            after << ResidentBytes();
        }
        // 2,000 pictures of 100 x 75 hold about 60 MB; a list that kept the
        // old items would grow by that much every round.
        const qint64 slack = 24 * 1024 * 1024;
        QVERIFY2(after[1] < after[0] + slack && after[2] < after[0] + slack,
                 qPrintable(QStringLiteral("resident after each load: %1, %2, %3 MB")
                                .arg(after[0] >> 20)
                                .arg(after[1] >> 20)
                                .arg(after[2] >> 20)));
    }

    // Asking ahead for a load: a window of requests, the one waited for
    // first, and a cancel that drops the queue at once yet lets the loader ask
    // again.
    void providerLoadRequestsAndCancel()
    {
        Picture::RegisterDecoder(QStringLiteral("gate"), GateDecode);
        TDecodePool pool(1);
        TGateClosed closed;
        TThumbnailProvider provider(pool);
        provider.Clear(QSize(250, 250));
        for (int i = 0; i < 20; ++i)
            provider.Place(i, GateFile(i));

        for (int i = 0; i < 5; ++i)
            provider.RequestForLoad(i, i == 0);
        QTRY_COMPARE(Gate().Seen(), QStringList{"00"});
        QCOMPARE(pool.Queued(), 4);

        provider.CancelLoad(); // pause: the four queued go, the running one stays
        QCOMPARE(pool.Queued(), 0);
        QCOMPARE(provider.State(0), TThumbnailProvider::psAsked);
        QCOMPARE(provider.State(1), TThumbnailProvider::psNone);
        provider.RequestForLoad(0, true); // already out: nothing new
        QCOMPARE(pool.Queued(), 0);

        Gate().SetOpen(true);
        QTRY_VERIFY(provider.Done(0));
        QCOMPARE(provider.Held(0).size(), QSize(250, 188));

        // Placing another file at an index starts that item again.
        provider.Place(0, GateFile(7));
        QCOMPARE(provider.State(0), TThumbnailProvider::psNone);
        QVERIFY(provider.Held(0).isNull());
        QCOMPARE(provider.HeldBytes(), 0);
    }

    // Pixels beyond the budget are dropped farthest from the screen first;
    // the cells on screen keep theirs, and a dropped cell asks again when it
    // is painted.
    void providerKeepsItsBudget()
    {
        const QString folder = PictureFolder(QStringLiteral("budget"), 40, QSize(100, 75));
        TDecodePool pool(2);
        const qint64 one = 100 * 75 * 4;
        TThumbnailProvider provider(pool, 10 * one); // ten pictures
        provider.Clear(QSize(250, 250));
        for (int i = 0; i < 40; ++i)
            provider.Place(i, folder + QStringLiteral("/f%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        provider.Viewing(0, 3);
        for (int i = 0; i < 40; ++i)
            provider.RequestForLoad(i, false);
        QTRY_VERIFY(provider.Done(39));
        for (int i = 0; i < 40; ++i)
            QTRY_VERIFY(provider.Done(i));
        QVERIFY(provider.HeldBytes() <= provider.Budget());
        QVERIFY(provider.PeakBytes() <= provider.Budget());
        for (int i = 0; i < 4; ++i)
            QVERIFY(!provider.Held(i).isNull()); // on screen
        QCOMPARE(provider.State(39), TThumbnailProvider::psDropped);

        // Scrolled to the end: the old screen's pixels go first, the new
        // screen asks again and gets its pictures.
        provider.Viewing(36, 39);
        QCOMPARE(provider.Direction(), 1);
        for (int i = 36; i < 40; ++i)
            provider.Wanted(i);
        for (int i = 36; i < 40; ++i)
            QTRY_VERIFY(!provider.Held(i).isNull());
        QVERIFY(provider.HeldBytes() <= provider.Budget());
    }

    // The grid asks the provider for what it paints; scrolled from top to
    // bottom a page at a time over 2,000 pictures (about 370 MB of pixels in
    // all), every page gets its pictures and what is held stays in budget.
    void gridScrolledEndToEndKeepsItsBudget()
    {
        const QString folder = PictureFolder(QStringLiteral("many"), 2000, QSize(300, 225));
        TThumbnailList list;
        list.resize(800, 600);
        TThumbnailProvider provider(TDecodePool::Shared());
        provider.Attach(&list);
        provider.Clear(list.PictureBound());
        list.BeginUpdate();
        for (int i = 0; i < 2000; ++i) {
            TThumbnail *item = list.Thumbnails.Add();
            item->Source = tsFile;
            item->Filename = folder + QStringLiteral("/f%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            provider.Place(i, item->Filename);
        }
        list.EndUpdate();
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QScrollBar *bar = list.verticalScrollBar();
        int pages = 0;
        for (;;) {
            const auto [first, last] = list.VisibleRange();
            for (int i = first; i <= last; ++i)
                QTRY_VERIFY2(!list.CurrentPicture(i).isNull(), qPrintable(QString::number(i)));
            QVERIFY(provider.HeldBytes() <= provider.Budget());
            QVERIFY(list.ScaledBytes() <= 32LL * 1024 * 1024);
            if (bar->value() == bar->maximum())
                break;
            bar->setValue(bar->value() + bar->pageStep());
            ++pages;
        }
        QVERIFY(pages > 30);
        QCOMPARE(provider.Direction(), 1);
        QVERIFY2(provider.PeakBytes() <= provider.Budget(), qPrintable(QString::number(provider.PeakBytes())));
        // The budget was needed: the pictures did not all fit.
        QCOMPARE(provider.State(0), TThumbnailProvider::psDropped);
    }

    // With the desktop's thumbnail cache, a folder loaded before opens none of
    // its pictures; a picture changed since is decoded again.
    void cachedFolderOpensNoPicture()
    {
        const QString folder = PictureFolder(QStringLiteral("cached"), 6);
        auto cache = std::make_shared<TThumbnailCache>(FDir->path() + QStringLiteral("/thumbs"), QStringLiteral("t-1"));
        TThumbnailCache::SetShared(cache);
        const auto off = qScopeGuard([] { TThumbnailCache::SetShared(nullptr); });

        qint64 decodes = Picture::DecodeCount();
        Open(folder);
        QCOMPARE(Picture::DecodeCount() - decodes, 6);
        cache->Flush();

        decodes = Picture::DecodeCount();
        Form().btnLoadClick(Form().btnLoad);
        TThumbnailList &list = *Form().thumblst1;
        QCOMPARE(list.Thumbnails.Count(), 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(list.CurrentPicture(i).size(), QSize(64, 48));
        QCOMPARE(Picture::DecodeCount(), decodes);

        const QString changed = folder + QStringLiteral("/f0002.jpg");
        const QDateTime later = QFileInfo(changed).lastModified().addSecs(120);
        QFile file(changed);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(later, QFileDevice::FileModificationTime));
        file.close();
        Form().btnLoadClick(Form().btnLoad);
        QCOMPARE(Picture::DecodeCount(), decodes + 1);
    }

    // "Fechar" during a load ends the process from inside it, settings
    // written; a program told to end while a load waits paused is not kept
    // alive by that load.
    void endingDuringALoad_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("output");
        QTest::newRow("Fechar") << "fechar" << 1 << QStringList{"closing at entry 5"};
        QTest::newRow("ended while paused") << "terminate" << 0 << QStringList{"ending while paused", "load returned"};
    }

    void endingDuringALoad()
    {
        QFETCH(QString, scenario);
        QFETCH(int, exitCode);
        QFETCH(QStringList, output);
        const QString folder = PictureFolder(QStringLiteral("grande"), 40);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEVIR_LOADER_SCENARIO"), scenario);
        env.insert(QStringLiteral("VEVIR_LOADER_FOLDER"), folder);
        env.insert(QStringLiteral("VEVIR_LOADER_DIR"), FDir->path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts), output);
        QCOMPARE(child.exitCode(), exitCode);
        if (scenario == QStringLiteral("fechar"))
            QVERIFY(ReadAll(FDir->filePath(QStringLiteral("RizavOdorIZU.ini"))).contains("Prioridade=0"));
    }
};

// The child of endingDuringALoad: loads the folder and, in the middle of it,
// chooses "Fechar" from the icon menu, or pauses and has the program end.
static int RunEndingScenario(const QString &scenario, const QString &folder, const QString &dir)
{
    Application->SetExeName(dir + QStringLiteral("/VevirUrod"));
    TJvTrayIcon::OverrideAvailable(true);
    SetPicturesFolder(dir + QStringLiteral("/config-child"), dir + QStringLiteral("/Imagens"));
    Application->CreateForm(frmPrincipal);
    int steps = 0;
    frmPrincipal->Loader().Pump = [&steps, scenario](TLoaderPump where) {
        if (where == TLoaderPump::StepBegin && ++steps == 6) {
            if (scenario == QStringLiteral("fechar")) {
                std::printf("closing at entry 5\n");
                std::fflush(stdout);
                frmPrincipal->Fechar1->trigger();
                std::printf("still running\n");
            } else {
                frmPrincipal->imgImgPauseClick(frmPrincipal->imgImgPause);
            }
        }
        if (where == TLoaderPump::PauseWait) {
            std::printf("ending while paused\n");
            QTimer::singleShot(0, [] { Application->Terminate(); });
        }
        TThumbnailLoader::DefaultPump(where);
    };
    frmPrincipal->DirectoryListBox1->SetDirectory(folder);
    std::printf("load returned\n");
    std::fflush(stdout);
    return Application->Run();
}

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    app.Initialize();
    const QString scenario = qEnvironmentVariable("VEVIR_LOADER_SCENARIO");
    if (!scenario.isEmpty())
        return RunEndingScenario(scenario, qEnvironmentVariable("VEVIR_LOADER_FOLDER"),
                                 qEnvironmentVariable("VEVIR_LOADER_DIR"));
    TestLoader test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loader.moc"
