// Animated GIFs written on the spot with giflib, frame by frame: each frame
// a rectangle of the screen filled by a function of its pixel, with its
// delay, disposal and transparent index. Shared by the tests and the
// benchmark.
#pragma once

#include <QFile>
#include <QRect>
#include <QString>

#include <functional>
#include <gif_lib.h>
#include <vector>

namespace Crafted {

struct TGifFrameSpec
{
    QRect rect;
    int delay10ms = 10;
    int disposal = 1;      // 0 to 3
    int transparent = -1;  // a colour index, or none
    std::function<int(int x, int y)> index; // colour index of frame pixel (x, y)
};

// colours: RGB triples, a power of two of them (2 to 256). loops: -1 writes
// no loop block (one play), 0 forever, n repeats.
inline bool WriteAnimatedGif(const QString &path, int width, int height, const std::vector<GifColorType> &colours,
                             const std::vector<TGifFrameSpec> &frames, int loops = 0)
{
    int error = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        return false;
    EGifSetGifVersion(gif, true);
    ColorMapObject *map = GifMakeMapObject(int(colours.size()), colours.data());
    bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    if (ok && loops >= 0) {
        const unsigned char app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        const unsigned char count[] = {1, (unsigned char)(loops & 0xFF), (unsigned char)(loops >> 8)};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
             && EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK
             && EGifPutExtensionBlock(gif, sizeof count, count) == GIF_OK
             && EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    std::vector<GifPixelType> line;
    for (const TGifFrameSpec &frame : frames) {
        if (!ok)
            break;
        const unsigned char control[] = {
            (unsigned char)((frame.disposal & 7) << 2 | (frame.transparent >= 0 ? 1 : 0)),
            (unsigned char)(frame.delay10ms & 0xFF), (unsigned char)(frame.delay10ms >> 8),
            (unsigned char)(frame.transparent >= 0 ? frame.transparent : 0)};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control) == GIF_OK
             && EGifPutImageDesc(gif, frame.rect.x(), frame.rect.y(), frame.rect.width(), frame.rect.height(), false,
                                 nullptr) == GIF_OK;
        line.resize(size_t(frame.rect.width()));
        for (int y = 0; ok && y < frame.rect.height(); ++y) {
            for (int x = 0; x < frame.rect.width(); ++x)
                line[size_t(x)] = GifPixelType(frame.index(x, y));
            ok = EGifPutLine(gif, line.data(), frame.rect.width()) == GIF_OK;
        }
    }
    GifFreeMapObject(map);
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

} // namespace Crafted
