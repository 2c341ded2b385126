// Any bytes as an animated GIF played at a bound, frame by frame, as the
// slide view's player does on the decoding pool. The first byte picks the
// bound (512 x 512, 64 x 64, 8 x 8, 3 x 40) and the one the view is resized
// to after the second frame; the rest is the file. The player either
// refuses the file at once or gives frames on a canvas that fits the bound
// of the moment, of one size between resizes, in order, and once ended
// stays ended. Plays are
// cut at a few hundred frames (a looping file never ends by itself).
#include "platform/core/Exceptions.h"
#include "platform/picture/GifAnimation.h"
#include "platform/picture/Picture.h"

#include <QByteArray>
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

bool Fits(QSize size, QSize bound)
{
    return !bound.isValid() || (size.width() <= bound.width() && size.height() <= bound.height());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QSize bounds[] = {QSize(512, 512), QSize(64, 64), QSize(8, 8), QSize(3, 40)};
    const QSize bound = bounds[data[0] & 3];
    const QSize resized = bounds[(data[0] >> 2) & 3];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        Picture::TGifAnimation animation(bytes, bound);
        QSize canvas = animation.Canvas();
        Check(!canvas.isEmpty() && Fits(canvas, bound));
        Picture::TGifFrame frame;
        int frames = 0;
        int last = -1;
        while (frames < 300) {
            if (frames == 2)
                animation.SetBound(resized);
            if (!animation.Next(frame))
                break;
            if (frames == 2) {
                canvas = animation.Canvas();
                Check(!canvas.isEmpty() && Fits(canvas, resized));
            }
            Check(frame.image.size() == canvas);
            // Frames come in order; a new play starts again at 0.
            Check(frame.index == last + 1 || frame.index == 0);
            Check(frame.delayMs >= 0);
            last = frame.index;
            ++frames;
        }
        // Once ended, it stays ended.
        if (frames < 300)
            Check(!animation.Next(frame));
    } catch (const Exception &) {
        // Refused: no GIF, or more than it may declare.
    }
    return 0;
}
