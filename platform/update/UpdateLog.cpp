#include "platform/update/UpdateLog.h"

#include <QFile>

QString TUpdateLog::Line(const QString &text, const QDateTime &when)
{
    // One event per line: text from the server (names, dates, errors) may
    // hold any character, so every control character and line or paragraph
    // separator is written as an escape and cannot start a line of its own
    // or hide part of one; a backslash is doubled so that the escapes read
    // back unambiguously.
    QString flat;
    flat.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            flat += QStringLiteral("\\\\");
        else if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            flat += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if (u == 0x2028 || u == 0x2029)
            flat += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            flat += c;
    }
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
