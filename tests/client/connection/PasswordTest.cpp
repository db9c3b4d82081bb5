// The stored password form and the password rule.
#include "connection/Password.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

// Checks the stored form: 64 uppercase hex digits, the same text for equal input, and a user id
// that is trimmed and case-folded before it salts the hash, so " ad " matches "AD" while "U1" does
// not.
TEST(PasswordHash, OneWayHexOfFixedLengthSaltedByTheUserId) {
  const QString h = PasswordHashHex("AD", "admin123");
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{64}$").match(h).hasMatch()) << h.toStdString();
  EXPECT_EQ(PasswordHashHex("AD", "admin123"), h) << "the same input gives the same text";
  EXPECT_EQ(PasswordHashHex(" ad ", "admin123"), h) << "ids compare trimmed and ignoring case";
  EXPECT_NE(PasswordHashHex("U1", "admin123"), h) << "another user, another salt";
  EXPECT_NE(PasswordHashHex("AD", "admin124"), h);
  // The two passwords differ only in their last character, so equal first 40 digits would show
  // output that follows the input's prefix.
  EXPECT_NE(PasswordHashHex("AD", "admin124").left(40), h.left(40)) << "no running-key leak of prefixes";
  EXPECT_EQ(PasswordHashHex("AD", "").size(), 64) << "an empty password still hashes";
  EXPECT_EQ(PasswordLiteral("AD", "admin123"), "0x" + h);
  // A known vector pins the parameters: changing them would lock every user out.
  EXPECT_EQ(PasswordHashHex("ad", "abc12345"), "48DECEF32E67EBCAD6E894786B55CFC25778184AB2E0AB800FA77924AE0828C8");
}

// Each case starts with message set to "unchanged". An accepted password must leave it so, and a
// rejected one gets either the length message or the character-kind message. In these cases a
// letter with a digit passes and a single kind of character does not. A Chinese character counts
// two toward the 8, so "密码12ab" reaches 8 and "密码12a" stays at 7.
TEST(PasswordRule, Cases) {
  struct Case { const char16_t *password; bool ok; const char16_t *message; };
  const Case cases[] = {
      {u"", false, u"你录入的密码小于8位！"},
      {u"abc1234", false, u"你录入的密码小于8位！"},
      {u"abcdefgh", false, u"你录入的密码未有包函大写、小写和数字！"},
      {u"12345678", false, u"你录入的密码未有包函大写、小写和数字！"},
      {u"abcd1234", true, u"unchanged"},
      {u"ABCD123!", true, u"unchanged"},
      {u"密码12ab", true, u"unchanged"},  // a Chinese character counts two bytes
      {u"密码12a", false, u"你录入的密码小于8位！"},
      {u"!!!!!!!!", false, u"你录入的密码未有包函大写、小写和数字！"},
      {u"ｂ１２３４５６７", false, u"你录入的密码未有包函大写、小写和数字！"}, // full-width forms are not ASCII
  };
  for (const auto &c : cases) {
    QString message = "unchanged";
    EXPECT_EQ(CheckPasswordRule(QString::fromUtf16(c.password), message), c.ok)
        << QString::fromUtf16(c.password).toStdString();
    EXPECT_EQ(message, QString::fromUtf16(c.message)) << QString::fromUtf16(c.password).toStdString();
  }
}
