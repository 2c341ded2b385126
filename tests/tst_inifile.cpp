// TIniFile against files as people edit them by hand, the exact bytes our
// writes leave behind, and writes that cannot happen.
#include "platform/core/Exceptions.h"
#include "TestFiles.h"
#include "platform/core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// A literal with NUL bytes in it, all of it.
template<std::size_t N>
QByteArray Bytes(const char (&s)[N])
{
    // N counts the terminating NUL that every literal carries, so N - 1 keeps every byte, embedded
    // NULs included, where a plain QByteArray from a char pointer would stop at the first NUL. For
    // "a\0b", N is 4 and the array holds 3 bytes.
    return QByteArray(s, qsizetype(N - 1));
}

// A text as a UTF-16 file stores it, byte-order mark first.
QByteArray Utf16(const QString &text, bool littleEndian = true)
{
    // The mark comes first in the chosen order, two bytes, so the result's length is always 2 + 2
    // × text.size(); rows that append one stray byte make that length odd on purpose.
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    // Walks UTF-16 code units, not characters: a character past U+FFFF comes out as its two
    // surrogates, each stored as its own byte pair. Nothing is validated, which lets a row build a
    // lone surrogate.
    for (QChar c : text) {
        // Splits one code unit, e.g. 'T' (0x0054) gives lo 0x54 and hi 0x00, stored as 54 00
        // little-endian or 00 54 big-endian.
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        bytes += littleEndian ? lo : hi;
        bytes += littleEndian ? hi : lo;
    }
    return bytes;
}

} // namespace

// QtTest runs the private slots in declaration order, calling each *_data slot first and the test
// once per row; the groups below read, write, fail to write, and survive garbage.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    // Called before every test function and before every data row, so each row starts in an empty
    // temporary folder.
    void init();

    void strToIntDef_data();
    // Every row passes -77 as the default, so a -77 result means the text was refused.
    void strToIntDef();

    void handEditedReads_data();
    void handEditedReads();
    void readSection_data();
    void readSection();
    void missingFileGivesDefaults();
    void everyReadSeesTheFileAsItIsNow();

    void writtenBytes_data();
    void writtenBytes();
    void integerAndBoolWrites();
    void heldWritesGoToDiskOnce();
    void unusableKeyNamesAreRefused_data();
    void unusableKeyNamesAreRefused();

    void failedWriteKeepsOldFile();
    void readOnlyFolder();
    void linkIsWrittenThrough();

    void garbageFiles_data();
    void garbageFiles();
    void tenMegabyteLine();

private:
    // FCount is never reset by init, so names go on counting (f1.ini, f2.ini, ...) across folders;
    // within one test two calls always give two different files, as heldWritesGoToDiskOnce needs.
    QString FreshPath() { return FDir->filePath(QStringLiteral("f%1.ini").arg(++FCount)); }

    // Replacing the pointer in init destroys the previous QTemporaryDir, which removes that folder
    // and everything a test left in it.
    std::unique_ptr<QTemporaryDir> FDir;
    int FCount = 0;
};

void TestIniFile::init()
{
    // A new folder for every row: the files a row writes, and any permission changes on them,
    // cannot leak into the next row.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestIniFile::strToIntDef_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    // Default -77 throughout.
    QTest::newRow("plain") << "10" << 10;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("negative") << "-25" << -25;
    QTest::newRow("plus sign") << "+25" << 25;
    // Leading zeros are taken in decimal however many there are; only hex has a digit limit.
    QTest::newRow("leading zeros") << "0000000000000042" << 42;
    QTest::newRow("max") << "2147483647" << 2147483647;
    QTest::newRow("min") << "-2147483648" << int(-2147483647 - 1);
    // One past the int range gives the default instead of wrapping round.
    QTest::newRow("max+1") << "2147483648" << -77;
    QTest::newRow("min-1") << "-2147483649" << -77;
    QTest::newRow("far too big") << "99999999999999999999999" << -77;
    QTest::newRow("empty") << "" << -77;
    QTest::newRow("blanks") << "   " << -77;
    // Nothing is trimmed: a blank on either side makes the whole text unreadable.
    QTest::newRow("leading blank") << " 5" << -77;
    QTest::newRow("trailing blank") << "5 " << -77;
    QTest::newRow("trailing text") << "10 ; c" << -77;
    QTest::newRow("sign only") << "-" << -77;
    QTest::newRow("two signs") << "+-5" << -77;
    QTest::newRow("decimal point") << "1.5" << -77;
    // Only ASCII digits count; a digit from another script is refused.
    QTest::newRow("arabic-indic digit") << QStringLiteral("\u0661") << -77;

    QTest::newRow("dollar hex") << "$1F" << 31;
    QTest::newRow("0x hex") << "0x20" << 32;
    QTest::newRow("0X hex upper") << "0XaBc" << 0xABC;
    // Hex is taken as a 32-bit pattern and then reinterpreted as int, so eight F digits give -1
    // and the top bit alone gives the most negative int.
    QTest::newRow("all ones is -1") << "$FFFFFFFF" << -1;
    QTest::newRow("top bit") << "0x80000000" << int(-2147483647 - 1);
    QTest::newRow("negated hex") << "-$10" << -16;
    // The sign applies after reinterpretation: the pattern gives -1, negated that is 1.
    QTest::newRow("negated all ones") << "-0xFFFFFFFF" << 1;
    QTest::newRow("plus hex") << "+$7FFFFFFF" << 2147483647;
    // The limit is eight hex digits counting leading zeros: "$0000000A" has eight and gives 10,
    // while "$000000001" has nine and is refused although its value is 1.
    QTest::newRow("eight digits with zeros") << "$0000000A" << 10;
    QTest::newRow("nine hex digits") << "$000000001" << -77;
    QTest::newRow("0x alone") << "0x" << -77;
    QTest::newRow("dollar alone") << "$" << -77;
    QTest::newRow("bad hex digit") << "$1G" << -77;
    QTest::newRow("x without 0") << "x10" << -77;
    // A sign is only allowed before the prefix, never between prefix and digits.
    QTest::newRow("sign after prefix") << "$-1" << -77;
}

