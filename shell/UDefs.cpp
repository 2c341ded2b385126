/*
 * Holds the process-wide texts. LoadAppVersion fills AppVersionTable and AppVersion, and
 * ReleaseAppTexts empties all of them, both table columns included.
 */
#include "shell/UDefs.h"

QString AppFolder;
QString AppTitle;
QString AppVersion;
VersionTable AppVersionTable;

void LoadAppVersion(const QString &exeName)
{
    VersionTable table;
    GetVersionInfo(exeName, table);
    AppVersionTable = table;
    AppVersion = GetVersionValue(QStringLiteral("FileVersion"), AppVersionTable);
}

void ReleaseAppTexts()
{
    AppFolder.clear();
    AppTitle.clear();
    AppVersion.clear();
    ClearVersionTable(20, AppVersionTable);
}
