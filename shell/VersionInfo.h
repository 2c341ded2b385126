// The version table: the program's version texts, read from the version
// block of an executable into a grid of names and values.
#pragma once

#include <QString>
#include <array>

// Entries 0..19 are the name column, 20..39 the value column: row i is the
// pair (i, 20 + i). A filled row has "<key> = " as its name.
using VersionTable = std::array<QString, 40>;

// Empties the names 0..Count-1 and the values 20..20+Count-1.
void ClearVersionTable(int Count, VersionTable &Table);

// Fills the table from FileName's version block. Row 0 holds
// "VersionInfoSize = " and the block's size, or only the name
// "Versão não encontrada" when the file has no block; rows 1..10 hold those
// of CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright,
// LegalTradeMarks, OriginalFileName, ProductName, ProductVersion and Comments
// that the Brazilian Portuguese (041604E4) string table has; the rest of the
// rows are empty.
void GetVersionInfo(const QString &FileName, VersionTable &Table);

// The value of the row named Key (compared as "<Key> = ", upper-casing only
// a-z), or "None" when no row is so named.
QString GetVersionValue(const QString &Key, VersionTable Table);
