#include "platform/core/VersionBlock.h"

#include "platform/core/AsciiCase.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Writing

constexpr quint32 FixedInfoSignature = 0xFEEF04BD;
constexpr quint32 FixedInfoStructVersion = 0x00010000;
constexpr quint16 BinaryNode = 0;
constexpr quint16 TextNode = 1;

class BlockWriter
{
public:
    // Starts a node at the next 32-bit boundary: header, key, padding.
    // Returns where it starts, for EndNode.
    qsizetype BeginNode(QStringView key, qsizetype valueLength, quint16 type)
    {
        Align();
        const qsizetype start = FData.size();
        if (valueLength > 0xFFFF)
            FOverflow = true;
        AppendWord(0);  // wLength, set by EndNode
        AppendWord(quint16(valueLength));
        AppendWord(type);
        AppendText(key);
        Align();
        return start;
    }

    void EndNode(qsizetype start)
    {
        const qsizetype length = FData.size() - start;
        if (length > 0xFFFF) {
            FOverflow = true;
            return;
        }
        qToLittleEndian<quint16>(quint16(length), FData.data() + start);
    }

    void AppendWord(quint16 value)
    {
        char bytes[2];
        qToLittleEndian<quint16>(value, bytes);
        FData.append(bytes, 2);
    }

    void AppendDword(quint32 value)
    {
        char bytes[4];
        qToLittleEndian<quint32>(value, bytes);
        FData.append(bytes, 4);
    }

    // UTF-16LE with the terminating zero.
    void AppendText(QStringView text)
    {
        for (QChar c : text)
            AppendWord(c.unicode());
        AppendWord(0);
    }

    void Align()
    {
        while (FData.size() % 4 != 0)
            FData.append('\0');
    }

    QByteArray Result() const { return FOverflow || FData.size() > 0xFFFF ? QByteArray() : FData; }

private:
    QByteArray FData;
    bool FOverflow = false;
};

// ---------------------------------------------------------------------------
// Reading the ELF headers

constexpr qsizetype VersionNameSize = sizeof(VersionSectionName);  // with its zero
constexpr quint32 ShtNull = 0;
constexpr quint32 ShtNobits = 8;
constexpr quint16 ShnUndef = 0;
constexpr quint16 ShnLoReserve = 0xFF00;
constexpr quint16 ShnXIndex = 0xFFFF;
// Section headers are read this many at a time.
constexpr quint64 SectionChunk = 256;

// True when [offset, offset + length) lies within [0, total), without overflow.
bool RangeFits(quint64 offset, quint64 length, quint64 total)
{
    return offset <= total && length <= total - offset;
}

quint16 Word(const uchar *p) { return qFromLittleEndian<quint16>(p); }
quint32 Dword(const uchar *p) { return qFromLittleEndian<quint32>(p); }
quint64 Qword(const uchar *p) { return qFromLittleEndian<quint64>(p); }

struct SectionHeader
{
    quint32 name = 0;
    quint32 type = 0;
    quint64 offset = 0;
    quint64 size = 0;
    quint32 link = 0;
};

// Field offsets of the two ELF classes.
struct ElfLayout
{
    bool is64;
    qsizetype headerSize;
    qsizetype sectionHeaderSize;

    quint64 ShOff(const uchar *h) const { return is64 ? Qword(h + 40) : Dword(h + 32); }
    quint16 ShEntSize(const uchar *h) const { return Word(h + (is64 ? 58 : 46)); }
    quint16 ShNum(const uchar *h) const { return Word(h + (is64 ? 60 : 48)); }
    quint16 ShStrNdx(const uchar *h) const { return Word(h + (is64 ? 62 : 50)); }

    SectionHeader Section(const uchar *s) const
    {
        SectionHeader r;
        r.name = Dword(s);
        r.type = Dword(s + 4);
        r.offset = is64 ? Qword(s + 24) : Dword(s + 16);
        r.size = is64 ? Qword(s + 32) : Dword(s + 20);
        r.link = is64 ? Dword(s + 40) : Dword(s + 24);
        return r;
    }
};

