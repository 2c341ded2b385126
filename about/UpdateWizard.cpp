/*
 * Runs the update as a modal wizard of six pages held in a stacked widget, beside a billboard
 * picture, with one action button and one exit button below. The TPage values are the stack's
 * indexes, so ShowPage and Page convert directly between the two. ActionClick moves forward
 * according to the current page, while TWebUpdate's signals fill in the version page
 * (ShowCheckResult), the progress bars and the download outcome (ShowDownloadResult). A finished
 * download is installed from ShowDownloadResult before the final page appears. Execute returns
 * true only when that page's restart button was pressed.
 */
#include "about/UpdateWizard.h"

#include "platform/controls/ExtCtrls.h"
#include "platform/forms/Application.h"
#include "resources/art/Art.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kBillboardWidth = 300;

// A 14-pixel word-wrapped label, used as each page's title.
QLabel *Heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QLabel *Line(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// The text goes to a file of its own that the desktop opens with its editor.
void OpenTextInEditor(const QString &text)
{
    // The XXXXXX is replaced with a unique suffix, so one opening never overwrites the file of
    // another.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vevir-novidades-XXXXXX.txt"));
    // The file must outlive this function because the editor reads it after openUrl returns, so it
    // is kept when file goes out of scope.
    file.setAutoRemove(false);
    if (!file.open())
        return;
    file.write(text.toUtf8());
    // Closed before opening, so the written bytes are on disk when the editor reads them.
    file.close();
    QDesktopServices::openUrl(QUrl::fromLocalFile(file.fileName()));
}

} // namespace

