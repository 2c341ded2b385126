/*
 * Turns the chosen root folder into a path, and gives an empty result when that is no existing
 * folder.
 */
#include "platform/controls/BrowseFolder.h"

#include <QFileInfo>
#include <QStandardPaths>

QString TJvBrowseForFolderDialog::RootDirectoryPath() const
{
    QString path;
    switch (RootDirectory) {
    case TFromDirectory::fdMyPictures:
        // The desktop's pictures folder (XDG_PICTURES_DIR), else ~/Pictures.
        path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        break;
    }
    // An empty path is not a folder either, so it stays empty.
    return QFileInfo(path).isDir() ? path : QString();
}
