#include "platform/core/IniFile.h"

#include "platform/core/AsciiCase.h"
#include "platform/core/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cstdint>
#include <optional>

// The file is handled as bytes, one byte to one character (Latin-1), so that
// whatever we do not rewrite stays exactly as it was. Lines end at LF, CRLF
// or a lone CR. Nothing is cached: each call reads (and each write rewrites)
// the whole file.

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Without the blanks and tabs at either end (bytes or characters).
template <class View> View TrimBlanks(View s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}
QByteArrayView Trimmed(QByteArrayView s) { return TrimBlanks(s); }
QStringView Trimmed(QStringView s) { return TrimBlanks(s); }

// A name in the file against a name asked for: equal when they only differ
// in the case of a-z. Characters past Latin-1 never match a byte.
bool SameName(QByteArrayView inFile, QStringView wanted)
{
    if (inFile.size() != wanted.size())
        return false;
    for (qsizetype i = 0; i < inFile.size(); ++i) {
        const char16_t w = wanted[i].unicode();
        if (w > 0xFF || UpperAscii(char16_t(uchar(inFile[i]))) != UpperAscii(w))
            return false;
    }
    return true;
}

QString UpperName(QByteArrayView name)
{
    QString s = QString::fromLatin1(name);
    for (QChar &c : s)
        c = QChar(UpperAscii(c.unicode()));
    return s;
}

// One line: its text is [start, end), its line end [end, next).
struct Line
{
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype next = 0;

    bool HasLineEnd() const { return next > end; }
};

class LineReader
{
public:
    explicit LineReader(const QByteArray &data) : FData(data)
    {
        // A UTF-8 byte-order mark is not part of the first line.
        if (data.startsWith("\xEF\xBB\xBF"))
            FPos = 3;
    }

    bool Next(Line &line)
    {
        const qsizetype size = FData.size();
        if (FPos >= size)
            return false;
        const char *p = FData.constData();
        qsizetype i = FPos;
        while (i < size && p[i] != '\n' && p[i] != '\r')
            ++i;
        line.start = FPos;
        line.end = i;
        if (i < size)
            i += (p[i] == '\r' && i + 1 < size && p[i + 1] == '\n') ? 2 : 1;
        line.next = i;
        FPos = i;
        return true;
    }

    QByteArrayView Text(const Line &line) const
    {
        return QByteArrayView(FData).sliced(line.start, line.end - line.start);
    }

private:
    const QByteArray &FData;
    qsizetype FPos = 0;
};

// "[name]": the first non-blank character is "[", the name runs to the last
// "]" of the line. Without a "]" the line is no section header.
std::optional<QByteArrayView> SectionHeader(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i == text.size() || text[i] != '[')
        return std::nullopt;
    const qsizetype close = text.lastIndexOf(']');
    if (close < i)
        return std::nullopt;
    return Trimmed(text.sliced(i + 1, close - i - 1));
}

struct KeyLine
{
    QByteArrayView name;
    QByteArrayView value; // trimmed, quotes still on
};

// "name=value", split at the first "="; a line with no name is no key.
std::optional<KeyLine> ParseKey(QByteArrayView text)
{
    const qsizetype eq = text.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    const QByteArrayView name = Trimmed(text.first(eq));
    if (name.isEmpty())
        return std::nullopt;
    return KeyLine{name, Trimmed(text.sliced(eq + 1))};
}

QString Unquoted(QByteArrayView value)
{
    if (value.size() >= 2) {
        const char q = value.front();
        if ((q == '"' || q == '\'') && value.back() == q)
            value = value.sliced(1, value.size() - 2);
    }
    return QString::fromLatin1(value);
}

struct SectionScan
{
    bool found = false;
    Line lastFilled; // the section's last line that is not blank
};

