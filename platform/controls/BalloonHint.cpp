#include "platform/controls/BalloonHint.h"

#include <QApplication>
#include <QBitmap>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>

namespace {
constexpr int kMargin = 8;
constexpr int kStem = 14;       // height of the stem
constexpr int kStemOffset = 20; // from the balloon's side to the stem
constexpr int kMaxTextWidth = 320;
} // namespace

// The balloon: a rounded box with a stem whose tip is the point it shows.
// Shaped by a mask, so it needs no compositing; never takes the focus and
// takes no clicks. Not a Qt::ToolTip window: with one of those shown, presses
// on the program's own windows did not reach them on X11.
class TBalloonWindow : public QWidget
{
public:
    TBalloonWindow(const QString &header, const QString &hint, QPoint tip)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                              | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                              | Qt::WindowTransparentForInput),
          Header(header), Hint(hint), Tip(tip)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_X11NetWmWindowTypeToolTip);
        setAttribute(Qt::WA_DeleteOnClose);
        QFont bold = font();
        bold.setBold(true);
        FHeaderFont = bold;
        const QRect headerRect = QFontMetrics(bold).boundingRect(
            QRect(0, 0, kMaxTextWidth, 1000), Qt::TextWordWrap, header);
        const QRect hintRect = fontMetrics().boundingRect(QRect(0, 0, kMaxTextWidth, 1000),
                                                          Qt::TextWordWrap, hint);
        const int gap = header.isEmpty() || hint.isEmpty() ? 0 : 4;
        FBody = QRect(0, 0, qMax(headerRect.width(), hintRect.width()) + 2 * kMargin,
                      headerRect.height() + gap + hintRect.height() + 2 * kMargin);
        FBody.setWidth(qMax(FBody.width(), kStemOffset * 2 + kStem));
        FHeaderRect = QRect(kMargin, kMargin, FBody.width() - 2 * kMargin, headerRect.height());
        FHintRect = QRect(kMargin, FHeaderRect.bottom() + 1 + gap, FBody.width() - 2 * kMargin,
                          hintRect.height());

        // Above the point when there is room on its screen, else below it;
        // kept inside the screen sideways.
        const QScreen *screen = QGuiApplication::screenAt(tip);
        const QRect area = screen ? screen->availableGeometry() : QRect(tip, QSize(1, 1));
        const int height = FBody.height() + kStem;
        FBelow = tip.y() - height < area.top();
        int left = tip.x() - kStemOffset;
        left = qMax(area.left(), qMin(left, area.right() + 1 - FBody.width()));
        const int top = FBelow ? tip.y() : tip.y() - height + 1;
        setGeometry(left, top, FBody.width(), height);
        if (FBelow) {
            FHeaderRect.translate(0, kStem);
            FHintRect.translate(0, kStem);
            FBody.translate(0, kStem);
        }
        setMask(QRegion(Outline().toFillPolygon().toPolygon()));
    }

    const QString Header;
    const QString Hint;
    const QPoint Tip;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillPath(Outline(), palette().color(QPalette::ToolTipBase));
        p.setPen(palette().color(QPalette::ToolTipText));
        p.drawPath(Outline());
        p.setFont(FHeaderFont);
        p.drawText(FHeaderRect, Qt::TextWordWrap, Header);
        p.setFont(font());
        p.drawText(FHintRect, Qt::TextWordWrap, Hint);
    }

private:
    // The box and the stem, in the window's coordinates.
    QPainterPath Outline() const
    {
        QPainterPath box;
        box.addRoundedRect(QRectF(FBody).adjusted(0, 0, -1, -1), 6, 6);
        const QPoint tip = Tip - geometry().topLeft();
        const int baseX = qBound(kMargin, tip.x(), width() - kMargin - kStem / 2);
        const int baseY = FBelow ? FBody.top() + 1 : FBody.bottom() - 1;
        QPainterPath stem;
        stem.moveTo(baseX, baseY);
        stem.lineTo(tip.x(), FBelow ? 0 : height() - 1);
        stem.lineTo(baseX + kStem, baseY);
        stem.closeSubpath();
        return box.united(stem);
    }

    QFont FHeaderFont;
    QRect FBody, FHeaderRect, FHintRect;
    bool FBelow = false;
};

TJvBalloonHint::TJvBalloonHint(QObject *owner) : QObject(owner)
{
    FHide.setSingleShot(true);
    connect(&FHide, &QTimer::timeout, this, &TJvBalloonHint::CancelHint);
}

TJvBalloonHint::~TJvBalloonHint()
{
    CancelHint();
}

void TJvBalloonHint::ActivateHint(QWidget *control, const QString &hint, const QString &header, int visibleMs)
{
    CancelHint();
    if (!control)
        return;
    const QPoint tip = control->mapToGlobal(control->rect().center());
    FWindow = new TBalloonWindow(header, hint, tip);
    FWindow->show();
    FHide.start(qMax(0, visibleMs));
}

void TJvBalloonHint::CancelHint()
{
    FHide.stop();
    if (FWindow)
        FWindow->close(); // deletes itself
    FWindow = nullptr;
}

void TJvBalloonHint::SetUseBalloonAsApplicationHint(bool use)
{
    if (use == FApplicationHint || !qApp)
        return;
    FApplicationHint = use;
    if (use)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// A control's hint is asked for (the pointer rests on it): the balloon shows
// it instead of the plain tool tip, for as long as a tool tip would stay.
bool TJvBalloonHint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->toolTip().isEmpty()) {
            const int ms = widget->toolTipDuration() > 0 ? widget->toolTipDuration() : 10000;
            ActivateHint(widget, widget->toolTip(), QString(), ms);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QWidget *TJvBalloonHint::Balloon() const
{
    return FWindow;
}

QString TJvBalloonHint::Header() const
{
    return FWindow ? FWindow->Header : QString();
}

QString TJvBalloonHint::Hint() const
{
    return FWindow ? FWindow->Hint : QString();
}

QPoint TJvBalloonHint::Tip() const
{
    return FWindow ? FWindow->Tip : QPoint();
}
