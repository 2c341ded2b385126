// The windows are laid out in pixels for three classic interface faces:
// "Tahoma", "MS Sans Serif" and "Verdana". Debian ships metric-compatible
// faces for the first two in fonts-wine, outside fontconfig's folders, and
// DejaVu Sans comes close to Verdana; this makes all three names resolve.
// A face that is missing falls back to DejaVu Sans.
#pragma once

#include <QString>

// Registers the faces with the application and maps the names. Needs the
// application object; safe to call more than once.
void RegisterDesignFonts();

// Folder searched for the fonts-wine faces; tests may point it elsewhere.
QString DesignFontsFolder();
