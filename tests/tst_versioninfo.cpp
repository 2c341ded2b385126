// The version block and the version table: the block built into the program,
// blocks from the writer wrapped in small ELF files, malformed blocks and
// hostile ELF headers.
#include "platform/core/VersionBlock.h"
#include "TestFiles.h"
#include "shell/VersionInfo.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>

using Patch = std::function<void(QByteArray &)>;
// Registering Patch lets malformedBlocks_data store its patch lambdas in a QTest data column.
Q_DECLARE_METATYPE(Patch)

namespace {

// Row 0 of the table holds this text when a file yields no usable block; VerifyNotFound checks it.
const QString NotFound = QStringLiteral("Versão não encontrada");

// The keys of rows 1..10, as the table spells them.
const QStringList TableKeys = {
    "CompanyName",    "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTradeMarks", "OriginalFileName", "ProductName", "ProductVersion", "Comments",
};

// Every query path in this file uses this string-table key, and the table is filled only from the
// table with this key, in either case.
const QString OurTable = QStringLiteral("041604E4");
// The one translation entry that Describe writes; programFixedInfo reads it back as the bytes 16
// 04 E4 04, little-endian.
constexpr quint32 OurTranslation = 0x04E40416;

// Builds a description with fixed file version words 0x00010000 and 4, product version MS
// 0x00010000, one string table under tableKey, and the single translation OurTranslation. Strings
// keep the given order, duplicates included, which "first of duplicates" relies on.
VersionBlockDescription Describe(const QString &tableKey, const QList<std::pair<QString, QString>> &strings)
{
    VersionBlockDescription d;
    d.fixed.fileVersionMS = 0x00010000;
    d.fixed.fileVersionLS = 0x00000004;
    d.fixed.productVersionMS = 0x00010000;
    d.stringTables = {{tableKey, strings}};
    d.translations = {OurTranslation};
    return d;
}

// The same texts as resources/version.ini.
VersionBlockDescription OurDescription()
{
    // The block spells "OriginalFilename", while the table row is named "OriginalFileName";
    // lookups that ignore case bridge the two spellings.
    return Describe(OurTable, {
                                  {"CompanyName", "Nuvra System BR"},
                                  {"FileVersion", "1.0.0.4"},
                                  {"OriginalFilename", "Nuvra Vevir Urod"},
                                  {"ProductName", "Nuvra Vevir Urod"},
                                  {"ProductVersion", "1.0.0.0"},
                                  {"Comments", "Simples slide show"},
                              });
}

// Each helper writes little-endian at a byte offset with no bounds check, so the caller must make
// sure the bytes exist.
void Put16(QByteArray &b, qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void Put32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }
void Put64(QByteArray &b, qsizetype at, quint64 v) { qToLittleEndian(v, b.data() + at); }

// UTF-16LE with the low byte first for each QChar and no terminator, which is the form keys take
// inside a block.
QByteArray Utf16(const QString &s)
{
    QByteArray out;
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// Start of the node with the given key in a block from the writer.
qsizetype NodeAt(const QByteArray &block, const QString &key)
{
    // The key's terminating UTF-16 zero is part of the needle, so a key that is only a prefix of a
    // longer key does not match. A node's key starts 6 bytes after a 4-aligned node start (three
    // 16-bit header fields), so only matches at an offset of 2 modulo 4 count. The search resumes
    // at at + 1 past any other match.
    const QByteArray needle = Utf16(key) + QByteArray(2, '\0');
    for (qsizetype at = block.indexOf(needle); at >= 0; at = block.indexOf(needle, at + 1)) {
        if (at % 4 == 2)
            return at - 6;
    }
    // A misspelled key in a patch row therefore stops the whole run here instead of patching the
    // wrong bytes.
    qFatal("no node %s", qPrintable(key));
}

// A minimal ELF file: header, section names, the given section, and the
// section headers [0] null, [1] .shstrtab, [2] the section.
struct ElfOptions
{
    bool is64 = true;
    // Rows such as "ELF, other section" change only this name, to check that exactly this section
    // name is looked for.
    QByteArray sectionName = VersionSectionName;
    // hostileElf passes 8 here (SHT_NOBITS, a section with no bytes in the file).
    quint32 sectionType = 1;  // SHT_PROGBITS
};

QByteArray MakeElf(const QByteArray &contents, const ElfOptions &o = {})
{
    // The ELF header is 52 or 64 bytes and each section header 40 or 64 bytes, for the 32-bit and
    // 64-bit classes.
    const qsizetype headerSize = o.is64 ? 64 : 52;
    const qsizetype entrySize = o.is64 ? 64 : 40;
    const QByteArray names = QByteArray(1, '\0') + ".shstrtab" + '\0' + o.sectionName + '\0';
    const qsizetype namesAt = headerSize;
    // (x + 7) & ~7 rounds up to a multiple of 8; for example, 64 + 29 = 93 becomes 96.
    const qsizetype dataAt = (namesAt + names.size() + 7) & ~7;
    const qsizetype tableAt = (dataAt + contents.size() + 7) & ~7;

    // Zero-filled, so section header [0] stays the null entry and every field not written below is
    // 0.
    QByteArray f(tableAt + 3 * entrySize, '\0');
    // Magic, then class (1 for 32-bit, 2 for 64-bit), data encoding and ident version.
    std::memcpy(f.data(), "\x7F" "ELF", 4);
    f[4] = char(o.is64 ? 2 : 1);
    f[5] = 1;  // little-endian
    f[6] = 1;
    Put16(f, 16, 2);                   // ET_EXEC
    Put16(f, 18, o.is64 ? 62 : 3);     // x86-64, i386
    // e_version is set to 1.
    Put32(f, 20, 1);
    if (o.is64) {
        // ELF64 header fields: e_shoff at 40, e_ehsize at 52, e_shentsize at 58, e_shnum at 60
        // (three entries) and e_shstrndx at 62 (section 1).
        Put64(f, 40, tableAt);
        Put16(f, 52, 64);
        Put16(f, 58, 64);
        Put16(f, 60, 3);
        Put16(f, 62, 1);
    } else {
        // The same fields at their ELF32 offsets: 32, 40, 46, 48 and 50.
        Put32(f, 32, quint32(tableAt));
        Put16(f, 40, 52);
        Put16(f, 46, 40);
        Put16(f, 48, 3);
        Put16(f, 50, 1);
    }
    f.replace(namesAt, names.size(), names);
    f.replace(dataAt, contents.size(), contents);

    // Writes sh_name, sh_type, sh_offset, sh_size and an sh_addralign of 1 for header index, at
    // the 64-bit offsets 0/4/24/32/48 or the 32-bit offsets 0/4/16/20/32.
    auto section = [&](int index, quint32 name, quint32 type, qsizetype offset, qsizetype size) {
        const qsizetype s = tableAt + index * entrySize;
        Put32(f, s, name);
        Put32(f, s + 4, type);
        if (o.is64) {
            Put64(f, s + 24, offset);
            Put64(f, s + 32, size);
            Put64(f, s + 48, 1);
        } else {
            Put32(f, s + 16, quint32(offset));
            Put32(f, s + 20, quint32(size));
            Put32(f, s + 32, 1);
        }
    };
    section(1, 1, 3, namesAt, names.size());  // SHT_STRTAB
    section(2, 11, o.sectionType, dataAt, contents.size());
    return f;
}

// Where section header `index` of an ELF64 file from MakeElf starts.
qsizetype Elf64Section(const QByteArray &f, int index)
{
    // e_shoff is read from f itself, so inside a patch it reflects any change already made to
    // offset 40.
    return qsizetype(qFromLittleEndian<quint64>(f.constData() + 40)) + index * 64;
}

// The same two-step call a caller makes: get the size, then copy that many bytes. An empty array
// means either no block or a failed copy.
QByteArray ProgramBlock()
{
    const quint32 size = GetFileVersionInfoSizeW(QStringLiteral(VEVIR_EXE));
    QByteArray block(size, '\0');
    if (size == 0 || !GetFileVersionInfoW(QStringLiteral(VEVIR_EXE), size, block.data()))
        return QByteArray();
    return block;
}

// Every path here is found in the full block, as truncatedBlocks checks first, and so each can
// serve as a reference value.
const QStringList QueryPaths = {
    R"(\)",
    R"(\StringFileInfo\041604E4\CompanyName)",
    R"(\StringFileInfo\041604E4\FileVersion)",
    R"(\StringFileInfo\041604E4\OriginalFilename)",
    R"(\StringFileInfo\041604E4\Comments)",
    R"(\StringFileInfo\041604E4)",
    R"(\VarFileInfo\Translation)",
};

} // namespace

class TestVersionInfo : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    // Numbers the files that Save writes: file1, file2 and so on.
    int FFiles = 0;

