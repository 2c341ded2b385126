// Puts verified files in place beside the executable without ever leaving a
// broken program: each file is first copied into the folder under a
// temporary name (checked again against its size and SHA-256), then renamed
// over the old one; the old one is kept under a hard link until every file
// is in place. Any failure puts back what was already replaced and removes
// what was staged. A running executable may be replaced this way.
#pragma once

#include "platform/update/UpdateControl.h"

#include <QList>
#include <QString>

#include <functional>

class TUpdateInstall
{
public:
    struct TItem {
        TUpdateFile File;
        QString Downloaded; // the verified copy in the temporary folder
    };

    explicit TUpdateInstall(QString folder) : FFolder(std::move(folder)) {}

    // True when every file is in place; otherwise the folder is as before
    // and Error() tells why.
    bool Apply(const QList<TItem> &items);
    QString Error() const { return FError; }

    // Called before the file at index is renamed over its target; returning
    // false fails the install there (tests use it to fail half-way).
    std::function<bool(int)> BeforeReplace;

private:
    bool Stage(const TItem &item, const QString &staged);

    QString FFolder;
    QString FError;
};
