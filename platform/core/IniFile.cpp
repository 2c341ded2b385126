#include "platform/core/IniFile.h"

#include "platform/core/AsciiCase.h"
#include "platform/core/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cstdint>
#include <optional>

// A file is handled as text in the form it is stored in, so that whatever
// we do not rewrite stays exactly as it was: a file that starts with a
// UTF-16 byte-order mark as its 16-bit units, any other file one byte to one
// character (Latin-1). Lines end at LF, CRLF or a lone CR. Nothing is
// cached: each call reads (and each write rewrites) the whole file.

namespace {

enum class TEncoding { Bytes, Utf16LE, Utf16BE };

struct TFileText
{
    QString text;
    TEncoding encoding = TEncoding::Bytes;
    QByteArray oddByte; // the last byte of a UTF-16 file of odd length
};

TFileText Decode(const QByteArray &data)
{
    TFileText file;
    const bool le = data.startsWith("\xFF\xFE");
    const bool be = !le && data.startsWith("\xFE\xFF");
    if (!le && !be) {
        file.text = QString::fromLatin1(data);
        return file;
    }
    // The units as they are, unpaired surrogates included, so that they are
    // written back unchanged.
    file.encoding = le ? TEncoding::Utf16LE : TEncoding::Utf16BE;
    const qsizetype units = (data.size() - 2) / 2;
    file.text.resize(units);
    const uchar *p = reinterpret_cast<const uchar *>(data.constData()) + 2;
    for (qsizetype i = 0; i < units; ++i, p += 2)
        file.text[i] = QChar(le ? char16_t(p[0] | p[1] << 8) : char16_t(p[0] << 8 | p[1]));
    if ((data.size() - 2) % 2)
        file.oddByte = data.right(1);
    return file;
}

QByteArray Encode(const TFileText &file)
{
    if (file.encoding == TEncoding::Bytes)
        return file.text.toLatin1(); // every character is a byte: see LineText
    const bool le = file.encoding == TEncoding::Utf16LE;
    QByteArray data;
    data.reserve(2 + file.text.size() * 2 + 1);
    data += le ? "\xFF\xFE" : "\xFE\xFF";
    for (QChar c : file.text) {
        const char16_t u = c.unicode();
        const char lo = char(u & 0xFF), hi = char(u >> 8);
        data += le ? lo : hi;
        data += le ? hi : lo;
    }
    return data + file.oddByte;
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Without the blanks and tabs at either end.
QStringView Trimmed(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

// A name in the file against a name asked for: equal when they only differ
// in the case of a-z.
bool SameName(QStringView inFile, QStringView wanted)
{
    if (inFile.size() != wanted.size())
        return false;
    for (qsizetype i = 0; i < inFile.size(); ++i)
        if (UpperAscii(inFile[i].unicode()) != UpperAscii(wanted[i].unicode()))
            return false;
    return true;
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
    explicit LineReader(const QString &data) : FData(data)
    {
        // A UTF-8 byte-order mark (three bytes, read as three characters)
        // is not part of the first line.
        if (data.startsWith(QLatin1StringView("\xEF\xBB\xBF")))
            FPos = 3;
    }

    bool Next(Line &line)
    {
        const qsizetype size = FData.size();
        if (FPos >= size)
            return false;
        const QChar *p = FData.constData();
        qsizetype i = FPos;
        while (i < size && p[i] != u'\n' && p[i] != u'\r')
            ++i;
        line.start = FPos;
        line.end = i;
        if (i < size)
            i += (p[i] == u'\r' && i + 1 < size && p[i + 1] == u'\n') ? 2 : 1;
        line.next = i;
        FPos = i;
        return true;
    }

    QStringView Text(const Line &line) const
    {
        return QStringView(FData).sliced(line.start, line.end - line.start);
    }

private:
    const QString &FData;
    qsizetype FPos = 0;
};

// "[name]": the first non-blank character is "[", the name runs to the last
// "]" of the line. Without a "]" the line is no section header.
std::optional<QStringView> SectionHeader(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i == text.size() || text[i] != u'[')
        return std::nullopt;
    const qsizetype close = text.lastIndexOf(u']');
    if (close < i)
        return std::nullopt;
    return Trimmed(text.sliced(i + 1, close - i - 1));
}

struct KeyLine
{
    QStringView name;
    QStringView value; // trimmed, quotes still on
};

// "name=value", split at the first "="; a line with no name is no key.
std::optional<KeyLine> ParseKey(QStringView text)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    const QStringView name = Trimmed(text.first(eq));
    if (name.isEmpty())
        return std::nullopt;
    return KeyLine{name, Trimmed(text.sliced(eq + 1))};
}

QString Unquoted(QStringView value)
{
    if (value.size() >= 2) {
        const QChar q = value.front();
        if ((q == u'"' || q == u'\'') && value.back() == q)
            value = value.sliced(1, value.size() - 2);
    }
    return value.toString();
}

struct SectionScan
{
    bool found = false;
    Line lastFilled; // the section's last line that is not blank
};

// Walks the keys of the first section called `section`, in file order.
// onKey(line, key) returns true to stop the walk.
template<typename OnKey>
SectionScan ScanSection(const QString &data, QStringView section, OnKey onKey)
{
    SectionScan scan;
    LineReader reader(data);
    Line line;
    bool inside = false;
    while (reader.Next(line)) {
        const QStringView text = reader.Text(line);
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

std::optional<TFileText> ReadFileText(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return Decode(data);
}

std::optional<QString> FindValue(const std::optional<TFileText> &file, QStringView section, QStringView ident)
{
    if (!file)
        return std::nullopt;
    std::optional<QString> value;
    const QStringView name = Trimmed(ident);
    ScanSection(file->text, Trimmed(section), [&](const Line &, const KeyLine &key) {
        if (!SameName(key.name, name))
            return false;
        value = Unquoted(key.value);
        return true;
    });
    return value;
}

// The line end a file uses: that of its first line, CRLF when it has none.
QString LineEndOf(const QString &data)
{
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == u'\n')
            return QStringLiteral("\n");
        if (data[i] == u'\r')
            return i + 1 < data.size() && data[i + 1] == u'\n' ? QStringLiteral("\r\n") : QStringLiteral("\r");
    }
    return QStringLiteral("\r\n");
}

// What a write puts in the file for a name, or nothing when the name cannot
// stand in a line of that file as that same name (a file of bytes holds
// Latin-1 only).
std::optional<QString> NameText(QStringView name, TEncoding encoding)
{
    for (QChar c : name)
        if ((encoding == TEncoding::Bytes && c.unicode() > 0xFF) || c == u'\r' || c == u'\n')
            return std::nullopt;
    return name.toString();
}

// A value goes on one line: CR and LF become blanks, and in a file of bytes
// characters past Latin-1 become "?". Reading trims blanks and takes off one
// pair of quotes, so a value that would lose something that way is written
// in quotes; then it reads back as it was given.
QString ValueText(const QString &value, TEncoding encoding)
{
    QString text;
    text.reserve(value.size() + 2);
    for (QChar c : value) {
        const char16_t u = c.unicode();
        text += (u == u'\r' || u == u'\n')                  ? QChar(u' ')
                : (encoding == TEncoding::Bytes && u > 0xFF) ? QChar(u'?')
                                                             : c;
    }
    if (text.isEmpty())
        return text;
    const QChar first = text.front(), last = text.back();
    const bool quoted = text.size() >= 2 && (first == u'"' || first == u'\'') && last == first;
    if (IsBlank(first) || IsBlank(last) || quoted)
        text = u'"' + text + u'"';
    return text;
}

// A default given with trailing blanks comes back without them.
QString DefaultWithoutTrailingBlanks(const QString &value)
{
    qsizetype end = value.size();
    while (end > 0 && value[end - 1] == u' ')
        --end;
    return value.first(end);
}

} // namespace

