// Any bytes as a file mask and a file name (UTF-8, the mask before the first
// line break, the name after it): the matcher agrees with a plain
// dynamic-programming matcher over every ";" pattern, ignores ASCII case on
// either side, and finishes in time proportional to name times mask (the
// fuzzer's -timeout catches the exponential kind).
#include "platform/core/FileMask.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

char16_t Fold(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// Whether pattern matches all of name: row by row over the name, each cell
// saying whether the pattern's first j characters match the name so far.
bool Reference(QStringView name, QStringView pattern)
{
    const qsizetype m = pattern.size();
    std::vector<char> row(size_t(m) + 1, 0), next(size_t(m) + 1);
    row[0] = 1;
    for (qsizetype j = 1; j <= m && pattern[j - 1] == u'*'; ++j)
        row[size_t(j)] = 1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        next[0] = 0;
        for (qsizetype j = 1; j <= m; ++j) {
            const char16_t p = pattern[j - 1].unicode();
            if (p == u'*')
                next[size_t(j)] = next[size_t(j - 1)] || row[size_t(j)];
            else
                next[size_t(j)] = row[size_t(j - 1)] && (p == u'?' || Fold(p) == Fold(name[i].unicode()));
        }
        row.swap(next);
    }
    return row[size_t(m)];
}

bool ReferenceMask(QStringView name, QStringView mask)
{
    for (QStringView pattern : mask.split(u';')) {
        pattern = pattern.trimmed();
        if (pattern == u"*.*" || (!pattern.isEmpty() && Reference(name, pattern)))
            return true;
    }
    return false;
}

QString FlipCase(QString s)
{
    for (QChar &c : s) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(char16_t(u - 32));
        else if (u >= u'A' && u <= u'Z')
            c = QChar(char16_t(u + 32));
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = input.indexOf(u'\n');
    const QString mask = cut < 0 ? input : input.left(cut);
    const QString name = cut < 0 ? QString() : input.mid(cut + 1);

    const bool matches = MatchesFileMask(name, mask);
    Check(matches == ReferenceMask(name, mask));
    Check(MatchesFileMask(FlipCase(name), mask) == matches);
    Check(MatchesFileMask(name, FlipCase(mask)) == matches);
    // One more pattern can only add names.
    if (matches)
        Check(MatchesFileMask(name, mask + QStringLiteral(";x")));
    return 0;
}
