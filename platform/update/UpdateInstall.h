// Puts verified files in place beside the executable so that, whatever
// happens (a failure, a kill, a power cut), the program is either all old or
// all new:
//   1. each file is copied into the folder under a temporary name
//      (".NAME.novo-XXXXXXXXXXXX"), checked again against its size and
//      SHA-256 and flushed to disk;
//   2. a journal (".vevir-update.journal") listing each target, its staged
//      copy, its backup and the digests of the old and new contents is
//      written, flushed and renamed into place;
//   3. each old file is kept under a backup name (a hard link, or a copy
//      where the file system has none), then the staged copy is renamed
//      over it;
//   4. the journal is removed, then the backups.
// A journal found later (at program start, or before the next update) is
// finished: rolled forward when every file is new or has its verified
// staged copy, rolled back from the backups otherwise. Leftover staged
// copies and backups are removed. A running executable may be replaced.
#pragma once

#include "platform/update/UpdateControl.h"
#include "platform/update/UpdateLog.h"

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

    // log gets the install's start, each file and its end; version names
    // the version being installed in it.
    explicit TUpdateInstall(QString folder, TUpdateLog log = TUpdateLog(QString()), QString version = {});

    // True when every file is in place; otherwise the folder is as before
    // and Error() tells why.
    bool Apply(const QList<TItem> &items);
    QString Error() const { return FError; }

    // Called before the file at index is renamed over its target; returning
    // false fails the install there (tests use it to fail half-way).
    std::function<bool(int)> BeforeReplace;
    // Called after each step that changes the folder: "staged NAME",
    // "journal", "backup NAME", "replaced NAME", "journal removed",
    // "backups removed" (tests end the process there).
    std::function<void(const QString &step)> AtStep;
    // False: backups are copies, as on a file system without hard links.
    bool HardLinks = true;

    static const QString kJournalName;

private:
    bool Stage(const TItem &item, const QString &staged);
    void Step(const QString &step) const
    {
        if (AtStep)
            AtStep(step);
    }

    QString FFolder;
    TUpdateLog FLog;
    QString FVersion;
    QString FError;
};

namespace UpdateInstall {

enum class TRepair {
    Nothing,          // no journal, no leftovers
    LeftoversRemoved, // no journal; staged copies or backups removed
    RolledForward,    // an interrupted install finished
    RolledBack,       // an interrupted install undone
    Failed,           // the journal could not be finished; it is kept for the next try
    Busy,             // another process is installing into the folder
};

// Finishes an install that was cut short in folder and removes what earlier
// installs left there; says in the log what it did.
TRepair FinishInterrupted(const QString &folder, const TUpdateLog &log);

// Removes the temporary folders ("vevir-update-*") of earlier updates from
// tempFolder: only this user's, and only those no running update holds
// (TFolderLock). Returns how many went.
int RemoveStaleTempFolders(const QString &tempFolder);

// Whether a file can be created in folder (tried, then removed).
bool CanWrite(const QString &folder, QString *error);

} // namespace UpdateInstall

// An exclusive advisory lock on a folder (flock), released with the object
// or when the process ends, however it ends.
class TFolderLock
{
public:
    TFolderLock() = default;
    ~TFolderLock() { Unlock(); }
    TFolderLock(const TFolderLock &) = delete;
    TFolderLock &operator=(const TFolderLock &) = delete;

    // False when another process holds it (or the folder cannot be opened).
    bool TryLock(const QString &folder);
    void Unlock();

private:
    int FFd = -1;
};