// Walks the keys of the first section called `section`, in file order.
// onKey(line, key) returns true to stop the walk.
template<typename OnKey>
SectionScan ScanSection(const QByteArray &data, QStringView section, OnKey onKey)
{
    SectionScan scan;
    LineReader reader(data);
    Line line;
    bool inside = false;
    while (reader.Next(line)) {
        const QByteArrayView text = reader.Text(line);
        if (const auto header = SectionHeader(text)) {
            if (inside)
                break; // only the first section of that name counts
            if (SameName(*header, section)) {
                inside = true;
                scan.found = true;
                scan.lastFilled = line;
            }
            continue;
        }
        if (!inside)
            continue;
        if (!Trimmed(text).isEmpty())
            scan.lastFilled = line;
        if (const auto key = ParseKey(text))
            if (onKey(line, *key))
                break;
    }
    return scan;
}

std::optional<QByteArray> ReadFileBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

std::optional<QString> FindValue(const QString &fileName, QStringView section, QStringView ident)
{
    const auto data = ReadFileBytes(fileName);
    if (!data)
        return std::nullopt;
    std::optional<QString> value;
    const QStringView name = Trimmed(ident);
    ScanSection(*data, Trimmed(section), [&](const Line &, const KeyLine &key) {
        if (!SameName(key.name, name))
            return false;
        value = Unquoted(key.value);
        return true;
    });
    return value;
}

// The line end a file uses: that of its first line, CRLF when it has none.
QByteArray LineEndOf(const QByteArray &data)
{
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == '\n')
            return QByteArrayLiteral("\n");
        if (data[i] == '\r')
            return i + 1 < data.size() && data[i + 1] == '\n' ? QByteArrayLiteral("\r\n")
                                                              : QByteArrayLiteral("\r");
    }
    return QByteArrayLiteral("\r\n");
}

// What a write puts in the file for a name: Latin-1, or nothing when the
// name cannot stand in a line as that same name.
std::optional<QByteArray> NameBytes(QStringView name)
{
    for (QChar c : name)
        if (c.unicode() > 0xFF || c == u'\r' || c == u'\n')
            return std::nullopt;
    return name.toLatin1();
}

// A value goes on one line: CR and LF become blanks and characters past
// Latin-1 become "?". Reading trims blanks and takes off one pair of quotes,
// so a value that would lose something that way is written in quotes; then
// it reads back as it was given.
QByteArray ValueBytes(const QString &value)
{
    QByteArray bytes;
    bytes.reserve(value.size() + 2);
    for (QChar c : value) {
        const char16_t u = c.unicode();
        bytes += (u == u'\r' || u == u'\n') ? ' ' : u > 0xFF ? '?' : char(u);
    }
    if (bytes.isEmpty())
        return bytes;
    const char first = bytes.front(), last = bytes.back();
    const bool quoted = bytes.size() >= 2 && (first == '"' || first == '\'') && last == first;
    if (IsBlank(first) || IsBlank(last) || quoted)
        bytes = '"' + bytes + '"';
    return bytes;
}

} // namespace

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName)) {}

TIniFile::~TIniFile() = default;

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    return FindValue(FFileName, section, ident).value_or(defaultValue);
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int defaultValue) const
{
    return StrToIntDef(ReadString(section, ident, QString()), defaultValue);
}

bool TIniFile::ReadBool(const QString &section, const QString &ident, bool defaultValue) const
{
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList names;
    const auto data = ReadFileBytes(FFileName);
    if (!data)
        return names;
    QSet<QString> seen;
    ScanSection(*data, Trimmed(section), [&](const Line &, const KeyLine &key) {
        const QString upper = UpperName(key.name);
        if (!seen.contains(upper)) {
            seen.insert(upper);
            names += QString::fromLatin1(key.name);
        }
        return false;
    });
    return names;
}

