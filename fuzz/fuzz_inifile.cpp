// Any bytes as a settings file: every read must cope, and a write must leave
// a file in which the value written reads back, the section's other keys read
// as before, and every other byte and line of the old file is still there.
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// In memory when the system has a tmpfs: each write syncs its file to disk,
// which on a disk costs a hundred times what the rest of a run does.
std::unique_ptr<QTemporaryDir> MakeDir()
{
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/fuzz_inifile-XXXXXX"));
        if (dir->isValid())
            return dir;
    }
    return std::make_unique<QTemporaryDir>();
}

const QString &FilePath()
{
    static const std::unique_ptr<QTemporaryDir> dir = MakeDir();
    static const QString path = dir->filePath(QStringLiteral("fuzz.ini"));
    if (!dir->isValid())
        std::abort();
    return path;
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// What reading gives back for a value we wrote: line breaks turned to blanks.
QString OneLine(QString value)
{
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    return value;
}

// Lines as the reader counts them: LF, CRLF or a lone CR ends one.
qsizetype LineCount(const QByteArray &bytes)
{
    qsizetype lines = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        if (bytes[i] == '\r' || bytes[i] == '\n')
            ++lines;
    }
    const bool open = !bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r');
    return lines + (open ? 1 : 0);
}

bool HasLineBreak(QByteArrayView bytes)
{
    return bytes.contains('\r') || bytes.contains('\n');
}

// The old file against the new: a new key only adds bytes, a rewritten key
// changes the text of one line and nothing else.
void CheckEdit(const QByteArray &before, const QByteArray &after, bool isNew)
{
    const qsizetype shorter = qMin(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix
           && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const QByteArrayView removed = QByteArrayView(before).sliced(prefix, before.size() - prefix - suffix);
    const QByteArrayView added = QByteArrayView(after).sliced(prefix, after.size() - prefix - suffix);
    const qsizetype newLines = LineCount(after) - LineCount(before);
    if (isNew) {
        Check(removed.isEmpty());
        Check(newLines == 1 || newLines == 2); // the key, perhaps its section
    } else {
        Check(!HasLineBreak(removed) && !HasLineBreak(added));
        Check(newLines == 0);
    }
}

// A UTF-16 file (it starts with a byte-order mark) seen a unit at a time, so
// that CheckEdit counts its characters and line breaks: each 16-bit unit
// becomes one byte (itself when ASCII); an odd last byte, which is no
// character and which the writer keeps at the end of the file, is left out.
// Any other file stays as it is.
QByteArray Units(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return bytes;
    const bool le = uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE;
    const bool be = uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF;
    if (!le && !be)
        return bytes;
    QByteArray units;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const uint unit = le ? uchar(bytes[i]) | uint(uchar(bytes[i + 1])) << 8
                             : uint(uchar(bytes[i])) << 8 | uchar(bytes[i + 1]);
        units += unit < 0x80 ? char(unit) : 'x';
    }
    return units;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString &path = FilePath();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(path);
        Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Check(file.write(bytes) == bytes.size());
    }

    TIniFile ini(path);
    // Every call reads the file again (as it must: another program may have
    // changed it), so one section a run, picked by the input, is looked at
    // key by key; the others are only listed.
    static const QString sections[] = {QStringLiteral("Position"), QStringLiteral("a"), QString()};
    const uint8_t pick = size > 0 ? data[0] : 0;
    const QString &deep = sections[(pick >> 5) % 3];
    for (const QString &section : sections) {
        const QStringList keys = ini.ReadSection(section);
        Check(ini.SectionExists(section) == !keys.isEmpty());
        if (section != deep)
            continue;
        for (qsizetype i = 0; i < keys.size() && i < 4; ++i) {
            Check(ini.ValueExists(section, keys[i]));
            const QString value = ini.ReadString(section, keys[i], QString());
            Check(ini.ReadInteger(section, keys[i], 17) == StrToIntDef(value, 17));
            ini.ReadBool(section, keys[i], true);
        }
        ini.ReadInteger(section, QStringLiteral("Top"), 0);
        ini.ReadBool(section, QStringLiteral("Top"), false);
        Check(ini.ReadString(section, QStringLiteral("no such key"), QStringLiteral("d")) == QStringLiteral("d")
              || ini.ValueExists(section, QStringLiteral("no such key")));
    }

    // Write to a key the input picks: one already there, or a new one.
    const QString section = QStringLiteral("Position");
    const QStringList before = ini.ReadSection(section);
    // The values of the first few keys, to compare after the write (each
    // read is a read of the file).
    constexpr qsizetype kValuesChecked = 8;
    QStringList values;
    for (qsizetype i = 0; i < before.size() && i < kValuesChecked; ++i)
        values += ini.ReadString(section, before[i], QString());

    QString key = QStringLiteral("Top");
    if (!before.isEmpty() && (pick & 1)) {
        key = before[(pick >> 1) % before.size()];
        if (key.startsWith(u'['))
            key = QStringLiteral("Top"); // such a name could turn into a header
    }
    const bool isNew = !before.contains(key, Qt::CaseInsensitive)
                       && !ini.ValueExists(section, key);

    // The value: a tail of the input, any bytes, or a number.
    const QString text = QString::fromLatin1(bytes.right(qMin<qsizetype>(bytes.size(), pick % 24)));
    const int number = size >= 4 ? int(uint32_t(data[size - 1]) << 24 | uint32_t(data[size - 2]) << 16
                                       | uint32_t(data[size - 3]) << 8 | data[size - 4])
                                 : int(size);
    try {
        if (pick & 2) {
            ini.WriteInteger(section, key, number);
            Check(ini.ReadInteger(section, key, number ^ 1) == number);
            Check(ini.ReadString(section, key, QString()) == QString::number(number));
        } else {
            ini.WriteString(section, key, text);
            Check(ini.ReadString(section, key, QStringLiteral("<none>")) == OneLine(text));
        }
    } catch (const EIniFileException &) {
        std::abort(); // the temporary folder is ours, so a write must work
    }

    QFile written(path);
    Check(written.open(QIODevice::ReadOnly));
    CheckEdit(Units(bytes), Units(written.readAll()), isNew);

    // The other keys of the section are still there, with their values.
    const QStringList after = ini.ReadSection(section);
    Check(after.size() == before.size() + (isNew ? 1 : 0));
    for (qsizetype i = 0; i < before.size(); ++i) {
        Check(after[i] == before[i]);
        if (i < kValuesChecked && before[i].compare(key, Qt::CaseInsensitive) != 0)
            Check(ini.ReadString(section, before[i], QString()) == values[i]);
    }
    if (isNew)
        Check(after.back().compare(key, Qt::CaseInsensitive) == 0);
    return 0;
}
