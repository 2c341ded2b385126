// The splash window: the base window at the art's full size.
#pragma once

#include "shell/splash/ufrmBaseDLG.h"

class TfrmSplash : public TfrmBaseDLG
{
    Q_OBJECT

public:
    explicit TfrmSplash(QWidget *parent = nullptr);

    // The same mask and outline as ShaperDLG, over the whole window.
    TAdvShaper *ShaperSplash = nullptr;
};
