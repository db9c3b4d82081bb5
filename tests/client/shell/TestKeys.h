// Ed25519 key pairs made fresh for a test; no key is kept in the repository.
#pragma once

#include <QByteArray>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <utility>

// A fresh Ed25519 key pair as PEM texts (private, public).
inline std::pair<QByteArray, QByteArray> newKeyPair()
{
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    auto pem = [&](bool priv) {
        BIO *bio = BIO_new(BIO_s_mem());
        priv ? PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr)
             : PEM_write_bio_PUBKEY(bio, key);
        char *data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        QByteArray out(data, n);
        BIO_free(bio);
        return out;
    };
    auto pair = std::make_pair(pem(true), pem(false));
    EVP_PKEY_free(key);
    return pair;
}
