/*
 * Parses an update control text into a TUpdateControl and checks detached Ed25519 signatures with
 * libsodium. Parse decodes the bytes as strict UTF-8 and drops a leading byte-order mark. It then
 * hands the text to TControlText, which indexes every key once. From the [Update] section it takes
 * the version, the optional WhatsNew entry and the count of [FileN] sections, and ReadFile reads
 * and checks each of these entries. VerifySignature works on raw bytes and shares no state with
 * Parse. Versions are dotted decimals turned into numbers by VersionParts, which IsVersion and
 * CompareVersions share.
 */
#include "platform/update/UpdateControl.h"

#include "platform/core/AsciiCase.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <sodium.h>

#include <mutex>

namespace {

void InitSodium()
{
    // sodium_init must run before any libsodium call; call_once makes concurrent first calls wait
    // for one initialisation, and a failure ends the process since no signature could then be
    // checked.
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            qFatal("libsodium could not start");
    });
}

// The control file's sections and keys, read in one pass: names compared
// without regard to ASCII case, the first of a repeated key kept, lines
// ended by CR, LF or both, blanks around names and values dropped, lines
// starting with ';' skipped.
class TControlText
{
public:
    explicit TControlText(const QString &text)
    {
        QString section;
        // Splitting first on LF and then each piece on CR ends lines at LF, CR or CRLF alike;
        // "a\r\nb" gives "a", an empty piece that the blank check skips, and "b".
        for (QStringView line : QStringView(text).split(u'\n')) {
            for (QStringView part : line.split(u'\r')) {
                part = part.trimmed();
                if (part.isEmpty() || part.startsWith(u';'))
                    continue;
                // A header replaces the current section for the keys that follow; keys before any
                // header go into the section with an empty name.
                if (part.startsWith(u'[') && part.endsWith(u']')) {
                    section = AsciiUpperCase(part.mid(1, part.size() - 2).trimmed().toString());
                    continue;
                }
                const qsizetype eq = part.indexOf(u'=');
                // Since part is trimmed, eq is 0 only for a line starting with '=' and -1 for a
                // line without '='; neither carries a key, so both are dropped.
                if (eq <= 0)
                    continue;
                // Lines are split on LF, so no name holds one, and the LF separator keeps section
                // "A" key "BC" apart from section "AB" key "C".
                const QString key = section + QLatin1Char('\n') + AsciiUpperCase(part.left(eq).trimmed().toString());
                if (!FValues.contains(key))
                    FValues.insert(key, part.mid(eq + 1).trimmed().toString());
            }
        }
    }

    bool Exists(const QString &section, const QString &key) const { return FValues.contains(Key(section, key)); }
    QString Read(const QString &section, const QString &key) const { return FValues.value(Key(section, key)); }

private:
    // Lookups uppercase the same way as the constructor, so Read("update", "version") finds
    // VERSION under [Update]; a missing key reads as an empty string.
    static QString Key(const QString &section, const QString &key)
    {
        return AsciiUpperCase(section) + QLatin1Char('\n') + AsciiUpperCase(key);
    }
    QHash<QString, QString> FValues;
};

const QString kUpdate = QStringLiteral("Update");

QList<int> VersionParts(const QString &text)
{
    QList<int> parts;
    for (const QString &part : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const int value = part.toInt(&ok);
        // The leading-digit test refuses any part that starts with a sign or another non-digit,
        // whatever toInt itself would accept.
        if (!ok || value < 0 || part.isEmpty() || !part.at(0).isDigit())
            return {};
        parts.append(value);
    }
    return parts;
}

// Reads one file's entry: name, size, digest, under the given keys.
std::optional<TUpdateFile> ReadFile(const TControlText &ini, const QString &section, const QString &prefix,
                                    const QStringList &protectedNames, QString *error)
{
    TUpdateFile file;
    // With no prefix the keys are Name, Size and SHA256; with prefix "WhatsNew" they are WhatsNew,
    // WhatsNewSize and WhatsNewSHA256. Component is read unprefixed either way, and Executable
    // only for [FileN] entries.
    file.Name = ini.Read(section, prefix.isEmpty() ? QStringLiteral("Name") : prefix);
    bool ok = false;
    // A missing or non-numeric size leaves ok false; it is refused below, after the name checks,
    // so the error can name the file.
    file.Size = ini.Read(section, prefix + QStringLiteral("Size")).toLongLong(&ok);
    const QString hex = ini.Read(section, prefix + QStringLiteral("SHA256"));
    file.Sha256 = QByteArray::fromHex(hex.toLatin1());
    file.Component = ini.Read(section, QStringLiteral("Component"));
    file.Executable = prefix.isEmpty() && ini.Read(section, QStringLiteral("Executable")).toInt() != 0;
    if (!UpdateControl::IsPlainFileName(file.Name)) {
        *error = QStringLiteral("nome de arquivo recusado: \"%1\"").arg(file.Name);
        return std::nullopt;
    }
    for (const QString &name : protectedNames) {
        if (AsciiUpperCase(name) == AsciiUpperCase(file.Name)) {
            *error = QStringLiteral("nome protegido recusado: \"%1\" nunca é substituído").arg(file.Name);
            return std::nullopt;
        }
    }
    if (!ok || file.Size < 0 || file.Size > UpdateControl::kMaxFileBytes) {
        *error = QStringLiteral("tamanho inválido para %1").arg(file.Name);
        return std::nullopt;
    }
    // fromHex skips characters that are not hex digits instead of failing, so the decoded bytes
    // are turned back into lowercase hex and must equal the given text lowercased; uppercase
    // digits therefore pass.
    if (hex.size() != 64 || file.Sha256.size() != 32 || file.Sha256.toHex() != hex.toLower().toLatin1()) {
        *error = QStringLiteral("SHA-256 inválido para %1").arg(file.Name);
        return std::nullopt;
    }
    return file;
}

} // namespace

