// The thumbnail grid, offscreen: update mode, layout across sizes, what a
// cell paints, selection, and pictures loaded lazily on a pool of our own.
#include "GateDecoder.h"
#include "TestSupport.h"

#include "platform/picture/DecodePool.h"
#include "platform/controls/ThumbnailList.h"

#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

namespace {

// Offscreen tests of TThumbnailList, which check painted geometry by boxing the pixels of a colour
// class in a viewport grab rather than by exact images. Helpers build solid and checkerboard
// pictures, show the list at a known viewport size, and add items that either carry a picture or
// name a file to load. The tests cover item indexing and single selection, nested
// BeginUpdate/EndUpdate holding back layout, the grid formulas, what a cell paints, picture
// bounds, and lazy decoding through a one-thread TDecodePool. That decoding uses the gate decoder
// registered in initTestCase, and Drain pushes a marker through the queue to know when earlier
// work has finished.
QString Images()
{
    // The path comes from the build's VEVIR_FIXTURES_DIR define; every fixture path below is
    // appended to it.
    return QStringLiteral(VEVIR_FIXTURES_DIR);
}

QImage Solid(int width, int height, QColor colour)
{
    // RGB32, like Grab's output, so pixels compare directly with qRgb values and whole images
    // compare with ==.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// One-pixel checkerboard: any resampling shows.
QImage Checkerboard(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // (x + y) % 2 alternates on both axes, so each pixel differs from all four neighbours; any
    // scaling blends them into colours the board never has.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(200, 30, 30) : qRgb(20, 20, 160));
    return image;
}

// The smallest rectangle holding every pixel of area that matches.
QRect InkBox(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &match)
{
    // A default QRect is null and uniting with it yields the other rectangle, so the box grows
    // from the first match and stays invalid when nothing matches, which tests read with
    // isValid().
    QRect box;
    // Clipped to the image so pixel() is never asked for a point outside it, e.g. a cell partly
    // scrolled off the viewport.
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (match(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Loose channel thresholds so antialiased edges and scaled pixels still count; Green's bar is 100
// so that Qt::darkGreen, with green 128, matches.
bool Red(QRgb p) { return qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80; }
bool Green(QRgb p) { return qGreen(p) > 100 && qRed(p) < 80 && qBlue(p) < 80; }
bool Blue(QRgb p) { return qBlue(p) > 180 && qRed(p) < 80 && qGreen(p) < 80; }
// Used for caption text drawn in black, whose antialiased edges are grey.
bool Dark(QRgb p) { return qGray(p) < 160; }
// Masks off alpha and treats anything but pure white as ink; the tests expect an empty viewport to
// be all white.
bool NotWhite(QRgb p) { return (p & 0xffffff) != 0xffffff; }

QImage Grab(TThumbnailList &list)
{
    // The viewport, not the whole widget, so image coordinates equal CellRect coordinates and the
    // scroll bar is left out.
    return list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QFont ListFont()
{
    // A fixed family and pixel size so caption widths are the same on each run and match the
    // QFontMetrics used in captionsAreCutWithAnEllipsis.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    return font;
}

// Shows the list with a viewport of the given size.
bool ShowList(TThumbnailList &list, QSize viewport, int size)
{
    list.setFont(ListFont());
    // Set before showing, so the first layout already uses this size.
    list.SetThumbnailSize(size);
    // The scroll bar's width is added so the viewport itself gets exactly the requested size.
    list.resize(viewport.width() + TThumbnailList::kScrollBarWidth, viewport.height());
    list.show();
    // Fails when the viewport differs from the request, so a test stops here rather than on layout
    // numbers computed from the wrong width.
    return QTest::qWaitForWindowExposed(&list) && list.viewport()->size() == viewport;
}

// Counts the pool's results as they reach the user-interface thread. Made after
// the list has its pool, so each result reaches the list first.
struct TResults : QObject
{
    explicit TResults(TDecodePool &pool)
    {
        // Counts every result, including failed decodes and Drain's markers, whatever its tag.
        connect(&pool, &TDecodePool::Decoded, this, [this] { ++Count; });
    }
    int Count = 0;
};

// With a one-thread pool: returns once everything queued before has been
// decoded and reported (a marker goes at the back of the queue).
bool Drain(TDecodePool &pool)
{
    // A fresh tag, so only this marker's result can end the wait.
    const quint64 tag = pool.NewTag();
    bool done = false;
    // The connection's context; it dies when Drain returns, which disconnects the lambda that
    // captures locals by reference.
    QObject context;
    // Sticky: results for other tags arriving afterwards cannot reset done.
    QObject::connect(&pool, &TDecodePool::Decoded, &context, [&](quint64 t) { done = done || t == tag; });
    // The path has the registered gate suffix, so the marker goes through the gate decoder and
    // shows up in Gate().Seen(), where later tests count it or strip it off.
    pool.Submit(tag, QStringLiteral("/nenhures/marcador.gate"), QSize(10, 10));
    // Returns false if the marker is not reported within qWaitFor's timeout, so callers can wrap
    // it in QVERIFY.
    return QTest::qWaitFor([&] { return done; });
}

std::set<int> Loaded(const TThumbnailList &list)
{
    // Indices of items whose picture is not empty; a std::set keeps them sorted, so they compare
    // directly with Span.
    std::set<int> loaded;
    for (int i = 0; i < list.Thumbnails.Count(); ++i)
        if (!list.Thumbnails[i]->Picture.Empty())
            loaded.insert(i);
    return loaded;
}

bool Includes(const std::set<int> &all, const std::set<int> &some)
{
    // std::includes needs both ranges sorted, which std::set guarantees.
    return std::includes(all.begin(), all.end(), some.begin(), some.end());
}

std::set<int> Span(int first, int last)
{
    std::set<int> span;
    for (int i = first; i <= last; ++i)
        span.insert(i);
    return span;
}

void AddFiles(TThumbnailList &list, const QStringList &paths)
{
    // Each item gets a file but no picture, so the list has to load it lazily; the caption is the
    // file name without its folder.
    for (const QString &path : paths) {
        TThumbnail *item = list.Thumbnails.Add();
        item->Source = tsFile;
        item->Filename = path;
        item->Caption = QFileInfo(path).fileName();
    }
}

void AddPictures(TThumbnailList &list, int count, QColor colour)
{
    for (int i = 0; i < count; ++i)
        list.Thumbnails.Add()->Picture.Assign(Solid(40, 30, colour));
}

} // namespace

class TestThumbnailList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registered before any test runs, so GateFile paths and Drain's markers decode through
        // GateDecode.
        Picture::RegisterDecoder(QStringLiteral("gate"), GateDecode);
    }

    // ------------------------------------------------------------- items

    void itemsKnowTheirListAndPlace()
    {
        // Not shown: indexing and selection are checked without any layout or painting.
        TThumbnailList list;
        for (int i = 0; i < 3; ++i) {
            TThumbnail *item = list.Thumbnails.Add();
            QCOMPARE(item->Index(), i);
            QCOMPARE(list.Thumbnails[i], item);
        }
        QCOMPARE(list.Thumbnails.Count(), 3);
        // Selecting the last item and then clearing must leave no selected index behind.
        list.Thumbnails[2]->SetSelected(true);
        list.Thumbnails.Clear();
        QCOMPARE(list.Thumbnails.Count(), 0);
        QCOMPARE(list.SelectedIndex(), -1);
        // Numbering starts again from zero after Clear.
        QCOMPARE(list.Thumbnails.Add()->Index(), 0);
    }

    void oneSelectionAtATime()
    {
        TThumbnailList list;
        QVERIFY(ShowList(list, QSize(300, 200), 100));
        AddPictures(list, 4, Qt::red);
        TThumbnails &items = list.Thumbnails;

        items[1]->SetSelected(true);
        QCOMPARE(list.SelectedIndex(), 1);
        QVERIFY(items[1]->Selected());
        // Selecting another item deselects the previous one; at most one item is selected.
        items[3]->SetSelected(true);
        QVERIFY(!items[1]->Selected());
        QVERIFY(items[3]->Selected());
        items[1]->SetSelected(false); // not the selected one: nothing changes
        QCOMPARE(list.SelectedIndex(), 3);
        items[3]->SetSelected(false);
        QCOMPARE(list.SelectedIndex(), -1);
        list.SetSelectedIndex(2);
        QVERIFY(items[2]->Selected());
        // With four items, index 4 is out of range and clears the selection, as does the negative
        // index below.
        list.SetSelectedIndex(4);
        QCOMPARE(list.SelectedIndex(), -1);
        list.SetSelectedIndex(-7);
        QCOMPARE(list.SelectedIndex(), -1);
        for (int i = 0; i < items.Count(); ++i)
            QVERIFY(!items[i]->Selected());
    }

    void mouseSelectsTheItemUnderIt()
    {
        TThumbnailList list;
        // 320 px wide with 100 px cells gives three columns and a blank strip from x 300 to 319.
        QVERIFY(ShowList(list, QSize(320, 200), 100));
        AddPictures(list, 4, Qt::red);
        QSignalSpy clicks(&list, &TThumbnailList::Click);
        QSignalSpy doubleClicks(&list, &TThumbnailList::DblClick);
        QWidget *viewport = list.viewport();
        const QImage unselected = Grab(list);

        QTest::mouseClick(viewport, Qt::LeftButton, {}, list.CellRect(2).center());
        QCOMPARE(list.SelectedIndex(), 2);
        QCOMPARE(clicks.count(), 1);
        // The selection is not drawn.
        QCOMPARE(Grab(list), unselected);

        // A right click neither selects nor emits Click.
        QTest::mouseClick(viewport, Qt::RightButton, {}, list.CellRect(0).center());
        QCOMPARE(list.SelectedIndex(), 2);
        // A cell with no item, then the blank strip right of the last column.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, list.CellRect(5).center());
        QCOMPARE(list.SelectedIndex(), -1);
        // One pixel inside the corner, to check that a cell's edge belongs to that cell.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, list.CellRect(0).topLeft() + QPoint(1, 1));
        QCOMPARE(list.SelectedIndex(), 0);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(310, 10));
        QCOMPARE(list.SelectedIndex(), -1);
        // Of the four left clicks, only the two that hit items (at 216 and 227) emit Click; clicks
        // on empty places clear the selection silently.
        QCOMPARE(clicks.count(), 2);

        QTest::mouseDClick(viewport, Qt::LeftButton, {}, list.CellRect(3).center());
        QCOMPARE(doubleClicks.count(), 1);
        // Only a left double click emits DblClick.
        QTest::mouseDClick(viewport, Qt::RightButton, {}, list.CellRect(3).center());
        QCOMPARE(doubleClicks.count(), 1);
    }

    // ----------------------------------------------------------- update mode

    void updateModeHoldsBackNewItems()
    {
        TThumbnailList list;
        // 300 x 200 with 100 px cells: three columns and two visible rows.
        QVERIFY(ShowList(list, QSize(300, 200), 100));
        QScrollBar *bar = list.verticalScrollBar();
        AddPictures(list, 2, Qt::red);
        QCOMPARE(list.VisibleRange(), std::make_pair(0, 1));

        list.BeginUpdate();
        // Update mode nests; it ends only when the count returns to zero.
        list.BeginUpdate();
        QCOMPARE(list.UpdateCount(), 2);
        AddPictures(list, 10, Qt::blue);
        QCOMPARE(list.Thumbnails.Count(), 12);
        // While held, the list still behaves as if it had two items: the same range, no item at
        // cell 2, no scrolling and nothing blue painted.
        auto checkHeld = [&] {
            QCOMPARE(list.VisibleRange(), std::make_pair(0, 1));
            QCOMPARE(list.ItemAt(list.CellRect(2).center()), -1);
            QCOMPARE(bar->maximum(), 0);
            const QImage image = Grab(list);
            QVERIFY(InkBox(image, list.CellRect(1), Red).isValid());
            QVERIFY(!InkBox(image, image.rect(), Blue).isValid());
        };
        checkHeld();
        list.EndUpdate();
        QCOMPARE(list.UpdateCount(), 1);
        checkHeld();

        list.EndUpdate();
        QCOMPARE(list.UpdateCount(), 0);
        // Twelve items in three columns make four rows; two of them fit, so the range is 0..5 and
        // the maximum is 400 - 200.
        QCOMPARE(list.VisibleRange(), std::make_pair(0, 5));
        QCOMPARE(list.ItemAt(list.CellRect(2).center()), 2);
        QCOMPARE(bar->maximum(), 4 * 100 - 200);
        QVERIFY(InkBox(Grab(list), list.CellRect(2), Blue).isValid());

        // Once more at 0 changes nothing.
        bar->setValue(150);
        // An extra EndUpdate neither drives the count negative nor resets the scroll position.
        list.EndUpdate();
        QCOMPARE(list.UpdateCount(), 0);
        QCOMPARE(bar->value(), 150);
        QCOMPARE(bar->maximum(), 200);
        QCOMPARE(list.VisibleRange(), std::make_pair(3, 11));

        // Outside update mode an item shows at once.
        bar->setValue(0);
        AddPictures(list, 1, Qt::green);
        // Thirteen items need a fifth row, so the maximum grows at once to 500 - 200.
        QCOMPARE(bar->maximum(), 5 * 100 - 200);
        QCOMPARE(list.ItemAt(list.CellRect(12).center()), 12);
        // Item 12 sits alone in the fifth row, visible only at the bottom.
        bar->setValue(bar->maximum());
        QVERIFY(InkBox(Grab(list), list.CellRect(12), Green).isValid());

        // Cleared in update mode: nothing shows until the end.
        list.BeginUpdate();
        list.Thumbnails.Clear();
        // An empty range is reported as first greater than last.
        QCOMPARE(list.VisibleRange().first > list.VisibleRange().second, true);
        AddPictures(list, 3, Qt::red);
        QCOMPARE(list.ItemAt(list.CellRect(0).center()), -1);
        // Not even the items from before the clear are painted while the update is held.
        QVERIFY(!InkBox(Grab(list), list.viewport()->rect(), NotWhite).isValid());
        list.EndUpdate();
        QCOMPARE(list.VisibleRange(), std::make_pair(0, 2));
        QCOMPARE(bar->maximum(), 0);
    }

    // ---------------------------------------------------------------- layout

    void layout_data()
    {
        QTest::addColumn<QSize>("viewport");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("maximum");
        // The expected columns are max(1, width / size) and the maximum is max(0, rows * size -
        // height), e.g. 299 / 100 = 2 columns, so 10 items need 5 rows and 500 - 200.
        QTest::newRow("three columns") << QSize(300, 200) << 100 << 10 << 3 << 4 * 100 - 200;
        QTest::newRow("a pixel short of three") << QSize(299, 200) << 100 << 10 << 2 << 5 * 100 - 200;
        QTest::newRow("narrower than a cell") << QSize(80, 200) << 100 << 4 << 1 << 4 * 100 - 200;
        QTest::newRow("largest cells") << QSize(520, 300) << 250 << 3 << 2 << 2 * 250 - 300;
        QTest::newRow("all in one row") << QSize(600, 200) << 100 << 6 << 6 << 0;
        // 300 / 30 = 10 columns, so 5000 items need 500 rows of 30 px.
        QTest::newRow("small cells, many items") << QSize(300, 200) << 30 << 5000 << 10 << 500 * 30 - 200;
        // With no items the column count still follows the width and nothing scrolls.
        QTest::newRow("empty") << QSize(300, 200) << 100 << 0 << 3 << 0;
    }

    void layout()
    {
        QFETCH(QSize, viewport);
        QFETCH(int, size);
        QFETCH(int, count);
        QFETCH(int, columns);
        QFETCH(int, maximum);
        TThumbnailList list;
        QVERIFY(ShowList(list, viewport, size));
        // Items are added in update mode, so the grid is laid out once, at EndUpdate.
        list.BeginUpdate();
        for (int i = 0; i < count; ++i)
            list.Thumbnails.Add();
        list.EndUpdate();
        QScrollBar *bar = list.verticalScrollBar();
        QCOMPARE(list.Columns(), columns);
        QCOMPARE(bar->maximum(), maximum);
        QCOMPARE(bar->pageStep(), viewport.height());
        // A scroll step must move and must not skip more than a row.
        QVERIFY(bar->singleStep() > 0 && bar->singleStep() <= size);

        // Top, bottom and a middle value shifted by 7 so that it is not row-aligned; qMin keeps it
        // in range when the maximum is 0.
        for (int value : {0, qMin(maximum / 2 + 7, maximum), maximum}) {
            bar->setValue(value);
            const auto [first, last] = list.VisibleRange();
            if (count == 0) {
                QVERIFY(first > last);
                QCOMPARE(list.ItemAt(QPoint(1, 1)), -1);
                continue;
            }
            // First is the first row touched times the columns; e.g. three columns at 107 gives
            // 107 / 100 * 3 = 3.
            QCOMPARE(first, value / size * columns);
            // Last ends the last row touched, capped by the item count; at 107 that is ((107 +
            // 199) / 100 + 1) * 3 - 1 = 11, capped to 9 for ten items.
            QCOMPARE(last, qMin(count - 1, ((value + viewport.height() - 1) / size + 1) * columns - 1));
            for (int i = first; i <= last; ++i) {
                const QRect cell = list.CellRect(i);
                // Cells are laid out row-major from the left edge, shifted up by the scroll value.
                QCOMPARE(cell, QRect(i % columns * size, i / columns * size - value, size, size));
                QVERIFY(cell.intersects(list.viewport()->rect()));
                // The centre of the visible part, so that partly scrolled-off cells are still hit.
                const QPoint inside = (cell & list.viewport()->rect()).center();
                QCOMPARE(list.ItemAt(inside), i);
            }
            // The next cell is off view unless the range was cut short by the item count.
            QVERIFY(!list.CellRect(last + 1).intersects(list.viewport()->rect()) || last + 1 == count);
        }
        // Past the last item and right of the last column.
        bar->setValue(maximum);
        // An empty slot in a partly filled last row maps to no item.
        if (count % columns != 0)
            QCOMPARE(list.ItemAt(list.CellRect(count).center()), -1);
        // So does the blank strip right of the last column.
        if (viewport.width() > columns * size)
            QCOMPARE(list.ItemAt(QPoint(columns * size, viewport.height() - 1)), -1);
    }

    // The slider changes the size while a folder is still loading.
    void sizeChangesInUpdateModeKeepTheTopItem()
    {
        TThumbnailList list;
        QVERIFY(ShowList(list, QSize(300, 200), 100));
        AddPictures(list, 200, Qt::red);
        QScrollBar *bar = list.verticalScrollBar();
        // Row 20 of three columns begins with item 60.
        bar->setValue(20 * 100); // item 60 at the top left
        QCOMPARE(list.VisibleRange().first, 60);

        list.BeginUpdate();
        // Held back: until EndUpdate the layout still counts 200 items.
        AddPictures(list, 100, Qt::blue);
        for (const int size : {150, 60, 250, 33}) {
            list.SetThumbnailSize(size);
            QCOMPARE(list.ThumbnailSize(), size);
            // Sizes 150, 60, 250 and 33 give 2, 5, 1 and 9 columns in 300 px.
            const int columns = qMax(1, 300 / size);
            QCOMPARE(list.Columns(), columns);
            // Only the 200 laid-out items count, e.g. size 150: 100 rows * 150 - 200 = 14800.
            QCOMPARE(bar->maximum(), (200 + columns - 1) / columns * size - 200);
            const auto [first, last] = list.VisibleRange();
            // Whatever the size, the item that was at the top stays within the visible range.
            QVERIFY2(first <= 60 && 60 <= last, qPrintable(QStringLiteral("%1: %2..%3").arg(size).arg(first).arg(last)));
            QCOMPARE(list.CellRect(60).size(), QSize(size, size));
        }
        list.EndUpdate();
        // After EndUpdate all 300 items count: 34 rows of nine at 33 px, minus 200, is 922.
        QCOMPARE(bar->maximum(), (300 + 9 - 1) / 9 * 33 - 200);
        QVERIFY(list.VisibleRange().first <= 60 && 60 <= list.VisibleRange().second);
    }

    // -------------------------------------------------------------- painting

    void picturesFitTheirCellNeverEnlarged()
    {
        TThumbnailList list;
        // 600 px at 100 px per cell gives six columns, one row.
        QVERIFY(ShowList(list, QSize(600, 200), 100));
        QSignalSpy painted(&list, &TThumbnailList::PicturePainted);
        TThumbnails &items = list.Thumbnails;
        items.Add()->Picture.Assign(Solid(40, 20, Qt::red));
        items.Add()->Picture.Assign(Solid(40, 60, Qt::red));
        items.Add()->Picture.Assign(Solid(400, 200, Qt::darkGreen));
        // The picture keeps a single copy fitted to the 250 px bound, 400 x 200 becoming 250 x
        // 125.
        QCOMPARE(items[2]->Picture.Graphic().size(), QSize(250, 125)); // one small copy

        QImage image = Grab(list);
        const QRect small = InkBox(image, list.CellRect(0), Red);
        const QRect tall = InkBox(image, list.CellRect(1), Red);
        const QRect big = InkBox(image, list.CellRect(2), Green);
        QCOMPARE(small.size(), QSize(40, 20));
        QCOMPARE(tall.size(), QSize(40, 60));
        // Centred across the cell, and both in the same box.
        QVERIFY(qAbs(small.center().x() - list.CellRect(0).center().x()) <= 1);
        QVERIFY(qAbs(tall.center().x() - list.CellRect(1).center().x()) <= 1);
        // Equal vertical centres: both pictures are centred in one common picture box, not each in
        // its own height.
        QVERIFY(qAbs(small.center().y() - tall.center().y()) <= 1);
        // The tall picture leaves at least a 2 px margin inside its cell.
        QVERIFY(list.CellRect(1).adjusted(2, 2, -2, -2).contains(tall));
        // Scaled down to the cell's width, proportions kept.
        QVERIFY2(big.width() >= 84 && big.width() <= 100, qPrintable(QString::number(big.width())));
        QVERIFY(qAbs(big.width() - 2 * big.height()) <= 2);
        QVERIFY(list.CellRect(2).contains(big));
        // Each PicturePainted carries the item index as its first argument; all three cells must
        // have reported.
        QTRY_VERIFY(painted.count() >= 3);
        std::set<int> reported;
        for (const QList<QVariant> &args : painted)
            reported.insert(args.at(0).toInt());
        QCOMPARE(reported, Span(0, 2));

        // A new picture replaces the one drawn before.
        items[0]->Picture.Assign(Solid(40, 20, Qt::blue));
        image = Grab(list);
        QCOMPARE(InkBox(image, list.CellRect(0), Blue).size(), QSize(40, 20));
        QVERIFY(!InkBox(image, list.CellRect(0), Red).isValid());

        // Larger cells: the big one grows with them, the small ones do not.
        list.SetThumbnailSize(200);
        image = Grab(list);
        // Cell 2 starts at x 400 and is clipped to the viewport before searching.
        const QRect grown = InkBox(image, list.CellRect(2).intersected(list.viewport()->rect()), Green);
        QVERIFY2(grown.width() >= 184 && grown.width() <= 200, qPrintable(QString::number(grown.width())));
        QVERIFY(qAbs(grown.width() - 2 * grown.height()) <= 2);
        QCOMPARE(InkBox(image, list.CellRect(0), Blue).size(), QSize(40, 20));
    }

    void captionsAreCutWithAnEllipsis()
    {
        TThumbnailList list;
        // Three 100 px cells in one row, with captions and no pictures, so all dark ink is text.
        QVERIFY(ShowList(list, QSize(300, 200), 100));
        const QString shortCaption = QStringLiteral("abc.jpg");
        const QString longCaption = QStringLiteral("Férias de verão na praia com a família inteira.jpg");
        for (const QString &caption : {shortCaption, longCaption, longCaption})
            list.Thumbnails.Add()->Caption = caption;
        const QImage image = Grab(list);
        const QFontMetrics metrics(ListFont());

        // The text drawn alone, for the size of its ink.
        auto inkOf = [&](const QString &text) {
            QImage alone(400, 40, QImage::Format_RGB32);
            alone.fill(Qt::white);
            QPainter painter(&alone);
            painter.setFont(ListFont());
            painter.setPen(Qt::black);
            painter.drawText(alone.rect(), Qt::AlignCenter, text);
            painter.end();
            return InkBox(alone, alone.rect(), Dark);
        };

        for (int i = 0; i < 3; ++i) {
            const QRect cell = list.CellRect(i);
            // The expected caption is elided to the cell width less 8 px, 92 px here.
            const QString expected = metrics.elidedText(list.Thumbnails[i]->Caption, Qt::ElideRight, cell.width() - 8);
            const QRect ink = InkBox(image, cell, Dark);
            const QRect reference = inkOf(expected);
            QVERIFY(ink.isValid());
            // The widths compare within a pixel, since a different x origin can shift
            // antialiasing.
            QVERIFY2(qAbs(ink.width() - reference.width()) <= 1,
                     qPrintable(QStringLiteral("%1: %2 vs %3").arg(i).arg(ink.width()).arg(reference.width())));
            QCOMPARE(ink.height(), reference.height()); // one line
            QVERIFY(qAbs(ink.center().x() - cell.center().x()) <= 2);
            // The text sits below the cell's middle, under the picture area.
            QVERIFY(ink.bottom() > cell.center().y()); // under the picture
        }
        // Proves the long caption really does get elided at 92 px, so the loop exercises elision.
        QVERIFY(metrics.elidedText(longCaption, Qt::ElideRight, 92) != longCaption);
        // Nothing spills across the cells' borders.
        const QRect row(0, 0, 300, 100);
        const QRect all = InkBox(image, row, Dark);
        QVERIFY(all.right() < list.CellRect(2).right());
        for (int i = 0; i < 2; ++i) {
            const int border = list.CellRect(i).right();
            // A 3 px strip straddling each inner border must hold no text ink.
            QVERIFY(!InkBox(image, QRect(border - 1, 0, 3, 100), Dark).isValid());
        }
    }

    // At twice the density (run in a child process with QT_SCALE_FACTOR=2):
    // pictures are kept and drawn at device pixels.
    void sharpOnDenseScreens()
    {
        TThumbnailList list;
        // At ratio 1 the test reruns its own executable with the scale factor set, naming only
        // this test function, and checks that child's result.
        if (list.devicePixelRatioF() == 1) {
            // Already in a child but still at ratio 1: fail rather than start children without
            // end.
            if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
                QFAIL("QT_SCALE_FACTOR was not applied");
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("sharpOnDenseScreens")});
            // Allows the child up to 60 seconds.
            QVERIFY(child.waitForFinished(60000));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
            // The exit code alone does not prove this function ran, so its PASS line is looked
            // for.
            QVERIFY2(output.contains("PASS   : TestThumbnailList::sharpOnDenseScreens"), output.constData());
            return;
        }
        QCOMPARE(list.devicePixelRatioF(), 2.0);
        // At ratio 2 the bound doubles to 500 x 500 device pixels.
        QCOMPARE(list.PictureBound(), QSize(500, 500));
        QVERIFY(ShowList(list, QSize(300, 200), 100));
        TThumbnail *big = list.Thumbnails.Add();
        big->Picture.Assign(Solid(1000, 800, Qt::red));
        QCOMPARE(big->Picture.Graphic().size(), QSize(500, 400));
        big->Picture.LoadFromFile(Images() + QStringLiteral("/formats/jpeg-baseline.jpg"));
        // A loaded file is fitted to the same doubled bound.
        QCOMPARE(big->Picture.Graphic().size(), Picture::FitSize(QSize(640, 480), QSize(500, 500)));

        // 184 x 100 fits the 100 px cell at 92 x 50 logical pixels: exactly
        // its own pixels at this density.
        const QImage board = Checkerboard(184, 100);
        TThumbnail *sharp = list.Thumbnails.Add();
        sharp->Picture.Assign(board);
        const QImage image = Grab(list);
        // The grab is in device pixels: the 300 x 200 viewport becomes 600 x 400.
        QCOMPARE(image.size(), QSize(600, 400));
        const QRect cell = list.CellRect(1);
        // The logical cell rectangle doubled into device coordinates.
        const QRect device(cell.topLeft() * 2, cell.size() * 2);
        const QRect ink = InkBox(image, device, NotWhite);
        QCOMPARE(ink.size(), board.size());
        QImage drawn = image.copy(ink);
        // The copy carries the grab's ratio of 2; it is reset to match the board's before
        // comparing pixel by pixel.
        drawn.setDevicePixelRatio(1);
        QCOMPARE(drawn, board);
    }

