#include "shell/VersionInfo.h"

#include "platform/core/VersionBlock.h"
#include "shell/Util.h"

#include <QByteArray>

namespace {

constexpr int Rows = 20;
constexpr int ValueColumn = 20;

// The keys read from the block, in row order from row 1.
const char16_t *const VersionKeys[] = {
    u"CompanyName", u"FileDescription", u"FileVersion", u"InternalName", u"LegalCopyright",
    u"LegalTradeMarks", u"OriginalFileName", u"ProductName", u"ProductVersion", u"Comments",
};

// Written with doubled backslashes; a run of backslashes is one separator.
constexpr char16_t StringTablePath[] = uR"(\\StringFileInfo\\041604E4\\)";

} // namespace

void ClearVersionTable(int Count, VersionTable &Table)
{
    // Cells past the end of the table are left out.
    const int size = int(Table.size());
    for (int i = 0; i < Count && i < size; ++i) {
        Table[i].clear();
        if (ValueColumn + i < size)
            Table[ValueColumn + i].clear();
    }
}

void GetVersionInfo(const QString &FileName, VersionTable &Table)
{
    ClearVersionTable(Rows, Table);

    const quint32 size = GetFileVersionInfoSizeW(FileName);
    if (size == 0) {
        Table[0] = QStringLiteral("Versão não encontrada");
        return;
    }

    QByteArray buffer(qsizetype(size), '\0');
    Table[0] = QStringLiteral("VersionInfoSize = ");
    Table[ValueColumn] = QString::number(size);
    // A failed read leaves the buffer zero-filled, and then nothing is found.
    GetFileVersionInfoW(FileName, size, buffer.data());

    int row = 1;
    for (const char16_t *key : VersionKeys) {
        const QString name = QString::fromUtf16(key);
        const std::optional<QString> value = VerQueryString(buffer, QString::fromUtf16(StringTablePath) + name);
        if (value) {
            Table[row] = name + QStringLiteral(" = ");
            Table[ValueColumn + row] = *value;
        }
        ++row;
    }
}

QString GetVersionValue(const QString &Key, VersionTable Table)
{
    const QString wanted = UpperCaseAscii(Key + QStringLiteral(" = "));
    for (int i = 0; i < Rows; ++i) {
        if (wanted == UpperCaseAscii(Table[i]))
            return Table[ValueColumn + i];
    }
    return QStringLiteral("None");
}
