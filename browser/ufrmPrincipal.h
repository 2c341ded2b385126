// The main window. Its settings live in "RizavOdorIZU.ini" beside the
// executable: placement under [Position], options under [Options].
#pragma once

#include "platform/Forms.h"
#include "platform/IniFile.h"

#include <memory>

class QLabel;

class TfrmPrincipal : public TForm
{
    Q_OBJECT

public:
    TfrmPrincipal();
    ~TfrmPrincipal() override;

    bool iFechar() const { return FFechar; }
    void SetiFechar(bool value) { FFechar = value; }

    QLabel *lblVersion = nullptr;

protected:
    void FormCreate();
    void FormClose(TCloseAction &Action) override;

private:
    void LoadIni();
    void SaveIni();

    bool FFechar = false;
    QString FIniName;
    std::unique_ptr<TIniFile> FIniFile;
};

// The main window, alive from start-up until the process ends.
extern TfrmPrincipal *frmPrincipal;
