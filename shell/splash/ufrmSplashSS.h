// The splash shown at start-up.
#pragma once

#include "platform/forms/WindowRef.h"
#include "shell/splash/ufrmSplash.h"

class TfrmSplash1 : public TfrmSplash
{
    Q_OBJECT

public:
    explicit TfrmSplash1(QWidget *parent = nullptr);
    ~TfrmSplash1() override;
};

// The start-up splash while it exists; its creator sets it, whoever clears it
// frees it.
extern TWindowRef<TfrmSplash1> frmSplash1;

// Creates a splash with the three texts, stores it in frmSplash1 (freeing a
// splash still stored there), shows it and paints it at once (the event loop
// may not be running).
void ShowSplash1(const QString &project, const QString &version, const QString &title);