void TestIniFile::strToIntDef()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(StrToIntDef(text, -77), expected);
}

void TestIniFile::handEditedReads_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("ident");
    // The marker string doubles as the default passed to ReadString, so a row expecting it expects
    // the key not to be found.
    QTest::addColumn<QString>("expected"); // "<default>" when not found
    QTest::addColumn<int>("expectedInt");  // ReadInteger with default -1

    const QString none = QStringLiteral("<default>");
    QTest::newRow("plain") << QByteArray("[Position]\r\nTop=10\r\n") << "Position" << "Top" << "10" << 10;
    // Section and key names match without regard to ASCII case, in either direction.
    QTest::newRow("upper case in file") << QByteArray("[POSITION]\r\nTOP=10\r\n") << "Position" << "Top" << "10" << 10;
    QTest::newRow("upper case asked") << QByteArray("[position]\ntop=10\n") << "POSITION" << "TOP" << "10" << 10;
    // Case folding covers ASCII letters only: non-ASCII letters that differ in case do not match,
    // so the default comes back.
    QTest::newRow("non-ascii case differs") << QByteArray("[Posi\xc7\xc3o]\nTop=1\n") << QStringLiteral("Posi\u00e7\u00e3o") << "Top" << none << -1;
    // File bytes are taken one to one as Latin-1 characters, so these bytes match the asked name
    // exactly.
    QTest::newRow("latin-1 name") << QByteArray("[Posi\xe7\xe3o]\nTop=1\n") << QStringLiteral("Posi\u00e7\u00e3o") << "Top" << "1" << 1;
    // Blanks and tabs are trimmed around the brackets, the section name, the key, the '=' and the
    // value.
    QTest::newRow("blanks and tabs") << QByteArray("  \t[ Position\t] \r\n \tTop \t=\t 10  \r\n") << "Position" << "Top" << "10" << 10;
    QTest::newRow("asked with blanks") << QByteArray("[Position]\nTop=10\n") << " Position " << "\tTop " << "10" << 10;
    // Only the edges are trimmed; blanks inside the value stay, and "a  b" is not a number, so
    // ReadInteger gives its default.
    QTest::newRow("inner blanks kept") << QByteArray("[Position]\nTop =  a  b \n") << "Position" << "Top" << "a  b" << -1;
    QTest::newRow("double quotes") << QByteArray("[Position]\nTop=\"5\"\n") << "Position" << "Top" << "5" << 5;
    // After trimming, one pair of matching quotes, single or double, is removed and what is inside
    // is kept as it stands, blanks included, so " 5 " is no number.
    QTest::newRow("single quotes") << QByteArray("[Position]\nTop= ' 5 ' \n") << "Position" << "Top" << " 5 " << -1;
    // Only the outermost pair is removed; the inner quotes stay part of the value.
    QTest::newRow("one pair only") << QByteArray("[Position]\nTop=\"\"5\"\"\n") << "Position" << "Top" << "\"5\"" << -1;
    QTest::newRow("mixed quotes stay") << QByteArray("[Position]\nTop=\"5'\n") << "Position" << "Top" << "\"5'" << -1;
    // A single quote character is not a pair, so it stays as the whole value.
    QTest::newRow("lone quote stays") << QByteArray("[Position]\nTop=\"\n") << "Position" << "Top" << "\"" << -1;
    QTest::newRow("empty quotes") << QByteArray("[Position]\nTop=\"\"\n") << "Position" << "Top" << "" << -1;
    QTest::newRow("empty value") << QByteArray("[Position]\nTop=\n") << "Position" << "Top" << "" << -1;
    // The line is split at its first '=', so later ones belong to the value.
    QTest::newRow("value with =") << QByteArray("[Position]\nTop=a=b\n") << "Position" << "Top" << "a=b" << -1;
    QTest::newRow("first duplicate key wins") << QByteArray("[Position]\nTop=1\ntop=2\n") << "Position" << "Top" << "1" << 1;
    // Only the first section of a name is searched: the Top in the later [position] is never seen,
    // even though it is the only Top in the file.
    QTest::newRow("first duplicate section only") << QByteArray("[Position]\nLeft=1\n[Other]\n[position]\nTop=2\nLeft=3\n") << "Position" << "Top" << none << -1;
    QTest::newRow("first section read") << QByteArray("[Position]\nLeft=1\n[position]\nLeft=3\n") << "Position" << "Left" << "1" << 1;
    QTest::newRow("hex") << QByteArray("[Position]\nTop=$1F\n") << "Position" << "Top" << "$1F" << 31;
    // There are no inline comments; everything after '=' is the value.
    QTest::newRow("inline comment is value") << QByteArray("[Position]\nTop=10 ; c\n") << "Position" << "Top" << "10 ; c" << -1;
    // A lone CR ends a line just as LF and CRLF do.
    QTest::newRow("cr only") << QByteArray("[Other]\rTop=1\r[Position]\rLeft=2\rTop=3\r") << "Position" << "Top" << "3" << 3;
    QTest::newRow("mixed line ends") << QByteArray("[A]\r\nx=1\n[Position]\rTop=4\r\n") << "Position" << "Top" << "4" << 4;
    QTest::newRow("no final line end") << QByteArray("[Position]\nTop=7") << "Position" << "Top" << "7" << 7;
    QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF[Position]\r\nTop=10\r\n") << "Position" << "Top" << "10" << 10;
    // A UTF-8 mark is skipped only at the very start; elsewhere its bytes are part of the line, so
    // that header no longer names Position.
    QTest::newRow("bom only at start") << QByteArray("[A]\n\xEF\xBB\xBF[Position]\nTop=10\n") << "Position" << "Top" << none << -1;
    QTest::newRow("line without =") << QByteArray("[Position]\nTop\nTop 10\n") << "Position" << "Top" << none << -1;
    // A line with nothing before '=' has no name and cannot be asked for.
    QTest::newRow("no name") << QByteArray("[Position]\n=5\n \t=6\n") << "Position" << "" << none << -1;
    // A ';' line is not a comment but a key whose name starts with ';'.
    QTest::newRow("semicolon line is a key") << QByteArray("[Position]\n;Top=1\nTop=2\n") << "Position" << ";Top" << "1" << 1;
    // '#' does not start a comment either; "#Top" is just a different key, so Top reads from the
    // next line.
    QTest::newRow("hash line not Top") << QByteArray("[Position]\n#Top=1\nTop=2\n") << "Position" << "Top" << "2" << 2;
    // Keys before the first header belong to no section.
    QTest::newRow("key before any section") << QByteArray("Top=1\n[Position]\nLeft=2\n") << "Position" << "Top" << none << -1;
    // A header's name runs up to the last ']' on its line; whatever follows is ignored.
    QTest::newRow("section name to last ]") << QByteArray("[a]b] junk\nTop=1\n") << "a]b" << "Top" << "1" << 1;
    // A line starting with '[' but without ']' is read as a key line, and the section goes on past
    // it (next row).
    QTest::newRow("[ without ] is a key") << QByteArray("[Position]\n[Top=5\nTop=6\n") << "Position" << "[Top" << "5" << 5;
    QTest::newRow("[ without ] stays in section") << QByteArray("[Position]\n[Top\nTop=6\n") << "Position" << "Top" << "6" << 6;
    QTest::newRow("key in other section") << QByteArray("[Other]\nTop=1\n") << "Position" << "Top" << none << -1;
    // A NUL byte in a value is kept as a character, not taken as the end of the text.
    QTest::newRow("nul in value") << Bytes("[Position]\nTop=a\0b\n") << "Position" << "Top" << QString::fromLatin1("a\0b", 3) << -1;
    QTest::newRow("high bytes") << QByteArray("[Position]\nName=S\xe3o \xff\n") << "Position" << "Name" << QStringLiteral("S\u00e3o \u00ff") << -1;
    QTest::newRow("empty file") << QByteArray() << "Position" << "Top" << none << -1;
    // As Windows editors save "Unicode" files.
    const QString unicode = QStringLiteral("[Posi\u00e7\u00e3o]\r\nPasta=F\u00e9rias \u20ac\r\nTop=10\r\n");
    // The mark makes the file read as UTF-16; names and values then match as characters, not
    // bytes.
    QTest::newRow("utf-16le") << Utf16(unicode) << QStringLiteral("Posi\u00e7\u00e3o") << "Top" << "10" << 10;
    // The ASCII letters are asked in another case while the non-ASCII ones are asked as written,
    // which matches under ASCII-only folding.
    QTest::newRow("utf-16le text") << Utf16(unicode) << QStringLiteral("POSI\u00e7\u00e3O") << "Pasta"
                                   << QStringLiteral("F\u00e9rias \u20ac") << -1;
    QTest::newRow("utf-16be") << Utf16(unicode, false) << QStringLiteral("Posi\u00e7\u00e3o") << "Top" << "10" << 10;
    // A stray odd byte after the last whole code unit does not stop the rest from being read.
    QTest::newRow("utf-16 odd length") << Utf16(QStringLiteral("[P]\nTop=3\n")) + 'x' << "P" << "Top" << "3" << 3;
}

