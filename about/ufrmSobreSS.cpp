/*
 * Builds the program's own about dialog on top of the general one, adding the about text in the
 * first tab, an advice label and the update button, and holds the program-wide update hooks.
 * Pressing the button runs a TWebUpdateWizard with the built-in settings. When the wizard ends
 * with a restart, it calls RestartAfterUpdate with the executable path taken before the update.
 * OpenAboutDialog replaces any dialog held in FrmSobreSS, and FinishInterruptedUpdate uses the
 * same settings to complete or undo an install that was cut short, at program start.
 */
#include "about/ufrmSobreSS.h"

#include "about/UpdateWizard.h"
#include "platform/forms/Application.h"
#include "shell/UDefs.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TWindowRef<TFrmSobreSS> FrmSobreSS;

const QStringList kUserFileNames = {QStringLiteral("RizavOdorIZU.ini"), QStringLiteral("SlideView.ini"),
                                    QStringLiteral("SlideViewZoom.ini")};

void FinishInterruptedUpdate(const QString &exe)
{
    const TWebUpdateSettings settings = BuiltInUpdateSettings(exe);
    UpdateInstall::FinishInterrupted(settings.AppFolder,
                                     TUpdateLog(QDir(settings.AppFolder).filePath(settings.LogName)));
    // An empty TempFolder in the settings means the system's temporary folder is swept.
    UpdateInstall::RemoveStaleTempFolders(settings.TempFolder.isEmpty() ? QDir::tempPath() : settings.TempFolder);
}
// Empty until the main window assigns it; callers test it before calling.
std::function<void(const QString &exe)> RestartAfterUpdate;

const QStringList TFrmSobreSS::kAboutLines = {
    QStringLiteral("Olá!"),
    QString(),
    QStringLiteral("Sei que existem muitos \"Slide Viewers\" por ai no mercado, mas criei este aplicativo para "),
    QStringLiteral("ter alguns recursos que não encontrei em outros visualizadores."),
    QString(),
    QStringLiteral("Estou implementando minhas idéias."),
    QString(),
    QStringLiteral("Vou disponibilizar uma versão inicial com recursos básicos. A medida que for "),
    QStringLiteral("implementando novos recursos vou disponibilizar atualizações para quem já estiver com "),
    QStringLiteral("ele instalado e disponibilizar um instalador atualizado no meu site."),
    QStringLiteral("Então, se vocês gostarem do aplicativo, por favor, divulguem e façam uma contribuição "),
    QStringLiteral("de qualquer valor no meu site."),
    QString(),
    QStringLiteral("Espero que gostem"),
    QStringLiteral("O Desenvolvedor (Rilo)"),
};

TFrmSobreSS::TFrmSobreSS(QWidget *parent) : TFrmSobre(parent)
{
    setWindowTitle(QStringLiteral("Sobre Nuvra Vevir Urod"));
    // The program's own name and the version read from the executable, in
    // place of the general dialog's placeholders.
    Set_iProject(kApplicationTitle);
    Set_iVersion(AppVersion);

    mmoSobre = new QPlainTextEdit(cxTabSheet1);
    mmoSobre->setObjectName(QStringLiteral("mmoSobre"));
    mmoSobre->setReadOnly(true);
    // The empty strings of kAboutLines become blank lines between paragraphs.
    mmoSobre->setPlainText(kAboutLines.join(QLatin1Char('\n')));
    auto *fill = new QVBoxLayout(cxTabSheet1);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(mmoSobre);

    lbl2 = new QLabel(QStringLiteral("Recomendo salvar seu trabalho antes de atualizar...\n"
                                     "Caso isto seja aplicável à este software"),
                      this);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    lbl2->setGeometry(488, 320, 245, 26);

    btnAtualizar = new QPushButton(QStringLiteral("Atualizar"), this);
    btnAtualizar->setObjectName(QStringLiteral("btnAtualizar"));
    btnAtualizar->setGeometry(522, 365, 159, 92);
    connect(btnAtualizar, &QPushButton::clicked, this, [this] { btnAtualizarClick(btnAtualizar); });
}

void TFrmSobreSS::btnAtualizarClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Taken before the update may replace the executable.
    const QString exe = Application->ExeName();
    // The wizard lives on the stack and is gone when this handler returns.
    TWebUpdateWizard wizard(BuiltInUpdateSettings(exe), this);
    // Both conditions are needed: the user pressed Reiniciar, and a restart hook exists.
    if (wizard.Execute(true) && RestartAfterUpdate)
        RestartAfterUpdate(exe);
}

QPoint TFrmSobreSS::StartPosition() const
{
    // Unlike the base form, this dialog is always centred on the primary screen, never on the main
    // window.
    const QScreen *screen = QGuiApplication::primaryScreen();
    return CentredIn(screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kClientSize));
}

void OpenAboutDialog()
{
    // Any earlier dialog is freed first, so only the new one is referenced.
    FrmSobreSS.Free();
    auto *dialog = new TFrmSobreSS();
    FrmSobreSS = dialog;
    dialog->show();
}
