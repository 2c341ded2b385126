// The update's log, "WUPDATE.LOG" beside the executable: one line per event,
// "dd/mm/yyyy hh:nn text", appended, control characters and line separators
// escaped (\x0a, \u2028). A log that cannot be written is skipped.
#pragma once

#include <QDateTime>
#include <QString>

class TUpdateLog
{
public:
    explicit TUpdateLog(QString path) : FPath(std::move(path)) {}

    const QString &Path() const { return FPath; }
    void Write(const QString &text, const QDateTime &when = QDateTime::currentDateTime()) const;
    static QString Line(const QString &text, const QDateTime &when);

private:
    QString FPath;
};
