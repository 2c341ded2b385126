#include "platform/update/UpdateControl.h"

#include "platform/core/IniFile.h"

#include <sodium.h>

#include <mutex>

namespace {

void InitSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            qFatal("libsodium could not start");
    });
}

const QString kUpdate = QStringLiteral("Update");

// The settings-file reader hands each byte over as one character; the
// control file is UTF-8.
QString ReadText(const TIniFile &ini, const QString &section, const QString &ident)
{
    return QString::fromUtf8(ini.ReadString(section, ident, QString()).toLatin1());
}

QList<int> VersionParts(const QString &text)
{
    QList<int> parts;
    for (const QString &part : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || part.isEmpty() || !part.at(0).isDigit())
            return {};
        parts.append(value);
    }
    return parts;
}

// Reads one file's entry: name, size, digest, under the given keys.
std::optional<TUpdateFile> ReadFile(const TIniFile &ini, const QString &section, const QString &prefix,
                                    QString *error)
{
    TUpdateFile file;
    file.Name = ReadText(ini, section, prefix.isEmpty() ? QStringLiteral("Name") : prefix);
    bool ok = false;
    file.Size = ini.ReadString(section, prefix + QStringLiteral("Size"), QString()).toLongLong(&ok);
    const QString hex = ini.ReadString(section, prefix + QStringLiteral("SHA256"), QString());
    file.Sha256 = QByteArray::fromHex(hex.toLatin1());
    file.Component = ReadText(ini, section, QStringLiteral("Component"));
    file.Executable = prefix.isEmpty() && ini.ReadBool(section, QStringLiteral("Executable"), false);
    if (!UpdateControl::IsPlainFileName(file.Name)) {
        *error = QStringLiteral("nome de arquivo recusado: \"%1\"").arg(file.Name);
        return std::nullopt;
    }
    if (!ok || file.Size < 0 || file.Size > UpdateControl::kMaxFileBytes) {
        *error = QStringLiteral("tamanho inválido para %1").arg(file.Name);
        return std::nullopt;
    }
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
    if (signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(data.constData()),
                                       quint64(data.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}

std::optional<TUpdateControl> UpdateControl::Parse(const QString &path, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    const TIniFile ini(path);
    TUpdateControl control;
    control.Version = ReadText(ini, kUpdate, QStringLiteral("Version"));
    control.Date = ReadText(ini, kUpdate, QStringLiteral("Date"));
    if (!IsVersion(control.Version)) {
        *error = QStringLiteral("versão inválida no arquivo de controle");
        return std::nullopt;
    }
    if (ini.ValueExists(kUpdate, QStringLiteral("WhatsNew"))) {
        auto whatsNew = ReadFile(ini, kUpdate, QStringLiteral("WhatsNew"), error);
        if (!whatsNew)
            return std::nullopt;
        control.WhatsNew = *whatsNew;
    }
    const int count = ini.ReadInteger(kUpdate, QStringLiteral("Files"), 0);
    if (count < 0 || count > 1000) {
        *error = QStringLiteral("número de arquivos inválido");
        return std::nullopt;
    }
    for (int i = 1; i <= count; ++i) {
        auto file = ReadFile(ini, QStringLiteral("File%1").arg(i), QString(), error);
        if (!file)
            return std::nullopt;
        for (const TUpdateFile &other : control.Files) {
            if (other.Name == file->Name) {
                *error = QStringLiteral("arquivo repetido: %1").arg(file->Name);
                return std::nullopt;
            }
        }
        control.Files.append(*file);
    }
    return control;
}

bool UpdateControl::IsPlainFileName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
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