    QString Path(const QString &name) const { return FDir.filePath(name); }

    // Writes bytes to a new file of the temporary folder.
    QString Save(const QByteArray &bytes)
    {
        const QString path = Path(QStringLiteral("file%1").arg(++FFiles));
        // Any write failure stops the run, because a missing file would pass as "no block" in
        // withoutBlock.
        if (!WriteAll(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // The table has 40 rows: names in rows 0..19 and the value for row i in row 20 + i. Not found
    // means NotFound in row 0 and every other row empty, so even "VersionInfoSize" looks up as
    // "None".
    static void VerifyNotFound(const VersionTable &table)
    {
        QCOMPARE(table[0], NotFound);
        for (int i = 1; i < 40; ++i)
            QVERIFY2(table[i].isEmpty(), qPrintable(QString::number(i)));
        QCOMPARE(GetVersionValue("VersionInfoSize", table), QString("None"));
        for (const QString &key : TableKeys)
            QCOMPARE(GetVersionValue(key, table), QString("None"));
    }

private slots:
    void initTestCase() { QVERIFY(FDir.isValid()); }

    // --- The program's own block ------------------------------------------

    void programTable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // Keys match whatever their case ("fileversion"), but otherwise exactly: a trailing blank,
        // an empty key or the row's own " = " suffix all give "None", as do keys absent from the
        // block.
        QTest::newRow("CompanyName") << "CompanyName" << "Nuvra System BR";
        QTest::newRow("FileVersion") << "FileVersion" << "1.0.0.4";
        QTest::newRow("lower case") << "fileversion" << "1.0.0.4";
        QTest::newRow("OriginalFileName") << "OriginalFileName" << "Nuvra Vevir Urod";
        QTest::newRow("ProductName") << "ProductName" << "Nuvra Vevir Urod";
        QTest::newRow("ProductVersion") << "ProductVersion" << "1.0.0.0";
        QTest::newRow("Comments") << "Comments" << "Simples slide show";
        QTest::newRow("LegalTradeMarks") << "LegalTradeMarks" << "None";
        QTest::newRow("FileDescription") << "FileDescription" << "None";
        QTest::newRow("InternalName") << "InternalName" << "None";
        QTest::newRow("LegalCopyright") << "LegalCopyright" << "None";
        QTest::newRow("trailing blank") << "FileVersion " << "None";
        QTest::newRow("empty key") << "" << "None";
        QTest::newRow("key with its separator") << "FileVersion = " << "None";
    }
    void programTable()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        VersionTable table;
        GetVersionInfo(QStringLiteral(VEVIR_EXE), table);
        QCOMPARE(GetVersionValue(key, table), expected);
    }

    void programTableLayout()
    {
        VersionTable table;
        GetVersionInfo(QStringLiteral(VEVIR_EXE), table);
        const quint32 size = GetFileVersionInfoSizeW(QStringLiteral(VEVIR_EXE));
        QVERIFY(size > 0);
        // Row 0 is always the size row, and its value in row 20 is the block size reported by
        // GetFileVersionInfoSizeW.
        QCOMPARE(table[0], QString("VersionInfoSize = "));
        QCOMPARE(table[20], QString::number(size));
        QCOMPARE(GetVersionValue("VersionInfoSize", table), QString::number(size));
        // Rows in list order, names as the list spells them.
        const QStringList names = {"VersionInfoSize = ", "CompanyName = ", "", "FileVersion = ", "", "", "",
                                   "OriginalFileName = ", "ProductName = ", "ProductVersion = ", "Comments = "};
        for (int i = 0; i < 20; ++i)
            QCOMPARE(table[i], i < names.size() ? names[i] : QString());
        // Row 21 is the value of row 1 (CompanyName), and row 30 is the value of row 10
        // (Comments).
        QCOMPARE(table[21], QString("Nuvra System BR"));
        QCOMPARE(table[30], QString("Simples slide show"));
        for (int i = 31; i < 40; ++i)
            QVERIFY(table[i].isEmpty());
    }

    // The locator reads the very bytes the linker put in the section, and
    // the block fills the section exactly.
    void programBlockIsTheSection()
    {
        // objcopy writes the raw bytes of the section alone, so they can be compared with what
        // ProgramBlock reads.
        const QString objcopy = QStandardPaths::findExecutable(QStringLiteral("objcopy"));
        if (objcopy.isEmpty())
            QSKIP("objcopy is not installed");
        const QString out = Path(QStringLiteral("section.bin"));
        QProcess p;
        p.start(objcopy, {"-O", "binary", QStringLiteral("--only-section=%1").arg(VersionSectionName),
                          QStringLiteral(VEVIR_EXE), out});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);

        const QByteArray block = ProgramBlock();
        QVERIFY(!block.isEmpty());
        QCOMPARE(block, ReadAll(out));
        // The root's 16-bit length equals the whole section, so nothing follows the block inside
        // it.
        QCOMPARE(qFromLittleEndian<quint16>(block.constData()), quint16(block.size()));
    }