void TestIniFile::handEditedReads()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, ident);
    QFETCH(QString, expected);
    QFETCH(int, expectedInt);

    const QString path = FreshPath();
    QVERIFY(WriteAll(path, content));
    const TIniFile ini(path);
    const QString def = QStringLiteral("<default>");
    QCOMPARE(ini.ReadString(section, ident, def), expected);
    // No row stores the marker text as a real value, so ValueExists must be true exactly when the
    // read found the key.
    QCOMPARE(ini.ValueExists(section, ident), expected != def);
    QCOMPARE(ini.ReadInteger(section, ident, -1), expectedInt);
    // ReadBool goes through ReadInteger with 1/0 as default.
    const bool expectedTrue = expectedInt == -1 ? true : expectedInt != 0;
    QCOMPARE(ini.ReadBool(section, ident, true), expectedTrue);
    QCOMPARE(ReadAll(path), content); // reading changes nothing
}

void TestIniFile::readSection_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("expected");

    // Keys come in file order, spelled as in the file, while the section is asked as "s" and still
    // matches.
    QTest::newRow("file order, as spelled") << QByteArray("[S]\r\n  Zeta = 1\r\nalpha=2\r\nMID=3\r\n") << "s"
                                            << QStringList{"Zeta", "alpha", "MID"};
    // A later key that differs only in case is dropped; the first spelling stays.
    QTest::newRow("first of duplicates") << QByteArray("[S]\nTop=1\nLeft=2\nTOP=3\n") << "S"
                                         << QStringList{"Top", "Left"};
    // Blank lines, text without '=', a line with no name and a '[' line without ']' are skipped;
    // ";c" and "#x" have names and so are keys.
    QTest::newRow("odd lines skipped") << QByteArray("[S]\n\njust text\n=no name\n;c=1\n\t\n#x=2\n[half\n") << "S"
                                       << QStringList{";c", "#x"};
    QTest::newRow("ends at next section") << QByteArray("[S]\na=1\n[T]\nb=2\n") << "S" << QStringList{"a"};
    // Keys of a repeated header are not listed, as reads do not see them either.
    QTest::newRow("duplicate section ignored") << QByteArray("[S]\na=1\n[T]\n[S]\nb=2\n") << "S" << QStringList{"a"};
    QTest::newRow("empty section") << QByteArray("[S]\n\n[T]\nb=2\n") << "S" << QStringList{};
    QTest::newRow("missing section") << QByteArray("[T]\nb=2\n") << "S" << QStringList{};
    QTest::newRow("cr only") << QByteArray("[S]\ra=1\rb=2") << "S" << QStringList{"a", "b"};
}

