// Signed manifests of the files the client installs from the server's update
// folder. A manifest names one file, its version and the SHA-256 of its bytes,
// and carries the publisher's Ed25519 signature over those three lines. The
// publisher writes it (appserver --sign-updates), the client checks it.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct UpdateManifest {
    QString name;       // the file's name in the update folder and the program folder
    qint64 version = 0; // grows with every publication of the name
    QByteArray sha256;  // 32 raw bytes
};

// The manifest of a published file N is stored as N + ManifestSuffix.
inline constexpr char ManifestSuffix[] = ".manifest";

// The manifest file's content, signed with a PEM Ed25519 private key; empty,
// with the reason, when the key is no such key or the manifest is malformed.
QByteArray SignManifest(const UpdateManifest &manifest, const QByteArray &privateKeyPem, QString *error);

// The manifest when the text is one and its signature verifies against the
// PEM Ed25519 public key; anything else is nothing.
std::optional<UpdateManifest> VerifyManifest(const QByteArray &text, const QByteArray &publicKeyPem);

// The PEM public key of a PEM Ed25519 private key; empty when it is none.
QByteArray PublicKeyOf(const QByteArray &privateKeyPem);