// The section search, over anything that can read bytes at an offset:
// read(offset, dest, length) fills dest or returns false. Every range is
// checked against fileSize before it is read.
template <typename Reader>
std::optional<ElfSectionRange> LocateVersionSection(Reader &&read, quint64 fileSize)
{
    uchar header[64] = {};
    if (!RangeFits(0, 16, fileSize) || !read(0, header, 16))
        return std::nullopt;
    if (std::memcmp(header, "\x7F" "ELF", 4) != 0)
        return std::nullopt;
    // Class (1: 32-bit, 2: 64-bit), data (1: little-endian), version 1.
    if ((header[4] != 1 && header[4] != 2) || header[5] != 1 || header[6] != 1)
        return std::nullopt;
    const ElfLayout layout{header[4] == 2, header[4] == 2 ? 64 : 52, header[4] == 2 ? 64 : 40};
    if (!RangeFits(0, quint64(layout.headerSize), fileSize) || !read(16, header + 16, layout.headerSize - 16))
        return std::nullopt;

    const quint64 tableOffset = layout.ShOff(header);
    const quint64 entrySize = layout.ShEntSize(header);
    if (tableOffset == 0 || tableOffset > fileSize || entrySize < quint64(layout.sectionHeaderSize))
        return std::nullopt;

    auto readSection = [&](quint64 index, SectionHeader &out) -> bool {
        // Keeps index * entrySize from overflowing; the entry itself is
        // checked against the file next.
        if (index > (fileSize - tableOffset) / entrySize)
            return false;
        const quint64 at = tableOffset + index * entrySize;
        uchar entry[64];
        if (!RangeFits(at, quint64(layout.sectionHeaderSize), fileSize) || !read(at, entry, layout.sectionHeaderSize))
            return false;
        out = layout.Section(entry);
        return true;
    };

    // With very many sections the count and the index of the names' section
    // are kept in section 0.
    quint64 count = layout.ShNum(header);
    quint64 namesIndex = layout.ShStrNdx(header);
    if (count == 0 || namesIndex == ShnXIndex) {
        SectionHeader first;
        if (!readSection(0, first))
            return std::nullopt;
        if (count == 0)
            count = first.size;
        if (namesIndex == ShnXIndex)
            namesIndex = first.link;
    } else if (namesIndex >= ShnLoReserve) {
        return std::nullopt;
    }
    if (count == 0 || namesIndex == ShnUndef || namesIndex >= count)
        return std::nullopt;
    if (count > (fileSize - tableOffset) / entrySize)
        return std::nullopt;  // the table would run past the end of the file

    SectionHeader names;
    if (!readSection(namesIndex, names) || names.type == ShtNobits || !RangeFits(names.offset, names.size, fileSize))
        return std::nullopt;

    // The table is read in chunks, a name only for sections with contents.
    QByteArray chunk;
    for (quint64 first = 0; first < count; first += SectionChunk) {
        const quint64 n = qMin(SectionChunk, count - first);
        const quint64 at = tableOffset + first * entrySize;
        const quint64 length = (n - 1) * entrySize + quint64(layout.sectionHeaderSize);
        chunk.resize(qsizetype(length));
        if (!read(at, reinterpret_cast<uchar *>(chunk.data()), qsizetype(length)))
            return std::nullopt;
        for (quint64 i = 0; i < n; ++i) {
            const SectionHeader s = layout.Section(reinterpret_cast<const uchar *>(chunk.constData()) + i * entrySize);
            if (s.type == ShtNull || s.type == ShtNobits)
                continue;
            if (s.name >= names.size || names.size - s.name < quint64(VersionNameSize))
                continue;
            char name[VersionNameSize];
            if (!read(names.offset + s.name, reinterpret_cast<uchar *>(name), VersionNameSize))
                return std::nullopt;
            if (std::memcmp(name, VersionSectionName, VersionNameSize) != 0)
                continue;
            // The first section so named is the one; the linker merges them.
            if (s.size == 0 || s.size > MaxVersionSectionSize || !RangeFits(s.offset, s.size, fileSize))
                return std::nullopt;
            return ElfSectionRange{s.offset, s.size};
        }
    }
    return std::nullopt;
}

