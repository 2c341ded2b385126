#include "shell/splash/ufrmBaseDLG.h"

#include "platform/controls/GradientPanel.h"
#include "platform/controls/Shaper.h"
#include "resources/art/Art.h"

#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRawFont>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

namespace {

int gLiveCount = 0;

// Longest wait in Refresh for the window system to show the window.
constexpr int kRefreshWaitMs = 1000;

// Dark type that reads on the art's light paper.
const QColor kLabelColor(0x1d, 0x35, 0x57);

QFont DesignFont(bool bold = false)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

// MS Sans Serif from fonts-wine has bitmap strikes only, and Qt thickens
// outline glyphs only: asked for bold, it draws the plain face. Such a face
// is made bold the way the classic desktop did: the text is drawn twice, one
// pixel apart, and each character is one pixel wider.
bool NeedsOverstrike(const QFont &font)
{
    if (!font.bold())
        return false;
    const QRawFont face = QRawFont::fromFont(font);
    return face.isValid() && !QFontDatabase::isSmoothlyScalable(face.familyName(), face.styleName()) &&
           QFontDatabase::weight(face.familyName(), face.styleName()) < QFont::DemiBold;
}

class TBoldLabel : public QLabel
{
public:
    TBoldLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        QFont font = DesignFont(true);
        FOverstrike = NeedsOverstrike(font);
        if (FOverstrike)
            font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        setFont(font);
    }

    QSize sizeHint() const override { return QLabel::sizeHint() + QSize(FOverstrike ? 1 : 0, 0); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!FOverstrike) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment()));
        for (const QRect &at : {area, area.translated(1, 0)})
            style()->drawItemText(&painter, at, flags, palette(), isEnabled(), text(), foregroundRole());
    }

private:
    bool FOverstrike = false;
};

QLabel *ArtLabel(QWidget *parent, const QString &text)
{
    auto *label = new TBoldLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kLabelColor);
    label->setPalette(palette);
    label->setAutoFillBackground(false);
    return label;
}

} // namespace

TfrmBaseDLG::TfrmBaseDLG(QWidget *parent) : TForm(parent)
{
    ++gLiveCount;

    // A splash-type window: the window manager neither decorates it nor
    // lists it among the task windows.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("BaseDLG"));
    setFont(DesignFont());

    Titulo = new TGradientHeaderPanel(this);
    Titulo->setGeometry(33, 384, 648, 30);
    Titulo->SetCaption(QStringLiteral("Nuvra System BR - Buscando o futuro"));

    Icone = new QLabel(this);
    Icone->setGeometry(592, 96, 65, 65);
    Icone->setAlignment(Qt::AlignCenter);
    Icone->setPixmap(QPixmap(Art::ProgramIcon).scaled(Icone->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    ShaperDLG = new TAdvShaper(this);
    ShaperDLG->SetMask(Art::SplashMask);
    ShaperDLG->SetMaskColor(Qt::yellow);

    lblVersao = ArtLabel(this, QStringLiteral("Versão 1.0.0.1"));
    lblVersao->move(392, 122);
    lblVersao->adjustSize();

    lblProject = ArtLabel(this, QStringLiteral("Nome do projeto"));
    lblProject->move(24, 96);
    lblProject->setFixedSize(562, 20);

    // The art lies beneath everything else.
    img1 = new QLabel(this);
    img1->setPixmap(QPixmap(Art::Splash));
    img1->setScaledContents(true);
    img1->lower();

    SetClientSize(QSize(700, 431));

    FormCreate();
}

TfrmBaseDLG::~TfrmBaseDLG()
{
    --gLiveCount;
}

int TfrmBaseDLG::LiveCount()
{
    return gLiveCount;
}

void TfrmBaseDLG::FormCreate()
{
}

void TfrmBaseDLG::SetClientSize(const QSize &size)
{
    setFixedSize(size);
    img1->setGeometry(QRect(QPoint(), size));
    ShaperDLG->SetBounds(QRect(QPoint(), size));
    ShaperDLG->Apply();
    move(CenteredPosition());
}

QPoint TfrmBaseDLG::CenteredPosition() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return pos();
    const QRect area = screen->availableGeometry();
    return {area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2};
}

void TfrmBaseDLG::Set_iProject(const QString &value)
{
    FProject = value;
    lblProject->setText(value);
}

void TfrmBaseDLG::Set_iVersion(const QString &value)
{
    FVersion = value;
    lblVersao->setText(value);
    lblVersao->adjustSize();
}

void TfrmBaseDLG::Set_iTitle(const QString &value)
{
    FTitle = value;
    Titulo->SetCaption(value);
}

void TfrmBaseDLG::MostraForm()
{
    show();
}

void TfrmBaseDLG::FormClose(TCloseAction &Action)
{
    Action = TCloseAction::caNone;
}

void TfrmBaseDLG::showEvent(QShowEvent *event)
{
    // Centred whatever placement was set before; through TForm's setters so
    // that a placement still waiting for the window frame is replaced too.
    const QPoint centred = CenteredPosition();
    SetLeft(centred.x());
    SetTop(centred.y());
    TForm::showEvent(event);
}

bool TfrmBaseDLG::event(QEvent *event)
{
    const bool result = TForm::event(event);
    // Qt paints a top-level widget only once its window is exposed, and
    // puts the picture on the screen right after the paint events.
    if (event->type() == QEvent::Paint) {
        FPainted = true;
        if (FRefreshLoop)
            FRefreshLoop->quit();
    }
    return result;
}

void TfrmBaseDLG::Refresh()
{
    if (!isVisible())
        return;
    FPainted = false;
    repaint();
    if (FPainted)
        return;
    // Not on the screen yet: handle the window system's events (not the
    // user's) until the window is exposed and painted.
    QPointer<TfrmBaseDLG> self(this);
    QEventLoop loop;
    FRefreshLoop = &loop;
    QTimer::singleShot(kRefreshWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (self)
        FRefreshLoop = nullptr;
}
