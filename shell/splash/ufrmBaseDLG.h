// The base of the windows drawn on the splash art: a frameless window
// centred on the screen, shaped by the art's outline mask, with the art
// itself, the program icon, a title panel and the project and version labels.
#pragma once

#include "platform/forms/Forms.h"

#include <QString>

class QLabel;
class QEventLoop;
class TAdvShaper;
class TGradientHeaderPanel;

class TfrmBaseDLG : public TForm
{
    Q_OBJECT

public:
    explicit TfrmBaseDLG(QWidget *parent = nullptr);
    ~TfrmBaseDLG() override;

    TGradientHeaderPanel *Titulo = nullptr;
    QLabel *Icone = nullptr;
    TAdvShaper *ShaperDLG = nullptr;
    QLabel *lblVersao = nullptr;
    QLabel *lblProject = nullptr;
    QLabel *img1 = nullptr;

    // Each setter keeps the value and shows it as it is in its label.
    QString _iProject() const { return FProject; }
    void Set_iProject(const QString &value);
    QString _iVersion() const { return FVersion; }
    void Set_iVersion(const QString &value);
    QString _iTitle() const { return FTitle; }
    void Set_iTitle(const QString &value);

    // Shows the window, not modally.
    virtual void MostraForm();
    // Paints the window now. On return a shown window is on the screen and
    // painted, even when no event loop runs yet (start-up shows the splash
    // before it starts one); waits at most about a second for the window
    // system, handling no user input meanwhile.
    void Refresh();

    // How many of these windows exist right now.
    static int LiveCount();

protected:
    void FormCreate();
    // The window closes only when its owner deletes it; Alt+F4 does nothing.
    void FormClose(TCloseAction &Action) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

    // Client size: the window, the art and the outline follow it.
    void SetClientSize(const QSize &size);
    // Top-left position that centres the window in the primary screen's
    // available area.
    QPoint CenteredPosition() const;

private:
    QString FProject, FVersion, FTitle;
    bool FPainted = false;
    QEventLoop *FRefreshLoop = nullptr;
};