    void programFixedInfo()
    {
        const QByteArray block = ProgramBlock();
        const auto fixed = VerQueryValueW(block, u"\\");
        QVERIFY(fixed);
        // The root's value is 52 bytes, 13 little-endian 32-bit words. Word 3 is the file version
        // LS, 4, which verQueryRoot also checks.
        QCOMPARE(fixed->size(), 52);
        const quint32 expected[13] = {0xFEEF04BD, 0x00010000, 0x00010000, 0x00000004, 0x00010000, 0,
                                      0x3F,       0,          0x40004,    1,          0,          0, 0};
        for (int i = 0; i < 13; ++i)
            QCOMPARE(qFromLittleEndian<quint32>(fixed->data() + 4 * i), expected[i]);
        const auto translation = VerQueryValueW(block, u"\\VarFileInfo\\Translation");
        QVERIFY(translation);
        QCOMPARE(translation->toByteArray(), QByteArray("\x16\x04\xE4\x04", 4));
        // The writer, given the same description, makes the same block.
        QCOMPARE(block, BuildVersionBlock(OurDescription()));
    }

    void refillReplacesTable()
    {
        VersionTable first;
        // Prefilling every row with "stale" shows that GetVersionInfo rewrites all 40 rows, not
        // just the rows it has values for.
        first.fill(QStringLiteral("stale"));
        GetVersionInfo(QStringLiteral(VEVIR_EXE), first);
        for (int i = 11; i < 20; ++i) {
            QVERIFY(first[i].isEmpty());
            QVERIFY(first[20 + i].isEmpty());
        }
        QVERIFY(first[2].isEmpty());  // FileDescription is not in the block

        VersionTable second;
        GetVersionInfo(QStringLiteral(VEVIR_EXE), second);
        QCOMPARE(second, first);

        // A file without a block leaves nothing of the previous fill.
        GetVersionInfo(Save("text"), second);
        VerifyNotFound(second);
        GetVersionInfo(QStringLiteral(VEVIR_EXE), second);
        QCOMPARE(second, first);
    }

    // --- Files without a block --------------------------------------------

