// The update's control file: an INI file in UTF-8 on the update server that names the
// new version and, for each file of the program, its plain name, size,
// SHA-256 and component. It comes with a detached Ed25519 signature; nothing
// is read from the file before the signature is checked against the public
// key built into the program.
//
//   [Update]
//   Version=1.0.0.5
//   Date=17/12/2026
//   WhatsNew=novidades.txt        ; optional: the "what is new" text
//   WhatsNewSize=312
//   WhatsNewSHA256=<64 hex digits>
//   Files=2
//   [File1]
//   Name=VevirUrod
//   Size=1234567
//   SHA256=<64 hex digits>
//   Component=Programa
//   Executable=1                  ; optional: installed with execute rights
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct TUpdateFile {
    QString Name;      // plain file name, installed beside the executable
    qint64 Size = 0;
    QByteArray Sha256; // 32 bytes
    QString Component;
    bool Executable = false;
};

struct TUpdateControl {
    QString Version;
    QString Date;
    std::optional<TUpdateFile> WhatsNew;
    QList<TUpdateFile> Files;
};

namespace UpdateControl {

inline constexpr int kPublicKeyBytes = 32;
inline constexpr int kSignatureBytes = 64;
// Larger control files are refused before they are read.
inline constexpr qint64 kMaxControlBytes = 64 * 1024;
// Larger files are refused (the program is a few megabytes).
inline constexpr qint64 kMaxFileBytes = qint64(1) << 30;

// Whether signature is a valid Ed25519 signature of data by publicKey.
bool VerifySignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey);

// The longest name the install can stage: its temporary names beside the
// target (".NAME.antigo-" and 12 characters) must fit the 255-byte limit.
inline constexpr int kMaxNameBytes = 255 - 21;

// Reads, in one pass, the bytes of a control file whose signature has been
// checked (never the file again from disk). Refuses (with the reason in
// error) a file that is not UTF-8, without a version, with a bad size or
// digest, with a name that is not a plain file name, or that lists one of
// protectedNames (compared without regard to ASCII case): the user's
// settings and the update's own files are never replaced.
std::optional<TUpdateControl> Parse(const QByteArray &bytes, const QStringList &protectedNames, QString *error);

// A plain file name: no folder part, no "..", not absolute, no NUL, C0 or
// C1 control character, not starting with a dot, at most kMaxNameBytes bytes.
bool IsPlainFileName(const QString &name);

// Dotted decimal versions ("1.0.0.5"): negative, zero or positive as a is
// older, the same or newer than b. Missing parts count as 0.
int CompareVersions(const QString &a, const QString &b);
bool IsVersion(const QString &text);

} // namespace UpdateControl
