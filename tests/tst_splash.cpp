// The splash windows offscreen: their layout and texts, placement, the
// outline taken from the mask (and scanned once), and the pictures.
#include "TestSupport.h"

#include "platform/controls/GradientPanel.h"
#include "platform/controls/Shaper.h"
#include "resources/art/Art.h"
#include "shell/splash/ufrmSplashSS.h"

#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>

namespace {

// Compared through RGB_MASK wherever it is matched, so a yellow pixel with any alpha counts as the
// mask colour.
const QRgb kYellow = qRgb(255, 255, 0);

enum class Kind { Base, Splash, Splash1 };

// Returns every kind as its base dialog type, so the data-driven tests can run the same checks on
// all three; null comes back only for a value outside the enum.
std::unique_ptr<TfrmBaseDLG> Make(Kind kind)
{
    switch (kind) {
    case Kind::Base: return std::make_unique<TfrmBaseDLG>();
    case Kind::Splash: return std::make_unique<TfrmSplash>();
    case Kind::Splash1: return std::make_unique<TfrmSplash1>();
    }
    return nullptr;
}

// Whether the splash mask's pixel is inside the outline: not yellow.
bool MaskInside(const QImage &mask, int x, int y)
{
    // Pixels past the mask's width or height count as outside. This is why rows 429 and below,
    // beyond the 429-row mask, fall outside the outline of a taller window.
    return x < mask.width() && y < mask.height() && (mask.pixel(x, y) & RGB_MASK) != (kYellow & RGB_MASK);
}

// How much dark the label's text puts on white.
qint64 Ink(QLabel &label)
{
    // The text is forced to black so bold and plain labels are measured the same way, whatever
    // their palettes. Each pixel adds 255 minus its grey level: a black pixel adds 255 and white
    // adds 0. The label keeps the changed palette afterwards.
    QImage image(label.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(palette);
    label.render(&image, {}, {}, QWidget::DrawChildren);
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += 255 - qGray(image.pixel(x, y));
    return ink;
}

// Qt's offscreen platform cannot shape windows and says so for each one.
QtMessageHandler gQtTestHandler = nullptr;
// Every other message goes to the handler saved in gQtTestHandler, which must be set before any
// window is shaped.
void DropMaskWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message != QLatin1String("This plugin does not support setting window masks"))
        gQtTestHandler(type, context, message);
}

// A fixture mask drawn from text: 'Y' yellow, 'y' yellow with no alpha,
// 'n' almost yellow, 'k' black, '.' a blue.
QImage Picture(const QStringList &rows)
{
    // The width is taken from the first row, and the ARGB32 format keeps the zero alpha of 'y'.
    // Any other character, such as '.', keeps the blue set below.
    QImage image(int(rows.first().size()), int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < rows[y].size(); ++x) {
            QRgb c = qRgb(30, 60, 90);
            switch (rows[y][x].toLatin1()) {
            case 'Y': c = kYellow; break;
            case 'y': c = qRgba(255, 255, 0, 0); break;
            // Differs from the mask colour only by one step of blue, so it tests that matching is
            // exact and not approximate.
            case 'n': c = qRgb(255, 255, 1); break;
            case 'k': c = qRgb(0, 0, 0); break;
            }
            image.setPixel(x, y, c);
        }
    }
    return image;
}

// The pixels marked in the rows, one square at a time.
QRegion Marked(const QStringList &rows, const QString &inside, const QPoint &offset = {})
{
    // Adds up 1x1 squares for the characters listed in inside, shifted by offset; the tests use it
    // to build the expected outline from the same rows.
    QRegion region;
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows[y].size(); ++x)
            if (inside.contains(rows[y][x]))
                region += QRect(offset.x() + x, offset.y() + y, 1, 1);
    return region;
}

} // namespace

class TestSplash : public QObject
{
    Q_OBJECT

private slots:
    // The handler is installed before any window exists. The zero counts and the empty frmSplash1
    // show that no mask was scanned and no dialog is alive before the tests start.
    void initTestCase()
    {
        gQtTestHandler = qInstallMessageHandler(DropMaskWarning);
        QCOMPARE(TAdvShaper::ScanCount(), 0);
        QCOMPARE(TfrmBaseDLG::LiveCount(), 0);
        QVERIFY(!frmSplash1);
    }

