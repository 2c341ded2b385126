// The thumbnail loader's state table against a fake window: what it shows at
// each step for Play, Pause and Stop pressed before and during a load, a new
// load taking over from inside a pump, and the three priorities. No main
// window, settings folder or notification area.
#include "TestSupport.h"

#include "browser/ThumbnailLoader.h"
#include "browser/ThumbnailProvider.h"
#include "platform/controls/ThumbnailList.h"

#include <QImage>
#include <QTemporaryDir>

#include <map>

namespace {

// Fake view that records every call the loader makes to it, in order, and serves a fixed folder,
// entry list and priority; the test then compares the recordings with each row of the table.
class TFakeView : public TThumbnailView
{
public:
    // A "load" action in a script changes this to "/outra", and the final check that Loaded equals
    // Folder then confirms the newer load was the one shown.
    QString Folder = QStringLiteral("/fotos");
    QStringList Entries;
    // Returned as Priority(); the rows use 1, 0 and -1, and only with 1 does each thumbnail keep
    // its file name.
    int ItemIndex = 1;
    TThumbnailList Thumbnails;

    QString Loaded;
    QStringList Statuses; // in order, repeats folded
    // One element per ShowCount call, so a stopped load that reports twice gives {1, 1}, not a
    // single value.
    QList<int> Counts;
    // 99 is a value no row expects, so the later checks of Min 0 and Max Entries.size()-1 show
    // that SetProgressRange was really called; for an empty folder Max must become -1.
    int Min = 99, Max = 99, Progress = 0;
    // One element per call; the pause rows expect false when the pause starts and true when it
    // ends, whether by play or stop.
    QList<bool> PanelEnabled;

    QString CurrentFolder() const override { return Folder; }
    QStringList FolderEntries() const override { return Entries; }
    int Priority() const override { return ItemIndex; }
    TThumbnailList &List() override { return Thumbnails; }
    void ShowLoadedFolder(const QString &folder) override { Loaded = folder; }
    void ShowWhatDoing(const QString &text) override
    {
        // Only a change of text is stored, so the loader can repeat "Processando" on every image
        // and the list still reads {"Processando", "Parado"}.
        if (Statuses.isEmpty() || Statuses.last() != text)
            Statuses << text;
    }
    void ShowCount(int count) override { Counts << count; }
    void SetProgressRange(int min, int max) override
    {
        Min = min;
        Max = max;
    }
    void SetProgress(int position) override { Progress = position; }
    void SetFolderPanelEnabled(bool enabled) override { PanelEnabled << enabled; }

    // Captions in list order; over kMixed this is a.jpg, b.png, c.gif, because nota.txt gives no
    // thumbnail.
    QStringList Captions() const
    {
        QStringList captions;
        for (int i = 0; i < Thumbnails.Thumbnails.Count(); ++i)
            captions << Thumbnails.Thumbnails[i]->Caption;
        return captions;
    }
};

// Actions at pump numbers (StepBegin, ImageDone and PauseWait counted from 0).
using TScript = QList<std::pair<int, QString>>;

// A non-picture sits between pictures so a script can act on both a one-pump entry and a two-pump
// entry.
const QStringList kMixed{"a.jpg", "nota.txt", "b.png", "c.gif"};
// Pumps over kMixed: 0 a begins, 1 a done, 2 nota begins, 3 b begins, 4 b
// done, 5 c begins, 6 c done.

} // namespace

// Needed so TScript can be a column of the data table and be read back with QFETCH.
Q_DECLARE_METATYPE(TScript)

class TestThumbnailLoader : public QObject
{
    Q_OBJECT

private slots:
    void stateTable_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("priority");
        QTest::addColumn<QString>("before"); // a button pressed while idle, or "not ready"
        QTest::addColumn<TScript>("script");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QList<bool>>("panel");

