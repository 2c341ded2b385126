// Any bytes as a Windows Metafile: the player either draws a picture of the
// size its headers promise (fitted into the bound, capped at MaxSide) or
// refuses the file with EWmfError. Each input plays twice: as a 32 x 32
// thumbnail and at its natural size (capped at 64). The budget is read
// before each record, so one play lasts at most the budget and one record;
// both plays stay well under
// run-fuzzer's -timeout, and a slow file must fail by the budget, not by
// libFuzzer's watchdog.
#include "platform/picture/Picture.h"
#include "platform/picture/Wmf.h"

#include <QByteArray>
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

// Small pictures: each play allocates and clears its canvas, and a large one
// would cost more than the records that draw on it. The cap is the same code
// at any size.
Wmf::TLimits FuzzLimits()
{
    Wmf::TLimits limits;
    limits.MaxSide = 64;
    limits.TimeBudgetMs = 1000;
    return limits;
}

// The size the headers promise: the natural size, capped at MaxSide with its
// proportions, then fitted into the bound.
QSize PromisedSize(const QByteArray &bytes, QSize bound, int maxSide)
{
    // The file has just played, so its headers must read.
    QSize size = Wmf::ReadHeader(bytes).NaturalSize;
    Check(!size.isEmpty());
    if (size.width() > maxSide || size.height() > maxSide)
        size = Picture::FitSize(size, QSize(maxSide, maxSide));
    return bound.isValid() ? Picture::FitSize(size, bound) : size;
}

void Play(const QByteArray &bytes, QSize bound, const Wmf::TLimits &limits)
{
    QImage image;
    try {
        image = Wmf::Render(bytes, bound, limits);
    } catch (const Wmf::EWmfError &) {
        return; // refused: fine, as long as nothing else went wrong
    }
    Check(!image.isNull());
    Check(image.format() == QImage::Format_ARGB32_Premultiplied);
    Check(image.width() <= limits.MaxSide && image.height() <= limits.MaxSide);
    if (bound.isValid())
        Check(image.width() <= bound.width() && image.height() <= bound.height());
    Check(image.size() == PromisedSize(bytes, bound, limits.MaxSide));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Fonts and text need a GUI application; the offscreen platform needs no
    // display. Qt gets an argument list of its own: it would take its options
    // out of libFuzzer's.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_wmf";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // No copy: a read past the input is a read past libFuzzer's buffer, which
    // AddressSanitizer sees.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    static const Wmf::TLimits limits = FuzzLimits();
    Play(bytes, QSize(32, 32), limits);
    Play(bytes, QSize(), limits);
    return 0;
}
