// Any bytes through the readers that decode at a bound (PNG, JPEG, GIF, BMP):
// the first byte picks the reader, the rest is the file. Each input is read
// twice, as a thumbnail and at its own size, within small budgets: the
// reader either gives a picture of the size its header promises, fitted into
// the bound, or refuses the file with EInvalidGraphic; it never holds more
// than its budget.
#include "platform/picture/Readers.h"

#include <QGuiApplication>
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void Read(int reader, const Picture::TFileBytes &file, QSize bound, qint64 limit)
{
    Picture::TPixelBudget budget(QStringLiteral("fuzz"), limit);
    QImage image;
    try {
        switch (reader) {
        case 0: image = Picture::ReadPng(file, bound, budget); break;
        case 1: image = Picture::ReadJpeg(file, bound, budget); break;
        case 2: image = Picture::ReadGif(file, bound, budget); break;
        default: image = Picture::ReadBmp(file, bound, budget); break;
        }
    } catch (const EInvalidGraphic &) {
        Check(budget.Peak() <= budget.Limit());
        return; // refused: fine
    }
    Check(!image.isNull());
    Check(budget.Peak() <= budget.Limit());
    if (bound.isValid())
        Check(image.width() <= bound.width() && image.height() <= bound.height());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The JPEG reader asks Qt for the EXIF orientation: Qt's image plugins
    // need an application object. Qt gets an argument list of its own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_readers";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // No copy: a read past the input is a read past libFuzzer's buffer, which
    // AddressSanitizer sees.
    const Picture::TFileBytes file{data + 1, qsizetype(size - 1)};
    // Whole pictures get less room: their sums cover every pixel.
    Read(data[0] % 4, file, QSize(64, 64), 32LL * 1024 * 1024);
    Read(data[0] % 4, file, QSize(), 8LL * 1024 * 1024);
    return 0;
}
