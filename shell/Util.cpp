/*
 * Implements the shared text helpers on two private pieces. IsChar compares every separator or end
 * character, so only a one-character text ever matches, and TwoDigits does the zero padding.
 * FieldCount bounds GetField's index and the loop in IsImageFile, which splits the
 * semicolon-separated picture extension list.
 */
#include "shell/Util.h"

#include "platform/core/AsciiCase.h"
#include "platform/picture/PictureFormats.h"

#include <QLocale>

namespace {

// Sep or C only ever equals a one-character text.
bool IsChar(QChar ch, const QString &C)
{
    return C.size() == 1 && C.at(0) == ch;
}

QString TwoDigits(std::uint32_t n)
{
    // Pads to two digits at least, and wider numbers keep every digit: 7 gives "07", 123 gives
    // "123".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString UpperCaseAscii(QString S)
{
    return AsciiUpperCase(std::move(S));
}

QString SecondsToTime(std::uint32_t Seconds)
{
    const std::uint32_t h = Seconds / 3600;
    const std::uint32_t m = (Seconds % 3600) / 60;
    const std::uint32_t s = Seconds % 60;

    // Hours at least two digits, groups of three split by the locale's separator.
    const QString digits = TwoDigits(h);
    const QString separator = QLocale().groupSeparator();
    QString hours;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before each position that leaves a multiple of three digits: h = 1000
        // gives "1", separator, "000", as in "1,000:00:00".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            hours += separator;
        hours += digits.at(i);
    }
    return hours + u':' + TwoDigits(m) + u':' + TwoDigits(s);
}

int FieldCount(const QString &S, const QString &Sep)
{
    if (S.isEmpty())
        return 0;
    int count = 1;
    for (QChar ch : S)
        if (IsChar(ch, Sep))
            ++count;
    return count;
}

QString GetField(const QString &S, int Index, const QString &Sep)
{
    const QString none = QStringLiteral("None");
    if (!S.contains(Sep))
        return S;
    if (Index > FieldCount(S, Sep))
        return none;

    int field = 1;
    // An Index below 1 never matches a field number, so nothing is collected and an empty text
    // comes back.
    bool collecting = Index == 1;
    QString text;
    for (QChar ch : S) {
        if (!collecting) {
            if (IsChar(ch, Sep) && ++field == Index)
                collecting = true;
            continue;
        }
        if (IsChar(ch, Sep))
            return text.isEmpty() ? none : text;
        text += ch;
    }
    return text;
}

QString SetLastChar(const QString &S, const QString &C, bool Add)
{
    if (S.isEmpty())
        return S;
    const bool endsWithC = IsChar(S.back(), C);
    if (Add && !endsWithC)
        return S + C;
    if (!Add && endsWithC)
        return S.chopped(1);
    return S;
}

bool IsImageFile(const QString &FileName)
{
    // The extension runs from the last dot to the end, unless a folder
    // separator or a drive colon follows that dot.
    QString extension;
    const qsizetype dot = FileName.lastIndexOf(u'.');
    if (dot >= 0) {
        const QStringView tail = QStringView(FileName).mid(dot);
        if (!tail.contains(u'/') && !tail.contains(u'\\') && !tail.contains(u':'))
            extension = tail.toString();
    }

    // Built on the first call and reused afterwards.
    static const QString kImageExtensions = Picture::ExtensionList();
    const QString wanted = UpperCaseAscii(extension);
    const int count = FieldCount(kImageExtensions, QStringLiteral(";"));
    for (int i = 1; i <= count; ++i)
        if (wanted == UpperCaseAscii(GetField(kImageExtensions, i, QStringLiteral(";"))))
            return true;
    return false;
}
