// The splash shown at start-up.
#pragma once

#include "shell/splash/ufrmSplash.h"

class TfrmSplash1 : public TfrmSplash
{
    Q_OBJECT

public:
    explicit TfrmSplash1(QWidget *parent = nullptr);
    ~TfrmSplash1() override;
};

// The start-up splash while it exists; its creator sets and deletes it.
extern TfrmSplash1 *frmSplash1;
