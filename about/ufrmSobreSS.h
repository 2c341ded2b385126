// The program's about and update dialog: the about text, a word of advice
// and the "Atualizar" button that runs the update wizard. At most one exists,
// through FrmSobreSS; closing it only hides it.
#pragma once

#include "about/uFrmSobre.h"
#include "platform/forms/WindowRef.h"
#include "platform/update/WebUpdate.h"

#include <functional>

class QPlainTextEdit;
class QPushButton;

class TFrmSobreSS : public TFrmSobre
{
    Q_OBJECT

public:
    explicit TFrmSobreSS(QWidget *parent = nullptr);

    QPlainTextEdit *mmoSobre = nullptr;
    QLabel *lbl2 = nullptr;
    QPushButton *btnAtualizar = nullptr;

    // Runs the update wizard, modal, with the executable's folder as the
    // process's current folder.
    void btnAtualizarClick(QObject *Sender);

    // The fifteen lines of the about text.
    static const QStringList kAboutLines;

protected:
    QPoint StartPosition() const override;
};

// The update settings fixed in the program at build time (server, account,
// folder, control file, public key), for the executable exe.
TWebUpdateSettings BuiltInUpdateSettings(const QString &exe);

// The user's files beside the executable (the settings files), which no
// update may replace.
extern const QStringList kUserFileNames;

// At program start, before anything reads the program's files: finishes an
// update install that a crash cut short (all old or all new again) and
// removes what earlier updates left behind, saying so in the update's log.
void FinishInterruptedUpdate(const QString &exe);

// After an update, "Reiniciar": ends the program the way "Fechar" does
// (settings written) and starts exe in its place. Installed by the main
// window; without it nothing happens.
extern std::function<void(const QString &exe)> RestartAfterUpdate;

// The current about dialog, or none. Only OpenAboutDialog sets it.
extern TWindowRef<TFrmSobreSS> FrmSobreSS;

// What the main window's "Sobre e atualização" button does: frees the dialog
// there is, then creates a new one with no owner, stores it in FrmSobreSS and
// shows it, not modal.
void OpenAboutDialog();
