#include "platform/core/FileMask.h"

#include "platform/core/AsciiCase.h"

#include <QList>

namespace {
// One pattern against a whole name: "*" any run, "?" any one character,
// everything else itself without regard to ASCII case. A failed match goes
// back only to the last "*", so the time is at most name times pattern.
bool MatchesPattern(QStringView name, QStringView pattern)
{
    qsizetype n = 0, p = 0;
    qsizetype starAt = -1, starName = 0; // the last "*" and where its run ends
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starAt = p++;
            starName = n;
        } else if (p < pattern.size()
                   && (pattern[p] == u'?' || UpperAscii(pattern[p].unicode()) == UpperAscii(name[n].unicode()))) {
            ++p;
            ++n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}
} // namespace

bool MatchesFileMask(QStringView name, QStringView mask)
{
    for (QStringView pattern : mask.split(u';')) {
        pattern = pattern.trimmed();
        if (pattern == u"*.*" || pattern == u"*" || (!pattern.isEmpty() && MatchesPattern(name, pattern)))
            return true;
    }
    return false;
}
