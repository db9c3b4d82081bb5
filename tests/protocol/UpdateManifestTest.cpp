// Signed manifests: what the publisher writes verifies with its key, and no
// change of a field, another key or another spelling of the text does.
#include "protocol/UpdateManifest.h"
#include "TestKeys.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

namespace {

UpdateManifest sample()
{
    return UpdateManifest{QStringLiteral("Sarnet.so"), 1700000000,
                          QCryptographicHash::hash("bytes", QCryptographicHash::Sha256)};
}

} // namespace

TEST(UpdateManifest, OnlyTheSignedTextOfTheKeyVerifies)
{
    const auto [privatePem, publicPem] = newKeyPair();
    const auto [otherPrivate, otherPublic] = newKeyPair();
    QString error;
    const QByteArray text = SignManifest(sample(), privatePem, &error);
    ASSERT_FALSE(text.isEmpty()) << error.toStdString();
    EXPECT_EQ(PublicKeyOf(privatePem), publicPem);

    const auto m = VerifyManifest(text, publicPem);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, sample().name);
    EXPECT_EQ(m->version, sample().version);
    EXPECT_EQ(m->sha256, sample().sha256);
    EXPECT_FALSE(VerifyManifest(text, otherPublic));
    EXPECT_FALSE(VerifyManifest(text, {}));

    const QByteArray hash = sample().sha256.toHex();
    const struct {
        const char *what;
        QByteArray changed;
    } cases[] = {
        {"name", QByteArray(text).replace("name Sarnet.so", "name Lumeno.so")},
        {"version", QByteArray(text).replace("version 1700000000", "version 1700000001")},
        {"hash", QByteArray(text).replace(hash, QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex())},
        {"upper-case hash", QByteArray(text).replace(hash, hash.toUpper())},
        {"leading zero", QByteArray(text).replace("version 1700000000", "version 01700000000")},
        {"extra line", QByteArray(text) + "name Lumeno.so\n"},
        {"no last line feed", text.chopped(1)},
        {"carriage returns", QByteArray(text).replace('\n', "\r\n")},
        {"cut signature", QByteArray(text).replace(text.size() - 3, 2, "")},
        {"empty", QByteArray()},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(VerifyManifest(c.changed, publicPem)) << c.what;

    // Nothing the client could not read back is signed.
    for (const UpdateManifest &bad : {UpdateManifest{"a\nb", 1, sample().sha256},
                                      UpdateManifest{"a", 0, sample().sha256}, UpdateManifest{"a", 1, "short"}}) {
        EXPECT_TRUE(SignManifest(bad, privatePem, &error).isEmpty()) << bad.name.toStdString();
    }
    EXPECT_TRUE(SignManifest(sample(), publicPem, &error).isEmpty());
}
