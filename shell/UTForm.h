// Window helpers shared by the program's windows.
#pragma once

#include <QtGui/qwindowdefs.h>

class TForm;

// When aHandle is the window that has the foreground: ends any mouse capture
// and sends aControl (the window aHandle names) behind the other windows,
// handing the focus to the window that comes out on top. Otherwise nothing
// happens. Failures are swallowed.
void PushBehind(WId aHandle, TForm *aControl);