    // Runs first: no mask has been read before.
    void cleanupTestCase()
    {
        // Restores the handler saved in initTestCase.
        qInstallMessageHandler(gQtTestHandler);
    }

    // Three rounds over all kinds. Each form is created, shown, refreshed, hidden and shown again,
    // and must end up with a non-empty mask. LiveCount is 1 while each form lives and 0 after each
    // round, so every destruction is counted. The closing count of 1 means the mask file was
    // scanned once for all eleven dialogs.
    void maskIsScannedOnceForAllSplashes()
    {
        for (int round = 0; round < 3; ++round) {
            for (Kind kind : {Kind::Base, Kind::Splash, Kind::Splash1}) {
                auto form = Make(kind);
                QCOMPARE(TfrmBaseDLG::LiveCount(), 1);
                form->MostraForm();
                form->Refresh();
                form->hide();
                form->MostraForm();
                QVERIFY(!form->mask().isEmpty());
            }
            QCOMPARE(TfrmBaseDLG::LiveCount(), 0);
        }
        {
            TfrmSplash1 first;
            TfrmSplash1 second;
            frmSplash1 = &first;
            QCOMPARE(TfrmBaseDLG::LiveCount(), 2);
            // Two live splashes: the splash shaper and the dialog shaper of the first give the
            // same outline.
            QCOMPARE(first.ShaperSplash->Outline(), first.ShaperDLG->Outline());
        }
        QCOMPARE(TfrmBaseDLG::LiveCount(), 0);
        // frmSplash1 pointed at first, which is now destroyed; the test requires it to be empty
        // again.
        QVERIFY(!frmSplash1); // never left naming a deleted splash
        QCOMPARE(TAdvShaper::ScanCount(), 1);
    }

