// The version block of a program: the VS_VERSIONINFO tree Windows keeps as a
// version resource, little-endian with UTF-16 keys. On Linux the block lives
// in an ELF section of the executable (see resources/CMakeLists.txt); the
// functions here write such blocks, find them in a file and look values up in
// them, under the names of the version functions that read them
// (GetFileVersionInfoSizeW, GetFileVersionInfoW, VerQueryValueW).
//
// Block layout: every node starts on a 32-bit boundary (counted from the
// start of the block) with wLength (the node's size in bytes, children
// included), wValueLength, wType (1 text, 0 binary) and a zero-terminated
// UTF-16 key, padded to 32 bits; then the value, padded to 32 bits; then the
// children. wValueLength counts WORDs for text values, bytes for binary ones.
//
//   "VS_VERSION_INFO"      value: VS_FIXEDFILEINFO (52 bytes)
//     "StringFileInfo"
//       "041604E4"         one table per language and code page
//         "CompanyName"    value: UTF-16 text with its terminating zero
//         ...
//     "VarFileInfo"
//       "Translation"      value: one DWORD per language (low word) and
//                          code page (high word)
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>
#include <utility>

// Name of the ELF section that holds the executable's version block.
inline constexpr char VersionSectionName[] = ".vs_version_info";

// A wLength is 16 bits, so no block is larger than this.
inline constexpr quint32 MaxVersionBlockSize = 0xFFFF;
// A version section may hold the block padded to 32 bits; anything larger is
// not a version block.
inline constexpr quint32 MaxVersionSectionSize = 0x10000;

// VS_FIXEDFILEINFO less its signature and structure version, which the
// writer supplies. A version number is two DWORDs: MS = (major << 16) | minor,
// LS = (release << 16) | build.
struct VersionFixedInfo
{
    quint32 fileVersionMS = 0;
    quint32 fileVersionLS = 0;
    quint32 productVersionMS = 0;
    quint32 productVersionLS = 0;
    quint32 fileFlagsMask = 0x3F;  // VS_FFI_FILEFLAGSMASK
    quint32 fileFlags = 0;
    quint32 fileOS = 0x40004;      // VOS_NT_WINDOWS32
    quint32 fileType = 1;          // VFT_APP
    quint32 fileSubtype = 0;
    quint32 fileDateMS = 0;
    quint32 fileDateLS = 0;
};

// One StringTable: its key names language and code page in eight hex digits
// ("041604E4"); the strings are written in the order given.
struct VersionStringTable
{
    QString key;
    QList<std::pair<QString, QString>> strings;
};

struct VersionBlockDescription
{
    VersionFixedInfo fixed;
    // No tables: the block has no StringFileInfo node.
    QList<VersionStringTable> stringTables;
    // Language in the low word, code page in the high word (0x04E40416 for
    // Brazilian Portuguese, Windows-1252). None: the block has no VarFileInfo.
    QList<quint32> translations;
};

// The whole VS_VERSIONINFO block, exactly wLength bytes long. Empty when the
// description does not fit in the 16-bit lengths of the format.
QByteArray BuildVersionBlock(const VersionBlockDescription &description);

// Where a section's contents lie in an ELF file.
struct ElfSectionRange
{
    quint64 offset = 0;
    quint64 size = 0;
};

// Finds the version section in an ELF image held in memory (ELF32 or ELF64,
// little-endian). Nothing when the image is not such a file, has no such
// section, or the section is empty, larger than a block can be, or lies
// (partly) outside the image.
std::optional<ElfSectionRange> FindVersionSection(QByteArrayView image);

// Size in bytes of the version block of the given file, read from the ELF
// headers and the section alone; 0 when the file is missing or unreadable, or
// has no usable version section (see FindVersionSection).
quint32 GetFileVersionInfoSizeW(const QString &fileName);

// Copies the first len bytes (at most the whole block) of the file's version
// block to data. False when the block cannot be found or read; data may then
// have been partly written.
bool GetFileVersionInfoW(const QString &fileName, quint32 len, void *data);

// Looks up a value in a version block by sub-block path. "\" (or an empty
// path) gives the root's value, the VS_FIXEDFILEINFO; otherwise the path is a
// list of keys separated by backslashes (a run of backslashes counts as one),
// each compared with the keys of the children of the node reached so far,
// upper-casing only the ASCII letters a-z. For a text node the result is its
// UTF-16LE text up to the terminating zero or the end of the node (empty when
// the value is); for a binary node, its wValueLength bytes. Nothing when the
// path names no node, or a binary value runs past the end of its node.
// The result points into block. A malformed block never makes this read
// outside block: a node that does not fit in its parent ends the search there.
std::optional<QByteArrayView> VerQueryValueW(QByteArrayView block, QStringView subBlock);

// VerQueryValueW for text: the value decoded from UTF-16LE up to its first
// zero character.
std::optional<QString> VerQueryString(QByteArrayView block, QStringView subBlock);
