// "Another program" for the desktop tests, a separate X client.
//
//   deskpeer window [--color #rrggbb] [--rect X,Y,W,H] [--caption T]
//       Shows a window filled with the colour. Prints "WINID <decimal id>" once
//       it is exposed and "KEY <key name>" for every key press it receives.
//       Reads commands on standard input: "activate", "quit".
//   deskpeer grab <Left|Right|Home|End>
//       Holds Ctrl+Shift+<key> through the program's own hot keys. Prints
//       "GRAB ok" or "GRAB failed", then "HOTKEY" for every press.
#include "platform/forms/Application.h"
#include "platform/forms/Forms.h"
#include "platform/x11/HotKeys.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

class ColourWindow : public QRasterWindow
{
public:
    QColor colour{0x12, 0xab, 0x34};

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(QPoint(0, 0), size()), colour);
    }
    void exposeEvent(QExposeEvent *e) override
    {
        QRasterWindow::exposeEvent(e);
        if (isExposed() && !FAnnounced) {
            FAnnounced = true;
            QTimer::singleShot(0, this, [this] { Say(QStringLiteral("WINID %1").arg(winId())); });
        }
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        Say(QStringLiteral("KEY %1").arg(QKeySequence(e->key()).toString()));
    }

private:
    bool FAnnounced = false;
};

class HolderForm : public TForm
{
protected:
    void WMHotKey(int) override { Say(QStringLiteral("HOTKEY")); }
};

int RunWindow(const QStringList &args)
{
    ColourWindow w;
    w.setGeometry(100, 100, 300, 200);
    w.setTitle(QStringLiteral("desk peer"));
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const QString &value = args.at(i + 1);
        if (args.at(i) == "--color") {
            w.colour = QColor(value);
        } else if (args.at(i) == "--rect") {
            const QStringList v = value.split(',');
            if (v.size() == 4)
                w.setGeometry(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
        } else if (args.at(i) == "--caption") {
            w.setTitle(value);
        }
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &w, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf - 1);
        if (n <= 0) {
            input.setEnabled(false); // no more commands; the test ends us
            return;
        }
        for (const QString &line : QString::fromLatin1(buf, int(n)).split('\n', Qt::SkipEmptyParts)) {
            if (line == "activate")
                w.requestActivate();
            else if (line == "quit")
                qApp->exit(0);
        }
    });
    w.show();
    return qApp->exec();
}

int RunGrab(const QString &keyName)
{
    const QHash<QString, Qt::Key> keys{
        {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End}};
    HolderForm holder; // never shown: hot keys need no visible window
    if (!RegisterHotKey(&holder, 1, Qt::ControlModifier | Qt::ShiftModifier,
                        keys.value(keyName, Qt::Key_Home))) {
        Say(QStringLiteral("GRAB failed"));
        return 1;
    }
    Say(QStringLiteral("GRAB ok"));
    return qApp->exec();
}

} // namespace

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    app.Initialize();
    // The application object reads no command line; the arguments are ours.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.value(0) == "window")
        return RunWindow(args.mid(1));
    if (args.value(0) == "grab")
        return RunGrab(args.value(1));
    std::fprintf(stderr, "usage: deskpeer window [options] | deskpeer grab KEY\n");
    return 2;
}