// Writes held between BeginUpdate and EndUpdate: the file's text as it
// will be.
struct TIniFile::TPending
{
    int depth = 0;
    std::optional<TFileText> file; // read at the first write
    bool changed = false;
};

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName)) {}

TIniFile::~TIniFile() = default;

namespace {
// What reads see: the held text while writes are held, else the file.
template <typename TPendingPtr>
std::optional<TFileText> CurrentText(const TPendingPtr &pending, const QString &fileName)
{
    return pending && pending->file ? pending->file : ReadFileText(fileName);
}
} // namespace

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    if (auto value = FindValue(CurrentText(FPending, FFileName), section, ident))
        return std::move(*value);
    return DefaultWithoutTrailingBlanks(defaultValue);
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
    const auto file = CurrentText(FPending, FFileName);
    if (!file)
        return names;
    QSet<QString> seen;
    ScanSection(file->text, Trimmed(section), [&](const Line &, const KeyLine &key) {
        const QString upper = AsciiUpperCase(key.name.toString());
        if (!seen.contains(upper)) {
            seen.insert(upper);
            names += key.name.toString();
        }
        return false;
    });
    return names;
}

bool TIniFile::SectionExists(const QString &section) const
{
    // A section counts only when it holds a key.
    const auto file = CurrentText(FPending, FFileName);
    if (!file)
        return false;
    bool any = false;
    ScanSection(file->text, Trimmed(section), [&](const Line &, const KeyLine &) {
        any = true;
        return true;
    });
    return any;
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return FindValue(CurrentText(FPending, FFileName), section, ident).has_value();
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    const QString fullPath = QFileInfo(FFileName).absoluteFilePath();
    const auto fail = [&fullPath]() {
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(fullPath));
    };

    // Never overwrite what we could not read.
    TFileText file;
    if (FPending && FPending->file) {
        file = *FPending->file;
    } else if (QFileInfo(FFileName).exists()) {
        auto old = ReadFileText(FFileName);
        if (!old)
            fail();
        file = std::move(*old);
    }
    const QString &data = file.text;

    // A key name must come back as the same key: not empty, no "=" (the name
    // ends there) and no leading "[" (the line could turn into a header).
    const QStringView sectionName = Trimmed(section);
    const QStringView keyName = Trimmed(ident);
    const auto sectionText = NameText(sectionName, file.encoding);
    const auto keyText = NameText(keyName, file.encoding);
    if (!sectionText || !keyText || keyText->isEmpty() || keyText->contains(u'=') || keyText->startsWith(u'['))
        fail();

    const QString valueText = ValueText(value, file.encoding);
    std::optional<Line> keyLine;
    QStringView keyInFile;
    const SectionScan scan = ScanSection(data, sectionName, [&](const Line &line, const KeyLine &key) {
        if (!SameName(key.name, keyName))
            return false;
        keyLine = line;
        keyInFile = key.name;
        return true;
    });

    TFileText out{QString(), file.encoding, file.oddByte};
    if (keyLine) {
        // Only the text of that line changes; its line end stays.
        const QString text = keyInFile.toString() + u'=' + valueText;
        out.text = data;
        out.text.replace(keyLine->start, keyLine->end - keyLine->start, text);
    } else if (scan.found) {
        // After the section's last filled line, so blank lines before the
        // next section stay there. The new line ends as that line does; a
        // different line end could join with the character that follows.
        const Line &after = scan.lastFilled;
        const QString eol = after.HasLineEnd() ? data.sliced(after.end, after.next - after.end) : LineEndOf(data);
        QString insert;
        if (!after.HasLineEnd())
            insert += eol;
        insert += *keyText + u'=' + valueText + eol;
        out.text = data;
        out.text.insert(after.next, insert);
    } else {
        // A new section at the end, right after the last line.
        const QString eol = LineEndOf(data);
        out.text = data;
        const bool onlyBom = data == QLatin1StringView("\xEF\xBB\xBF");
        if (!data.isEmpty() && !onlyBom && !data.endsWith(u'\n') && !data.endsWith(u'\r'))
            out.text += eol;
        out.text += u'[' + *sectionText + u']' + eol + *keyText + u'=' + valueText + eol;
    }
    if (FPending) {
        FPending->file = std::move(out);
        FPending->changed = true;
        return;
    }
    Store(Encode(out));
}

// Replaced at once through a temporary file beside it where the folder
// allows one, else written in place. A link is written through: its target
// is what changes.
void TIniFile::Store(const QByteArray &bytes) const
{
    const auto fail = [this]() {
        throw EIniFileException(
            QStringLiteral("Unable to write to %1").arg(QFileInfo(FFileName).absoluteFilePath()));
    };
    QSaveFile saver(FFileName);
    saver.setDirectWriteFallback(true);
    if (!saver.open(QIODevice::WriteOnly))
        fail();
    if (saver.write(bytes) != bytes.size()) {
        saver.cancelWriting();
        fail();
    }
    if (!saver.commit())
        fail();
}

void TIniFile::BeginUpdate()
{
    if (!FPending)
        FPending = std::make_unique<TPending>();
    ++FPending->depth;
}

void TIniFile::EndUpdate()
{
    if (!FPending || --FPending->depth > 0)
        return;
    const std::unique_ptr<TPending> pending = std::move(FPending);
    if (pending->changed && pending->file)
        Store(Encode(*pending->file));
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