void TestIniFile::readSection()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QStringList, expected);

    const QString path = FreshPath();
    QVERIFY(WriteAll(path, content));
    const TIniFile ini(path);
    QCOMPARE(ini.ReadSection(section), expected);
    // A section counts as there when it holds a key, as TIniFile always did.
    QCOMPARE(ini.SectionExists(section), !expected.isEmpty());
}

void TestIniFile::missingFileGivesDefaults()
{
    const QString path = FDir->filePath(QStringLiteral("absent.ini"));
    const TIniFile ini(path);
    QCOMPARE(ini.ReadString("Position", "Top", "d"), QStringLiteral("d"));
    QCOMPARE(ini.ReadInteger("Position", "Top", 42), 42);
    QCOMPARE(ini.ReadBool("Position", "Top", true), true);
    QCOMPARE(ini.ReadBool("Position", "Top", false), false);
    QVERIFY(ini.ReadSection("Position").isEmpty());
    QVERIFY(!ini.SectionExists("Position"));
    QVERIFY(!ini.ValueExists("Position", "Top"));
    // Reads of a missing file are pure: not even an empty file is left behind.
    QVERIFY(!QFileInfo::exists(path)); // neither the object nor reads create it

    // A default comes back without its trailing blanks, as Windows gives it.
    QCOMPARE(ini.ReadString("Position", "Top", "  d e  "), QStringLiteral("  d e"));
    // A default of blanks only comes back empty; QString() and an empty string compare equal here.
    QCOMPARE(ini.ReadString("Position", "Top", "   "), QString());
    // Only trailing spaces are dropped; a trailing tab stays.
    QCOMPARE(ini.ReadString("Position", "Top", "d\t"), QStringLiteral("d\t"));

    // A folder in place of the file reads like a missing file.
    const TIniFile folder(FDir->path());
    // Reads of a folder fall back to the default instead of failing.
    QCOMPARE(folder.ReadInteger("Position", "Top", 42), 42);
    QVERIFY(folder.ReadSection("Position").isEmpty());
}

void TestIniFile::everyReadSeesTheFileAsItIsNow()
{
    const QString path = FreshPath();
    const TIniFile reader(path);
    TIniFile writer(path);
    // The first write creates the file, since the reader's construction did not.
    writer.WriteInteger("Position", "Top", 1);
    // The reader sees the other object's write without being reopened: each read goes to the file.
    QCOMPARE(reader.ReadInteger("Position", "Top", 0), 1);
    QVERIFY(WriteAll(path, "[Position]\nTop=2\n"));
    QCOMPARE(reader.ReadInteger("Position", "Top", 0), 2);
    writer.WriteInteger("Position", "Top", 3); // reads the edited file, not a copy
    // The hand-written file used LF, and the rewritten key keeps that line end rather than the
    // CRLF a new file gets.
    QCOMPARE(ReadAll(path), QByteArray("[Position]\nTop=3\n"));
}

