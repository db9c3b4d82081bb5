#include "exchange/ExchangeError.h"
#include "exchange/TextImport.h"

#include "text/Gb18030.h"

#include <gtest/gtest.h>

using namespace vk;

TEST(TabText, NamesFromTheTitleLineAndValuesByPlace)
{
    EXPECT_EQ(collapseTabs("A\t\t\tB\tC"), "A\tB\tC");
    const TextImportData d = readTabText(toGb18030(QStringLiteral("编号\t\t名称\r\n 1 \t\t2\n\n3\n4\t五\t6\t7\n")));
    EXPECT_EQ(d.names, QStringList({"编号", "名称"}));
    ASSERT_EQ(d.rows.size(), 3);                  // every data line, blank lines aside
    EXPECT_EQ(d.rows[0], QStringList({"1", ""})); // runs of tabs in data lines keep their places
    EXPECT_EQ(d.rows[1], QStringList({"3", ""})); // a short line leaves nothing of the line before
    EXPECT_EQ(d.rows[2], QStringList({"4", "五"}));
    EXPECT_EQ(d.lineNumbers, QList<int>({2, 4, 5}));
}
