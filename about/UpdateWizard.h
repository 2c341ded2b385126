// The update wizard: one page at a time beside the billboard picture, driving
// a TWebUpdate. Welcome ("Iniciar"), current and new version ("Obter
// atualização"), what is new, the application's components, the download
// with the current file's and the total progress ("Cancelar"), and the final
// page ("Reiniciar"). Transfers run in the background: the wizard never
// blocks the event loop, and "Cancelar" or "Sair" stop them within a second.
#pragma once

#include "platform/update/WebUpdate.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class TAdvProgressBar;

// The wizard's texts.
struct TWebUpdateWizardPortugese {
    QString Welcome = QStringLiteral("Clique iniciar para verificar se há novas atualizações...");
    QString StartButton = QStringLiteral("Iniciar");
    QString NextButton = QStringLiteral("Próximo");
    QString ExitButton = QStringLiteral("Sair");
    QString RestartButton = QStringLiteral("Reiniciar");
    QString CancelButton = QStringLiteral("Cancelar");
    QString FailedDownload = QStringLiteral("Falha no download da atualização");
    QString GetUpdateButton = QStringLiteral("Obter atualização");
    QString NewVersionFound = QStringLiteral("Nova versão encontrada");
    QString NewVersion = QStringLiteral("Nova versão");
    QString NoNewVersionAvail = QStringLiteral("Não há novas versões disponíveis.");
    QString NewVersionAvail = QStringLiteral("Nova versão disponível.");
    QString CurrentVersion = QStringLiteral("Versão atual");
    QString NoFilesFound = QStringLiteral("Nenhum arquivo encontrado para a atualização");
    QString NoUpdateOnServer = QStringLiteral("Nenhuma atualização encontrada no servidor...");
    QString CannotConnect = QStringLiteral("Não foi possível conectar ao servidor de atualização ou");
    QString WhatsNew = QStringLiteral("O que há de novo");
    QString ComponentsAvail = QStringLiteral("Componentes da aplicação disponíveis");
    QString DownloadingFiles = QStringLiteral("Fazendo o download dos arquivos");
    QString CurrentProgress = QStringLiteral("Progresso do arquivo atual");
    QString TotalProgress = QStringLiteral("Progresso total");
    QString UpdateComplete = QStringLiteral("Atualização concluída...");
    QString RestartInfo = QStringLiteral("Clique reiniciar para iniciar a aplicação atualizada.");
    QString WhatsNewPopup = QStringLiteral("Exibir no Notepad");
    // The checks made before any download.
    QString FolderNotWritable =
        QStringLiteral("A pasta do programa não permite gravação: não é possível instalar a atualização");
    QString NotEnoughSpace = QStringLiteral("Não há espaço livre suficiente em disco para a atualização");
    // The patch utility's, shown while the files are put in place.
    QString PatchStatusMessage = QStringLiteral("Pastas");
    QString PatchStatusCaption = QStringLiteral("Utilitário de pasta");
};

class TWebUpdateWizard : public QDialog
{
    Q_OBJECT

public:
    enum TPage { pgWelcome, pgVersion, pgWhatsNew, pgComponents, pgDownload, pgFinal };

    TWebUpdateWizard(const TWebUpdateSettings &settings, QWidget *parent = nullptr);
    ~TWebUpdateWizard() override;

    const TWebUpdateWizardPortugese Texts;

    // With changeFolder, makes the executable's folder (the settings'
    // AppFolder) the process's current folder first; then shows the wizard
    // modally. True when the user chose "Reiniciar".
    bool Execute(bool changeFolder);

    TWebUpdate *Update() const { return FUpdate; }
    TPage Page() const;

    // Controls, for the handlers and the tests.
    QLabel *imgBillboard = nullptr;
    QStackedWidget *pages = nullptr;
    QLabel *lblWelcome = nullptr;
    QLabel *lblVersionTitle = nullptr;
    QLabel *lblCurrentVersion = nullptr;
    QLabel *lblNewVersion = nullptr;
    QLabel *lblVersionStatus = nullptr;
    QLabel *lblWhatsNew = nullptr;
    QPlainTextEdit *mmoWhatsNew = nullptr;
    QMenu *mnuWhatsNew = nullptr;
    QLabel *lblComponents = nullptr;
    QVBoxLayout *boxComponents = nullptr;
    QList<QCheckBox *> chkComponents;
    QLabel *lblDownloading = nullptr;
    QLabel *lblCurrentFile = nullptr;
    TAdvProgressBar *pbCurrent = nullptr;
    TAdvProgressBar *pbTotal = nullptr;
    QLabel *lblDownloadStatus = nullptr;
    QLabel *lblComplete = nullptr;
    QLabel *lblRestartInfo = nullptr;
    QPushButton *btnAction = nullptr; // the page's own button: Iniciar, Obter atualização, Próximo, Reiniciar
    QPushButton *btnExit = nullptr;   // Sair, or Cancelar while files come

    // Opens the "what is new" text in the desktop's text editor. Tests
    // replace it; by default a text file in the temporary folder is opened.
    std::function<void(const QString &text)> OpenInEditor;

private:
    void BuildPages();
    void ShowPage(TPage page);
    void ActionClick();
    void ExitClick();
    // What the update told: the version page's or the download page's outcome.
    void ShowCheckResult(TUpdateStatus status);
    void ShowDownloadResult(TUpdateStatus status);
    QString StatusText(TUpdateStatus status) const;
    // "Próximo" on the components page: the chosen ones are fetched.
    void DownloadChosen();

    TWebUpdate *FUpdate = nullptr;
    bool FRestart = false;
    QString FAppFolder;
};