void TestIniFile::writtenBytes_data()
{
    // QByteArray() is null while QByteArray("") is only empty, so the "empty file" row writes a
    // zero-length file and "new file" writes none.
    QTest::addColumn<QByteArray>("before"); // a null array: no file
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("ident");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("readBack");

    // A file with no line ends of its own gets CRLF.
    QTest::newRow("new file") << QByteArray() << "Position" << "Top" << "10"
                              << QByteArray("[Position]\r\nTop=10\r\n") << "10";
    QTest::newRow("empty file") << QByteArray("") << "Position" << "Top" << "10"
                                << QByteArray("[Position]\r\nTop=10\r\n") << "10";
    // A new key goes right after the section's last key line, before the blank lines that close
    // it, leaving the comment and the next section untouched.
    QTest::newRow("new key before blank lines and next section")
        << QByteArray("; settings\r\n[Position]\r\nLeft=5\r\n\r\n  \r\n[Other]\r\nx=1\r\n") << "Position" << "Top" << "10"
        << QByteArray("; settings\r\n[Position]\r\nLeft=5\r\nTop=10\r\n\r\n  \r\n[Other]\r\nx=1\r\n") << "10";
    // The section is asked as "position"; the header keeps its own spelling and no second header
    // is made.
    QTest::newRow("new key in empty section")
        << QByteArray("[Position]\n\n[Other]\n") << "position" << "Top" << "1"
        << QByteArray("[Position]\nTop=1\n\n[Other]\n") << "1";
    // New keys go into the first section of the name, the one reads search.
    QTest::newRow("new key in first of duplicate sections")
        << QByteArray("[Position]\r\nLeft=5\r\n[Position]\r\nTop=3\r\n") << "Position" << "Top" << "9"
        << QByteArray("[Position]\r\nLeft=5\r\nTop=9\r\n[Position]\r\nTop=3\r\n") << "9";
    // Before appending, a last line without an end gets one, in the file's LF style.
    QTest::newRow("new key, last line without line end")
        << QByteArray("[Position]\nLeft=5") << "Position" << "Top" << "1"
        << QByteArray("[Position]\nLeft=5\nTop=1\n") << "1";
    // The new key copies the end of the line it follows, here LF, although the file mostly uses
    // CR.
    QTest::newRow("new key takes the line end of the line before")
        << QByteArray("[A]\ra=1\r[Position]\rLeft=5\n\n[B]\r") << "Position" << "Top" << "1"
        << QByteArray("[A]\ra=1\r[Position]\rLeft=5\nTop=1\n\n[B]\r") << "1";
    // A new section is appended after everything, final line end included.
    QTest::newRow("new section after final line end")
        << QByteArray("[Other]\r\nx=1\r\n") << "Position" << "Top" << "10"
        << QByteArray("[Other]\r\nx=1\r\n[Position]\r\nTop=10\r\n") << "10";
    // The last line gets the file's own CRLF before the new header.
    QTest::newRow("new section, no final line end")
        << QByteArray("[Other]\r\nx=1") << "Position" << "Top" << "10"
        << QByteArray("[Other]\r\nx=1\r\n[Position]\r\nTop=10\r\n") << "10";
    QTest::newRow("new section, LF file")
        << QByteArray("[Other]\nx=1") << "Position" << "Top" << "10"
        << QByteArray("[Other]\nx=1\n[Position]\nTop=10\n") << "10";
    QTest::newRow("new section, CR file")
        << QByteArray("[Other]\rx=1\r") << "Position" << "Top" << "10"
        << QByteArray("[Other]\rx=1\r[Position]\rTop=10\r") << "10";
    // One line without any line end gives no style to copy, so CRLF is used.
    QTest::newRow("new section, one line without end")
        << QByteArray("; nothing") << "Position" << "Top" << "10"
        << QByteArray("; nothing\r\n[Position]\r\nTop=10\r\n") << "10";
    // Unlike a new key, a new section goes after trailing blank lines, at the very end.
    QTest::newRow("new section after blank lines")
        << QByteArray("[Other]\nx=1\n\n\n") << "Position" << "Top" << "10"
        << QByteArray("[Other]\nx=1\n\n\n[Position]\nTop=10\n") << "10";
    QTest::newRow("bom kept, nothing else")
        << QByteArray("\xEF\xBB\xBF") << "Position" << "Top" << "10"
        << QByteArray("\xEF\xBB\xBF[Position]\r\nTop=10\r\n") << "10";
    QTest::newRow("bom kept, existing key")
        << QByteArray("\xEF\xBB\xBF[Position]\nTop=1\n") << "Position" << "Top" << "2"
        << QByteArray("\xEF\xBB\xBF[Position]\nTop=2\n") << "2";
    // Only the key's line is replaced: the key keeps the file's spelling, blanks and quotes go,
    // and that line's own LF stays among CRLF lines.
    QTest::newRow("rewrite in place")
        << QByteArray("#c\r\n[Position]\r\n  TOP =\t\"1\" \nLeft=5\r\n\r\n[Other]\r\nTop=7\r\n") << "Position" << "top" << "25"
        << QByteArray("#c\r\n[Position]\r\nTOP=25\nLeft=5\r\n\r\n[Other]\r\nTop=7\r\n") << "25";
    QTest::newRow("rewrite first of duplicate keys")
        << QByteArray("[Position]\rTop=1\rTop=2\r") << "Position" << "Top" << "3"
        << QByteArray("[Position]\rTop=3\rTop=2\r") << "3";
    // A rewritten last line keeps having no line end.
    QTest::newRow("rewrite last line without end")
        << QByteArray("[Position]\nTop=1") << "Position" << "Top" << "12345"
        << QByteArray("[Position]\nTop=12345") << "12345";
    // Bytes outside the touched line, NULs and high bytes included, are written back unchanged.
    QTest::newRow("garbage bytes around stay")
        << Bytes("\x01\xff\0junk\n[Position]\nTop=1\n\xfe\0\x80\n") << "Position" << "Top" << "2"
        << Bytes("\x01\xff\0junk\n[Position]\nTop=2\n\xfe\0\x80\n") << "2";
    QTest::newRow("names trimmed")
        << QByteArray() << " Position\t" << "\tTop " << "1"
        << QByteArray("[Position]\r\nTop=1\r\n") << "1";
    // Each line break becomes one blank: CRLF gives two, lone CR and lone LF one each, so
    // "a\r\nb\rc\nd" is written as "a  b c d".
    QTest::newRow("line breaks in value become blanks")
        << QByteArray() << "S" << "K" << "a\r\nb\rc\nd"
        << QByteArray("[S]\r\nK=a  b c d\r\n") << "a  b c d";
    // The LF becomes a blank, leaving " a " with blanks at both edges; it is written in double
    // quotes, which a read removes after trimming, so the blanks come back.
    QTest::newRow("edge blanks are quoted")
        << QByteArray() << "S" << "K" << " a\n"
        << QByteArray("[S]\r\nK=\" a \"\r\n") << " a ";
    // A value that would lose a quote pair on reading gets an extra pair, so reading removes only
    // the added one and gives 'x' back.
    QTest::newRow("quoted value is quoted again")
        << QByteArray() << "S" << "K" << "'x'"
        << QByteArray("[S]\r\nK=\"'x'\"\r\n") << "'x'";
    QTest::newRow("empty value")
        << QByteArray() << "S" << "K" << ""
        << QByteArray("[S]\r\nK=\r\n") << "";
    // An 8-bit file holds only Latin-1: the euro sign becomes '?', and readBack shows that loss.
    QTest::newRow("latin-1 and beyond")
        << QByteArray() << "S" << "K" << QStringLiteral("S\u00e3o \u20ac")
        << QByteArray("[S]\r\nK=S\xe3o ?\r\n") << QStringLiteral("S\u00e3o ?");
    // A ']' inside a section name is written plainly; reads take the name up to the last ']', so
    // it reads back.
    QTest::newRow("section name with ]")
        << QByteArray() << "a]b" << "K" << "1"
        << QByteArray("[a]b]\r\nK=1\r\n") << "1";
    // A UTF-16 file stays UTF-16, in its byte order, and keeps any character.
    QTest::newRow("utf-16le, existing key")
        << Utf16(QStringLiteral("[Position]\r\nTop=1\r\nLeft=2\r\n")) << "Position" << "Top" << "25"
        << Utf16(QStringLiteral("[Position]\r\nTop=25\r\nLeft=2\r\n")) << "25";
    // UTF-16 files keep characters past Latin-1, even one stored as a surrogate pair, without
    // replacement.
    QTest::newRow("utf-16le, new key and text past latin-1")
        << Utf16(QStringLiteral("[Op\u00e7\u00f5es]\r\nA=1\r\n")) << QStringLiteral("Op\u00e7\u00f5es") << QStringLiteral("N\u00famero")
        << QStringLiteral("\u20ac \U0001F600")
        << Utf16(QStringLiteral("[Op\u00e7\u00f5es]\r\nA=1\r\nN\u00famero=\u20ac \U0001F600\r\n")) << QStringLiteral("\u20ac \U0001F600");
    QTest::newRow("utf-16le, new section")
        << Utf16(QStringLiteral("[Other]\nx=1")) << "Position" << "Top" << "1"
        << Utf16(QStringLiteral("[Other]\nx=1\n[Position]\nTop=1\n")) << "1";
    QTest::newRow("utf-16be, existing key")
        << Utf16(QStringLiteral("[Position]\r\nTop=1\r\n"), false) << "Position" << "Top" << "2"
        << Utf16(QStringLiteral("[Position]\r\nTop=2\r\n"), false) << "2";
    // The mark of the second Utf16 call is cut off with mid(2), leaving a lone surrogate unit; it
    // and the odd last byte must survive the rewrite byte for byte.
    QTest::newRow("utf-16, odd last byte and lone surrogate kept")
        << Utf16(QStringLiteral("[P]\nTop=1\n;")) + Utf16(QString(QChar(0xD800))).mid(2) + 'z' << "P" << "Top" << "2"
        << Utf16(QStringLiteral("[P]\nTop=2\n;")) + Utf16(QString(QChar(0xD800))).mid(2) + 'z' << "2";
}

