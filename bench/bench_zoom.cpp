// What the zoom window costs, on an X11 desktop (bench/run-zoom runs it on
// tools/desktop-session): one capture-and-paint of the magnifier at its design
// size and 250 %, beside one read of the whole screen; then the program's
// processor time over a stretch with the pointer at rest and over one with
// the pointer moving all the time (xdotool, another process).
//
//   bench_zoom [--runs N] [--seconds S]
#include "platform/controls/Zoom.h"
#include "platform/forms/Application.h"
#include "shell/UDefs.h"
#include "zoom/ufrmZoom.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
double CpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool MovePointer(QPoint to)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())})
        == 0;
}

struct TStretch {
    double CpuPercent = 0; // of one core
    int Captures = 0;
    double WallMs = 0;
};

// Runs the event loop for the given time and reports what the program used.
TStretch Measure(TJvZoom &zoom, int seconds)
{
    const int readsBefore = zoom.CaptureCount();
    const double cpuBefore = CpuMs();
    QElapsedTimer wall;
    wall.start();
    Wait(seconds * 1000);
    TStretch stretch;
    stretch.WallMs = wall.nsecsElapsed() / 1e6;
    stretch.CpuPercent = (CpuMs() - cpuBefore) / stretch.WallMs * 100.0;
    stretch.Captures = zoom.CaptureCount() - readsBefore;
    return stretch;
}

const char *Verdict(bool pass)
{
    return pass ? "PASS" : "FAIL";
}
} // namespace

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    app.Initialize();
    int runs = 200;
    int seconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option = argv[i];
        if (option == "--runs")
            runs = qMax(1, atoi(argv[i + 1]));
        else if (option == "--seconds")
            seconds = qMax(1, atoi(argv[i + 1]));
    }
    if (!TJvZoom::CanCaptureScreen()) {
        std::fprintf(stderr, "bench_zoom: needs an X11 desktop (run it through bench/run-zoom)\n");
        return 2;
    }

    // The zoom window at its design size, away from where the pointer goes.
    QTemporaryDir folder;
    AppFolder = folder.path() + QLatin1Char('/');
    QFile ini(AppFolder + QStringLiteral("SlideViewZoom.ini"));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[Position]\r\nTop=560\r\nLeft=700\r\n") <= 0)
        return 1;
    ini.close();
    ShowZoomWindow(nullptr);
    TfrmZoom &form = *frmZoom;
    TJvZoom &zoom = *form.jvZoom2;
    Wait(1500); // mapped, framed and settled
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen->geometry();
    const QPoint rest(320, 300);
    if (!MovePointer(rest))
        return 1;
    Wait(300);
    // The design size of the form; the frame comes on top.
    form.resize(527, 319);
    Wait(300);

    // One capture and paint: read the pointer, read the rectangle, paint.
    QList<double> captureMs;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        zoom.Capture();
        captureMs << t.nsecsElapsed() / 1e6;
    }
    QList<double> fullMs;
    for (int i = 0; i < 11; ++i) {
        QElapsedTimer t;
        t.start();
        const QImage whole = screen->grabWindow(0).toImage();
        fullMs << t.nsecsElapsed() / 1e6;
        if (whole.isNull())
            return 1;
    }

    const TStretch atRest = Measure(zoom, seconds);

    // The pointer in constant motion: a loop around the rest point, one step
    // each 10 ms, driven by xdotool in a process of its own.
    QStringList moves;
    const int steps = seconds * 100 + 100;
    for (int i = 0; i < steps; ++i) {
        const double a = i * 0.05;
        moves << QStringLiteral("mousemove") << QString::number(rest.x() + int(120 * std::cos(a)))
              << QString::number(rest.y() + int(80 * std::sin(a))) << QStringLiteral("sleep")
              << QStringLiteral("0.01");
    }
    QProcess mover;
    mover.start(QStringLiteral("xdotool"), moves);
    if (!mover.waitForStarted())
        return 1;
    Wait(300);
    const TStretch moving = Measure(zoom, seconds);
    mover.kill();
    mover.waitForFinished(5000);

    const QRect read = zoom.Frame().Capture;
    const double capture = Median(captureMs);
    const double full = Median(fullMs);
    std::printf("Zoom window: magnifier %dx%d at %d %% (ZoomLevel %d), desktop %dx%d\n", zoom.width(),
                zoom.height(), zoom.ZoomPercentage(), zoom.ZoomLevel(), desktop.width(), desktop.height());
    std::printf("\n%-44s %12s %12s %8s\n", "", "measured", "target", "");
    std::printf("%-44s %9.2f ms %12s %8s\n",
                qPrintable(QStringLiteral("capture and paint, %1x%2 read (median of %3)")
                               .arg(read.width()).arg(read.height()).arg(runs)),
                capture, "< 5 ms", Verdict(capture < 5));
    std::printf("%-44s %9.2f ms %12s %8s\n",
                qPrintable(QStringLiteral("whole screen read once, %1x%2 (median of 11)")
                               .arg(desktop.width()).arg(desktop.height())),
                full, "", "");
    std::printf("%-44s %11.1fx\n", "  whole screen / capture and paint", capture > 0 ? full / capture : 0.0);
    std::printf("%-44s %10.2f %% %12s %8s\n",
                qPrintable(QStringLiteral("CPU, pointer at rest %1 s (of one core)").arg(seconds)),
                atRest.CpuPercent, "< 1 %", Verdict(atRest.CpuPercent < 1));
    std::printf("%-44s %12d %12s %8s\n", "  captures while at rest", atRest.Captures, "0", Verdict(atRest.Captures == 0));
    std::printf("%-44s %10.2f %% %12s %8s\n",
                qPrintable(QStringLiteral("CPU, pointer moving %1 s (of one core)").arg(seconds)),
                moving.CpuPercent, "< 10 %", Verdict(moving.CpuPercent < 10));
    std::printf("%-44s %12d %12s\n", "  captures while moving", moving.Captures,
                qPrintable(QStringLiteral("<= %1").arg(seconds * 10 + 1)));
    std::fflush(stdout);
    frmZoom.Free();
    return 0;
}
