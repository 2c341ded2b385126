/*
 * Lays out the general about form at fixed pixel positions on a white, fixed-size window: a tab
 * control filling the left 433 pixels, the logo frame at the top right, and maroon captions over
 * the project marquee and the version label. The property setters keep the stored values and the
 * labels in step, and the constructor sets placeholder values through them. The window is
 * positioned once, on its first show, at the corner StartPosition gives, which subclasses may
 * override. CentredIn turns an area into the corner that centres the window in it.
 */
#include "about/uFrmSobre.h"

#include "about/uFrameLogo.h"
#include "platform/controls/BehaviorLabel.h"
#include "platform/forms/Application.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>

namespace {

QFont Face(const char *family, int pixelSize)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    return font;
}

// The caption gets its own size from adjustSize, so only its corner is given.
QLabel *TitleLabel(QWidget *parent, const QString &caption, int x, int y)
{
    auto *label = new QLabel(caption, parent);
    label->setFont(Face("MS Sans Serif", 16));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x80, 0, 0)); // maroon
    label->setPalette(palette);
    label->move(x, y);
    label->adjustSize();
    return label;
}

} // namespace

TFrmSobre::TFrmSobre(QWidget *parent) : TForm(parent)
{
    // A dialog frame with the system menu and a close box; the fixed size
    // leaves nothing to resize or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Sobre"));
    setFixedSize(kClientSize);
    setFont(Face("MS Sans Serif", 11));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    Label1 = TitleLabel(this, QStringLiteral("Projeto:"), 456, 184);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = TitleLabel(this, QStringLiteral("Versão"), 456, 232);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = TitleLabel(this, QStringLiteral("Atualização"), 456, 288);
    Label3->setObjectName(QStringLiteral("Label3"));

    jvbLabelProject = new TJvBehaviorLabel(this);
    jvbLabelProject->setObjectName(QStringLiteral("jvbLabelProject"));
    jvbLabelProject->setFont(Face("Verdana", 24));
    jvbLabelProject->setGeometry(456, 200, 379, 29);

    jvLabelVersao = new QLabel(this);
    jvLabelVersao->setObjectName(QStringLiteral("jvLabelVersao"));
    jvLabelVersao->setFont(Face("Verdana", 24));
    jvLabelVersao->setGeometry(456, 248, 150, 29);
    jvLabelVersao->setAttribute(Qt::WA_TranslucentBackground);

    FrameLogo1 = new TFrameLogo(this);
    FrameLogo1->setObjectName(QStringLiteral("FrameLogo1"));
    FrameLogo1->setGeometry(432, 0, 340, 163);

    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1->setGeometry(0, 0, 433, kClientSize.height());
    cxPageControl1->setUsesScrollButtons(true);
    // Created without a parent; addTab reparents them into the tab control.
    cxTabSheet1 = new QWidget;
    cxTabSheet1->setObjectName(QStringLiteral("cxTabSheet1"));
    cxTabSheet2 = new QWidget;
    cxTabSheet2->setObjectName(QStringLiteral("cxTabSheet2"));
    cxPageControl1->addTab(cxTabSheet1, QStringLiteral("Sobre"));
    cxPageControl1->addTab(cxTabSheet2, QStringLiteral("Colaboradores"));

    // The texts of the form, until someone writes the properties.
    Set_iProject(QStringLiteral("outro"));
    Set_iVersion(QStringLiteral("1.0.0.0 Beta"));
}

void TFrmSobre::Set_iProject(const QString &value)
{
    FProject = value;
    // Stopping the marquee before the new text and starting it afterwards makes it run with that
    // text.
    jvbLabelProject->SetActive(false);
    jvbLabelProject->SetText(value);
    jvbLabelProject->SetActive(true);
}

void TFrmSobre::Set_iVersion(const QString &value)
{
    FVersion = value;
    jvLabelVersao->setText(value);
}

void TFrmSobre::Set_iTitle(const QString &value)
{
    FTitle = value;
    setWindowTitle(QStringLiteral("Sobre - ") + value);
}

void TFrmSobre::showEvent(QShowEvent *event)
{
    // Only the first show places the window; later shows keep wherever it was.
    if (!FPlaced) {
        FPlaced = true;
        move(StartPosition());
    }
    TForm::showEvent(event);
}

QPoint TFrmSobre::StartPosition() const
{
    // A visible main form takes precedence over the screen.
    if (const QWidget *main = Application ? Application->MainForm() : nullptr; main && main->isVisible())
        return CentredIn(main->frameGeometry());
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the area is the window's own size at the origin, which gives the
    // corner (0, 0).
    return CentredIn(screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kClientSize));
}

QPoint TFrmSobre::CentredIn(const QRect &area) const
{
    // For an area of 1920 x 1080 at the origin, the centre is (959, 539), which gives (571, 300)
    // for the 776 x 478 client.
    return area.center() - QPoint(kClientSize.width() / 2, kClientSize.height() / 2);
}
