// bench_decode: the bounded decoder alone beside Qt's scaled decode, one
// picture at a time on this thread, so that neither gets help from another
// core. For each size given (the slide view's and a thumbnail's by default),
// every photo of the folder is decoded by Picture::DecodePictureFile at that
// bound and by a QImageReader with the same scaled size, in turn; the medians
// and their ratio are printed.
//
// Usage: bench_decode [--files N] FOLDER [WIDTHxHEIGHT...]
#include "BenchStats.h"
#include "platform/picture/Picture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>

#include <cstdio>

namespace {

QImage QtDecode(const QString &path, QSize bound)
{
    // The scaled size is of the stored picture, before Qt turns it upright.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize stored = reader.size();
    const QSize fit = Picture::FitSize(turned ? stored.transposed() : stored, bound);
    reader.setScaledSize(turned ? fit.transposed() : fit);
    return reader.read();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int count = 30;
    if (args.size() >= 2 && args[0] == QLatin1String("--files")) {
        count = args[1].toInt();
        args = args.mid(2);
    }
    if (args.isEmpty() || count < 1) {
        std::fprintf(stderr, "usage: bench_decode [--files N] FOLDER [WIDTHxHEIGHT...]\n");
        return 2;
    }
    const QString folder = args.takeFirst();
    QList<QSize> bounds;
    for (const QString &arg : args) {
        const QStringList parts = arg.split(QLatin1Char('x'));
        if (parts.size() == 2)
            bounds.append(QSize(parts[0].toInt(), parts[1].toInt()));
    }
    if (bounds.isEmpty())
        bounds = {QSize(1580, 850), QSize(250, 250)};
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name).mid(0, count);
    if (files.isEmpty()) {
        std::fprintf(stderr, "bench_decode: no JPEG files in %s\n", qPrintable(folder));
        return 1;
    }

    std::printf("bounded decode, one thread, %d photos of %s\n", int(files.size()), qPrintable(folder));
    for (const QSize bound : bounds) {
        std::vector<double> oursMs, qtMs;
        for (const QString &name : files) {
            const QString path = folder + QLatin1Char('/') + name;
            QElapsedTimer timer;
            timer.start();
            const QImage ours = Picture::DecodePictureFile(path, bound);
            oursMs.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            const QImage qt = QtDecode(path, bound);
            qtMs.push_back(timer.nsecsElapsed() / 1e6);
            if (ours.size() != qt.size())
                std::printf("  note: %s decoded %dx%d here, %dx%d by Qt\n", qPrintable(name), ours.width(),
                            ours.height(), qt.width(), qt.height());
        }
        std::printf("  bound %4dx%-4d  ours median %6.1f ms  Qt's scaled decode %6.1f ms  ratio %.2f\n",
                    bound.width(), bound.height(), Median(oursMs), Median(qtMs), Median(oursMs) / Median(qtMs));
    }
    return 0;
}
