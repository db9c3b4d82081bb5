// Manifest text and its Ed25519 signature, over OpenSSL.
#include "protocol/UpdateManifest.h"

#include <QList>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// The first line tells a manifest from any other signed text.
const QByteArray Header = QByteArrayLiteral("zelvo-update-manifest 1");
constexpr int SignatureSize = 64;

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

KeyPtr readKey(const QByteArray &pem, bool privateKey)
{
    KeyPtr none(nullptr, &EVP_PKEY_free);
    if (pem.isEmpty())
        return none;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    if (!bio)
        return none;
    KeyPtr key(privateKey ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                          : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
               &EVP_PKEY_free);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return none;
    return key;
}

bool plainName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

QByteArray body(const UpdateManifest &m)
{
    return Header + "\nname " + m.name.toUtf8() + "\nversion " + QByteArray::number(m.version) + "\nsha256 " +
           m.sha256.toHex() + '\n';
}

} // namespace

QByteArray SignManifest(const UpdateManifest &m, const QByteArray &privateKeyPem, QString *error)
{
    if (!plainName(m.name) || m.version <= 0 || m.sha256.size() != 32) {
        *error = QStringLiteral("malformed manifest for ") + m.name;
        return {};
    }
    const KeyPtr key = readKey(privateKeyPem, true);
    if (!key) {
        *error = QStringLiteral("not an Ed25519 private key");
        return {};
    }
    const QByteArray signedPart = body(m);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char sig[SignatureSize];
    size_t sigLength = sizeof sig;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &sigLength, reinterpret_cast<const unsigned char *>(signedPart.constData()),
                       size_t(signedPart.size())) != 1 ||
        sigLength != sizeof sig) {
        *error = QStringLiteral("cannot sign the manifest of ") + m.name;
        return {};
    }
    return signedPart + "signature " + QByteArray(reinterpret_cast<const char *>(sig), SignatureSize).toHex() + '\n';
}

std::optional<UpdateManifest> VerifyManifest(const QByteArray &text, const QByteArray &publicKeyPem)
{
    // Exactly five lines, each ended by a line feed, in this order.
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() != 6 || !lines[5].isEmpty() || lines[0] != Header)
        return std::nullopt;
    const auto field = [&](int i, const char *key, QByteArray &value) {
        const QByteArray prefix = QByteArray(key) + ' ';
        if (!lines[i].startsWith(prefix))
            return false;
        value = lines[i].mid(prefix.size());
        return true;
    };
    QByteArray name, version, hash, signature;
    if (!field(1, "name", name) || !field(2, "version", version) || !field(3, "sha256", hash) ||
        !field(4, "signature", signature))
        return std::nullopt;
    UpdateManifest m;
    bool numeric = false;
    m.name = QString::fromUtf8(name);
    m.version = version.toLongLong(&numeric);
    m.sha256 = QByteArray::fromHex(hash);
    const QByteArray sig = QByteArray::fromHex(signature);
    // The signed part must be what this side would write, so no second
    // spelling of the same manifest verifies.
    if (!numeric || !plainName(m.name) || m.version <= 0 || m.sha256.size() != 32 || sig.size() != SignatureSize ||
        signature != sig.toHex())
        return std::nullopt;
    const QByteArray signedPart = body(m);
    if (!text.startsWith(signedPart) || text.size() != signedPart.size() + lines[4].size() + 1)
        return std::nullopt;

    const KeyPtr key = readKey(publicKeyPem, false);
    if (!key)
        return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    if (EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(sig.constData()), size_t(sig.size()),
                         reinterpret_cast<const unsigned char *>(signedPart.constData()),
                         size_t(signedPart.size())) != 1)
        return std::nullopt;
    return m;
}

QByteArray PublicKeyOf(const QByteArray &privateKeyPem)
{
    const KeyPtr key = readKey(privateKeyPem, true);
    if (!key)
        return {};
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1)
        return {};
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}
