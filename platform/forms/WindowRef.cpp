/*
 * Frees a window through the application object when one exists; otherwise deletes it directly.
 */
#include "platform/forms/WindowRef.h"

#include "platform/forms/Application.h"

void FreeWindow(QWidget *window)
{
    if (Application)
        Application->FreeWindow(window);
    else
        delete window;
}
