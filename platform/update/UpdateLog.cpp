#include "platform/update/UpdateLog.h"

#include <QFile>

QString TUpdateLog::Line(const QString &text, const QDateTime &when)
{
    // One event per line: a line break in a server's text cannot start a
    // line of its own.
    QString flat = text;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return when.toString(QStringLiteral("dd/MM/yyyy hh:mm ")) + flat + QLatin1Char('\n');
}

void TUpdateLog::Write(const QString &text, const QDateTime &when) const
{
    if (FPath.isEmpty())
        return;
    QFile file(FPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(Line(text, when).toUtf8());
}
