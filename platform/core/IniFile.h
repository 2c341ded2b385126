// Settings files in the profile ("INI") format, with that format's reading
// and writing rules, so that a hand-edited file reads as its author expects.
// Every read goes to the file, every write goes to disk at once: through a
// temporary file and a rename where the folder allows it, else in place.
// Files saved as UTF-16 (with their byte-order mark) are read as such and
// stay UTF-16; any other file is handled byte by byte.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class TIniFile
{
public:
    // Creating the object does not touch the disk.
    explicit TIniFile(QString fileName);
    ~TIniFile();

    const QString &FileName() const { return FFileName; }

    // A missing file, section or key gives the default, its trailing blanks
    // removed.
    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const;
    int ReadInteger(const QString &section, const QString &ident, int defaultValue) const;
    bool ReadBool(const QString &section, const QString &ident, bool defaultValue) const;

    // Raise EIniFileException("Unable to write to <full path>") when the file
    // cannot be written; the file on disk is then left as it was (unless it
    // was being written in place and the disk failed midway). A file that is
    // a symbolic link is written through it: its target changes.
    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);
    void WriteBool(const QString &section, const QString &ident, bool value);

    // Names of the keys of a section, in file order (first of duplicates only).
    QStringList ReadSection(const QString &section) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;

    // Between BeginUpdate and EndUpdate the writes are held in memory (the
    // reads see them) and EndUpdate puts them on disk in one replace: a
    // window saving a dozen keys writes the file once, not a dozen times.
    // EndUpdate raises EIniFileException as a write does, and stops holding
    // either way; a write that fails inside changes nothing held.
    void BeginUpdate();
    void EndUpdate();

    // Writes outside BeginUpdate/EndUpdate are never held back.
    void UpdateFile() {}

private:
    struct TPending;
    void Store(const QByteArray &bytes) const;

    QString FFileName;
    std::unique_ptr<TPending> FPending;
};

// A whole number as settings values hold it: optional sign, then decimal
// digits within 32 bits or
// hexadecimal digits after "$", "0x" or "0X" (at most 8, taken as a 32-bit
// pattern). Anything else, an empty text included, gives the default.
int StrToIntDef(QStringView text, int defaultValue);
