// Any bytes as the update's control file, as the network may hand it over:
// the reader either refuses it with a reason or gives a control whose every
// name is safe to install and whose sizes and digests are well formed; the
// same bytes read the same twice. The signature check holds both ways (for
// one input in four): our own signature of the bytes verifies, one with a
// bit changed does not, and the input's last 64 bytes never pass as a
// signature of the rest.
#include "platform/update/UpdateControl.h"

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

struct TKey {
    QByteArray Public, Secret;
    TKey()
    {
        Check(sodium_init() >= 0);
        Public.resize(crypto_sign_PUBLICKEYBYTES);
        Secret.resize(crypto_sign_SECRETKEYBYTES);
        const unsigned char seed[crypto_sign_SEEDBYTES] = {7};
        crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(Public.data()),
                                 reinterpret_cast<unsigned char *>(Secret.data()), seed);
    }
    QByteArray Sign(const QByteArray &data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
                             reinterpret_cast<const unsigned char *>(Secret.constData()));
        return signature;
    }
};

const QStringList kProtected = {QStringLiteral("RizavOdorIZU.ini"), QStringLiteral("WUPDATE.LOG"),
                                QStringLiteral("DerodOror32.INF")};

bool SameControl(const TUpdateControl &a, const TUpdateControl &b)
{
    if (a.Version != b.Version || a.Date != b.Date || a.Files.size() != b.Files.size() ||
        a.WhatsNew.has_value() != b.WhatsNew.has_value())
        return false;
    for (qsizetype i = 0; i < a.Files.size(); ++i) {
        if (a.Files[i].Name != b.Files[i].Name || a.Files[i].Size != b.Files[i].Size ||
            a.Files[i].Sha256 != b.Files[i].Sha256)
            return false;
    }
    return true;
}

void CheckFile(const TUpdateFile &file)
{
    Check(UpdateControl::IsPlainFileName(file.Name));
    Check(file.Name.toUtf8().size() <= UpdateControl::kMaxNameBytes);
    for (const QString &name : kProtected)
        Check(name.compare(file.Name, Qt::CaseInsensitive) != 0);
    Check(file.Size >= 0 && file.Size <= UpdateControl::kMaxFileBytes);
    Check(file.Sha256.size() == 32);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const TKey key;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    QString error;
    const std::optional<TUpdateControl> control = UpdateControl::Parse(bytes, kProtected, &error);
    QString again;
    const std::optional<TUpdateControl> second = UpdateControl::Parse(bytes, kProtected, &again);
    Check(control.has_value() == second.has_value());
    if (!control) {
        Check(!error.isEmpty() && error == again);
    } else {
        Check(UpdateControl::IsVersion(control->Version));
        Check(control->Files.size() <= 1000);
        for (qsizetype i = 0; i < control->Files.size(); ++i) {
            CheckFile(control->Files[i]);
            for (qsizetype j = 0; j < i; ++j)
                Check(control->Files[j].Name != control->Files[i].Name);
        }
        if (control->WhatsNew)
            CheckFile(*control->WhatsNew);
        Check(SameControl(*control, *second));
    }

    // Ed25519 costs far more than the reader: the signature is checked for
    // one input in four (by length), so that the run stays fast.
    if (size % 4 != 0)
        return 0;
    const QByteArray signature = key.Sign(bytes);
    Check(UpdateControl::VerifySignature(bytes, signature, key.Public));
    QByteArray changed = signature;
    changed[size % changed.size()] = char(changed[size % changed.size()] ^ (1 << (size % 8)));
    Check(!UpdateControl::VerifySignature(bytes, changed, key.Public));
    // Forging our key's signature is out of reach: the input's last 64
    // bytes never pass as a signature of the rest.
    if (size > 64)
        Check(!UpdateControl::VerifySignature(bytes.left(bytes.size() - 64), bytes.right(64), key.Public));
    return 0;
}
