// Process-wide texts, set at start-up and alive until the process ends.
#pragma once

#include "shell/VersionInfo.h"

#include <QString>

extern QString AppFolder;   // the executable's folder, ending in "/"
extern QString AppTitle;    // the tagline shown in the splash's title panel
extern QString AppVersion;  // "FileVersion" of AppVersionTable, or "None"
extern VersionTable AppVersionTable;

inline const QString kAppTitle = QStringLiteral("Nuvra System BR - Buscando o futuro");
inline const QString kApplicationTitle = QStringLiteral("Nuvra Vevir Urod");

// Reads the executable's version block into AppVersionTable and takes
// AppVersion from it.
void LoadAppVersion(const QString &exeName);

// The program's own release step at shutdown: frees the process-wide texts.
void ReleaseAppTexts();