TWebUpdateWizard::TWebUpdateWizard(const TWebUpdateSettings &settings, QWidget *parent)
    : QDialog(parent), FAppFolder(settings.AppFolder)
{
    setWindowTitle(QStringLiteral("Atualização"));
    setModal(true);
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(12);
    font.setBold(true);
    setFont(font);
    // The default opener; tests may assign another to OpenInEditor after construction.
    OpenInEditor = OpenTextInEditor;

    // The wizard owns the update object through Qt's parent, and the update's signals are what
    // advance the version and download pages.
    FUpdate = new TWebUpdate(settings, this);
    connect(FUpdate, &TWebUpdate::CheckDone, this, &TWebUpdateWizard::ShowCheckResult);
    connect(FUpdate, &TWebUpdate::DownloadDone, this, &TWebUpdateWizard::ShowDownloadResult);
    connect(FUpdate, &TWebUpdate::FileProgress, this, [this](const QString &name, qint64 done, qint64 size) {
        lblCurrentFile->setText(name);
        // A file larger than INT_MAX / 2 bytes is shown on a scale of INT_MAX / 2. For a
        // 3,000,000,000-byte file with 1,500,000,000 bytes done, the maximum is 1,073,741,823 and
        // the position 536,870,911, so both stay within the bar's int range.
        pbCurrent->SetMax(int(qMin<qint64>(size, INT_MAX / 2)));
        pbCurrent->SetPosition(int(size > INT_MAX / 2 ? done * (INT_MAX / 2) / size : done));
    });
    connect(FUpdate, &TWebUpdate::TotalProgress, this, [this](qint64 done, qint64 total) {
        // Whole percents keep the bar in range for any size.
        pbTotal->SetMax(100);
        // For example, 250 of 1000 bytes gives 25; a total of zero shows an empty bar.
        pbTotal->SetPosition(total > 0 ? int(done * 100 / total) : 0);
    });

    // The billboard at 300 pixels wide, then the page, then the buttons.
    imgBillboard = new QLabel(this);
    imgBillboard->setObjectName(QStringLiteral("imgBillboard"));
    const QPixmap billboard(Art::Billboard);
    imgBillboard->setPixmap(billboard.scaledToWidth(kBillboardWidth, Qt::SmoothTransformation));
    imgBillboard->setAlignment(Qt::AlignTop);

    pages = new QStackedWidget(this);
    BuildPages();

    btnAction = new QPushButton(this);
    btnAction->setObjectName(QStringLiteral("btnAction"));
    btnExit = new QPushButton(this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    // Enter takes the page's own step.
    btnAction->setDefault(true);
    // So that focusing the exit button never makes Enter cancel or close the wizard.
    btnExit->setAutoDefault(false);
    connect(btnAction, &QPushButton::clicked, this, &TWebUpdateWizard::ActionClick);
    connect(btnExit, &QPushButton::clicked, this, &TWebUpdateWizard::ExitClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAction);
    buttons->addWidget(btnExit);
    auto *right = new QVBoxLayout;
    right->addWidget(pages, 1);
    right->addLayout(buttons);
    auto *all = new QHBoxLayout(this);
    all->addWidget(imgBillboard);
    all->addLayout(right, 1);
    resize(720, 360);

    // Also sets the button texts, so it must come after both buttons exist.
    ShowPage(pgWelcome);
}

TWebUpdateWizard::~TWebUpdateWizard() = default;

void TWebUpdateWizard::BuildPages()
{
    // Each call appends one page to the stack, so the order of the calls below must match the
    // TPage enumeration, whose values are used as stack indexes.
    auto page = [this] {
        auto *widget = new QWidget(pages);
        auto *layout = new QVBoxLayout(widget);
        pages->addWidget(widget);
        return layout;
    };

    QVBoxLayout *welcome = page();
    lblWelcome = Line(Texts.Welcome, pages);
    welcome->addWidget(lblWelcome);
    welcome->addStretch();

    QVBoxLayout *version = page();
    // Left empty here; ActionClick and ShowCheckResult fill these labels once the check runs.
    lblVersionTitle = Heading(QString(), pages);
    lblCurrentVersion = Line(QString(), pages);
    lblNewVersion = Line(QString(), pages);
    lblVersionStatus = Line(QString(), pages);
    for (QLabel *label : {lblVersionTitle, lblCurrentVersion, lblNewVersion, lblVersionStatus})
        version->addWidget(label);
    version->addStretch();

    QVBoxLayout *whatsNew = page();
    lblWhatsNew = Heading(Texts.WhatsNew, pages);
    mmoWhatsNew = new QPlainTextEdit(pages);
    mmoWhatsNew->setObjectName(QStringLiteral("mmoWhatsNew"));
    mmoWhatsNew->setReadOnly(true);
    mmoWhatsNew->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu's only action sends the memo's whole text to OpenInEditor, and does nothing when no
    // opener is set.
    mnuWhatsNew = new QMenu(this);
    QAction *open = mnuWhatsNew->addAction(Texts.WhatsNewPopup);
    connect(open, &QAction::triggered, this, [this] {
        if (OpenInEditor)
            OpenInEditor(mmoWhatsNew->toPlainText());
    });
    connect(mmoWhatsNew, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { mnuWhatsNew->popup(mmoWhatsNew->mapToGlobal(at)); });
    whatsNew->addWidget(lblWhatsNew);
    whatsNew->addWidget(mmoWhatsNew, 1);

    // Kept as a member because ActionClick inserts one check box for each component above this
    // page's closing stretch.
    boxComponents = page();
    lblComponents = Heading(Texts.ComponentsAvail, pages);
    boxComponents->addWidget(lblComponents);
    boxComponents->addStretch();

    QVBoxLayout *download = page();
    lblDownloading = Heading(Texts.DownloadingFiles, pages);
    lblCurrentFile = Line(QString(), pages);
    pbCurrent = new TAdvProgressBar(pages);
    pbTotal = new TAdvProgressBar(pages);
    lblDownloadStatus = Line(QString(), pages);
    download->addWidget(lblDownloading);
    download->addWidget(Line(Texts.CurrentProgress, pages));
    download->addWidget(lblCurrentFile);
    download->addWidget(pbCurrent);
    download->addWidget(Line(Texts.TotalProgress, pages));
    download->addWidget(pbTotal);
    download->addWidget(lblDownloadStatus);
    download->addStretch();

    QVBoxLayout *final = page();
    lblComplete = Heading(Texts.UpdateComplete, pages);
    lblRestartInfo = Line(Texts.RestartInfo, pages);
    final->addWidget(lblComplete);
    final->addWidget(lblRestartInfo);
    final->addStretch();
}

TWebUpdateWizard::TPage TWebUpdateWizard::Page() const
{
    // Valid only because the pages are added in TPage order.
    return TPage(pages->currentIndex());
}

void TWebUpdateWizard::ShowPage(TPage page)
{
    pages->setCurrentIndex(page);
    // Every page starts from the same button state, so a hidden action button, a disabled exit
    // button or a Cancelar caption left by an earlier page never carries over.
    btnExit->setText(Texts.ExitButton);
    btnExit->setEnabled(true);
    btnAction->setEnabled(true);
    btnAction->setVisible(true);
    switch (page) {
    case pgWelcome: btnAction->setText(Texts.StartButton); break;
    case pgVersion: btnAction->setText(Texts.GetUpdateButton); break;
    case pgWhatsNew:
    case pgComponents: btnAction->setText(Texts.NextButton); break;
    case pgDownload:
        // No action button while files come; the only way out is Cancelar, which ExitClick
        // handles.
        btnAction->setVisible(false);
        btnExit->setText(Texts.CancelButton);
        break;
    case pgFinal: btnAction->setText(Texts.RestartButton); break;
    }
}

void TWebUpdateWizard::ActionClick()
{
    switch (Page()) {
    case pgWelcome:
        // The version page waits for the server; the button comes with a new version.
        ShowPage(pgVersion);
        btnAction->setVisible(false);
        lblVersionTitle->clear();
        // The installed version from the settings is shown at once; the server's version is filled
        // in later.
        lblCurrentVersion->setText(Texts.CurrentVersion + QStringLiteral(": ") + FUpdate->Settings().CurrentVersion);
        lblNewVersion->clear();
        lblVersionStatus->clear();
        // Returns at once; the outcome arrives through CheckDone in ShowCheckResult.
        FUpdate->StartCheck();
        break;
    case pgVersion:
        // With no news text, the what-is-new page is skipped and control falls through to building
        // the components page.
        if (!FUpdate->WhatsNew().isEmpty()) {
            mmoWhatsNew->setPlainText(FUpdate->WhatsNew());
            ShowPage(pgWhatsNew);
            break;
        }
        [[fallthrough]];
    case pgWhatsNew: {
        // The boxes are rebuilt from the update's current component list each time, after deleting
        // any earlier ones, so none are duplicated; every component starts checked.
        qDeleteAll(chkComponents);
        chkComponents.clear();
        for (const QString &name : FUpdate->Components()) {
            auto *box = new QCheckBox(name, pages);
            box->setChecked(true);
            // Inserted before the page's last item, its stretch, so the boxes stay under the
            // heading at the top.
            boxComponents->insertWidget(boxComponents->count() - 1, box);
            chkComponents.append(box);
        }
        ShowPage(pgComponents);
        break;
    }
    case pgComponents: DownloadChosen(); break;
    case pgDownload: break;
    case pgFinal:
        // The flag that Execute returns; accept ends the exec call there.
        FRestart = true;
        accept();
        break;
    }
}

void TWebUpdateWizard::DownloadChosen()
{
    QStringList chosen;
    // The captions of the checked boxes are the component names handed to StartDownload.
    for (QCheckBox *box : std::as_const(chkComponents)) {
        if (box->isChecked())
            chosen.append(box->text());
    }
    ShowPage(pgDownload);
    lblDownloadStatus->clear();
    pbCurrent->SetPosition(0);
    pbTotal->SetPosition(0);
    // With nothing ticked, no transfer starts: the download page shows the no-files text at once
    // and the exit button reads Sair again.
    if (chosen.isEmpty()) {
        ShowDownloadResult(TUpdateStatus::NoFilesFound);
        return;
    }
    FUpdate->StartDownload(chosen);
}

void TWebUpdateWizard::ExitClick()
{
    if (Page() == pgDownload && FUpdate->Busy()) {
        // ShowDownloadResult follows within a second with Cancelled.
        btnExit->setEnabled(false);
        FUpdate->Cancel();
        return;
    }
    // Any other exit, including one during the version check, stops what is running and closes
    // with FRestart still false.
    FUpdate->Cancel();
    reject();
}

void TWebUpdateWizard::ShowCheckResult(TUpdateStatus status)
{
    if (status == TUpdateStatus::NewVersion) {
        lblVersionTitle->setText(Texts.NewVersionFound);
        lblNewVersion->setText(Texts.NewVersion + QStringLiteral(": ") + FUpdate->Control().Version);
        lblVersionStatus->setText(Texts.NewVersionAvail);
        btnAction->setVisible(true);
        return;
    }
    // For any other outcome the action button stays hidden, so the user can only leave.
    lblVersionStatus->setText(StatusText(status));
}

void TWebUpdateWizard::ShowDownloadResult(TUpdateStatus status)
{
    btnExit->setText(Texts.ExitButton);
    btnExit->setEnabled(true);
    // Failures and cancellation keep the download page, showing their text, with an exit button
    // that now closes the wizard.
    if (status != TUpdateStatus::Downloaded) {
        lblDownloadStatus->setText(StatusText(status));
        return;
    }
    // The patch utility's texts while the files are put in place.
    lblDownloading->setText(Texts.PatchStatusCaption);
    lblDownloadStatus->setText(Texts.PatchStatusMessage);
    // Install blocks this thread until it returns its status, so the label is drawn now instead of
    // at the next pass of the event loop.
    lblDownloadStatus->repaint();
    const TUpdateStatus installed = FUpdate->Install();
    lblDownloading->setText(Texts.DownloadingFiles);
    if (installed != TUpdateStatus::Installed) {
        // A failed install shows the same text as a failed download.
        lblDownloadStatus->setText(Texts.FailedDownload);
        return;
    }
    ShowPage(pgFinal);
}

QString TWebUpdateWizard::StatusText(TUpdateStatus status) const
{
    switch (status) {
    case TUpdateStatus::NoNewVersion: return Texts.NoNewVersionAvail;
    case TUpdateStatus::NoUpdateOnServer: return Texts.NoUpdateOnServer;
    case TUpdateStatus::CannotConnect: return Texts.CannotConnect;
    case TUpdateStatus::NoFilesFound: return Texts.NoFilesFound;
    case TUpdateStatus::FolderNotWritable: return Texts.FolderNotWritable;
    case TUpdateStatus::NotEnoughSpace: return Texts.NotEnoughSpace;
    case TUpdateStatus::NewVersion: return Texts.NewVersionAvail;
    case TUpdateStatus::Downloaded:
    case TUpdateStatus::Installed: return Texts.UpdateComplete;
    case TUpdateStatus::FailedDownload:
    case TUpdateStatus::Cancelled:
    case TUpdateStatus::InstallFailed: return Texts.FailedDownload;
    }
    // Reached only for a value outside the enumeration.
    return Texts.FailedDownload;
}

bool TWebUpdateWizard::Execute(bool changeFolder)
{
    // The folder is set before the wizard and again after it, so the caller finds the executable's
    // folder current on return.
    if (changeFolder)
        QDir::setCurrent(FAppFolder);
    // Centred over the main form when it is visible, using the dialog's size from the
    // constructor's resize; otherwise Qt places it.
    if (const QWidget *main = Application ? Application->MainForm() : nullptr; main && main->isVisible())
        move(main->frameGeometry().center() - rect().center());
    // Reset so that a wizard run again reports only the latest run.
    FRestart = false;
    exec();
    if (changeFolder)
        QDir::setCurrent(FAppFolder);
    return FRestart;
}
