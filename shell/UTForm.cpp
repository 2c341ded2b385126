/*
 * Defines PushBehind, which acts only on the foreground window and relies on the form's SendBehind
 * to restack it.
 */
#include "shell/UTForm.h"

#include "platform/forms/Forms.h"

void PushBehind(WId aHandle, TForm *aControl)
{
    try {
        if (!aControl || aHandle == 0 || aHandle != GetForegroundWindow())
            return;
        ReleaseCapture();
        aControl->SendBehind();
    } catch (...) {
        // The window stays where it is.
    }
}