void TestIniFile::writtenBytes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, ident);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QFETCH(QString, readBack);

    const QString path = FreshPath();
    // A null before means no file is created, so the write must make one.
    if (!before.isNull())
        QVERIFY(WriteAll(path, before));
    TIniFile ini(path);
    ini.WriteString(section, ident, value);
    QCOMPARE(ReadAll(path), after);
    // readBack differs from value where the stored form loses something, such as line breaks or
    // characters past Latin-1.
    QCOMPARE(ini.ReadString(section, ident, QStringLiteral("<default>")), readBack);
}

void TestIniFile::integerAndBoolWrites()
{
    const QString path = FreshPath();
    TIniFile ini(path);
    // The most negative int is written as written in decimal and reads back intact.
    ini.WriteInteger("Position", "Top", -2147483647 - 1);
    ini.WriteInteger("Position", "Left", 0);
    ini.WriteBool("Options", "Tray", true);
    ini.WriteBool("Options", "Tips", false);
    // Sections appear in order of their first write, each new key after the last of its section,
    // and booleans as 1 and 0.
    QCOMPARE(ReadAll(path), QByteArray("[Position]\r\nTop=-2147483648\r\nLeft=0\r\n"
                                         "[Options]\r\nTray=1\r\nTips=0\r\n"));
    QCOMPARE(ini.ReadInteger("Position", "Top", 0), -2147483647 - 1);
    QCOMPARE(ini.ReadBool("Options", "Tray", false), true);
    QCOMPARE(ini.ReadBool("Options", "Tips", true), false);
    QCOMPARE(ini.ReadSection("Position"), (QStringList{"Top", "Left"}));
}

// Writes held between BeginUpdate and EndUpdate: the file stays as it was
// until the end (the reads already see them), then holds the bytes the same
// writes one by one would have left; a write refused inside changes nothing.
void TestIniFile::heldWritesGoToDiskOnce()
{
    const QByteArray before("; mine\r\n[Position]\r\nTop=5\r\n\r\n[Other]\r\nx=1\r\n");
    const QString held = FreshPath(), direct = FreshPath();
    QVERIFY(WriteAll(held, before));
    QVERIFY(WriteAll(direct, before));
    auto writes = [](TIniFile &ini) {
        ini.WriteInteger("Position", "Top", 7);
        ini.WriteInteger("Position", "Left", -3);
        ini.WriteBool("Options", "Tray", true);
        ini.WriteString("Other", "x", "dois");
    };
    // The same writes one at a time, on a separate file, give the bytes the held writes must
    // match.
    TIniFile one(direct);
    writes(one);

    TIniFile ini(held);
    ini.BeginUpdate();
    writes(ini);
    // The inner BeginUpdate's EndUpdate must not flush, or the file check below would see the held
    // writes.
    ini.BeginUpdate(); // nested: only the outer end writes
    // A refused key inside the held block throws and must leave the held state as it was.
    QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.WriteString("Options", "a=b", "1"));
    ini.EndUpdate();
    // Still held after the inner EndUpdate: the disk holds the old bytes.
    QCOMPARE(ReadAll(held), before);
    // Reads on the same object already see the held writes, new section included.
    QCOMPARE(ini.ReadInteger("Position", "Left", 0), -3);
    QCOMPARE(ini.ReadString("Other", "x", ""), QStringLiteral("dois"));
    QCOMPARE(ini.ReadSection("Position"), (QStringList{"Top", "Left"}));
    QVERIFY(ini.SectionExists("Options"));
    QVERIFY(ini.ValueExists("Options", "Tray"));
    ini.EndUpdate();
    // The single flush must leave exactly the bytes of the one-by-one writes.
    QCOMPARE(ReadAll(held), ReadAll(direct));

    // Writes are not held any more.
    ini.WriteInteger("Position", "Top", 9);
    // A separate object reads the disk, showing that this write went straight to the file.
    QCOMPARE(TIniFile(held).ReadInteger("Position", "Top", 0), 9);
}

