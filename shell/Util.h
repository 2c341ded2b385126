// Small stateless text helpers shared by the windows. Texts are UTF-16; a
// "character" is one code unit. Separators and the character to add or
// remove are compared as whole texts with one-character pieces of S, so a
// longer separator never matches.
#pragma once

#include <QString>
#include <cstdint>

// "hh:mm:ss" with hours of at least two digits, grouped by the user's
// thousands separator; never days ("25:00:00").
QString SecondsToTime(std::uint32_t Seconds);

// 0 for an empty text, else one more than the separators in S.
int FieldCount(const QString &S, const QString &Sep);

// Field Index (from 1) of S; "None" for an empty first or inner field or an
// Index past the last field; S itself when Sep does not occur in S.
QString GetField(const QString &S, int Index, const QString &Sep);

// Adds C at the end of S when missing (Add), or removes one trailing C.
// An empty S comes back unchanged.
QString SetLastChar(const QString &S, const QString &C, bool Add);

// True when the file's extension is one of the picture types we list
// (".jpg;.png;.gif;.bmp;.cpx;.jpeg;.wmf"), ignoring the case of a-z.
bool IsImageFile(const QString &FileName);

// Upper-cases the ASCII letters a-z only, leaving every other character alone.
QString UpperCaseAscii(QString S);
