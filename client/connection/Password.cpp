// PBKDF2 password hashing through OpenSSL, and the password rule.
#include "connection/Password.h"

#include "text/Gb18030.h"

#include <QByteArray>
#include <openssl/evp.h>
#include <stdexcept>

namespace {
// Keeps hashes of this system apart from any other use of the same password.
constexpr char SaltDomain[] = "Zelvo.sysuser.user_password_s:";
} // namespace

QString PasswordHashHex(const QString &userId, const QString &password) {
  const QByteArray pass = password.toUtf8();
  const QByteArray salt = QByteArray(SaltDomain) + userId.trimmed().toUpper().toUtf8();
  unsigned char out[PasswordHashBytes];
  if (PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()),
                        reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                        PasswordHashIterations, EVP_sha256(), PasswordHashBytes, out) != 1)
    throw std::runtime_error("password hashing failed");
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), PasswordHashBytes).toHex().toUpper());
}

QString PasswordLiteral(const QString &userId, const QString &password) {
  return QStringLiteral("0x") + PasswordHashHex(userId, password);
}

bool CheckPasswordRule(const QString &password, QString &message) {
  if (vk::gbByteLength(password) < 8) {
    message = QStringLiteral(u"你录入的密码小于8位！");
    return false;
  }
  bool letter = false, digit = false;
  for (QChar c : password) {
    const char16_t u = c.unicode();
    letter = letter || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
    digit = digit || (u >= '0' && u <= '9');
  }
  if (letter && digit)
    return true;
  message = QStringLiteral(u"你录入的密码未有包函大写、小写和数字！");
  return false;
}
