// One notice line per module, the first produced, sent last-first.
#include "rules/ModuleNotices.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

QStringList Sent(const QString &notices)
{
    QStringList sent;
    SendModuleNotices(notices, [&](const QString &line) { sent << line; });
    return sent;
}

TEST(ModuleNotices, OneLinePerModuleLastFirst)
{
    EXPECT_EQ(
        Sent(QStringLiteral("BASIC:a;Moduleid:M1;VKI:1\rBASIC:b;Moduleid:M1;VKI:2\rMESSAGE:c;Moduleid:M2;VKI:3;\r")),
        (QStringList{QStringLiteral("MESSAGE:c;Moduleid:M2;VKI:3;;"), QStringLiteral("BASIC:a;Moduleid:M1;VKI:1;")}));
    EXPECT_TRUE(Sent(QString()).isEmpty());
    // A last line without its CR is not sent.
    EXPECT_EQ(Sent(QStringLiteral("A;Moduleid:M1;\rB;Moduleid:M2;")), QStringList{QStringLiteral("A;Moduleid:M1;;")});
}

TEST(ModuleNotices, AModuleNumberInsideAKeptLineIsStillAnnounced)
{
    // "M1" occurs in the kept line of "M12" and in a key: its own line still goes.
    const QStringList sent = Sent(QStringLiteral("A;Moduleid:M12;VKI:M1;\rB;Moduleid:M1;VKI:9;\r"));
    EXPECT_EQ(sent, (QStringList{QStringLiteral("B;Moduleid:M1;VKI:9;;"), QStringLiteral("A;Moduleid:M12;VKI:M1;;")}));
}

} // namespace