bool TIniFile::SectionExists(const QString &section) const
{
    // As TIniFile always had it: a section counts when it holds a key.
    const auto data = ReadFileBytes(FFileName);
    if (!data)
        return false;
    bool any = false;
    ScanSection(*data, Trimmed(section), [&](const Line &, const KeyLine &) {
        any = true;
        return true;
    });
    return any;
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return FindValue(FFileName, section, ident).has_value();
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    const QString fullPath = QFileInfo(FFileName).absoluteFilePath();
    const auto fail = [&fullPath]() {
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(fullPath));
    };

    // A key name must come back as the same key: not empty, no "=" (the name
    // ends there) and no leading "[" (the line could turn into a header).
    const QStringView sectionName = Trimmed(section);
    const QStringView keyName = Trimmed(ident);
    const auto sectionBytes = NameBytes(sectionName);
    const auto keyBytes = NameBytes(keyName);
    if (!sectionBytes || !keyBytes || keyBytes->isEmpty() || keyBytes->contains('=')
        || keyBytes->startsWith('['))
        fail();

    // Never overwrite what we could not read.
    QByteArray data;
    const QFileInfo info(FFileName);
    if (info.exists()) {
        const auto old = ReadFileBytes(FFileName);
        if (!old)
            fail();
        data = *old;
    }

    const QByteArray valueBytes = ValueBytes(value);
    std::optional<Line> keyLine;
    QByteArrayView keyInFile;
    const SectionScan scan = ScanSection(data, sectionName, [&](const Line &line, const KeyLine &key) {
        if (!SameName(key.name, keyName))
            return false;
        keyLine = line;
        keyInFile = key.name;
        return true;
    });

    QByteArray out;
    if (keyLine) {
        // Only the text of that line changes; its line end stays.
        const QByteArray text = keyInFile.toByteArray() + '=' + valueBytes;
        out = data;
        out.replace(keyLine->start, keyLine->end - keyLine->start, text);
    } else if (scan.found) {
        // After the section's last filled line, so blank lines before the
        // next section stay there. The new line ends as that line does; a
        // different line end could join with the byte that follows.
        const Line &after = scan.lastFilled;
        const QByteArray eol = after.HasLineEnd() ? data.sliced(after.end, after.next - after.end)
                                                  : LineEndOf(data);
        QByteArray insert;
        if (!after.HasLineEnd())
            insert += eol;
        insert += *keyBytes + '=' + valueBytes + eol;
        out = data;
        out.insert(after.next, insert);
    } else {
        // A new section at the end, right after the last line.
        const QByteArray eol = LineEndOf(data);
        out = data;
        const bool onlyBom = data == "\xEF\xBB\xBF";
        if (!data.isEmpty() && !onlyBom && !data.endsWith('\n') && !data.endsWith('\r'))
            out += eol;
        out += '[' + *sectionBytes + ']' + eol + *keyBytes + '=' + valueBytes + eol;
    }

    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly))
        fail();
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        fail();
    }
    if (!file.commit())
        fail();
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

int StrToIntDef(QStringView text, int defaultValue)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    const QStringView rest = text.sliced(i);
    qsizetype hexStart = -1;
    if (rest.startsWith(u'$'))
        hexStart = 1;
    else if (rest.startsWith(u"0x") || rest.startsWith(u"0X"))
        hexStart = 2;

    if (hexStart >= 0) {
        // Up to eight hex digits: a 32-bit pattern, the sign negates it.
        const QStringView digits = rest.sliced(hexStart);
        if (digits.isEmpty() || digits.size() > 8)
            return defaultValue;
        std::uint32_t v = 0;
        for (QChar c : digits) {
            const char16_t u = c.unicode();
            std::uint32_t d;
            if (u >= u'0' && u <= u'9')
                d = u - u'0';
            else if (u >= u'a' && u <= u'f')
                d = u - u'a' + 10;
            else if (u >= u'A' && u <= u'F')
                d = u - u'A' + 10;
            else
                return defaultValue;
            v = (v << 4) | d;
        }
        if (negative)
            v = 0u - v;
        return static_cast<int>(v);
    }

    if (rest.isEmpty())
        return defaultValue;
    // Decimal, within -2147483648..2147483647.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t v = 0;
    for (QChar c : rest) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return defaultValue;
        v = v * 10 + (u - u'0');
        if (v > limit)
            return defaultValue;
    }
    return static_cast<int>(negative ? -v : v);
}
