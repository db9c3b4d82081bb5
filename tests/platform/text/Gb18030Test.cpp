#include "text/Gb18030.h"

#include <gtest/gtest.h>

TEST(Gb18030, RoundTripsMixedText)
{
    const QString cases[] = {QString(), QStringLiteral("abc"), QStringLiteral("提示"),
                             QStringLiteral("本单据不能 audit 1.5"), QStringLiteral("😀 emoji")};
    for (const QString &text : cases)
        EXPECT_EQ(vk::fromGb18030(vk::toGb18030(text)), text) << text.toStdString();
}

TEST(Gb18030, CountsChineseCharactersAsTwoBytes)
{
    EXPECT_EQ(vk::gbByteLength(QStringLiteral("abc")), 3);
    EXPECT_EQ(vk::gbByteLength(QStringLiteral("提示")), 4);
    EXPECT_EQ(vk::gbByteLength(QStringLiteral("A提")), 3);
    EXPECT_EQ(vk::toGb18030(QStringLiteral("提")), QByteArray("\xCC\xE1"));
}

TEST(Gb18030, ReplacesInvalidBytes)
{
    const QString s = vk::fromGb18030(QByteArray("a\xFF", 2));
    EXPECT_TRUE(s.startsWith('a'));
}
