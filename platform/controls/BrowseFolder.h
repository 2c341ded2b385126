// The folder dialog's root folders. Only the root path is used: the program
// never shows the dialog.
#pragma once

#include <QString>

enum class TFromDirectory { fdMyPictures };

class TJvBrowseForFolderDialog
{
public:
    QString Title;
    TFromDirectory RootDirectory = TFromDirectory::fdMyPictures;

    // The root's path; empty when the desktop reports none or the folder
    // does not exist.
    QString RootDirectoryPath() const;
};