    void withoutBlock_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("text file") << Save("just some text\n");
        QTest::newRow("empty file") << Save(QByteArray());
        QTest::newRow("missing file") << Path("no such file");
        QTest::newRow("folder") << FDir.path();
        // The same valid block under another section name, or under a name one character shorter
        // or longer, is not found, so the section name must match exactly.
        QTest::newRow("ELF, other section") << Save(MakeElf(BuildVersionBlock(OurDescription()), {true, ".data"}));
        QTest::newRow("ELF, name is a prefix")
            << Save(MakeElf(BuildVersionBlock(OurDescription()), {true, ".vs_version_inf"}));
        QTest::newRow("ELF, name is longer")
            << Save(MakeElf(BuildVersionBlock(OurDescription()), {true, ".vs_version_info2"}));
        // An empty section holds no block at all, so its size must be 0 like the others.
        QTest::newRow("ELF, empty section") << Save(MakeElf(QByteArray()));
        const QString copy = Path("true");
        QFile::copy(QStringLiteral("/bin/true"), copy);
        QTest::newRow("/bin/true") << copy;
    }
    void withoutBlock()
    {
        QFETCH(QString, file);
        if (file.endsWith("/true") && !QFile::exists(file))
            QSKIP("no /bin/true");
        QCOMPARE(GetFileVersionInfoSizeW(file), 0u);
        // The copy must fail even into a buffer that has room.
        char buffer[8] = {};
        QVERIFY(!GetFileVersionInfoW(file, sizeof buffer, buffer));
        VersionTable table;
        table.fill(QStringLiteral("stale"));
        GetVersionInfo(file, table);
        VerifyNotFound(table);
    }

    // --- Blocks from the writer, in small ELF files -------------------------

    void wrappedBlocks_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("is64");
        // present lists the keys expected in the table, and values[i] is the expected value of
        // present[i].
        QTest::addColumn<QStringList>("present");  // keys of TableKeys found
        QTest::addColumn<QStringList>("values");

        const QStringList ours = {"CompanyName", "FileVersion", "OriginalFileName", "ProductName",
                                  "ProductVersion", "Comments"};
        const QStringList ourValues = {"Nuvra System BR",  "1.0.0.4", "Nuvra Vevir Urod",
                                       "Nuvra Vevir Urod", "1.0.0.0", "Simples slide show"};
        QTest::newRow("ours, ELF64") << BuildVersionBlock(OurDescription()) << true << ours << ourValues;
        QTest::newRow("ours, ELF32") << BuildVersionBlock(OurDescription()) << false << ours << ourValues;

        VersionBlockDescription d = OurDescription();
        // With only a table under another key, none of the ten keys is found.
        d.stringTables[0].key = "040904B0";
        d.translations = {0x04B00409};
        QTest::newRow("other language only") << BuildVersionBlock(d) << true << QStringList() << QStringList();

        d = OurDescription();
        d.stringTables.clear();
        QTest::newRow("no string table") << BuildVersionBlock(d) << true << QStringList() << QStringList();

        // The translation list is not consulted.
        d = OurDescription();
        // Our table is still read when the translation list names another language or is empty, so
        // the list plays no part in choosing the table.
        d.translations = {0x04B00409};
        QTest::newRow("list names another language") << BuildVersionBlock(d) << true << ours << ourValues;
        d.translations.clear();
        QTest::newRow("no translation list") << BuildVersionBlock(d) << true << ours << ourValues;

        d = OurDescription();
        // Our table is found even after a table under another key that holds the same CompanyName,
        // and its values ("Other") are not used.
        d.stringTables.prepend({"040904B0", {{"CompanyName", "Other"}, {"LegalCopyright", "(c) Other"}}});
        QTest::newRow("ours after another table") << BuildVersionBlock(d) << true << ours << ourValues;

        d = OurDescription();
        d.stringTables[0].key = "041604e4";
        QTest::newRow("table key in lower case") << BuildVersionBlock(d) << true << ours << ourValues;

        // A key present with an empty value gets its name row and an empty value, and the lookup
        // returns "" rather than "None".
        d = Describe(OurTable, {{"CompanyName", ""}, {"FileVersion", "1.0"}, {"Comments", ""}});
        QTest::newRow("empty values") << BuildVersionBlock(d) << true
                                      << QStringList{"CompanyName", "FileVersion", "Comments"}
                                      << QStringList{"", "1.0", ""};

        d = Describe(OurTable, {{"COMPANYNAME", "A"}, {"fileversion", "B"}, {"legalTRADEmarks", "C"}});
        QTest::newRow("keys in other case") << BuildVersionBlock(d) << true
                                            << QStringList{"CompanyName", "LegalTradeMarks", "FileVersion"}
                                            << QStringList{"A", "C", "B"};

        QList<std::pair<QString, QString>> all;
        QStringList allValues;
        for (int i = 0; i < TableKeys.size(); ++i) {
            // prepend reverses the block order, while values stay indexed by TableKeys (v1 for
            // CompanyName … v10 for Comments), so the rows follow the list and not the block.
            all.prepend({TableKeys[i], QStringLiteral("v%1").arg(i + 1)});
            allValues.append(QStringLiteral("v%1").arg(i + 1));
        }
        QTest::newRow("all ten, reversed") << BuildVersionBlock(Describe(OurTable, all)) << true << TableKeys
                                           << allValues;

        // When a key appears twice, the first occurrence wins.
        d = Describe(OurTable, {{"CompanyName", "first"}, {"CompanyName", "second"}});
        QTest::newRow("first of duplicates") << BuildVersionBlock(d) << true << QStringList{"CompanyName"}
                                             << QStringList{"first"};

        // Text beyond Latin-1 must survive the UTF-16 round trip unchanged.
        d = Describe(OurTable, {{"FileDescription", "Visualizador — ação ✓"}});
        QTest::newRow("text beyond Latin-1") << BuildVersionBlock(d) << true << QStringList{"FileDescription"}
                                             << QStringList{"Visualizador — ação ✓"};
    }
    void wrappedBlocks()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, is64);
        QFETCH(QStringList, present);
        QFETCH(QStringList, values);
        QVERIFY(!block.isEmpty());

        ElfOptions o;
        o.is64 = is64;
        const QString file = Save(MakeElf(block, o));
        // The reported size is the section's, and so the block's, since MakeElf puts the block
        // alone in the section.
        QCOMPARE(GetFileVersionInfoSizeW(file), quint32(block.size()));

        VersionTable table;
        table.fill(QStringLiteral("stale"));
        GetVersionInfo(file, table);
        QCOMPARE(table[0], QString("VersionInfoSize = "));
        QCOMPARE(table[20], QString::number(block.size()));
        // A key missing from present leaves both of its rows empty and looks up as "None". A
        // present key gets "Key = " in row n and its value in row 20 + n.
        for (int row = 1; row <= TableKeys.size(); ++row) {
            const QString &key = TableKeys[row - 1];
            const qsizetype at = present.indexOf(key);
            if (at < 0) {
                QVERIFY2(table[row].isEmpty() && table[20 + row].isEmpty(), qPrintable(key));
                QCOMPARE(GetVersionValue(key, table), QString("None"));
            } else {
                QCOMPARE(table[row], key + " = ");
                QCOMPARE(table[20 + row], values[at]);
                QCOMPARE(GetVersionValue(key, table), values[at]);
            }
        }
        // Rows past the ten keys are never used, whatever the block holds.
        for (int row = 11; row < 20; ++row)
            QVERIFY(table[row].isEmpty() && table[20 + row].isEmpty());
    }

    void partialCopy()
    {
        const QByteArray block = BuildVersionBlock(OurDescription());
        const QString file = Save(MakeElf(block));

        // The 0xAA bytes mark what the copy leaves untouched: eight spare bytes beyond the block.
        QByteArray buffer(block.size() + 8, char(0xAA));
        // A 10-byte request copies exactly the first 10 bytes and still succeeds.
        QVERIFY(GetFileVersionInfoW(file, 10, buffer.data()));
        QCOMPARE(buffer.left(10), block.left(10));
        QCOMPARE(buffer.mid(10), QByteArray(buffer.size() - 10, char(0xAA)));

        // No more than the block, however large the buffer.
        buffer.fill(char(0xAA));
        // With a larger buffer only the block's bytes are written, so the eight 0xAA bytes after
        // it survive.
        QVERIFY(GetFileVersionInfoW(file, quint32(buffer.size()), buffer.data()));
        QCOMPARE(buffer.left(block.size()), block);
        QCOMPARE(buffer.mid(block.size()), QByteArray(8, char(0xAA)));
    }

    // A section cut short: the root claims more than there is, so only the
    // size row is filled.
    void cutBlocksInFiles_data()
    {
        QTest::addColumn<int>("length");
        const int full = int(BuildVersionBlock(OurDescription()).size());
        // The root's length still claims the full block, so each cut leaves it pointing past the
        // section. The lengths run from 1 byte, shorter than the 2-byte length field, up to one
        // byte short of the full block.
        for (int length : {1, 2, 5, 6, 40, 100, 300, full - 1})
            QTest::addRow("%d bytes", length) << length;
    }
    void cutBlocksInFiles()
    {
        QFETCH(int, length);
        const QByteArray block = BuildVersionBlock(OurDescription());
        const QString file = Save(MakeElf(block.left(length)));
        VersionTable table;
        GetVersionInfo(file, table);
        QCOMPARE(table[0], QString("VersionInfoSize = "));
        // The size row shows the cut length, which is the section size, not the root's claim.
        QCOMPARE(GetVersionValue("VersionInfoSize", table), QString::number(length));
        for (const QString &key : TableKeys)
            QCOMPARE(GetVersionValue(key, table), QString("None"));
    }

    // --- Looking values up --------------------------------------------------

    void verQueryValue_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("text");
        // Runs of backslashes count as one, the leading one is optional, a trailing one is
        // allowed, and names match ignoring case. Blanks and slashes are not separators.
        QTest::newRow("one backslash each") << R"(\StringFileInfo\041604E4\CompanyName)" << true << "Nuvra System BR";
        QTest::newRow("two backslashes each") << R"(\\StringFileInfo\\041604E4\\CompanyName)" << true
                                              << "Nuvra System BR";
        QTest::newRow("runs, lower case, trailing") << R"(\\\stringfileinfo\\\\\\041604e4\\\companyname\\)" << true
                                                    << "Nuvra System BR";
        QTest::newRow("no leading backslash") << R"(StringFileInfo\041604E4\Comments)" << true
                                              << "Simples slide show";
        QTest::newRow("spelling of the block") << R"(\StringFileInfo\041604E4\OriginalFilename)" << true
                                               << "Nuvra Vevir Urod";
        // A table node is found but has no text, so its value is "".
        QTest::newRow("table node") << R"(\StringFileInfo\041604E4)" << true << "";
        QTest::newRow("absent key") << R"(\StringFileInfo\041604E4\LegalTradeMarks)" << false << "";
        // Names must match whole, which rules out prefixes and longer names. A text node has no
        // children, and the root's own key is not one of its children.
        QTest::newRow("prefix of a key") << R"(\StringFileInfo\041604E4\CompanyNam)" << false << "";
        QTest::newRow("key plus more") << R"(\StringFileInfo\041604E4\CompanyNameX)" << false << "";
        QTest::newRow("below a text") << R"(\StringFileInfo\041604E4\CompanyName\X)" << false << "";
        QTest::newRow("other table") << R"(\StringFileInfo\040904B0\CompanyName)" << false << "";
        QTest::newRow("skipping a level") << R"(\StringFileInfo\CompanyName)" << false << "";
        QTest::newRow("root key is not a child") << R"(\VS_VERSION_INFO)" << false << "";
        QTest::newRow("blank is not a separator") << R"(\StringFileInfo \041604E4\CompanyName)" << false << "";
        QTest::newRow("slash is not a separator") << R"(/StringFileInfo/041604E4/CompanyName)" << false << "";
    }
    void verQueryValue()
    {
        QFETCH(QString, path);
        QFETCH(bool, found);
        QFETCH(QString, text);
        const QByteArray block = BuildVersionBlock(OurDescription());
        const std::optional<QString> value = VerQueryString(block, path);
        QCOMPARE(value.has_value(), found);
        if (found)
            QCOMPARE(*value, text);
    }

    // Keys compare upper-casing a-z only.
    void caseFolding_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("found");
        QTest::newRow("as written") << "Descrição" << true;
        QTest::newRow("lower case") << "descrição" << true;
        // Only a-z are folded, so "ç" and "ã" must match exactly. Upper-casing them as well ("Ç",
        // "Ã") is no longer found.
        QTest::newRow("a-z upper-cased") << "DESCRIçãO" << true;
        QTest::newRow("all upper-cased") << "DESCRIÇÃO" << false;
    }
    void caseFolding()
    {
        QFETCH(QString, key);
        QFETCH(bool, found);
        const QByteArray block = BuildVersionBlock(Describe(OurTable, {{"Descrição", "x"}}));
        QCOMPARE(VerQueryString(block, R"(\StringFileInfo\041604E4\)" + key).has_value(), found);
    }

    void verQueryRoot_data()
    {
        QTest::addColumn<QString>("path");
        // A lone backslash, an empty path and a run of backslashes all name the root.
        QTest::newRow("backslash") << R"(\)";
        QTest::newRow("empty") << "";
        QTest::newRow("run of backslashes") << R"(\\\)";
    }
    void verQueryRoot()
    {
        QFETCH(QString, path);
        const QByteArray block = BuildVersionBlock(OurDescription());
        const auto value = VerQueryValueW(block, path);
        QVERIFY(value);
        QCOMPARE(value->size(), 52);
        QCOMPARE(qFromLittleEndian<quint32>(value->data()), 0xFEEF04BDu);
        QCOMPARE(qFromLittleEndian<quint32>(value->data() + 12), 4u);  // file version LS
        // The value lies in the block, after the header and key.
        QCOMPARE(value->data(), block.constData() + 40);
    }

    // Lengths that lie, in a block from the writer.
    void malformedBlocks_data()
    {
        QTest::addColumn<Patch>("patch");
        // "-" stands for not found in both text columns; root and translation say whether the
        // fixed info and the translation list are found.
        QTest::addColumn<QString>("company");  // "-" when not found
        QTest::addColumn<QString>("comments");
        QTest::addColumn<bool>("root");
        QTest::addColumn<bool>("translation");

        const QString no = "-";
        const QString company = "Nuvra System BR";
        const QString comments = "Simples slide show";
        // setLength overwrites a node's wLength at offset 0 and setValueLength overwrites its
        // wValueLength at offset 2, both located through NodeAt.
        auto setLength = [](const QString &key, quint16 length) {
            return Patch([=](QByteArray &b) { Put16(b, NodeAt(b, key), length); });
        };
        auto setValueLength = [](const QString &key, quint16 length) {
            return Patch([=](QByteArray &b) { Put16(b, NodeAt(b, key) + 2, length); });
        };

        QTest::newRow("intact") << Patch([](QByteArray &) {}) << company << comments << true << true;
        // A string whose wLength cannot be right ends the search of its table;
        // the nodes beside the table are still found.
        QTest::newRow("first string, wLength 0") << setLength("CompanyName", 0) << no << no << true << true;
        // 5 is less than the 6-byte header.
        QTest::newRow("first string, wLength under a header") << setLength("CompanyName", 5) << no << no << true
                                                              << true;
        QTest::newRow("first string, past its table") << setLength("CompanyName", 0xFFFF) << no << no << true << true;
        // 6 + 22 covers the header and "CompanyName" (11 UTF-16 characters) but not the key's
        // zero.
        QTest::newRow("key without its zero") << setLength("CompanyName", 6 + 22) << no << no << true << true;
        // Comments is the last string, so overrunning its table hides only Comments itself.
        QTest::newRow("last string, past its table") << setLength("Comments", 63) << company << no << true << true;
        // Only the translation list is lost; the strings come before VarFileInfo.
        QTest::newRow("VarFileInfo, wLength 0") << setLength("VarFileInfo", 0) << company << comments << true << false;
        QTest::newRow("table, wLength 0") << setLength("041604E4", 0) << no << no << true << true;
        // StringFileInfo overruns the root, which hides the strings and also VarFileInfo after it,
        // while the root's own value is still found.
        QTest::newRow("StringFileInfo past the root") << setLength("StringFileInfo", 0x300) << no << no << true
                                                      << false;
        // The root decides what is in the block at all.
        QTest::newRow("root past the buffer") << setLength("VS_VERSION_INFO", 596) << no << no << false << false;
        // A root length under the 6-byte header, or 0, makes the whole block unusable, the fixed
        // info included.
        QTest::newRow("root under a header") << setLength("VS_VERSION_INFO", 4) << no << no << false << false;
        QTest::newRow("root wLength 0") << setLength("VS_VERSION_INFO", 0) << no << no << false << false;
        // 0x60 is 96, which still holds the root's value (40 + 52 = 92), but nothing after it.
        QTest::newRow("root ends inside StringFileInfo") << setLength("VS_VERSION_INFO", 0x60) << no << no << true
                                                         << false;
        // 6 + 30 covers the header and "VS_VERSION_INFO" without its zero.
        QTest::newRow("root key without its zero") << setLength("VS_VERSION_INFO", 6 + 30) << no << no << false
                                                   << false;
        // A text ends at its zero or at the end of its node.
        QTest::newRow("text cut by wLength") << setLength("Comments", 24 + 10) << company << "Simpl" << true << true;
        // The full node is 24 + 38 = 62 bytes (18 characters and a zero). 61 cuts only part of the
        // zero, so the text is still whole.
        QTest::newRow("odd wLength") << setLength("Comments", 61) << company << comments << true << true;
        // A node length that ends right after the key gives an empty text that is still found.
        QTest::newRow("no room for the text") << setLength("Comments", 24) << company << "" << true << true;
        // A wValueLength of 32 (in bytes rather than characters) still yields the whole text,
        // because the text ends at its zero.
        QTest::newRow("wValueLength in bytes") << setValueLength("CompanyName", 32) << company << comments << true
                                               << true;
        // A wValueLength of 0 gives an empty text, while 0xFFFF is bounded by the text's zero and
        // its node.
        QTest::newRow("wValueLength 0") << setValueLength("Comments", 0) << company << "" << true << true;
        QTest::newRow("wValueLength too large") << setValueLength("Comments", 0xFFFF) << company << comments << true
                                                << true;
    }
    void malformedBlocks()
    {
        QFETCH(Patch, patch);
        QFETCH(QString, company);
        QFETCH(QString, comments);
        QFETCH(bool, root);
        QFETCH(bool, translation);
        QByteArray block = BuildVersionBlock(OurDescription());
        patch(block);
        const auto text = [&](const QString &key) {
            // Doubled backslashes here also exercise the rule that runs of backslashes count as
            // one.
            return VerQueryString(block, R"(\\StringFileInfo\\041604E4\\)" + key).value_or("-");
        };
        QCOMPARE(text("CompanyName"), company);
        QCOMPARE(text("Comments"), comments);
        QCOMPARE(VerQueryValueW(block, u"\\").has_value(), root);
        QCOMPARE(VerQueryValueW(block, u"\\VarFileInfo\\Translation").has_value(), translation);

        // The same through a file and the table.
        VersionTable table;
        GetVersionInfo(Save(MakeElf(block)), table);
        // Where the direct query finds nothing, the table gives "None".
        QCOMPARE(GetVersionValue("CompanyName", table), company == "-" ? "None" : company);
        QCOMPARE(GetVersionValue("Comments", table), comments == "-" ? "None" : comments);
    }

    // Every prefix of a block: a value is either not found or the right one.
    void truncatedBlocks()
    {
        // Reference values come from the intact block, and each prefix of it must either miss a
        // value or return these exact bytes.
        const QByteArray full = BuildVersionBlock(OurDescription());
        QList<std::optional<QByteArray>> expected;
        for (const QString &path : QueryPaths) {
            const auto v = VerQueryValueW(full, path);
            QVERIFY(v);
            expected.append(v->toByteArray());
        }
        for (qsizetype length = 0; length <= full.size(); ++length) {
            // A copy of exactly that size, so that nothing past it is readable
            // by accident, and with the root shrunk to fit: the inner lengths
            // are then the ones that lie.
            for (bool shrinkRoot : {false, true}) {
                // left() gives a buffer of exactly length bytes.
                QByteArray cut = full.left(length);
                // With shrinkRoot the root's length matches the cut, so the root no longer claims
                // more than the buffer holds and only the inner lengths can overrun it.
                if (shrinkRoot && length >= 2)
                    Put16(cut, 0, quint16(length));
                for (qsizetype i = 0; i < QueryPaths.size(); ++i) {
                    const auto v = VerQueryValueW(cut, QueryPaths[i]);
                    // Only the full-length block must yield every path; shorter cuts may lose any
                    // of them.
                    if (length == full.size())
                        QVERIFY(v);
                    if (v)
                        QCOMPARE(v->toByteArray(), *expected[i]);
                }
            }
        }
    }

    // Random bytes and random damage: whatever is found lies in the block.
    void randomBlocks()
    {
        // A fixed seed makes every run see the same 4000 blocks.
        QRandomGenerator random(20240229);
        const QByteArray good = BuildVersionBlock(OurDescription());
        for (int round = 0; round < 4000; ++round) {
            QByteArray block;
            // Even rounds use random bytes of 0..699 bytes, with the root length set to the real
            // size in every fourth round. Odd rounds overwrite 1..8 bytes of the good block and
            // also truncate it when the round is a multiple of 3.
            if (round % 2 == 0) {
                block.resize(random.bounded(0, 700));
                for (char &c : block)
                    c = char(random.bounded(256));
                if (block.size() >= 2 && round % 4 == 0)
                    Put16(block, 0, quint16(block.size()));  // a believable root
            } else {
                block = good;
                for (int n = random.bounded(1, 9); n > 0; --n)
                    block[random.bounded(block.size())] = char(random.bounded(256));
                if (round % 3 == 0)
                    block.truncate(random.bounded(block.size()));
            }
            // ProductName is added to the reference paths as one more string to look up.
            for (const QString &path : QueryPaths + QStringList{R"(\\StringFileInfo\\041604E4\\ProductName)"}) {
                const auto v = VerQueryValueW(block, path);
                if (v) {
                    // Any value found must start and end inside the block's own bytes.
                    QVERIFY(v->data() >= block.constData());
                    QVERIFY(v->data() + v->size() <= block.constData() + block.size());
                }
            }
        }
    }

    // The walk is a loop, not a recursion: a path as deep as a block allows
    // is fine.
    void deepNesting()
    {
        // Node "a": header, key and its zero, padded: 12 bytes each.
        const int depth = 5000;
        // Node i's wLength is 12 * (depth - i), which covers it and every node nested below it,
        // and its wType at offset 4 is 1. Its key is "a" at offset 6, and the zero byte that
        // follows terminates the key.
        QByteArray block(12 * depth, '\0');
        for (int i = 0; i < depth; ++i) {
            Put16(block, 12 * i, quint16(12 * (depth - i)));
            Put16(block, 12 * i + 4, 1);
            Put16(block, 12 * i + 6, u'a');
        }
        QString path;
        // depth - 1 levels of "\A" descend from the root through every nested node, with "A"
        // matching "a" by case folding. One more level fails because the innermost node has no
        // child.
        for (int i = 1; i < depth; ++i)
            path += R"(\A)";
        QVERIFY(VerQueryValueW(block, path));
        QVERIFY(!VerQueryValueW(block, path + R"(\a)"));
    }

    // --- The table ---------------------------------------------------------

    void getVersionValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << "FileVersion" << "1.0";
        QTest::newRow("lower case") << "fileversion" << "1.0";
        QTest::newRow("trailing blank") << "FileVersion " << "None";
        QTest::newRow("empty key, empty rows") << "" << "None";
        // Rows are searched from 0 up, and the first matching name wins, so "Comments" gives row
        // 5's "first".
        QTest::newRow("first of two rows") << "Comments" << "first";
        QTest::newRow("row 19") << "Last" << "nineteen";
        QTest::newRow("empty value") << "CompanyName" << "";
        // Only a-z fold, so "versão" matches the name "VERSãO = ", while "VERSÃO" does not.
        QTest::newRow("a-z only, matching") << "versão" << "pt";
        QTest::newRow("a-z only, not matching") << "VERSÃO" << "None";
    }
    void getVersionValue()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        VersionTable table;
        const auto row = [&](int i, const QString &name, const QString &value) {
            table[i] = name;
            table[20 + i] = value;
        };
        // Each row writes a name in row i and its value in row 20 + i. Row 19 is the last name row
        // searched.
        row(0, "VersionInfoSize = ", "10");
        row(1, "CompanyName = ", "");
        row(3, "FILEVERSION = ", "1.0");
        row(5, "Comments = ", "first");
        row(6, "Comments = ", "second");
        row(7, "VERSãO = ", "pt");
        row(19, "Last = ", "nineteen");
        // A value under row 2's empty name must not be reachable, even with an empty key.
        table[20 + 2] = "value of an empty name";
        QCOMPARE(GetVersionValue(key, table), expected);
    }

    void getVersionValueDoesNotFindValues()
    {
        // Only the name column is searched, and only rows 0..19.
        VersionTable table;
        // Names placed in the value half (rows 20..39) are never searched.
        table[25] = "Hidden = ";
        table[39] = "Hidden = ";
        QCOMPARE(GetVersionValue("Hidden", table), QString("None"));
    }

    void clearVersionTable_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("cleared");
        // ClearVersionTable empties rows 0..count-1 and the value rows 20..20+count-1. A count of
        // 0 or below clears nothing, and any count of 20 or more clears all 40 rows without going
        // further.
        QTest::newRow("0") << 0 << QList<int>{};
        QTest::newRow("negative") << -3 << QList<int>{};
        QTest::newRow("1") << 1 << QList<int>{0, 20};
        QTest::newRow("3") << 3 << QList<int>{0, 1, 2, 20, 21, 22};
        QList<int> all;
        for (int i = 0; i < 40; ++i)
            all.append(i);
        QTest::newRow("20") << 20 << all;
        QTest::newRow("25") << 25 << all;
        QTest::newRow("1000") << 1000 << all;
    }
    void clearVersionTable()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, cleared);
        VersionTable table;
        for (int i = 0; i < 40; ++i)
            table[i] = QString::number(i);
        ClearVersionTable(count, table);
        for (int i = 0; i < 40; ++i)
            QCOMPARE(table[i].isEmpty(), cleared.contains(i));
    }

    // --- Hostile ELF headers -------------------------------------------------

    void hostileElf_data()
    {
        // found says whether both the file route and FindVersionSection locate the section.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("found");

        const QByteArray block = BuildVersionBlock(OurDescription());
        const QByteArray good = MakeElf(block);
        auto patched = [&](const Patch &p) {
            QByteArray f = good;
            p(f);
            return f;
        };
        // Offsets of section headers 1 (.shstrtab) and 2 (the version section) in the good file,
        // which the patches below overwrite.
        const qsizetype names = Elf64Section(good, 1);
        const qsizetype version = Elf64Section(good, 2);

        QTest::newRow("valid") << good << true;
        // With e_shnum 0, the section count is taken from section 0's sh_size (offset 32), as ELF
        // extended numbering specifies.
        QTest::newRow("extended section count") << patched([&](QByteArray &f) {
            Put16(f, 60, 0);
            Put64(f, Elf64Section(f, 0) + 32, 3);
        }) << true;
        // With e_shstrndx 0xFFFF (SHN_XINDEX), the names index is taken from section 0's sh_link
        // (offset 40).
        QTest::newRow("extended names index") << patched([&](QByteArray &f) {
            Put16(f, 62, 0xFFFF);
            Put32(f, Elf64Section(f, 0) + 40, 1);
        }) << true;
        QTest::newRow("truncated header") << good.left(30) << false;
        QTest::newRow("only the header") << good.left(64) << false;
        QTest::newRow("table cut off") << good.left(good.size() - 1) << false;
        // Only little-endian files (data byte 1) of class 1 or 2 are accepted.
        QTest::newRow("big-endian") << patched([](QByteArray &f) { f[5] = 2; }) << false;
        QTest::newRow("unknown class") << patched([](QByteArray &f) { f[4] = 3; }) << false;
        QTest::newRow("bad magic") << patched([](QByteArray &f) { f[1] = 'e'; }) << false;
        QTest::newRow("no section table") << patched([](QByteArray &f) { Put64(f, 40, 0); }) << false;
        // These rows check that an offset, a size or a count that cannot fit in the file is
        // rejected, including values near 2^64 whose sums would wrap around.
        QTest::newRow("table past the end") << patched([&](QByteArray &f) { Put64(f, 40, f.size() + 64); }) << false;
        QTest::newRow("table offset near 2^64") << patched([](QByteArray &f) { Put64(f, 40, ~quint64(0) - 8); })
                                                << false;
        QTest::newRow("huge section count") << patched([](QByteArray &f) { Put16(f, 60, 0xFEFF); }) << false;
        QTest::newRow("extended count near 2^64") << patched([&](QByteArray &f) {
            Put16(f, 60, 0);
            Put64(f, Elf64Section(f, 0) + 32, ~quint64(0));
        }) << false;
        // e_shentsize must be one that holds a full section header: 10 is too small and 0xFFFF
        // makes the table too large for the file.
        QTest::newRow("entry size too small") << patched([](QByteArray &f) { Put16(f, 58, 10); }) << false;
        QTest::newRow("entry size huge") << patched([](QByteArray &f) { Put16(f, 58, 0xFFFF); }) << false;
        // With three sections, index 3 is out of range; 0xFF00 lies in the reserved range
        // (SHN_LORESERVE); 0 is the null section.
        QTest::newRow("names index out of range") << patched([](QByteArray &f) { Put16(f, 62, 3); }) << false;
        QTest::newRow("names index reserved") << patched([](QByteArray &f) { Put16(f, 62, 0xFF00); }) << false;
        QTest::newRow("no names section") << patched([](QByteArray &f) { Put16(f, 62, 0); }) << false;
        QTest::newRow("extended names index out of range") << patched([&](QByteArray &f) {
            Put16(f, 62, 0xFFFF);
            Put32(f, Elf64Section(f, 0) + 40, 0x7FFFFFFF);
        }) << false;
        // Section 1's sh_offset (offset 24) is set to the file size, so its names would start at
        // the end of the file.
        QTest::newRow("names past the end") << patched([&](QByteArray &f) { Put64(f, names + 24, f.size()); })
                                            << false;
        QTest::newRow("names size near 2^64") << patched([&](QByteArray &f) { Put64(f, names + 32, ~quint64(0)); })
                                              << false;
        QTest::newRow("names without the final zero") << patched([&](QByteArray &f) {
            Put64(f, names + 32, 11 + 16);  // ".vs_version_info" loses its zero
        }) << false;
        // sh_name of the version section is set far beyond the names section.
        QTest::newRow("name index past the names") << patched([&](QByteArray &f) { Put32(f, version, 0xFFFFFF00); })
                                                   << false;
        QTest::newRow("section past the end") << patched([&](QByteArray &f) { Put64(f, version + 24, f.size()); })
                                              << false;
        QTest::newRow("section offset near 2^64") << patched([&](QByteArray &f) {
            Put64(f, version + 24, ~quint64(0) - 0x100);
        }) << false;
        QTest::newRow("section size near 2^64") << patched([&](QByteArray &f) {
            Put64(f, version + 32, ~quint64(0));
        }) << false;
        // Type 8 (SHT_NOBITS) has no bytes in the file, so the section is not used even though the
        // name matches.
        QTest::newRow("section without contents") << MakeElf(block, {true, VersionSectionName, 8}) << false;

        // Zero padding after the real block keeps it readable. 0x10000 bytes are accepted, and one
        // byte more is rejected.
        QByteArray big = block;
        big.resize(0x10000, '\0');
        QTest::newRow("64 KiB section") << MakeElf(big) << true;
        big.append('\0');
        QTest::newRow("section over 64 KiB") << MakeElf(big) << false;
    }
    void hostileElf()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, found);
        const QString path = Save(file);
        const quint32 size = GetFileVersionInfoSizeW(path);
        QCOMPARE(size != 0, found);
        // FindVersionSection works on bytes in memory, and it must agree with the file route in
        // every row.
        const std::optional<ElfSectionRange> inMemory = FindVersionSection(file);
        QCOMPARE(inMemory.has_value(), found);
        if (found) {
            QCOMPARE(inMemory->size, quint64(size));
            QByteArray block(size, '\0');
            QVERIFY(GetFileVersionInfoW(path, size, block.data()));
            // The copied block must be exactly the file's bytes at the section offset, and must
            // still answer a string query.
            QCOMPARE(block, file.mid(qsizetype(inMemory->offset), size));
            QCOMPARE(VerQueryString(block, u"\\StringFileInfo\\041604E4\\CompanyName"), QString("Nuvra System BR"));
        } else {
            // The copy must fail whenever the section is not found.
            char buffer[4];
            QVERIFY(!GetFileVersionInfoW(path, sizeof buffer, buffer));
        }
    }
};

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
