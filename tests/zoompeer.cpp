// "Another program" for the zoom window's desktop tests: a frameless window
// that shows the zoom pattern (ZoomPattern.h) or one colour.
//
//   zoompeer --rect X,Y,W,H (--pattern | --color #rrggbb)
//
// Prints "WINID <decimal id>" once its first frame is on the screen, and
// stays until it is ended.
#include "ZoomPattern.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <cstdio>

namespace {
class PeerWindow : public QRasterWindow
{
public:
    QImage picture;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, picture);
    }
    void exposeEvent(QExposeEvent *event) override
    {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !m_announced) {
            m_announced = true;
            // Let the first frame reach the screen before the id is announced.
            QTimer::singleShot(0, this, [this] {
                std::printf("WINID %llu\n", static_cast<unsigned long long>(winId()));
                std::fflush(stdout);
            });
        }
    }

private:
    bool m_announced = false;
};
} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QRect rect(100, 100, 300, 200);
    QColor colour;
    bool pattern = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--rect" && i + 1 < args.size()) {
            const QStringList v = args[++i].split(',');
            if (v.size() == 4)
                rect = QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
        } else if (args[i] == "--color" && i + 1 < args.size()) {
            colour = QColor(args[++i]);
        } else if (args[i] == "--pattern") {
            pattern = true;
        }
    }
    if (!pattern && !colour.isValid()) {
        std::fprintf(stderr, "usage: zoompeer --rect X,Y,W,H (--pattern | --color #rrggbb)\n");
        return 2;
    }
    PeerWindow window;
    window.setFlag(Qt::FramelessWindowHint);
    window.setGeometry(rect);
    if (pattern) {
        window.picture = ZoomPatternImage(rect.size());
    } else {
        window.picture = QImage(rect.size(), QImage::Format_RGB32);
        window.picture.fill(colour);
    }
    window.show();
    return app.exec();
}