void TestIniFile::unusableKeyNamesAreRefused_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("ident");

    QTest::newRow("empty key") << "S" << "";
    QTest::newRow("blank key") << "S" << " \t";
    // A key with '=' could not be read back as the same key, and "[x]" would read as a header.
    QTest::newRow("= in key") << "S" << "a=b";
    QTest::newRow("key like a header") << "S" << "[x]";
    QTest::newRow("line break in key") << "S" << "a\nb";
    QTest::newRow("line break in section") << "S\r" << "K";
    // Names past Latin-1 cannot be stored in the 8-bit file this row uses.
    QTest::newRow("key past latin-1") << "S" << QStringLiteral("\u20ac");
}

void TestIniFile::unusableKeyNamesAreRefused()
{
    QFETCH(QString, section);
    QFETCH(QString, ident);

    const QString path = FreshPath();
    const QByteArray before("[S]\nK=1\n");
    QVERIFY(WriteAll(path, before));
    TIniFile ini(path);
    try {
        ini.WriteString(section, ident, QStringLiteral("v"));
        QFAIL("no exception");
    } catch (const EIniFileException &e) {
        // The message names the absolute path, whatever form the path was given in.
        QCOMPARE(e.Message(), QStringLiteral("Unable to write to %1").arg(QFileInfo(path).absoluteFilePath()));
    }
    // A refused write leaves the file byte for byte as it was.
    QCOMPARE(ReadAll(path), before);
}

void TestIniFile::failedWriteKeepsOldFile()
{
    // Failures that hold for root too.
    const QByteArray before("[Position]\nTop=1\n");
    const QString plain = FDir->filePath(QStringLiteral("plain.ini"));
    QVERIFY(WriteAll(plain, before));
    const QString folder = FDir->filePath(QStringLiteral("folder.ini"));
    QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("folder.ini")));

    struct Case { QString path; QString checkFile; };
    // Neither case depends on permission bits, so both fail even for root.
    const Case cases[] = {
        {plain + QStringLiteral("/inner.ini"), plain}, // the parent is a file
        {folder, QString()},                           // the target is a folder
    };
    for (const Case &c : cases) {
        TIniFile ini(c.path);
        try {
            ini.WriteInteger("Position", "Top", 2);
            QFAIL(qPrintable(QStringLiteral("no exception for ") + c.path));
        } catch (const EIniFileException &e) {
            // These paths are already absolute, so the message holds them as given.
            QCOMPARE(e.Message(), QStringLiteral("Unable to write to ") + c.path);
            // what() gives the same message, UTF-8 encoded.
            QCOMPARE(QString::fromUtf8(e.what()), e.Message());
        }
    }
    QCOMPARE(ReadAll(plain), before);
    QVERIFY(QFileInfo(folder).isDir());
    // The failed write left nothing in the folder, no temporary file included.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

    // A relative name is reported with its full path.
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FDir->path()));
    // A relative name resolves against the current folder at the time of the write.
    const QString expected = QStringLiteral("Unable to write to %1/folder.ini").arg(QDir::currentPath());
    TIniFile relative(QStringLiteral("folder.ini"));
    QString message;
    try {
        relative.WriteInteger("Position", "Top", 2);
    } catch (const EIniFileException &e) {
        message = e.Message();
    }
    // The current folder is restored before the check, since a failing QCOMPARE returns at once
    // and would leave it changed for later tests.
    QDir::setCurrent(oldCwd);
    QCOMPARE(message, expected);
}

void TestIniFile::readOnlyFolder()
{
    const QString dir = FDir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(dir));
    const QString path = dir + QStringLiteral("/settings.ini");
    const QString readOnly = dir + QStringLiteral("/readonly.ini");
    const QByteArray before("[Position]\r\nTop=1\r\n");
    QVERIFY(WriteAll(path, before));
    QVERIFY(WriteAll(readOnly, before));
    // The file stays writable by nobody; only the folder's write bit is given back below.
    QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner));
    QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
    // The guard gives the folder its write bit back on any exit, so the temporary folder can still
    // be removed.
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });

    // Root writes anyway; failedWriteKeepsOldFile covers that case.
    const QString probe = dir + QStringLiteral("/probe");
    // Either check succeeding means the bits are not enforced, in which case the refusals below
    // could not happen.
    if (::access(dir.toLocal8Bit().constData(), W_OK) == 0 || QFile(probe).open(QIODevice::WriteOnly)) {
        // The probe open may have created the file; it is removed before skipping.
        QFile::remove(probe);
        QSKIP("permission bits are not enforced for this user");
    }
    // entryList sorts by name, hence this order.
    const QStringList both{QStringLiteral("readonly.ini"), QStringLiteral("settings.ini")};

    // The folder refuses a temporary file, the file itself may be written:
    // it is written in place.
    TIniFile ini(path);
    ini.WriteInteger("Position", "Top", 2);
    ini.WriteInteger("Position", "Left", 3);
    QCOMPARE(ReadAll(path), QByteArray("[Position]\r\nTop=2\r\nLeft=3\r\n"));
    // Still only the two files: no temporary file was left in the folder.
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), both);

    // A file that may not be written, or one the folder cannot take: refused.
    for (const QString &refused : {readOnly, dir + QStringLiteral("/new.ini")}) {
        // Each refusal is a separate object, since a refused write would leave nothing to check on
        // a shared one.
        TIniFile other(refused);
        try {
            other.WriteInteger("Position", "Top", 2);
            QFAIL("no exception");
        } catch (const EIniFileException &e) {
            QCOMPARE(e.Message(), QStringLiteral("Unable to write to ") + refused);
        }
    }
    QCOMPARE(ReadAll(readOnly), before);
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), both);
    // Read permission alone is enough for reads.
    QCOMPARE(TIniFile(readOnly).ReadInteger("Position", "Top", 0), 1); // reads still work

    // A file we may write but not read: writing would throw away what we
    // cannot see, so the write is refused and reads give defaults.
    const QString blind = FDir->filePath(QStringLiteral("blind.ini"));
    QVERIFY(WriteAll(blind, before));
    QVERIFY(QFile::setPermissions(blind, QFile::WriteOwner));
    TIniFile blindIni(blind);
    // The unreadable file reads like a missing one, so the default 0 comes back although Top is 1.
    QCOMPARE(blindIni.ReadInteger("Position", "Top", 0), 0);
    QVERIFY_THROWS_EXCEPTION(EIniFileException, blindIni.WriteInteger("Position", "Left", 2));
    // Read permission is given back only so the test itself can check the bytes.
    QVERIFY(QFile::setPermissions(blind, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(ReadAll(blind), before);
}

// A settings file that is a symbolic link stays one: the file it points to
// changes, with its permissions.
void TestIniFile::linkIsWrittenThrough()
{
    QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("real")));
    const QString target = FDir->filePath(QStringLiteral("real/settings.ini"));
    QVERIFY(WriteAll(target, "[Position]\nTop=1\n"));
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, mode));
    const QString link = FDir->filePath(QStringLiteral("link.ini"));
    // A relative link target resolves from the link's own folder, which is why "real/..." reaches
    // the file.
    QCOMPARE(::symlink("real/settings.ini", QFile::encodeName(link).constData()), 0);

    TIniFile ini(link);
    ini.WriteInteger("Position", "Top", 2);
    ini.WriteInteger("Position", "Left", 3);
    // The link was not replaced by a regular file.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadAll(target), QByteArray("[Position]\nTop=2\nLeft=3\n"));
    // The user bits are masked out because they describe the current user's access rather than the
    // stored mode; what must match is the mode set above.
    QCOMPARE(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser), mode);

    // A link to a file not there yet: the file is made where it points.
    const QString dangling = FDir->filePath(QStringLiteral("dangling.ini"));
    QCOMPARE(::symlink("real/new.ini", QFile::encodeName(dangling).constData()), 0);
    // A temporary object is enough: each write goes straight to disk.
    TIniFile(dangling).WriteInteger("Position", "Top", 4);
    QVERIFY(QFileInfo(dangling).isSymLink());
    // The new file under the link gets the CRLF of any file made from nothing.
    QCOMPARE(ReadAll(FDir->filePath(QStringLiteral("real/new.ini"))), QByteArray("[Position]\r\nTop=4\r\n"));
}

