// Names that match without regard to case (settings keys, version keys,
// file extensions) upper-case the ASCII letters a-z only, never by locale.
#pragma once

inline char16_t UpperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

#include <QString>

inline QString AsciiUpperCase(QString s)
{
    for (QChar &c : s)
        c = QChar(UpperAscii(c.unicode()));
    return s;
}