// The version section of a file, read through an open QFile.
std::optional<ElfSectionRange> LocateInFile(QFile &file)
{
    const qint64 size = file.size();
    if (size <= 0)
        return std::nullopt;
    auto read = [&file](quint64 offset, uchar *dest, qsizetype length) {
        return file.seek(qint64(offset)) && file.read(reinterpret_cast<char *>(dest), length) == length;
    };
    return LocateVersionSection(read, quint64(size));
}

// Only regular files: opening a FIFO would wait for a writer.
bool OpenRegularFile(QFile &file)
{
    const QFileInfo info(file.fileName());
    return info.isFile() && file.open(QIODevice::ReadOnly);
}

// ---------------------------------------------------------------------------
// Walking a block

constexpr qsizetype NodeHeaderSize = 6;

qsizetype Align4(qsizetype offset) { return (offset + 3) & ~qsizetype(3); }

struct Node
{
    qsizetype start = 0;
    qsizetype end = 0;  // start + wLength
    quint16 valueLength = 0;
    quint16 type = 0;
    qsizetype keyStart = 0;
    qsizetype keyChars = 0;
    bool keyTerminated = false;
    qsizetype valueStart = 0;     // may lie past end in a malformed node
    qsizetype childrenStart = 0;  // likewise
};

// The node at start, which must end by limit. Nothing when there is no room
// for a header or wLength does not fit; the caller stops there, as there is
// no telling where a following node would start.
std::optional<Node> ReadNode(QByteArrayView block, qsizetype start, qsizetype limit)
{
    if (start > limit || limit - start < NodeHeaderSize)
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(block.data());
    const quint16 length = Word(p + start);
    if (length < NodeHeaderSize || length > limit - start)
        return std::nullopt;

    Node node;
    node.start = start;
    node.end = start + length;
    node.valueLength = Word(p + start + 2);
    node.type = Word(p + start + 4);
    node.keyStart = start + NodeHeaderSize;
    qsizetype at = node.keyStart;
    while (node.end - at >= 2) {
        if (Word(p + at) == 0) {
            node.keyTerminated = true;
            break;
        }
        at += 2;
    }
    node.keyChars = (at - node.keyStart) / 2;
    node.valueStart = Align4(at + 2);
    const qsizetype valueBytes = node.type == TextNode ? 2 * qsizetype(node.valueLength) : node.valueLength;
    node.childrenStart = Align4(node.valueStart + valueBytes);
    return node;
}

bool KeyMatches(QByteArrayView block, const Node &node, QStringView key)
{
    if (!node.keyTerminated || node.keyChars != key.size())
        return false;
    const auto *p = reinterpret_cast<const uchar *>(block.data()) + node.keyStart;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (UpperAscii(Word(p + 2 * i)) != UpperAscii(key[i].unicode()))
            return false;
    }
    return true;
}

std::optional<Node> FindChild(QByteArrayView block, const Node &parent, QStringView key)
{
    qsizetype at = parent.childrenStart;
    // Every node is at least a header long, so this ends.
    while (at < parent.end) {
        const std::optional<Node> child = ReadNode(block, at, parent.end);
        if (!child)
            return std::nullopt;
        if (KeyMatches(block, *child, key))
            return child;
        at = Align4(child->end);
    }
    return std::nullopt;
}

std::optional<QByteArrayView> NodeValue(QByteArrayView block, const Node &node)
{
    const qsizetype start = qMin(node.valueStart, node.end);
    if (node.valueLength == 0)
        return block.sliced(start, 0);
    if (node.type == TextNode) {
        // Up to the terminating zero or the end of the node, whatever
        // wValueLength says: some writers count bytes there, not characters.
        const auto *p = reinterpret_cast<const uchar *>(block.data());
        qsizetype at = start;
        while (node.end - at >= 2 && Word(p + at) != 0)
            at += 2;
        return block.sliced(start, at - start);
    }
    // A binary value that does not fit in its node is not there at all: a
    // piece of it would pass for the whole.
    if (node.valueLength > node.end - start)
        return std::nullopt;
    return block.sliced(start, node.valueLength);
}

}  // namespace