void TestIniFile::garbageFiles_data()
{
    QTest::addColumn<QByteArray>("content");

    // A fixed seed gives the same bytes on every run, so a failing row can be repeated.
    QRandomGenerator random(20240613);
    QByteArray noise(64 * 1024, '\0');
    for (char &c : noise)
        c = char(random.bounded(256));
    QTest::newRow("random bytes") << noise;

    // The same with brackets and "=" sprinkled in, so half-made lines appear.
    QByteArray busy = noise;
    // Eight characters; sizeof - 1 drops only the terminating NUL, so the embedded NUL can still
    // be picked.
    const char alphabet[] = "[]=\r\n\0 \t";
    for (char &c : busy)
        if (random.bounded(3) == 0)
            c = alphabet[random.bounded(int(sizeof alphabet - 1))];
    QTest::newRow("brackets and line ends") << busy;
    QTest::newRow("only nul bytes") << QByteArray(4096, '\0');
    // The single CRLF where the CRs meet the LFs sits among 199,999 empty lines.
    QTest::newRow("only line ends") << QByteArray(100000, '\r') + QByteArray(100000, '\n');
}

void TestIniFile::garbageFiles()
{
    QFETCH(QByteArray, content);
    const QString path = FreshPath();
    QVERIFY(WriteAll(path, content));
    TIniFile ini(path);
    // The test expects none of these rows to hold a Position key, so every read falls back.
    QCOMPARE(ini.ReadString("Position", "Top", "d"), QStringLiteral("d"));
    QCOMPARE(ini.ReadInteger("Position", "Top", 42), 42);
    QCOMPARE(ini.ReadBool("Position", "Top", true), true);
    QVERIFY(ini.ReadSection("Position").isEmpty());
    QVERIFY(!ini.SectionExists("Position"));

    // A write leaves every old byte where it was and reads back.
    ini.WriteInteger("Position", "Top", 7);
    const QByteArray after = ReadAll(path);
    // The new section is appended, so every old byte stays at its offset.
    QVERIFY(after.startsWith(content));
    QCOMPARE(ini.ReadInteger("Position", "Top", 0), 7);
}

void TestIniFile::tenMegabyteLine()
{
    const QString path = FreshPath();
    const QByteArray big(10 * 1024 * 1024, 'x');
    // The second long line has no '=' and is skipped, so it must neither count as a key nor end
    // the section.
    QVERIFY(WriteAll(path, "[Position]\r\nBig=" + big + "\r\n" + big + "\r\nTop=3\r\n"));
    TIniFile ini(path);
    QCOMPARE(ini.ReadString("Position", "Big", QString()).size(), big.size());
    QCOMPARE(ini.ReadInteger("Position", "Top", 0), 3);
    QCOMPARE(ini.ReadInteger("Position", "Missing", 5), 5);
    // Only the two named lines are keys; Missing falls back above.
    QCOMPARE(ini.ReadSection("Position"), (QStringList{"Big", "Top"}));

    ini.WriteInteger("Position", "Top", 4);
    ini.WriteInteger("Position", "Left", 1);
    // The rewrite keeps both long lines whole and appends Left after Top.
    QCOMPARE(ReadAll(path), "[Position]\r\nBig=" + big + "\r\n" + big + "\r\nTop=4\r\nLeft=1\r\n");

    // One line of 10 MB and nothing else.
    QVERIFY(WriteAll(path, big));
    // The same object reads the replaced file at once: one line with no header and no '=' yields
    // only the default.
    QCOMPARE(ini.ReadInteger("Position", "Top", 9), 9);
}

// No application object is created, so TIniFile must work without one.
QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