    // -------------------------------------------------------------- pictures

    void pictureKeepsOneSmallCopy()
    {
        TThumbnailPicture alone; // no list: the plain bound
        QVERIFY(alone.Empty());
        alone.Assign(Solid(1000, 500, Qt::red));
        // The plain 250 px bound: 1000 x 500 halves twice to 250 x 125, and the colour survives
        // the scaling.
        QCOMPARE(alone.Graphic().size(), QSize(250, 125));
        QCOMPARE(alone.Graphic().pixel(125, 60), qRgb(255, 0, 0));
        alone.Assign(Solid(30, 300, Qt::red));
        // The longer side decides: 30 x 300 becomes 25 x 250.
        QCOMPARE(alone.Graphic().size(), QSize(25, 250));
        alone.Assign(Solid(120, 80, Qt::red));
        // Smaller than the bound, so kept at its own size.
        QCOMPARE(alone.Graphic().size(), QSize(120, 80));

        const qint64 before = Picture::DecodeCount();
        alone.LoadFromFile(Images() + QStringLiteral("/formats/jpeg-baseline.jpg"));
        // Without a pool, LoadFromFile decodes synchronously, exactly once.
        QCOMPARE(Picture::DecodeCount(), before + 1); // at once, here
        QCOMPARE(alone.Graphic().size(), Picture::FitSize(QSize(640, 480), QSize(250, 250)));

        TThumbnailList list;
        TThumbnail *item = list.Thumbnails.Add();
        item->Picture.LoadFromFile(Images() + QStringLiteral("/folder-12/Banana.png"));
        // Inside a list, the list's PictureBound is used instead.
        QCOMPARE(item->Picture.Graphic().size(), Picture::FitSize(QSize(240, 320), list.PictureBound()));
        item->Picture.Assign(Solid(3000, 2000, Qt::blue));
        const QSize kept = item->Picture.Graphic().size();
        QVERIFY(kept.width() <= list.PictureBound().width() && kept.height() <= list.PictureBound().height());
    }