QByteArray BuildVersionBlock(const VersionBlockDescription &description)
{
    BlockWriter w;
    const qsizetype root = w.BeginNode(u"VS_VERSION_INFO", 52, BinaryNode);
    const VersionFixedInfo &f = description.fixed;
    for (quint32 value : {FixedInfoSignature, FixedInfoStructVersion, f.fileVersionMS, f.fileVersionLS,
                          f.productVersionMS, f.productVersionLS, f.fileFlagsMask, f.fileFlags, f.fileOS,
                          f.fileType, f.fileSubtype, f.fileDateMS, f.fileDateLS})
        w.AppendDword(value);

    if (!description.stringTables.isEmpty()) {
        const qsizetype info = w.BeginNode(u"StringFileInfo", 0, TextNode);
        for (const VersionStringTable &table : description.stringTables) {
            const qsizetype tableStart = w.BeginNode(table.key, 0, TextNode);
            for (const auto &[key, value] : table.strings) {
                const qsizetype entry = w.BeginNode(key, value.size() + 1, TextNode);
                w.AppendText(value);
                w.EndNode(entry);
            }
            w.EndNode(tableStart);
        }
        w.EndNode(info);
    }

    if (!description.translations.isEmpty()) {
        const qsizetype info = w.BeginNode(u"VarFileInfo", 0, TextNode);
        const qsizetype var = w.BeginNode(u"Translation", 4 * description.translations.size(), BinaryNode);
        for (quint32 translation : description.translations)
            w.AppendDword(translation);
        w.EndNode(var);
        w.EndNode(info);
    }

    w.EndNode(root);
    return w.Result();
}

std::optional<ElfSectionRange> FindVersionSection(QByteArrayView image)
{
    auto read = [image](quint64 offset, uchar *dest, qsizetype length) {
        if (!RangeFits(offset, quint64(length), quint64(image.size())))
            return false;
        std::memcpy(dest, image.data() + offset, size_t(length));
        return true;
    };
    return LocateVersionSection(read, quint64(image.size()));
}

quint32 GetFileVersionInfoSizeW(const QString &fileName)
{
    QFile file(fileName);
    if (!OpenRegularFile(file))
        return 0;
    const std::optional<ElfSectionRange> section = LocateInFile(file);
    return section ? quint32(section->size) : 0;
}

bool GetFileVersionInfoW(const QString &fileName, quint32 len, void *data)
{
    QFile file(fileName);
    if (!OpenRegularFile(file))
        return false;
    const std::optional<ElfSectionRange> section = LocateInFile(file);
    if (!section)
        return false;
    const qint64 count = qMin<quint64>(len, section->size);
    if (count == 0)
        return true;
    if (!data)
        return false;
    return file.seek(qint64(section->offset)) && file.read(static_cast<char *>(data), count) == count;
}

std::optional<QByteArrayView> VerQueryValueW(QByteArrayView block, QStringView subBlock)
{
    std::optional<Node> node = ReadNode(block, 0, block.size());
    if (!node || !node->keyTerminated)
        return std::nullopt;
    // Descends one level per path component, so a deep path or a deeply
    // nested block costs no stack.
    for (QStringView key : subBlock.tokenize(u'\\', Qt::SkipEmptyParts)) {
        node = FindChild(block, *node, key);
        if (!node)
            return std::nullopt;
    }
    return NodeValue(block, *node);
}

std::optional<QString> VerQueryString(QByteArrayView block, QStringView subBlock)
{
    const std::optional<QByteArrayView> value = VerQueryValueW(block, subBlock);
    if (!value)
        return std::nullopt;
    QString text;
    const auto *p = reinterpret_cast<const uchar *>(value->data());
    for (qsizetype at = 0; value->size() - at >= 2; at += 2) {
        const quint16 c = Word(p + at);
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}