        // Captions of a load over kMixed that runs to its end.
        const QStringList all{"a.jpg", "b.png", "c.gif"};
        // Statuses of a load that is never paused or taken over.
        const QStringList run{"Processando", "Parado"};
        QTest::newRow("undisturbed") << kMixed << 1 << "" << TScript{} << all << QList<int>{3} << run << QList<bool>{};
        // WhatDoing stays wdStoped, so Load must do nothing: no pump, no count, no status.
        QTest::newRow("window not ready") << kMixed << 1 << "not ready" << TScript{} << QStringList{} << QList<int>{}
                                          << QStringList{} << QList<bool>{};
        // Pump 2 is the step for nota.txt, after a.jpg is done, so only a.jpg is listed and the
        // count is reported once when loading and once when stopped.
        QTest::newRow("stop at a step") << kMixed << 1 << "" << TScript{{2, "stop"}} << QStringList{"a.jpg"}
                                        << QList<int>{1, 1} << run << QList<bool>{};
        QTest::newRow("stop after an image") << kMixed << 1 << "" << TScript{{1, "stop"}} << QStringList{"a.jpg"}
                                             << QList<int>{1, 1} << run << QList<bool>{};
        // Both actions run at pump 1 in script order, so the play cancels the stop before pump 2
        // and the load finishes: counts {1, 3}.
        QTest::newRow("stop, then play before the next step")
            << kMixed << 1 << "" << TScript{{1, "stop"}, {1, "play"}} << all << QList<int>{1, 3} << run << QList<bool>{};
        // Pump 6 follows the last image, so the stop finds all three pictures already in and
        // reports 3 again.
        QTest::newRow("stop on the last image") << kMixed << 1 << "" << TScript{{6, "stop"}} << all << QList<int>{3, 3}
                                                << run << QList<bool>{};
        // After the pause at pump 1, the next pump is a PauseWait, which is pump 2, where the play
        // resumes the load.
        QTest::newRow("pause, then play") << kMixed << 1 << "" << TScript{{1, "pause"}, {2, "play"}} << all
                                          << QList<int>{1, 3}
                                          << QStringList{"Processando", "Pausado", "Processando", "Parado"}
                                          << QList<bool>{false, true};
        QTest::newRow("pause, then stop") << kMixed << 1 << "" << TScript{{1, "pause"}, {2, "stop"}}
                                          << QStringList{"a.jpg"} << QList<int>{1, 1, 1}
                                          << QStringList{"Processando", "Pausado", "Parado"} << QList<bool>{false, true};
        // A stop while idle makes the next Load end at once with "Parado" and counts {0, 0}.
        QTest::newRow("stop while idle") << kMixed << 1 << "stop" << TScript{} << QStringList{} << QList<int>{0, 0}
                                         << QStringList{"Parado"} << QList<bool>{};
        // The load begins already paused, so its very first pump, pump 0, is a PauseWait, and the
        // play there starts the work.
        QTest::newRow("pause while idle, then play")
            << kMixed << 1 << "pause" << TScript{{0, "play"}} << all << QList<int>{0, 3}
            << QStringList{"Pausado", "Processando", "Parado"} << QList<bool>{false, true};
        QTest::newRow("play while idle") << kMixed << 1 << "play" << TScript{} << all << QList<int>{3} << run
                                         << QList<bool>{};
        // The older load stops where it was taken over and touches nothing after.
        QTest::newRow("taken over at a step")
            << kMixed << 1 << "" << TScript{{3, "load"}} << QStringList{"x.bmp", "y.wmf"} << QList<int>{2}
            << QStringList{"Processando", "Parando", "Processando", "Parado"} << QList<bool>{};
        // Pump 4 follows b.png; the older load shows "Parando" and the only count is the newer
        // load's 2.
        QTest::newRow("taken over after an image")
            << kMixed << 1 << "" << TScript{{4, "load"}} << QStringList{"x.bmp", "y.wmf"} << QList<int>{2}
            << QStringList{"Processando", "Parando", "Processando", "Parado"} << QList<bool>{};
        // The take-over at pump 2 happens in a PauseWait; the new load also starts paused (the
        // panel is disabled a second time) until the play at pump 3.
        QTest::newRow("taken over while paused, the new load waits too")
            << kMixed << 1 << "" << TScript{{1, "pause"}, {2, "load"}, {3, "play"}} << QStringList{"x.bmp", "y.wmf"}
            << QList<int>{1, 2} << QStringList{"Processando", "Pausado", "Processando", "Parado"}
            << QList<bool>{false, false, true, true};
        // With priority -1 no thumbnails are made, yet the three pictures are still counted.
        QTest::newRow("no priority chosen") << kMixed << -1 << "" << TScript{} << QStringList{} << QList<int>{3} << run
                                            << QList<bool>{};
        // With nothing to do, only "Parado" is shown, never "Processando".
        QTest::newRow("empty folder") << QStringList{} << 1 << "" << TScript{} << QStringList{} << QList<int>{0}
                                      << QStringList{"Parado"} << QList<bool>{};
        // These names give no thumbnails and a count of 0, but the load still runs, as the
        // statuses show.
        QTest::newRow("no pictures") << QStringList{"leia.txt", "x.jpe", "y.tif"} << 1 << "" << TScript{}
                                     << QStringList{} << QList<int>{0} << run << QList<bool>{};
        // Decoded during the load: files that are not there give empty pictures.
        QTest::newRow("decoded at once, files gone") << QStringList{"A.JPG", "b.wmf"} << 0 << "" << TScript{}
                                                     << QStringList{"A.JPG", "b.wmf"} << QList<int>{2} << run
                                                     << QList<bool>{};
    }

    void stateTable()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, priority);
        QFETCH(QString, before);
        QFETCH(TScript, script);
        QFETCH(QStringList, captions);
        QFETCH(QList<int>, counts);
        QFETCH(QStringList, statuses);
        QFETCH(QList<bool>, panel);

        TFakeView view;
        view.Entries = entries;
        view.ItemIndex = priority;
        // A new loader starts in wdStoped, which the test treats as a window not yet ready.
        TThumbnailLoader loader(view);
        QCOMPARE(loader.WhatDoing(), wdStoped);
        // wdNone marks the loader ready; the "not ready" row skips this so Load must refuse.
        if (before != u"not ready")
            loader.SetWhatDoing(wdNone);
        if (before == u"stop")
            loader.Stop();
        else if (before == u"pause")
            loader.Pause();
        else if (before == u"play")
            loader.Play();

        // A multimap keeps actions that share a pump number in script order, so {1, "stop"}, {1,
        // "play"} stops and then plays.
        std::multimap<int, QString> actions(script.begin(), script.end());
        int pumps = 0;
        // DecodeWait is passed on to DefaultPump and not counted, so the numbers in a script match
        // the pump list written under kMixed.
        loader.Pump = [&](TLoaderPump where) {
            if (where == TLoaderPump::DecodeWait) {
                TThumbnailLoader::DefaultPump(where);
                return;
            }
            const int at = pumps++;
            const auto [first, last] = actions.equal_range(at);
            for (auto it = first; it != last; ++it) {
                if (it->second == u"stop")
                    loader.Stop();
                else if (it->second == u"pause")
                    loader.Pause();
                else if (it->second == u"play")
                    loader.Play();
                else {
                    // A new load started from inside a pump of the older one; Depth 1 confirms the
                    // call is nested in exactly one running load.
                    view.Folder = QStringLiteral("/outra");
                    view.Entries = QStringList{"x.bmp", "y.wmf"};
                    QCOMPARE(loader.Depth(), 1);
                    loader.Load();
                }
            }
            // A pause that nothing in the script ends would wait for ever.
            if (where == TLoaderPump::PauseWait && pumps > 100) {
                // Stopping first lets the loader leave its pause wait, so Load returns and the
                // failure is reported instead of the test hanging.
                loader.Stop();
                QFAIL("the pause never ended");
            }
        };

        // The whole load, including any nested take-over, runs inside this call through the pump.
        loader.Load();
        QCOMPARE(view.Captions(), captions);
        QCOMPARE(view.Counts, counts);
        QCOMPARE(view.Statuses, statuses);
        QCOMPARE(view.PanelEnabled, panel);
        // Depth returns to 0 even after a nested load took over.
        QCOMPARE(loader.Depth(), 0);
        if (before == u"not ready") {
            QCOMPARE(loader.WhatDoing(), wdStoped);
            QVERIFY(view.Loaded.isEmpty());
            QCOMPARE(pumps, 0);
            return;
        }
        // Every finished, stopped or taken-over load leaves the loader idle again.
        QCOMPARE(loader.WhatDoing(), wdNone);
        // The list's update count returns to 0 even when a load was stopped or taken over midway.
        QCOMPARE(view.Thumbnails.UpdateCount(), 0);
        QCOMPARE(view.Progress, 0);
        QCOMPARE(view.Loaded, view.Folder);
        QCOMPARE(view.Min, 0);
        // Entries here are those of the load that won: 3 for kMixed, 1 after a take-over, -1 for
        // an empty folder.
        QCOMPARE(view.Max, int(view.Entries.size()) - 1);
        // No row decodes a picture that exists, so every thumbnail comes from a file and its
        // picture stays empty.
        for (int i = 0; i < view.Thumbnails.Thumbnails.Count(); ++i) {
            const TThumbnail *item = view.Thumbnails.Thumbnails[i];
            QCOMPARE(item->Source, tsFile);
            QVERIFY(item->Picture.Empty());
            // Priority 1 records the file in the loaded folder for later.
            QCOMPARE(item->Filename, priority == 1 ? view.Folder + u'/' + item->Caption : QString());
        }
    }

    // The progress follows the image entries; entries that are no pictures
    // get one pump, pictures two.
    void progressAndPumps()
    {
        // Trace: a.jpg is entry 0, so ImageDone shows 0; nota.txt only begins; b.png shows 2 and
        // c.gif 3, so progress moves to the index of each finished picture.
        TFakeView view;
        view.Entries = kMixed;
        TThumbnailLoader loader(view);
        loader.SetWhatDoing(wdNone);
        QList<std::pair<TLoaderPump, int>> seen;
        // The trace holds every pump kind; with the default priority 1 no DecodeWait appears.
        loader.Pump = [&](TLoaderPump where) { seen.append({where, view.Progress}); };
        loader.Load();
        using P = TLoaderPump;
        const QList<std::pair<TLoaderPump, int>> expected{
            {P::StepBegin, 0}, {P::ImageDone, 0}, {P::StepBegin, 0}, {P::StepBegin, 0},
            {P::ImageDone, 2}, {P::StepBegin, 2}, {P::ImageDone, 3}};
        QCOMPARE(seen, expected);
    }

    // A folder larger than the provider's budget, loaded with priority 0 and
    // nothing on screen: each picture arriving past the budget is dropped at
    // once, which counts as done; the load goes on to the end (it once asked
    // for the dropped picture again for ever) and keeps the first pictures.
    void loadLargerThanTheBudgetEnds()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QImage photo(100, 75, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QStringList names;
        for (int i = 0; i < 30; ++i) {
            // Zero-padded names such as f07 so that sorting by name keeps the order 0 to 29.
            names << QStringLiteral("f%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(photo.save(dir.filePath(names.last())));
        }
        TFakeView view;
        view.Folder = dir.path();
        view.Entries = names;
        view.ItemIndex = 0;
        // Bytes of one 100 by 75 picture at 4 bytes a pixel: 30000, so the budget of 150000 holds
        // five pictures.
        const qint64 one = 100 * 75 * 4;
        TThumbnailLoader loader(view, 5 * one);
        loader.SetWhatDoing(wdNone);
        int waits = 0;
        loader.Pump = [&](TLoaderPump where) {
            // Only decode waits are counted; the other pumps return at once, since nothing here
            // presses a button.
            if (where != TLoaderPump::DecodeWait)
                return;
            // Far more waits than 30 pictures need: the loader is going
            // round; an empty load takes over and ends it.
            if (++waits == 3000) {
                // An empty folder loaded from inside the pump takes over and ends the older load,
                // so the test stops instead of hanging.
                view.Entries.clear();
                loader.Load();
                return;
            }
            TThumbnailLoader::DefaultPump(where);
        };
        loader.Load();
        // Fewer than 3000 waits means the load ended by itself, not by the take-over.
        QVERIFY2(waits < 3000, "the load never got past the budget");
        QCOMPARE(view.Captions(), names);
        QCOMPARE(view.Counts, QList<int>{30});
        TThumbnailProvider &provider = loader.Provider();
        // The pictures held at any moment never went over the budget.
        QVERIFY(provider.PeakBytes() <= provider.Budget());
        for (int i = 0; i < 30; ++i)
            QVERIFY(provider.Done(i));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(provider.Held(i).size(), QSize(100, 75)); // the first screen's
        // The last picture came past the budget and was dropped, yet it still counts as done
        // above.
        QCOMPARE(provider.State(29), TThumbnailProvider::psDropped);
    }
};

VEVIR_TEST_MAIN(TestThumbnailLoader)
#include "tst_thumbnailloader.moc"