    void unreadableFilesLeaveThePictureEmpty_data()
    {
        QTest::addColumn<QString>("file");
        // Broken, empty, misnamed, oversized, unknown-format, dangling-link and missing files;
        // each must leave the picture empty.
        for (const char *name : {"broken/vazio.jpg", "broken/texto.jpg", "broken/truncado.png",
                                 "broken/bomba-60000x60000.png", "broken/png-disfarcado.jpg",
                                 "formats/desconhecido.cpx", "folder-links/quebrado.png", "nao-existe.jpg"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void unreadableFilesLeaveThePictureEmpty()
    {
        QFETCH(QString, file);
        TThumbnailList list;
        TThumbnail *item = list.Thumbnails.Add();
        // A picture is set first, so the test shows a failed load clears it rather than merely
        // leaving it empty.
        item->Picture.Assign(Solid(50, 50, Qt::red));
        item->Picture.LoadFromFile(Images() + QLatin1Char('/') + file);
        QVERIFY(item->Picture.Empty());
    }

    // ---------------------------------------------------------- lazy loading

    void loadsRealFilesWhenPainted()
    {
        TDecodePool pool(1);
        TThumbnailList list;
        list.SetDecodePool(&pool);
        // Made after SetDecodePool, so each result reaches the list before Count rises.
        TResults results(pool);
        QSignalSpy painted(&list, &TThumbnailList::PicturePainted);
        // The first two files are broken; the nine others are real pictures.
        QStringList files{Images() + QStringLiteral("/broken/vazio.jpg"), Images() + QStringLiteral("/broken/texto.jpg")};
        const QStringList names{QStringLiteral("abacaxi.jpg"), QStringLiteral("Banana.png"), QStringLiteral("caju.gif"),
                                QStringLiteral("Damasco.bmp"), QStringLiteral("figo.jpeg"), QStringLiteral("Goiaba.PNG"),
                                QStringLiteral("jabuticaba.jpg"), QStringLiteral("Kiwi.JPG"), QStringLiteral("laranja.png")};
        for (const QString &name : names)
            files << Images() + QStringLiteral("/folder-12/") + name;

        const qint64 before = Picture::DecodeCount();
        list.setFont(ListFont());
        // Resized without ShowList, so the thumbnail size is the list's own default; the asserted
        // range shows it gives six visible cells.
        list.resize(300 + TThumbnailList::kScrollBarWidth, 200);
        AddFiles(list, files);
        QCoreApplication::processEvents();
        // Adding items decodes nothing; loading waits for painting.
        QCOMPARE(Picture::DecodeCount(), before); // nothing painted yet

        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(list.VisibleRange(), std::make_pair(0, 5));
        // Six visible cells give six results, the two failures included.
        QTRY_COMPARE(results.Count, 6);
        QTRY_COMPARE(Loaded(list), Span(2, 5));
        for (int i : Span(2, 5)) {
            const QSize size = list.Thumbnails[i]->Picture.Graphic().size();
            QVERIFY(size.width() <= 250 && size.height() <= 250);
        }
        // Item 3 is Banana.png, 240 x 320, fitted to the plain 250 bound.
        QCOMPARE(list.Thumbnails[3]->Picture.Graphic().size(), Picture::FitSize(QSize(240, 320), QSize(250, 250)));
        auto paintedItems = [&] {
            std::set<int> seen;
            for (const QList<QVariant> &args : painted)
                seen.insert(args.at(0).toInt());
            return seen;
        };
        // PicturePainted fires only for cells that actually had a picture to draw.
        QTRY_COMPARE(paintedItems(), Span(2, 5));

        // Failed files are not asked for again, however often painted.
        list.viewport()->repaint();
        list.viewport()->repaint();
        QVERIFY(Drain(pool));
        // Six decodes from the first paint plus Drain's marker; the repaints asked for nothing
        // more.
        QCOMPARE(Picture::DecodeCount(), before + 6 + 1);
        QVERIFY(list.Thumbnails[0]->Picture.Empty());
        QVERIFY(list.Thumbnails[1]->Picture.Empty());
        QCOMPARE(Loaded(list), Span(2, 5));
    }

    void onlyCellsInViewAreDecoded()
    {
        TDecodePool pool(1);
        TGateClosed closed;
        TThumbnailList list;
        list.SetDecodePool(&pool);
        list.BeginUpdate();
        // Sixty items in twenty rows; only the first two rows are in view after showing.
        for (int i = 0; i < 60; ++i)
            AddFiles(list, {GateFile(i)});
        list.EndUpdate();
        QVERIFY(ShowList(list, QSize(300, 200), 100));
        QCOMPARE(list.VisibleRange(), std::make_pair(0, 5));

        // One decode runs, the rest of the view waits in the queue.
        QTRY_COMPARE(Gate().Seen().size(), 1);
        // The other five visible cells wait in the queue.
        QTRY_COMPARE(pool.Queued(), 5);
        const QString running = Gate().Seen().first();

        // Scrolled to the end: the queue now holds the last rows only.
        QScrollBar *bar = list.verticalScrollBar();
        bar->setValue(bar->maximum());
        QCOMPARE(list.VisibleRange(), std::make_pair(54, 59));
        // Scrolling drops the five queued requests and queues the six now in view; the running
        // decode cannot be taken back.
        QTRY_COMPARE(pool.Queued(), 6);

        Gate().SetOpen(true);
        QTRY_VERIFY(Includes(Loaded(list), Span(54, 59)));
        QVERIFY(Drain(pool));
        QStringList expected{running};
        for (int i = 54; i <= 59; ++i)
            expected << GateFile(i).section(u'/', -1).section(u'.', 0, 0);
        QStringList seen = Gate().Seen();
        seen.removeLast(); // the marker
        // The running file first, then items 54 to 59 in view order from the top left.
        QCOMPARE(seen, expected); // the top left of the view first
        // The seven real decodes, marker excluded, were each asked for the list's PictureBound.
        for (const QSize &bound : Gate().BoundsSeen().mid(0, 7))
            QCOMPARE(bound, list.PictureBound());
        for (int i = 6; i < 54; ++i)
            QVERIFY(list.Thumbnails[i]->Picture.Empty());

        // Back at the top, the requests dropped on the way are made again.
        bar->setValue(0);
        QTRY_VERIFY(Includes(Loaded(list), Span(0, 5)));
        QVERIFY(Drain(pool));
        // Seven plus a marker before; now five more, since the running decode already loaded one
        // of the top items, plus another marker.
        QCOMPARE(Gate().Seen().size(), 7 + 1 + 5 + 1);
        for (int i = 6; i < 54; ++i)
            QVERIFY(list.Thumbnails[i]->Picture.Empty());
    }

    void clearAndDestroyWhileDecoding()
    {
        TDecodePool pool(1);
        TGateClosed closed;
        TThumbnailList list;
        list.SetDecodePool(&pool);
        for (int i = 0; i < 30; ++i)
            AddFiles(list, {GateFile(i)});
        // 50 px cells in 300 x 200: six columns by four rows, 24 cells requested.
        QVERIFY(ShowList(list, QSize(300, 200), 50));
        QTRY_COMPARE(Gate().Seen().size(), 1);
        QTRY_VERIFY(pool.Queued() > 0);

        // Cleared with a decode running and more queued: the queue goes, and
        // the late result does not land on the new items at the same places.
        list.Thumbnails.Clear();
        // Clear empties the queue at once, while the running decode is still blocked.
        QCOMPARE(pool.Queued(), 0);
        for (int i = 0; i < 30; ++i)
            list.Thumbnails.Add()->Caption = QStringLiteral("nova");
        Gate().SetOpen(true);
        QVERIFY(Drain(pool));
        list.viewport()->repaint();
        QVERIFY(Drain(pool));
        // The late result for an old index is not applied to the new item at the same place.
        QCOMPARE(Loaded(list), std::set<int>());
        QCOMPARE(Gate().Seen().size(), 3); // the running one and two markers

        // Destroyed the same way: its queue goes with it, its late result
        // finds no one.
        Gate().Forget();
        Gate().SetOpen(false);
        auto *doomed = new TThumbnailList;
        doomed->SetDecodePool(&pool);
        for (int i = 0; i < 30; ++i)
            AddFiles(*doomed, {GateFile(i)});
        QVERIFY(ShowList(*doomed, QSize(300, 200), 50));
        QTRY_COMPARE(Gate().Seen().size(), 1);
        QTRY_VERIFY(pool.Queued() > 0);
        delete doomed;
        // Deleting the list removes its queued requests.
        QCOMPARE(pool.Queued(), 0);
        Gate().SetOpen(true);
        QVERIFY(Drain(pool));
        // The running file plus one marker: nothing queued by the deleted list was decoded.
        QCOMPARE(Gate().Seen().size(), 2);
    }

    void failedDecodesAreNotRetried()
    {
        TDecodePool pool(1);
        Gate().Forget();
        TThumbnailList list;
        list.SetDecodePool(&pool);
        // The first file cannot be loaded; GateFile(1) can.
        AddFiles(list, {QStringLiteral("/nenhures/falha.gate"), GateFile(1)});
        // Not loaded: a picture of its own, or no file to load from.
        TThumbnail *own = list.Thumbnails.Add();
        own->Source = tsFile;
        own->Filename = GateFile(2);
        // Has a file but already has its own picture, so it is never loaded.
        own->Picture.Assign(Solid(20, 20, Qt::red));
        list.Thumbnails.Add()->Source = tsFile;
        // A file name with the default source, which the existing note calls tsPicture, is never
        // loaded either.
        list.Thumbnails.Add()->Filename = GateFile(3); // tsPicture
        QVERIFY(ShowList(list, QSize(300, 200), 100));
        // Item 1 by decoding, item 2 from its own picture.
        QTRY_COMPARE(Loaded(list), (std::set<int>{1, 2}));
        // Three repaints each followed by a drain: a failure that was retried would show up again
        // in Gate().Seen().
        for (int round = 0; round < 3; ++round) {
            list.viewport()->repaint();
            QVERIFY(Drain(pool));
        }
        QStringList seen = Gate().Seen();
        std::sort(seen.begin(), seen.begin() + 2); // the two run in either order
        // The two real decodes once each, then only the three markers.
        QCOMPARE(seen, (QStringList{QStringLiteral("01"), QStringLiteral("falha"), QStringLiteral("marcador"),
                                    QStringLiteral("marcador"), QStringLiteral("marcador")}));
    }
};

// Also the entry point that sharpOnDenseScreens starts again as its child process.
VEVIR_TEST_MAIN(TestThumbnailList)
#include "tst_thumbnaillist.moc"