bool UpdateControl::VerifySignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    InitSodium();
    // Checking both lengths first means libsodium reads exactly 64 signature bytes and 32 key
    // bytes, never past a shorter buffer; any mismatch is simply false.
    if (signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(data.constData()),
                                       quint64(data.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}

std::optional<TUpdateControl> UpdateControl::Parse(const QByteArray &bytes, const QStringList &protectedNames,
                                                   QString *error)
{
    QString ignored;
    // A null error is pointed at a local so every failure path below can write its reason
    // unconditionally.
    if (!error)
        error = &ignored;
    // A stateless decoder converts the whole buffer in one call; invalid UTF-8 sets hasError and
    // the file is refused rather than read with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        *error = QStringLiteral("o arquivo de controle não está em UTF-8");
        return std::nullopt;
    }
    // Left in place, a byte-order mark would stay at the start of the first line, which would then
    // not start with '[' and would lose its header.
    const TControlText ini(text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text);
    TUpdateControl control;
    control.Version = ini.Read(kUpdate, QStringLiteral("Version"));
    control.Date = ini.Read(kUpdate, QStringLiteral("Date"));
    if (!IsVersion(control.Version)) {
        *error = QStringLiteral("versão inválida no arquivo de controle");
        return std::nullopt;
    }
    // WhatsNew is read only when its key exists; an empty value then fails the plain-name check
    // rather than counting as absent.
    if (ini.Exists(kUpdate, QStringLiteral("WhatsNew"))) {
        auto whatsNew = ReadFile(ini, kUpdate, QStringLiteral("WhatsNew"), protectedNames, error);
        if (!whatsNew)
            return std::nullopt;
        control.WhatsNew = *whatsNew;
    }
    bool ok = false;
    const QString files = ini.Read(kUpdate, QStringLiteral("Files"));
    // No Files key, or an empty value, means zero files; otherwise the text must be an integer
    // from 0 to 1000, so "x" or "1001" is refused.
    const int count = files.isEmpty() ? 0 : files.toInt(&ok);
    if ((!files.isEmpty() && !ok) || count < 0 || count > 1000) {
        *error = QStringLiteral("número de arquivos inválido");
        return std::nullopt;
    }
    QSet<QString> names;
    // Sections File1 to FileN must all be present; a gap fails on its empty name. Duplicate names
    // are compared exactly, without case folding.
    for (int i = 1; i <= count; ++i) {
        auto file = ReadFile(ini, QStringLiteral("File%1").arg(i), QString(), protectedNames, error);
        if (!file)
            return std::nullopt;
        if (names.contains(file->Name)) {
            *error = QStringLiteral("arquivo repetido: %1").arg(file->Name);
            return std::nullopt;
        }
        names.insert(file->Name);
        control.Files.append(*file);
    }
    return control;
}

bool UpdateControl::IsPlainFileName(const QString &name)
{
    // A leading dot refuses ".", ".." and hidden names, the form the installer gives its own
    // staging files. The limit counts UTF-8 bytes, so 117 two-byte characters (234 bytes) is the
    // longest such name.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.toUtf8().size() > kMaxNameBytes)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Each QChar is one UTF-16 unit; below 0x20 catches NUL and the C0 controls, and 0x7f to
        // 0x9f catches DEL and C1.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return false;
    }
    return true;
}

bool UpdateControl::IsVersion(const QString &text)
{
    return !VersionParts(text).isEmpty();
}

int UpdateControl::CompareVersions(const QString &a, const QString &b)
{
    QList<int> x = VersionParts(a), y = VersionParts(b);
    while (x.size() < y.size())
        x.append(0);
    while (y.size() < x.size())
        y.append(0);
    for (int i = 0; i < x.size(); ++i) {
        if (x.at(i) != y.at(i))
            return x.at(i) < y.at(i) ? -1 : 1;
    }
    return 0;
}