    // The base dialog is 700x431 and both splashes are 703x435. The icon and title positions shift
    // with the kind.
    void layout_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QPoint>("icon");
        QTest::addColumn<QRect>("title");
        QTest::newRow("base") << Kind::Base << "BaseDLG" << QSize(700, 431) << QPoint(592, 96)
                              << QRect(33, 384, 648, 30);
        QTest::newRow("splash") << Kind::Splash << "frmSplash" << QSize(703, 435) << QPoint(616, 96)
                                << QRect(17, 381, 664, 30);
        QTest::newRow("splash1") << Kind::Splash1 << "frmSplash1" << QSize(703, 435) << QPoint(616, 96)
                                 << QRect(17, 381, 664, 30);
    }

    void layout()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, caption);
        QFETCH(QSize, client);
        QFETCH(QPoint, icon);
        QFETCH(QRect, title);
        const auto form = Make(kind);

        QCOMPARE(form->windowTitle(), caption);
        QCOMPARE(form->windowType(), Qt::SplashScreen);
        QVERIFY(form->windowFlags().testFlag(Qt::FramelessWindowHint));
        // Size, minimum and maximum all equal, so the client area is fixed.
        QCOMPARE(form->size(), client);
        QCOMPARE(form->minimumSize(), client);
        QCOMPARE(form->maximumSize(), client);
        QCOMPARE(form->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(form->font().pixelSize(), 11);

        QCOMPARE(form->img1->geometry(), QRect(QPoint(), client));
        QVERIFY(form->img1->hasScaledContents());
        // The art stays 703x435 even on the 700x431 base dialog; scaled contents stretch it over
        // the client.
        QCOMPARE(form->img1->pixmap().size(), QSize(703, 435));
        QCOMPARE(form->Icone->geometry(), QRect(icon, QSize(65, 65)));
        QCOMPARE(form->Icone->pixmap().size(), QSize(65, 65));
        QVERIFY(form->Icone->pixmap().hasAlphaChannel());
        QCOMPARE(form->Titulo->geometry(), title);
        QCOMPARE(form->Titulo->Caption(), QStringLiteral("Nuvra System BR - Buscando o futuro"));
        QCOMPARE(form->Titulo->Label()->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(form->Titulo->Label()->font().pixelSize(), 11);
        QCOMPARE(form->Titulo->Label()->palette().color(QPalette::WindowText), QColor(Qt::white));
        // Only the horizontal bits of the alignment are compared, so any vertical alignment
        // passes.
        QCOMPARE(form->Titulo->Label()->alignment() & Qt::AlignHorizontal_Mask, Qt::Alignment(Qt::AlignLeft));

        QCOMPARE(form->lblProject->geometry(), QRect(24, 96, 562, 20));
        QCOMPARE(form->lblProject->text(), QStringLiteral("Nome do projeto"));
        QCOMPARE(form->lblVersao->pos(), QPoint(392, 122));
        QCOMPARE(form->lblVersao->text(), QStringLiteral("Versão 1.0.0.1"));
        // The version label is sized to its text, while the project label keeps its fixed 562x20
        // box.
        QCOMPARE(form->lblVersao->size(), form->lblVersao->sizeHint());
        for (QLabel *label : {form->lblProject, form->lblVersao}) {
            QVERIFY(label->font().bold());
            QVERIFY(!label->autoFillBackground());
            // Lightness below 100 means dark text, readable on the light art.
            QVERIFY(label->palette().color(QPalette::WindowText).lightness() < 100);
        }

        // The art lies beneath the labels, the icon and the title.
        QCOMPARE(form->childAt(30, 100), form->lblProject);
        // childAt returns the topmost widget. Only the point 350,250, where nothing lies over the
        // art, may return img1.
        QCOMPARE(form->childAt(395, 125), form->lblVersao);
        QCOMPARE(form->childAt(icon + QPoint(32, 32)), form->Icone);
        QCOMPARE(form->childAt(title.center()), form->Titulo);
        QCOMPARE(form->childAt(350, 250), form->img1);

        // The outline covers the whole window.
        QCOMPARE(form->ShaperDLG->Mask(), QStringLiteral(":/art/splash-mask.bmp"));
        // Both shapers read the same resource with yellow as the see-through colour, over the
        // whole client rectangle.
        QCOMPARE(form->ShaperDLG->MaskColor(), QColor(Qt::yellow));
        QCOMPARE(form->ShaperDLG->Bounds(), QRect(QPoint(), client));
        // The cast succeeds only for kinds that are TfrmSplash. Those carry a second shaper, which
        // must match the dialog's.
        if (auto *splash = qobject_cast<TfrmSplash *>(form.get())) {
            QCOMPARE(splash->ShaperSplash->Mask(), form->ShaperDLG->Mask());
            QCOMPARE(splash->ShaperSplash->MaskColor(), QColor(Qt::yellow));
            QCOMPARE(splash->ShaperSplash->Bounds(), QRect(QPoint(), client));
        }
    }

    // Bold whatever face the name resolves to (the fonts-wine face has no
    // bold of its own): more ink than the plain face, and the whole text fits.
    void labelsAreDrawnInBold()
    {
        TfrmSplash1 form;
        form.Set_iProject(QStringLiteral("Álbum de férias 2024"));
        form.Set_iVersion(QStringLiteral("1.0.0.4"));
        for (QLabel *label : {form.lblProject, form.lblVersao}) {
            QLabel plain(label->text());
            plain.setFont(form.font());
            plain.resize(label->size());
            // Wider than the same text in the form's plain font.
            QVERIFY(label->sizeHint().width() > plain.sizeHint().width());
            // Needs more than 20% extra ink: if the plain text gives 10000, the label must give
            // above 12000.
            QVERIFY2(Ink(*label) > Ink(plain) * 1.2, qPrintable(label->text()));
        }
    }

    void settersShowExactlyTheGivenText()
    {
        TfrmSplash1 form;
        // The getter returns the stored value, which starts empty even though the label shows a
        // default version text.
        QCOMPARE(form._iVersion(), QString());

        form.Set_iVersion(QStringLiteral("1.0.0.4"));
        QCOMPARE(form._iVersion(), QStringLiteral("1.0.0.4"));
        // No prefix is added: the label shows exactly the text given.
        QCOMPARE(form.lblVersao->text(), QStringLiteral("1.0.0.4"));
        // Sized to the new, shorter text.
        QCOMPARE(form.lblVersao->size(), form.lblVersao->sizeHint());
        QCOMPARE(form.lblVersao->pos(), QPoint(392, 122));

        form.Set_iProject(QStringLiteral("Álbum de férias"));
        QCOMPARE(form.lblProject->text(), QStringLiteral("Álbum de férias"));
        form.Set_iProject(QString());
        QCOMPARE(form._iProject(), QString());
        QCOMPARE(form.lblProject->text(), QString());
        // Unlike the version label, the project label keeps its 562x20 box even when empty.
        QCOMPARE(form.lblProject->size(), QSize(562, 20));

        form.Set_iTitle(QStringLiteral("Nuvra System BR - Abrindo"));
        QCOMPARE(form._iTitle(), QStringLiteral("Nuvra System BR - Abrindo"));
        QCOMPARE(form.Titulo->Caption(), QStringLiteral("Nuvra System BR - Abrindo"));
    }

    void centredFromAnyDesignPosition_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QPoint>("design");
        QTest::addColumn<bool>("throughSetters"); // TForm's frame-inclusive placement
        QTest::newRow("origin") << Kind::Splash1 << QPoint(0, 0) << false;
        QTest::newRow("far right, below") << Kind::Splash1 << QPoint(900, 700) << false;
        QTest::newRow("off the screen") << Kind::Splash1 << QPoint(-400, -300) << false;
        QTest::newRow("placement setters") << Kind::Splash1 << QPoint(10, 20) << true;
        QTest::newRow("base dialog") << Kind::Base << QPoint(5, 5) << true;
    }

    void centredFromAnyDesignPosition()
    {
        QFETCH(Kind, kind);
        QFETCH(QPoint, design);
        QFETCH(bool, throughSetters);
        // The available geometry leaves out panels and docks, so centring is measured against the
        // usable area.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const auto form = Make(kind);
        auto place = [&] {
            if (throughSetters) {
                form->SetLeft(design.x());
                form->SetTop(design.y());
            } else {
                form->move(design);
            }
        };
        auto centred = [&] {
            // Uses the frame centre, so the window decoration counts, against the centre of the
            // available area.
            const QPoint offset = form->frameGeometry().center() - area.center();
            // One pixel of slack allows for rounding when the sizes are odd.
            return qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1;
        };

        place();
        form->MostraForm();
        form->Refresh();
        // On failure, reports where the form ended up.
        QVERIFY2(centred(), qPrintable(QStringLiteral("at %1,%2").arg(form->x()).arg(form->y())));
        // Timers TForm set at showing change nothing.
        QTest::qWait(50);
        // Checked again after 50 ms of events have run.
        QVERIFY(centred());

        // And again when shown once more.
        form->hide();
        // Moved away again before the second showing, so MostraForm must centre on every call, not
        // only the first.
        place();
        form->MostraForm();
        QVERIFY(centred());
    }

    void outlineFollowsTheMask_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("base") << Kind::Base;
        QTest::newRow("splash1") << Kind::Splash1;
    }

    void outlineFollowsTheMask()
    {
        QFETCH(Kind, kind);
        const auto form = Make(kind);
        form->MostraForm();
        const QRegion outline = form->mask();
        const QRect box = form->rect();

        // Pixel by pixel over the window's box: inside the outline exactly
        // where the mask is not yellow. Rows 429 and below lie past the mask.
        const QImage mask = QImage(Art::SplashMask).convertToFormat(QImage::Format_RGB32);
        // Counts mask-colour pixels only within the mask's own rows; rows past the mask are
        // outside but not yellow.
        int yellowInBox = 0;
        for (int y = 0; y < box.height(); ++y) {
            for (int x = 0; x < box.width(); ++x) {
                const bool inside = MaskInside(mask, x, y);
                // The condition adds 1 when true and 0 when false.
                yellowInBox += y < mask.height() && !inside;
                if (outline.contains(QPoint(x, y)) != inside)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 should be %3 the outline")
                                         .arg(x).arg(y).arg(inside ? "inside" : "outside")));
            }
        }
        // The art leaves see-through parts inside the window's box.
        QVERIFY(yellowInBox > 1000);
        QVERIFY(outline.contains(QPoint(350, 250)));
        // The mask has 429 rows, so the bottom rows of the window (6 for a splash, 2 for the base
        // dialog) have no outline.
        QVERIFY(!outline.intersects(QRect(0, 429, box.width(), box.height() - 429)));
        // Row 428, the mask's last row, still has pixels inside.
        QVERIFY(outline.intersects(QRect(0, 428, box.width(), 1)));
    }

    void shaperTurnsMasksIntoOutlines_data()
    {
        QTest::addColumn<QStringList>("rows"); // empty: no picture written
        QTest::addColumn<QByteArray>("bytes");  // written instead when not empty
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QString>("inside");    // the marks that are inside
        QTest::addColumn<bool>("applied");

        // A 7x6 fixture. 'Y' and 'y' are the mask colour; '.' and 'n' are inside. Row 2 is all
        // mask colour, which splits the outline into separate bands, and some runs touch the left
        // and right edges.
        const QStringList runs{
            QStringLiteral("Y..Y..."),
            QStringLiteral("Y..Y..."),
            QStringLiteral("YYYyYYY"),
            QStringLiteral("......."),
            QStringLiteral("..Y...Y"),
            QStringLiteral("n.YYY.y"),
        };
        QTest::newRow("runs, bands, edges") << runs << QByteArray() << QColor(Qt::yellow) << QRect(0, 0, 7, 6)
                                            << ".n" << true;
        // Bounds at 3,2 place the picture's origin there and clip to 5x3, so only picture columns
        // 0 to 4 and rows 0 to 2 can be inside.
        QTest::newRow("placed and clipped") << runs << QByteArray() << QColor(Qt::yellow) << QRect(3, 2, 5, 3)
                                            << ".n" << true;
        // With black as the mask colour, the yellow 'Y' is inside and the 'k' pixels are cut out.
        QTest::newRow("another colour") << QStringList{"k.k", "kkk", ".Y."} << QByteArray() << QColor(Qt::black)
                                        << QRect(0, 0, 3, 3) << ".Y" << true;
        QTest::newRow("no mask colour") << QStringList{"...", "..."} << QByteArray() << QColor(Qt::yellow)
                                        << QRect(0, 0, 3, 2) << "." << true;
        // Nothing left inside: the outline is empty and Apply reports false.
        QTest::newRow("all mask colour") << QStringList{"YYy", "YYY"} << QByteArray() << QColor(Qt::yellow)
                                         << QRect(0, 0, 3, 2) << "" << false;
        QTest::newRow("missing file") << QStringList() << QByteArray() << QColor(Qt::yellow)
                                      << QRect(0, 0, 50, 50) << "" << false;
        // Starts like a bitmap header but cannot be read as a picture.
        QTest::newRow("garbage") << QStringList() << QByteArray("BM") + QByteArray(4, '\0') + "garbage, not a picture"
                                 << QColor(Qt::yellow) << QRect(0, 0, 50, 50) << "" << false;
    }

    void shaperTurnsMasksIntoOutlines()
    {
        QFETCH(QStringList, rows);
        QFETCH(QByteArray, bytes);
        QFETCH(QColor, color);
        QFETCH(QRect, bounds);
        QFETCH(QString, inside);
        QFETCH(bool, applied);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("mask.png"));
        // Rows are saved as a PNG; bytes are written as they are under the same name; with
        // neither, the file is missing.
        if (!rows.isEmpty())
            QVERIFY(Picture(rows).save(path, "PNG"));
        else if (!bytes.isEmpty())
            QVERIFY(WriteAll(path, bytes));

        QWidget window;
        window.resize(60, 60);
        // An earlier mask on the window, so the test shows Apply replaces it or, with no outline,
        // clears it.
        window.setMask(QRegion(0, 0, 1, 1)); // a former outline, to be replaced
        TAdvShaper shaper(&window);
        shaper.SetMask(path);
        shaper.SetMaskColor(color);
        shaper.SetBounds(bounds);

        const int scans = TAdvShaper::ScanCount();
        // A second Apply gives the same result.
        QCOMPARE(shaper.Apply(), applied);
        QCOMPARE(shaper.Apply(), applied);
        // The scan count rises by exactly 1 only when a picture was written, so the second Apply
        // reuses the first scan; a missing or unreadable file adds no scan.
        QCOMPARE(TAdvShaper::ScanCount() - scans, rows.isEmpty() ? 0 : 1);

        const QRegion expected = Marked(rows, inside, bounds.topLeft()) & bounds;
        // An empty XOR means the two regions are equal. In the failing cases, expected is empty,
        // so both the outline and the window mask must be empty.
        QCOMPARE(shaper.Outline() ^ expected, QRegion());
        // Without an outline the window is a plain rectangle again.
        QCOMPARE(window.mask() ^ expected, QRegion());
    }

    void splashNeverClosesItself()
    {
        TfrmSplash1 form;
        form.MostraForm();
        // close() is refused: the splash stays visible and stays alive.
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(TfrmBaseDLG::LiveCount(), 1);
    }

    void refreshPaintsAtOnce()
    {
        TfrmSplash1 form;
        // On a hidden form Refresh returns at once.
        form.Refresh(); // not shown: nothing to wait for
        QVERIFY(!form.isVisible());

        form.MostraForm();
        // Painted before Refresh returns: it returned on the paint, not at
        // the end of its wait.
        struct TPaints : QObject
        {
            int Count = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                // Counts paint events and lets every event through.
                Count += event->type() == QEvent::Paint;
                return false;
            }
        } paints;
        form.installEventFilter(&paints);
        form.Refresh();
        form.removeEventFilter(&paints);
        // At least one paint arrived while Refresh ran.
        QVERIFY(paints.Count > 0);
        QVERIFY(form.windowHandle()->isExposed());

        // The window shows the art where nothing lies on it.
        const QPoint at(350, 250);
        // Grabs the one screen pixel at the window's position plus at. The art fills the 703x435
        // client at its own size, so the same point in the art file should match.
        const QImage shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, form.x() + at.x(), form.y() + at.y(), 1, 1)
                                 .toImage();
        QCOMPARE(shown.pixelColor(0, 0), QImage(Art::Splash).pixelColor(at));
    }

    void picturesHaveTheirSizesAndFormats_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::newRow("splash") << Art::Splash << QByteArray("jpeg") << QSize(703, 435);
        // The mask's 710x429 size differs from every window size, which explains the empty rows
        // from 429 down.
        QTest::newRow("mask") << Art::SplashMask << QByteArray("bmp") << QSize(710, 429);
        QTest::newRow("icon") << Art::ProgramIcon << QByteArray("png") << QSize(48, 48);
        QTest::newRow("play") << Art::Play << QByteArray("png") << QSize(24, 24);
        QTest::newRow("pause") << Art::Pause << QByteArray("png") << QSize(24, 24);
        QTest::newRow("stop") << Art::Stop << QByteArray("png") << QSize(24, 24);
    }

    void picturesHaveTheirSizesAndFormats()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);

        QImageReader reader(path);
        QCOMPARE(reader.format(), format);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), size);

        if (format == "bmp") {
            // 8 bits per pixel with a palette, as stored in the file.
            const QByteArray file = ReadAll(path);
            QVERIFY(file.size() > 30);
            // In a bitmap header, bytes 28 and 29 hold the bits per pixel, low byte first; the
            // size check above makes sure both bytes exist.
            QCOMPARE(quint8(file[28]) | quint8(file[29]) << 8, 8);
            QCOMPARE(image.format(), QImage::Format_Indexed8);
            // The palette holds exact yellow, so mask pixels match the mask colour without
            // rounding.
            QVERIFY(image.colorTable().contains(kYellow));
        } else if (format == "png") {
            // See-through around the picture, solid where it is drawn.
            QVERIFY(image.hasAlphaChannel());
            // Opposite corners are fully transparent.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(image.pixel(size.width() - 1, size.height() - 1)), 0);
            int solid = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    solid += qAlpha(image.pixel(x, y)) == 255;
            // Over an eighth of the pixels must be fully opaque: a 24x24 image (576 pixels) needs
            // more than 72.
            QVERIFY(solid > size.width() * size.height() / 8);
        }
    }
};

VEVIR_TEST_MAIN(TestSplash)
#include "tst_splash.moc"
